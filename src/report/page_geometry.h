#pragma once

#include "report/report_page.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QTextLayout>
#include <memory>

// Where things stand on a page: how a text object's text is laid out in its box and what an
// object covers. The painter and the RTF export both follow this one layout, so that a text breaks
// into the same lines at the same size on the screen, on paper and in an exported document.
// Every text is laid out for layoutDevice().
namespace lotdraw::report {

// The text of a text object as it is shown: line ends of any kind break the line, a line end
// at the very end adds no empty line.
QString displayText(const QString &text);

// A rectangle in millimetres as paint units (1/720 inch).
QRectF toUnits(const QRectF &mm);

// A text object's text laid out in its box, in paint units from the margins' corner.
struct TextLayout {
    std::unique_ptr<QTextLayout> layout; // the lines, the first at (0, 0)
    QPointF origin;       // where the lines are drawn: padding and vertical alignment applied
    QRectF inner;         // the box less its padding
    double height = 0;    // of the laid-out lines
    double pointSize = 0; // the font size used, shrunk when needed
};
TextLayout layOutText(const TextObject &text);

// The same layout in millimetres from the margins' corner, with the text of each line.
struct TextPlacement {
    QFont font; // the font at the size used (shrunk when needed), in points
    double pointSize = 0;
    QRectF inner;      // the box less its padding
    QRectF textBounds; // the laid-out lines, cut to the inner box
    QStringList lines; // the text of each laid-out line
};
TextPlacement placeText(const TextObject &text);

// The rectangle an object covers, with its pen, in mm from the margins' corner.
QRectF objectBounds(const ReportObject &object);

// Gives the texts of each fit group of the pages one size: the largest, in half points from the
// smallest `fontSize` of the group down to the largest `minSize`, at which every text of the group
// fits its box (words kept whole), and at least a point below the size of the group named by
// `fitBelow` (which yields before `minSize` does; a group that comes back to itself through
// `fitBelow` is not held below itself). A text that does not fit even then is cut at its end with
// "…". Afterwards the texts are plain texts of that size, with no group; an empty text fits any
// size.
void fitGroups(std::vector<Page> &pages);

} // namespace lotdraw::report
