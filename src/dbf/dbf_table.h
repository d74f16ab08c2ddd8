#pragma once

#include "common/os_file.h"
#include "dbf/dbf_format.h"
#include "dbf/table_snapshot.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lotdraw::files {
class File;
}

namespace lotdraw::dbf {

// A field component: a field of the file bound by name when the table opens.
struct BoundField {
    QString name;
    FieldKind kind = FieldKind::String; // String or SmallInt
    int size = 0;                       // the width a String field must have
    bool readOnly = false;              // for views only: the table's own writes go through
    bool optional = false;              // bound only when the file has it
};

// One value of a bound field: text for a String field, a number or nothing for a SmallInt.
struct FieldValue {
    QString text;
    std::optional<int> number;
};

enum class TableState { Inactive, Browse, Edit, Insert };

class DbfTable;

// Puts the values of bound fields into a record that is being made, as the file stores them.
class RecordMaker {
public:
    // A String field's text, already in code page 866 (at most the field's width). Throws
    // lotdraw::Error for a byte that stands for a character no table can store.
    void setStoredText(int field, QByteArrayView bytes)
    {
        const Slot &slot = m_slots[size_t(field)];
        if (bytes.size() > slot.width || !m_cp866.storableBytes(bytes))
            refuseStoredText(slot, bytes);
        char *at = m_record + slot.offset;
        std::memcpy(at, bytes.data(), size_t(bytes.size()));
        std::memset(at + bytes.size(), ' ', size_t(slot.width - bytes.size()));
    }
    void setText(int field, const QString &text);
    // A SmallInt field's number, or none; "Translate error. Value out of bounds" when it does not
    // fit the field.
    void setNumber(int field, std::optional<int> number)
    {
        const Slot &slot = m_slots[size_t(field)];
        char *at = m_record + slot.offset;
        if (!number) {
            std::memset(at, ' ', size_t(slot.width));
            return;
        }
        // Digits from the right, then the sign and blanks; a record refused half made is dropped
        // with the rest of the rewrite.
        char *digit = at + slot.width;
        unsigned left = *number < 0 ? 0u - unsigned(*number) : unsigned(*number);
        do {
            if (digit == at)
                refuseNumber();
            *--digit = char('0' + left % 10);
            left /= 10;
        } while (left != 0);
        if (*number < 0) {
            if (digit == at)
                refuseNumber();
            *--digit = '-';
        }
        std::memset(at, ' ', size_t(digit - at));
    }

private:
    friend class DbfTable;
    struct Slot {
        int offset = 0;
        int width = 0;
    };
    explicit RecordMaker(std::vector<Slot> layout) : m_slots(std::move(layout)) {}
    [[noreturn]] static void refuseStoredText(const Slot &slot, QByteArrayView bytes);
    [[noreturn]] static void refuseNumber();

    std::vector<Slot> m_slots; // by bound field
    const Cp866 &m_cp866 = Cp866::instance();
    char *m_record = nullptr;
};

// A table file with a cursor: records 1..n in file order, one current record, and the browse,
// edit and insert states of a data set. Every posted record is in the file at once. Views follow
// it through the signals; commands hook the new-record and delete events.
//
// A record that another program marked deleted is no record here: it is not counted, shown or
// visited, and the file keeps it until this table's next rewrite (pack, deletion, zap, replace).
// Finding them takes a look at every record; on a long file the open looks at the first piece
// and the rest is looked at while the event loop is idle, or at once by the first operation that
// needs it. Until then a view is given rows as far as they are known to be records
// (shownRowCount, shownText), and learns of the rest by rowsReset if the count was not right.
//
// Rows are what a view shows: the records in file order, plus the new row while inserting, which
// stands where it was begun (before the current record, or after the last) until it is posted,
// when it goes to the end of the file.
//
// Every operation that fails throws lotdraw::Error with the text the operator is to read and
// leaves the file and the cursor as they were; that includes a read that finds the file shorter
// than its header says, and every write to a file found so: it is refused before anything is
// written.
class DbfTable : public QObject {
    Q_OBJECT
public:
    explicit DbfTable(QObject *parent = nullptr);
    ~DbfTable() override;

