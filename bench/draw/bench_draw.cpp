// The draw, on the tables the program ships (with the team field), filled by its own writes:
// 32 participants into a 32-place sheet with its store cycle, against 100,000 participants into a
// 32-place sheet, which stops at "Участников больше чем свободных мест!" after the 32nd and then
// cycles the store. The stop ends the work: the second should cost no more than a few times the
// first. Prints the ratio at the end.
//
// The draw with teams: the whole command for 32 participants in 8 teams of 4 into 32 places
// against the same command over 32 participants each in a club of its own (the draw without
// teams), in the same run; the goal is at most 5 times. Each run checks which draw it was. Then its
// core against the draw without teams over the same participants in memory (start place and
// probing), and the core for other mixes of teams, which should all stay well under 10 ms.
//
// The bracket draw: the whole command for the same 8 teams of 4 with 8 seeds among them, one a
// team, against the draw without teams; the goal is at most 5 times. Its core in memory too.
//
// The journal: one draw of 32 appended to a journal of 1,000 such draws, which the program
// rewrites beside itself and renames, against the floor of that rewrite (read, write, flush,
// rename) of the same file in the same run.
#include "bench_main.h"
#include "common/error.h"
#include "dbf/create_table.h"
#include "dbf/participant_record.h"
#include "draw/bracket_draw.h"
#include "draw/draw_commands.h"
#include "draw/random.h"
#include "draw/team_draw.h"
#include "durable_floor.h"
#include "list/list_commands.h"
#include "quiet_ui.h"
#include "ratio_reporter.h"
#include "sample_list.h"
#include "store/draw_journal.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace lotdraw;

namespace {

using dbf::participant::kSeed;
using dbf::participant::kTeam;

// The shipped list's fields and SEED after them, filled through the table's own write:
// participant i in club i mod `clubs`, the first `seeds` seeded 1, 2, ...
void writeSeededList(const QString &dir, int participants, int clubs, int seeds)
{
    const QString path = QDir(dir).filePath(QStringLiteral("name.dbf"));
    dbf::createTableFile(path, dbf::participant::fileFields({kTeam, kSeed}));
    dbf::DbfTable table;
    dbf::participant::bindFields(table);
    table.setTableName(path);
    table.setExclusive(true);
    table.open();
    std::vector<dbf::FieldValue> values;
    for (int i = 0; i < participants; ++i) {
        values.push_back({QStringLiteral("Участник %1").arg(i + 1), std::nullopt});
        values.push_back({QString(), i + 1});
        values.push_back({QStringLiteral("Клуб %1").arg(i % clubs), std::nullopt});
        values.push_back({QString(), i < seeds ? std::optional<int>(i + 1) : std::nullopt});
    }
    table.replaceRecords(values);
}

// A program folder with the shipped tables, a list of `participants` in `clubs` clubs (none
// without), the first `seeds` of them seeded, and the store open on it.
struct World {
    QTemporaryDir dir;
    QTextDocument header;
    store::Store store{header};
    QuietStoreUi ui;

    explicit World(int participants, int clubs = 0, int seeds = 0)
    {
        QDir::setCurrent(dir.path()); // the header text is written here
        writeShippedTables(dir.path(), participants, clubs);
        if (seeds > 0) {
            writeSeededList(dir.path(), participants, clubs, seeds);
            store.AT2.addField({kSeed, dbf::FieldKind::SmallInt, 0, false, true});
        }
        store.setExecutableDirForTesting(dir.path());
        draw::installSheetGuards(store);
        list::installListEvents(store);
        store::OpenStore(store, ui);
    }
};

// `clubs` of 8 gives 8 teams of 4 among 32, 50 a club of its own to each of 32, 0 no team at
// all; only the first is the draw with teams. With `seeds`, the bracket draw.
void drawInto32(benchmark::State &state, int participants, int clubs, int seeds = 0)
{
    const bool withTeams = clubs > 0 && clubs < 32;
    World w(participants, clubs, seeds);
    bool asItShould = true;
    for (auto _ : state) {
        state.PauseTiming();
        draw::buildSheet(w.store, w.ui, 32);
        // Each draw appends to a journal of the same size: one just begun.
        QFile::remove(store::journalPath(w.store));
        w.ui.messages = 0;
        state.ResumeTiming();
        const draw::DrawOutcome outcome = draw::drawLots(w.store, w.ui);
        asItShould = asItShould && outcome.placed == 32 && outcome.withTeams == withTeams &&
                     outcome.noRoom == (participants > 32) && outcome.withSeeds == (seeds > 0) &&
                     w.ui.messages == (participants > 32 ? 1 : 0);
    }
    if (!asItShould)
        state.SkipWithError("the draw did not go the way it names");
    state.counters["participants"] = participants;
}

void BM_Draw32Into32(benchmark::State &state)
{
    drawInto32(state, 32, 0);
}

void BM_Draw100000Into32(benchmark::State &state)
{
    drawInto32(state, 100000, 0);
}

void BM_DrawCommandNoTeamShared(benchmark::State &state)
{
    drawInto32(state, 32, 50);
}

void BM_DrawCommandEightTeams(benchmark::State &state)
{
    drawInto32(state, 32, 8);
}

void BM_DrawCommandSeedsAndTeams(benchmark::State &state)
{
    drawInto32(state, 32, 8, 8);
}

BENCHMARK(BM_Draw32Into32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Draw100000Into32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawCommandNoTeamShared)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawCommandEightTeams)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawCommandSeedsAndTeams)->Unit(benchmark::kMillisecond)->UseRealTime();

