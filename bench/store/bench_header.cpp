// The header text as the operator waits for it, in the real window on the tables the program
// ships: a draw of 8 participants into 8 places (the command with its store cycle, until the
// window has laid out and painted what it shows) and the start (the window shown and activated,
// its store opened, the header laid out and painted), each with a Header.rtf just under the
// limits as the program writes it (about 1 MB in paragraphs of 9,999 characters, or of empty
// paragraphs) against the same with a one-line header, in the same run. A cycle that finds the
// header file as it left it lays nothing out again: the draw's goal is at most 1.5 times. The
// start lays the header out once: what it costs above the one-line start is set against one load
// of the file into an editor of the header editor's size and font, laid out there (goal: about
// 1, where twice the work would be 2). Prints the ratios.
#include "app/main_form.h"
#include "bench_main.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf/table_snapshot.h"
#include "draw/random.h"
#include "quiet_window_ui.h"
#include "ratio_reporter.h"
#include "rtf/rtf.h"
#include "store/store.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace lotdraw;

namespace {

enum Header { OneLine = 0, LongParagraphs = 1, EmptyParagraphs = 2 };

// The boxes of the window, counted and answered at once.
// The header text: one line; or as many paragraphs as the file the program writes for them holds
// under 1 MB, of 9,999 characters each (of letters that RTF writes as they are: the most
// characters a header can have) or empty.
QTextDocument *makeHeader(Header kind)
{
    auto *doc = new QTextDocument;
    if (kind == OneLine) {
        doc->setPlainText(QStringLiteral("Первенство области по дзюдо среди юношей"));
        return doc;
    }
    QString paragraph;
    if (kind == LongParagraphs) {
        while (paragraph.size() < 9999)
            paragraph += QStringLiteral("Regional judo championship for boys and girls. ");
        paragraph.truncate(9999);
    }
    // Grown by halves of what is left, so that the file is sized in a few writes.
    qsizetype count = 1;
    for (;;) {
        doc->setPlainText(QStringList(count, paragraph).join(QLatin1Char('\n')));
        const qint64 size = rtf::writeRtf(*doc).size();
        const qint64 each = std::max<qint64>(1, size / count);
        const qint64 room = (store::kMaxHeaderFileBytes - size) / each;
        if (room < 1)
            return doc;
        count += std::max<qint64>(1, room / 2);
    }
}

// The shipped tables (which hold TEAM), with 8 participants written into the list by the table
// engine, and the header written by the program's writer; then the window open on them.
struct World {
    QTemporaryDir dir;
    QuietWindowUi ui;
    std::unique_ptr<app::TMainForm> form;
    qint64 headerBytes = 0;
    int headerBlocks = 0;

    explicit World(Header kind)
    {
        ui.echo = true;
        for (const char *table : {"sort.dbf", "name.dbf"})
            QFile::copy(QStringLiteral(LOTDRAW_SHIPPED_DATA_DIR "/") + table, dir.filePath(table));
        for (const char *table : {"sort.dbf", "name.dbf"})
            QFile::setPermissions(dir.filePath(table), QFile::ReadOwner | QFile::WriteOwner);
        dbf::DbfTable list;
        dbf::participant::bindFields(list);
        list.setTableName(dir.filePath("name.dbf"));
        list.setExclusive(true);
        list.open();
        for (int i = 1; i <= 8; ++i) {
            list.append();
            list.setFieldText(dbf::participant::kFio, QStringLiteral("Участник %1").arg(i));
            list.setFieldInt(dbf::participant::kPlace, i);
            list.post();
        }
        list.close();
        QDir::setCurrent(dir.path()); // the header text lives here
        const std::unique_ptr<QTextDocument> header(makeHeader(kind));
        rtf::saveFile(store::kHeaderFile, *header);
        headerBytes = QFileInfo(store::kHeaderFile).size();
        headerBlocks = header->blockCount();
        start();
        form->ToolButton12->click(); // 8 places, with its store cycle
        settle();
    }
    void start()
    {
        form = showWindow(ui, dir.path());
        settle();
    }
    // Until the window has handled what the command left it: its events, the whole layout of the
    // header editor, and a paint of the window.
    void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        (void)form->RichEdit1->document()->documentLayout()->documentSize();
        form->repaint();
        QApplication::processEvents();
    }
    bool holdsItsHeader() const
    {
        return form->RichEdit1->document()->blockCount() == headerBlocks &&
               form->store().AT1.active() && form->store().AT2.active();
    }
    int placed() const
    {
        const auto sheet = dbf::TableSnapshot::read(dir.filePath("sort.dbf"));
        int names = 0;
        for (int r = 0; r < sheet.rowCount(); ++r)
            names += sheet.text(r, sheet.fieldIndex(dbf::participant::kFio)).isEmpty() ? 0 : 1;
        return names;
    }
};

