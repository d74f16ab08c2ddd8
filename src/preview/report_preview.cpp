/*
 * Builds the modal preview dialog: a tool bar over a scroll area whose widget lays out and paints
 * the prepared pages of a report. A change of zoom, window size or report goes through setZoom,
 * which works out the scale, has the view lay its pages out afresh and returns to a page. Painting
 * keeps finished page images with the find highlight drawn into them, so a change of the highlight
 * has to drop the images of the pages it touches. Opening, saving, printing and finding ask their
 * questions through the PreviewUi, and an Error thrown by the work ends in its error box.
 */
#include "preview/report_preview.h"

#include "common/error.h"
#include "preview/page_printer.h"
#include "report/page_geometry.h"
#include "report/report.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace lotdraw::preview {

using report::Highlight;
using report::Page;
using report::Report;
using report::ReportObject;

namespace {

constexpr int gap = 12; // pixels around and between the pages

// Shared by the previews of one run: setZoom writes it and the constructor reads it, so a new
// window opens at the zoom used last.
ReportPreview::Zoom lastZoom = ReportPreview::Zoom100;

// Indexed by the value of Zoom: the menu turns entry i into Zoom(i), so the order here and in the
// enum must stay the same.
const char *const zoomNames[] = {"200%", "150%", "100%",       "75%",        "50%",
                                 "25%",  "10%",  "Page width", "Whole page", "Two pages"};
// The fixed scales alone, indexed by Zoom up to Zoom10; the fitted zooms after them have no entry,
// and scale() limits its index to 6 for that reason.
const int zoomPercents[] = {200, 150, 100, 75, 50, 25, 10};

const QString helpText = QStringLiteral(
    "The preview shows the prepared report as it will print.\n\n"
    "Scale: choose a zoom, or fit the page width, the whole page or two pages to the window.\n"
    "Open report: show a report saved before (*.frp).\n"
    "Save report: save the pages as a report file (*.frp), or export them as an RTF or PDF "
    "document.\n"
    "Print report: choose the printer, the number of copies and the pages, then print.\n"
    "Find text: find a text in the pages; F3 finds the next occurrence.\n"
    "Close preview: close this window; Esc does the same.\n\n"
    "Page Up and Page Down turn the pages, Home and End go to the first and the last page.");

// The tool bar's icons, made once for the run and dropped with the application: a style makes a
// new icon at every call, and each would leave its pixmaps in Qt's pixmap cache.
class ToolIcons : public QObject {
public:
    using QObject::QObject;

    static const QIcon &icon(QStyle::StandardPixmap which)
    {
        // The QPointer turns null when the application deletes its children, so a later call under
        // a new application makes a fresh set instead of using a dead one.
        static QPointer<ToolIcons> icons;
        if (!icons)
            icons = new ToolIcons(QCoreApplication::instance());
        auto found = icons->m_icons.find(which);
        if (found == icons->m_icons.end())
            found = icons->m_icons.emplace(which, QApplication::style()->standardIcon(which)).first;
        // A reference into the map stays valid while more icons are added, since std::map does not
        // move its elements.
        return found->second;
    }

private:
    std::map<QStyle::StandardPixmap, QIcon> m_icons;
};

} // namespace

// The pages, one under the other (or two side by side), on a grey desk.
class PageView : public QWidget {
public:
    // Keeps references to both, so the preview and the report must outlive the view.
    PageView(ReportPreview &preview, Report &report) : m_preview(preview), m_report(report)
    {
        // Qt no longer clears the background before a paint, so paintEvent has to fill every pixel
        // of the area it is given.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setBackgroundRole(QPalette::Dark);
    }

    void setLayoutFor(double pixelsPerMm, int columns)
    {
        m_scale = pixelsPerMm;
        m_columns = columns;
        // The images were drawn at the old scale and would not fit the new rectangles.
        m_cache.clear();
        relayout();
    }

