#include "list/list_file.h"

#include "common/error.h"
#include "common/file.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_table.h"
#include "dbf/table_snapshot.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstring>

namespace lotdraw::list {

namespace {

constexpr qint32 kNoPlace = INT_MIN;

// ---- checking names ------------------------------------------------------------------------

// Why a name cannot be listed, as the operator reads it; nothing when it can.
std::optional<QString> nameProblem(const QString &name)
{
    if (name.size() > kFioWidth)
        return QStringLiteral("имя «%1» длиннее %2 символов").arg(name, QString::number(kFioWidth));
    try {
        dbf::checkStorable(name);
    } catch (const Error &e) {
        return e.message();
    }
    return std::nullopt;
}

[[noreturn]] void refuseName(qsizetype participant, const QString &name)
{
    const QString why = nameProblem(name).value_or(QStringLiteral("имя нельзя сохранить"));
    throw Error(QStringLiteral("участник %1: %2").arg(QString::number(participant + 1), why));
}

// Code page 866 from another single-byte code page, byte for byte; 0 for a byte whose character
// cannot be stored (no storable character is 0 in code page 866).
struct ByteMap {
    explicit ByteMap(const dbf::ByteDecoder &decoder)
    {
        const dbf::Cp866 &cp = dbf::Cp866::instance();
        for (int b = 0; b < 256; ++b) {
            const char16_t c = decoder.at(quint8(b));
            to866[b] = cp.storedByte(c);
        }
    }
    // False when a byte's character cannot be stored or the name is too long.
    bool convert(QByteArrayView in, char *out) const
    {
        if (in.size() > kFioWidth)
            return false;
        for (const char b : in) {
            const char c = to866[quint8(b)];
            if (c == '\0')
                return false;
            *out++ = c;
        }
        return true;
    }
    char to866[256];
};

// ---- CSV: splitting ------------------------------------------------------------------------

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A field of a CSV row, as a place in the file's bytes; a quoted field still has its doubled
// quotes.
struct Cell {
    qsizetype start = 0;
    qsizetype size = 0;
    bool quoted = false;
};

// The rows of a CSV file with one delimiter, as spreadsheets write them: a row ends at CR or LF
// and blank rows are left out; blanks around an unquoted field are dropped; a field in quotes
// keeps them and may hold delimiters, line ends and doubled quotes; empty fields at the end of a
// row are dropped (spreadsheets pad rows to the widest one). Nothing is copied.
class CsvRows {
public:
    static constexpr int kKept = 3; // cells kept of a row; only their number counts beyond

    CsvRows(QByteArrayView bytes, char delimiter) : m_bytes(bytes), m_delimiter(delimiter) {}

    // The next row that holds anything; false after the last. Throws for a quote left open.
    bool next(int *count, std::array<Cell, kKept> &cells)
    {
        const qsizetype n = m_bytes.size();
        const char *b = m_bytes.data();
        while (m_at < n) {
            int fields = 0;
            int filled = 0;
            for (;;) {
                while (m_at < n && isBlank(b[m_at]) && b[m_at] != m_delimiter)
                    ++m_at;
                Cell cell;
                if (m_at < n && b[m_at] == '"')
                    cell = quotedField();
                else
                    cell = plainField();
                if (fields < kKept)
                    cells[size_t(fields)] = cell;
                ++fields;
                if (cell.size > 0)
                    filled = fields;
                if (m_at < n && b[m_at] == m_delimiter) {
                    ++m_at;
                    continue;
                }
                if (m_at < n) // CR or LF
                    ++m_at;
                break;
            }
            if (filled > 0) {
                *count = filled;
                return true;
            }
        }
        return false;
    }

    QByteArrayView bytes() const { return m_bytes; }

private:
    // Where the line that the next field stands in ends: at its CR or LF, or the file's end.
    qsizetype lineEnd()
    {
        if (m_lineEnd < m_at) {
            const char *b = m_bytes.data();
            const size_t rest = size_t(m_bytes.size() - m_at);
            const void *lf = std::memchr(b + m_at, '\n', rest);
            qsizetype end = lf ? static_cast<const char *>(lf) - b : m_bytes.size();
            if (const void *cr = std::memchr(b + m_at, '\r', size_t(end - m_at)))
                end = static_cast<const char *>(cr) - b;
            m_lineEnd = end;
        }
        return m_lineEnd;
    }

