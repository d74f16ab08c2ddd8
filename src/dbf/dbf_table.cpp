#include "dbf/dbf_table.h"

#include "common/error.h"
#include "common/file.h"
#include "dbf/create_table.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QtEndian>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace lotdraw::dbf {

namespace {

[[noreturn]] void outOfBounds()
{
    throw Error(QStringLiteral("Translate error. Value out of bounds"));
}

// Puts a value into its field's bytes as the file stores them: text padded with blanks, numbers
// right-aligned, no value as blanks. A number that does not fit fails.
void storeValue(char *at, const FieldDescriptor &d, FieldKind kind, const FieldValue &v)
{
    if (kind == FieldKind::String) {
        // Text longer than the field is cut here; every character takes one byte, so "AB" in a
        // field of 5 becomes the two bytes and three blanks.
        const QStringView text = QStringView(v.text).left(d.width);
        Cp866::instance().encodeInto(text, at);
        std::fill(at + text.size(), at + d.width, ' ');
    } else if (v.number) {
        // Eleven characters hold any 32-bit int with its sign, so to_chars cannot run out of room;
        // it writes no terminator, hence the length from ptr.
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, *v.number).ptr;
        const int n = int(end - digits);
        if (n > d.width)
            outOfBounds();
        std::fill(at, at + d.width - n, ' ');
        std::copy(digits, end, at + d.width - n);
    } else {
        std::fill(at, at + d.width, ' ');
    }
}

// A numeric field as the tables read it: blanks are no value; anything that is not a whole
// number running to the end of the field reads 0. (TableSnapshot::number is laxer on purpose: it
// reads numeric fields of other programs' files, of any width and with decimals.)
std::optional<int> parseNumber(const char *bytes, int width)
{
    // Examples at width 4: "  12" gives 12, "12  " gives 0 because of the blanks behind the
    // digits, "  -5" gives -5, and a lone sign gives 0.
    int i = 0;
    while (i < width && bytes[i] == ' ')
        ++i;
    if (i == width)
        return std::nullopt;
    bool negative = false;
    if (bytes[i] == '-' || bytes[i] == '+') {
        negative = bytes[i] == '-';
        ++i;
    }
    if (i == width)
        return 0;
    long value = 0;
    for (; i < width; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return 0;
        value = value * 10 + (bytes[i] - '0');
        // Stops above 32768 and not above 32767 so that -32768 can still be read; a positive 32768
        // is turned down by the range test below. Leaving early also keeps value from overflowing
        // in a wide field.
        if (value > 32768)
            return 0;
    }
    value = negative ? -value : value;
    if (value < -32768 || value > 32767)
        return 0;
    return int(value);
}

// A number field as this table writes one: blanks, then an optional minus and digits without a
// leading zero (or a lone 0) up to its end; or blanks alone.
bool isCanonicalNumber(const char *bytes, int width)
{
    int i = 0;
    while (i < width && bytes[i] == ' ')
        ++i;
    if (i == width)
        return true;
    if (bytes[i] == '-' && i + 1 < width)
        ++i;
    // Zero is canonical only as the last character and without a sign: "   0" passes, "  05" and "
    // -0" do not.
    if (bytes[i] == '0')
        return i == width - 1 && (i == 0 || bytes[i - 1] != '-');
    for (; i < width; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    }
    return true;
}

const files::Texts &tableTexts()
{
    static const files::Texts texts = [] {
        files::Texts t;
        t.missing = QStringLiteral("Table does not exist.\rFile or directory does not exist.\r"
                                   "File: %1");
        t.cannotOpen = QStringLiteral("Unable to open table: %1\n%2"); // and why, below
        t.cannotRead = QStringLiteral("Не удалось прочитать файл таблицы %1: %2");
        t.cannotCreate = QStringLiteral("Ошибка записи в файл таблицы %1: %2");
        t.cannotWrite = t.cannotCreate;
        return t;
    }();
    return texts;
}

// Records are read and written a large piece at a time.
constexpr qint64 kPieceBytes = 256 * 1024;

// At least one record, however long it is; at 100 bytes a record, 262144 / 100 gives 2621.
quint32 recordsPerPiece(int recordLength)
{
    return quint32(std::max<qint64>(1, kPieceBytes / std::max(1, recordLength)));
}

// The records of the file from `from` up to `end` that are marked deleted, found by a look at
// each one's flag, added to `marks`.
void findMarks(const files::File &file, const TableHeader &h, quint32 from, quint32 end,
               std::vector<quint32> &marks)
{
    const qint64 len = h.recordLength;
    const quint32 per = recordsPerPiece(h.recordLength);
    QByteArray piece;
    for (quint32 first = from; first < end; first += per) {
        const quint32 n = std::min(per, end - first);
        piece.resize(qint64(n) * len);
        file.readAt(h.recordOffset(qint64(first) + 1), piece.data(), piece.size());
        const char *flag = piece.constData();
        for (quint32 i = 0; i < n; ++i, flag += len) {
            if (*flag == '*')
                marks.push_back(first + i);
        }
    }
}

// How much of a long file is looked at for marks when it opens, and at each turn of the event
// loop after: the first screens of rows at once, then a piece at a turn, a read short enough
// that the loop answers at once (the window's first paint is just before the first of them).
constexpr quint32 kPiecesAtOpen = 1;
constexpr quint32 kPiecesPerTurn = 1;

// A whole table file in pieces: the header, the records as `records` gives them, the end mark.
files::Pieces tablePieces(const QByteArray &head, const std::function<QByteArrayView()> &records)
{
    // The stage sits behind a shared_ptr so that copies of the returned function share one
    // progress. head and records are held by reference and must outlive it.
    auto stage = std::make_shared<int>(0);
    return [stage, &head, &records]() -> QByteArrayView {
        switch (*stage) {
        case 0:
            *stage = 1;
            return head;
        case 1:
            // An empty piece from records means there are no more; the end mark follows in the
            // same call, even for a table without records.
            if (const QByteArrayView piece = records(); !piece.isEmpty())
                return piece;
            *stage = 2;
            return QByteArrayView(&kEndOfFile, 1);
        default:
            return {};
        }
    };
}

} // namespace

