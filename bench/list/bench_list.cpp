// The list commands on a list of 100,000 participants, each against the durable floor of the
// same file (read it, write it to a new file, fsync, rename, fsync the folder) measured in the
// same process and run: deleting one participant (the pack and renumbering of
// renumberAfterDelete), saving and loading, as a table and as CSV; and loading a CSV list of
// 1,000,000 participants, in a folder and store of its own. Prints the ratios and each command's
// peak memory at the end.
//
// The files are the operator's: the program's own tables as they ship (with the team field),
// filled through the table's own write, each participant in one of 50 clubs; the CSV files are
// those the program's save writes from them (number, name and team).
//
// The list's PLACE is four digits wide, so numbering stops at 9999: the list is made with the
// numbers 1..9999 and blanks after them, and each deletion renumbers as far as the field allows
// (the first one says so once), which is the work being measured.
#include "common/error.h"
#include "dbf/create_table.h"
#include "durable_floor.h"
#include "list/file/list_file.h"
#include "list/list_commands.h"
#include "quiet_ui.h"
#include "ratio_reporter.h"
#include "sample_list.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace lotdraw;

namespace {

constexpr int kParticipants = 100000;
constexpr int kMillion = 1000000;

// A list past the number field's reach is told so; any other message is a failure.
struct ListUi : QuietStoreUi {
    ListUi() { expected = QStringLiteral("Номер участника"); }
    void answerWith(const QString &path) { fileAnswer = FileAnswer{path, list::kTableFilter}; }
};

struct World {
    QTemporaryDir dir;
    QTextDocument header;
    store::Store store{header};
    ListUi ui;

    QString path(const QString &name) const { return dir.filePath(name); }
};

World *g_world = nullptr;
World *g_million = nullptr;

constexpr int kClubs = 50;

// The CSV of a million participants as the program saves it: the shipped tables filled, then the
// list saved by the save command.
bool writeMillionCsv(const QString &path)
{
    World maker;
    writeShippedTables(maker.dir.path(), kMillion, kClubs);
    maker.store.setExecutableDirForTesting(maker.dir.path());
    store::OpenStore(maker.store, maker.ui);
    maker.ui.answerWith(path);
    list::saveList(maker.store, maker.ui);
    store::CloseStore(maker.store, maker.ui);
    return !maker.ui.failed && QFile::exists(path);
}

// Whether a CSV the benchmark loads is one the program writes for a list with teams: its titles
// are those of the three columns.
bool holdsThreeColumns(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readLine().trimmed().count(';') == 2;
}

void floorOf(benchmark::State &state, const QString &name)
{
    const QString source = g_world->path(name);
    const QString target = g_world->path("floor-target");
    for (auto _ : state)
        durableRewrite(source, target);
}

void BM_FloorList(benchmark::State &state)
{
    floorOf(state, "name.dbf");
}

void BM_FloorCsv(benchmark::State &state)
{
    floorOf(state, "saved.csv");
}

void BM_FloorCsvMillion(benchmark::State &state)
{
    const QString source = g_million->path("million.csv");
    const QString target = g_million->path("floor-target");
    for (auto _ : state)
        durableRewrite(source, target);
}

void deleteOne()
{
    dbf::DbfTable &list = g_world->store.AT2;
    list.go(list.recordCount() / 2);
    try {
        list.deleteRecord(); // renumberAfterDelete packs and renumbers
    } catch (const Error &) {
        // Said once: numbers past 9999 do not fit the field; see the top of this file.
    }
}

void BM_DeleteOne(benchmark::State &state)
{
    for (auto _ : state)
        deleteOne();
    state.counters["participants"] = g_world->store.AT2.recordCount();
}

void save(const QString &name)
{
    World &w = *g_world;
    w.ui.answerWith(w.path(name));
    list::saveList(w.store, w.ui);
}

void load(const QString &name)
{
    World &w = *g_world;
    w.ui.answerWith(w.path(name));
    list::loadList(w.store, w.ui);
}

void loadMillion()
{
    World &w = *g_million;
    w.ui.answerWith(w.path("million.csv"));
    list::loadList(w.store, w.ui);
}

void BM_LoadCsvMillion(benchmark::State &state)
{
    for (auto _ : state)
        loadMillion();
    const dbf::DbfTable &list = g_million->store.AT2;
    if (g_million->ui.failed || list.recordCount() != kMillion ||
        list.fieldIndex(dbf::participant::kTeam) < 0 ||
        list.fieldText(dbf::participant::kTeam).isEmpty())
        state.SkipWithError("the command failed, or the list has no teams");
}

void measure(benchmark::State &state, void (*command)(const QString &), const QString &name)
{
    for (auto _ : state)
        command(name);
    const dbf::DbfTable &list = g_world->store.AT2;
    if (g_world->ui.failed || list.recordCount() < kParticipants - 1000 ||
        list.fieldIndex(dbf::participant::kTeam) < 0)
        state.SkipWithError("the command failed, or the list has no teams");
    if (name.endsWith(QStringLiteral(".csv")) && !holdsThreeColumns(g_world->path(name)))
        state.SkipWithError("the CSV is not the three columns the program writes");
}

void BM_Save(benchmark::State &state)
{
    measure(state, save, "saved.dbf");
}
void BM_Load(benchmark::State &state)
{
    measure(state, load, "saved.dbf");
}
void BM_SaveCsv(benchmark::State &state)
{
    measure(state, save, "saved.csv");
}
void BM_LoadCsv(benchmark::State &state)
{
    measure(state, load, "saved.csv");
}

// Registered in this order: the CSV floor needs the CSV saved first.
BENCHMARK(BM_FloorList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorCsvMillion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCsvMillion)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each benchmark is run a few times (see main) and its median kept: the floor's flush to the disk
// varies from one run to the next.
class MedianReporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "median")
                times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
};

