#pragma once

// The two readers of CSV lists behind ListFile::parseCsv. Both take the file's bytes without a
// byte-order mark and give the same list of any file the quick one takes.
#include "list/file/participants.h"

#include <QByteArrayView>
#include <climits>
#include <deque>
#include <future>
#include <memory>
#include <optional>

namespace lotdraw::list {

// Any CSV list ListFile::parseCsv describes. `marked`: the file began with the UTF-8 byte-order
// mark. Throws lotdraw::Error saying why a file cannot be taken.
Participants readAnyCsv(QByteArrayView bytes, bool marked, int largestNumber = INT_MAX);

// The files the program writes, in one pass: UTF-8 split by ";", the first row the titles "№",
// "ФИО", then "Команда" and "Посев" or either (any letter case), or no titles and number, name
// and team; each row no wider. Nothing, for readAnyCsv to read, when a file is of another shape
// or holds anything that the list cannot take (the reasons are readAnyCsv's to tell).
std::optional<Participants> readOwnCsv(QByteArrayView bytes);

struct Layout;

// The same a piece of the file at a time, so that a long file need not be held whole: only
// what a piece leaves of its last row, and the rows of the batches being read, are kept until
// the next one. The rows are read in batches of about `batchBytes` on threads of their own, a
// few at a time, while the file is read on; the last batch is read by the caller.
class OwnCsvReader {
public:
    static constexpr qsizetype kBatchBytes = 1 << 20;
    // Shorter files are read by the caller alone: threads would cost them more memory (and
    // take longer to start) than they save.
    static constexpr qsizetype kBatchedFileBytes = 16 << 20;
    // `sizeHint`: the file's size, for the room the list takes. `batchBytes`: 0 for kBatchBytes
    // when the file is at least kBatchedFileBytes long, else no batches: each piece's rows are
    // read as it comes.
    explicit OwnCsvReader(qsizetype sizeHint, qsizetype batchBytes = 0);
    ~OwnCsvReader();
    // The next piece of the file (without the byte-order mark); false, and ever after, once the
    // file turns out to be none that this reader takes.
    bool take(QByteArrayView piece);
    // After the last piece: the list, or nothing.
    std::optional<Participants> finish();

private:
    using Batch = std::future<std::optional<Participants>>;
    bool gather(QByteArrayView rows);
    bool startBatch();
    bool joinOldest();

    qsizetype m_hint;
    qsizetype m_batchBytes;
    Participants m_out;
    QByteArray m_rest;
    QByteArray m_batch; // whole rows for the next batch
    std::deque<Batch> m_running;
    std::unique_ptr<Layout> m_layout;
    bool m_failed = false;
};

} // namespace lotdraw::list
