// The grids as the operator waits for them, in the real window on the tables the program ships:
// a cursor move to the last row of the list (Ctrl+End, until the window has painted) and a draw
// into a sheet of 8 places (the command with its store cycle, until the window has painted),
// each on a list of 1,000,000 participants against the same on an empty list and on a list of
// 100 (longer than the grid shows, so that the move scrolls and the draw fills the sheet as on
// the long one), in the same run. Nothing a move or a draw does may grow with the rows: the goal
// is the long list within 1.1 times the list of 100. Prints the ratios, of the medians when run
// with --benchmark_repetitions (the machine's load wanders; add
// --benchmark_enable_random_interleaving=true).
//
// With teams, participant i is in club i mod 4: the 8 placed share their clubs two by two, so the
// draw with teams runs, which the benchmark checks at every draw.
#include "app/main_form.h"
#include "bench_main.h"
#include "draw/team_draw.h"
#include "grid/data_grid.h"
#include "quiet_window_ui.h"
#include "ratio_reporter.h"
#include "sample_list.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace lotdraw;

namespace {

constexpr int kLong = 1000000;
constexpr int kShort = 100;

// A program folder with a sheet of 8 places and a list of `participants`, and the window open on
// it.
struct World {
    QTemporaryDir dir;
    QuietWindowUi ui;
    std::unique_ptr<app::TMainForm> form;

    World(int participants, bool teams)
    {
        QDir::setCurrent(dir.path()); // the header text is written here
        writeShippedTables(dir.path(), participants, teams ? 4 : 0);
        form = showWindow(ui, dir.path());
        form->ToolButton12->click(); // 8 places
        settle();
        form->RxDBGrid2->setFocus();
        settle();
    }
    // Until the window has handled what the command left it, painting included, and has let go
    // of the widgets it dropped, as the running event loop does.
    void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), k, m);
        settle();
    }
};

// Made once for each size, with or without teams, and gone before the application is.
std::map<std::pair<int, bool>, std::unique_ptr<World>> worlds;

World &world(int participants, bool teams = false)
{
    auto &w = worlds[{participants, teams}];
    if (!w)
        w = std::make_unique<World>(participants, teams);
    QDir::setCurrent(w->dir.path());
    QApplication::setActiveWindow(w->form.get());
    w->form->RxDBGrid2->setFocus();
    w->settle();
    return *w;
}

void BM_MoveToLast(benchmark::State &state)
{
    World &w = world(int(state.range(0)));
    const int rows = w.form->store().AT2.recordCount();
    for (auto _ : state) {
        w.key(Qt::Key_End, Qt::ControlModifier);
        state.PauseTiming();
        if (w.form->store().AT2.recNo() != rows)
            state.SkipWithError("the cursor is not on the last row");
        w.key(Qt::Key_Home, Qt::ControlModifier);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}

void draw(benchmark::State &state, bool teams)
{
    World &w = world(int(state.range(0)), teams);
    const bool anyone = state.range(0) > 0;
    const draw::TeamDrawCounts before = draw::teamDrawCounts();
    qint64 draws = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.form->ToolButton12->click(); // a fresh sheet of 8 free places
        w.settle();
        w.ui.forget();
        state.ResumeTiming();
        w.form->ToolButton4->click();
        w.settle();
        ++draws;
    }
    // The long list fills the sheet and stops at the message; the empty one places nobody and
    // says so.
    if (w.ui.boxes() != 1)
        state.SkipWithError("the draw did not end as it should");
    const draw::TeamDrawCounts after = draw::teamDrawCounts();
    if (after.runs - before.runs != (teams && anyone ? draws : 0) || after.greedy != before.greedy)
        state.SkipWithError(teams ? "the draw with teams did not run" : "a draw with teams ran");
    state.counters["rows"] = double(state.range(0));
}

void BM_Draw(benchmark::State &state)
{
    draw(state, false);
}

// The same with the team field, the participants in 4 clubs: the draw that keeps teams apart.
void BM_DrawTeams(benchmark::State &state)
{
    draw(state, true);
}

BENCHMARK(BM_MoveToLast)
    ->Arg(0)
    ->Arg(kShort)
    ->Arg(kLong)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Draw)->Arg(0)->Arg(kShort)->Arg(kLong)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DrawTeams)
    ->Arg(0)
    ->Arg(kShort)
    ->Arg(kLong)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// `emptyNote` says what the empty list does differently, if anything.
void printRatio(const RatioReporter &r, const char *what, const std::string &name,
                const char *emptyNote = "")
{
    auto time = [&](int rows) { return r.time(name + "/" + std::to_string(rows) + "/real_time"); };
    const double full = time(kLong);
    if (full <= 0)
        return;
    std::printf("%s, %d rows: %.1f us\n", what, kLong, full);
    for (const int rows : {0, kShort}) {
        if (time(rows) > 0)
            std::printf("  against %d rows%s: %.1f us, ratio %.2f\n", rows,
                        rows == 0 ? emptyNote : "", time(rows), full / time(rows));
    }
}

} // namespace

int main(int argc, char **argv)
{
    return benchmarkMain<QApplication>(argc, argv, [](const RatioReporter &reporter) {
        std::printf("\n");
        printRatio(reporter, "cursor move to the last row", "BM_MoveToLast");
        // An empty list has nobody to place: the draw says so and runs no store cycle.
        const char *nobody = " (nobody to place, no store cycle)";
        printRatio(reporter, "draw into 8 places with its store cycle", "BM_Draw", nobody);
        printRatio(reporter, "the same with teams in 4 clubs, the draw with teams", "BM_DrawTeams",
                   nobody);
        std::fflush(stdout);
        worlds.clear();
    });
}
