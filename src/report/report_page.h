#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <variant>
#include <vector>

class QTextDocument;

// The objects of a report page. Templates and prepared reports hold the same objects: a template's
// texts still carry bracketed names, a prepared page's texts are final. Every length is in
// millimetres; object positions are measured from the top-left corner of the page's margins.
namespace lotdraw::report {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// The sides of a frame as bits.
enum FrameSide : unsigned {
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = 15
};

struct Frame {
    unsigned sides = 0;
    double width = 0.2;
    QColor color = Qt::black;
};

struct TextObject {
    QString name;
    QRectF rect;
    QString text;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool shrinkToFit = false;
    double minSize = 4; // points: the smallest that shrinking or a fit group goes to
    // The texts of a page with the same fit group are printed in one size when the report is
    // prepared (fitGroups, page_geometry.h); empty: none.
    QString fitGroup;
    // The fit group whose size this one's stays at least a point below; empty: none.
    QString fitBelow;
    double padding = 0.5;
    QColor color = Qt::black;
    QColor fill; // invalid: no fill
    Frame frame;
};

struct LineObject {
    QString name;
    QPointF from;
    QPointF to;
    double width = 0.3;
    QColor color = Qt::black;
};

enum class ShapeKind { Rectangle, RoundedRectangle, Ellipse, Triangle, Diagonal };

struct ShapeObject {
    QString name;
    QRectF rect;
    ShapeKind kind = ShapeKind::Rectangle;
    double frameWidth = 0.3;
    QColor frameColor = Qt::black; // invalid: no frame
    QColor fill;                   // invalid: no fill
};

struct PictureObject {
    QString name;
    QRectF rect;
    QByteArray data; // the PNG or JPEG file as embedded
    QImage image;    // decoded from data
    bool keepAspect = true;
    Frame frame;
};

struct RichTextObject {
    QString name;
    QRectF rect;
    QByteArray rtf;
    // On a prepared page: the values that replace the bracketed names of the RTF, in order of
    // occurrence. Empty in a template.
    QStringList values;
    // The RTF read and, on a prepared page, with the values put in. Shared: copies of a page are
    // cheap and the document is never changed once built.
    std::shared_ptr<QTextDocument> document;
    QColor fill;
    Frame frame;
};

using ReportObject =
    std::variant<TextObject, LineObject, ShapeObject, PictureObject, RichTextObject>;

struct Page {
    QSizeF size{210, 297}; // the paper as it lies, landscape already applied
    bool landscape = false;
    QMarginsF margins{10, 10, 10, 10};
    std::vector<ReportObject> objects;
};

// The name of any object.
const QString &objectName(const ReportObject &object);

// The plain text that an object shows (empty for lines, shapes and pictures).
QString objectText(const ReportObject &object);

// Builds the document of a rich-text object from its RTF, with the values in place of its
// bracketed names (as many as there are values), laid out for the object's box (mm). The layout
// stays within what the box can show, so that no text makes it slow: no font is larger than the
// box is high (nor than maxRichPointSize), and the paragraphs that begin below the box are left
// out.
std::shared_ptr<QTextDocument> buildRichDocument(const QByteArray &rtf, const QStringList &values,
                                                 const QSizeF &boxMm);

// The largest font size (points) of a rich-text object, as of a text object.
constexpr double maxRichPointSize = 400;

// The bracketed names of a rich-text document, in order of occurrence.
QStringList richDocumentNames(const QTextDocument &document);
// The bracketed names of an RTF document, all of it, read without laying it out.
QStringList richTextNames(const QByteArray &rtf);

// The paint device that every text is laid out for, whatever it is finally painted on: so that
// the screen, the printer, PDF and the export agree on every line break.
class QPaintDevice *layoutDevice();

// The bracketed names of a text in order, as (start, length) spans that include the brackets.
// A "[" without a later "]" is plain text.
std::vector<std::pair<int, int>> findNames(const QString &text);

// Millimetres to the paint unit (1/720 inch) and back.
constexpr double unitsPerMm = 720.0 / 25.4;

} // namespace lotdraw::report
