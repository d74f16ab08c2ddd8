#include "list/file/participants.h"

namespace lotdraw::list {

void Participants::reserve(qsizetype count, qsizetype nameBytes)
{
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
    m_teamEnds.resize(size_t(this->size() - 1), end);
    m_teams.append(storedTeam.first(size));
    m_teamEnds.push_back(end + quint32(size));
}

QString Participants::team(qsizetype i) const
{
    const QByteArrayView stored = storedTeam(i);
    return dbf::Cp866::instance().decodeField(stored.data(), int(stored.size()));
}

} // namespace lotdraw::list
