#pragma once

#include "ratio_reporter.h"

#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <functional>

// The main of a benchmark program that makes windows or paints: the offscreen platform unless
// the environment names another, the application (`App`, QGuiApplication or QApplication), the
// benchmarks the command line asks for, then `afterwards` with their times, for the ratios.
template <typename App>
int benchmarkMain(int argc, char **argv,
                  const std::function<void(const RatioReporter &)> &afterwards = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (afterwards)
        afterwards(reporter);
    benchmark::Shutdown();
    return 0;
}
