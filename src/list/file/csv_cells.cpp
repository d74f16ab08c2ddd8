/*
 * Splits CSV bytes into rows of cells and tells which column a title cell names. CsvRows::next
 * walks a single position forward through the bytes, handing each field to plainField or
 * quotedField, which leave that position on the delimiter or line end after the field. Cells are
 * only places in those bytes, so the bytes must outlive them; text is copied only when unquoted
 * has doubled quotes to undo.
 */
#include "list/file/csv_cells.h"

#include "common/error.h"
#include "list/file/stored_text.h"

#include <QStringList>

namespace lotdraw::list {

bool CsvRows::next(std::vector<Cell> &cells)
{
    const qsizetype n = m_bytes.size();
    const char *b = m_bytes.data();
    while (m_at < n) {
        cells.clear();
        size_t filled = 0;
        for (;;) {
            // A tab is both a blank and a possible delimiter: skipped here as a blank, it would
            // swallow empty cells and shift the later ones to the left.
            while (m_at < n && isBlank(b[m_at]) && b[m_at] != m_delimiter)
                ++m_at;
            cells.push_back(m_at < n && b[m_at] == '"' ? quotedField() : plainField());
            // The count up to the last cell with text: "7;Ли;;" gives four cells and filled = 2,
            // so two are kept, while an empty cell in the middle stays and holds its column's
            // place.
            if (cells.back().size > 0)
                filled = cells.size();
            if (m_at < n && b[m_at] == m_delimiter) {
                ++m_at;
                continue;
            }
            // One byte only: the LF of a CR LF is then read as a row with nothing filled, which
            // the outer loop passes over.
            if (m_at < n) // CR or LF
                ++m_at;
            break;
        }
        if (filled > 0) {
            cells.resize(filled);
            return true;
        }
    }
    cells.clear();
    return false;
}

Cell CsvRows::plainField()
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

// From the opening quote to the quote that ends the field: one followed, past any blanks, by a
// delimiter, a line end or the end of the file. Another lone quote is part of the text.
Cell CsvRows::quotedField()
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
        // Pairs are skipped before a closing quote is looked for, so in "a"";b" the delimiter
        // after the pair stays inside the field.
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

// The result views `scratch`, so it holds only until `scratch` is next changed.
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

bool isNumberHeader(QByteArrayView cell)
{
    static const char *const names[] = {"\xE2\x84\x96", "\xB9", "N", "No", "Nr", "#", "PLACE"};
    for (const char *name : names) {
        if (cell.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Column columnOfTitle(QByteArrayView cell)
{
    if (cell.isEmpty() || cell.size() > 64) // no title is so long
        return Column::None;
    if (isNumberHeader(cell))
        return Column::Number;
    static const QStringList numbers = {QStringLiteral("Номер")};
    static const QStringList names = {QStringLiteral("ФИО"),
                                      QStringLiteral("Ф.И.О."),
                                      QStringLiteral("Ф. И. О."),
                                      QStringLiteral("FIO"),
                                      QStringLiteral("Участник"),
                                      QStringLiteral("Участники"),
                                      QStringLiteral("Фамилия Имя Отчество"),
                                      QStringLiteral("Фамилия, имя, отчество")};
    static const QStringList teams = {QStringLiteral("Команда"), QStringLiteral("TEAM")};
    static const QStringList seeds = {QStringLiteral("Посев"), QStringLiteral("SEED")};
    // The code page is judged for this cell alone. Runs of white space become one space, so a
    // quoted title broken over two lines still matches.
    const QString text = CsvText(cell.isValidUtf8()).decode(cell).simplified();
    if (numbers.contains(text, Qt::CaseInsensitive))
        return Column::Number;
    if (names.contains(text, Qt::CaseInsensitive))
        return Column::Name;
    if (teams.contains(text, Qt::CaseInsensitive))
        return Column::Team;
    if (seeds.contains(text, Qt::CaseInsensitive))
        return Column::Seed;
    return Column::None;
}

} // namespace lotdraw::list