std::map<int, std::unique_ptr<World>> worlds;

World &world(Header kind)
{
    auto &w = worlds[kind];
    if (!w)
        w = std::make_unique<World>(kind);
    QDir::setCurrent(w->dir.path());
    QApplication::setActiveWindow(w->form.get());
    w->settle();
    return *w;
}

void BM_DrawWithHeader(benchmark::State &state)
{
    World &w = world(Header(state.range(0)));
    bool allPlaced = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.form->ToolButton12->click(); // a fresh sheet of 8 free places
        w.settle();
        state.ResumeTiming();
        w.form->ToolButton4->click(); // "Жеребьевка..."
        w.settle();
        state.PauseTiming();
        allPlaced = allPlaced && w.placed() == 8;
        state.ResumeTiming();
    }
    if (!allPlaced || w.ui.boxes() != 0 || !w.holdsItsHeader())
        state.SkipWithError(
            "the draw did not place everyone, or the header is not the one written");
    state.counters["header_bytes"] = double(w.headerBytes);
}

void BM_StartWithHeader(benchmark::State &state)
{
    World &w = world(Header(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        w.form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        w.start();
    }
    if (w.ui.boxes() != 0 || !w.holdsItsHeader())
        state.SkipWithError("the window did not start with the header written");
    state.counters["header_bytes"] = double(w.headerBytes);
}

// One load of the header file as the store makes it, into an editor like the window's, laid out
// to its end.
void BM_LoadHeaderOnce(benchmark::State &state)
{
    World &w = world(Header(state.range(0)));
    QTextEdit edit;
    edit.setFont(w.form->RichEdit1->font());
    edit.resize(w.form->RichEdit1->size());
    edit.show();
    QTextDocument &to = *edit.document();
    to.setUndoRedoEnabled(false);
    for (auto _ : state) {
        QTextDocument loaded;
        rtf::loadFile(store::kHeaderFile, loaded);
        to.clear();
        QTextCursor(&to).insertFragment(QTextDocumentFragment(&loaded));
        benchmark::DoNotOptimize(to.documentLayout()->documentSize());
    }
    if (to.blockCount() != w.headerBlocks)
        state.SkipWithError("the editor does not hold the header written");
}

BENCHMARK(BM_DrawWithHeader)
    ->Arg(OneLine)
    ->Arg(LongParagraphs)
    ->Arg(EmptyParagraphs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StartWithHeader)
    ->Arg(OneLine)
    ->Arg(LongParagraphs)
    ->Arg(EmptyParagraphs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadHeaderOnce)
    ->Arg(LongParagraphs)
    ->Arg(EmptyParagraphs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void printRatios(const RatioReporter &r, const char *what, const std::string &name, double goal)
{
    const double small = r.time(name + "/0/real_time");
    if (small <= 0)
        return;
    std::printf("%s, one-line header: %.2f ms\n", what, small);
    const std::pair<Header, const char *> kinds[] = {
        {LongParagraphs, "paragraphs of 9,999 characters"}, {EmptyParagraphs, "empty paragraphs"}};
    for (const auto &[kind, name_] : kinds) {
        const double large = r.time(name + "/" + std::to_string(int(kind)) + "/real_time");
        const World *w = worlds[kind].get();
        if (large <= 0 || !w)
            continue;
        std::printf("  %d %s, %lld bytes: %.2f ms, ratio %.2f", w->headerBlocks, name_,
                    static_cast<long long>(w->headerBytes), large, large / small);
        if (goal > 0)
            std::printf(" (goal at most %.1f)", goal);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    return benchmarkMain<QApplication>(argc, argv, [](const RatioReporter &reporter) {
        std::printf("\n");
        printRatios(reporter, "draw of 8 into 8 places with its store cycle", "BM_DrawWithHeader",
                    1.5);
        printRatios(reporter, "start to the window laid out and painted", "BM_StartWithHeader", 0);
        // What the header adds to the start, against one load and layout of it.
        const double oneLine = reporter.time("BM_StartWithHeader/0/real_time");
        for (const Header kind : {LongParagraphs, EmptyParagraphs}) {
            const QByteArray arg = "/" + QByteArray::number(int(kind)) + "/real_time";
            const double start = reporter.time(("BM_StartWithHeader" + arg).toStdString());
            const double once = reporter.time(("BM_LoadHeaderOnce" + arg).toStdString());
            if (oneLine > 0 && start > 0 && once > 0)
                std::printf(
                    "the start's header, %s: %.2f ms above one line; one load laid out %.2f "
                    "ms; ratio %.2f (goal about 1: laid out once)\n",
                    kind == LongParagraphs ? "long paragraphs" : "empty paragraphs",
                    start - oneLine, once, (start - oneLine) / once);
        }
        std::fflush(stdout);
        worlds.clear();
    });
}
