// Loading and writing RTF documents, timed by Google Benchmark.
//
//   rtf_bench <file.rtf>... [benchmark options]
//
// For each file: Load/<name> is the load as the operator waits for it at the start: loadFile into
// a document of its own (file read included), its content put into a header editor of the
// window's size, and laid out there to its end; Read/<name> is loadFile alone; Write/<name> is
// writeRtf of the loaded document.
#include "rtf/rtf.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The header editor as the window has it: 385 by 49 pixels.
QTextEdit &headerEditor()
{
    static QTextEdit *edit = [] {
        auto *e = new QTextEdit;
        e->resize(385, 49);
        e->show();
        return e;
    }();
    return *edit;
}

// What the store does with a header it has read: the editor's content replaced in one step.
void loadIntoEditor(const QString &file)
{
    QTextDocument loaded;
    lotdraw::rtf::loadFile(file, loaded);
    QTextDocument &to = *headerEditor().document();
    to.setUndoRedoEnabled(false);
    to.clear();
    QTextCursor(&to).insertFragment(QTextDocumentFragment(&loaded));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<char *> rest{argv[0]};
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            rest.push_back(argv[i]);
        else
            files.push_back(QString::fromLocal8Bit(argv[i]));
    }
    std::vector<std::unique_ptr<QTextDocument>> docs;
    for (const QString &file : files) {
        const std::string name = QFileInfo(file).fileName().toStdString();
        benchmark::RegisterBenchmark(
            ("Load/" + name).c_str(),
            [file](benchmark::State &state) {
                QTextDocument *shown = headerEditor().document();
                for (auto _ : state) {
                    loadIntoEditor(file);
                    benchmark::DoNotOptimize(shown->documentLayout()->documentSize());
                }
                // The editor holds the file and has laid it out to its last line.
                const QTextBlock last = shown->lastBlock();
                if (shown->characterCount() < QFileInfo(file).size() / 20 || !last.layout() ||
                    last.layout()->lineCount() == 0)
                    state.SkipWithError("the header editor did not lay the file out");
                state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
            })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Read/" + name).c_str(),
                                     [file](benchmark::State &state) {
                                         for (auto _ : state) {
                                             QTextDocument doc;
                                             lotdraw::rtf::loadFile(file, doc);
                                             benchmark::DoNotOptimize(doc.characterCount());
                                         }
                                         state.SetBytesProcessed(state.iterations() *
                                                                 QFileInfo(file).size());
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        docs.push_back(std::make_unique<QTextDocument>());
        lotdraw::rtf::loadFile(file, *docs.back());
        const QTextDocument *doc = docs.back().get();
        benchmark::RegisterBenchmark(("Write/" + name).c_str(),
                                     [doc](benchmark::State &state) {
                                         qint64 bytes = 0;
                                         for (auto _ : state) {
                                             const QByteArray rtf = lotdraw::rtf::writeRtf(*doc);
                                             bytes += rtf.size();
                                             benchmark::DoNotOptimize(rtf.constData());
                                         }
                                         state.SetBytesProcessed(bytes);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
