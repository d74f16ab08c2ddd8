// The list as CSV, as spreadsheets read it and the readers take it back.
#include "common/file.h"
#include "list/file/list_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lotdraw::list {

namespace {

// Code page 866 to UTF-8 a byte at a time: the bytes (padded to four, so that each is copied
// whole), how many of them count, and whether the byte makes its cell quoted.
struct Utf8 {
    char bytes[4];
    quint8 size;
    bool quotes;
};

const std::array<Utf8, 256> &utf8Table()
{
    static const std::array<Utf8, 256> table = [] {
        std::array<Utf8, 256> t{};
        const dbf::Cp866 &cp = dbf::Cp866::instance();
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QByteArray one = b == ' ' ? QByteArray(" ") : cp.decodeField(&byte, 1).toUtf8();
            Utf8 &c = t[size_t(b)];
            c.size = quint8(std::min<qsizetype>(one.size(), 3));
            std::copy_n(one.constData(), c.size, c.bytes);
            // A separator, a quote or a control character (which only a file from elsewhere
            // can hold).
            c.quotes = b == ';' || b == '"' || b < 0x20 || b == 0x7F;
        }
        return t;
    }();
    return table;
}

// The longest row: a number, a name and a team of three-byte characters, every one a quote made
// two, their quotes and separators, a seed, the line end.
constexpr qsizetype kLongestRow = 12 + 2 * 3 * kFioWidth + 3 + 2 * 3 * kTeamWidth + 3 + 4 + 2;

// Rows of CSV into a buffer that is handed on when full.
class RowWriter {
public:
    RowWriter(ListFile::Teams teams, ListFile::Seeds seeds, qsizetype room)
        : m_teams(teams == ListFile::Teams::With), m_seeds(seeds == ListFile::Seeds::With),
          m_utf8(utf8Table())
    {
        QString titles = QStringLiteral("№;ФИО");
        if (m_teams)
            titles += QStringLiteral(";Команда");
        if (m_seeds)
            titles += QStringLiteral(";Посев");
        const QByteArray head = "\xEF\xBB\xBF" + (titles + QStringLiteral("\r\n")).toUtf8();
        m_buffer.resize(std::max(room, head.size() + kLongestRow));
        m_at = std::copy(head.begin(), head.end(), m_buffer.data());
    }

    bool hasRoomForARow() const
    {
        return m_buffer.constData() + m_buffer.size() - m_at >= kLongestRow;
    }

    void add(const Participants &list, qsizetype i)
    {
        add(list.place(i), list.storedName(i), list.storedTeam(i), list.seed(i));
    }
    // A name of at most kFioWidth bytes and a team of at most kTeamWidth, without padding.
    void add(std::optional<int> place, QByteArrayView name, QByteArrayView team,
             std::optional<int> seed)
    {
        char *at = m_at;
        if (place)
            at = std::to_chars(at, at + 12, *place).ptr;
        *at++ = ';';
        at = cell(name, at);
        if (m_teams) {
            *at++ = ';';
            at = cell(team, at);
        }
        if (m_seeds) {
            *at++ = ';';
            if (seed)
                at = std::to_chars(at, at + 3, *seed).ptr;
        }
        *at++ = '\r';
        *at++ = '\n';
        m_at = at;
    }

    // What is written since the last take, handed on.
    QByteArrayView take()
    {
        const QByteArrayView written(m_buffer.constData(), m_at - m_buffer.constData());
        m_at = m_buffer.data();
        return written;
    }

