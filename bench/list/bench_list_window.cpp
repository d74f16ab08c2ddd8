// Loading and saving a list of 1,000,000 participants as CSV in the real window, as the operator
// waits for it: the load button with its file dialog answered, until the window has painted the
// list, and the save button likewise; each against the durable floor of the same CSV (read it,
// write it to a new file, fsync, rename, fsync the folder) measured in the same process and run.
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
#include "ratio_reporter.h"
#include "sample_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>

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
        form = std::make_unique<app::TMainForm>(ui);
        form->store().setExecutableDirForTesting(dir.path());
        form->show();
        QApplication::setActiveWindow(form.get());
        if (!QTest::qWaitForWindowActive(form.get()))
            std::fprintf(stderr, "the window did not become active\n");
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

void BM_Floor(benchmark::State &state)
{
    const QString source = g_world->path(QString::fromLatin1(kFiles[state.range(0) - 2]));
    for (auto _ : state)
        durableRewrite(source, g_world->path("floor-target"));
}

void load(int columns)
{
    g_world->press(g_world->form->ToolButton16, QString::fromLatin1(kFiles[columns - 2]));
}

void BM_Load(benchmark::State &state)
{
    const int columns = int(state.range(0));
    for (auto _ : state)
        load(columns);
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

void BM_FloorSaved(benchmark::State &state)
{
    for (auto _ : state)
        durableRewrite(g_world->path("saved.csv"), g_world->path("floor-target"));
}

void BM_Save(benchmark::State &state)
{
    load(3);
    for (auto _ : state)
        save();
    if (g_world->form->store().AT2.recordCount() != kMillion ||
        !readQuickly(g_world->path("saved.csv"), 3))
        state.SkipWithError("the save did not write the three columns of the list");
}

BENCHMARK(BM_Floor)->DenseRange(2, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->DenseRange(2, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorSaved)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatio(const RatioReporter &r, const std::string &what, const std::string &ours,
                const std::string &floor, double goal, const char *memory)
{
    const double a = r.time(ours + "/real_time");
    const double b = r.time(floor + "/real_time");
    if (a <= 0 || b <= 0)
        return;
    std::printf("%-34s %8.2f ms  floor %6.2f ms  ratio %5.2f (goal %.1f)%s\n", what.c_str(), a, b,
                a / b, goal, memory);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Seven runs of each, taking turns with the others, their medians reported, unless the
    // command line says otherwise: the flush to the disk that the floor waits for varies from
    // one moment to the next, and so falls on the floor and the commands alike.
    std::vector<char *> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=7";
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

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Each load once more, for the peak of its memory above what the program held before.
    std::printf("\n%d participants through the window, each against the durable floor of its "
                "file (read, write a new file, fsync, rename, fsync the folder) in this run.\n"
                "%s\n",
                kMillion, warmCacheNote());
    for (int columns = 2; columns <= 4; ++columns) {
        const QString file = world->path(QString::fromLatin1(kFiles[columns - 2]));
        const double size = double(QFile(file).size());
        const long peak = peakMemoryAbove([&] { load(columns); });
        char memory[96];
        std::snprintf(memory, sizeof memory, "  peak memory %.2f x file (goal 2.0), file %.0f MB",
                      double(peak) / size, size / 1e6);
        const std::string n = std::to_string(columns);
        printRatio(reporter, "load CSV of " + n + " columns", "BM_Load/" + n, "BM_Floor/" + n, 2.5,
                   memory);
    }
    printRatio(reporter, "save as CSV (3 columns)", "BM_Save", "BM_FloorSaved", 2.0, "");
    if (!world->ui.boxes.isEmpty())
        std::printf("\nthe window said: %s\n", qPrintable(world->ui.boxes.first()));
    world->form.reset();
    benchmark::Shutdown();
    return 0;
}