// The draw without teams on a sheet in memory: for each participant a start place, then the first
// free place from there on, wrapping.
void BM_DrawWithoutTeams32Into32(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<bool> taken(32, false);
        std::vector<int> got(32, 0);
        for (int &place : got) {
            int i = draw::randomStartPlace(32);
            while (taken[size_t(i - 1)])
                i = i == 32 ? 1 : i + 1;
            taken[size_t(i - 1)] = true;
            place = i;
        }
        benchmark::DoNotOptimize(got.data());
    }
}
BENCHMARK(BM_DrawWithoutTeams32Into32)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Mixes of teams for the core, one letter per participant ('.' for none); the sheet holds '.'
// for a free place, '#' for a hand-typed name and a letter for a hand-typed member of that team.
struct TeamMix {
    const char *name;
    const char *sheet;
    const char *participants;
};
const TeamMix teamMixes[] = {
    {"8 teams of 4", "................................", "AAAABBBBCCCCDDDDEEEEFFFFGGGGHHHH"},
    {"16 teams of 2", "................................", "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"},
    {"10 teams of 3", "................................", "ABCDEFGHIJ..ABCDEFGHIJABCDEFGHIJ"},
    {"1 team of 20", "................................", "AAAAAAAAAAAAAAAAAAAA............"},
    {"teams of 2 to 7", "................................", "AABBBCCCCDDDDDEEEEEEFFFFFFF....."},
    {"8 hand-typed members, 8 teams of 3", "A...B...C...D...E...F...G...H...",
     "ABCDEFGHABCDEFGHABCDEFGH"},
    {"16 hand-typed names in one half, teams of 2 and 3", "################................",
     "AABBCCDDEEEFFF.."},
    {"a crowded half: a team of 9 and others", "################................",
     "AAAAAAAAABBBCCDD"},
    {"a team of 9 into 8 free pairs, partners of 7 hand-typed members",
     "..BC..DE..FG..HI..JK..LM..NO..PQ", "AAAAAAAAABCDEFGH"},
    {"1 team of 17", "................................", "AAAAAAAAAAAAAAAAA..............."},
    {"4 teams of 5", "................................", "AAAAABBBBBCCCCCDDDDD............"},
};

void BM_DrawWithTeams(benchmark::State &state)
{
    const TeamMix &mix = teamMixes[state.range(0)];
    std::vector<draw::SheetPlace> places;
    for (const char *c = mix.sheet; *c; ++c)
        places.push_back({*c == '.', *c == '.' || *c == '#' ? QString() : QString(QChar(*c))});
    QStringList teams;
    for (const char *c = mix.participants; *c; ++c)
        teams << (*c == '.' ? QString() : QString(QChar(*c)));
    const draw::TeamDrawCounts before = draw::teamDrawCounts();
    qint64 runs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw::drawWithTeams(places, teams));
        ++runs;
    }
    const draw::TeamDrawCounts after = draw::teamDrawCounts();
    if (after.runs - before.runs != runs || after.greedy != before.greedy ||
        after.approximate != before.approximate)
        state.SkipWithError("the draw with teams did not count exactly");
    state.SetLabel(mix.name);
}
BENCHMARK(BM_DrawWithTeams)
    ->DenseRange(0, int(std::size(teamMixes)) - 1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Into 32 places: 32 participants in 8 teams of 4, one of each team seeded, 1 to 8 (0); 17 of
// them, so 15 places left empty (1); 20 in 5 teams of 4 with 16 seeds, 12 empty (2).
void BM_DrawBracket(benchmark::State &state)
{
    const int participants[] = {32, 17, 20};
    const int teams[] = {8, 8, 5};
    const int seeds[] = {8, 8, 16};
    const int k = int(state.range(0));
    const std::vector<draw::SheetPlace> places(32);
    std::vector<draw::Entrant> entrants;
    for (int i = 0; i < participants[k]; ++i)
        entrants.push_back({QString(QChar('A' + i % teams[k])), i < seeds[k] ? i + 1 : 0});
    if (!draw::seedsInPlay(places, entrants))
        state.SkipWithError("no seeds in play");
    const qint64 before = draw::teamDrawCounts().runs;
    qint64 runs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw::drawBracket(places, entrants));
        ++runs;
    }
    if (draw::teamDrawCounts().runs - before != runs)
        state.SkipWithError("the teams were not drawn");
    state.counters["empty"] = 32 - participants[k];
}
BENCHMARK(BM_DrawBracket)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A journal of 1,000 draws of 32, written by the program's own append.
struct Journal {
    QTemporaryDir dir;
    QString path = dir.filePath(store::kJournalFile);
    std::vector<store::DrawnPlace> draw;
    QByteArray bytes;

