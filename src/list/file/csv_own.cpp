// The quick reader of the CSV files the program writes (see csv_readers.h): one pass over the
// bytes, each cell turned into what the list keeps in the scan that finds its end. A row it
// cannot read so (a quoted cell) is split by CsvRows; anything the list cannot take, or a shape
// other than its own, ends the reading with nothing, and readAnyCsv reads the file instead.
#include "common/error.h"
#include "list/file/csv_cells.h"
#include "list/file/csv_readers.h"
#include "list/file/stored_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <thread>

namespace lotdraw::list {

// The columns of the files the program writes, in their order.
struct Layout {
    bool team = false; // a third column of teams
    bool seed = false; // then one of seeds
    int width() const { return 2 + int(team) + int(seed); }
    Column at(int c) const
    {
        switch (c) {
        case 0:
            return Column::Number;
        case 1:
            return Column::Name;
        case 2:
            return team ? Column::Team : Column::Seed;
        default:
            return Column::Seed;
        }
    }
};

namespace {

// The layout the first row sets: titles "№;ФИО", then "Команда" and "Посев" or either; or no
// titles and a participant of number, name and perhaps team. Nothing when the bytes hold no row
// yet, and no layout when the row is of another kind; `*firstRowEnd` is where the participants
// begin.
std::optional<std::optional<Layout>> layoutOf(QByteArrayView bytes, qsizetype *firstRowEnd)
{
    CsvRows rows(bytes, ';');
    std::vector<Cell> cells;
    try {
        if (!rows.next(cells))
            return std::nullopt;
    } catch (const Error &) {
        return std::optional<Layout>(); // a quote left open: readAnyCsv tells it
    }
    *firstRowEnd = rows.position();
    QByteArray scratch;
    const QByteArrayView first = cellBytes(bytes, cells[0], scratch);
    if (cells.size() >= 2 && cells.size() <= 3 && wholeNumber(first)) {
        *firstRowEnd = 0; // a participant, read as the others
        return std::optional<Layout>(Layout{true, false});
    }
    if (cells.size() < 2 || cells.size() > 4)
        return std::optional<Layout>();
    std::array<Column, 4> titles{};
    for (size_t c = 0; c < cells.size(); ++c) {
        const QByteArrayView cell = cellBytes(bytes, cells[c], scratch);
        if (!cell.isValidUtf8())
            return std::optional<Layout>();
        titles[c] = columnOfTitle(cell);
    }
    if (titles[0] != Column::Number || titles[1] != Column::Name)
        return std::optional<Layout>();
    Layout layout{false, false};
    size_t c = 2;
    if (c < cells.size() && titles[c] == Column::Team) {
        layout.team = true;
        ++c;
    }
    if (c < cells.size() && titles[c] == Column::Seed) {
        layout.seed = true;
        ++c;
    }
    if (c != cells.size())
        return std::optional<Layout>();
    return std::optional<Layout>(layout);
}

// A text cell turned into code page 866 as it is scanned.
struct Stored {
    qsizetype size = 0;
    bool refused = false;
};

class OwnReader {
public:
    // `bytes` ends at the end of a row; `sizeHint` is the size of the whole file.
    OwnReader(QByteArrayView bytes, const Layout &layout, qsizetype sizeHint)
        : m_bytes(bytes), m_layout(layout), m_hint(sizeHint), m_rows(bytes, ';')
    {
    }

    // False at the first row the list cannot take as it stands.
    bool read(qsizetype from, Participants &out)
    {
        const char *b = m_bytes.data();
        const qsizetype n = m_bytes.size();
        m_at = from;
        while (m_at < n) {
            const qsizetype start = m_at;
            switch (quickRow(b, n, out)) {
            case Row::Taken:
            case Row::Blank:
                continue;
            case Row::Slow:
                if (!slowRow(start, out))
                    return false;
                continue;
            case Row::Refused:
                return false;
            }
        }
        return true;
    }

private:
    enum class Row { Taken, Blank, Slow, Refused };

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