    Cell plainField()
    {
        const char *b = m_bytes.data();
        Cell cell;
        cell.start = m_at;
        const qsizetype line = lineEnd();
        const void *delimiter = std::memchr(b + m_at, m_delimiter, size_t(line - m_at));
        m_at = delimiter ? static_cast<const char *>(delimiter) - b : line;
        qsizetype end = m_at;
        while (end > cell.start && isBlank(b[end - 1]) && b[end - 1] != m_delimiter)
            --end;
        cell.size = end - cell.start;
        return cell;
    }

    // From the opening quote to the quote that ends the field: one followed, past any blanks, by
    // a delimiter, a line end or the end of the file. Another lone quote is part of the text.
    Cell quotedField()
    {
        const qsizetype n = m_bytes.size();
        const char *b = m_bytes.data();
        Cell cell;
        cell.quoted = true;
        cell.start = ++m_at;
        for (;;) {
            if (m_at >= n) // a quote left open would swallow the rest of the file into one name
                throw Error(QStringLiteral("кавычка в конце файла не закрыта"));
            if (b[m_at] != '"') {
                ++m_at;
                continue;
            }
            if (m_at + 1 < n && b[m_at + 1] == '"') {
                m_at += 2;
                continue;
            }
            const qsizetype quote = m_at++;
            while (m_at < n && isBlank(b[m_at]) && b[m_at] != m_delimiter)
                ++m_at;
            if (m_at >= n || b[m_at] == m_delimiter || b[m_at] == '\r' || b[m_at] == '\n') {
                cell.size = quote - cell.start;
                return cell;
            }
        }
    }

