/*
 * Works out how a text object's lines sit in its box and what area an object covers. layOutText
 * takes the padding off the box, lets arrange pick a font size and break the lines, and then sets
 * the vertical offset; placeText runs the same layout and converts its rectangles to millimetres.
 * Layout happens in paint units while report objects are measured in millimetres, so rectangles
 * pass through toUnits on the way in and toMm on the way out. No result is kept between calls: a
 * text is laid out afresh each time.
 */
#include "report/page_geometry.h"

#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace lotdraw::report {

namespace {

constexpr int minHalfPoints = 8; // shrinking stops at 4 points

QFont makeFont(const TextObject &t, double pointSize)
{
    QFont font(t.fontFamily);
    font.setPointSizeF(pointSize);
    font.setBold(t.bold);
    font.setItalic(t.italic);
    font.setUnderline(t.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

Qt::Alignment alignment(HAlign a)
{
    switch (a) {
    case HAlign::Center:
        return Qt::AlignHCenter;
    case HAlign::Right:
        return Qt::AlignRight;
    case HAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

// Lays the text out in paint units for a box `width` wide; returns the height of the lines.
double layOut(QTextLayout &layout, double width)
{
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

TextLayout layText(const TextObject &t, const QString &shown, double pointSize,
                   QTextOption::WrapMode wrap, double width)
{
    TextLayout laid;
    laid.pointSize = pointSize;
    laid.layout = std::make_unique<QTextLayout>(shown, makeFont(t, pointSize), layoutDevice());
    QTextOption option(alignment(t.hAlign));
    option.setWrapMode(wrap);
    option.setUseDesignMetrics(true);
    laid.layout->setTextOption(option);
    laid.layout->setCacheEnabled(true);
    laid.height = layOut(*laid.layout, width);
    return laid;
}

bool fits(const TextLayout &laid, double width, double height)
{
    if (laid.height > height + 0.01)
        return false;
    // Height alone is not enough: a word too long for the box, or a line without wrapping, can run
    // past the width without adding a line.
    for (int i = 0; i < laid.layout->lineCount(); ++i)
        if (laid.layout->lineAt(i).naturalTextWidth() > width + 0.01)
            return false;
    return true;
}

// The lines at the size that fits, shrinking when the object asks for it.
TextLayout arrange(const TextObject &t, const QRectF &inner)
{
    const QString shown = displayText(t.text);
    if (!t.shrinkToFit || shown.isEmpty()) {
        const auto wrap =
            t.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
        return layText(t, shown, t.fontSize, wrap, inner.width());
    }
    // Shrinking keeps words whole as long as a size lets them fit.
    const auto wrap = t.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap;
    TextLayout full = layText(t, shown, t.fontSize, wrap, inner.width());
    if (fits(full, inner.width(), inner.height()))
        return full;
    int low = minHalfPoints;
    // Full size has just failed, so the search starts at least a half point below it: 12 points
    // gives 24 - 1 = 23, or 11.5 points. At 4 points the result is 7, below the minimum, and the
    // full-size layout is returned as it is.
    int high = int(std::floor(t.fontSize * 2)) - 1; // sizes in half points, so that RTF keeps them
    if (high < low)
        return full;
    TextLayout best = layText(t, shown, low / 2.0, wrap, inner.width());
    if (!fits(best, inner.width(), inner.height())) {
        // Even 4 points is too large. With word wrap on, words may now be split to use the width;
        // otherwise the smallest layout is returned although it overflows.
        if (t.wordWrap)
            return layText(t, shown, low / 2.0, QTextOption::WrapAtWordBoundaryOrAnywhere,
                           inner.width());
        return best;
    }
    // Binary search in which best always holds the layout at size low, which fits, while sizes
    // above high are taken as too big. Rounding middle up makes the loop end: with low 22 and high
    // 23 it tries 23, where rounding down would try 22 again for ever.
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        TextLayout trial = layText(t, shown, middle / 2.0, wrap, inner.width());
        if (fits(trial, inner.width(), inner.height())) {
            low = middle;
            best = std::move(trial);
        } else {
            high = middle - 1;
        }
    }
    return best;
}

double verticalOffset(VAlign a, double room, double height)
{
    // Text as tall as the box or taller starts at the top, so that its first lines stay visible.
    // Otherwise, with room 100 and height 40, centring gives 30 and bottom gives 60.
    if (height >= room)
        return 0;
    switch (a) {
    case VAlign::Center:
        return (room - height) / 2;
    case VAlign::Bottom:
        return room - height;
    case VAlign::Top:
        break;
    }
    return 0;
}

QRectF toMm(const QRectF &units)
{
    return {units.x() / unitsPerMm, units.y() / unitsPerMm, units.width() / unitsPerMm,
            units.height() / unitsPerMm};
}

} // namespace

QString displayText(const QString &text)
{
    QString shown = text;
    // Pairs go first, or the next replacement would turn one Windows line end into two breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    // QTextLayout breaks a line at this separator but not at a plain newline.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

QRectF toUnits(const QRectF &mm)
{
    return {mm.x() * unitsPerMm, mm.y() * unitsPerMm, mm.width() * unitsPerMm,
            mm.height() * unitsPerMm};
}

TextLayout layOutText(const TextObject &t)
{
    const double pad = t.padding * unitsPerMm;
    QRectF inner = toUnits(t.rect).adjusted(pad, pad, -pad, -pad);
    // Padding can use up a small box; one paint unit is kept so that the layout has a positive
    // size.
    if (inner.width() < 1)
        inner.setWidth(1);
    if (inner.height() < 1)
        inner.setHeight(1);
    TextLayout laid = arrange(t, inner);
    laid.inner = inner;
    laid.origin =
        QPointF(inner.left(), inner.top() + verticalOffset(t.vAlign, inner.height(), laid.height));
    return laid;
}

TextPlacement placeText(const TextObject &t)
{
    const TextLayout laid = layOutText(t);
    TextPlacement placement;
    placement.pointSize = laid.pointSize;
    placement.font = makeFont(t, laid.pointSize);
    placement.inner = toMm(laid.inner);
    placement.textBounds = toMm(QRectF(laid.inner.left(), laid.origin.y(), laid.inner.width(),
                                       std::min(laid.height, laid.inner.height())));
    const QString shown = laid.layout->text();
    for (int i = 0; i < laid.layout->lineCount(); ++i) {
        const QTextLine line = laid.layout->lineAt(i);
        QString piece = shown.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        placement.lines.append(piece);
    }
    return placement;
}

QRectF objectBounds(const ReportObject &object)
{
    if (const auto *l = std::get_if<LineObject>(&object)) {
        // A line of width 0.5 covers 0.25 mm on either side; anything thinner than 0.1 counts as
        // 0.1. Normalizing handles lines drawn upwards or to the left.
        const double half = std::max(l->width, 0.1) / 2;
        return QRectF(l->from, l->to).normalized().adjusted(-half, -half, half, half);
    }
    QRectF box;
    double widthMm = 0;
    std::visit(
        [&](const auto &o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (!std::is_same_v<T, LineObject>)
                box = o.rect;
            if constexpr (std::is_same_v<T, ShapeObject>)
                widthMm = o.frameColor.isValid() ? o.frameWidth : 0;
            else if constexpr (!std::is_same_v<T, LineObject>)
                widthMm = o.frame.sides ? o.frame.width : 0;
        },
        object);
    const double half = std::max(widthMm, 0.1) / 2;
    return box.adjusted(-half, -half, half, half);
}

} // namespace lotdraw::report
