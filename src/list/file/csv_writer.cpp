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

// The rows of a long list, made on a thread of their own into a few buffers that the writing
// hands back as it goes: the making of a piece need not wait for the writing of the one before.
class PieceMaker {
public:
    PieceMaker(qsizetype count, const std::function<ListFile::StoredRow(qsizetype)> &row,
               ListFile::Teams teams, ListFile::Seeds seeds)
        : m_count(count), m_row(row), m_teams(teams), m_seeds(seeds), m_free(3)
    {
        m_thread = std::thread([this] { make(); });
    }
    ~PieceMaker()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next piece, on the writing thread; empty after the last. Rethrows what stopped the
    // making of the rows.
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
    void make()
    {
        try {
            RowWriter rows(m_teams, m_seeds, kPiece);
            // The titles go in the first piece, and alone for a list without participants.
            for (qsizetype i = 0;;) {
                for (; i < m_count && rows.hasRoomForARow(); ++i) {
                    const ListFile::StoredRow r = m_row(i);
                    const bool seeded = r.seed && *r.seed >= 1 && *r.seed <= kLargestSeed;
                    rows.add(r.place, unpadded(r.name, kFioWidth), unpadded(r.team, kTeamWidth),
                             seeded ? r.seed : std::nullopt);
                }
                if (!handOn(rows.take()))
                    return;
                if (i == m_count)
                    break;
            }
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }
    // False when the writing has stopped.
    bool handOn(QByteArrayView piece)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_free.empty() || m_stop; });
        if (m_stop)
            return false;
        QByteArray buffer = std::move(m_free.back());
        m_free.pop_back();
        lock.unlock();
        buffer.resize(piece.size()); // its room kept from the pieces before
        std::memcpy(buffer.data(), piece.data(), size_t(piece.size()));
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
    QByteArray m_writing; // the piece being written
    bool m_done = false;
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread;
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