    QByteArrayView m_bytes;
    char m_delimiter;
    qsizetype m_at = 0;
    qsizetype m_lineEnd = -1;
};

// ---- CSV: what the cells mean --------------------------------------------------------------

// The cell's text as the file stores it, with doubled quotes made single in `scratch`.
QByteArrayView cellBytes(QByteArrayView bytes, const Cell &cell, QByteArray &scratch)
{
    const QByteArrayView raw = bytes.sliced(cell.start, cell.size);
    if (!cell.quoted || !raw.contains('"'))
        return raw;
    scratch.resize(0);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        scratch.append(raw[i]);
        if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"')
            ++i;
    }
    return scratch;
}

// Digits with an optional sign, nothing else.
std::optional<int> wholeNumber(QByteArrayView cell)
{
    qsizetype start = 0;
    bool negative = false;
    if (!cell.isEmpty() && (cell[0] == '-' || cell[0] == '+')) {
        negative = cell[0] == '-';
        start = 1;
    }
    if (cell.size() == start)
        return std::nullopt;
    for (qsizetype i = start; i < cell.size(); ++i) {
        if (cell[i] < '0' || cell[i] > '9')
            return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] =
        std::from_chars(cell.data() + start, cell.data() + cell.size(), value);
    if (error != std::errc() || end != cell.data() + cell.size())
        return std::nullopt;
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

// A header cell over the numbers (the bytes are the same in UTF-8 and code page 1251 for all but
// "№", which is looked for in both).
bool isNumberHeader(QByteArrayView cell)
{
    static const char *const names[] = {"\xE2\x84\x96", "\xB9", "N", "No", "Nr", "#", "PLACE"};
    for (const char *name : names) {
        if (cell.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The first row of a one-column file is a header when it names the column.
bool isNameHeader(const QString &text)
{
    static const QStringList names = {QStringLiteral("ФИО"),
                                      QStringLiteral("Ф.И.О."),
                                      QStringLiteral("Ф. И. О."),
                                      QStringLiteral("FIO"),
                                      QStringLiteral("Участник"),
                                      QStringLiteral("Участники"),
                                      QStringLiteral("Фамилия Имя Отчество"),
                                      QStringLiteral("Фамилия, имя, отчество")};
    const QString t = text.simplified();
    for (const QString &name : names) {
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The text of a CSV file, UTF-8 or code page 1251, into code page 866.
class CsvText {
public:
    explicit CsvText(bool utf8) : m_utf8(utf8), m_1251(dbf::ByteDecoder("windows-1251")) {}

    QString decode(QByteArrayView bytes) const
    {
        if (m_utf8)
            return QString::fromUtf8(bytes);
        return m_1251Decoder.decode(bytes.data(), int(bytes.size()));
    }

    enum class Name { Stored, Refused, NotText };

    // The name in code page 866 into `out` (kFioWidth bytes, padded). Refused when it is too
    // long or holds a character that cannot be stored; NotText when it is no valid UTF-8 (only
    // for a text read as UTF-8 before the whole file has been checked).
    Name to866(QByteArrayView name, char *out) const
    {
        std::fill(out, out + kFioWidth, ' ');
        if (!m_utf8)
            return m_1251.convert(name, out) ? Name::Stored : Name::Refused;
        const char *const stored866 = dbf::Cp866::instance().storedByteTable();
        const auto *bytes = reinterpret_cast<const quint8 *>(name.data());
        const qsizetype size = name.size();
        unsigned bad = 0;
        int chars = 0;
        for (qsizetype i = 0; i < size; ++chars) {
            if (chars == kFioWidth)
                return name.sliced(i).isValidUtf8() ? Name::Refused : Name::NotText;
            // One byte or two, told apart without a branch: names mix Cyrillic letters with
            // blanks and digits too freely for a branch to be guessed.
            const unsigned lead = bytes[i];
            const unsigned next = i + 1 < size ? bytes[i + 1] : 0;
            const bool two = lead >= 0xC2 && lead <= 0xDF && (next & 0xC0) == 0x80;
            unsigned c = two ? ((lead & 0x1F) << 6) | (next & 0x3F) : lead;
            qsizetype length = two ? 2 : 1;
            if (lead >= 0x80 && !two) { // three bytes ("№", the box drawing), four, or no text
                length = sequenceLength(bytes + i, size - i);
                if (length == 0)
                    return Name::NotText;
                if (length == 4)
                    bad = 1; // beyond the 16-bit characters: never in code page 866
                c = length == 3
                        ? ((lead & 0x0F) << 12) | ((next & 0x3F) << 6) | (bytes[i + 2] & 0x3F)
                        : 0;
            }
            const char stored = stored866[c];
            bad |= unsigned(stored == '\0');
            out[chars] = stored;
            i += length;
        }
        return bad == 0 ? Name::Stored : Name::Refused;
    }

    // The length of the UTF-8 sequence of three or four bytes at `b`; 0 when it is none.
    static qsizetype sequenceLength(const quint8 *b, qsizetype available)
    {
        auto continuation = [](quint8 c) { return (c & 0xC0) == 0x80; };
        if (b[0] >= 0xE0 && b[0] <= 0xEF && available >= 3) {
            const bool second = b[0] == 0xE0   ? b[1] >= 0xA0 && b[1] <= 0xBF
                                : b[0] == 0xED ? b[1] >= 0x80 && b[1] <= 0x9F
                                               : continuation(b[1]);
            return second && continuation(b[2]) ? 3 : 0;
        }
        if (b[0] >= 0xF0 && b[0] <= 0xF4 && available >= 4) {
            const bool second = b[0] == 0xF0   ? b[1] >= 0x90 && b[1] <= 0xBF
                                : b[0] == 0xF4 ? b[1] >= 0x80 && b[1] <= 0x8F
                                               : continuation(b[1]);
            return second && continuation(b[2]) && continuation(b[3]) ? 4 : 0;
        }
        return 0;
    }

private:
    bool m_utf8;
    ByteMap m_1251;
    dbf::ByteDecoder m_1251Decoder{"windows-1251"};
};

// The first two cells of a row, read once: their text and whether each is a number.
struct RowCells {
    int count = 0;
    std::array<QByteArrayView, 2> text;
    std::array<std::optional<int>, 2> number;
    std::array<bool, 2> numberOrBlank = {true, true};

    void read(int cells, const std::array<Cell, CsvRows::kKept> &at, QByteArrayView bytes,
              std::array<QByteArray, 2> &scratch)
    {
        count = cells;
        for (int c = 0; c < 2; ++c) {
            text[size_t(c)] =
                c < cells ? cellBytes(bytes, at[size_t(c)], scratch[size_t(c)]) : QByteArrayView();
            number[size_t(c)] = wholeNumber(text[size_t(c)]);
            numberOrBlank[size_t(c)] = text[size_t(c)].isEmpty() || number[size_t(c)];
        }
    }
};

// What the rows of one delimiter look like, gathered as they go by.
struct Shape {
    qsizetype rows = 0;
    bool wider = false;                              // a row of more than two cells
    bool twoWide = false;                            // a row of two
    bool oneCell = true;                             // every row of one cell
    std::array<bool, 2> numbersBelow = {true, true}; // below the first row only numbers or blanks
    std::array<bool, 2> anyBelow = {false, false};   // below the first row something
    std::array<QByteArray, 2> first;                 // the first row's cells
    std::array<bool, 2> firstIsNumber = {false, false};
    std::array<bool, 2> firstNumberOrBlank = {true, true};

    void add(const RowCells &row)
    {
        wider = wider || row.count > 2;
        twoWide = twoWide || row.count == 2;
        oneCell = oneCell && row.count == 1;
        for (size_t c = 0; c < 2; ++c) {
            if (rows == 0) {
                first[c] = row.text[c].toByteArray();
                firstIsNumber[c] = row.number[c].has_value();
                firstNumberOrBlank[c] = row.numberOrBlank[c];
                continue;
            }
            numbersBelow[c] = numbersBelow[c] && row.numberOrBlank[c];
            anyBelow[c] = anyBelow[c] || !row.text[c].isEmpty();
        }
        ++rows;
    }

    // The column of the numbers when the rows are numbers and names, either way round; -1 when
    // they are not of that shape.
    int numberColumn() const
    {
        if (wider || !twoWide)
            return -1;
        // The number column holds numbers (or blanks) below the first row, and at least one
        // number unless the first row is all there is or names the column.
        auto numbersIn = [&](size_t c) {
            const bool any = rows == 1 || isNumberHeader(first[c]) || anyBelow[c];
            return numbersBelow[c] && any;
        };
        int number = numbersIn(0) ? 0 : numbersIn(1) ? 1 : -1;
        if (rows == 1 && !firstIsNumber[0] && firstIsNumber[1])
            number = 1; // a lone row of name and number
        return number;
    }
    // Whether the first row heads the columns rather than holds a participant.
    bool headed(int number) const { return !firstNumberOrBlank[size_t(number)]; }
};

// Builds the list from the rows as they go by, the number in column `number` (-1: names alone,
// numbered in order) and the first row a header or not. The first name that cannot be listed is
// kept to be told once the shape is settled.
class ListBuilder {
public:
    ListBuilder(const CsvText &text, int number, bool header, int largest = INT_MAX)
        : m_text(text), m_number(number), m_header(header), m_largest(largest)
    {
    }

    void reserve(qsizetype rows, qsizetype nameBytes) { m_out.reserve(rows, nameBytes); }

    void add(const RowCells &row)
    {
        if (m_rows++ == 0 && m_header) {
            m_notText = m_notText || !row.text[0].isValidUtf8() || !row.text[1].isValidUtf8();
            return;
        }
        std::optional<int> place;
        QByteArrayView name;
        if (m_number < 0) {
            name = row.text[0];
            if (m_out.size() < m_largest)
                place = int(m_out.size()) + 1;
        } else {
            name = row.text[size_t(1 - m_number)];
            place = row.number[size_t(m_number)];
        }
        char stored[kFioWidth];
        switch (m_text.to866(name, stored)) {
        case CsvText::Name::Stored:
            break;
        case CsvText::Name::Refused:
            if (!m_refused)
                m_refused = {m_out.size(), m_text.decode(name)};
            break;
        case CsvText::Name::NotText:
            m_notText = true;
            break;
        }
        m_out.append(QByteArrayView(stored, kFioWidth), place);
    }

    // False when a name turned out to be no UTF-8 text.
    bool wasText() const { return !m_notText; }

    Participants take()
    {
        if (m_refused)
            refuseName(m_refused->first, m_refused->second);
        return std::move(m_out);
    }

private:
    const CsvText &m_text;
    int m_number;
    bool m_header;
    int m_largest;
    qsizetype m_rows = 0;
    bool m_notText = false;
    Participants m_out;
    std::optional<std::pair<qsizetype, QString>> m_refused;
};

// Goes through the rows of one delimiter, each row's cells read once for all who want them.
template <typename Each> void eachRow(QByteArrayView bytes, char delimiter, Each each)
{
    CsvRows rows(bytes, delimiter);
    std::array<Cell, CsvRows::kKept> cells;
    std::array<QByteArray, 2> scratch;
    RowCells row;
    int count = 0;
    while (rows.next(&count, cells)) {
        row.read(count, cells, bytes, scratch);
        each(row);
    }
}

Participants build(QByteArrayView bytes, char delimiter, const CsvText &text, int number,
                   bool header, int largest = INT_MAX)
{
    ListBuilder list(text, number, header, largest);
    eachRow(bytes, delimiter, [&](const RowCells &row) { list.add(row); });
    return list.take();
}

Shape shapeOf(QByteArrayView bytes, char delimiter)
{
    Shape shape;
    eachRow(bytes, delimiter, [&](const RowCells &row) { shape.add(row); });
    return shape;
}

} // namespace

// ---- the participants ----------------------------------------------------------------------

void Participants::reserve(qsizetype count, qsizetype nameBytes)
{
    m_names.reserve(size_t(nameBytes));
    m_ends.reserve(size_t(count));
    m_places.reserve(size_t(count));
}

void Participants::append(QByteArrayView storedName, std::optional<int> place)
{
    qsizetype size = std::min<qsizetype>(storedName.size(), kFioWidth);
    while (size > 0 && storedName[size - 1] == ' ')
        --size;
    m_names.insert(m_names.end(), storedName.data(), storedName.data() + size);
    m_ends.push_back(quint32(m_names.size()));
    m_places.push_back(place ? qint32(*place) : kNoPlace);
}

QString Participants::name(qsizetype i) const
{
    const QByteArrayView stored = storedName(i);
    return dbf::Cp866::instance().decodeField(stored.data(), int(stored.size()));
}

std::optional<int> Participants::place(qsizetype i) const
{
    const qint32 p = m_places[size_t(i)];
    return p == kNoPlace ? std::nullopt : std::optional<int>(p);
}

// ---- tables --------------------------------------------------------------------------------

Participants ListFile::readTable(const QString &path)
{
    return readTable(dbf::TableSnapshot::read(path), path);
}

Participants ListFile::readTable(const dbf::TableSnapshot &table, const QString &path)
{
    using dbf::participant::kFio;
    const int fio = table.fieldIndex(kFio);
    if (fio < 0)
        throw Error(QStringLiteral("В файле %1 нет поля %2").arg(path, kFio));
    if (table.header().fields[size_t(fio)].type != 'C')
        throw Error(QStringLiteral("Поле %1 в файле %2 не символьное").arg(kFio, path));
    const int place = table.fieldIndex(dbf::participant::kPlace);
    const int fioOffset = table.header().fields[size_t(fio)].offset;
    const int fioWidth = table.header().fields[size_t(fio)].width;
    const dbf::Cp866 &cp = dbf::Cp866::instance();
    const bool cp866 = table.isCp866();
    const ByteMap map(table.decoder());

    // Names of a table in code page 866 are checked and copied as they stand; others go through
    // a table of bytes. Nothing is decoded but to say why a name cannot be taken.
    Participants out;
    out.reserve(table.rowCount(), qsizetype(table.rowCount()) * kFioWidth);
    char converted[kFioWidth];
    for (int r = 0; r < table.rowCount(); ++r) {
        const char *field = table.record(r) + fioOffset;
        qsizetype size = fioWidth;
        while (size > 0 && (field[size - 1] == ' ' || field[size - 1] == '\0'))
            --size;
        const QByteArrayView stored(field, size);
        const bool fits =
            cp866 ? size <= kFioWidth && cp.storableBytes(stored) : map.convert(stored, converted);
        if (!fits)
            refuseName(r, table.text(r, fio));
        std::optional<int> number = 0;
        if (place >= 0) {
            number = table.number(r, place);
            if (!number && !table.isBlank(r, place))
                number = 0; // not a number: read as 0
        }
        out.append(cp866 ? stored : QByteArrayView(converted, size), number);
    }
    return out;
}

// ---- CSV -----------------------------------------------------------------------------------

Participants ListFile::readCsv(const QString &path, int largestNumber)
{
    const QByteArray bytes = files::readFile(path, files::Texts());
    try {
        return parseCsv(bytes, largestNumber);
    } catch (const Error &e) {
        throw Error(QStringLiteral("Файл %1: %2").arg(path, e.message()));
    }
}

Participants ListFile::parseCsv(QByteArrayView input, int largestNumber)
{
    QByteArrayView bytes = input;
    const QByteArrayView bom("\xEF\xBB\xBF");
    const bool marked = bytes.startsWith(bom);
    if (marked)
        bytes = bytes.sliced(bom.size());
    // Numbers and names split by ";", as Russian spreadsheets write them and so do we: the list
    // is built as the rows go by, on the guess that the numbers come first and the text is
    // UTF-8; the shape found on the way says whether the guess held. The guess checks every
    // byte that is not ASCII, so when it holds the file is UTF-8 text.
    const CsvText guessedText(true);
    Shape semicolon;
    std::optional<ListBuilder> guess;
    qsizetype lines = 1;
    for (const char c : bytes)
        lines += c == '\n';
    eachRow(bytes, ';', [&](const RowCells &row) {
        if (semicolon.rows == 0) {
            guess.emplace(guessedText, 0, !row.numberOrBlank[0]);
            guess->reserve(lines, bytes.size());
        }
        semicolon.add(row);
        if (guess && (semicolon.wider || !semicolon.numbersBelow[0]))
            guess.reset();
        if (guess)
            guess->add(row);
    });
    const int semicolonNumber = semicolon.numberColumn();
    if (semicolonNumber == 0 && guess && guess->wasText())
        return guess->take();
    guess.reset();
    const bool utf8 = bytes.isValidUtf8();
    if (marked && !utf8)
        throw Error(QStringLiteral("файл помечен как UTF-8, но содержит неверные байты"));
    if (semicolon.rows == 0)
        return Participants();
    const CsvText text(utf8);
    if (semicolonNumber >= 0)
        return build(bytes, ';', text, semicolonNumber, semicolon.headed(semicolonNumber));

    // Then tab, then ",".
    const Shape tab = shapeOf(bytes, '\t');
    if (const int number = tab.numberColumn(); number >= 0)
        return build(bytes, '\t', text, number, tab.headed(number));
    const Shape comma = shapeOf(bytes, ',');
    if (const int number = comma.numberColumn(); number >= 0)
        return build(bytes, ',', text, number, comma.headed(number));

    // Names alone, one per row, numbered in order. Commas may stand inside a name; ";" and tab
    // may not, since they can only be separators.
    if (!semicolon.oneCell || !tab.oneCell)
        throw Error(QStringLiteral("строки файла не похожи на список: нужен один столбец "
                                   "(ФИО) или два (номер и ФИО)"));
    return build(bytes, ';', text, -1, isNameHeader(text.decode(semicolon.first[0])),
                 largestNumber);
}

QByteArray ListFile::csvBytes(const Participants &participants)
{
    // Code page 866 to UTF-8 a byte at a time.
    struct Utf8 {
        char bytes[3];
        int size;
    };
    static const std::array<Utf8, 256> utf8 = [] {
        std::array<Utf8, 256> table{};
        const dbf::Cp866 &cp = dbf::Cp866::instance();
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QByteArray one = b == ' ' ? QByteArray(" ") : cp.decodeField(&byte, 1).toUtf8();
            table[size_t(b)].size = int(std::min<qsizetype>(one.size(), 3));
            std::copy_n(one.constData(), table[size_t(b)].size, table[size_t(b)].bytes);
        }
        return table;
    }();
    const QByteArray head = "\xEF\xBB\xBF" + QStringLiteral("№;ФИО\r\n").toUtf8();
    // Room for the longest rows: a number, a name of three-byte characters, quotes doubled.
    QByteArray out(head.size() + participants.size() * (12 + 2 * 3 * kFioWidth + 4),
                   Qt::Uninitialized);
    char *at = std::copy(head.begin(), head.end(), out.data());
    for (qsizetype i = 0; i < participants.size(); ++i) {
        if (const auto place = participants.place(i))
            at = std::to_chars(at, at + 12, *place).ptr;
        *at++ = ';';
        const QByteArrayView name = participants.storedName(i);
        // A name with a separator, a quote, a blank at its start or a control character (which
        // only a file from elsewhere can hold) is quoted; trailing blanks are never stored.
        const bool quote = name.contains(';') || name.contains('"') || name.startsWith(' ') ||
                           !dbf::Cp866::instance().storableBytes(name);
        if (quote)
            *at++ = '"';
        for (const char b : name) {
            const Utf8 &c = utf8[quint8(b)];
            at = std::copy_n(c.bytes, c.size, at);
            if (b == '"')
                *at++ = '"';
        }
        if (quote)
            *at++ = '"';
        *at++ = '\r';
        *at++ = '\n';
    }
    out.truncate(at - out.constData());
    return out;
}

} // namespace lotdraw::list