void printRatio(const RatioReporter &r, const char *what, const char *ours, const char *floor,
                double goal, long peak, qint64 fileSize)
{
    const double a = r.time(std::string(ours) + "/real_time");
    const double b = r.time(std::string(floor) + "/real_time");
    if (a <= 0 || b <= 0)
        return;
    const QByteArray goalText =
        goal > 0 ? QByteArray("goal ") + QByteArray::number(goal, 'f', 1) : QByteArray("no goal");
    std::printf("%-32s %8.2f ms  floor %6.2f ms  ratio %5.2f (%s)  peak memory %5.2f x file\n",
                what, a, b, a / b, goalText.constData(), double(peak) / double(fileSize));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Five runs of each, their medians reported, unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::strstr(a, "--benchmark_repetitions"); })) {
        args.push_back(repetitions);
        args.push_back(aggregates);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    auto world = std::make_unique<World>();
    g_world = world.get();
    QDir::setCurrent(world->dir.path()); // the header text is written here
    writeShippedTables(world->dir.path(), kParticipants, kClubs);
    world->store.setExecutableDirForTesting(world->dir.path());
    list::installListEvents(world->store);
    store::OpenStore(world->store, world->ui);
    if (!world->store.AT2.active())
        return 1;

    auto million = std::make_unique<World>();
    g_million = million.get();
    if (!writeMillionCsv(million->path("million.csv")) ||
        !holdsThreeColumns(million->path("million.csv")))
        return 1;
    writeShippedTables(million->dir.path(), 0);
    million->store.setExecutableDirForTesting(million->dir.path());
    store::OpenStore(million->store, million->ui);
    if (!million->store.AT2.active())
        return 1;

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Each command once more, for the peak of its memory above what the program held before.
    const qint64 tableSize = QFile(world->path("saved.dbf")).size();
    const qint64 csvSize = QFile(world->path("saved.csv")).size();
    const long floorPeak = peakMemoryAbove(
        [&] { durableRewrite(world->path("name.dbf"), world->path("floor-target")); });
    const long deletePeak = peakMemoryAbove(deleteOne);
    const long savePeak = peakMemoryAbove([] { save("saved.dbf"); });
    const long loadPeak = peakMemoryAbove([] { load("saved.dbf"); });
    const long saveCsvPeak = peakMemoryAbove([] { save("saved.csv"); });
    const long loadCsvPeak = peakMemoryAbove([] { load("saved.csv"); });
    const qint64 millionSize = QFile(million->path("million.csv")).size();
    const long loadMillionPeak = peakMemoryAbove(loadMillion);

    std::printf("\n%d participants, list file %lld bytes, CSV %lld bytes. Each command against the "
                "durable floor of its file (read, write a new file, fsync, rename, fsync the "
                "folder) in this run.\n"
                "%s\n",
                kParticipants, tableSize, csvSize, warmCacheNote());
    std::printf("the floor itself: peak memory %.2f x file\n",
                double(floorPeak) / double(tableSize));
    printRatio(reporter, "delete one (pack and renumber)", "BM_DeleteOne", "BM_FloorList", 1.5,
               deletePeak, tableSize);
    printRatio(reporter, "save as a table", "BM_Save", "BM_FloorList", 1.5, savePeak, tableSize);
    printRatio(reporter, "load a table", "BM_Load", "BM_FloorList", 2.0, loadPeak, tableSize);
    printRatio(reporter, "save as CSV", "BM_SaveCsv", "BM_FloorCsv", 0, saveCsvPeak, csvSize);
    printRatio(reporter, "load CSV", "BM_LoadCsv", "BM_FloorCsv", 3.0, loadCsvPeak, csvSize);
    std::printf("\n%d participants as CSV, %lld bytes, against the floor of that file:\n", kMillion,
                millionSize);
    printRatio(reporter, "load CSV", "BM_LoadCsvMillion", "BM_FloorCsvMillion", 3.0,
               loadMillionPeak, millionSize);
    std::printf("\nmessages (the place limit) %d and %d, questions %d and %d\n", world->ui.messages,
                million->ui.messages, world->ui.questions, million->ui.questions);
    store::CloseStore(million->store, million->ui);
    store::CloseStore(world->store, world->ui);
    benchmark::Shutdown();
    return 0;
}