    // Places the pages row by row, starting each row at the left, then centres the rows once the
    // widest is known. With two columns and pages 100 wide, a full row ends at 12 + 100 + 12 + 100
    // + 12 = 236 and a last row of one page at 124, so that page moves right by (236 - 124) / 2 =
    // 56.
    void relayout()
    {
        m_rects.clear();
        const auto &pages = m_report.preparedPages();
        const std::size_t columns = std::size_t(m_columns);
        std::vector<int> rowWidths;
        int y = gap;
        int width = gap * 2;
        for (std::size_t i = 0; i < pages.size(); i += columns) {
            int x = gap;
            int rowHeight = 0;
            for (std::size_t j = i; j < pages.size() && j < i + columns; ++j) {
                const QSize size = pixelSize(pages[j]);
                m_rects.emplace_back(QPoint(x, y), size);
                x += size.width() + gap;
                rowHeight = std::max(rowHeight, size.height());
            }
            // x already counts the gap on both sides of the row, so it can be compared with width
            // directly.
            rowWidths.push_back(x);
            width = std::max(width, x);
            y += rowHeight + gap;
        }
        // The area is just as large as the pages: the scroll area centres it in the window when
        // it is smaller and scrolls over all of it when it is larger. A narrower row stands in
        // the middle of the area.
        setFixedSize(width, std::max(y, gap * 2));
        // i / columns is the row of page i, because each row but the last holds exactly `columns`
        // pages.
        for (std::size_t i = 0; i < m_rects.size(); ++i)
            m_rects[i].translate((width - rowWidths[i / columns]) / 2, 0);
        update();
    }

    // Drops the page's image and asks for a repaint. A number outside the pages, such as the -1
    // that stands for no highlight, does nothing, so callers need not test for it.
    void invalidate(int page)
    {
        m_cache.erase(page);
        if (page >= 0 && std::size_t(page) < m_rects.size())
            update(m_rects[std::size_t(page)]);
    }

    QSize pixelSize(const Page &page) const
    {
        // At least one pixel each way, so that a tiny page at a small scale still has a rectangle
        // that can be intersected and an image that can be painted.
        return {std::max(1, int(std::lround(page.size.width() * m_scale))),
                std::max(1, int(std::lround(page.size.height() * m_scale)))};
    }

    // Gives a null rectangle for a page that does not exist; goToPage relies on this to ignore
    // such a number.
    QRect pageRect(int page) const
    {
        return page >= 0 && std::size_t(page) < m_rects.size() ? m_rects[std::size_t(page)]
                                                               : QRect();
    }

