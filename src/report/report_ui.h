#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// The one seam through which the report engine opens every window: its error and information
// boxes, the progress window, the preview itself, and the preview's file, print and find
// dialogs. The default (defaultReportUi) shows the real widgets, in English whatever translation
// of Qt's texts the program has installed; tests install a scripted one that records the boxes,
// answers the dialogs and never blocks.
namespace lotdraw::report {

class ReportPreview;

// What the find dialog asks.
struct FindRequest {
    QString text;
    bool caseSensitive = false;
    bool fromFirstPage = true; // else from the page shown
};

class ReportUi {
public:
    virtual ~ReportUi() = default;

    // A modal box with one OK button and an error icon.
    virtual void errorBox(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A modal box with one OK button and an information icon.
    virtual void infoBox(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A modal question with the buttons Yes and No (the default); true for Yes.
    virtual bool questionBox(QWidget *parent, const QString &caption, const QString &text) = 0;

    // The modal progress window: opened, told each step, closed. progressStep gives false once
    // the operator has pressed "Cancel".
    virtual void progressStart(QWidget *parent, const QString &caption, int steps) = 0;
    virtual bool progressStep(int step, const QString &text) = 0;
    virtual void progressEnd() = 0;

    // Shows the preview modally and returns when it is closed.
    virtual void runPreview(ReportPreview &preview) = 0;

    // File dialogs: the chosen name, or an empty one when cancelled. `filters` are entries such
    // as "Report file (*.frp)"; the save dialog preselects *selectedFilter and gives back the
    // one chosen in it. The save dialog asks nothing about a file that exists: the name written
    // is known only once the type's extension is put on it.
    virtual QString openFileName(QWidget *parent, const QString &caption,
                                 const QStringList &filters) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption,
                                 const QStringList &filters, QString *selectedFilter) = 0;

    // Whether any printer is installed.
    virtual bool printerAvailable() = 0;
    // The print dialog (printer, copies, page range) on `printer`; false when cancelled.
    virtual bool printDialog(QWidget *parent, QPrinter &printer, int pageCount) = 0;

    // The find dialog; false when cancelled.
    virtual bool findDialog(QWidget *parent, FindRequest &request) = 0;
};

// The real widgets. Lives as long as the program.
ReportUi &defaultReportUi();

} // namespace lotdraw::report
