// Loading and saving a list of 1,000,000 participants as CSV in the real window, as the operator
// waits for it: the load button with its file dialog answered, until the window has painted the
// list, and the save button likewise; each against the durable floor of the same CSV (read it,
// write it to a new file, fsync, rename, fsync the folder) timed in turns with it, a pair at a
// time, in the same process and run.
// Prints the ratios and the load's peak memory against the file's size.
//
// The files are the program's own: the CSV that the save command writes of the shipped tables
// filled with the participants in 50 clubs (number, name and team), and the same list as the
// program's CSV writer makes it without the teams (number and name) and with seeds (number, name,
// team and seed). Each is checked to be one that the quick reader takes, which is the path
// measured.
#include "app/main_form.h"
#include "dbf/participant_record.h"
#include "durable_floor.h"
#include "list/file/csv_readers.h"
#include "list/file/list_file.h"
#include "list/list_commands.h"
#include "quiet_window_ui.h"
#include "sample_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace lotdraw;

namespace {

constexpr int kMillion = 1000000;
constexpr int kClubs = 50;
constexpr int kSeeded = 32; // the first participants have seeds, as a draw seeds a few

// The window's boxes and dialogs, answered at once: a file dialog with `answer`.
class AnsweringUi : public app::WindowUi {
public:
    QString answer;
    QStringList boxes;
    void showMessage(const QString &text) override { boxes << text; }
    bool askQuestion(const QString &text) override { return boxes << text, false; }
    std::optional<FileAnswer> askFile(const FileRequest &) override
    {
        return FileAnswer{answer, list::kCsvFilter};
    }
    void showError(const QString &text) override { boxes << text; }
    bool confirm(const QString &text) override { return boxes << text, false; }
};

struct World {
    QTemporaryDir dir;
    AnsweringUi ui;
    std::unique_ptr<app::TMainForm> form;

    QString path(const QString &name) const { return dir.filePath(name); }
    void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void open()
    {
        QDir::setCurrent(dir.path()); // the header text is written here
        form = showWindow(ui, dir.path());
        settle();
    }
    void press(QToolButton *button, const QString &file)
    {
        ui.answer = path(file);
        button->click();
        settle();
    }
};

World *g_world = nullptr;

const char *const kFiles[] = {"two.csv", "three.csv", "four.csv"};

// The three files, from the list the save command writes of the shipped tables.
bool writeFiles(World &w)
{
    World maker;
    writeShippedTables(maker.dir.path(), kMillion, kClubs);
    maker.open();
    maker.press(maker.form->ToolButton15, "three.csv");
    maker.form.reset();
    const QString three = maker.path("three.csv");
    if (!maker.ui.boxes.isEmpty() || !QFile::copy(three, w.path("three.csv")))
        return false;
    const list::Participants saved = list::ListFile::readCsv(three);
    list::Participants seeded;
    seeded.reserve(saved.size(), saved.size() * list::kFioWidth);
    for (qsizetype i = 0; i < saved.size(); ++i) {
        seeded.append(saved.storedName(i), saved.place(i));
        seeded.appendTeam(saved.storedTeam(i));
        seeded.appendSeed(i < kSeeded ? std::optional<int>(int(i) + 1) : std::nullopt);
    }
    using list::ListFile;
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(w.path(QString::fromLatin1(name)));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    return write("two.csv", ListFile::csvBytes(saved)) &&
           write("four.csv",
                 ListFile::csvBytes(seeded, ListFile::Teams::With, ListFile::Seeds::With));
}

// Whether the quick reader takes the file, and its titles are those of `columns` columns.
bool readQuickly(const QString &path, int columns)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype lineEnd = bytes.indexOf('\n');
    return lineEnd > 0 && bytes.first(lineEnd).count(';') == columns - 1 &&
           list::readOwnCsv(QByteArrayView(bytes).sliced(3)).has_value();
}