    // Settings. Changing the name or the mode of an open table is refused with
    // "Cannot perform this operation on an open table".
    void setTableName(const QString &path);
    QString tableName() const { return m_tableName; }
    void setExclusive(bool exclusive);
    bool exclusive() const { return m_exclusive; }
    // Kept for the store's routine; this layer never uses indexes or master links.
    void setIndexName(const QString &name) { m_indexName = name; }
    void setMasterFields(const QString &fields) { m_masterFields = fields; }
    void setSpeedMode(bool on) { m_speedMode = on; }
    void setTurboRead(bool on) { m_turboRead = on; }
    // Closes the indexes (there are none) and shows the rows again around the current record.
    void indexClose();

    // Declares a field component. Only a closed table takes new fields. An optional field is
    // bound by each open that finds it in the file and left out by one that does not.
    void addField(const BoundField &field);
    // The fields bound by the last open, in the order declared (before any open, the ones that
    // are not optional).
    const std::vector<BoundField> &boundFields() const { return m_bound; }
    int fieldIndex(const QString &name) const; // index among the bound fields, -1 if none

    // Opens the file named by tableName(), locked for this open alone (or shared with other shared
    // opens), binds the fields and makes the first record current. Nothing when already open.
    // The records that another program marked deleted are found by a look at every record: the
    // first piece now, the rest later (see the class comment). A reopen of the file this table
    // last closed, unchanged since (the same file, size and change time), takes what that look
    // found instead, and so reads only the header.
    void open();
    // Closes the file; an edit that was not posted is dropped.
    void close();
    bool active() const { return m_state != TableState::Inactive; }
    TableState state() const { return m_state; }
    bool modified() const { return m_modified; }
    // Lets a view undo its own typing: the record counts as unchanged again (its state stays).
    void setModified(bool modified) { m_modified = modified && m_state != TableState::Browse; }
    const TableHeader &header() const { return m_header; }

    // The number of records; 0 while closed. Looks at the records not looked at yet first (a file
    // that can no longer be read there counts what was found; reading those records then fails).
    int recordCount() const
    {
        if (!active())
            return 0;
        if (m_scanned < m_header.recordCount)
            finishScanQuietly();
        return int(m_header.recordCount - quint32(m_marks.size()));
    }
    // Records of the file that another program marked deleted, kept until the next rewrite.
    int markedCount() const { return active() ? int(m_header.recordCount) - recordCount() : 0; }
    // Whether every record of the open file has been looked at for a mark.
    bool scanFinished() const { return !active() || m_scanned == m_header.recordCount; }
    // The current record's number, 1..n; 0 when there is none or a new row is being begun.
    int recNo() const;
    bool eof() const;
    bool bof() const;
    bool isEmpty() const { return recordCount() == 0; }
    // The open file: which it is, and its size and change time. Invalid while closed.
    os::FileIdentity fileIdentity() const;

    // Moves. Each first settles an edit in progress: a changed record is posted, an unchanged one
    // (or an untouched new row) is dropped.
    void goTop();
    void goBottom();
    void go(int recNo);     // makes record recNo current; out of range is refused
    void skip(int count);   // past the last record eof() holds, before the first bof()
    void checkBrowseMode(); // settles an edit without moving

    // Edits.
    void edit();        // on an empty table begins a new row instead; nothing while editing
    void insert();      // a new row before the current record
    void append();      // a new row after the last record
    void appendBlank(); // the same as append()
    void post();        // writes the edited record, or the new row at the end of the file
    void cancel();      // drops the changes, or the new row
    // Settles a pending edit (a new row is just dropped, nothing else happens), then runs
    // beforeDelete, takes the current record out and runs afterDelete. The file is changed in
    // one step only: by a rewrite that afterDelete makes (packAndRenumber), or else by a pack
    // when afterDelete has returned. The record is never marked in the file first. When no
    // rewrite gets through, the error is thrown and file, records and cursor are as they were.
    void deleteRecord();

    // Puts back what the last record write (a post) replaced: the record as it was, or no record
    // where the write added one; the header's count and date too. For a command whose later step
    // failed, so that it leaves the file as it was. In place, needing no room the file did not
    // have, so a full disk takes it. False when there is nothing to take back (no write since the
    // open or the last rewrite, or it was taken back), when a row is being edited, or when the
    // disk refused even this.
    bool undoLastWrite();

