#include "report/report_export.h"

#include "common/error.h"
#include "report/page_geometry.h"
#include "report/page_painter.h"
#include "rtf/rtf.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCharFormat>
#include <QTextDocument>
#include <cmath>
#include <utility>

namespace lotdraw::report {

namespace {

constexpr int jpegQuality = 100;
constexpr double pictureDpi = 300;
constexpr double maxPicturePixels = 8e6; // a larger picture is drawn at a lower resolution

int twips(double mm)
{
    return int(std::lround(mm * 1440.0 / 25.4));
}

QByteArray number(int value)
{
    return QByteArray::number(value);
}

// A frame at an absolute place on the page, with an exact or minimum height.
QByteArray framePar(const QRectF &mm, bool exactHeight)
{
    QByteArray out = "\\pard\\plain\\pvpg\\phpg\\posx" + number(twips(mm.x())) + "\\posy" +
                     number(twips(mm.y())) + "\\absw" + number(std::max(1, twips(mm.width()))) +
                     "\\absh" + (exactHeight ? "-" : "") + number(std::max(1, twips(mm.height()))) +
                     "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0\\nowrap\\sb0\\sa0";
    return out;
}

// An object painted alone on a white picture the size of its bounds.
QByteArray pictureOf(const Page &page, const ReportObject &object, const QRectF &bounds)
{
    double dpi = pictureDpi;
    const double pixels = bounds.width() / 25.4 * dpi * bounds.height() / 25.4 * dpi;
    if (pixels > maxPicturePixels)
        dpi *= std::sqrt(maxPicturePixels / pixels);
    const int width = std::max(1, int(std::ceil(bounds.width() / 25.4 * dpi)));
    const int height = std::max(1, int(std::ceil(bounds.height() / 25.4 * dpi)));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpi / 720.0, dpi / 720.0);
        // Bounds are relative to the margins' corner; paintObject adds the margins.
        painter.translate(-(bounds.x() + page.margins.left()) * unitsPerMm,
                          -(bounds.y() + page.margins.top()) * unitsPerMm);
        paintObject(painter, page, object);
    }
    const QByteArray jpeg = encodeJpeg(image, jpegQuality);
    QByteArray out = "{\\pict\\jpegblip\\picw" + number(width) + "\\pich" + number(height) +
                     "\\picwgoal" + number(twips(bounds.width())) + "\\pichgoal" +
                     number(twips(bounds.height())) + "\n";
    const QByteArray hex = jpeg.toHex();
    out.reserve(out.size() + hex.size() + hex.size() / 128 + 3);
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        out.append(hex.constData() + i, std::min<qsizetype>(128, hex.size() - i));
        out.append('\n');
    }
    out += '}';
    return out;
}

QByteArray pictureFrame(const Page &page, const ReportObject &object, const QRectF &boundsOnMargins)
{
    const QRectF onPaper = boundsOnMargins.translated(page.margins.left(), page.margins.top());
    // The paragraph's line is kept smaller than the picture so that the frame holds it exactly.
    return framePar(onPaper, true) + "\\sl0\\fs2 " + pictureOf(page, object, boundsOnMargins) +
           "\\par\n";
}

// Lines, outlines and fills as Word 97 drawing objects ("shapes"), placed on the page: they stay
// lines at every scale, where a picture of them loses its thin lines once shrunk.
class Shapes {
public:
    // The shape types of the format.
    enum Type { Rectangle = 1, RoundRectangle = 2, Ellipse = 3, Triangle = 5, Line = 20 };

    // A shape over `box` (mm from the paper's corner). An invalid colour is no outline or no
    // fill. `behindText` for backgrounds, so that the text frames stay readable on them.
    void add(Type type, const QRectF &box, const QColor &line, double lineWidth, const QColor &fill,
             bool behindText, bool flip = false)
    {
        QByteArray &out = m_page;
        out += "{\\shp{\\*\\shpinst\\shpleft" + number(twips(box.left())) + "\\shptop" +
               number(twips(box.top())) + "\\shpright" + number(twips(box.right())) +
               "\\shpbottom" + number(twips(box.bottom())) +
               "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0" +
               "\\shpfblwtxt" + (behindText ? "1" : "0") + "\\shpz" + number(m_z++) + "\\shplid" +
               number(++m_id) + "\n";
        property(out, "shapeType", type);
        property(out, "posrelh", 1); // the page
        property(out, "posrelv", 1);
        if (flip)
            property(out, "fFlipV", 1);
        if (type == RoundRectangle)
            property(out, "adjustValue", 5400); // a quarter of the shorter side, as painted
        if (line.isValid()) {
            property(out, "lineColor", colorValue(line));
            property(out, "lineWidth", int(std::lround(std::max(0.0, lineWidth) * 36000))); // EMU
            property(out, "lineEndCapStyle", 2); // flat: the ends are already where they belong
        } else {
            property(out, "fLine", 0);
        }
        if (fill.isValid()) {
            property(out, "fillColor", colorValue(fill));
            property(out, "fFilled", 1);
        } else {
            property(out, "fFilled", 0);
        }
        out += "}}\n";
    }