    // What is written since the last take, in `out`, whose room this writer goes on with: the
    // bytes are not copied.
    void swapOut(QByteArray &out)
    {
        const qsizetype written = m_at - m_buffer.constData();
        const qsizetype room = std::max(m_buffer.size(), out.size());
        std::swap(out, m_buffer);
        out.resize(written); // its room kept
        m_buffer.resize(room);
        m_at = m_buffer.data();
    }

private:
    // A text that a reader would change is quoted: with a separator, a quote, a blank at its
    // start or a control character; trailing blanks are never stored.
    char *cell(QByteArrayView text, char *at) const
    {
        bool quote = !text.isEmpty() && text[0] == ' ';
        for (const char b : text)
            quote |= m_utf8[quint8(b)].quotes;
        if (quote)
            return quoted(text, at);
        for (const char b : text) {
            const Utf8 &c = m_utf8[quint8(b)];
            std::memcpy(at, c.bytes, sizeof c.bytes);
            at += c.size;
        }
        return at;
    }
    char *quoted(QByteArrayView text, char *at) const
    {
        *at++ = '"';
        for (const char b : text) {
            const Utf8 &c = m_utf8[quint8(b)];
            at = std::copy_n(c.bytes, c.size, at);
            if (b == '"')
                *at++ = '"';
        }
        *at++ = '"';
        return at;
    }

    bool m_teams;
    bool m_seeds;
    const std::array<Utf8, 256> &m_utf8;
    QByteArray m_buffer;
    char *m_at = nullptr;
};

// The size of the pieces a list is written in: they stay in the cache.
constexpr qsizetype kPiece = 1 << 20;

} // namespace

QByteArray ListFile::csvBytes(const Participants &participants, Teams teams, Seeds seeds)
{
    QByteArray out;
    RowWriter rows(teams, seeds, kPiece);
    for (qsizetype i = 0; i < participants.size(); ++i) {
        if (!rows.hasRoomForARow())
            out.append(rows.take());
        rows.add(participants, i);
    }
    out.append(rows.take());
    return out;
}

void ListFile::writeCsv(const QString &path, const Participants &participants, Teams teams,
                        Seeds seeds)
{
    RowWriter rows(teams, seeds, kPiece);
    qsizetype next = 0;
    bool done = false;
    files::writeFile(
        path,
        [&]() -> QByteArrayView {
            if (done)
                return {};
            while (next < participants.size() && rows.hasRoomForARow())
                rows.add(participants, next++);
            done = next == participants.size();
            return rows.take();
        },
        files::Texts());
}

namespace {

// Cut and without their padding, as a list of participants holds them.
QByteArrayView unpadded(QByteArrayView bytes, qsizetype width)
{
    qsizetype size = std::min(bytes.size(), width);
    // Eight blanks at a time, as most of a field is its padding.
    constexpr quint64 blanks = 0x2020202020202020;
    for (quint64 w; size >= 8; size -= 8) {
        std::memcpy(&w, bytes.data() + size - 8, sizeof w);
        if (w != blanks)
            break;
    }
    while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\0'))
        --size;
    return bytes.first(size);
}

// The rows of a long list, in two stages on threads of their own: one asks for the rows a batch
// at a time, the other turns the batches into pieces of CSV that the writing hands back as it
// goes. Neither the asking nor the making of a piece waits for the writing of the one before.
class PieceMaker {
public:
    PieceMaker(qsizetype count, const std::function<ListFile::StoredRow(qsizetype)> &row,
               ListFile::Teams teams, ListFile::Seeds seeds)
        : m_count(count), m_row(row), m_teams(teams), m_seeds(seeds), m_free(3), m_freeBatches(3)
    {
        m_gatherer = std::thread([this] { gather(); });
        m_maker = std::thread([this] { make(); });
    }
    ~PieceMaker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_maker.join();
        m_gatherer.join();
    }

    // The next piece, on the writing thread; empty after the last. Rethrows what stopped the
    // asking for the rows or the making of them.
    QByteArrayView next()
    {
        std::unique_lock lock(m_mutex);
        if (!m_writing.isNull()) {
            m_free.push_back(std::move(m_writing));
            m_writing = QByteArray();
            m_changed.notify_all();
        }
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_done; });
        if (m_error)
            std::rethrow_exception(m_error);
        if (m_ready.empty())
            return {};
        m_writing = std::move(m_ready.front());
        m_ready.pop_front();
        return m_writing;
    }

