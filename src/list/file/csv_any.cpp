// The reader of every CSV list: one of titled columns, found by their titles, or of one, two or
// three columns read by position. It looks at the whole file first (which code page, which
// delimiter, which shape), then reads it.
#include "common/error.h"
#include "list/file/csv_cells.h"
#include "list/file/csv_readers.h"
#include "list/file/stored_text.h"

#include <array>

namespace lotdraw::list {

namespace {

// ---- titled columns ------------------------------------------------------------------------

// Where the columns a list has stand, by the titles of the first row; -1 for one it lacks.
struct Titles {
    qsizetype number = -1;
    qsizetype name = -1;
    qsizetype team = -1;
    qsizetype seed = -1;
    qsizetype width = 0; // the cells of the title row
};

// The titles of the first row with this delimiter, when it is one: it holds no number and one
// of its cells is a title over the names. Cells under other titles are another program's.
std::optional<Titles> titlesOf(QByteArrayView bytes, char delimiter)
{
    CsvRows rows(bytes, delimiter);
    std::vector<Cell> cells;
    if (!rows.next(cells))
        return std::nullopt;
    Titles titles;
    titles.width = qsizetype(cells.size());
    QByteArray scratch;
    for (qsizetype c = 0; c < titles.width; ++c) {
        const QByteArrayView cell = cellBytes(bytes, cells[size_t(c)], scratch);
        if (wholeNumber(cell))
            return std::nullopt;
        qsizetype *column = nullptr;
        switch (columnOfTitle(cell)) {
        case Column::Number:
            column = &titles.number;
            break;
        case Column::Name:
            column = &titles.name;
            break;
        case Column::Team:
            column = &titles.team;
            break;
        case Column::Seed:
            column = &titles.seed;
            break;
        case Column::None:
            break;
        }
        if (column && *column < 0) // the first of two alike is the one
            *column = c;
    }
    if (titles.name < 0)
        return std::nullopt;
    return titles;
}

Participants readTitled(QByteArrayView bytes, char delimiter, const CsvText &text,
                        const Titles &titles, int largest)
{
    CsvRows rows(bytes, delimiter);
    std::vector<Cell> cells;
    std::array<QByteArray, 4> scratch;
    rows.next(cells); // the titles
    Participants out;
    char team[kTeamWidth];
    while (rows.next(cells)) {
        const qsizetype participant = out.size();
        if (qsizetype(cells.size()) > titles.width)
            throw Error(QStringLiteral("участник %1: в строке больше ячеек, чем заголовков")
                            .arg(participant + 1));
        auto cell = [&](qsizetype c, QByteArray &room) {
            return c >= 0 && c < qsizetype(cells.size()) ? cellBytes(bytes, cells[size_t(c)], room)
                                                         : QByteArrayView();
        };
        const QByteArrayView numberCell = cell(titles.number, scratch[0]);
        const QByteArrayView nameCell = cell(titles.name, scratch[1]);
        const QByteArrayView teamCell = cell(titles.team, scratch[2]);
        const QByteArrayView seedCell = cell(titles.seed, scratch[3]);
        if (numberCell.isEmpty() && nameCell.isEmpty() && teamCell.isEmpty() && seedCell.isEmpty())
            continue; // only other columns
        std::optional<int> place;
        if (titles.number < 0) {
            if (participant < largest)
                place = int(participant) + 1;
        } else if (!numberCell.isEmpty()) {
            place = wholeNumber(numberCell);
            if (!place)
                throw Error(QStringLiteral("участник %1: номер «%2» — не число")
                                .arg(QString::number(participant + 1), text.decode(numberCell)));
        }
        std::optional<int> seed;
        if (!seedCell.isEmpty()) {
            seed = wholeNumber(seedCell);
            if (!seed || *seed < 0 || *seed > kLargestSeed)
                refuseSeed(participant, text.decode(seedCell));
        }
        qsizetype size = 0;
        if (text.to866(nameCell, out.nameRoom(), &size) != CsvText::Name::Stored)
            refuseName(participant, text.decode(nameCell));
        out.appendInPlace(size, place);
        if (!teamCell.isEmpty()) {
            if (text.to866(teamCell, team, &size, kTeamWidth) != CsvText::Name::Stored)
                refuseTeam(participant, text.decode(teamCell));
            out.appendTeam(QByteArrayView(team, size));
        }
        out.appendSeed(seed);
    }
    return out;
}

// ---- columns by position -------------------------------------------------------------------

// The first two cells of a row, read once: their text and whether each is a number; and the
// third, the team, as it stands.
struct RowCells {
    int count = 0;
    std::array<QByteArrayView, 2> text;
    QByteArrayView third;
    std::array<std::optional<int>, 2> number;
    std::array<bool, 2> numberOrBlank = {true, true};