    // The page shown in `visible`: the first one shown whole, else the one most of which is in
    // sight (the first of equals); with none in sight the first one below its top.
    int shownPage(const QRect &visible) const
    {
        // Stays -1 until some page shows at least a pixel. The strict comparison below keeps the
        // earlier page when two show equal areas.
        int most = -1;
        qint64 mostArea = 0;
        for (std::size_t i = 0; i < m_rects.size(); ++i) {
            const QRect part = m_rects[i] & visible;
            if (part == m_rects[i])
                return int(i);
            const qint64 area = qint64(part.width()) * part.height();
            if (!part.isEmpty() && area > mostArea) {
                most = int(i);
                mostArea = area;
            }
        }
        if (most >= 0)
            return most;
        // Reached when only desk is visible, such as the gap between two rows. Past the last page
        // the answer is that page, and without pages it is 0.
        for (std::size_t i = 0; i < m_rects.size(); ++i)
            if (m_rects[i].bottom() >= visible.top())
                return int(i);
        return m_rects.empty() ? 0 : int(m_rects.size()) - 1;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark)); // the desk, as around it
        const auto &pages = m_report.preparedPages();
        const double ratio = devicePixelRatioF();
        // Both bounds are tested because the report can be given other pages before the rectangles
        // are laid out again.
        for (std::size_t i = 0; i < m_rects.size() && i < pages.size(); ++i) {
            const QRect r = m_rects[i];
            if (!r.intersects(event->rect()))
                continue;
            // A shadow three pixels right and down; the page drawn over it leaves only its edge
            // showing.
            painter.fillRect(r.translated(3, 3), QColor(64, 64, 64));
            auto cached = m_cache.find(int(i));
            if (cached == m_cache.end()) {
                // Drawn at the screen's own density, so that it stays sharp.
                QImage image(
                    QSize(int(std::ceil(r.width() * ratio)), int(std::ceil(r.height() * ratio))),
                    QImage::Format_RGB32);
                image.fill(Qt::white);
                {
                    // The inner block ends this painter before the image is changed and moved into
                    // the cache; an image must not be moved away under an active painter.
                    QPainter pagePainter(&image);
                    // Device pixels for one report unit: pixels per millimetre, times the screen's
                    // density, divided by the units in a millimetre.
                    const double s = m_scale * ratio / report::unitsPerMm;
                    pagePainter.scale(s, s);
                    // The highlight becomes part of the cached image, which is why find() must
                    // invalidate the page that loses it and the page that gains it.
                    const Highlight *highlight =
                        m_preview.highlightPage() == int(i) ? &m_preview.highlight() : nullptr;
                    report::paintPage(pagePainter, pages[i], highlight);
                }
                // Makes the image cover its logical size again: at a ratio of 1.5 a page 300 wide
                // is drawn into 450 pixels and still takes up 300 on the widget.
                image.setDevicePixelRatio(ratio);
                cached = m_cache.emplace(int(i), std::move(image)).first;
            }
            painter.drawImage(r.topLeft(), cached->second);
        }
        // Only the pages near the window are worth keeping.
        if (m_cache.size() > 12) {
            // The painted area with two of its heights added above and below: for one from 1000 to
            // 1600, about -200 to 2800. Pages drawn in this event touch the area itself, so they
            // are never the ones dropped.
            const QRect near = event->rect().adjusted(0, -2 * event->rect().height(), 0,
                                                      2 * event->rect().height());
            for (auto it = m_cache.begin(); it != m_cache.end();)
                it = pageRect(it->first).intersects(near) ? std::next(it) : m_cache.erase(it);
        }
    }

private:
    ReportPreview &m_preview;
    Report &m_report;
    double m_scale = 1;
    int m_columns = 1;
    // In the view's own coordinates, with the same index as the report's pages.
    std::vector<QRect> m_rects;
    // Keyed by page index; an image is valid only for the current scale, page content and
    // highlight.
    std::map<int, QImage> m_cache;
};