    // A line with square ends, as the painter draws it: each end lies half the width further
    // out, so that lines meeting at a corner close it.
    void line(QPointF from, QPointF to, double width, const QColor &color, bool behindText)
    {
        const QLineF l(from, to);
        if (l.length() > 0) {
            const QPointF half = (to - from) / l.length() * (std::max(width, 0.0) / 2);
            from -= half;
            to += half;
        }
        const bool flip = (to.x() - from.x()) * (to.y() - from.y()) < 0;
        add(Line, QRectF(from, to).normalized(), color, width, QColor(), behindText, flip);
    }

    // The fill and frame of a box (mm from the paper's corner), behind the text.
    void background(const QRectF &box, const QColor &fill, const Frame &frame)
    {
        const bool all = frame.sides == FrameAll;
        if (fill.isValid() || all)
            add(Rectangle, box, all ? frame.color : QColor(), frame.width, fill, true);
        if (all || frame.sides == 0)
            return;
        if (frame.sides & FrameLeft)
            line(box.topLeft(), box.bottomLeft(), frame.width, frame.color, true);
        if (frame.sides & FrameTop)
            line(box.topLeft(), box.topRight(), frame.width, frame.color, true);
        if (frame.sides & FrameRight)
            line(box.topRight(), box.bottomRight(), frame.width, frame.color, true);
        if (frame.sides & FrameBottom)
            line(box.bottomLeft(), box.bottomRight(), frame.width, frame.color, true);
    }

    // The shapes of the page so far, for the paragraph that anchors them.
    QByteArray takePage() { return std::exchange(m_page, QByteArray()); }

private:
    static void property(QByteArray &out, const char *name, int value)
    {
        out += QByteArray("{\\sp{\\sn ") + name + "}{\\sv " + number(value) + "}}";
    }
    // Colours as the format keeps them: red in the low byte.
    static int colorValue(const QColor &c) { return c.red() | c.green() << 8 | c.blue() << 16; }

    QByteArray m_page;
    int m_z = 0;
    int m_id = 0;
};

// A line, or a shape of a template, as drawing objects; filled ones lie behind the text.
void addShape(Shapes &shapes, const Page &page, const ReportObject &object)
{
    const QPointF origin(page.margins.left(), page.margins.top());
    if (const auto *l = std::get_if<LineObject>(&object)) {
        shapes.line(l->from + origin, l->to + origin, l->width, l->color, false);
        return;
    }
    const auto &s = std::get<ShapeObject>(object);
    const QRectF box = s.rect.translated(origin);
    const QColor outline = s.frameColor;
    const bool behind = s.fill.isValid();
    if (s.kind == ShapeKind::Diagonal) {
        if (outline.isValid())
            shapes.line(box.topLeft(), box.bottomRight(), s.frameWidth, outline, false);
        return;
    }
    const auto kind = s.kind == ShapeKind::Rectangle          ? Shapes::Rectangle
                      : s.kind == ShapeKind::RoundedRectangle ? Shapes::RoundRectangle
                      : s.kind == ShapeKind::Ellipse          ? Shapes::Ellipse
                                                              : Shapes::Triangle;
    shapes.add(kind, box, outline, s.frameWidth, s.fill, behind);
}

// The paragraph's background in the object's fill colour: a frame hides what lies under it.
QByteArray shading(rtf::RtfDocumentWriter &writer, const QColor &fill)
{
    return fill.isValid() ? "\\shading0\\cbpat" + number(writer.colorIndex(fill)) : QByteArray();
}

QByteArray textFrame(rtf::RtfDocumentWriter &writer, const Page &page, const TextObject &t)
{
    const TextPlacement placement = placeText(t);
    if (placement.lines.isEmpty() ||
        (placement.lines.size() == 1 && placement.lines.front().isEmpty()))
        return {};
    // The frame covers the laid-out lines within the padding, so that it hides no frame line
    // of the object; the lines are broken as we broke them.
    QRectF box = placement.textBounds;
    const double room = placement.inner.bottom() - box.top();
    box.setHeight(std::max(0.5, std::min(room, box.height() * 1.05 + 0.3)));
    box.translate(page.margins.left(), page.margins.top());
    QByteArray align = "\\ql";
    if (t.hAlign == HAlign::Center)
        align = "\\qc";
    else if (t.hAlign == HAlign::Right)
        align = "\\qr";
    QTextCharFormat format;
    format.setFontFamilies({t.fontFamily});
    format.setFontPointSize(placement.pointSize);
    format.setFontWeight(t.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(t.italic);
    format.setFontUnderline(t.underline);
    format.setForeground(t.color);
    QByteArray out = framePar(box, true) + shading(writer, t.fill) + align + ' ';
    bool first = true;
    for (const QString &line : placement.lines) {
        if (!first)
            out += "\\line ";
        first = false;
        out += writer.text(line, format);
    }
    out += "\\par\n";
    return out;
}

QByteArray richFrame(rtf::RtfDocumentWriter &writer, const Page &page, const RichTextObject &r)
{
    if (!r.document)
        return {};
    const double inset = 0.5; // the document's margin
    const QRectF box = r.rect.translated(page.margins.left(), page.margins.top())
                           .adjusted(inset, inset, -inset, -inset);
    // Every paragraph of the body goes into the one frame: the same place after each \pard.
    const QByteArray place =
        "\\pvpg\\phpg\\posx" + number(twips(box.x())) + "\\posy" + number(twips(box.y())) +
        "\\absw" + number(std::max(1, twips(box.width()))) + "\\absh-" +
        number(std::max(1, twips(box.height()))) + "\\dxfrtext0\\nowrap" + shading(writer, r.fill);
    return writer.body(*r.document, place) + '\n';
}

} // namespace

