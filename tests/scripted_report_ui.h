#pragma once

#include "report/report_preview.h"
#include "report/report_ui.h"

#include <QEventLoop>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

// A ReportUi for tests: records every box and progress step, answers the dialogs from a script,
// and never blocks. A box runs a nested event loop before it answers, as a modal one does.
struct ScriptedReportUi : lotdraw::report::ReportUi {
    struct Box {
        bool error;
        QString caption;
        QString text;
    };
    std::vector<Box> boxes;
    std::vector<Box> questions;
    std::deque<bool> questionAnswers; // when none is left: No

    QString progressCaption;
    QStringList progressTexts;
    int progressOpen = 0;
    int cancelAtStep = -1; // progressStep gives false at this step

    int previews = 0;
    std::function<void(lotdraw::report::ReportPreview &)> onPreview;

    QString openAnswer;
    QStringList openFilters;
    std::deque<QString> saveAnswers; // answered first, one a dialog
    QString saveAnswer;              // then this, every time
    QString saveFilterAnswer;        // empty: keep the preselected one
    QStringList saveFilters;
    QString savePreselected;

    bool printer = false;
    std::function<void(QPrinter &)> onPrint; // sets up the printer as the dialog would
    bool printAccepted = true;

    std::deque<lotdraw::report::FindRequest> findAnswers;

    static void asModal()
    {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void errorBox(QWidget *, const QString &caption, const QString &text) override
    {
        boxes.push_back({true, caption, text});
        asModal();
    }
    void infoBox(QWidget *, const QString &caption, const QString &text) override
    {
        boxes.push_back({false, caption, text});
        asModal();
    }
    bool questionBox(QWidget *, const QString &caption, const QString &text) override
    {
        questions.push_back({false, caption, text});
        asModal();
        if (questionAnswers.empty())
            return false;
        const bool yes = questionAnswers.front();
        questionAnswers.pop_front();
        return yes;
    }
    void progressStart(QWidget *, const QString &caption, int) override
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
    void runPreview(lotdraw::report::ReportPreview &preview) override
    {
        ++previews;
        if (onPreview)
            onPreview(preview);
    }
    QString openFileName(QWidget *, const QString &, const QStringList &filters) override
    {
        openFilters = filters;
        return openAnswer;
    }
    QString saveFileName(QWidget *, const QString &, const QStringList &filters,
                         QString *selected) override
    {
        saveFilters = filters;
        savePreselected = *selected;
        if (!saveFilterAnswer.isEmpty())
            *selected = saveFilterAnswer;
        if (!saveAnswers.empty()) {
            const QString answer = saveAnswers.front();
            saveAnswers.pop_front();
            return answer;
        }
        return saveAnswer;
    }
    bool printerAvailable() override { return printer; }
    bool printDialog(QWidget *, QPrinter &p, int) override
    {
        if (onPrint)
            onPrint(p);
        return printAccepted;
    }
    bool findDialog(QWidget *, lotdraw::report::FindRequest &request) override
    {
        if (findAnswers.empty())
            return false;
        request = findAnswers.front();
        findAnswers.pop_front();
        return true;
    }
};
