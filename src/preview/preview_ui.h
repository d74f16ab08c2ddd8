#pragma once

#include "report/report_ui.h"

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// The widget side of the report's windows: the engine's ReportUi, answered by building the preview
// window, and the boxes and dialogs that the preview itself opens (its file, print and find
// dialogs). The real widgets are WidgetReportUi, in English whatever translation of Qt's texts
// the program has installed; tests install a scripted one that records the boxes, answers the
// dialogs and never blocks.
namespace lotdraw::preview {

class ReportPreview;

// What the find dialog asks.
struct FindRequest {
    QString text;
    bool caseSensitive = false;
    bool fromFirstPage = true; // else from the page shown
};

class PreviewUi : public report::ReportUi {
public:
    // The window that the engine's windows and the preview open over (none: the desktop).
    void setParentWidget(QWidget *parent) { m_parent = parent; }
    QWidget *parentWidget() const { return m_parent; }

    // Builds the preview over the report's pages and runs it (runPreview).
    void showPreparedReport(report::Report &report) final;

    using report::ReportUi::errorBox;
    // The preview's boxes, over its own window. A modal box with one OK button and an error icon.
    virtual void errorBox(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A modal box with one OK button and an information icon.
    virtual void infoBox(QWidget *parent, const QString &caption, const QString &text) = 0;
    // A modal question with the buttons Yes and No (the default); true for Yes.
    virtual bool questionBox(QWidget *parent, const QString &caption, const QString &text) = 0;

    // Shows the preview modally and returns when it is closed.
    virtual void runPreview(ReportPreview &preview) = 0;

    // File dialogs: the chosen name, or an empty one when cancelled. `filters` are entries such
    // as "Report file (*.frp)"; the save dialog preselects *selectedFilter and gives back the
    // one chosen in it, and opens with `name` typed in (none: empty). The save dialog asks nothing
    // about a file that exists: the name written is known only once the type's extension is put
    // on it.
    virtual QString openFileName(QWidget *parent, const QString &caption,
                                 const QStringList &filters) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption,
                                 const QStringList &filters, QString *selectedFilter,
                                 const QString &name) = 0;

    // Whether any printer is installed.
    virtual bool printerAvailable() = 0;
    // The print dialog (printer, copies, page range) on `printer`; false when cancelled.
    virtual bool printDialog(QWidget *parent, QPrinter &printer, int pageCount) = 0;

    // The find dialog; false when cancelled.
    virtual bool findDialog(QWidget *parent, FindRequest &request) = 0;

private:
    QWidget *m_parent = nullptr;
};

} // namespace lotdraw::preview
