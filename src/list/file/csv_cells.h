#pragma once

// The rows and cells of a CSV file, and what a cell says: a number, a column's title. What both
// readers of CSV lists share.
#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace lotdraw::list {

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Eight bytes at a time, the first in the lowest byte.
inline quint64 eightBytes(const char *at)
{
    quint64 w;
    std::memcpy(&w, at, sizeof w);
    return qFromLittleEndian(w);
}

// The high bit of every byte of `w` that is zero; exact up to the lowest such byte, which is all
// that the searches below look at.
inline quint64 zeroBytes(quint64 w)
{
    constexpr quint64 ones = 0x0101010101010101;
    constexpr quint64 highs = 0x8080808080808080;
    return (w - ones) & ~w & highs;
}

// Where the first delimiter, CR or LF stands from `at` on; `end` when there is none.
inline qsizetype findFieldEnd(const char *b, qsizetype at, qsizetype end, char delimiter)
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
    CsvRows(QByteArrayView bytes, char delimiter) : m_bytes(bytes), m_delimiter(delimiter) {}

    // The cells of the next row that holds anything; false after the last. Throws
    // lotdraw::Error for a quote left open.
    bool next(std::vector<Cell> &cells);

    QByteArrayView bytes() const { return m_bytes; }
    qsizetype position() const { return m_at; }
    void seek(qsizetype at) { m_at = at; }

private:
    Cell plainField();
    Cell quotedField();

    QByteArrayView m_bytes;
    char m_delimiter;
    qsizetype m_at = 0;
};

// The quoted text of a cell with its doubled quotes made single, in `scratch`.
QByteArrayView unquoted(QByteArrayView raw, QByteArray &scratch);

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

// The columns a list file may have, by the titles over them.
enum class Column { None, Number, Name, Team, Seed };

// The column a title cell names, in any letter case, in UTF-8 or code page 1251; None for any
// other text.
Column columnOfTitle(QByteArrayView cell);

// A title over the numbers (the bytes are the same in UTF-8 and code page 1251 for all but "№",
// which is looked for in both). Fewer than columnOfTitle takes: these also tell that a lone
// first row of titles stands over a column of numbers.
bool isNumberHeader(QByteArrayView cell);

} // namespace lotdraw::list
