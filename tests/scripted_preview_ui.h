#pragma once

#include "preview/preview_ui.h"
#include "preview/report_preview.h"
#include "scripted_report_ui.h"

#include <QPrinter>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// A PreviewUi for tests: the real preview window is built, then handed to onPreview instead of
// being run; every box and progress step is recorded and the dialogs are answered from a script.
// A box runs a nested event loop before it answers, as a modal one does.
struct ScriptedPreviewUi : ScriptedReportWindows<lotdraw::preview::PreviewUi> {
    using ScriptedReportWindows::errorBox;

    std::vector<Box> questions;
    std::deque<bool> questionAnswers; // when none is left: No

    int previews = 0;
    std::function<void(lotdraw::preview::ReportPreview &)> onPreview;

    QString openAnswer;
    QStringList openFilters;
    std::deque<QString> saveAnswers; // answered first, one a dialog
    QString saveAnswer;              // then this, every time
    QString saveFilterAnswer;        // empty: keep the preselected one
    QStringList saveFilters;
    QString savePreselected;
    QStringList saveOpenedWith; // the name each save dialog opened with

    bool printer = false;
    std::function<void(QPrinter &)> onPrint; // sets up the printer as the dialog would
    bool printAccepted = true;

    std::deque<lotdraw::preview::FindRequest> findAnswers;

    void errorBox(QWidget *, const QString &caption, const QString &text) override
    {
        boxes.push_back({true, caption, text});
        runAsModal();
    }
    void infoBox(QWidget *, const QString &caption, const QString &text) override
    {
        boxes.push_back({false, caption, text});
        runAsModal();
    }
    bool questionBox(QWidget *, const QString &caption, const QString &text) override
    {
        questions.push_back({false, caption, text});
        runAsModal();
        if (questionAnswers.empty())
            return false;
        const bool yes = questionAnswers.front();
        questionAnswers.pop_front();
        return yes;
    }
    void runPreview(lotdraw::preview::ReportPreview &preview) override
    {
        ++previews;
        if (onPreview)
            onPreview(preview);
        runAsModal();
    }
    QString openFileName(QWidget *, const QString &, const QStringList &filters) override
    {
        openFilters = filters;
        return openAnswer;
    }
    QString saveFileName(QWidget *, const QString &, const QStringList &filters, QString *selected,
                         const QString &name) override
    {
        saveFilters = filters;
        saveOpenedWith.append(name);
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
    bool findDialog(QWidget *, lotdraw::preview::FindRequest &request) override
    {
        if (findAnswers.empty())
            return false;
        request = findAnswers.front();
        findAnswers.pop_front();
        return true;
    }
};
