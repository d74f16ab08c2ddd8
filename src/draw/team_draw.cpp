#include "draw/team_draw.h"

#include "draw/sampling.h"
#include "draw/team_solver.h"

#include <algorithm>
#include <map>

// The draw with teams: who is in play, and the participants put into the places the search
// (team_solver.h) gives their teams.

namespace lotdraw::draw {

using sampling::shuffle;

namespace {

// The teams the draw must keep apart: those with two members or more among the participants it
// places (the first as many as there are free places) and the sheet's occupants, one of them at
// least to be placed. Each with its hand-typed members' places (from 0) and its participants.
struct TeamInPlay {
    std::vector<int> fixedPlaces;
    std::vector<int> participants;
};

std::vector<TeamInPlay> teamsToKeepApart(const std::vector<SheetPlace> &places,
                                         const QStringList &participantTeams)
{
    qsizetype freePlaces = 0;
    std::map<QString, TeamInPlay> seen;
    for (size_t p = 0; p < places.size(); ++p) {
        if (places[p].free) {
            ++freePlaces;
            continue;
        }
        const QString key = teamKey(places[p].team);
        if (!key.isEmpty())
            seen[key].fixedPlaces.push_back(int(p));
    }
    const qsizetype placed = std::min(participantTeams.size(), freePlaces);
    for (qsizetype i = 0; i < placed; ++i) {
        const QString key = teamKey(participantTeams[i]);
        if (!key.isEmpty())
            seen[key].participants.push_back(int(i));
    }
    std::vector<TeamInPlay> teams;
    for (auto &[key, team] : seen) {
        if (!team.participants.empty() && team.fixedPlaces.size() + team.participants.size() >= 2)
            teams.push_back(std::move(team));
    }
    return teams;
}

} // namespace

QString teamKey(const QString &team)
{
    qsizetype begin = 0;
    qsizetype end = team.size();
    while (begin < end && team[begin].unicode() <= 32)
        ++begin;
    while (end > begin && team[end - 1].unicode() <= 32)
        --end;
    return team.mid(begin, end - begin).toCaseFolded();
}

bool teamsInPlay(const std::vector<SheetPlace> &places, const QStringList &participantTeams)
{
    return !teamsToKeepApart(places, participantTeams).empty();
}

std::vector<int> drawWithTeams(const std::vector<SheetPlace> &places,
                               const QStringList &participantTeams)
{
    std::vector<int> result(size_t(participantTeams.size()), 0);
    std::vector<bool> freePlaces;
    std::vector<int> freeList;
    for (size_t p = 0; p < places.size(); ++p) {
        freePlaces.push_back(places[p].free);
        if (places[p].free)
            freeList.push_back(int(p));
    }
    const qsizetype placed =
        std::min<qsizetype>(participantTeams.size(), qsizetype(freeList.size()));

    std::vector<solver::Team> teams;
    std::vector<std::vector<int>> teamParticipants;
    std::vector<bool> constrained(size_t(participantTeams.size()), false);
    for (TeamInPlay &s : teamsToKeepApart(places, participantTeams)) {
        teams.push_back(solver::makeTeam(qint64(places.size()), std::move(s.fixedPlaces),
                                         int(s.participants.size())));
        for (int i : s.participants)
            constrained[size_t(i)] = true;
        teamParticipants.push_back(std::move(s.participants));
    }

    const std::vector<int> labels = solver::labelTeams(freePlaces, teams);

    // Within a team, and for everyone without one, any order is as likely as any other.
    std::vector<std::vector<int>> teamPlaces(teamParticipants.size());
    std::vector<int> leftOver;
    for (int p : freeList)
        (labels[size_t(p)] >= 0 ? teamPlaces[size_t(labels[size_t(p)])] : leftOver).push_back(p);
    for (size_t t = 0; t < teamParticipants.size(); ++t) {
        shuffle(teamPlaces[t]);
        for (size_t i = 0; i < teamParticipants[t].size(); ++i)
            result[size_t(teamParticipants[t][i])] = teamPlaces[t][i] + 1;
    }
    shuffle(leftOver);
    size_t next = 0;
    for (qsizetype i = 0; i < placed; ++i) {
        if (!constrained[size_t(i)])
            result[size_t(i)] = leftOver[next++] + 1;
    }
    return result;
}

} // namespace lotdraw::draw