    Row quickRow(const char *b, qsizetype n, Participants &out)
    {
        std::optional<int> place;
        std::optional<int> seed;
        Stored name;
        Stored team;
        bool any = false;
        qsizetype at = skipBlanks(b, m_at, n);
        qsizetype end = at;
        for (int c = 0;; ++c) {
            if (c > 0) { // past the ";" before the cell
                at = skipBlanks(b, end + 1, n);
            }
            if (at < n && b[at] == '"')
                return Row::Slow;
            if (c == m_layout.width()) {
                // Only empty cells may follow, which spreadsheets add.
                while (at < n && (b[at] == ';' || isBlank(b[at])))
                    ++at;
                if (at < n && b[at] != '\r' && b[at] != '\n')
                    return b[at] == '"' ? Row::Slow : Row::Refused;
                end = at;
                break;
            }
            switch (m_layout.at(c)) {
            case Column::Number:
            case Column::Seed: {
                end = findFieldEnd(b, at, n, ';');
                const QByteArrayView cell(b + at, trimmedEnd(b, at, end) - at);
                if (!cell.isEmpty()) {
                    const std::optional<int> number = wholeNumber(cell);
                    if (!number)
                        return Row::Refused;
                    if (m_layout.at(c) == Column::Number) {
                        place = number;
                    } else {
                        if (*number < 0 || *number > kLargestSeed)
                            return Row::Refused;
                        seed = number;
                    }
                    any = true;
                }
                break;
            }
            case Column::Name:
                if (!scanText(b, at, n, out.nameRoom(), kFioWidth, name, &end))
                    return Row::Slow;
                any = any || name.size > 0;
                break;
            case Column::Team:
                if (!scanText(b, at, n, m_team, kTeamWidth, team, &end))
                    return Row::Slow;
                any = any || team.size > 0;
                break;
            case Column::None:
                break;
            }
            if (end >= n || b[end] != ';')
                break;
        }
        // Past its CR or LF, and the LF of a CR LF, which would only make a blank row.
        m_at = end < n ? end + 1 : end;
        if (m_at < n && b[m_at] == '\n' && b[end] == '\r')
            ++m_at;
        if (!any)
            return Row::Blank;
        if (name.refused || team.refused)
            return Row::Refused;
        append(out, name.size, place, team.size, seed);
        return Row::Taken;
    }

    void append(Participants &out, qsizetype nameSize, std::optional<int> place, qsizetype teamSize,
                std::optional<int> seed)
    {
        out.appendInPlace(nameSize, place);
        if (teamSize > 0) {
            if (!out.hasTeams()) // room for the teams of a usual list, as for the names
                out.reserveTeams(m_hint / 16 + 1, m_hint / 2);
            out.appendTeam(QByteArrayView(m_team, teamSize));
        }
        out.appendSeed(seed);
    }

    // The row at `start` as CsvRows reads it, its cells read as readAnyCsv reads them.
    bool slowRow(qsizetype start, Participants &out)
    {
        m_rows.seek(start);
        try {
            if (!m_rows.next(m_cells)) {
                m_at = m_rows.position();
                return true;
            }
        } catch (const Error &) {
            return false; // a quote left open: readAnyCsv tells it
        }
        m_at = m_rows.position();
        if (int(m_cells.size()) > m_layout.width())
            return false;
        const CsvText text(true);
        std::optional<int> place;
        std::optional<int> seed;
        qsizetype nameSize = 0;
        qsizetype teamSize = 0;
        for (int c = 0; c < int(m_cells.size()); ++c) {
            const QByteArrayView cell = cellBytes(m_bytes, m_cells[size_t(c)], m_scratch);
            if (!cell.isValidUtf8())
                return false;
            if (cell.isEmpty())
                continue;
            const Column column = m_layout.at(c);
            if (column == Column::Number || column == Column::Seed) {
                const std::optional<int> number = wholeNumber(cell);
                if (!number || (column == Column::Seed && (*number < 0 || *number > kLargestSeed)))
                    return false;
                (column == Column::Number ? place : seed) = number;
            } else if (column == Column::Name) {
                if (text.to866(cell, out.nameRoom(), &nameSize) != CsvText::Name::Stored)
                    return false;
            } else if (text.to866(cell, m_team, &teamSize, kTeamWidth) != CsvText::Name::Stored) {
                return false;
            }
        }
        append(out, nameSize, place, teamSize, seed);
        return true;
    }

    // The plain cell from `at` to the first ";", CR, LF or the end of the file, read as UTF-8
    // into `out` (room for `width`) and `*end` set where it stops, the blanks at its end dropped;
    // false, for CsvRows to read, when it is no UTF-8 or has more characters than `width` (or a
    // character of four bytes, never storable).
    bool scanText(const char *b, qsizetype at, qsizetype n, char *out, qsizetype width,
                  Stored &text, qsizetype *end) const
    {
        const char *const stored866 = m_stored866;
        const auto *bytes = reinterpret_cast<const quint8 *>(b);
        qsizetype chars = 0;
        qsizetype i = at;
        // The usual characters, while two bytes are left to look up: as few steps to each as
        // can be, and all else (the cell's end, longer characters) to the loop after this one.
        const quint16 *const entries = m_pairs.entries();
        quint16 seen = 0;
        while (i + 1 < n) {
            quint16 two;
            std::memcpy(&two, b + i, sizeof two);
            const quint16 pair = entries[qFromLittleEndian(two)];
            if (pair == 0)
                break;
            if (chars == width)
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
            const quint16 pair = m_pairs.at(bytes[i], i + 1 < n ? bytes[i + 1] : 0);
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
            if (chars == width)
                return false;
            bad |= unsigned(stored == '\0');
            out[chars] = stored;
            i += length;
        }
        *end = i;
        // The blanks that ended the cell (one character each) are no part of it: a tab among
        // them is no refusal.
        const qsizetype blanks = (i - at) - (trimmedEnd(b, at, i) - at);
        chars -= blanks;
        if (bad && blanks > 0 && !std::memchr(out, '\0', size_t(chars)))
            bad = 0;
        while (chars > 0 && out[chars - 1] == ' ')
            --chars;
        text.size = chars;
        text.refused = bad != 0;
        return true;
    }

