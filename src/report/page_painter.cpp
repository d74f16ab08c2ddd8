/*
 * Draws report pages with QPainter, whether a whole page, a single object or a page as an image.
 * renderPage scales a painter to the wanted resolution and calls paintPage, which lays down white
 * paper and hands each object with its index to paintObject. That one moves the origin to the
 * margins' corner and picks the helper for the object's type. Painter state that an object changes
 * is undone by the save and restore around it, so objects do not affect each other and their order
 * only decides what covers what.
 */
#include "report/page_painter.h"

#include "report/page_geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace lotdraw::report {

namespace {

QPen pen(const QColor &color, double widthMm)
{
    // Square caps reach half a pen width past both ends, so frame sides drawn as separate lines
    // still close at the corners.
    QPen p(color, widthMm * unitsPerMm, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    if (widthMm <= 0)
        p.setWidth(0); // a hairline: one device pixel wide
    return p;
}

void paintFrame(QPainter &painter, const QRectF &box, const Frame &frame)
{
    if (frame.sides == 0)
        return;
    painter.setPen(pen(frame.color, frame.width));
    if (frame.sides & FrameLeft)
        painter.drawLine(box.topLeft(), box.bottomLeft());
    if (frame.sides & FrameTop)
        painter.drawLine(box.topLeft(), box.topRight());
    if (frame.sides & FrameRight)
        painter.drawLine(box.topRight(), box.bottomRight());
    if (frame.sides & FrameBottom)
        painter.drawLine(box.bottomLeft(), box.bottomRight());
}

void paintText(QPainter &painter, const TextObject &t, const Highlight *highlight)
{
    const QRectF box = toUnits(t.rect);
    if (t.fill.isValid())
        painter.fillRect(box, t.fill);
    const TextLayout laid = layOutText(t);
    QList<QTextLayout::FormatRange> selections;
    if (highlight && highlight->length > 0) {
        QTextLayout::FormatRange range;
        // The offsets count in the laid-out text, which is displayText(): a Windows line end takes
        // one position there, not two.
        range.start = highlight->start;
        range.length = highlight->length;
        range.format.setBackground(QColor(255, 220, 0));
        range.format.setForeground(Qt::black);
        selections.append(range);
    }
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setPen(t.color);
    laid.layout->draw(&painter, laid.origin, selections);
    // Ends the clip before the frame is drawn, since half of the frame's pen lies outside the box.
    painter.restore();
    paintFrame(painter, box, t.frame);
}

void paintShape(QPainter &painter, const ShapeObject &s)
{
    const QRectF box = toUnits(s.rect);
    if (s.frameColor.isValid())
        painter.setPen(pen(s.frameColor, s.frameWidth));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
    switch (s.kind) {
    case ShapeKind::Rectangle:
        painter.drawRect(box);
        break;
    case ShapeKind::RoundedRectangle: {
        // A quarter of the shorter side: a box of 400 by 200 units gets corners of radius 50.
        const double radius = std::min(box.width(), box.height()) / 4;
        painter.drawRoundedRect(box, radius, radius);
        break;
    }
    case ShapeKind::Ellipse:
        painter.drawEllipse(box);
        break;
    case ShapeKind::Triangle: {
        const QPointF points[3] = {QPointF(box.center().x(), box.top()), box.bottomRight(),
                                   box.bottomLeft()};
        painter.drawPolygon(points, 3);
        break;
    }
    case ShapeKind::Diagonal:
        painter.drawLine(box.topLeft(), box.bottomRight());
        break;
    }
    painter.setBrush(Qt::NoBrush);
}

void paintPicture(QPainter &painter, const PictureObject &p)
{
    const QRectF box = toUnits(p.rect);
    QRectF target = box;
    // A square picture in a box of 400 by 200 units is drawn 200 by 200, with 100 units free on
    // its left and right. Without keepAspect it is stretched over the whole box.
    if (p.keepAspect && !p.image.isNull()) {
        QSizeF size = QSizeF(p.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(0, 0), size);
        target.moveCenter(box.center());
    }
    if (!p.image.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, p.image);
        painter.restore();
    }
    // The frame follows the box, even where the picture leaves part of it free or is missing.
    paintFrame(painter, box, p.frame);
}

void paintRich(QPainter &painter, const RichTextObject &r, const Highlight *highlight)
{
    const QRectF box = toUnits(r.rect);
    if (r.fill.isValid())
        painter.fillRect(box, r.fill);
    if (r.document) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
        // The document draws itself from (0, 0), so the origin moves to the box's corner. The clip
        // above is set before this move, in the box's own coordinates, while context.clip below
        // counts from the new origin.
        painter.translate(box.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, 0, box.width(), box.height());
        context.palette.setColor(QPalette::Text, Qt::black);
        if (highlight && highlight->length > 0) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(r.document.get());
            // The first call puts both cursor and anchor at the start; the second keeps the anchor
            // and so selects the text between.
            selection.cursor.setPosition(highlight->start);
            selection.cursor.setPosition(highlight->start + highlight->length,
                                         QTextCursor::KeepAnchor);
            selection.format.setBackground(QColor(255, 220, 0));
            selection.format.setForeground(Qt::black);
            context.selections.append(selection);
        }
        r.document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    paintFrame(painter, box, r.frame);
}

} // namespace

void paintObject(QPainter &painter, const Page &page, const ReportObject &object,
                 const Highlight *highlight, int index)
{
    // Only the object the highlight names gets it, and only text and rich text make use of it.
    const Highlight *mine = highlight && highlight->object == index ? highlight : nullptr;
    painter.save();
    painter.translate(page.margins.left() * unitsPerMm, page.margins.top() * unitsPerMm);
    if (const auto *t = std::get_if<TextObject>(&object)) {
        paintText(painter, *t, mine);
    } else if (const auto *l = std::get_if<LineObject>(&object)) {
        painter.setPen(pen(l->color, l->width));
        painter.drawLine(QPointF(l->from * unitsPerMm), QPointF(l->to * unitsPerMm));
    } else if (const auto *s = std::get_if<ShapeObject>(&object)) {
        paintShape(painter, *s);
    } else if (const auto *p = std::get_if<PictureObject>(&object)) {
        paintPicture(painter, *p);
    } else if (const auto *r = std::get_if<RichTextObject>(&object)) {
        paintRich(painter, *r, mine);
    }
    painter.restore();
}

void paintPage(QPainter &painter, const Page &page, const Highlight *highlight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, page.size.width() * unitsPerMm, page.size.height() * unitsPerMm),
                     Qt::white);
    int index = 0;
    for (const ReportObject &object : page.objects)
        paintObject(painter, page, object, highlight, index++);
    painter.restore();
}

QImage renderPage(const Page &page, double dpi)
{
    // A width of 210 mm at 96 dpi gives 793.7, so 794 pixels. The minimum of 1 keeps a tiny page
    // from giving a null image, which could not be painted on.
    const QSize size(std::max(1, int(std::lround(page.size.width() / 25.4 * dpi))),
                     std::max(1, int(std::lround(page.size.height() / 25.4 * dpi))));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    // Paint units are 1/720 inch, so 720 of them come to dpi pixels.
    painter.scale(dpi / 720.0, dpi / 720.0);
    paintPage(painter, page, nullptr);
    return image;
}

} // namespace lotdraw::report
