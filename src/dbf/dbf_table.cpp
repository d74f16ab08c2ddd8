#include "dbf/dbf_table.h"

#include "common/error.h"
#include "common/os_file.h"
#include "dbf/dbf_io.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QUuid>
#include <algorithm>
#include <charconv>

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
        const QStringView text = QStringView(v.text).left(d.width);
        Cp866::instance().encodeInto(text, at);
        std::fill(at + text.size(), at + d.width, ' ');
    } else if (v.number) {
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
// number running to the end of the field reads 0.
std::optional<int> parseNumber(const char *bytes, int width)
{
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
        if (value > 32768)
            return 0;
    }
    value = negative ? -value : value;
    if (value < -32768 || value > 32767)
        return 0;
    return int(value);
}

QString closedTableMessage()
{
    return QStringLiteral("Cannot perform this operation on a closed dataset");
}

} // namespace

DbfTable::DbfTable(QObject *parent) : QObject(parent) {}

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
    m_bound.push_back(field);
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
    const QFileInfo info(path);
    if (!info.exists()) {
        throw Error(QStringLiteral("Table does not exist.\rFile or directory does not exist.\r"
                                   "File: %1")
                        .arg(path));
    }
    auto file = std::make_unique<QFile>(path);
    if (info.isDir() || !file->open(QIODevice::ReadWrite | QIODevice::Unbuffered) ||
        !os::lockFile(*file, m_exclusive))
        throw Error(QStringLiteral("Unable to open table: %1").arg(path));

    const qint64 size = file->size();
    const QByteArray head = file->read(std::min<qint64>(size, kMaxHeaderLength));
    TableHeader header = parseHeader(head, size);

    std::vector<int> fileField;
    for (const BoundField &bound : m_bound) {
        const int at = header.fieldIndex(bound.name);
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
        fileField.push_back(at);
    }

    // Whether the end mark stands right after the last record, as every write of ours leaves it.
    const qint64 end = header.recordOffset(qint64(header.recordCount) + 1);
    char mark = 0;
    m_endMarkOk =
        size == end + 1 && file->seek(end) && file->read(&mark, 1) == 1 && mark == kEndOfFile;
    m_file = std::move(file);
    m_fileSize = size;
    m_header = std::move(header);
    m_fileField = std::move(fileField);
    dropCache();
    m_pending.assign(m_bound.size(), Pending());
    m_modified = false;
    m_insertRow = -1;
    m_recNo = m_header.recordCount > 0 ? 1 : 0;
    m_bof = true;
    m_eof = m_recNo == 0;
    m_state = TableState::Browse;
    emit rowsReset();
    emit stateChanged();
    emit currentChanged(currentRow());
}