// The live records of the file, read a piece at a time, with the marked ones left out and each
// of the others passed through `edit` (given its number among them, from 0) on the way.
class DbfTable::LiveRecords {
public:
    LiveRecords(const DbfTable &table, std::function<void(char *, quint32)> edit)
        : m_table(table), m_edit(std::move(edit)),
          m_per(recordsPerPiece(table.m_header.recordLength))
    {
    }

    // Marked records are squeezed out inside the piece: in runs over the records as read, out over
    // the place for the next one kept. With records 0 to 4 and marks 1 and 3, records 0, 2 and 4
    // move to places 0, 1 and 2 and reach the edit as 0, 1 and 2. The view returned points into
    // m_piece and lasts until the next call.
    QByteArrayView next()
    {
        const TableHeader &h = m_table.m_header;
        const std::vector<quint32> &marks = m_table.m_marks;
        const qint64 len = h.recordLength;
        while (m_next < h.recordCount) {
            const quint32 n = std::min(m_per, h.recordCount - m_next);
            m_piece.resize(qint64(n) * len);
            m_table.m_file->readAt(h.recordOffset(qint64(m_next) + 1), m_piece.data(),
                                   m_piece.size());
            char *out = m_piece.data();
            const char *in = m_piece.constData();
            for (quint32 i = 0; i < n; ++i, in += len) {
                if (m_mark < marks.size() && marks[m_mark] == m_next + i) {
                    ++m_mark;
                    continue;
                }
                if (out != in)
                    std::memmove(out, in, size_t(len));
                if (m_edit)
                    m_edit(out, m_live);
                ++m_live;
                out += len;
            }
            m_next += n;
            // A piece whose records were all marked must not be returned, since an empty view
            // means the end; the loop reads the next piece instead.
            if (out != m_piece.data())
                return QByteArrayView(m_piece.constData(), out - m_piece.constData());
        }
        return {};
    }

private:
    const DbfTable &m_table;
    std::function<void(char *, quint32)> m_edit;
    quint32 m_per;
    quint32 m_next = 0; // the next record of the file, by its index
    size_t m_mark = 0;  // the next mark to pass
    quint32 m_live = 0;
    QByteArray m_piece;
};

// ---- records being made --------------------------------------------------------------------

void RecordMaker::refuseStoredText(const Slot &slot, QByteArrayView bytes)
{
    if (bytes.size() > slot.width)
        outOfBounds();
    checkStoredBytes(bytes);
    throw Error(QStringLiteral("Текст нельзя сохранить в таблице")); // not reached: a byte was bad
}

void RecordMaker::refuseNumber()
{
    outOfBounds();
}

void RecordMaker::setText(int field, const QString &text)
{
    // Text that is too long is refused here, not cut as setFieldText does. The field number is a
    // bound one, since recordMaker lays out the slots in that order.
    const Slot &slot = m_slots[size_t(field)];
    if (text.size() > slot.width)
        outOfBounds();
    checkStorable(text);
    char *at = m_record + slot.offset;
    Cp866::instance().encodeInto(text, at);
    std::fill(at + text.size(), at + slot.width, ' ');
}

DbfTable::DbfTable(QObject *parent) : QObject(parent)
{
    m_scanTimer.setSingleShot(true);
    m_scanTimer.setInterval(0);
    connect(&m_scanTimer, &QTimer::timeout, this, &DbfTable::scanSomeMore);
}

DbfTable::~DbfTable() = default;

// ---- settings ---------------------------------------------------------------------------

void DbfTable::setTableName(const QString &path)
{
    if (path == m_tableName)
        return;
    if (active())
        throw Error(QStringLiteral("Cannot perform this operation on an open table"));
    m_tableName = path;
}

void DbfTable::setExclusive(bool exclusive)
{
    if (exclusive == m_exclusive)
        return;
    if (active())
        throw Error(QStringLiteral("Cannot perform this operation on an open table"));
    m_exclusive = exclusive;
}

void DbfTable::indexClose()
{
    m_indexName.clear();
    if (active())
        emit rowsReset();
}

void DbfTable::addField(const BoundField &field)
{
    if (active())
        throw Error(QStringLiteral("Cannot perform this operation on an open table"));
    m_declared.push_back(field);
    // Optional fields stay out of m_bound until open finds them in a file, so an index into
    // m_bound can change meaning when the table opens.
    m_bound.clear();
    for (const BoundField &f : m_declared) {
        if (!f.optional)
            m_bound.push_back(f);
    }
}