ReportPreview::ReportPreview(Report &report, PreviewUi &ui, QWidget *parent)
    : QDialog(parent), m_report(report), m_ui(ui), m_zoom(lastZoom)
{
    setWindowTitle(QStringLiteral("Preview"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(bar);

    // Makes one tool button and adds it to the bar, so the order of the calls is the order on the
    // screen.
    auto button = [&](const QString &text, const QString &hint, QStyle::StandardPixmap icon,
                      const char *name) {
        auto *b = new QToolButton(bar);
        b->setText(text);
        b->setToolTip(hint);
        b->setStatusTip(hint);
        b->setIcon(ToolIcons::icon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        // A click leaves the keyboard focus where it was, with the pages.
        b->setFocusPolicy(Qt::NoFocus);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };

    QToolButton *zoomButton = button(QStringLiteral("Zoom"), QStringLiteral("Scale"),
                                     QStyle::SP_FileDialogContentsView, "zoomButton");
    m_zoomMenu = new QMenu(zoomButton);
    for (int i = 0; i < 10; ++i) {
        QAction *action = m_zoomMenu->addAction(QLatin1String(zoomNames[i]));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, i] { setZoom(Zoom(i)); });
    }
    zoomButton->setMenu(m_zoomMenu);
    zoomButton->setPopupMode(QToolButton::InstantPopup);

    connect(button(QStringLiteral("Open"), QStringLiteral("Open report"),
                   QStyle::SP_DialogOpenButton, "openButton"),
            &QToolButton::clicked, this, &ReportPreview::openReport);
    connect(button(QStringLiteral("Save"), QStringLiteral("Save report"),
                   QStyle::SP_DialogSaveButton, "saveButton"),
            &QToolButton::clicked, this, &ReportPreview::saveReport);
    m_printButton = button(QStringLiteral("Print"), QStringLiteral("Print report"),
                           QStyle::SP_FileIcon, "printButton");
    connect(m_printButton, &QToolButton::clicked, this, &ReportPreview::printReport);
    // Asked once, when the window is built; printReport asks again before it prints.
    m_printButton->setEnabled(m_ui.printerAvailable());
    connect(button(QStringLiteral("Find"), QStringLiteral("Find text"),
                   QStyle::SP_FileDialogDetailedView, "findButton"),
            &QToolButton::clicked, this, &ReportPreview::findText);
    connect(button(QStringLiteral("Help"), QStringLiteral("Show help"), QStyle::SP_DialogHelpButton,
                   "helpButton"),
            &QToolButton::clicked, this, &ReportPreview::showHelp);
    connect(button(QStringLiteral("Close"), QStringLiteral("Close preview"),
                   QStyle::SP_DialogCloseButton, "closeButton"),
            &QToolButton::clicked, this, &ReportPreview::reject);
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setContentsMargins(12, 0, 12, 0);
    bar->addWidget(m_pageLabel);

    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_view = new PageView(*this, m_report);
    // The scroll area takes ownership of the view. It leaves the size to the widget, so the fixed
    // size set by relayout decides how far it scrolls.
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ReportPreview::updatePageLabel);

    if (const QScreen *screen = QApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // On a free area of 1920 by 1080 this gives 1536 by 900.
        resize(available.width() * 4 / 5, available.height() * 5 / 6);
    } else {
        resize(900, 700);
    }
    // Has to come last: it uses the menu, the view, the scroll area and the page label made above.
    setZoom(m_zoom);
}

ReportPreview::~ReportPreview() = default;

// The next preview opens at 100%; one already open keeps its own m_zoom.
void ReportPreview::resetZoomMemory()
{
    lastZoom = Zoom100;
}

// Pixels per millimetre for the current zoom. At 96 dots per inch 100% is 96 / 25.4 = 3.78, so a
// page 210 mm wide takes 794 pixels.
double ReportPreview::scale() const
{
    const auto &pages = m_report.preparedPages();
    const double screenPerMm = logicalDpiX() / 25.4;
    // Relies on the fixed scales coming before the fitted ones in Zoom. With no pages there is
    // nothing to fit, and a fitted zoom falls back to the last entry, 10%.
    if (m_zoom <= Zoom10 || pages.empty())
        return screenPerMm * zoomPercents[std::min(int(m_zoom), 6)] / 100.0;
    // Starting at 1 keeps the divisions below away from zero.
    double widest = 1, tallest = 1;
    for (const Page &page : pages) {
        widest = std::max(widest, page.size.width());
        tallest = std::max(tallest, page.size.height());
    }
    const QSize room = m_scroll->viewport()->size();
    // Leaves room for the outer gaps and a vertical scroll bar: a viewport 1000 wide with a bar of
    // 16 gives 960. The floor of 50 keeps the scale positive in a very small window.
    const double width =
        std::max(50, room.width() - 2 * gap - m_scroll->verticalScrollBar()->sizeHint().width());
    const double height = std::max(50, room.height() - 2 * gap);
    switch (m_zoom) {
    case PageWidth:
        return width / widest;
    case WholePage:
        return std::min(width / widest, height / tallest);
    default:
        // Two pages of the widest size with one gap between them: from 960 usable pixels and pages
        // 210 mm wide, (960 - 12) / 420 = 2.26 pixels per millimetre, unless the height allows
        // less.
        return std::min((width - gap) / (2 * widest), height / tallest);
    }
}