void DbfTable::close()
{
    if (!active())
        return;
    m_file.reset();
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

// ---- cursor -------------------------------------------------------------------------------

void DbfTable::checkActive() const
{
    if (!active())
        throw Error(closedTableMessage());
}

void DbfTable::checkEditing() const
{
    checkActive();
    if (m_state != TableState::Edit && m_state != TableState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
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
    return m_eof || m_header.recordCount == 0;
}

bool DbfTable::bof() const
{
    if (!active())
        return true;
    if (m_state == TableState::Insert)
        return false;
    return m_bof || m_header.recordCount == 0;
}

bool DbfTable::isDeleted(int recNo) const
{
    if (!active() || recNo < 1 || recNo > recordCount())
        return false;
    return *recordData(recNo) == '*';
}

void DbfTable::dropCache()
{
    const int len = std::max<int>(1, m_header.recordLength);
    m_recordsPerBlock = std::max(1, kBlockBytes / len);
    m_blocks.assign(
        size_t((qint64(m_header.recordCount) + m_recordsPerBlock - 1) / m_recordsPerBlock),
        QByteArray());
}

const char *DbfTable::recordData(int recNo) const
{
    const int index = recNo - 1;
    const size_t b = size_t(index / m_recordsPerBlock);
    QByteArray &block = m_blocks[b];
    if (block.isEmpty()) {
        // Records are read when first needed; the file holds them all (checked when it opened).
        const int first = int(b) * m_recordsPerBlock;
        const int count = std::min<int>(m_recordsPerBlock, int(m_header.recordCount) - first);
        const qint64 bytes = qint64(count) * m_header.recordLength;
        // Sized exactly: a grown QByteArray would hold up to twice the bytes.
        block = QByteArray(bytes, Qt::Uninitialized);
        if (!m_file->seek(m_header.recordOffset(first + 1)) ||
            m_file->read(block.data(), bytes) != bytes) {
            qWarning("Table %s: cannot read records %d to %d", qPrintable(m_tableName), first + 1,
                     first + count);
            block = QByteArray(bytes, ' ');
        }
    }
    return block.constData() + qint64(index % m_recordsPerBlock) * m_header.recordLength;
}

void DbfTable::cacheRecord(int recNo, const QByteArray &bytes)
{
    const int index = recNo - 1;
    const size_t b = size_t(index / m_recordsPerBlock);
    if (m_blocks.size() <= b)
        m_blocks.resize(b + 1);
    QByteArray &block = m_blocks[b];
    if (block.isEmpty())
        return; // read from the file when needed
    const qint64 at = qint64(index % m_recordsPerBlock) * m_header.recordLength;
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
    const int n = recordCount();
    m_bof = true;
    m_eof = n == 0;
    moveTo(n > 0 ? 1 : 0);
}

void DbfTable::goBottom()
{
    checkBrowseMode();
    const int n = recordCount();
    m_bof = n == 0;
    m_eof = n == 0;
    moveTo(n);
}

void DbfTable::go(int recNo)
{
    checkBrowseMode();
    if (recNo < 1 || recNo > recordCount())
        throw Error(QStringLiteral("Record %1 does not exist").arg(recNo));
    m_bof = m_eof = false;
    moveTo(recNo);
}

void DbfTable::skip(int count)
{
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
    checkBrowseMode();
    beginNewRow(std::max(currentRow(), 0));
}

void DbfTable::append()
{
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
    m_state = TableState::Insert;
    try {
        // Views learn of the row only once the event has let it through.
        const QSignalBlocker quiet(this);
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        m_state = TableState::Browse;
        m_insertRow = -1;
        m_recNo = m_savedRecNo;
        m_eof = savedEof;
        m_bof = savedBof;
        m_pending.assign(m_bound.size(), Pending());
        throw;
    }
    m_modified = false;
    m_eof = m_bof = false;
    emit rowInserted(row);
    emit stateChanged();
    emit currentChanged(row);
}

QByteArray DbfTable::encodedBuffer() const
{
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
}

void DbfTable::deleteRecord()
{
    checkActive();
    if (m_state == TableState::Insert) {
        cancel();
        return;
    }
    if (recordCount() == 0)
        throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    checkBrowseMode();
    if (beforeDelete)
        beforeDelete(*this);
    QByteArray bytes(recordData(m_recNo), m_header.recordLength);
    bytes[0] = '*';
    writeRecordAt(m_recNo, bytes);
    emit rowChanged(currentRow());
    if (afterDelete)
        afterDelete(*this);
}

// ---- writing ------------------------------------------------------------------------------

void DbfTable::writeRecordAt(int recNo, const QByteArray &bytes)
{
    const bool appending = recNo == recordCount() + 1;
    const quint32 count = appending ? m_header.recordCount + 1 : m_header.recordCount;
    const qint64 at = m_header.recordOffset(recNo);
    const qint64 end = m_header.recordOffset(qint64(count) + 1); // where the end mark stands
    const QByteArray head =
        m_header.bytesFor(count, io::today(), m_header.version, kLanguageCp866).left(32);

    // The record (and the end mark after it) first, the header's count last: a crash between
    // the two leaves the file as it was before.
    QByteArray tail = bytes;
    if (appending)
        tail.append(kEndOfFile);
    bool ok = io::writeAt(*m_file, at, tail);
    if (ok && !appending && !m_endMarkOk) // a file written without its end mark gets one
        ok = io::writeAt(*m_file, end, QByteArray(1, kEndOfFile));
    if (ok && std::max(m_fileSize, at + tail.size()) > end + 1)
        ok = m_file->resize(end + 1); // nothing stays behind the end mark
    ok = ok && io::writeAt(*m_file, 0, head);
    if (!ok) {
        const QString reason = m_file->error() != QFileDevice::NoError
                                   ? m_file->errorString()
                                   : QStringLiteral("ошибка записи");
        // Put back what the file held, as far as the disk lets us.
        m_file->unsetError();
        const qint64 oldEnd = m_header.recordOffset(qint64(m_header.recordCount) + 1);
        if (appending && m_file->resize(oldEnd + 1))
            os::writeAt(*m_file, oldEnd, &kEndOfFile, 1);
        m_fileSize = m_file->size();
        throw Error(QStringLiteral("Ошибка записи в файл таблицы %1: %2").arg(m_tableName, reason));
    }
    m_fileSize = end + 1;
    m_endMarkOk = true;
    if (appending)
        m_header.recordCount = count;
    cacheRecord(recNo, bytes);
    m_header.raw.replace(0, 32, head);
    m_header.language = kLanguageCp866;
}

void DbfTable::rewriteFile(const QByteArray &records, quint32 count)
{
    const QByteArray head = m_header.bytesFor(count, io::today(), m_header.version, kLanguageCp866);
    const QFileInfo info(m_tableName);
    const QString tempPath = info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') +
                             info.fileName() + QLatin1Char('.') +
                             QUuid::createUuid().toString(QUuid::Id128).left(12);
    auto temp = std::make_unique<QFile>(tempPath);
    QString reason;
    bool ok = temp->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered);
    if (ok) {
        temp->setPermissions(QFile::permissions(m_tableName));
        ok = io::write(*temp, head) && io::write(*temp, records) &&
             io::write(*temp, QByteArray(1, kEndOfFile)) && os::syncFile(*temp);
        // Lock the new file before it takes the table's name, so that no other open slips in.
        ok = ok && os::lockFile(*temp, m_exclusive);
        if (ok && !os::replaceFile(tempPath, m_tableName, &reason))
            ok = false;
    }
    if (!ok) {
        if (reason.isEmpty())
            reason = temp->error() != QFileDevice::NoError ? temp->errorString()
                                                           : QStringLiteral("ошибка записи");
        temp->close();
        QFile::remove(tempPath);
        throw Error(QStringLiteral("Ошибка записи в файл таблицы %1: %2").arg(m_tableName, reason));
    }
    m_file = std::move(temp); // the old file and its lock are released here
    m_fileSize = head.size() + records.size() + 1;
    m_endMarkOk = true;
    m_header.raw = head;
    m_header.recordCount = count;
    m_header.language = kLanguageCp866;
    dropCache();
}

void DbfTable::pack()
{
    checkExclusive();
    checkBrowseMode();
    const int len = m_header.recordLength;
    QByteArray live;
    live.reserve(qint64(recordCount()) * len);
    quint32 count = 0;
    for (int r = 1; r <= recordCount(); ++r) {
        if (*recordData(r) != '*') {
            live.append(recordData(r), len);
            ++count;
        }
    }
    if (count != m_header.recordCount)
        rewriteFile(live, count);
    m_bof = true;
    m_eof = count == 0;
    m_recNo = count > 0 ? 1 : 0;
    emit rowsReset();
    emit currentChanged(currentRow());
}

void DbfTable::zap()
{
    checkExclusive();
    if (m_state != TableState::Browse)
        cancel();
    rewriteFile(QByteArray(), 0);
    m_recNo = 0;
    m_eof = m_bof = true;
    emit rowsReset();
    emit currentChanged(-1);
}

void DbfTable::packAndRenumber(const QString &field)
{
    checkExclusive();
    const int f = boundIndexOrThrow(field);
    if (m_bound[size_t(f)].kind != FieldKind::SmallInt)
        throw Error(QStringLiteral("Field '%1' is not a number").arg(field));
    checkBrowseMode();
    const FieldDescriptor &d = m_header.fields[size_t(m_fileField[size_t(f)])];
    const int len = m_header.recordLength;
    QByteArray live;
    live.reserve(qint64(recordCount()) * len);
    quint32 count = 0;
    bool overflow = false;
    for (int r = 1; r <= recordCount(); ++r) {
        const char *rec = recordData(r);
        if (*rec == '*')
            continue;
        ++count;
        const qint64 at = live.size();
        live.append(rec, len);
        if (overflow)
            continue;
        QByteArray digits = QByteArray::number(count);
        if (digits.size() > d.width || count > 32767) {
            overflow = true; // this record and the rest keep their numbers
            continue;
        }
        digits.prepend(QByteArray(d.width - digits.size(), ' '));
        std::copy(digits.begin(), digits.end(), live.begin() + at + d.offset);
    }
    rewriteFile(live, count);
    m_bof = true;
    m_eof = count == 0;
    m_recNo = count > 0 ? 1 : 0;
    emit rowsReset();
    emit currentChanged(currentRow());
    if (overflow)
        outOfBounds();
}

void DbfTable::replaceRecords(const std::vector<FieldValue> &values)
{
    checkExclusive();
    const size_t fields = std::max<size_t>(1, m_bound.size());
    if (values.size() % fields != 0)
        throw Error(QStringLiteral("Each record needs a value for every field"));
    const size_t count = values.size() / fields;
    const int len = m_header.recordLength;
    QByteArray records(qint64(count) * len, ' ');
    char *rec = records.data();
    for (size_t at = 0; at < values.size(); at += fields) {
        for (size_t i = 0; i < m_bound.size(); ++i) {
            const FieldDescriptor &d = m_header.fields[size_t(m_fileField[i])];
            const FieldValue &v = values[at + i];
            if (m_bound[i].kind == FieldKind::String) {
                if (v.text.size() > d.width)
                    outOfBounds();
                checkStorable(v.text);
            }
            storeValue(rec + d.offset, d, m_bound[i].kind, v);
        }
        rec += len;
    }
    if (m_state != TableState::Browse)
        cancel();
    rewriteFile(records, quint32(count));
    m_recNo = count > 0 ? 1 : 0;
    m_bof = true;
    m_eof = count == 0;
    emit rowsReset();
    emit currentChanged(currentRow());
}

void DbfTable::copyTo(const QString &path) const
{
    checkActive();
    const QFileInfo target(path);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(m_tableName).canonicalFilePath())
        throw Error(QStringLiteral("Нельзя записать таблицу в её собственный файл %1").arg(path));
    const int len = m_header.recordLength;
    QByteArray out;
    out.reserve(m_header.headerLength + qint64(recordCount()) * len + 1);
    out.append(QByteArray(m_header.headerLength, '\0'));
    quint32 count = 0;
    for (int r = 1; r <= recordCount(); ++r) {
        if (*recordData(r) != '*') {
            out.append(recordData(r), len);
            ++count;
        }
    }
    out.append(kEndOfFile);
    const QByteArray head = m_header.bytesFor(count, io::today(), m_header.version, kLanguageCp866);
    out.replace(0, head.size(), head);
    io::writeWholeFile(path, out);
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
        throw Error(QStringLiteral("Field %1 not found").arg(field));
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
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

bool DbfTable::fieldIsNull(const QString &name) const
{
    return fieldText(name).isEmpty();
}

void DbfTable::setFieldText(int field, const QString &text)
{
    checkEditing();
    if (field < 0 || size_t(field) >= m_bound.size())
        throw Error(QStringLiteral("Field %1 not found").arg(field));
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
                throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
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

QChar DbfTable::firstUnstorable(const QString &text)
{
    const Cp866 &cp = Cp866::instance();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || !cp.holds(u))
            return c;
    }
    return QChar();
}

