#pragma once

#include "report/report_ui.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>

// Runs a nested event loop once, as a modal window does before it answers.
inline void runAsModal()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// The engine's windows for tests, over any seam that holds them: records every error box and
// progress step and never blocks. An error box runs a nested event loop before it returns.
template <typename Base> struct ScriptedReportWindows : Base {
    struct Box {
        bool error;
        QString caption;
        QString text;
    };
    std::vector<Box> boxes;

    QString progressCaption;
    QStringList progressTexts;
    int progressOpen = 0;
    int cancelAtStep = -1; // progressStep gives false at this step

    void errorBox(const QString &caption, const QString &text) override
    {
        boxes.push_back({true, caption, text});
        runAsModal();
    }
    void progressStart(const QString &caption, int) override
    {
        progressCaption = caption;
        ++progressOpen;
    }
    bool progressStep(int step, const QString &text) override
    {
        progressTexts.append(text);
        return step != cancelAtStep;
    }
    void progressEnd() override { --progressOpen; }
};

// A ReportUi for the engine's tests: the preview is only counted.
struct ScriptedReportUi : ScriptedReportWindows<lotdraw::report::ReportUi> {
    int previews = 0;

    void showPreparedReport(lotdraw::report::Report &) override
    {
        ++previews;
        runAsModal();
    }
};
