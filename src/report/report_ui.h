#pragma once

#include <QString>

// What the report engine needs of the screen: its error box, the progress window, and the
// preview of the prepared pages. The engine knows no widget; the view (src/preview) gives the
// real windows, over the parent widget it holds. Tests install a scripted one that records what
// was shown and never blocks.
namespace lotdraw::report {

class Report;

class ReportUi {
public:
    virtual ~ReportUi() = default;

    // A modal box with one OK button and an error icon.
    virtual void errorBox(const QString &caption, const QString &text) = 0;

    // The modal progress window: opened, told each step, closed. progressStep gives false once
    // the operator has pressed "Cancel".
    virtual void progressStart(const QString &caption, int steps) = 0;
    virtual bool progressStep(int step, const QString &text) = 0;
    virtual void progressEnd() = 0;

    // Shows the report's prepared pages in the modal preview and returns when it is closed.
    virtual void showPreparedReport(Report &report) = 0;
};

} // namespace lotdraw::report