// Also called with the zoom unchanged, to fit the pages again after a resize, on showing and after
// a new report.
void ReportPreview::setZoom(Zoom zoom)
{
    // Must be read before the layout changes, as it is found from the old rectangles and scroll
    // position.
    const int page = currentPage();
    m_zoom = zoom;
    lastZoom = zoom;
    const auto actions = m_zoomMenu->actions();
    // Clicking a checkable action toggles it, so choosing the current zoom again would clear its
    // mark; setting all the marks here restores it.
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i == int(zoom));
    m_view->setLayoutFor(scale(), zoom == TwoPages ? 2 : 1);
    goToPage(page);
}

int ReportPreview::currentPage() const
{
    if (!m_view)
        return 0;
    // The viewport's rectangle is moved into the view's coordinates, the ones the page rectangles
    // use.
    const QRect viewport = m_scroll->viewport()->rect();
    return m_view->shownPage(
        QRect(m_view->mapFrom(m_scroll->viewport(), viewport.topLeft()), viewport.size()));
}

QRect ReportPreview::pageRect(int page) const
{
    return m_view->pageRect(page);
}

void ReportPreview::goToPage(int page)
{
    const QRect r = m_view->pageRect(page);
    if (r.isNull())
        return;
    // The scroll bar limits the value to its range, so a page near the end may not reach the top
    // of the window.
    m_scroll->verticalScrollBar()->setValue(r.top() - gap);
    // Needed although scrolling updates the label too: the scroll bar sends no signal when its
    // value stays the same, as when the number of pages alone has changed.
    updatePageLabel();
}

void ReportPreview::updatePageLabel()
{
    const int count = m_report.pageCount();
    m_pageLabel->setText(count ? QStringLiteral("Page %1 of %2").arg(currentPage() + 1).arg(count)
                               : QString());
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A fixed scale keeps its layout; the fitted ones follow the window.
    if (m_zoom > Zoom10)
        setZoom(m_zoom);
}

void ReportPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fits the pages again, now to the window as it is shown rather than to the size it had during
    // construction.
    setZoom(m_zoom);
    m_scroll->setFocus();
}

void ReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        // Without pages this asks for page -1, which goToPage ignores.
        goToPage(std::min(currentPage() + 1, m_report.pageCount() - 1));
        return;
    case Qt::Key_PageUp:
        goToPage(std::max(currentPage() - 1, 0));
        return;
    case Qt::Key_Home:
        goToPage(0);
        return;
    case Qt::Key_End:
        goToPage(m_report.pageCount() - 1);
        return;
    case Qt::Key_F3:
        findNext();
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::Find)) {
        findText();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}

// The highlight holds indexes into the old pages, so it goes before anything is laid out or
// painted. m_lastFind stays, and the find dialog is offered the same text again. setZoom also
// drops the old images; the final goToPage replaces the position it kept.
void ReportPreview::pagesChanged()
{
    m_highlight = Highlight();
    m_highlightPage = -1;
    m_haveFind = false;
    setZoom(m_zoom);
    goToPage(0);
}

void ReportPreview::openReport()
{
    const QString fileName = m_ui.openFileName(this, QStringLiteral("Open report"),
                                               {QStringLiteral("Report file (*.frp)")});
    if (fileName.isEmpty())
        return;
    try {
        m_report.loadPreparedReport(fileName);
    } catch (const Error &error) {
        m_ui.errorBox(this, QStringLiteral("Error"), error.message());
        return;
    }
    pagesChanged();
}

