#pragma once

#include "report/report_ui.h"

#include <QString>
#include <chrono>
#include <cstdio>

// The report's windows for benchmarks: boxes go to the error output, dialogs are cancelled, the
// preview returns at once, noting when it opened.
struct QuietReportUi : lotdraw::report::ReportUi {
    std::chrono::steady_clock::time_point previewAt;
    int previews = 0;

    void errorBox(QWidget *, const QString &caption, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    void infoBox(QWidget *p, const QString &c, const QString &t) override { errorBox(p, c, t); }
    bool questionBox(QWidget *, const QString &, const QString &) override { return false; }
    void progressStart(QWidget *, const QString &, int) override {}
    bool progressStep(int, const QString &) override { return true; }
    void progressEnd() override {}
    void runPreview(lotdraw::report::ReportPreview &) override
    {
        previewAt = std::chrono::steady_clock::now();
        ++previews;
    }
    QString openFileName(QWidget *, const QString &, const QStringList &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QStringList &, QString *) override
    {
        return {};
    }
    bool printerAvailable() override { return false; }
    bool printDialog(QWidget *, QPrinter &, int) override { return false; }
    bool findDialog(QWidget *, lotdraw::report::FindRequest &) override { return false; }
};
