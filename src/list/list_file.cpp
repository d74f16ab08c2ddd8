#include "list/list_file.h"

#include "common/error.h"
#include "common/file.h"
#include "dbf/dbf_format.h"
#include "dbf/dbf_table.h"
#include "dbf/table_snapshot.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstring>

namespace lotdraw::list {

namespace {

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

// The same for a team.
[[noreturn]] void refuseTeam(qsizetype participant, const QString &team)
{
    QString why = QStringLiteral("команду нельзя сохранить");
    if (team.size() > kTeamWidth) {
        why = QStringLiteral("команда «%1» длиннее %2 символов")
                  .arg(team, QString::number(kTeamWidth));
    } else {
        try {
            dbf::checkStorable(team);
        } catch (const Error &e) {
            why = e.message();
        }
    }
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
    // False when a byte's character cannot be stored or the text is longer than `width`.
    bool convert(QByteArrayView in, char *out, qsizetype width = kFioWidth) const
    {
        if (in.size() > width)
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

// Eight bytes at a time, the first in the lowest byte.
quint64 eightBytes(const char *at)
{
    quint64 w;
    std::memcpy(&w, at, sizeof w);
    return qFromLittleEndian(w);
}

// The high bit of every byte of `w` that is zero; exact up to the lowest such byte, which is all
// that the searches below look at.
quint64 zeroBytes(quint64 w)
{
    constexpr quint64 ones = 0x0101010101010101;
    constexpr quint64 highs = 0x8080808080808080;
    return (w - ones) & ~w & highs;
}

// Where the first delimiter, CR or LF stands from `at` on; `end` when there is none.
qsizetype findFieldEnd(const char *b, qsizetype at, qsizetype end, char delimiter)
{
    constexpr quint64 ones = 0x0101010101010101;
    const quint64 d = ones * quint8(delimiter);
    for (; at + 8 <= end; at += 8) {
        const quint64 w = eightBytes(b + at);
        const quint64 hit =
            zeroBytes(w ^ d) | zeroBytes(w ^ (ones * '\r')) | zeroBytes(w ^ (ones * '\n'));
        if (hit != 0)
            return at + std::countr_zero(hit) / 8;
    }
    while (at < end && b[at] != delimiter && b[at] != '\r' && b[at] != '\n')
        ++at;
    return at;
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
    qsizetype position() const { return m_at; }
    void seek(qsizetype at) { m_at = at; }

private:
    Cell plainField()
    {
        const char *b = m_bytes.data();
        Cell cell;
        cell.start = m_at;
        m_at = findFieldEnd(b, m_at, m_bytes.size(), m_delimiter);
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
            const void *next = std::memchr(b + m_at, '"', size_t(n - m_at));
            if (!next) // a quote left open would swallow the rest of the file into one name
                throw Error(QStringLiteral("кавычка в конце файла не закрыта"));
            m_at = static_cast<const char *>(next) - b;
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
};

// ---- CSV: what the cells mean --------------------------------------------------------------

// The quoted text of a cell with its doubled quotes made single, in `scratch`.
QByteArrayView unquoted(QByteArrayView raw, QByteArray &scratch)
{
    scratch.resize(0);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        scratch.append(raw[i]);
        if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"')
            ++i;
    }
    return scratch;
}

// The cell's text as the file stores it, with doubled quotes made single in `scratch`.
inline QByteArrayView cellBytes(QByteArrayView bytes, const Cell &cell, QByteArray &scratch)
{
    const QByteArrayView raw(bytes.data() + cell.start, cell.size);
    if (!cell.quoted || !raw.contains('"'))
        return raw;
    return unquoted(raw, scratch);
}

// Digits with an optional sign, nothing else.
inline std::optional<int> wholeNumber(QByteArrayView cell)
{
    const char *digits = cell.data();
    qsizetype n = cell.size();
    const bool negative = n > 0 && digits[0] == '-';
    if (n > 0 && (negative || digits[0] == '+')) {
        ++digits;
        --n;
    }
    if (n == 0)
        return std::nullopt;
    // Held at a value past the range either way, so that long runs of digits cannot overflow.
    constexpr long long beyond = INT_MAX + 2LL;
    long long value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned digit = unsigned(quint8(digits[i])) - '0';
        if (digit > 9)
            return std::nullopt;
        value = std::min(value * 10 + digit, beyond);
    }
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

// A header cell over the names.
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

// The length of the UTF-8 sequence of three or four bytes at `b`; 0 when it is none.
qsizetype sequenceLength(const quint8 *b, qsizetype available)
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

// The UTF-8 character at `b`, of the `available` bytes there: how many bytes it takes (0 when
// they are no UTF-8) and, in `*code`, what it is (0 for one of four bytes, which code page 866
// never holds).
inline qsizetype utf8Character(const quint8 *b, qsizetype available, unsigned *code)
{
    const unsigned lead = b[0];
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    const unsigned next = available > 1 ? b[1] : 0;
    if (lead >= 0xC2 && lead <= 0xDF && (next & 0xC0) == 0x80) { // Cyrillic among them
        *code = ((lead & 0x1F) << 6) | (next & 0x3F);
        return 2;
    }
    const qsizetype length = sequenceLength(b, available); // "№", the box drawing, ...
    *code = length == 3 ? ((lead & 0x0F) << 12) | ((next & 0x3F) << 6) | (b[2] & 0x3F) : 0;
    return length;
}

// Code page 866 for the UTF-8 characters of one or two bytes, looked up by the two bytes at
// hand: the stored byte (0 when it cannot be stored, and then kRefused) with kOneByte or
// kTwoBytes for its length; 0 for what is left to utf8Character, or for ";" and the line ends,
// where a cell of a ";" file ends. One look-up in place of the tests of a character.
class Utf8Pairs {
public:
    static constexpr quint16 kOneByte = 0x100;
    static constexpr quint16 kTwoBytes = 0x200;
    static constexpr quint16 kRefused = 0x400;

    static const Utf8Pairs &instance()
    {
        static const Utf8Pairs pairs;
        return pairs;
    }
    quint16 at(quint8 first, quint8 second) const { return m_entries[first | second << 8]; }
    // The entries by the two bytes read as one little-endian number.
    const quint16 *entries() const { return m_entries.data(); }

private:
    Utf8Pairs() : m_entries(65536, 0)
    {
        const char *const stored866 = dbf::Cp866::instance().storedByteTable();
        for (int first = 0; first < 256; ++first) {
            if (first == ';' || first == '\r' || first == '\n')
                continue;
            for (int second = 0; second < 256; ++second) {
                const quint8 bytes[2] = {quint8(first), quint8(second)};
                unsigned code = 0;
                const qsizetype length = utf8Character(bytes, 2, &code);
                if (length == 1 || length == 2) {
                    const quint8 stored = quint8(stored866[code]);
                    m_entries[size_t(first | second << 8)] =
                        quint16((length == 1 ? kOneByte : kTwoBytes) |
                                (stored == 0 ? kRefused : 0) | stored);
                }
            }
        }
    }
    std::vector<quint16> m_entries;
};

// The text of a CSV file, UTF-8 or code page 1251, into code page 866.
class CsvText {
public:
    explicit CsvText(bool utf8) : m_utf8(utf8) {}

    bool isUtf8() const { return m_utf8; }

    QString decode(QByteArrayView bytes) const
    {
        if (m_utf8)
            return QString::fromUtf8(bytes);
        return decoder1251().decode(bytes.data(), int(bytes.size()));
    }

    enum class Name { Stored, Refused, NotText };

    // The name in code page 866 into `out` (room for `width` bytes), `*size` of them without
    // the blanks at its end. Refused when it is too long or holds a character that cannot be
    // stored; NotText when it is no valid UTF-8 (only for a text read as UTF-8 before the whole
    // file has been checked). A team goes the same way, with its own width.
    Name to866(QByteArrayView name, char *out, qsizetype *size, int width = kFioWidth) const
    {
        const Name result = convert(name, out, size, width);
        while (*size > 0 && out[*size - 1] == ' ')
            --*size;
        return result;
    }

private:
    Name convert(QByteArrayView name, char *out, qsizetype *converted, int width) const
    {
        *converted = 0;
        if (!m_utf8) {
            if (!map1251().convert(name, out, width))
                return Name::Refused;
            *converted = name.size();
            return Name::Stored;
        }
        const char *const stored866 = dbf::Cp866::instance().storedByteTable();
        const auto *bytes = reinterpret_cast<const quint8 *>(name.data());
        const qsizetype size = name.size();
        unsigned bad = 0;
        int chars = 0;
        for (qsizetype i = 0; i < size; ++chars) {
            if (chars == width)
                return name.sliced(i).isValidUtf8() ? Name::Refused : Name::NotText;
            unsigned code = 0;
            const qsizetype length = utf8Character(bytes + i, size - i, &code);
            if (length == 0)
                return Name::NotText;
            const char stored = stored866[code];
            bad |= unsigned(stored == '\0');
            out[chars] = stored;
            i += length;
        }
        *converted = chars;
        return bad == 0 ? Name::Stored : Name::Refused;
    }

    bool m_utf8;

    // Made once: a decoder of Qt's takes longer to make than a short file to read.
    static const dbf::ByteDecoder &decoder1251()
    {
        static const dbf::ByteDecoder decoder("windows-1251");
        return decoder;
    }
    static const ByteMap &map1251()
    {
        static const ByteMap map(decoder1251());
        return map;
    }
};

// Whether a cell names a column that lists have: the number, the name, the team or the seed, in
// any letter case, in UTF-8 or code page 1251.
bool isColumnTitle(QByteArrayView cell)
{
    if (cell.isEmpty() || cell.size() > 64) // no title is so long
        return false;
    if (isNumberHeader(cell))
        return true;
    const QString text = CsvText(cell.isValidUtf8()).decode(cell).simplified();
    static const QStringList others = {QStringLiteral("Номер"), QStringLiteral("Команда"),
                                       QStringLiteral("TEAM"), QStringLiteral("Посев"),
                                       QStringLiteral("SEED")};
    return isNameHeader(text) || others.contains(text, Qt::CaseInsensitive);
}

// The second cell of a row already in code page 866, as the quick reading of a UTF-8 row gives
// it: what CsvText::to866 would make of it.
struct StoredName {
    CsvText::Name result = CsvText::Name::Stored;
    qsizetype size = 0;
    char *bytes = nullptr; // room for kFioWidth bytes
};

// The first two cells of a row, read once: their text and whether each is a number; and the
// third, the team, as it stands.
struct RowCells {
    int count = 0;
    std::array<QByteArrayView, 2> text;
    QByteArrayView third;
    std::array<std::optional<int>, 2> number;
    std::array<bool, 2> numberOrBlank = {true, true};
    const StoredName *converted = nullptr; // the second cell, when the reading converted it

    void read(int cells, const std::array<Cell, CsvRows::kKept> &at, QByteArrayView bytes,
              std::array<QByteArray, CsvRows::kKept> &scratch)
    {
        set(cells, cells > 0 ? cellBytes(bytes, at[0], scratch[0]) : QByteArrayView(),
            cells > 1 ? cellBytes(bytes, at[1], scratch[1]) : QByteArrayView());
        if (cells > 2)
            third = cellBytes(bytes, at[2], scratch[2]);
    }
    void set(int cells, QByteArrayView first, QByteArrayView second)
    {
        count = cells;
        text = {first, second};
        third = QByteArrayView();
        converted = nullptr;
        for (size_t c = 0; c < 2; ++c) {
            number[c] = wholeNumber(text[c]);
            numberOrBlank[c] = text[c].isEmpty() || number[c];
        }
    }
    // Whether the row heads the columns: a first row does only when it names a column a list
    // has and holds no number; any other is a participant, "Иванов;Динамо" too.
    bool titles() const
    {
        if (number[0] || number[1] || wholeNumber(third))
            return false;
        return isColumnTitle(text[0]) || isColumnTitle(text[1]) || isColumnTitle(third);
    }
};

// The rows of a file split by ";", as CsvRows gives them, read the quick way while they are of
// the usual shape: at most two cells, neither quoted, the second (when asked) turned into code
// page 866 as UTF-8 in the same scan that finds its end. Any other row is read by CsvRows.
class SemicolonRows {
public:
    explicit SemicolonRows(QByteArrayView bytes) : m_bytes(bytes), m_rows(bytes, ';') {}

    // The next row that holds anything; false after the last. Throws as CsvRows does.
    bool next(RowCells &row, StoredName &name, bool convert)
    {
        const char *b = m_bytes.data();
        const qsizetype n = m_bytes.size();
        while (m_at < n) {
            const qsizetype start = m_at;
            const qsizetype at = skipBlanks(b, m_at, n);
            if (at < n && b[at] == '"')
                return readSlowly(start, row);
            qsizetype end = findFieldEnd(b, at, n, ';');
            const QByteArrayView first(b + at, trimmedEnd(b, at, end) - at);
            QByteArrayView second;
            bool converted = false;
            if (end < n && b[end] == ';') {
                const qsizetype from = skipBlanks(b, end + 1, n);
                if (from < n && b[from] == '"')
                    return readSlowly(start, row);
                if (convert) {
                    if (!scanName(b, from, n, name, &end))
                        return readSlowly(start, row);
                    converted = true;
                } else {
                    end = findFieldEnd(b, from, n, ';');
                }
                if (end < n && b[end] == ';')
                    return readSlowly(start, row); // a third cell, or empty ones
                second = QByteArrayView(b + from, trimmedEnd(b, from, end) - from);
                if (converted)
                    trimName(name, end - from - second.size());
            }
            // Past its CR or LF, and the LF of a CR LF, which would only make a blank row.
            m_at = end < n ? end + 1 : end;
            if (m_at < n && b[m_at] == '\n' && b[end] == '\r')
                ++m_at;
            const int filled = !second.isEmpty() ? 2 : !first.isEmpty() ? 1 : 0;
            if (filled == 0)
                continue;
            row.set(filled, first, second);
            if (converted && filled == 2)
                row.converted = &name;
            return true;
        }
        return false;
    }

private:
    static qsizetype skipBlanks(const char *b, qsizetype at, qsizetype n)
    {
        while (at < n && isBlank(b[at]))
            ++at;
        return at;
    }
    static qsizetype trimmedEnd(const char *b, qsizetype start, qsizetype end)
    {
        while (end > start && isBlank(b[end - 1]))
            --end;
        return end;
    }

    // The row at `start` as CsvRows reads it.
    bool readSlowly(qsizetype start, RowCells &row)
    {
        m_rows.seek(start);
        int count = 0;
        const bool found = m_rows.next(&count, m_cells);
        m_at = m_rows.position();
        if (found)
            row.read(count, m_cells, m_bytes, m_scratch);
        return found;
    }

    // The plain cell from `at` to the first ";", CR, LF or the end of the file, read as UTF-8
    // into `name` and `*end` set where it stops; false, for CsvRows to read, when it is no UTF-8
    // or has more characters than a name holds (or a character of four bytes, never storable).
    bool scanName(const char *b, qsizetype at, qsizetype n, StoredName &name, qsizetype *end) const
    {
        const char *const stored866 = m_stored866;
        const Utf8Pairs &pairs = m_pairs;
        const auto *bytes = reinterpret_cast<const quint8 *>(b);
        char *const out = name.bytes; // held here: a store through it could change a member
        qsizetype chars = 0;
        qsizetype i = at;
        // The usual characters, while two bytes are left to look up: as few steps to each as
        // can be, and all else (the cell's end, longer characters) to the loop after this one.
        const quint16 *const entries = pairs.entries();
        quint16 seen = 0;
        while (i + 1 < n) {
            quint16 two;
            std::memcpy(&two, b + i, sizeof two);
            const quint16 pair = entries[qFromLittleEndian(two)];
            if (pair == 0)
                break;
            if (chars == kFioWidth)
                return false;
            out[chars++] = char(pair);
            seen |= pair;
            // A branch, not arithmetic: the next look-up need not wait for this one's length.
            if (pair & Utf8Pairs::kTwoBytes) [[likely]]
                i += 2;
            else
                ++i;
        }
        unsigned bad = unsigned(seen & Utf8Pairs::kRefused);
        for (; i < n; ++chars) {
            const quint16 pair = pairs.at(bytes[i], i + 1 < n ? bytes[i + 1] : 0);
            char stored = char(pair);
            qsizetype length = pair & Utf8Pairs::kTwoBytes ? 2 : 1;
            if (pair == 0) {
                if (bytes[i] == ';' || bytes[i] == '\r' || bytes[i] == '\n')
                    break;
                unsigned code = 0;
                length = utf8Character(bytes + i, n - i, &code);
                if (length == 0 || length == 4)
                    return false;
                stored = stored866[code];
            }
            if (chars == kFioWidth)
                return false;
            bad |= unsigned(stored == '\0');
            out[chars] = stored;
            i += length;
        }
        *end = i;
        name.size = chars;
        name.result = bad ? CsvText::Name::Refused : CsvText::Name::Stored;
        return true;
    }

    // Drops the blanks that ended the cell (one character each) from its name.
    static void trimName(StoredName &name, qsizetype blanks)
    {
        name.size -= blanks;
        if (name.result == CsvText::Name::Refused && blanks > 0 &&
            !std::memchr(name.bytes, '\0', size_t(name.size)))
            name.result = CsvText::Name::Stored; // only a tab among them could not be stored
        while (name.size > 0 && name.bytes[name.size - 1] == ' ')
            --name.size;
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    const char *m_stored866 = dbf::Cp866::instance().storedByteTable();
    const Utf8Pairs &m_pairs = Utf8Pairs::instance();
    CsvRows m_rows;
    std::array<Cell, CsvRows::kKept> m_cells;
    std::array<QByteArray, CsvRows::kKept> m_scratch;
};

// What the rows of one delimiter look like, gathered as they go by.
struct Shape {
    qsizetype rows = 0;
    bool wider = false;                              // a row of more than two cells
    bool widerThanThree = false;                     // a row of more than three
    bool twoWide = false;                            // a row of two
    bool oneCell = true;                             // every row of one cell
    std::array<bool, 2> numbersBelow = {true, true}; // below the first row only numbers or blanks
    std::array<bool, 2> anyBelow = {false, false};   // below the first row something
    std::array<QByteArray, 2> first;                 // the first row's cells
    std::array<bool, 2> firstIsNumber = {false, false};
    std::array<bool, 2> firstNumberOrBlank = {true, true};
    bool titled = false; // the first row heads the columns

    void add(const RowCells &row)
    {
        wider = wider || row.count > 2;
        widerThanThree = widerThanThree || row.count > 3;
        twoWide = twoWide || row.count == 2;
        oneCell = oneCell && row.count == 1;
        for (size_t c = 0; c < 2; ++c) {
            if (rows == 0) {
                titled = row.titles();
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
        int number = holdsNumbers(0) ? 0 : holdsNumbers(1) ? 1 : -1;
        if (rows == 1 && !firstIsNumber[0] && firstIsNumber[1])
            number = 1; // a lone row of name and number
        return number;
    }
    // Whether the rows are numbers, names and teams, as the save writes a list with teams: two
    // or three cells, numbers (or blanks) in the first.
    bool numbersNamesAndTeams() const { return wider && !widerThanThree && holdsNumbers(0); }
    // Whether the first row heads the columns rather than holds a participant.
    bool headed() const { return titled; }

private:
    // Whether column `c` is one of numbers: numbers (or blanks) in every participant's row, the
    // first too unless it heads the columns, and at least one number unless the first row is all
    // there is or names the column.
    bool holdsNumbers(size_t c) const
    {
        const bool numbers = numbersBelow[c] && (titled || firstNumberOrBlank[c]);
        const bool any = rows == 1 || (titled && isNumberHeader(first[c])) || anyBelow[c] ||
                         (!titled && firstIsNumber[c]);
        return numbers && any;
    }
};

// Builds the list from the rows as they go by, the number in column `number` (-1: names alone,
// numbered in order) and the first row a header or not. The first name that cannot be listed is
// kept to be told once the shape is settled.
class ListBuilder {
public:
    // With `teams`, the third cell is the participant's team.
    ListBuilder(const CsvText &text, int number, bool header, int largest = INT_MAX,
                bool teams = false)
        : m_text(text), m_number(number), m_header(header), m_largest(largest), m_teams(teams)
    {
    }

    void reserve(qsizetype rows, qsizetype nameBytes) { m_out.reserve(rows, nameBytes); }
    // Where the next name is made: a reader may convert it there already.
    char *nameRoom() { return m_out.nameRoom(); }

    void add(const RowCells &row)
    {
        if (m_rows++ == 0 && m_header) {
            m_notText = m_notText || !row.text[0].isValidUtf8() || !row.text[1].isValidUtf8() ||
                        !row.third.isValidUtf8();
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
        char *const room = m_out.nameRoom();
        qsizetype size = 0;
        CsvText::Name result;
        if (row.converted && m_number == 0 && m_text.isUtf8()) {
            size = row.converted->size;
            result = row.converted->result;
            if (row.converted->bytes != room)
                std::memcpy(room, row.converted->bytes, size_t(size));
        } else {
            result = m_text.to866(name, room, &size);
        }
        switch (result) {
        case CsvText::Name::Stored:
            break;
        case CsvText::Name::Refused:
            if (!m_refused)
                m_refused = {m_out.size(), m_text.decode(name), false};
            break;
        case CsvText::Name::NotText:
            m_notText = true;
            break;
        }
        m_out.appendInPlace(size, place);
        if (m_teams && !row.third.isEmpty())
            addTeam(row.third);
    }

    // False when a name turned out to be no UTF-8 text.
    bool wasText() const { return !m_notText; }

    Participants take()
    {
        if (m_refused && m_refused->team)
            refuseTeam(m_refused->participant, m_refused->text);
        if (m_refused)
            refuseName(m_refused->participant, m_refused->text);
        return std::move(m_out);
    }

private:
    void addTeam(QByteArrayView cell)
    {
        char team[kTeamWidth];
        qsizetype size = 0;
        switch (m_text.to866(cell, team, &size, kTeamWidth)) {
        case CsvText::Name::Stored:
            m_out.appendTeam(QByteArrayView(team, size));
            break;
        case CsvText::Name::Refused:
            if (!m_refused)
                m_refused = {m_out.size() - 1, m_text.decode(cell), true};
            break;
        case CsvText::Name::NotText:
            m_notText = true;
            break;
        }
    }

    struct Refused {
        qsizetype participant;
        QString text;
        bool team;
    };

    const CsvText &m_text;
    int m_number;
    bool m_header;
    int m_largest;
    bool m_teams;
    qsizetype m_rows = 0;
    bool m_notText = false;
    Participants m_out;
    std::optional<Refused> m_refused;
};

// Goes through the rows of one delimiter, each row's cells read once for all who want them.
template <typename Each> void eachRow(QByteArrayView bytes, char delimiter, Each each)
{
    CsvRows rows(bytes, delimiter);
    std::array<Cell, CsvRows::kKept> cells;
    std::array<QByteArray, CsvRows::kKept> scratch;
    RowCells row;
    int count = 0;
    while (rows.next(&count, cells)) {
        row.read(count, cells, bytes, scratch);
        each(row);
    }
}

Participants build(QByteArrayView bytes, char delimiter, const CsvText &text, int number,
                   bool header, int largest = INT_MAX, bool teams = false)
{
    ListBuilder list(text, number, header, largest, teams);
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
    m_names.reserve(nameBytes + kFioWidth);
    m_ends.reserve(size_t(count));
    m_places.reserve(size_t(count));
}

QString Participants::name(qsizetype i) const
{
    const QByteArrayView stored = storedName(i);
    return dbf::Cp866::instance().decodeField(stored.data(), int(stored.size()));
}

void Participants::appendTeam(QByteArrayView storedTeam)
{
    qsizetype size = std::min<qsizetype>(storedTeam.size(), kTeamWidth);
    while (size > 0 && storedTeam[size - 1] == ' ')
        --size;
    if (size == 0)
        return;
    // The participants before it without a team end where the last team ended.
    const quint32 end = m_teamEnds.empty() ? 0 : m_teamEnds.back();
    m_teamEnds.resize(size_t(this->size() - 1), end);
    m_teams.append(storedTeam.first(size));
    m_teamEnds.push_back(end + quint32(size));
}

QString Participants::team(qsizetype i) const
{
    const QByteArrayView stored = storedTeam(i);
    return dbf::Cp866::instance().decodeField(stored.data(), int(stored.size()));
}

// ---- tables --------------------------------------------------------------------------------

Participants ListFile::readTable(const QString &path)
{
    return readTable(dbf::TableSnapshot::read(path), path);
}

namespace {

// The team of record `r` into the participant appended last, checked as a name is.
void readTeam(const dbf::TableSnapshot &table, int r, int team, const ByteMap &map,
              Participants &out)
{
    const dbf::FieldDescriptor &d = table.header().fields[size_t(team)];
    const char *field = table.record(r) + d.offset;
    qsizetype size = d.width;
    while (size > 0 && (field[size - 1] == ' ' || field[size - 1] == '\0'))
        --size;
    if (size == 0)
        return;
    const QByteArrayView stored(field, size);
    char converted[kTeamWidth];
    const bool fits = table.isCp866()
                          ? size <= kTeamWidth && dbf::Cp866::instance().storableBytes(stored)
                          : map.convert(stored, converted, kTeamWidth);
    if (!fits)
        refuseTeam(r, table.text(r, team));
    out.appendTeam(table.isCp866() ? stored : QByteArrayView(converted, size));
}

} // namespace

Participants ListFile::readTable(const dbf::TableSnapshot &table, const QString &path)
{
    using dbf::participant::kFio;
    const int fio = table.fieldIndex(kFio);
    if (fio < 0)
        throw Error(QStringLiteral("В файле %1 нет поля %2").arg(path, kFio));
    if (table.header().fields[size_t(fio)].type != 'C')
        throw Error(QStringLiteral("Поле %1 в файле %2 не символьное").arg(kFio, path));
    const int place = table.fieldIndex(dbf::participant::kPlace);
    int team = table.fieldIndex(dbf::participant::kTeam);
    if (team >= 0 && table.header().fields[size_t(team)].type != 'C')
        team = -1; // some other program's team: not one this list can hold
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
        if (team >= 0)
            readTeam(table, r, team, map, out);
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
    SemicolonRows rows(bytes);
    RowCells row;
    StoredName name;
    char firstName[kFioWidth];
    for (;;) {
        name.bytes = guess ? guess->nameRoom() : firstName;
        if (!rows.next(row, name, guess || semicolon.rows == 0))
            break;
        if (semicolon.rows == 0) {
            guess.emplace(guessedText, 0, row.titles());
            // Room for the rows of a usual list (one of short names grows it); what is not
            // used is never touched.
            guess->reserve(bytes.size() / 16 + 1, bytes.size());
        }
        semicolon.add(row);
        if (guess && (semicolon.wider || !semicolon.numbersBelow[0]))
            guess.reset();
        if (guess)
            guess->add(row);
    }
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
        return build(bytes, ';', text, semicolonNumber, semicolon.headed());
    if (semicolon.numbersNamesAndTeams())
        return build(bytes, ';', text, 0, semicolon.headed(), INT_MAX, true);

    // Then tab, then ",".
    const Shape tab = shapeOf(bytes, '\t');
    if (const int number = tab.numberColumn(); number >= 0)
        return build(bytes, '\t', text, number, tab.headed());
    if (tab.numbersNamesAndTeams())
        return build(bytes, '\t', text, 0, tab.headed(), INT_MAX, true);
    const Shape comma = shapeOf(bytes, ',');
    if (const int number = comma.numberColumn(); number >= 0)
        return build(bytes, ',', text, number, comma.headed());
    if (comma.numbersNamesAndTeams())
        return build(bytes, ',', text, 0, comma.headed(), INT_MAX, true);

    // Names alone, one per row, numbered in order. Commas may stand inside a name; ";" and tab
    // may not, since they can only be separators.
    if (!semicolon.oneCell || !tab.oneCell)
        throw Error(QStringLiteral("строки файла не похожи на список: нужен один столбец "
                                   "(ФИО), два (номер и ФИО) или три (номер, ФИО и команда)"));
    return build(bytes, ';', text, -1, semicolon.headed(), largestNumber);
}

QByteArray ListFile::csvBytes(const Participants &participants, Teams teams)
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
    const bool withTeams = teams == Teams::With;
    const QByteArray head =
        "\xEF\xBB\xBF" +
        (withTeams ? QStringLiteral("№;ФИО;Команда\r\n") : QStringLiteral("№;ФИО\r\n")).toUtf8();
    // Room for the longest rows: a number, a name (and a team) of three-byte characters, quotes
    // doubled.
    const qsizetype row = 12 + 2 * 3 * kFioWidth + 4 + (withTeams ? 1 + 2 * 3 * kTeamWidth + 2 : 0);
    QByteArray out(head.size() + participants.size() * row, Qt::Uninitialized);
    char *at = std::copy(head.begin(), head.end(), out.data());
    auto cell = [&](QByteArrayView text) {
        // A text with a separator, a quote, a blank at its start or a control character (which
        // only a file from elsewhere can hold) is quoted; trailing blanks are never stored.
        const bool quote = text.contains(';') || text.contains('"') || text.startsWith(' ') ||
                           !dbf::Cp866::instance().storableBytes(text);
        if (quote)
            *at++ = '"';
        for (const char b : text) {
            const Utf8 &c = utf8[quint8(b)];
            at = std::copy_n(c.bytes, c.size, at);
            if (b == '"')
                *at++ = '"';
        }
        if (quote)
            *at++ = '"';
    };
    for (qsizetype i = 0; i < participants.size(); ++i) {
        if (const auto place = participants.place(i))
            at = std::to_chars(at, at + 12, *place).ptr;
        *at++ = ';';
        cell(participants.storedName(i));
        if (withTeams) {
            *at++ = ';';
            cell(participants.storedTeam(i));
        }
        *at++ = '\r';
        *at++ = '\n';
    }
    out.truncate(at - out.constData());
    return out;
}

} // namespace lotdraw::list