    void read(const std::vector<Cell> &cells, QByteArrayView bytes,
              std::array<QByteArray, 3> &scratch)
    {
        count = int(cells.size());
        for (size_t c = 0; c < 2; ++c) {
            text[c] = c < cells.size() ? cellBytes(bytes, cells[c], scratch[c]) : QByteArrayView();
            number[c] = wholeNumber(text[c]);
            numberOrBlank[c] = text[c].isEmpty() || number[c];
        }
        third = cells.size() > 2 ? cellBytes(bytes, cells[2], scratch[2]) : QByteArrayView();
    }
    // Whether the row heads the columns: a first row does only when it names a column a list
    // has and holds no number; any other is a participant, "Иванов;Динамо" too.
    bool titles() const
    {
        if (number[0] || number[1] || wholeNumber(third))
            return false;
        return columnOfTitle(text[0]) != Column::None || columnOfTitle(text[1]) != Column::None ||
               columnOfTitle(third) != Column::None;
    }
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
// numbered in order) and the first row a header or not. The first name or team that cannot be
// listed is told at the end, as the shape is settled by then.
class ListBuilder {
public:
    // With `teams`, the third cell is the participant's team.
    ListBuilder(const CsvText &text, int number, bool header, int largest, bool teams)
        : m_text(text), m_number(number), m_header(header), m_largest(largest), m_teams(teams)
    {
    }

    void add(const RowCells &row)
    {
        if (m_rows++ == 0 && m_header)
            return;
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
        qsizetype size = 0;
        if (m_text.to866(name, m_out.nameRoom(), &size) != CsvText::Name::Stored && !m_refused)
            m_refused = {m_out.size(), m_text.decode(name), false};
        m_out.appendInPlace(size, place);
        if (m_teams && !row.third.isEmpty())
            addTeam(row.third);
    }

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
        if (m_text.to866(cell, team, &size, kTeamWidth) == CsvText::Name::Stored)
            m_out.appendTeam(QByteArrayView(team, size));
        else if (!m_refused)
            m_refused = {m_out.size() - 1, m_text.decode(cell), true};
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
    Participants m_out;
    std::optional<Refused> m_refused;
};

// Goes through the rows of one delimiter, each row's cells read once for all who want them.
template <typename Each> void eachRow(QByteArrayView bytes, char delimiter, Each each)
{
    CsvRows rows(bytes, delimiter);
    std::vector<Cell> cells;
    std::array<QByteArray, 3> scratch;
    RowCells row;
    while (rows.next(cells)) {
        row.read(cells, bytes, scratch);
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

Participants readAnyCsv(QByteArrayView bytes, bool marked, int largestNumber)
{
    const bool utf8 = bytes.isValidUtf8();
    if (marked && !utf8)
        throw Error(QStringLiteral("файл помечен как UTF-8, но содержит неверные байты"));
    const CsvText text(utf8);
    // ";" first, as Russian spreadsheets write it and so do we, then tab, then ",": with each,
    // titles over the names decide, else the shape of the rows.
    bool oneCell = true; // with ";" and tab
    bool headed = false; // the first row with ";"
    // A quote that one delimiter leaves open may close with another: `"Ли, Цзин",7` read by ";".
    std::optional<QString> unclosed;
    for (const char delimiter : {';', '\t', ','}) {
        std::optional<Titles> titles;
        Shape shape;
        try {
            titles = titlesOf(bytes, delimiter);
            if (!titles)
                shape = shapeOf(bytes, delimiter);
        } catch (const Error &e) {
            unclosed = unclosed.value_or(e.message());
            oneCell = false;
            continue;
        }
        if (titles)
            return readTitled(bytes, delimiter, text, *titles, largestNumber);
        if (shape.rows == 0)
            return Participants();
        if (const int number = shape.numberColumn(); number >= 0)
            return build(bytes, delimiter, text, number, shape.headed());
        if (shape.numbersNamesAndTeams())
            return build(bytes, delimiter, text, 0, shape.headed(), INT_MAX, true);
        if (delimiter == ';')
            headed = shape.headed();
        if (delimiter != ',')
            oneCell = oneCell && shape.oneCell;
    }
    // Names alone, one per row, numbered in order. Commas may stand inside a name; ";" and tab
    // may not, since they can only be separators.
    if (!oneCell && unclosed)
        throw Error(*unclosed);
    if (!oneCell)
        throw Error(QStringLiteral("строки файла не похожи на список: нужен один столбец "
                                   "(ФИО), два (номер и ФИО) или три (номер, ФИО и команда)"));
    return build(bytes, ';', text, -1, headed, largestNumber);
}

} // namespace lotdraw::list
