/*
 * Prints a range of report pages through one painter, settling the range first and then giving
 * each page its own layout, origin and scale.
 */
#include "preview/page_printer.h"

#include "common/error.h"
#include "report/page_painter.h"
#include "report/report_export.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

namespace lotdraw::preview {

void printPages(QPrinter &printer, const std::vector<report::Page> &pages)
{
    const int count = int(pages.size());
    int from = printer.fromPage();
    int to = printer.toPage();
    // With either end unset the range is all pages; otherwise it is cut to them, so 3 to 99 of 5
    // pages becomes 3 to 5.
    if (from <= 0 || to <= 0) {
        from = 1;
        to = count;
    }
    from = std::max(from, 1);
    to = std::min(to, count);
    // Also true for an empty report, where `to` is 0, so pages[from - 1] below is not reached.
    if (from > to)
        return;
    printer.setFullPage(true);
    printer.setPageLayout(report::pageLayout(pages[std::size_t(from - 1)]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("Cannot print the report"));
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    bool first = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (int number = from; number <= to; ++number) {
            const report::Page &page = pages[std::size_t(number - 1)];
            if (!first) {
                // Set before newPage, because a layout takes effect on the page that begins next.
                printer.setPageLayout(report::pageLayout(page));
                printer.newPage();
            }
            first = false;
            const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
            const QRectF area = printer.pageRect(QPrinter::DevicePixel);
            painter.save();
            painter.translate(paper.topLeft() - area.topLeft());
            // Page units are 1/720 inch: at 600 dpi one unit is 600 / 720 = 0.83 dots.
            painter.scale(printer.resolution() / 720.0, printer.resolution() / 720.0);
            report::paintPage(painter, page);
            painter.restore();
        }
    }
    painter.end();
}

} // namespace lotdraw::preview