    // Whole-file operations: a new file is written beside the table (beside the file a link
    // points to) and renamed over it. They need an exclusive open.
    void pack();
    void zap();
    // Pack, then number the records 1..n in `field` (a SmallInt) in the same pass. Numbers that
    // do not fit the field are not given: those records keep the numbers they had. Returns how
    // many records were left so.
    int packAndRenumber(const QString &field);
    // The largest number `field` (a SmallInt) can hold.
    int largestNumber(const QString &field) const;
    // Replaces every record in one step by the rows in `values`: one value per bound field, a
    // row after another. A value that cannot be stored leaves the file as it was.
    void replaceRecords(const std::vector<FieldValue> &values);
    // The same with `count` records, each made by `make(i, record)` from a blank record. It runs
    // inline, a piece of records at a time, so that a record costs no call of its own.
    template <typename Make> void replaceRecords(qsizetype count, Make &&make)
    {
        RecordMaker record = recordMaker();
        const qsizetype length = m_header.recordLength;
        replaceWith(count, [&](qsizetype first, qsizetype n, char *records) {
            for (qsizetype i = 0; i < n; ++i) {
                record.m_record = records + i * length;
                make(first + i, record);
            }
        });
    }
    // Whether the records of a file with this header are records of this table as they stand:
    // the same fields, in the same order, of the same kinds and widths.
    bool holdsRecordsOf(const TableHeader &other) const;
    // The same with the records of `from`, a table file of such a header in code page 866: its
    // bytes are copied as they stand, but that names are checked as setStoredText checks them
    // and numbers are read as loading reads them (blanks none, what is no number 0).
    void replaceRecords(const TableSnapshot &from);
    // Writes a copy of the table (structure and records) to `path`, replacing a file there in
    // one step. The table itself is not changed.
    void copyTo(const QString &path) const;
    // Removes what interrupted rewrites of this table left beside its file.
    void removeLeftovers() const;

    // Bound fields of the current record (or of the row being edited).
    QString fieldText(const QString &name) const;
    int fieldInt(const QString &name) const;
    bool fieldIsNull(const QString &name) const;
    void setFieldText(const QString &name, const QString &text);
    void setFieldInt(const QString &name, int value);
    QString fieldText(int field) const;
    void setFieldText(int field, const QString &text);

    // Rows for views (see the class comment).
    int rowCount() const;
    // The rows a view shows: rowCount(), or while the records are still being looked at, as many
    // as there would be if the rest held no mark. Rows past the real end show blank.
    int shownRowCount() const noexcept;
    int currentRow() const; // -1 when there are no rows
    bool isInsertRow(int row) const;
    // The text of a field in a row; "" for a row or field out of range. Throws lotdraw::Error
    // with the reason when the row's record cannot be read (the file was cut short): a command
    // that reads rows refuses rather than take blanks for names.
    QString rowText(int row, int field) const;
    // The bytes a field of a row's record holds, as the file stores them: code page 866 padded
    // to the field's width, or a number's digits, not decoded. Empty for a row or field out of
    // range, and for the new row and the record being edited, whose values may not be stored
    // yet (rowText has them). Throws as rowText does when the record cannot be read. The bytes
    // stay valid until the table is changed or closed.
    QByteArrayView storedText(int row, int field) const;
    // The same for every field of a row at once: the record's bytes (empty where storedText is
    // empty), and a bound field's bytes within them (empty for a field the file does without).
    QByteArrayView storedRecord(int row) const;
    QByteArrayView storedField(QByteArrayView record, int field) const;
    // The number that the stored bytes of a numeric field hold, as rowText reads it: nothing for
    // blanks, 0 for what is no whole number of the field's range.
    static std::optional<int> storedNumber(QByteArrayView bytes);
    // The same for a view, which never throws: a record that cannot be read shows blank, and any
    // command on it says why. It looks only as far into the file as the row needs.
    QString shownText(int row, int field) const noexcept;
    // Makes the row current as a view's click does: settles the edit first, then moves.
    void goToRow(int row);

    // Table events. A handler may throw lotdraw::Abort to refuse: a new row is then undone and a
    // delete is not carried out. A value set in onNewRecord does not count as a change.
    std::function<void(DbfTable &)> onNewRecord;
    std::function<void(DbfTable &)> beforeDelete;
    std::function<void(DbfTable &)> afterDelete;

signals:
    void rowsReset();          // opened, closed, packed, emptied, replaced
    void rowInserted(int row); // a new row was begun at `row`
    void rowRemoved(int row);  // the new row at `row` was dropped, or moved to the end
    void rowChanged(int row);  // the values shown in `row` changed
    void currentChanged(int row);
    void stateChanged();

private:
    struct Pending {
        bool set = false;
        FieldValue value;
    };
    // What the last close knew of its file: the records marked in it, while it stays unchanged.
    struct KnownFile {
        QString path;
        os::FileIdentity identity;
        std::vector<quint32> marks;
    };
    class LiveRecords;