int DbfTable::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_bound.size(); ++i) {
        if (m_bound[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int DbfTable::boundIndexOrThrow(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

// ---- open and close -----------------------------------------------------------------------

void DbfTable::open()
{
    if (active())
        return;
    const QString path = m_tableName;
    std::unique_ptr<files::File> file = files::File::open(
        path, m_exclusive ? files::Lock::Exclusive : files::Lock::Shared, tableTexts());

    // The fixed part of the header first, then as much as it says the header holds: a reopen
    // reads nothing more.
    const qint64 size = file->size();
    QByteArray head(std::min<qint64>(size, 32), Qt::Uninitialized);
    file->readAt(0, head.data(), head.size());
    if (head.size() == 32) {
        const qint64 length = qFromLittleEndian<quint16>(head.constData() + 8);
        if (length > 32 && length <= size) {
            head.resize(length);
            file->readAt(32, head.data() + 32, length - 32);
        }
    }
    TableHeader header = parseHeader(head, size);

    std::vector<BoundField> boundFields;
    std::vector<int> fileField;
    for (const BoundField &bound : m_declared) {
        const int at = header.fieldIndex(bound.name);
        if (at < 0 && bound.optional)
            continue;
        if (at < 0)
            throw Error(QStringLiteral("Field '%1' not found").arg(bound.name));
        const FieldDescriptor &d = header.fields[size_t(at)];
        if (d.kind() != bound.kind) {
            throw Error(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                            .arg(bound.name, kindName(bound.kind), kindName(d.kind())));
        }
        if (bound.kind == FieldKind::String && d.width != bound.size) {
            throw Error(QStringLiteral("Поле '%1' имеет ширину %2, а должно иметь ширину %3")
                            .arg(bound.name)
                            .arg(d.width)
                            .arg(bound.size));
        }
        boundFields.push_back(bound);
        fileField.push_back(at);
    }

    // Whether the end mark stands right after the last record, as every write of ours leaves it.
    const qint64 end = header.recordOffset(qint64(header.recordCount) + 1);
    char mark = 0;
    if (size == end + 1)
        file->readAt(end, &mark, 1);
    const os::FileIdentity identity = file->identity();
    std::vector<quint32> marks;
    quint32 scanned = header.recordCount;
    if (m_known && m_known->path == path && m_known->identity == identity) {
        marks = m_known->marks;
    } else {
        scanned =
            std::min(header.recordCount, kPiecesAtOpen * recordsPerPiece(header.recordLength));
        findMarks(*file, header, 0, scanned, marks);
    }
    m_endMarkOk = mark == kEndOfFile;
    m_file = std::move(file);
    m_fileSize = size;
    m_header = std::move(header);
    m_marks = std::move(marks);
    m_scanned = scanned;
    m_deleting.reset();
    m_lastWrite.reset();
    m_bound = std::move(boundFields);
    m_fileField = std::move(fileField);
    dropCache();
    m_pending.assign(m_bound.size(), Pending());
    m_modified = false;
    m_insertRow = -1;
    m_state = TableState::Browse;
    m_recNo = anyRecord() ? 1 : 0;
    m_bof = true;
    m_eof = m_recNo == 0;
    m_rowsShownAtOpen = -1;
    if (!scanFinished()) {
        // The views are told of the rows as if the rest held no mark, and of the count again if
        // it did.
        m_rowsShownAtOpen = shownRowCount();
        if (QAbstractEventDispatcher::instance(thread()))
            m_scanTimer.start();
    }
    emit rowsReset();
    emit stateChanged();
    emit currentChanged(currentRow());
}

// ---- the look for marks ------------------------------------------------------------------------

void DbfTable::scanTo(quint32 end) const
{
    if (end <= m_scanned)
        return;
    std::vector<quint32> found;
    findMarks(*m_file, m_header, m_scanned, end, found);
    m_marks.insert(m_marks.end(), found.begin(), found.end());
    m_scanned = end;
    if (m_scanned == m_header.recordCount)
        tellViewsLater();
}

void DbfTable::finishScanQuietly() const
{
    if (!active() || m_scanned == m_header.recordCount)
        return;
    try {
        scanTo(m_header.recordCount);
    } catch (const std::exception &) {
        // Reading those records says why.
    }
}

void DbfTable::finishScan()
{
    if (active() && m_scanned < m_header.recordCount) {
        m_scanTimer.stop();
        scanTo(m_header.recordCount);
    }
}

void DbfTable::scanSomeMore()
{
    if (!active() || scanFinished())
        return;
    const quint32 piece = kPiecesPerTurn * recordsPerPiece(m_header.recordLength);
    try {
        scanTo(m_scanned + std::min(piece, m_header.recordCount - m_scanned));
    } catch (const std::exception &) {
        return; // the operation that needs those records says why they cannot be read
    }
    if (!scanFinished())
        m_scanTimer.start();
}

void DbfTable::tellViewsLater() const
{
    // From the event loop, never from inside an operation or a view's question: a view that
    // hears of new rows drops its cell editor.
    if (m_rowsShownAtOpen < 0 || m_tellPosted || !QAbstractEventDispatcher::instance(thread()))
        return;
    m_tellPosted = true;
    auto *self = const_cast<DbfTable *>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->m_tellPosted = false;
            self->tellViewsIfCountChanged();
        },
        Qt::QueuedConnection);
}

void DbfTable::tellViewsIfCountChanged()
{
    // While a row is edited the views keep their rows (those past the end show blank); post and
    // cancel ask again.
    if (m_rowsShownAtOpen < 0 || !active() || !scanFinished() || m_state != TableState::Browse)
        return;
    const bool changed = recordCount() != m_rowsShownAtOpen;
    m_rowsShownAtOpen = -1;
    if (changed) {
        emit rowsReset();
        emit currentChanged(currentRow());
    }
}

bool DbfTable::anyRecord() const
{
    if (!active())
        return false;
    // A record looked at and not marked, or the look goes on a piece at a time until one is found.
    while (m_marks.size() == m_scanned && m_scanned < m_header.recordCount) {
        try {
            scanTo(m_scanned + std::min(recordsPerPiece(m_header.recordLength),
                                        m_header.recordCount - m_scanned));
        } catch (const std::exception &) {
            break; // what cannot be read counts as records, which reading them refuses
        }
    }
    return m_header.recordCount > m_marks.size();
}

void DbfTable::close()
{
    if (!active())
        return;
    m_scanTimer.stop();
    finishScanQuietly();
    if (scanFinished())
        m_known = KnownFile{m_tableName, m_file->identity(), std::move(m_marks)};
    else
        m_known.reset();
    m_file.reset();
    m_marks.clear();
    m_scanned = 0;
    m_rowsShownAtOpen = -1;
    m_deleting.reset();
    m_lastWrite.reset();
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_buffer.clear();
    m_header = TableHeader();
    m_recNo = 0;
    m_eof = m_bof = true;
    m_modified = false;
    m_insertRow = -1;
    m_state = TableState::Inactive;
    emit rowsReset();
    emit stateChanged();
    emit currentChanged(-1);
}

os::FileIdentity DbfTable::fileIdentity() const
{
    return active() ? m_file->identity() : os::FileIdentity();
}

void DbfTable::removeLeftovers() const
{
    if (active() && m_exclusive)
        files::removeLeftovers(m_tableName);
}

// ---- cursor -------------------------------------------------------------------------------

QString DbfTable::fileName() const
{
    return QFileInfo(m_tableName).fileName();
}

void DbfTable::checkActive() const
{
    if (!active())
        throw Error(QStringLiteral("Таблица %1 не открыта.").arg(fileName()));
}

void DbfTable::checkEditing() const
{
    checkActive();
    if (m_state != TableState::Edit && m_state != TableState::Insert)
        throw Error(QStringLiteral("Запись таблицы %1 не редактируется.").arg(fileName()));
}

void DbfTable::checkExclusive() const
{
    checkActive();
    if (!m_exclusive)
        throw Error(
            QStringLiteral("Table must be opened in Exclusive mode to perform this operation"));
}

int DbfTable::recNo() const
{
    return m_state == TableState::Insert ? 0 : m_recNo;
}

bool DbfTable::eof() const
{
    if (!active())
        return true;
    if (m_state == TableState::Insert)
        return false;
    return m_eof || !anyRecord();
}

bool DbfTable::bof() const
{
    if (!active())
        return true;
    if (m_state == TableState::Insert)
        return false;
    return m_bof || !anyRecord();
}

quint32 DbfTable::fileIndex(int recNo) const
{
    const quint32 r = quint32(recNo - 1);
    while (true) {
        // marks[i] - i records come before the i-th mark; the marks before record r are those
        // with at most r records before them.
        size_t lo = 0;
        size_t hi = m_marks.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (m_marks[mid] - quint32(mid) <= r)
                lo = mid + 1;
            else
                hi = mid;
        }
        const quint32 index = r + quint32(lo);
        if (index < m_scanned)
            return index;
        // Past what has been looked at: the look goes as far as this record first, since a mark
        // there would move it.
        if (m_scanned == m_header.recordCount)
            throw Error(QStringLiteral("В таблице %1 нет записи %2.").arg(fileName()).arg(recNo));
        scanTo(std::min(m_header.recordCount,
                        std::max(index + 1, m_scanned + recordsPerPiece(m_header.recordLength))));
    }
}

void DbfTable::dropCache()
{
    const int len = std::max<int>(1, m_header.recordLength);
    m_recordsPerBlock = std::max(1, kBlockBytes / len);
    // Rounds the number of blocks up: 10 records at 4 a block need 3. An empty entry means the
    // block has not been read.
    m_blocks.assign(
        size_t((qint64(m_header.recordCount) + m_recordsPerBlock - 1) / m_recordsPerBlock),
        QByteArray());
}

// The pointer leads into the cached block and stays valid only until that block changes, so
// callers copy what they keep. With 4 records a block, index 9 is the second record of block 2.
const char *DbfTable::fileRecord(quint32 index) const
{
    const size_t b = size_t(index / quint32(m_recordsPerBlock));
    QByteArray &block = m_blocks[b];
    if (block.isEmpty()) {
        // Records are read when first needed. A file cut short since it was opened fails the
        // read, and the block is read again the next time.
        const quint32 first = quint32(b) * quint32(m_recordsPerBlock);
        const quint32 count =
            std::min<quint32>(quint32(m_recordsPerBlock), m_header.recordCount - first);
        // Sized exactly: a grown QByteArray would hold up to twice the bytes.
        QByteArray read(qint64(count) * m_header.recordLength, Qt::Uninitialized);
        m_file->readAt(m_header.recordOffset(qint64(first) + 1), read.data(), read.size());
        block = std::move(read);
    }
    return block.constData() + qint64(index % quint32(m_recordsPerBlock)) * m_header.recordLength;
}

void DbfTable::cacheRecord(quint32 index, const QByteArray &bytes)
{
    const size_t b = size_t(index / quint32(m_recordsPerBlock));
    if (m_blocks.size() <= b)
        m_blocks.resize(b + 1);
    QByteArray &block = m_blocks[b];
    // A block holding just this record would pass for a complete one in fileRecord.
    if (block.isEmpty())
        return; // read from the file when needed
    const qint64 at = qint64(index % quint32(m_recordsPerBlock)) * m_header.recordLength;
    if (at == block.size())
        block.append(bytes);
    else
        block.replace(at, bytes.size(), bytes);
}

void DbfTable::setState(TableState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void DbfTable::moveTo(int recNo)
{
    m_recNo = recNo;
    emit currentChanged(currentRow());
}

void DbfTable::checkBrowseMode()
{
    checkActive();
    // Unsaved changes are posted, an untouched row is dropped. post can throw, and then the
    // callers stop before they move the cursor, with the edit still open.
    if (m_state == TableState::Edit || m_state == TableState::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

void DbfTable::goTop()
{
    checkBrowseMode();
    // The first record needs no look at the rest.
    const bool any = anyRecord();
    m_bof = true;
    m_eof = !any;
    moveTo(any ? 1 : 0);
}

void DbfTable::goBottom()
{
    finishScan();
    checkBrowseMode();
    const int n = recordCount();
    m_bof = n == 0;
    m_eof = n == 0;
    moveTo(n);
}

void DbfTable::go(int recNo)
{
    finishScan();
    checkBrowseMode();
    if (recNo < 1 || recNo > recordCount())
        throw Error(QStringLiteral("В таблице %1 нет записи %2.").arg(fileName()).arg(recNo));
    m_bof = m_eof = false;
    moveTo(recNo);
}

void DbfTable::skip(int count)
{
    finishScan();
    checkBrowseMode();
    const int n = recordCount();
    if (n == 0) {
        m_eof = m_bof = true;
        return;
    }
    const qint64 target = qint64(m_recNo) + count;
    m_bof = m_eof = false;
    if (target > n) {
        m_eof = true;
        moveTo(n);
    } else if (target < 1) {
        m_bof = true;
        moveTo(1);
    } else {
        moveTo(int(target));
    }
}

// ---- editing ------------------------------------------------------------------------------

void DbfTable::edit()
{
    checkActive();
    finishScan();
    if (m_state == TableState::Edit || m_state == TableState::Insert)
        return;
    if (recordCount() == 0) {
        beginNewRow(0);
        return;
    }
    m_buffer = QByteArray(recordData(m_recNo), m_header.recordLength);
    m_pending.assign(m_bound.size(), Pending());
    m_modified = false;
    setState(TableState::Edit);
}

void DbfTable::insert()
{
    finishScan();
    checkBrowseMode();
    beginNewRow(std::max(currentRow(), 0));
}

void DbfTable::append()
{
    finishScan();
    checkBrowseMode();
    beginNewRow(recordCount());
}

void DbfTable::appendBlank()
{
    append();
}

void DbfTable::beginNewRow(int row)
{
    m_savedRecNo = m_recNo;
    const bool savedEof = m_eof;
    const bool savedBof = m_bof;
    m_buffer = QByteArray(m_header.recordLength, ' ');
    m_pending.assign(m_bound.size(), Pending());
    m_insertRow = row;
    // Set before the event so that onNewRecord can call setFieldText, which refuses to work
    // outside Edit and Insert.
    m_state = TableState::Insert;
    try {
        // Views learn of the row only once the event has let it through.
        const QSignalBlocker quiet(this);
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        // The row was never announced, so taking it back needs no signal, only the old cursor and
        // flags.
        m_state = TableState::Browse;
        m_insertRow = -1;
        m_recNo = m_savedRecNo;
        m_eof = savedEof;
        m_bof = savedBof;
        m_pending.assign(m_bound.size(), Pending());
        throw;
    }
    // Values set by onNewRecord do not count as changes: leaving the row untouched cancels it
    // instead of posting it.
    m_modified = false;
    m_eof = m_bof = false;
    emit rowInserted(row);
    emit stateChanged();
    emit currentChanged(row);
}

QByteArray DbfTable::encodedBuffer() const
{
    // Only fields that were set are encoded; the rest keep the bytes of m_buffer. A number too
    // wide for its field throws here.
    QByteArray out = m_buffer;
    for (size_t i = 0; i < m_bound.size(); ++i) {
        if (m_pending[i].set) {
            const FieldDescriptor &d = m_header.fields[size_t(m_fileField[i])];
            storeValue(out.data() + d.offset, d, m_bound[i].kind, m_pending[i].value);
        }
    }
    return out;
}

void DbfTable::post()
{
    checkActive();
    if (m_state == TableState::Browse)
        return;
    const QByteArray bytes = encodedBuffer();
    if (m_state == TableState::Edit) {
        writeRecordAt(m_recNo, bytes);
        m_pending.assign(m_bound.size(), Pending());
        m_modified = false;
        setState(TableState::Browse);
        emit rowChanged(currentRow());
        tellViewsLater();
        return;
    }
    const int newRecNo = recordCount() + 1;
    writeRecordAt(newRecNo, bytes);
    const int oldRow = m_insertRow;
    m_insertRow = -1;
    m_pending.assign(m_bound.size(), Pending());
    m_modified = false;
    m_recNo = newRecNo;
    m_eof = m_bof = false;
    m_state = TableState::Browse;
    if (oldRow != newRecNo - 1) {
        emit rowRemoved(oldRow);
        emit rowInserted(newRecNo - 1);
    } else {
        emit rowChanged(oldRow);
    }
    emit stateChanged();
    emit currentChanged(currentRow());
    tellViewsLater();
}

void DbfTable::cancel()
{
    checkActive();
    if (m_state == TableState::Insert) {
        const int row = m_insertRow;
        m_insertRow = -1;
        m_recNo = m_savedRecNo;
        m_pending.assign(m_bound.size(), Pending());
        m_modified = false;
        m_state = TableState::Browse;
        emit rowRemoved(row);
        emit stateChanged();
        emit currentChanged(currentRow());
    } else if (m_state == TableState::Edit) {
        m_pending.assign(m_bound.size(), Pending());
        m_modified = false;
        setState(TableState::Browse);
        emit rowChanged(currentRow());
    }
    tellViewsLater();
}

void DbfTable::deleteRecord()
{
    checkActive();
    finishScan();
    if (m_state == TableState::Insert) {
        cancel();
        return;
    }
    if (recordCount() == 0)
        throw Error(QStringLiteral("Таблица %1 пуста.").arg(fileName()));
    checkBrowseMode();
    if (beforeDelete)
        beforeDelete(*this);
    checkExclusive();

    // Taken out in memory only; the file changes with the rewrite that follows, or not at all.
    const int oldRecNo = m_recNo;
    const bool oldEof = m_eof;
    const bool oldBof = m_bof;
    const quint32 index = fileIndex(m_recNo);
    m_marks.insert(std::upper_bound(m_marks.begin(), m_marks.end(), index), index);
    m_deleting = index;
    const int n = recordCount();
    m_recNo = std::min(m_recNo, n); // the record after it, or the new last
    m_bof = false;
    m_eof = n == 0;
    emit rowsReset();
    emit currentChanged(currentRow());
    try {
        if (afterDelete)
            afterDelete(*this);
        if (m_deleting) { // nothing rewrote the file: the deletion is a pack of its own
            rewriteLive({});
            emit rowsReset();
            emit currentChanged(currentRow());
        }
    } catch (...) {
        if (m_deleting) {
            m_marks.erase(std::lower_bound(m_marks.begin(), m_marks.end(), *m_deleting));
            m_deleting.reset();
            m_recNo = oldRecNo;
            m_eof = oldEof;
            m_bof = oldBof;
            emit rowsReset();
            emit currentChanged(currentRow());
        }
        throw;
    }
}

// ---- writing ------------------------------------------------------------------------------

void DbfTable::writeFailed(const QString &reason) const
{
    throw Error(tableTexts().cannotWrite.arg(m_tableName, reason));
}

// A file that another program cut short since it was opened no longer holds the records its
// header counts: a record written now would stand past its end, behind a gap of NULs, and a
// rewrite would lose what cannot be read. Either is refused before anything is written.
void DbfTable::checkLengthBeforeWrite()
{
    const qint64 size = m_file->size();
    const qint64 end = m_header.recordOffset(qint64(m_header.recordCount) + 1);
    if (size < end) {
        const qint64 whole = std::max<qint64>(0, size - m_header.headerLength) /
                             std::max<qint64>(1, m_header.recordLength);
        writeFailed(QStringLiteral("файл короче, чем указано в его заголовке: записей %1, а целых "
                                   "в файле %2")
                        .arg(m_header.recordCount)
                        .arg(whole));
    }
    if (size == end)
        m_endMarkOk = false; // only the end mark is gone: the next write puts it back
    m_fileSize = size;
}

void DbfTable::writeRecordAt(int recNo, const QByteArray &bytes)
{
    checkLengthBeforeWrite();
    const bool appending = recNo == recordCount() + 1;
    const quint32 index = appending ? m_header.recordCount : fileIndex(recNo);
    const quint32 count = appending ? m_header.recordCount + 1 : m_header.recordCount;
    const qint64 at = m_header.recordOffset(qint64(index) + 1);
    const qint64 end = m_header.recordOffset(qint64(count) + 1); // where the end mark stands
    const QByteArray head =
        m_header.bytesFor(count, io::today(), m_header.version, kLanguageCp866).left(32);

    // The record (and the end mark after it) first, the header's count last: a crash between
    // the two leaves the file as it was before.
    QByteArray tail = bytes;
    if (appending)
        tail.append(kEndOfFile);
    // What a failed write has to put back.
    const QByteArray oldRecord =
        appending ? QByteArray() : QByteArray(fileRecord(index), m_header.recordLength);
    const QByteArray oldHead = m_header.raw.left(32);
    QString reason;
    bool ok = m_file->tryWriteAt(at, tail, &reason);
    if (ok && !appending && !m_endMarkOk) // a file written without its end mark gets one
        ok = m_file->tryWriteAt(end, QByteArrayView(&kEndOfFile, 1), &reason);
    if (ok && std::max(m_fileSize, at + tail.size()) > end + 1)
        ok = m_file->tryResize(end + 1, &reason); // nothing stays behind the end mark
    ok = ok && m_file->tryWriteAt(0, head, &reason);
    if (!ok) {
        // Put back what the file held, as far as the disk lets us.
        const qint64 oldEnd = m_header.recordOffset(qint64(m_header.recordCount) + 1);
        QString ignored;
        m_file->repairAt(0, oldHead);
        if (!appending)
            m_file->repairAt(at, oldRecord);
        else if (m_file->tryResize(oldEnd + 1, &ignored))
            m_endMarkOk = m_file->repairAt(oldEnd, QByteArrayView(&kEndOfFile, 1));
        m_fileSize = m_file->size();
        writeFailed(reason);
    }
    m_lastWrite = LastWrite{index, appending, oldRecord, m_header};
    m_fileSize = end + 1;
    m_endMarkOk = true;
    if (appending) {
        // The new record holds no mark; what was not looked at yet stays so.
        if (m_scanned == m_header.recordCount)
            m_scanned = count;
        m_header.recordCount = count;
    }
    cacheRecord(index, bytes);
    m_header.raw.replace(0, 32, head);
    m_header.language = kLanguageCp866;
}

bool DbfTable::undoLastWrite()
{
    if (!active() || m_state != TableState::Browse || !m_lastWrite)
        return false;
    const LastWrite last = *std::exchange(m_lastWrite, std::nullopt);
    bool ok = m_file->repairAt(0, last.header.raw.left(32));
    if (last.appended) {
        const qint64 end = last.header.recordOffset(qint64(last.header.recordCount) + 1);
        QString reason;
        ok = ok && m_file->tryResize(end + 1, &reason) &&
             m_file->repairAt(end, QByteArrayView(&kEndOfFile, 1));
        // The cached block keeps no bytes of the record taken back.
        const size_t b = size_t(last.index / quint32(m_recordsPerBlock));
        const qint64 at = qint64(last.index % quint32(m_recordsPerBlock)) * m_header.recordLength;
        if (b < m_blocks.size() && m_blocks[b].size() > at)
            m_blocks[b].truncate(at);
    } else {
        ok = ok && m_file->repairAt(last.header.recordOffset(qint64(last.index) + 1), last.record);
        cacheRecord(last.index, last.record);
    }
    m_header = last.header;
    m_scanned = std::min(m_scanned, m_header.recordCount);
    m_fileSize = m_file->size();
    if (last.appended)
        m_endMarkOk = ok; // the mark was written again at the old end
    const int count = recordCount();
    if (m_recNo > count) {
        m_recNo = count;
        m_eof = count == 0;
    }
    emit rowsReset();
    emit currentChanged(currentRow());
    return ok;
}

void DbfTable::rewriteFile(quint32 count, const std::function<QByteArrayView()> &records)
{
    checkLengthBeforeWrite();
    const QByteArray head = m_header.bytesFor(count, io::today(), m_header.version, kLanguageCp866);
    std::unique_ptr<files::File> fresh = files::File::replace(
        m_tableName, tablePieces(head, records),
        m_exclusive ? files::Lock::Exclusive : files::Lock::Shared, tableTexts());
    // The old file and its lock are released here; a file that another took the name of is
    // closed aside, as the views need not wait for its pages to leave the cache.
    std::unique_ptr<files::File> old = std::exchange(m_file, std::move(fresh));
    if (old && m_file)
        m_closing = files::File::closeAside(std::move(old));
    m_fileSize = head.size() + qint64(count) * m_header.recordLength + 1;
    m_endMarkOk = true;
    m_header.raw = head;
    m_header.recordCount = count;
    m_header.language = kLanguageCp866;
    m_marks.clear();
    m_scanned = count;
    m_scanTimer.stop();
    m_rowsShownAtOpen = -1; // the rewrite tells the views
    m_deleting.reset();
    m_lastWrite.reset();
    dropCache();
}

void DbfTable::rewriteLive(const std::function<void(char *, quint32)> &edit)
{
    finishScan(); // a record marked in the part not looked at would be copied
    LiveRecords live(*this, edit);
    rewriteFile(quint32(recordCount()), [&] { return live.next(); });
}

// A row being begun or edited goes with the records it stood among when they are replaced.
void DbfTable::dropRowBeingEdited()
{
    if (m_state == TableState::Browse)
        return;
    m_state = TableState::Browse;
    m_insertRow = -1;
    m_pending.assign(m_bound.size(), Pending());
    m_modified = false;
    emit stateChanged();
}

void DbfTable::showFirstAfterRewrite()
{
    const int count = recordCount();
    m_bof = true;
    m_eof = count == 0;
    m_recNo = count > 0 ? 1 : 0;
    emit rowsReset();
    emit currentChanged(currentRow());
}

void DbfTable::pack()
{
    checkExclusive();
    finishScan();
    checkBrowseMode();
    if (!m_marks.empty())
        rewriteLive({});
    showFirstAfterRewrite();
}

void DbfTable::zap()
{
    checkExclusive();
    rewriteFile(0, [] { return QByteArrayView(); });
    // An unposted row is discarded here, while pack settles it through checkBrowseMode.
    dropRowBeingEdited();
    showFirstAfterRewrite();
}

int DbfTable::largestNumber(const QString &field) const
{
    checkActive();
    const int f = boundIndexOrThrow(field);
    const FieldDescriptor &d = m_header.fields[size_t(m_fileField[size_t(f)])];
    // One 9 per place, held to 16 bits: width 3 gives 999, width 5 gives 32767.
    int largest = 9;
    for (int w = 1; w < d.width; ++w)
        largest = largest * 10 + 9;
    return std::min(largest, 32767);
}

int DbfTable::packAndRenumber(const QString &field)
{
    checkExclusive();
    const int f = boundIndexOrThrow(field);
    if (m_bound[size_t(f)].kind != FieldKind::SmallInt)
        throw Error(QStringLiteral("Поле %1 таблицы %2 не числовое.").arg(field, fileName()));
    checkBrowseMode();
    const FieldDescriptor &d = m_header.fields[size_t(m_fileField[size_t(f)])];
    const int width = d.width;
    const int offset = d.offset;
    const quint32 largest = quint32(largestNumber(field));
    const int count = recordCount();
    rewriteLive([=](char *record, quint32 live) {
        quint32 n = live + 1;
        if (n > largest)
            return; // this record and the rest keep their numbers
        char *at = record + offset + width;
        do {
            *--at = char('0' + n % 10);
            n /= 10;
        } while (n > 0);
        std::fill(record + offset, at, ' ');
    });
    showFirstAfterRewrite();
    return count > int(largest) ? count - int(largest) : 0;
}

void DbfTable::replaceRecords(const std::vector<FieldValue> &values)
{
    checkActive();
    const size_t fields = std::max<size_t>(1, m_bound.size());
    if (values.size() % fields != 0)
        throw Error(QStringLiteral("Для каждой записи таблицы %1 нужны значения всех полей.")
                        .arg(fileName()));
    replaceRecords(qsizetype(values.size() / fields), [&](qsizetype i, RecordMaker &record) {
        for (size_t f = 0; f < m_bound.size(); ++f) {
            const FieldValue &v = values[size_t(i) * fields + f];
            if (m_bound[f].kind == FieldKind::String)
                record.setText(int(f), v.text);
            else
                record.setNumber(int(f), v.number);
        }
    });
}

RecordMaker DbfTable::recordMaker() const
{
    checkExclusive();
    std::vector<RecordMaker::Slot> layout;
    // One slot per bound field, in the order of m_bound, so field numbers mean the same to
    // RecordMaker as to the table.
    for (const int at : m_fileField) {
        const FieldDescriptor &d = m_header.fields[size_t(at)];
        layout.push_back({d.offset, d.width});
    }
    return RecordMaker(std::move(layout));
}

bool DbfTable::holdsRecordsOf(const TableHeader &other) const
{
    if (!active() || other.recordLength != m_header.recordLength ||
        other.fields.size() != m_header.fields.size())
        return false;
    // Compared field by field in file order, because replaceRecords copies records as whole runs
    // of bytes. Offsets need no test: they follow from the widths.
    for (size_t i = 0; i < other.fields.size(); ++i) {
        const FieldDescriptor &a = other.fields[i];
        const FieldDescriptor &b = m_header.fields[i];
        if (a.name.compare(b.name, Qt::CaseInsensitive) != 0 || a.type != b.type ||
            a.width != b.width || a.decimals != b.decimals)
            return false;
    }
    return true;
}

void DbfTable::replaceRecords(const TableSnapshot &from)
{
    checkExclusive();
    if (!holdsRecordsOf(from.header()) || !from.isCp866())
        throw Error(QStringLiteral("Записи другой структуры нельзя скопировать в таблицу %1.")
                        .arg(fileName()));
    const qint64 len = m_header.recordLength;
    const Cp866 &cp = Cp866::instance();
    replaceWith(from.rowCount(), [&](qsizetype first, qsizetype n, char *records) {
        for (qsizetype i = first; i < first + n; ++i) {
            char *record = records + (i - first) * len;
            std::memcpy(record, from.record(int(i)), size_t(len));
            record[0] = ' ';
            for (size_t f = 0; f < m_bound.size(); ++f) {
                const FieldDescriptor &d = m_header.fields[size_t(m_fileField[f])];
                char *at = record + d.offset;
                if (m_bound[f].kind == FieldKind::String) {
                    if (cp.storableBytes(QByteArrayView(at, d.width)))
                        continue; // the usual field, padded with blanks
                    // Padding may be NULs as well as blanks; what stands before it must be
                    // storable.
                    qsizetype size = d.width;
                    while (size > 0 && (at[size - 1] == ' ' || at[size - 1] == '\0'))
                        --size;
                    if (!cp.storableBytes(QByteArrayView(at, size)))
                        RecordMaker::refuseStoredText({d.offset, d.width},
                                                      QByteArrayView(at, size));
                    std::memset(at + size, ' ', size_t(d.width - size));
                } else if (!isCanonicalNumber(at, d.width)) {
                    // Read as loading reads numbers: blanks are none, anything else not a number 0.
                    const int field = m_fileField[f];
                    std::optional<int> number = from.number(int(i), field);
                    if (!number && !from.isBlank(int(i), field))
                        number = 0;
                    storeValue(at, d, FieldKind::SmallInt, FieldValue{QString(), number});
                }
            }
        }
    });
}

void DbfTable::replaceWith(qsizetype count, const PieceFiller &fill)
{
    const qint64 len = m_header.recordLength;
    const qsizetype per = recordsPerPiece(m_header.recordLength);
    QByteArray piece;
    qsizetype made = 0;
    // Each record is made and checked as it is written: the first that cannot be stored
    // abandons the new file, and the table's file stays as it was.
    rewriteFile(quint32(count), [&]() -> QByteArrayView {
        if (made == count)
            return {};
        const qsizetype n = std::min(per, count - made);
        // Blank records: the flag reads as not deleted, and a field that fill leaves alone has no
        // value.
        piece.fill(' ', n * len);
        fill(made, n, piece.data());
        made += n;
        return piece;
    });
    // Reached only once the new file is in place; after a failure the row being edited is still
    // there.
    dropRowBeingEdited();
    showFirstAfterRewrite();
}

void DbfTable::copyTo(const QString &path) const
{
    checkActive();
    if (files::identityOf(path).sameFile(fileIdentity()))
        throw Error(QStringLiteral("Нельзя записать таблицу в её собственный файл %1").arg(path));
    scanTo(m_header.recordCount); // a record marked in the part not looked at would be copied
    const QByteArray head =
        m_header.bytesFor(quint32(recordCount()), io::today(), m_header.version, kLanguageCp866);
    LiveRecords live(*this, {});
    files::writeFile(path, tablePieces(head, [&] { return live.next(); }), files::Texts());
}

// ---- fields -------------------------------------------------------------------------------

FieldValue DbfTable::decode(const char *record, int field) const
{
    const FieldDescriptor &d = m_header.fields[size_t(m_fileField[size_t(field)])];
    const char *bytes = record + d.offset;
    FieldValue v;
    if (m_bound[size_t(field)].kind == FieldKind::String) {
        v.text = Cp866::instance().decodeField(bytes, d.width);
    } else {
        v.number = parseNumber(bytes, d.width);
    }
    return v;
}

QString DbfTable::displayText(const FieldValue &value, int field) const
{
    if (m_bound[size_t(field)].kind == FieldKind::String)
        return value.text;
    return value.number ? QString::number(*value.number) : QString();
}

QString DbfTable::fieldText(int field) const
{
    checkActive();
    if (field < 0 || size_t(field) >= m_bound.size())
        throw Error(QStringLiteral("В таблице %1 нет поля номер %2.").arg(fileName()).arg(field));
    if (m_state == TableState::Edit || m_state == TableState::Insert) {
        if (m_pending[size_t(field)].set)
            return displayText(m_pending[size_t(field)].value, field);
        return displayText(decode(m_buffer.constData(), field), field);
    }
    if (recordCount() == 0)
        return QString();
    return displayText(decode(recordData(m_recNo), field), field);
}

QString DbfTable::fieldText(const QString &name) const
{
    return fieldText(boundIndexOrThrow(name));
}

int DbfTable::fieldInt(const QString &name) const
{
    const int f = boundIndexOrThrow(name);
    const QString text = fieldText(f);
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Error(QStringLiteral("«%1» — не целое число.").arg(text));
    return value;
}

bool DbfTable::fieldIsNull(const QString &name) const
{
    // displayText gives empty text for a missing number, so an empty string and no number both
    // count as null.
    return fieldText(name).isEmpty();
}

void DbfTable::setFieldText(int field, const QString &text)
{
    checkEditing();
    if (field < 0 || size_t(field) >= m_bound.size())
        throw Error(QStringLiteral("В таблице %1 нет поля номер %2.").arg(fileName()).arg(field));
    const BoundField &b = m_bound[size_t(field)];
    FieldValue v;
    if (b.kind == FieldKind::String) {
        v.text = text.left(b.size);
        checkStorable(v.text);
    } else {
        const QString t = text.trimmed();
        if (!t.isEmpty()) {
            bool ok = false;
            const int n = t.toInt(&ok);
            if (!ok || n < -32768 || n > 32767)
                throw Error(QStringLiteral("«%1» — не целое число.").arg(text));
            v.number = n;
        }
    }
    m_pending[size_t(field)] = Pending{true, v};
    m_modified = true;
    emit rowChanged(currentRow());
}

void DbfTable::setFieldText(const QString &name, const QString &text)
{
    setFieldText(boundIndexOrThrow(name), text);
}

void DbfTable::setFieldInt(const QString &name, int value)
{
    setFieldText(boundIndexOrThrow(name), QString::number(value));
}

// ---- rows ---------------------------------------------------------------------------------

int DbfTable::rowCount() const
{
    return recordCount() + (m_state == TableState::Insert ? 1 : 0);
}

int DbfTable::shownRowCount() const noexcept
{
    if (!active())
        return 0;
    return int(m_header.recordCount - quint32(m_marks.size())) +
           (m_state == TableState::Insert ? 1 : 0);
}

int DbfTable::currentRow() const
{
    if (m_state == TableState::Insert)
        return m_insertRow;
    return m_recNo > 0 ? m_recNo - 1 : -1;
}

bool DbfTable::isInsertRow(int row) const
{
    return m_state == TableState::Insert && row == m_insertRow;
}

QString DbfTable::rowText(int row, int field) const
{
    if (!active() || row < 0 || row >= rowCount() || field < 0 || size_t(field) >= m_bound.size())
        return QString();
    return textOfRow(row, field);
}

QString DbfTable::textOfRow(int row, int field) const
{
    if (isInsertRow(row))
        return fieldText(field);
    const int rec = (m_state == TableState::Insert && row > m_insertRow) ? row : row + 1;
    if (m_state == TableState::Edit && rec == m_recNo)
        return fieldText(field);
    return displayText(decode(recordData(rec), field), field);
}

QByteArrayView DbfTable::storedText(int row, int field) const
{
    if (!active() || row < 0 || row >= rowCount() || field < 0 || size_t(field) >= m_bound.size() ||
        isInsertRow(row))
        return {};
    const int rec = (m_state == TableState::Insert && row > m_insertRow) ? row : row + 1;
    if (m_state == TableState::Edit && rec == m_recNo)
        return {};
    const FieldDescriptor &d = m_header.fields[size_t(m_fileField[size_t(field)])];
    return QByteArrayView(recordData(rec) + d.offset, d.width);
}

QByteArrayView DbfTable::storedRecord(int row) const
{
    if (!active() || row < 0 || row >= rowCount() || isInsertRow(row))
        return {};
    const int rec = (m_state == TableState::Insert && row > m_insertRow) ? row : row + 1;
    if (m_state == TableState::Edit && rec == m_recNo)
        return {};
    return QByteArrayView(recordData(rec), m_header.recordLength);
}

QByteArrayView DbfTable::storedField(QByteArrayView record, int field) const
{
    if (record.isEmpty() || field < 0 || size_t(field) >= m_bound.size())
        return {};
    const FieldDescriptor &d = m_header.fields[size_t(m_fileField[size_t(field)])];
    return record.sliced(d.offset, d.width);
}

std::optional<int> DbfTable::storedNumber(QByteArrayView bytes)
{
    return parseNumber(bytes.data(), int(bytes.size()));
}

QString DbfTable::shownText(int row, int field) const noexcept
{
    try {
        if (!active() || row < 0 || row >= shownRowCount() || field < 0 ||
            size_t(field) >= m_bound.size())
            return QString();
        // A row among the records looked at is shown as it is; one further on is looked for
        // (fileIndex looks as far as it), and a row past the real end shows blank.
        if (scanFinished() && row >= rowCount())
            return QString();
        return textOfRow(row, field);
    } catch (...) {
        return QString();
    }
}

void DbfTable::goToRow(int row)
{
    checkActive();
    finishScan();
    if (row < 0 || row >= rowCount() || isInsertRow(row))
        return;
    const int rec = (m_state == TableState::Insert && row > m_insertRow) ? row : row + 1;
    checkBrowseMode();
    go(rec);
}

} // namespace lotdraw::dbf