    Journal()
    {
        for (int p = 1; p <= 32; ++p)
            draw.push_back({p, QStringLiteral("Сидоренко-Ёлкин Пётр %1").arg(p),
                            QStringLiteral("Клуб %1").arg(p % 8), p <= 8 ? p : 0});
        for (int d = 0; d < 1000; ++d)
            store::appendDraw(path, QDateTime::currentDateTime(), 32, draw);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    void restore() const
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
};

// Made once: a thousand appends take a while.
Journal &journal()
{
    static Journal j;
    return j;
}

void BM_JournalAppend(benchmark::State &state)
{
    Journal &j = journal();
    for (auto _ : state) {
        state.PauseTiming();
        j.restore();
        state.ResumeTiming();
        if (store::appendDraw(j.path, QDateTime::currentDateTime(), 32, j.draw) != 1001)
            state.SkipWithError("not the 1001st draw");
    }
    state.counters["bytes"] = double(j.bytes.size());
}
BENCHMARK(BM_JournalAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JournalRewriteFloor(benchmark::State &state)
{
    Journal &j = journal();
    j.restore();
    const QString copy = j.dir.filePath(QStringLiteral("floor.csv"));
    for (auto _ : state)
        durableRewrite(j.path, copy);
    state.counters["bytes"] = double(j.bytes.size());
}
BENCHMARK(BM_JournalRewriteFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void printTeamRatios(const RatioReporter &reporter)
{
    const double command = reporter.time("BM_Draw32Into32/real_time");
    const double withoutTeams = reporter.time("BM_DrawCommandNoTeamShared/real_time");
    const double withTeams = reporter.time("BM_DrawCommandEightTeams/real_time");
    if (withoutTeams > 0 && withTeams > 0) {
        std::printf("\nthe draw command, 32 participants into 32 places, the shipped tables:\n"
                    "each in a club of its own (the draw without teams): %.2f ms\n"
                    "in 8 teams of 4 (the draw with teams): %.2f ms\n"
                    "ratio %.2f (goal at most 5)\n",
                    withoutTeams, withTeams, withTeams / withoutTeams);
    }
    const double seeded = reporter.time("BM_DrawCommandSeedsAndTeams/real_time");
    if (withoutTeams > 0 && seeded > 0) {
        std::printf("in 8 teams of 4 with 8 seeds (the bracket draw): %.2f ms\n"
                    "ratio %.2f against the draw without teams (goal at most 5)\n",
                    seeded, seeded / withoutTeams);
    }
    const double plain = reporter.time("BM_DrawWithoutTeams32Into32/real_time");
    const double teams = reporter.time("BM_DrawWithTeams/0/real_time");
    if (plain > 0 && teams > 0) {
        std::printf("\n32 participants into 32 places in memory, without teams: %.3f us\n"
                    "the same in 8 teams of 4, the core of the draw with teams: %.3f us\n"
                    "ratio %.1f\n",
                    plain, teams, teams / plain);
    }
    if (command > 0 && teams > 0) {
        // The command with teams does the same table work and store cycle, and the core besides.
        std::printf("the command with teams against the command without, estimated: %.3f\n",
                    (command + teams / 1000) / command);
    }
    const double bracket = reporter.time("BM_DrawBracket/0/real_time");
    if (plain > 0 && bracket > 0) {
        std::printf("the same with 8 seeds, the core of the bracket draw: %.3f us, ratio %.1f\n",
                    bracket, bracket / plain);
    }
    const double append = reporter.time("BM_JournalAppend/real_time");
    const double floor = reporter.time("BM_JournalRewriteFloor/real_time");
    if (append > 0 && floor > 0) {
        std::printf("\na draw of 32 appended to a journal of 1000: %.2f ms\n"
                    "its floor, read + write + flush + rename: %.2f ms\nratio %.2f\n",
                    append, floor, append / floor);
    }
    double slowest = 0;
    size_t which = 0;
    for (size_t i = 0; i < std::size(teamMixes); ++i) {
        const double t = reporter.time("BM_DrawWithTeams/" + std::to_string(i) + "/real_time");
        if (t > slowest) {
            slowest = t;
            which = i;
        }
    }
    if (slowest > 0)
        std::printf("slowest mix: %s, %.1f us\n", teamMixes[which].name, slowest);
}

} // namespace

int main(int argc, char **argv)
{
    return benchmarkMain<QGuiApplication>(argc, argv, [](const RatioReporter &reporter) {
        const auto small = reporter.times.find("BM_Draw32Into32/real_time");
        const auto large = reporter.times.find("BM_Draw100000Into32/real_time");
        if (small != reporter.times.end() && large != reporter.times.end() && small->second > 0) {
            std::printf("\ndraw of 32 into 32 with its store cycle: %.2f ms\n"
                        "draw of 100000 into 32, stopping at the message: %.2f ms\n"
                        "ratio %.2f\n",
                        small->second, large->second, large->second / small->second);
        }
        printTeamRatios(reporter);
    });
}
