#pragma once

#include "dbf/participant_record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace lotdraw::dbf {
class TableSnapshot;
}

namespace lotdraw::list {

using dbf::participant::kFioWidth;  // the longest name the list holds
using dbf::participant::kTeamWidth; // the longest team

// One participant of a list file.
struct Participant {
    QString fio;
    std::optional<int> place; // nothing when the number is blank
    QString team;             // empty for none

    bool operator==(const Participant &) const = default;
};

// The participants of a list file as the list table stores them: each name in code page 866
// without the blanks that pad it, and each number or none. Smaller than the records they become,
// whatever the file they came from.
class Participants {
public:
    qsizetype size() const { return qsizetype(m_places.size()); }
    bool isEmpty() const { return m_places.empty(); }
    // Room for `count` participants whose names take `nameBytes` in all, at most.
    void reserve(qsizetype count, qsizetype nameBytes);
    // A name of at most kFioWidth bytes of code page 866 that a table can store (the readers
    // check this before they append); blanks at its end are dropped.
    void append(QByteArrayView storedName, std::optional<int> place)
    {
        qsizetype size = std::min<qsizetype>(storedName.size(), kFioWidth);
        while (size > 0 && storedName[size - 1] == ' ')
            --size;
        std::memcpy(nameRoom(), storedName.data(), size_t(size));
        appendInPlace(size, place);
    }
    // The same for a reader that writes the name in place: nameRoom() is where the next name
    // goes, with room for kFioWidth bytes, and appendInPlace keeps the first `size` of them.
    char *nameRoom()
    {
        const qsizetype used = namesSize();
        if (m_names.size() < used + kFioWidth) // all the room reserved at once, not a name's
            m_names.resize(std::max(used + kFioWidth, m_names.capacity()));
        return m_names.data() + used;
    }
    void appendInPlace(qsizetype size, std::optional<int> place)
    {
        m_ends.push_back(quint32(namesSize() + size));
        m_places.push_back(place ? qint32(*place) : kNoPlace);
    }
    // The team of the participant appended last: at most kTeamWidth bytes of code page 866 that
    // a table can store, blanks at its end dropped. Called at most once a participant, after its
    // append; a list whose participants have no team keeps nothing for teams.
    void appendTeam(QByteArrayView storedTeam);

    // The name as the table stores it, in code page 866, without its padding.
    QByteArrayView storedName(qsizetype i) const
    {
        const quint32 start = i == 0 ? 0 : m_ends[size_t(i - 1)];
        return QByteArrayView(m_names.data() + start, m_ends[size_t(i)] - start);
    }
    QString name(qsizetype i) const;
    std::optional<int> place(qsizetype i) const
    {
        const qint32 p = m_places[size_t(i)];
        return p == kNoPlace ? std::nullopt : std::optional<int>(p);
    }
    // The team as the table stores it; empty for none.
    QByteArrayView storedTeam(qsizetype i) const
    {
        if (size_t(i) >= m_teamEnds.size())
            return QByteArrayView(m_teams.constData(), 0); // never null: it is copied from
        const quint32 start = i == 0 ? 0 : m_teamEnds[size_t(i - 1)];
        return QByteArrayView(m_teams.constData() + start, m_teamEnds[size_t(i)] - start);
    }
    QString team(qsizetype i) const;
    // Whether any participant has a team.
    bool hasTeams() const { return !m_teamEnds.empty(); }
    Participant at(qsizetype i) const { return {name(i), place(i), team(i)}; }

    bool operator==(const Participants &other) const
    {
        return m_ends == other.m_ends && m_places == other.m_places &&
               QByteArrayView(m_names).first(namesSize()) ==
                   QByteArrayView(other.m_names).first(other.namesSize()) &&
               m_teamEnds == other.m_teamEnds && m_teams == other.m_teams;
    }

private:
    qsizetype namesSize() const { return m_ends.empty() ? 0 : qsizetype(m_ends.back()); }

    static constexpr qint32 kNoPlace = INT_MIN;
    QByteArray m_names;           // one after another, then the room for the next
    std::vector<quint32> m_ends;  // where each name ends among them
    std::vector<qint32> m_places; // kNoPlace for none
    // The teams one after another and where each ends, up to the last participant with one.
    QByteArray m_teams;
    std::vector<quint32> m_teamEnds;
};

// Participant lists in files: tables of any structure with a FIO field, and CSV from
// spreadsheets. The readers read and check the whole file; they throw lotdraw::Error saying why
// a file cannot be taken, and never give back half a list.
class ListFile {
public:
    // A table file: fields matched by name regardless of case; FIO (a character field) is
    // required, PLACE optional (missing or unreadable numbers read 0, blanks stay blank), TEAM
    // optional (a character field of at most kTeamWidth characters in each record); text
    // decoded by the file's own language byte; records marked deleted are left out. Names of a
    // file in code page 866 are taken over byte for byte, once checked.
    static Participants readTable(const QString &path);
    // The same of a table already read; `path` names it in messages.
    static Participants readTable(const dbf::TableSnapshot &table, const QString &path);

    // A CSV file: ";", "," or tab between fields, quoted fields, UTF-8 with or without a
    // byte-order mark or code page 1251, an optional first row of titles (one that names a
    // known column, "№", "ФИО", "Команда" or "Посев" in any letter case, and holds no number;
    // any other first row is a participant), and one column (names, numbered in order as far as
    // `largestNumber`, blank beyond), two (number and name, in either order) or three (number,
    // name and team). A file of numbers and names split by ";" is read in one pass; other shapes
    // take a look more.
    static Participants readCsv(const QString &path, int largestNumber = INT_MAX);
    static Participants parseCsv(QByteArrayView bytes, int largestNumber = INT_MAX);

    // The list as CSV: UTF-8 with a byte-order mark, the header "№;ФИО", one row per participant;
    // with the teams, a third column under "Команда".
    enum class Teams { Without, With };
    static QByteArray csvBytes(const Participants &participants, Teams teams = Teams::Without);
};

} // namespace lotdraw::list