QByteArrayList rtfDocument(const std::vector<Page> &pages, const QString &author,
                           const PageStep &step)
{
    rtf::RtfDocumentWriter writer;
    Shapes shapes;
    // A piece a page, written one after another: the document is never one copy in memory.
    QByteArrayList chunks;
    chunks.append(QByteArray()); // the header, known once every page has been written
    int number = 0;
    for (const Page &page : pages) {
        ++number;
        if (step && !step(number))
            return {};
        QByteArray body;
        if (number > 1)
            body += "\\sect";
        body += "\\sectd\\sbkpage\\pgwsxn" + QByteArray::number(twips(page.size.width())) +
                "\\pghsxn" + QByteArray::number(twips(page.size.height())) + "\\marglsxn" +
                QByteArray::number(twips(page.margins.left())) + "\\margrsxn" +
                QByteArray::number(twips(page.margins.right())) + "\\margtsxn" +
                QByteArray::number(twips(page.margins.top())) + "\\margbsxn" +
                QByteArray::number(twips(page.margins.bottom())) +
                (page.landscape ? "\\lndscpsxn" : "") + "\n";
        const QPointF origin(page.margins.left(), page.margins.top());
        for (const ReportObject &object : page.objects) {
            if (const auto *t = std::get_if<TextObject>(&object)) {
                shapes.background(t->rect.translated(origin), t->fill, t->frame);
                body += textFrame(writer, page, *t);
            } else if (const auto *r = std::get_if<RichTextObject>(&object)) {
                shapes.background(r->rect.translated(origin), r->fill, r->frame);
                body += richFrame(writer, page, *r);
            } else if (const auto *p = std::get_if<PictureObject>(&object)) {
                // Only the picture itself is a picture; its frame is drawn.
                PictureObject image = *p;
                image.frame = Frame();
                body += pictureFrame(page, image, objectBounds(image));
                shapes.background(p->rect.translated(origin), QColor(), p->frame);
            } else {
                addShape(shapes, page, object);
            }
        }
        // A plain paragraph after the frames anchors them, and the drawing objects, to this page.
        body += "\\pard\\plain\\fs2 " + shapes.takePage() + "\\par\n";
        chunks.append(body);
    }
    const Page first = pages.empty() ? Page() : pages.front();
    QByteArray out = writer.header();
    out += "{\\info{\\author " + rtf::RtfDocumentWriter::escape(author) + "}}\n";
    out += "\\paperw" + QByteArray::number(twips(first.size.width())) + "\\paperh" +
           QByteArray::number(twips(first.size.height())) + "\\margl" +
           QByteArray::number(twips(first.margins.left())) + "\\margr" +
           QByteArray::number(twips(first.margins.right())) + "\\margt" +
           QByteArray::number(twips(first.margins.top())) + "\\margb" +
           QByteArray::number(twips(first.margins.bottom())) +
           (first.landscape ? "\\landscape" : "") + "\n";
    chunks.front() = out;
    chunks.append(QByteArrayLiteral("}\n"));
    return chunks;
}

QPageLayout pageLayout(const Page &page)
{
    const QSizeF portrait(std::min(page.size.width(), page.size.height()),
                          std::max(page.size.width(), page.size.height()));
    const auto orientation =
        page.size.width() > page.size.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool writePdf(QIODevice &device, const std::vector<Page> &pages, const QString &title,
              const QString &creator, const PageStep &step)
{
    QPdfWriter writer(&device);
    writer.setTitle(title);
    writer.setCreator(creator);
    writer.setResolution(1200);
    if (pages.empty())
        return true;
    writer.setPageLayout(pageLayout(pages.front()));
    QPainter painter;
    if (!painter.begin(&writer))
        throw Error(QStringLiteral("Cannot write the PDF document"));
    const double scale = writer.resolution() / 720.0;
    int number = 0;
    for (const Page &page : pages) {
        ++number;
        if (step && !step(number)) {
            painter.end();
            return false;
        }
        if (number > 1) {
            writer.setPageLayout(pageLayout(page));
            writer.newPage();
        }
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, page);
        painter.restore();
    }
    painter.end();
    return true;
}

} // namespace lotdraw::report
