// Loading and writing RTF documents, timed by Google Benchmark.
//
//   rtf_bench <file.rtf>... [benchmark options]
//
// For each file: Load/<name> is loadFile into a QTextDocument (file read included, as for any
// other program that reads the file), Write/<name> is writeRtf of the loaded document.
#include "rtf/rtf.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // Splits the command line: `rtf_bench a.rtf --benchmark_filter=Load` leaves the program name
    // and the option here and a.rtf in `files`. The program name stays first because
    // benchmark::Initialize expects an argv layout.
    std::vector<char *> rest{argv[0]};
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            rest.push_back(argv[i]);
        else
            files.push_back(QString::fromLocal8Bit(argv[i]));
    }
    // Keeps the loaded documents alive until the benchmarks have run, as the Write lambdas hold
    // plain pointers to them. Growing the vector moves the unique_ptrs, not the documents, so
    // those pointers stay valid.
    std::vector<std::unique_ptr<QTextDocument>> docs;
    for (const QString &file : files) {
        const std::string name = QFileInfo(file).fileName().toStdString();
        // Only registered here and run after the loop has ended, hence the capture of `file` by
        // value.
        benchmark::RegisterBenchmark(("Load/" + name).c_str(),
                                     [file](benchmark::State &state) {
                                         for (auto _ : state) {
                                             // A new document for each iteration, so no load meets
                                             // the contents of the last; creating and destroying
                                             // it is part of the time.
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
        // Loaded once, outside the timed code, so Write measures the writing alone.
        lotdraw::rtf::loadFile(file, *docs.back());
        const QTextDocument *doc = docs.back().get();
        benchmark::RegisterBenchmark(("Write/" + name).c_str(),
                                     [doc](benchmark::State &state) {
                                         // Counts the RTF produced, whose size may differ from
                                         // that of the file read; the throughput of Write refers
                                         // to this output.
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
    // Initialize has taken out the options it knows and lowered n; anything left after the program
    // name is reported and ends the run.
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