void DbfTable::checkStorable(const QString &text)
{
    const QChar bad = firstUnstorable(text);
    if (bad.isNull())
        return;
    const QString code =
        QStringLiteral("U+%1").arg(bad.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    if (bad.unicode() < 0x20 || bad.unicode() == 0x7F)
        throw Error(QStringLiteral("Управляющий символ %1 нельзя сохранить в таблице").arg(code));
    if (bad.isSurrogate())
        throw Error(QStringLiteral("Символ за пределами кодовой страницы 866 нельзя сохранить в "
                                   "таблице"));
    throw Error(QStringLiteral("Символ «%1» (%2) нельзя сохранить в таблице: его нет в кодовой "
                               "странице 866")
                    .arg(bad, code));
}

// ---- rows ---------------------------------------------------------------------------------

int DbfTable::rowCount() const
{
    return recordCount() + (m_state == TableState::Insert ? 1 : 0);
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
    if (isInsertRow(row))
        return fieldText(field);
    const int rec = (m_state == TableState::Insert && row > m_insertRow) ? row : row + 1;
    if (m_state == TableState::Edit && rec == m_recNo)
        return fieldText(field);
    return displayText(decode(recordData(rec), field), field);
}

void DbfTable::goToRow(int row)
{
    checkActive();
    if (row < 0 || row >= rowCount() || isInsertRow(row))
        return;
    const int rec = (m_state == TableState::Insert && row > m_insertRow) ? row : row + 1;
    checkBrowseMode();
    go(rec);
}

} // namespace lotdraw::dbf