// Each command is timed in turns with the floor of its file, a pair at a time, so that both
// meet the disk as it is at that moment (its flush takes twice as long at one moment as at the
// next); the pairs' times and ratios are kept for the medians printed at the end.
struct Pairs {
    std::vector<double> ours;   // ms
    std::vector<double> floors; // ms
    std::vector<double> ratios;
};
std::map<std::string, Pairs> g_pairs;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Command>
void paired(benchmark::State &state, const std::string &name, const QString &floorFile,
            Command command)
{
    using Clock = std::chrono::steady_clock;
    Pairs &pairs = g_pairs[name];
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        durableRewrite(floorFile, g_world->path("floor-target"));
        const Clock::time_point between = Clock::now();
        command();
        const Clock::time_point end = Clock::now();
        const double floor = std::chrono::duration<double, std::milli>(between - start).count();
        const double ours = std::chrono::duration<double, std::milli>(end - between).count();
        state.SetIterationTime(ours / 1000);
        pairs.ours.push_back(ours);
        pairs.floors.push_back(floor);
        pairs.ratios.push_back(ours / floor);
    }
}

QString fileOf(int columns)
{
    return g_world->path(QString::fromLatin1(kFiles[columns - 2]));
}

void load(int columns)
{
    g_world->press(g_world->form->ToolButton16, QString::fromLatin1(kFiles[columns - 2]));
}

void BM_Load(benchmark::State &state)
{
    const int columns = int(state.range(0));
    paired(state, "load" + std::to_string(columns), fileOf(columns), [&] { load(columns); });
    const dbf::DbfTable &list = g_world->form->store().AT2;
    const bool teams = list.fieldIndex(dbf::participant::kTeam) >= 0 && list.recordCount() > 0 &&
                       !list.fieldText(dbf::participant::kTeam).isEmpty();
    if (list.recordCount() != kMillion || teams != (columns > 2))
        state.SkipWithError("the list was not loaded as the file holds it");
}

// The save of the list the three-column file loaded, to a file of its own.
void save()
{
    g_world->press(g_world->form->ToolButton15, "saved.csv");
}

void BM_Save(benchmark::State &state)
{
    load(3);
    paired(state, "save", g_world->path("saved.csv"), save);
    if (g_world->form->store().AT2.recordCount() != kMillion ||
        !readQuickly(g_world->path("saved.csv"), 3))
        state.SkipWithError("the save did not write the three columns of the list");
}

BENCHMARK(BM_Load)->DenseRange(2, 4)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseManualTime();

void printRatio(const std::string &what, const std::string &name, double goal, const char *memory)
{
    const Pairs &p = g_pairs[name];
    if (p.ratios.empty())
        return;
    std::printf("%-26s %8.2f ms  floor %6.2f ms  ratio %5.2f (goal %.1f, %zu pairs)%s\n",
                what.c_str(), median(p.ours), median(p.floors), median(p.ratios), goal,
                p.ratios.size(), memory);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Five runs of each, taking turns with the others, unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(),
                     [](const char *a) { return std::strstr(a, "--benchmark_repetitions"); })) {
        args.push_back(repetitions);
        args.push_back(aggregates);
        args.push_back(interleaving);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    auto world = std::make_unique<World>();
    g_world = world.get();
    if (!writeFiles(*world))
        return 1;
    for (int columns = 2; columns <= 4; ++columns) {
        if (!readQuickly(world->path(QString::fromLatin1(kFiles[columns - 2])), columns)) {
            std::fprintf(stderr, "%s is not one the quick reader takes\n", kFiles[columns - 2]);
            return 1;
        }
    }
    writeShippedTables(world->dir.path(), 0);
    world->open();
    load(3);
    save(); // the file the save's floor rewrites

    benchmark::RunSpecifiedBenchmarks();

    // Each load once more, for the peak of its memory above what the program held before.
    std::printf("\n%d participants through the window, each command against the durable floor of "
                "its file (read, write a new file, fsync, rename, fsync the folder) timed in turns "
                "with it in this run: the medians of the commands, of the floors and of the ratios "
                "of each pair.\n%s\n",
                kMillion, warmCacheNote());
    for (int columns = 2; columns <= 4; ++columns) {
        const double size = double(QFile(fileOf(columns)).size());
        const long peak = peakMemoryAbove([&] { load(columns); });
        char memory[96];
        std::snprintf(memory, sizeof memory, "  peak memory %.2f x file (goal 2.0), file %.0f MB",
                      double(peak) / size, size / 1e6);
        const std::string n = std::to_string(columns);
        printRatio("load CSV of " + n + " columns", "load" + n, 2.5, memory);
    }
    printRatio("save as CSV (3 columns)", "save", 2.0, "");
    if (!world->ui.boxes.isEmpty())
        std::printf("\nthe window said: %s\n", qPrintable(world->ui.boxes.first()));
    world->form.reset();
    benchmark::Shutdown();
    return 0;
}
