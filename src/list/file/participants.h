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

namespace lotdraw::list {

using dbf::participant::kFioWidth;  // the longest name the list holds
using dbf::participant::kTeamWidth; // the longest team

using dbf::participant::kSeed;
// The largest seed the record's field holds; empty or 0 is no seed.
constexpr int kLargestSeed = 99;

// One participant of a list file: the record's row (a seed 1 to kLargestSeed, or none).
using Participant = dbf::ParticipantRow;

// The participants of a list file as the list table stores them: each name in code page 866
// without the blanks that pad it, and each number or none; teams and seeds only as far as the
// last participant who has one. Smaller than the records they become, whatever the file they
// came from.
class Participants {
public:
    qsizetype size() const { return qsizetype(m_places.size()); }
    bool isEmpty() const { return m_places.empty(); }
    // Room for `count` participants whose names take `nameBytes` in all, at most.
    void reserve(qsizetype count, qsizetype nameBytes);
    // The same for their teams.
    void reserveTeams(qsizetype count, qsizetype teamBytes);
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
    // The participants of `more` after these, as if each had been appended in turn.
    void appendAll(const Participants &more);
    // The seed of the participant appended last, 1 to kLargestSeed (anything else is none).
    // Called at most once a participant, after its append; a list without seeds keeps nothing
    // for them.
    void appendSeed(std::optional<int> seed)
    {
        if (!seed || *seed < 1 || *seed > kLargestSeed)
            return;
        m_seeds.resize(size_t(size() - 1), 0);
        m_seeds.push_back(quint8(*seed));
    }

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
    std::optional<int> seed(qsizetype i) const
    {
        if (size_t(i) >= m_seeds.size() || m_seeds[size_t(i)] == 0)
            return std::nullopt;
        return int(m_seeds[size_t(i)]);
    }
    // Whether any participant has a team, a seed.
    bool hasTeams() const { return !m_teamEnds.empty(); }
    bool hasSeeds() const { return !m_seeds.empty(); }
    Participant at(qsizetype i) const { return {name(i), place(i), team(i), seed(i)}; }

    bool operator==(const Participants &other) const
    {
        return m_ends == other.m_ends && m_places == other.m_places &&
               QByteArrayView(m_names).first(namesSize()) ==
                   QByteArrayView(other.m_names).first(other.namesSize()) &&
               m_teamEnds == other.m_teamEnds && m_teams == other.m_teams &&
               m_seeds == other.m_seeds;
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
    std::vector<quint8> m_seeds; // 0 for none, up to the last participant with one
};

} // namespace lotdraw::list
