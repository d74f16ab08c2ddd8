#pragma once

#include "report/report_page.h"

#include <QImage>

class QPainter;

// The one painting path of the engine: the preview, the printer, PDF and the RTF export's
// pictures all paint pages through here. The painter works in paint units (1/720 inch, see
// unitsPerMm) with the origin at the paper's top-left corner; the caller scales it to its device.
// Texts are placed as page_geometry.h lays them out, so line breaks and shrunk sizes are the same
// on every device.
namespace lotdraw::report {

// A piece of an object's text to show as found.
struct Highlight {
    int object = -1; // index in the page's objects
    int start = 0;   // in displayText() or the rich document's plain text
    int length = 0;
};

// Paints the white paper and every object in order.
void paintPage(QPainter &painter, const Page &page, const Highlight *highlight = nullptr);

// Paints one object of the page.
void paintObject(QPainter &painter, const Page &page, const ReportObject &object,
                 const Highlight *highlight = nullptr, int index = -1);

// A page drawn on a white image at `dpi` dots per inch.
QImage renderPage(const Page &page, double dpi);

} // namespace lotdraw::report
