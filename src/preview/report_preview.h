#pragma once

#include "preview/preview_ui.h"
#include "report/page_painter.h"

#include <QDialog>
#include <map>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;

namespace lotdraw::report {
class Report;
}

namespace lotdraw::preview {

class PageView;

// The modal window "Preview" over a report's prepared pages: zoom, open and save (prepared
// report, RTF, PDF), print, find, help and close; Esc closes it too. Every box and dialog it opens
// goes through `ui`; the report's own windows (the exports' progress) through the report's
// ReportUi. The scale chosen last is kept for the next preview of the run.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // The entries of the zoom menu, in its order.
    enum Zoom {
        Zoom200,
        Zoom150,
        Zoom100,
        Zoom75,
        Zoom50,
        Zoom25,
        Zoom10,
        PageWidth,
        WholePage,
        TwoPages
    };

    ReportPreview(report::Report &report, PreviewUi &ui, QWidget *parent = nullptr);
    ~ReportPreview() override;

    Zoom zoom() const { return m_zoom; }
    void setZoom(Zoom zoom);
    // Screen pixels per millimetre at the current zoom.
    double scale() const;
    // The page shown, from 0: the first one in sight whole (with several in view, the first of
    // them), else the one most of which is in sight.
    int currentPage() const;
    // Where a page (from 0) lies on the scrolled area, in its pixels; null for no such page.
    QRect pageRect(int page) const;
    void goToPage(int page);

    // The commands of the tool bar.
    void openReport();
    void saveReport();
    void printReport();
    void findText();
    void findNext();
    void showHelp();

    // Finds the next occurrence from where the last one ended (or, for a new request, from the
    // first or the current page); shows it highlighted. False when there is none.
    bool find(const FindRequest &request);
    const report::Highlight &highlight() const { return m_highlight; }
    int highlightPage() const { return m_highlightPage; }

    QMenu *zoomMenu() const { return m_zoomMenu; }

    // The scale of the next preview of this run is the one chosen last; this forgets it.
    static void resetZoomMemory();

    // The file types of the save dialog, the first preselected.
    static QStringList saveFilters();
    // `fileName` with its extension replaced by that of the filter's mask.
    static QString withExtension(const QString &fileName, const QString &filter);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pagesChanged();
    void updatePageLabel();

    report::Report &m_report;
    PreviewUi &m_ui;
    Zoom m_zoom;
    QScrollArea *m_scroll = nullptr;
    PageView *m_view = nullptr;
    QMenu *m_zoomMenu = nullptr;
    QToolButton *m_printButton = nullptr;
    QLabel *m_pageLabel = nullptr;
    FindRequest m_lastFind;
    bool m_haveFind = false;
    report::Highlight m_highlight;
    int m_highlightPage = -1;
};

} // namespace lotdraw::preview