private:
    struct Row {
        std::optional<int> place;
        QByteArrayView name;
        QByteArrayView team;
        std::optional<int> seed;
    };
    using Batch = std::vector<Row>;
    // Rows asked for at a time: small enough to stay in the cache between the two threads.
    static constexpr qsizetype kBatch = 32768;

    void gather()
    {
        try {
            for (qsizetype i = 0; i < m_count;) {
                Batch batch;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] { return !m_freeBatches.empty() || m_stop; });
                    if (m_stop)
                        return;
                    batch = std::move(m_freeBatches.back());
                    m_freeBatches.pop_back();
                }
                batch.clear();
                for (const qsizetype end = std::min(m_count, i + kBatch); i < end; ++i) {
                    const ListFile::StoredRow r = m_row(i);
                    const bool seeded = r.seed && *r.seed >= 1 && *r.seed <= kLargestSeed;
                    batch.push_back({r.place, r.name, r.team, seeded ? r.seed : std::nullopt});
                }
                const std::lock_guard lock(m_mutex);
                m_readyBatches.push_back(std::move(batch));
                m_changed.notify_all();
            }
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_gatherError = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        m_gathered = true;
        m_changed.notify_all();
    }

    void make()
    {
        try {
            RowWriter rows(m_teams, m_seeds, kPiece);
            // The titles go in the first piece, and alone for a list without participants.
            for (Batch batch; takeBatch(batch); giveBack(std::move(batch))) {
                for (const Row &r : batch) {
                    if (!rows.hasRoomForARow() && !handOn(rows))
                        return;
                    rows.add(r.place, unpadded(r.name, kFioWidth), unpadded(r.team, kTeamWidth),
                             r.seed);
                }
            }
            if (!handOn(rows))
                return;
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    // False after the last batch; throws what stopped the asking.
    bool takeBatch(Batch &batch)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_readyBatches.empty() || m_gathered || m_stop; });
        if (m_readyBatches.empty() || m_stop) {
            if (m_gatherError && !m_stop)
                std::rethrow_exception(m_gatherError);
            return false;
        }
        batch = std::move(m_readyBatches.front());
        m_readyBatches.pop_front();
        return true;
    }
    void giveBack(Batch &&batch)
    {
        const std::lock_guard lock(m_mutex);
        m_freeBatches.push_back(std::move(batch));
        m_changed.notify_all();
    }
    // The rows written so far handed on, their buffer swapped for a free one rather than
    // copied; false when the writing has stopped.
    bool handOn(RowWriter &rows)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_free.empty() || m_stop; });
        if (m_stop)
            return false;
        QByteArray buffer = std::move(m_free.back());
        m_free.pop_back();
        lock.unlock();
        rows.swapOut(buffer);
        lock.lock();
        m_ready.push_back(std::move(buffer));
        m_changed.notify_all();
        return true;
    }

    const qsizetype m_count;
    const std::function<ListFile::StoredRow(qsizetype)> &m_row;
    const ListFile::Teams m_teams;
    const ListFile::Seeds m_seeds;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<QByteArray> m_free;
    std::deque<QByteArray> m_ready;
    std::vector<Batch> m_freeBatches;
    std::deque<Batch> m_readyBatches;
    QByteArray m_writing; // the piece being written
    bool m_gathered = false;
    bool m_done = false;
    bool m_stop = false;
    std::exception_ptr m_gatherError;
    std::exception_ptr m_error;
    std::thread m_gatherer;
    std::thread m_maker;
};

} // namespace

void ListFile::writeCsv(const QString &path, qsizetype count,
                        const std::function<StoredRow(qsizetype)> &row, Teams teams, Seeds seeds)
{
    PieceMaker pieces(count, row, teams, seeds);
    files::writeFile(
        path, [&] { return pieces.next(); }, files::Texts());
}

} // namespace lotdraw::list