    QString fileName() const; // the table's file, without its folder, for messages
    void checkActive() const;
    // Looks at the records from m_scanned up to `end` (an index in the file) for marks. Throws
    // when they cannot be read.
    void scanTo(quint32 end) const;
    // Looks at the rest: quietly for an accessor, which counts what it found when the file fails;
    // and, for an operation, before it starts, throwing when the file fails. Either way the views
    // hear of a changed count from the event loop.
    void finishScanQuietly() const;
    void finishScan();
    void scanSomeMore();
    void tellViewsLater() const;
    void tellViewsIfCountChanged();
    // Whether the table holds any record, looking no further than the first one found.
    bool anyRecord() const;
    QString textOfRow(int row, int field) const;
    void checkEditing() const;
    void checkExclusive() const;
    int boundIndexOrThrow(const QString &name) const;
    void beginNewRow(int row);
    QByteArray encodedBuffer() const;
    FieldValue decode(const char *record, int field) const;
    QString displayText(const FieldValue &value, int field) const;
    quint32 fileIndex(int recNo) const;
    const char *fileRecord(quint32 index) const;
    const char *recordData(int recNo) const { return fileRecord(fileIndex(recNo)); }
    void cacheRecord(quint32 index, const QByteArray &bytes);
    void dropCache();
    void writeRecordAt(int recNo, const QByteArray &bytes);
    [[noreturn]] void writeFailed(const QString &reason) const;
    void checkLengthBeforeWrite();
    void rewriteFile(quint32 count, const std::function<QByteArrayView()> &records);
    void rewriteLive(const std::function<void(char *, quint32)> &edit);
    RecordMaker recordMaker() const;
    // Replaces every record by `count` blank records that `fill` fills, `n` at a time from record
    // `first` (from 0) on, into `records`.
    using PieceFiller = std::function<void(qsizetype first, qsizetype n, char *records)>;
    void replaceWith(qsizetype count, const PieceFiller &fill);
    void dropRowBeingEdited();
    void showFirstAfterRewrite();
    void setState(TableState state);
    void moveTo(int recNo);

    QString m_tableName;
    bool m_exclusive = false;
    QString m_indexName;
    QString m_masterFields;
    bool m_speedMode = false;
    bool m_turboRead = false;

    std::vector<BoundField> m_declared;
    std::vector<BoundField> m_bound; // of m_declared, those the open file has
    std::vector<int> m_fileField;    // bound field -> descriptor index

    std::unique_ptr<files::File> m_file;
    std::future<void> m_closing; // the file a rewrite replaced, being closed
    qint64 m_fileSize = 0;
    bool m_endMarkOk = false;
    TableHeader m_header; // its count is that of the file, marked records included
    // Records of the file marked deleted (by another program, or by a deletion under way, which
    // is then m_deleting), by their index in the file, in file order; of those looked at so far:
    // the first m_scanned records of the file.
    mutable std::vector<quint32> m_marks;
    mutable quint32 m_scanned = 0;
    // The rows the views were last told of while the look was under way; -1 when they are right.
    mutable int m_rowsShownAtOpen = -1;
    mutable bool m_tellPosted = false;
    QTimer m_scanTimer; // the look at the rest, a piece whenever the event loop is idle
    std::optional<quint32> m_deleting;
    std::optional<KnownFile> m_known;
    // What the last record write replaced, for undoLastWrite.
    struct LastWrite {
        quint32 index = 0;
        bool appended = false;
        QByteArray record; // the old record, when it was not appended
        TableHeader header;
    };
    std::optional<LastWrite> m_lastWrite;
    // The records of the file, as stored, in blocks read when first needed.
    static constexpr int kBlockBytes = 64 * 1024;
    mutable std::vector<QByteArray> m_blocks;
    int m_recordsPerBlock = 1;

    TableState m_state = TableState::Inactive;
    int m_recNo = 0; // current record, 0 when empty
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    int m_insertRow = -1; // the new row's place among the rows while inserting
    int m_savedRecNo = 0; // current record before the new row was begun
    QByteArray m_buffer;  // the record being edited, as stored
    std::vector<Pending> m_pending;
};

} // namespace lotdraw::dbf
