#pragma once

#include "preview/preview_ui.h"

#include <memory>

namespace lotdraw::preview {

// The report's real windows: message boxes, the progress window, the preview and Qt's file, print
// and find dialogs, with Qt's stock texts in English while they are open. The engine's windows
// and the preview open over parentWidget().
class WidgetReportUi : public PreviewUi {
public:
    WidgetReportUi();
    ~WidgetReportUi() override;
    WidgetReportUi(const WidgetReportUi &) = delete;
    WidgetReportUi &operator=(const WidgetReportUi &) = delete;

    void errorBox(const QString &caption, const QString &text) override;
    void progressStart(const QString &caption, int steps) override;
    bool progressStep(int step, const QString &text) override;
    void progressEnd() override;

    void errorBox(QWidget *parent, const QString &caption, const QString &text) override;
    void infoBox(QWidget *parent, const QString &caption, const QString &text) override;
    bool questionBox(QWidget *parent, const QString &caption, const QString &text) override;
    void runPreview(ReportPreview &preview) override;
    QString openFileName(QWidget *parent, const QString &caption,
                         const QStringList &filters) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QStringList &filters,
                         QString *selectedFilter, const QString &name) override;
    bool printerAvailable() override;
    bool printDialog(QWidget *parent, QPrinter &printer, int pageCount) override;
    bool findDialog(QWidget *parent, FindRequest &request) override;

private:
    struct Progress;
    std::unique_ptr<Progress> m_progress;
};

} // namespace lotdraw::preview