// The order matters to saveReport, which takes the second entry for RTF, the third for PDF and
// anything else for a report file.
QStringList ReportPreview::saveFilters()
{
    return {QStringLiteral("Report file (*.frp)"), QStringLiteral("RTF Document (*.rtf)"),
            QStringLiteral("PDF Document (*.pdf)")};
}

// Replaces what follows the last dot of the name with the extension in the filter:
// "out/list.v2.txt" with the RTF filter becomes "out/list.v2.rtf", but "out/list.v2" becomes
// "out/list.rtf".
QString ReportPreview::withExtension(const QString &fileName, const QString &filter)
{
    static const QRegularExpression mask(QStringLiteral("\\*(\\.[A-Za-z0-9]+)"));
    const QString extension = mask.match(filter).captured(1);
    const QFileInfo info(fileName);
    QString base = info.fileName();
    const int dot = int(base.lastIndexOf(QLatin1Char('.')));
    // A leading dot (".frp") starts no extension: the whole name is the base then.
    if (dot > 0)
        base.truncate(dot);
    // Cut from the text as given, so a relative path stays relative.
    const QString directory = fileName.left(fileName.size() - info.fileName().size());
    return directory + base + extension;
}

void ReportPreview::saveReport()
{
    const QStringList filters = saveFilters();
    QString selected = filters.front();
    QString typed;
    for (;;) {
        const QString chosen =
            m_ui.saveFileName(this, QStringLiteral("Save report"), filters, &selected, typed);
        if (chosen.isEmpty())
            return;
        typed = chosen; // the dialog comes back with it after "No"
        // A dialog may hand back a filter that is not in the list; the report format is used then,
        // and the extension matches it.
        if (!filters.contains(selected))
            selected = filters.front();
        // The question is about the name that is written, which the dialog never saw; "No"
        // goes back to the dialog, as the dialog's own question does.
        const QString fileName = withExtension(chosen, selected);
        if (QFileInfo::exists(fileName) &&
            !m_ui.questionBox(this, QStringLiteral("Save report"),
                              QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                  .arg(QFileInfo(fileName).fileName())))
            continue;
        try {
            if (selected == filters[1])
                m_report.exportRtf(fileName);
            else if (selected == filters[2])
                m_report.exportPdf(fileName);
            else
                m_report.savePreparedReport(fileName);
        } catch (const Error &error) {
            m_ui.errorBox(this, QStringLiteral("Error"), error.message());
        }
        // The dialog comes back only after a "No"; a failed save shows its message and ends here
        // as well.
        return;
    }
}

