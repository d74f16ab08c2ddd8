#pragma once

#include "report/report_ui.h"

#include <QString>
#include <chrono>
#include <cstdio>

// The report's windows for benchmarks: boxes go to the error output, the preview returns at once,
// noting when it opened.
struct QuietReportUi : lotdraw::report::ReportUi {
    std::chrono::steady_clock::time_point previewAt;
    int previews = 0;

    void errorBox(const QString &caption, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    void progressStart(const QString &, int) override {}
    bool progressStep(int, const QString &) override { return true; }
    void progressEnd() override {}
    void showPreparedReport(lotdraw::report::Report &) override
    {
        previewAt = std::chrono::steady_clock::now();
        ++previews;
    }
};
