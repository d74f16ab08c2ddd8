#include "report/page_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace lotdraw::report {

namespace {

constexpr int minHalfPoints = 8; // shrinking stops at 4 points

QRectF toUnits(const QRectF &mm)
{
    return {mm.x() * unitsPerMm, mm.y() * unitsPerMm, mm.width() * unitsPerMm,
            mm.height() * unitsPerMm};
}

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

struct Laid {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    double pointSize = 0;
};

Laid layText(const TextObject &t, const QString &shown, double pointSize,
             QTextOption::WrapMode wrap, double width)
{
    Laid laid;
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

bool fits(const Laid &laid, double width, double height)
{
    if (laid.height > height + 0.01)
        return false;
    for (int i = 0; i < laid.layout->lineCount(); ++i)
        if (laid.layout->lineAt(i).naturalTextWidth() > width + 0.01)
            return false;
    return true;
}

// The layout that the painter and the export use for a text object.
Laid arrange(const TextObject &t, QRectF *innerUnits)
{
    const QRectF box = toUnits(t.rect);
    const double pad = t.padding * unitsPerMm;
    QRectF inner = box.adjusted(pad, pad, -pad, -pad);
    if (inner.width() < 1)
        inner.setWidth(1);
    if (inner.height() < 1)
        inner.setHeight(1);
    *innerUnits = inner;
    const QString shown = displayText(t.text);
    if (!t.shrinkToFit || shown.isEmpty()) {
        const auto wrap =
            t.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
        return layText(t, shown, t.fontSize, wrap, inner.width());
    }
    // Shrinking keeps words whole as long as a size lets them fit.
    const auto wrap = t.wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap;
    Laid full = layText(t, shown, t.fontSize, wrap, inner.width());
    if (fits(full, inner.width(), inner.height()))
        return full;
    int low = minHalfPoints;
    int high = int(std::floor(t.fontSize * 2)) - 1; // sizes in half points, so that RTF keeps them
    if (high < low)
        return full;
    Laid best = layText(t, shown, low / 2.0, wrap, inner.width());
    if (!fits(best, inner.width(), inner.height())) {
        if (t.wordWrap)
            return layText(t, shown, low / 2.0, QTextOption::WrapAtWordBoundaryOrAnywhere,
                           inner.width());
        return best;
    }
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        Laid trial = layText(t, shown, middle / 2.0, wrap, inner.width());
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

QPen pen(const QColor &color, double widthMm)
{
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
    QRectF inner;
    const Laid laid = arrange(t, &inner);
    QList<QTextLayout::FormatRange> selections;
    if (highlight && highlight->length > 0) {
        QTextLayout::FormatRange range;
        range.start = highlight->start;
        range.length = highlight->length;
        range.format.setBackground(QColor(255, 220, 0));
        range.format.setForeground(Qt::black);
        selections.append(range);
    }
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setPen(t.color);
    const QPointF origin(inner.left(),
                         inner.top() + verticalOffset(t.vAlign, inner.height(), laid.height));
    laid.layout->draw(&painter, origin, selections);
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
        painter.translate(box.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, 0, box.width(), box.height());
        context.palette.setColor(QPalette::Text, Qt::black);
        if (highlight && highlight->length > 0) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(r.document.get());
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

QString displayText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

TextPlacement placeText(const TextObject &t)
{
    QRectF inner;
    const Laid laid = arrange(t, &inner);
    TextPlacement placement;
    placement.pointSize = laid.pointSize;
    placement.font = makeFont(t, laid.pointSize);
    placement.inner = QRectF(inner.x() / unitsPerMm, inner.y() / unitsPerMm,
                             inner.width() / unitsPerMm, inner.height() / unitsPerMm);
    const double top = inner.top() + verticalOffset(t.vAlign, inner.height(), laid.height);
    const double height = std::min(laid.height, inner.height());
    placement.textBounds = QRectF(inner.left() / unitsPerMm, top / unitsPerMm,
                                  inner.width() / unitsPerMm, height / unitsPerMm);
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

void paintObject(QPainter &painter, const Page &page, const ReportObject &object,
                 const Highlight *highlight, int index)
{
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
    const QSize size(std::max(1, int(std::lround(page.size.width() / 25.4 * dpi))),
                     std::max(1, int(std::lround(page.size.height() / 25.4 * dpi))));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dotsPerMeter = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QPainter painter(&image);
    painter.scale(dpi / 720.0, dpi / 720.0);
    paintPage(painter, page, nullptr);
    return image;
}

} // namespace lotdraw::report