    QByteArrayView m_bytes;
    Layout m_layout;
    qsizetype m_hint;
    qsizetype m_at = 0;
    const char *m_stored866 = dbf::Cp866::instance().storedByteTable();
    const Utf8Pairs &m_pairs = Utf8Pairs::instance();
    char m_team[kTeamWidth];
    CsvRows m_rows;
    std::vector<Cell> m_cells;
    QByteArray m_scratch;
};

} // namespace

namespace {

// The rows of one batch, read on a thread of its own.
std::optional<Participants> readBatch(const QByteArray &rows, const Layout &layout,
                                      qsizetype sizeHint)
{
    Participants out;
    out.reserve(rows.size() / 16 + 1, rows.size());
    if (!OwnReader(rows, layout, sizeHint).read(0, out))
        return std::nullopt;
    return out;
}

// The batches read at once: enough to keep ahead of the file's reading and the joining of the
// lists, few enough that the rows waiting stay a small part of the file.
size_t batchesAtOnce()
{
    return std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8);
}

} // namespace

OwnCsvReader::OwnCsvReader(qsizetype sizeHint, qsizetype batchBytes)
    : m_hint(sizeHint),
      m_batchBytes(batchBytes > 0                  ? batchBytes
                   : sizeHint >= kBatchedFileBytes ? kBatchBytes
                                                   : std::numeric_limits<qsizetype>::max())
{
    // Room for the rows of a usual list (one of short names grows it); what is not used is never
    // touched.
    m_out.reserve(sizeHint / 16 + 1, sizeHint);
}

OwnCsvReader::~OwnCsvReader() = default;

bool OwnCsvReader::take(QByteArrayView piece)
{
    if (m_failed)
        return false;
    if (!m_rest.isEmpty())
        m_rest.append(piece);
    const QByteArrayView bytes = m_rest.isEmpty() ? piece : QByteArrayView(m_rest);
    // The rows up to the last line end are whole; the rest waits for the next piece.
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] != '\n' && bytes[end - 1] != '\r')
        --end;
    if (!gather(bytes.first(end))) {
        m_failed = true;
        return false;
    }
    if (m_rest.isEmpty())
        m_rest = piece.sliced(end).toByteArray();
    else
        m_rest.remove(0, end);
    return true;
}

std::optional<Participants> OwnCsvReader::finish()
{
    if (m_failed || !gather(m_rest) || !m_layout)
        return std::nullopt;
    m_rest.clear();
    while (!m_running.empty()) {
        if (!joinOldest())
            return std::nullopt;
    }
    // The last batch here: a short file needs no thread, nor a copy of its list.
    if (m_out.isEmpty()) {
        if (!OwnReader(m_batch, *m_layout, m_hint).read(0, m_out))
            return std::nullopt;
    } else if (!m_batch.isEmpty()) {
        const std::optional<Participants> last = readBatch(m_batch, *m_layout, m_hint);
        if (!last)
            return std::nullopt;
        m_out.appendAll(*last);
    }
    m_batch.clear();
    return std::move(m_out);
}

// Whole rows into the next batch; false once a batch read turns out to be no file of ours.
bool OwnCsvReader::gather(QByteArrayView rows)
{
    qsizetype from = 0;
    if (!m_layout) {
        const auto first = layoutOf(rows, &from);
        if (!first)
            return true; // blank rows so far
        if (!*first)
            return false;
        m_layout = std::make_unique<Layout>(**first);
    }
    if (m_batchBytes == std::numeric_limits<qsizetype>::max()) // no batches: read here at once
        return OwnReader(rows, *m_layout, m_hint).read(from, m_out);
    m_batch.append(rows.sliced(from));
    if (m_batch.size() < m_batchBytes)
        return true;
    return startBatch();
}

bool OwnCsvReader::startBatch()
{
    m_running.push_back(
        std::async(std::launch::async, readBatch, std::move(m_batch), *m_layout, m_hint));
    m_batch = QByteArray();
    // The batches done are joined at once, and the oldest waited for when enough are running.
    while (!m_running.empty() &&
           (m_running.size() >= batchesAtOnce() ||
            m_running.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        if (!joinOldest())
            return false;
    }
    return true;
}

bool OwnCsvReader::joinOldest()
{
    const std::optional<Participants> list = m_running.front().get();
    m_running.pop_front();
    if (!list)
        return false;
    m_out.appendAll(*list);
    return true;
}

std::optional<Participants> readOwnCsv(QByteArrayView bytes)
{
    OwnCsvReader reader(bytes.size());
    if (!reader.take(bytes))
        return std::nullopt;
    return reader.finish();
}

} // namespace lotdraw::list
