/*
 * Packs participants into shared arrays: names, and separately teams, lie end to end as bytes,
 * with a parallel array of end offsets that cuts them apart. Lists grow one participant at a time
 * or by joining whole lists. Team and seed arrays may be shorter than the list, so a write to them
 * first fills the gap.
 */
#include "list/file/participants.h"

namespace lotdraw::list {

void Participants::reserve(qsizetype count, qsizetype nameBytes)
{
    // One name's width more, since nameRoom() wants kFioWidth bytes free even for a short last
    // name.
    m_names.reserve(nameBytes + kFioWidth);
    m_ends.reserve(size_t(count));
    m_places.reserve(size_t(count));
}

void Participants::reserveTeams(qsizetype count, qsizetype teamBytes)
{
    m_teams.reserve(teamBytes);
    m_teamEnds.reserve(size_t(count));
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
    // With a 2-byte team at participant 0 and the next team at participant 3, {2} becomes {2, 2,
    // 2} before the new end goes in.
    m_teamEnds.resize(size_t(this->size() - 1), end);
    m_teams.append(storedTeam.first(size));
    m_teamEnds.push_back(end + quint32(size));
}

void Participants::appendAll(const Participants &more)
{
    const size_t before = size_t(size());
    const quint32 nameBase = quint32(namesSize());
    const qsizetype names = more.namesSize();
    const qsizetype room = nameBase + names + kFioWidth;
    if (m_names.size() < room) {
        // Grown by half at least, as the names of many pieces come one after another; the room
        // reserved is left untouched.
        if (m_names.capacity() < room)
            m_names.reserve(std::max(room, m_names.capacity() * 3 / 2));
        m_names.resize(room);
    }
    // Written at nameBase instead of appended, because m_names.size() also counts the spare room
    // after the last name.
    std::memcpy(m_names.data() + nameBase, more.m_names.constData(), size_t(names));
    m_ends.reserve(before + more.m_ends.size());
    for (const quint32 end : more.m_ends)
        m_ends.push_back(nameBase + end);
    m_places.insert(m_places.end(), more.m_places.begin(), more.m_places.end());
    if (more.hasTeams()) {
        const quint32 teamBase = m_teamEnds.empty() ? 0 : m_teamEnds.back();
        // Without this fill the teams of `more` could fall to earlier participants who have none.
        m_teamEnds.resize(before, teamBase);
        for (const quint32 end : more.m_teamEnds)
            m_teamEnds.push_back(teamBase + end);
        m_teams.append(more.m_teams);
    }
    if (more.hasSeeds()) {
        m_seeds.resize(before, 0);
        m_seeds.insert(m_seeds.end(), more.m_seeds.begin(), more.m_seeds.end());
    }
}

QString Participants::team(qsizetype i) const
{
    const QByteArrayView stored = storedTeam(i);
    return dbf::Cp866::instance().decodeField(stored.data(), int(stored.size()));
}

} // namespace lotdraw::list