void ReportPreview::printReport()
{
    if (!m_ui.printerAvailable() || m_report.pageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Zero for both ends means no page range, so all pages are printed unless the dialog sets one.
    printer.setFromTo(0, 0);
    if (!m_ui.printDialog(this, printer, m_report.pageCount()))
        return;
    try {
        printPages(printer, m_report.preparedPages());
    } catch (const Error &error) {
        m_ui.errorBox(this, QStringLiteral("Error"), error.message());
    }
}

void ReportPreview::findText()
{
    // A copy, so that cancelling the dialog leaves the last request as it was for F3.
    FindRequest request = m_lastFind;
    if (!m_ui.findDialog(this, request) || request.text.isEmpty())
        return;
    // The same question asked again goes on from the last hit. A change in any part, the starting
    // point included, starts a new search.
    const bool same = m_haveFind && request.text == m_lastFind.text &&
                      request.caseSensitive == m_lastFind.caseSensitive &&
                      request.fromFirstPage == m_lastFind.fromFirstPage;
    if (!same) {
        m_haveFind = false;
        m_highlight = Highlight();
        // Must come before m_highlightPage is reset, or the page with the old highlight would keep
        // its image.
        m_view->invalidate(m_highlightPage);
        m_highlightPage = -1;
    }
    if (!find(request))
        m_ui.infoBox(this, QStringLiteral("Find text"),
                     QStringLiteral("Text not found: %1").arg(request.text));
}

void ReportPreview::findNext()
{
    // True before the first search and after one that ran out of hits: F3 then opens the dialog
    // instead of repeating the request.
    if (!m_haveFind) {
        findText();
        return;
    }
    if (!find(m_lastFind))
        m_ui.infoBox(this, QStringLiteral("Find text"),
                     QStringLiteral("Text not found: %1").arg(m_lastFind.text));
}

// Walks pages, then objects, then positions in the text, and stops at the first hit, which it
// highlights and scrolls to. False means nothing was found from the starting point to the last
// page; it does not wrap round.
bool ReportPreview::find(const FindRequest &request)
{
    const auto &pages = m_report.preparedPages();
    const Qt::CaseSensitivity cs = request.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Worked out before m_lastFind is overwritten below; afterwards the request would always equal
    // it.
    const bool continuing = m_haveFind && m_highlightPage >= 0 && request.text == m_lastFind.text &&
                            request.caseSensitive == m_lastFind.caseSensitive;
    int page = request.fromFirstPage ? 0 : currentPage();
    int object = 0;
    int from = 0;
    if (continuing) {
        page = m_highlightPage;
        object = m_highlight.object;
        // One past the start of the last hit, not its end, so overlapping hits count: "ana" in
        // "banana" is found at 1 and then at 3.
        from = m_highlight.start + 1;
    }
    m_lastFind = request;
    m_haveFind = true;
    // Only the first page and object start from a remembered place; the steps of both loops reset
    // the inner positions to 0.
    for (; std::size_t(page) < pages.size(); ++page, object = 0, from = 0) {
        const auto &objects = pages[std::size_t(page)].objects;
        for (; std::size_t(object) < objects.size(); ++object, from = 0) {
            const ReportObject &o = objects[std::size_t(object)];
            // Stays empty for objects without text, and the search text, which findText never lets
            // through empty, cannot be found in it.
            QString text;
            if (const auto *t = std::get_if<report::TextObject>(&o))
                text = report::displayText(t->text);
            else if (const auto *r = std::get_if<report::RichTextObject>(&o); r && r->document)
                text = r->document->toPlainText();
            const qsizetype at = text.indexOf(request.text, from, cs);
            if (at < 0)
                continue;
            const int previous = m_highlightPage;
            m_highlight = Highlight{object, int(at), int(request.text.size())};
            m_highlightPage = page;
            // Both pages are drawn again, one to lose the highlight and one to show it; they may
            // be the same page, and the previous one may be -1.
            m_view->invalidate(previous);
            m_view->invalidate(page);
            // Bring the object into sight.
            const Page &p = pages[std::size_t(page)];
            // Bounds are relative to the page's margins; adding these makes them relative to its
            // corner, where pageRect starts.
            const QRectF bounds =
                report::objectBounds(o).translated(p.margins.left(), p.margins.top());
            const double s = scale();
            const QRect pageRect = m_view->pageRect(page);
            const QPoint centre = pageRect.topLeft() + QPoint(int(bounds.center().x() * s),
                                                              int(bounds.center().y() * s));
            m_scroll->verticalScrollBar()->setValue(centre.y() -
                                                    m_scroll->viewport()->height() / 2);
            // Centring above is vertical only; this also scrolls sideways. The margins are half
            // the object plus a gap, so the whole object comes into sight if it fits, not just its
            // centre.
            m_scroll->ensureVisible(centre.x(), centre.y(), int(bounds.width() * s / 2) + gap,
                                    int(bounds.height() * s / 2) + gap);
            updatePageLabel();
            return true;
        }
    }
    // Nothing further: the next find starts over.
    m_view->invalidate(m_highlightPage);
    m_highlight = Highlight();
    m_highlightPage = -1;
    m_haveFind = false;
    return false;
}

void ReportPreview::showHelp()
{
    m_ui.infoBox(this, QStringLiteral("Preview help"), helpText);
}

} // namespace lotdraw::preview
