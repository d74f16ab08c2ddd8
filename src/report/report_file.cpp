#include "report/report_file.h"

#include "report/page_geometry.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextDocument>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

namespace lotdraw::report {

namespace {

const QString templateRoot = QStringLiteral("lotdraw-template");
// The two roots must differ: the reader compares the root with the kind it was asked for, which is
// how a prepared report opened as a template is refused.
const QString preparedRoot = QStringLiteral("lotdraw-prepared-report");
// Compared as text for exact equality, so "1.0" or a missing version is refused as well.
const QString formatVersion = QStringLiteral("1");

// The limit is inclusive: page 10000 is read and the next one is a fault. The check comes before
// the page is read.
constexpr int maxPages = 10000;
constexpr int maxObjects = 200000;
constexpr double maxCoordinate = 10000; // mm, any object position
constexpr int maxPictureSide = 20000;   // pixels
// Applies together with the side limit: 20000 x 1250 is exactly 25,000,000 and passes, while 20000
// x 1251 is refused although both sides are allowed.
constexpr qint64 maxPicturePixels = 25'000'000;

// A fault in the file: unwinds the reader, which turns it into a failed result.
struct FormatFault {
    // Holds the reason alone; read() puts the line number in front of it.
    QString message;
};

// Every chunk of a PNG file lies within the file, up to its end chunk: a chunk that claims
// more would have the decoder set aside that much memory before it finds the data missing.
bool pngChunksFit(const QByteArray &data)
{
    // The chunks start after the 8-byte PNG signature, which the caller must have checked already.
    qsizetype at = 8;
    // A chunk takes at least 12 bytes: 4 of length, 4 of type and 4 of checksum. This condition
    // also keeps the subtraction below from going negative.
    while (at + 12 <= data.size()) {
        const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + at);
        // The length is big-endian and counts the chunk's data alone. The bytes 00 00 00 0D give
        // 13, so a first chunk at 8 is followed by one at 8 + 12 + 13 = 33.
        const quint64 length =
            (quint64(p[0]) << 24) | (quint64(p[1]) << 16) | (quint64(p[2]) << 8) | p[3];
        if (length > quint64(data.size() - at - 12))
            return false;
        // Bytes after the end chunk are not looked at.
        if (std::memcmp(p + 4, "IEND", 4) == 0)
            return true;
        at += 12 + qsizetype(length);
    }
    // The data ran out before an end chunk, which counts as cut short even when the chunks seen so
    // far fit.
    return false;
}

class Reader {
public:
    Reader(const QByteArray &data, bool prepared) : m_xml(data), m_prepared(prepared) {}

    // FormatFault is the one exception turned into a result here; another kind passes on to the
    // caller. On failure `ok` is left as ReadResult sets it, and the pages are dropped.
    ReadResult read()
    {
        ReadResult result;
        try {
            readDocument(result);
            // Checked after the whole document has been read, so that the message can name the
            // different unknown kinds together and not just the first.
            if (!result.unknownKinds.isEmpty()) {
                result.error = QStringLiteral("unknown object kinds: %1")
                                   .arg(result.unknownKinds.join(QStringLiteral(", ")));
                result.pages.clear();
                return result;
            }
            result.ok = true;
        } catch (const FormatFault &fault) {
            result.pages.clear();
            // A format fault outranks unknown kinds found before it: the list is emptied so that
            // the caller sees one reason.
            result.unknownKinds.clear();
            // The line is where the stream stands when the fault is caught. For picture data that
            // is the end of the element, since its text has been read whole by then. The message
            // is filled in last, so a percent sign in it is not taken for a placeholder.
            result.error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(fault.message);
        }
        return result;
    }

private:
    // Being noreturn, it lets the switches below end a case with a call to it, without a break and
    // without falling into the next case.
    [[noreturn]] void fail(const QString &message) { throw FormatFault{message}; }

    // The next element start or end inside the current element; comments, processing
    // instructions and whitespace between elements are skipped, anything else is a fault.
    bool nextChild()
    {
        // True leaves the stream on the child's start tag, and the caller must read that child
        // through its end tag before calling again. False means that the parent's own end tag has
        // been consumed, so there must be no further call for that parent.
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    fail(QStringLiteral("text where an element was expected"));
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("a document type declaration is not allowed"));
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("unknown entity"));
            case QXmlStreamReader::Invalid:
                fail(m_xml.errorString());
            default:
                fail(QStringLiteral("unexpected end of the document"));
            }
        }
    }

    // The text content of the current element, which may hold no element.
    QString textContent()
    {
        // The stream may hand over one text in several pieces, so they are joined: "ab<!-- x
        // -->cd" gives "abcd". Blanks and line breaks are kept, as they belong to the text.
        QString text;
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                text += m_xml.text();
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                break;
            case QXmlStreamReader::StartElement:
                fail(QStringLiteral("element <%1> inside a text").arg(m_xml.name()));
            case QXmlStreamReader::Invalid:
                fail(m_xml.errorString());
            default:
                fail(QStringLiteral("unexpected content in a text"));
            }
        }
    }

    void skipElement()
    {
        // The element's own start tag has been read, hence 1. For <a><b/></a> the depth goes 1, 2,
        // 1, 0, as an empty element also reports both a start and an end.
        int depth = 1;
        while (depth > 0) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("a document type declaration is not allowed"));
            case QXmlStreamReader::Invalid:
                fail(m_xml.errorString());
            case QXmlStreamReader::EndDocument:
                fail(QStringLiteral("unexpected end of the document"));
            default:
                break;
            }
        }
    }

    // Attributes of the current element, each to be taken once; what is left is a fault.
    class Attributes {
    public:
        Attributes(Reader &reader)
            : m_reader(reader), m_attributes(reader.m_xml.attributes()),
              m_used(std::size_t(m_attributes.size()), false)
        {
        }

        bool has(const QString &name) const { return find(name) >= 0; }

        QString string(const QString &name, const QString &fallback = {})
        {
            const qsizetype i = take(name);
            return i >= 0 ? m_attributes[i].value().toString() : fallback;
        }

        double number(const QString &name, double fallback, double low, double high)
        {
            const qsizetype i = take(name);
            if (i < 0)
                return fallback;
            const QStringView text = m_attributes[i].value();
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (!ok || !std::isfinite(value) || value < low || value > high)
                m_reader.fail(QStringLiteral("attribute %1=\"%2\": a number from %3 to %4 expected")
                                  .arg(name, text)
                                  .arg(low)
                                  .arg(high));
            return value;
        }

        // The 0 passed on as fallback is never used, because the attribute is known to be present
        // by then.
        double required(const QString &name, double low, double high)
        {
            if (!has(name))
                m_reader.fail(QStringLiteral("attribute %1 missing").arg(name));
            return number(name, 0, low, high);
        }

        bool flag(const QString &name, bool fallback)
        {
            const qsizetype i = take(name);
            if (i < 0)
                return fallback;
            const QStringView text = m_attributes[i].value();
            if (text == QLatin1String("true"))
                return true;
            if (text == QLatin1String("false"))
                return false;
            m_reader.fail(
                QStringLiteral("attribute %1=\"%2\": true or false expected").arg(name, text));
        }

        // "#rrggbb", or "none" (an invalid colour) where `noneAllowed`.
        QColor color(const QString &name, const QColor &fallback, bool noneAllowed)
        {
            const qsizetype i = take(name);
            if (i < 0)
                return fallback;
            const QStringView text = m_attributes[i].value();
            if (noneAllowed && text == QLatin1String("none"))
                return {};
            const auto hex = [](QChar c) {
                return QStringView(u"0123456789abcdefABCDEF").contains(c);
            };
            if (text.size() != 7 || text[0] != QLatin1Char('#') ||
                !std::all_of(text.begin() + 1, text.end(), hex))
                m_reader.fail(QStringLiteral("attribute %1=\"%2\": a colour #rrggbb expected")
                                  .arg(name, text));
            return QColor::fromString(text);
        }

        template <typename T>
        T choice(const QString &name, T fallback,
                 std::initializer_list<std::pair<const char *, T>> values)
        {
            const qsizetype i = take(name);
            if (i < 0)
                return fallback;
            const QStringView text = m_attributes[i].value();
            for (const auto &[word, value] : values)
                if (text == QLatin1String(word))
                    return value;
            m_reader.fail(QStringLiteral("attribute %1=\"%2\": unknown value").arg(name, text));
        }

        void finish()
        {
            for (qsizetype i = 0; i < m_attributes.size(); ++i)
                if (!m_used[std::size_t(i)])
                    m_reader.fail(QStringLiteral("unknown attribute %1")
                                      .arg(m_attributes[i].qualifiedName()));
        }

    private:
        qsizetype find(const QString &name) const
        {
            for (qsizetype i = 0; i < m_attributes.size(); ++i)
                if (m_attributes[i].qualifiedName() == name)
                    return i;
            return -1;
        }
        // The attribute's index, marked as taken; -1 when the element has none of that name.
        qsizetype take(const QString &name)
        {
            const qsizetype i = find(name);
            if (i >= 0)
                m_used[std::size_t(i)] = true;
            return i;
        }

        Reader &m_reader;
        QXmlStreamAttributes m_attributes;
        std::vector<bool> m_used;
    };

    void readDocument(ReadResult &result)
    {
        for (;;) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                break;
            if (token == QXmlStreamReader::StartDocument) {
                const auto encoding = m_xml.documentEncoding();
                if (!encoding.isEmpty() &&
                    encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                    fail(QStringLiteral("encoding %1: only UTF-8 is read").arg(encoding));
                continue;
            }
            if (token == QXmlStreamReader::Comment ||
                token == QXmlStreamReader::ProcessingInstruction ||
                (token == QXmlStreamReader::Characters && m_xml.isWhitespace()))
                continue;
            if (token == QXmlStreamReader::Invalid)
                fail(m_xml.errorString());
            fail(QStringLiteral("not a report file"));
        }
        const QString root = m_prepared ? preparedRoot : templateRoot;
        if (m_xml.name() != root)
            fail(QStringLiteral("root element <%1> is not <%2>").arg(m_xml.name(), root));
        Attributes attributes(*this);
        const QString version = attributes.string(QStringLiteral("version"));
        if (version != formatVersion)
            fail(QStringLiteral("version \"%1\" is not %2").arg(version, formatVersion));
        attributes.finish();

        while (nextChild()) {
            if (m_xml.name() != QLatin1String("page"))
                fail(QStringLiteral("element <%1> where <page> was expected").arg(m_xml.name()));
            if (result.pages.size() >= std::size_t(maxPages))
                fail(QStringLiteral("more than %1 pages").arg(maxPages));
            result.pages.push_back(readPage(result.unknownKinds));
        }
        // A prepared report is shown as it is read: a fit group written by hand is fitted now.
        if (m_prepared)
            fitGroups(result.pages);
        // Only comments and whitespace may follow the root.
        for (;;) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token == QXmlStreamReader::Comment ||
                token == QXmlStreamReader::ProcessingInstruction ||
                (token == QXmlStreamReader::Characters && m_xml.isWhitespace()))
                continue;
            fail(token == QXmlStreamReader::Invalid
                     ? m_xml.errorString()
                     : QStringLiteral("content after the root element"));
        }
    }

    // An unknown kind does not stop the page: it is noted and stepped over, and read() refuses the
    // document at the end.
    Page readPage(QStringList &unknownKinds)
    {
        Page page;
        Attributes a(*this);
        // Without attributes the page is A4 upright with margins of 10 mm.
        const double width = a.number(QStringLiteral("width"), 210, 10, 5000);
        const double height = a.number(QStringLiteral("height"), 297, 10, 5000);
        page.landscape = a.choice(QStringLiteral("orientation"), false,
                                  {{"portrait", false}, {"landscape", true}});
        // The orientation decides which side is the width, not the order in the file: 210 x 297
        // marked landscape becomes 297 x 210, and 297 x 210 marked portrait becomes 210 x 297.
        const double shortSide = std::min(width, height);
        const double longSide = std::max(width, height);
        page.size = page.landscape ? QSizeF(longSide, shortSide) : QSizeF(shortSide, longSide);
        page.margins.setLeft(a.number(QStringLiteral("margin-left"), 10, 0, 1000));
        page.margins.setTop(a.number(QStringLiteral("margin-top"), 10, 0, 1000));
        page.margins.setRight(a.number(QStringLiteral("margin-right"), 10, 0, 1000));
        page.margins.setBottom(a.number(QStringLiteral("margin-bottom"), 10, 0, 1000));
        a.finish();
        // Compared after the sides have been put in order. Margins that just meet are refused too:
        // 105 + 105 on a width of 210 leaves nothing.
        if (page.margins.left() + page.margins.right() >= page.size.width() ||
            page.margins.top() + page.margins.bottom() >= page.size.height())
            fail(QStringLiteral("the margins leave no room on the page"));

        while (nextChild()) {
            // Counts through the whole document, not per page, and includes the unknown kinds.
            if (++m_objects > maxObjects)
                fail(QStringLiteral("more than %1 objects").arg(maxObjects));
            const QString kind = m_xml.name().toString();
            if (kind == QLatin1String("text"))
                page.objects.emplace_back(readText());
            else if (kind == QLatin1String("line"))
                page.objects.emplace_back(readLine());
            else if (kind == QLatin1String("shape"))
                page.objects.emplace_back(readShape());
            else if (kind == QLatin1String("picture"))
                page.objects.emplace_back(readPicture());
            else if (kind == QLatin1String("richtext"))
                page.objects.emplace_back(readRichText());
            else {
                // A repeated kind is listed once. The element must still be skipped each time, or
                // its children would be taken for objects of the page.
                if (!unknownKinds.contains(kind))
                    unknownKinds.append(kind);
                skipElement();
            }
        }
        return page;
    }

    // A nameless object is called after its kind and its position among the objects of the
    // document: a text that comes seventh is "Text7", even if the six before it are lines.
    QString objectName(Attributes &a, const char *kind)
    {
        QString name = a.string(QStringLiteral("name"));
        if (name.isEmpty())
            name = QLatin1String(kind) + QString::number(m_objects);
        return name;
    }

    // Position and size have no defaults. The corner may be negative, the size may be zero but not
    // negative.
    QRectF rect(Attributes &a)
    {
        const double x = a.required(QStringLiteral("x"), -maxCoordinate, maxCoordinate);
        const double y = a.required(QStringLiteral("y"), -maxCoordinate, maxCoordinate);
        const double w = a.required(QStringLiteral("width"), 0, maxCoordinate);
        const double h = a.required(QStringLiteral("height"), 0, maxCoordinate);
        return {x, y, w, h};
    }

    // "all" and "none" stand alone; inside a list such as "left top" they are unknown sides. The
    // order of the list does not matter, and a side named twice counts once.
    Frame frame(Attributes &a)
    {
        Frame f;
        const QString sides = a.string(QStringLiteral("frame"), QStringLiteral("none"));
        if (sides == QLatin1String("all")) {
            f.sides = FrameAll;
        } else if (sides != QLatin1String("none")) {
            for (const QString &side : sides.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (side == QLatin1String("left"))
                    f.sides |= FrameLeft;
                else if (side == QLatin1String("top"))
                    f.sides |= FrameTop;
                else if (side == QLatin1String("right"))
                    f.sides |= FrameRight;
                else if (side == QLatin1String("bottom"))
                    f.sides |= FrameBottom;
                else
                    fail(QStringLiteral("frame side \"%1\" unknown").arg(side));
            }
        }
        // Read even when there are no sides, so that finish() finds both attributes taken. The
        // fallbacks are the values a new Frame holds.
        f.width = a.number(QStringLiteral("frame-width"), f.width, 0, 50);
        f.color = a.color(QStringLiteral("frame-color"), f.color, false);
        return f;
    }

    TextObject readText()
    {
        TextObject t;
        Attributes a(*this);
        t.name = objectName(a, "Text");
        t.rect = rect(a);
        t.fontFamily = a.string(QStringLiteral("font"), t.fontFamily);
        if (t.fontFamily.isEmpty() || t.fontFamily.size() > 200)
            fail(QStringLiteral("font name empty or too long"));
        t.fontSize = a.number(QStringLiteral("size"), t.fontSize, 1, 400);
        t.bold = a.flag(QStringLiteral("bold"), false);
        t.italic = a.flag(QStringLiteral("italic"), false);
        t.underline = a.flag(QStringLiteral("underline"), false);
        t.hAlign = a.choice(
            QStringLiteral("align"), HAlign::Left,
            {{"left", HAlign::Left}, {"center", HAlign::Center}, {"right", HAlign::Right}});
        t.vAlign = a.choice(
            QStringLiteral("valign"), VAlign::Top,
            {{"top", VAlign::Top}, {"center", VAlign::Center}, {"bottom", VAlign::Bottom}});
        t.wordWrap = a.flag(QStringLiteral("wrap"), true);
        t.shrinkToFit = a.flag(QStringLiteral("shrink"), false);
        t.minSize = a.number(QStringLiteral("min-size"), t.minSize, 1, 400);
        t.fitGroup = a.string(QStringLiteral("fit-group"));
        t.fitBelow = a.string(QStringLiteral("fit-below"));
        if (t.fitGroup.size() > 200 || t.fitBelow.size() > 200)
            fail(QStringLiteral("a fit group's name too long"));
        if (!t.fitBelow.isEmpty() && t.fitGroup.isEmpty())
            fail(QStringLiteral("fit-below without fit-group"));
        t.padding = a.number(QStringLiteral("padding"), t.padding, 0, 100);
        t.color = a.color(QStringLiteral("color"), t.color, false);
        t.fill = a.color(QStringLiteral("fill"), {}, true);
        t.frame = frame(a);
        a.finish();
        t.text = textContent();
        return t;
    }

    LineObject readLine()
    {
        LineObject l;
        Attributes a(*this);
        l.name = objectName(a, "Line");
        l.from.setX(a.required(QStringLiteral("x1"), -maxCoordinate, maxCoordinate));
        l.from.setY(a.required(QStringLiteral("y1"), -maxCoordinate, maxCoordinate));
        l.to.setX(a.required(QStringLiteral("x2"), -maxCoordinate, maxCoordinate));
        l.to.setY(a.required(QStringLiteral("y2"), -maxCoordinate, maxCoordinate));
        l.width = a.number(QStringLiteral("width"), l.width, 0, 50);
        l.color = a.color(QStringLiteral("color"), l.color, false);
        a.finish();
        // This call also consumes the end tag, which the page's loop needs. A comment inside the
        // element is still accepted.
        if (nextChild())
            fail(QStringLiteral("a line holds nothing"));
        return l;
    }

    ShapeObject readShape()
    {
        ShapeObject s;
        Attributes a(*this);
        s.name = objectName(a, "Shape");
        s.rect = rect(a);
        s.kind = a.choice(QStringLiteral("kind"), ShapeKind::Rectangle,
                          {{"rectangle", ShapeKind::Rectangle},
                           {"rounded-rectangle", ShapeKind::RoundedRectangle},
                           {"ellipse", ShapeKind::Ellipse},
                           {"triangle", ShapeKind::Triangle},
                           {"diagonal", ShapeKind::Diagonal}});
        s.frameWidth = a.number(QStringLiteral("frame-width"), s.frameWidth, 0, 50);
        // "none" gives an invalid colour, which stands for a shape without an outline; a missing
        // attribute keeps the colour of a new ShapeObject.
        s.frameColor = a.color(QStringLiteral("frame-color"), s.frameColor, true);
        s.fill = a.color(QStringLiteral("fill"), {}, true);
        a.finish();
        if (nextChild())
            fail(QStringLiteral("a shape holds nothing"));
        return s;
    }

    PictureObject readPicture()
    {
        PictureObject p;
        Attributes a(*this);
        p.name = objectName(a, "Picture");
        p.rect = rect(a);
        p.keepAspect = a.flag(QStringLiteral("keep-aspect"), true);
        p.frame = frame(a);
        a.finish();
        const QString text = textContent();
        const QByteArray base64 = text.toLatin1();
        // The strict decoding stops at the first line break. Pictures written by this file's
        // Writer begin with one, so they go through the second attempt, which drops blanks, tabs
        // and line breaks. Any other stray character fails both.
        auto decoded = QByteArray::fromBase64Encoding(
            base64, QByteArray::AbortOnBase64DecodingErrors | QByteArray::Base64Encoding);
        // Line breaks and blanks are allowed inside the base64 text.
        if (!decoded) {
            QByteArray compact;
            compact.reserve(base64.size());
            for (char c : base64)
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                    compact.append(c);
            decoded =
                QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        }
        if (!decoded || decoded.decoded.isEmpty())
            fail(QStringLiteral("picture data is not base64"));
        // The encoded bytes are kept beside the decoded image, and the writer stores these bytes,
        // so saving again does not compress the picture anew.
        p.data = *decoded;
        const char *format = nullptr;
        // The first bytes decide the format. The chunk check must come before the image reader is
        // given the data.
        if (p.data.startsWith("\x89PNG\r\n\x1a\n")) {
            format = "png";
            if (!pngChunksFit(p.data))
                fail(QStringLiteral("PNG picture cut short"));
        } else if (p.data.startsWith("\xff\xd8\xff"))
            format = "jpeg";
        else
            fail(QStringLiteral("picture is neither PNG nor JPEG"));
        QBuffer buffer(&p.data);
        QImageReader reader(&buffer, format);
        // An orientation noted inside the file is not applied: the image keeps the width and
        // height checked below.
        reader.setAutoTransform(false);
        // Asked for before the pixels are decoded, so that an oversized picture is refused without
        // setting aside memory for its pixels.
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > maxPictureSide || size.height() > maxPictureSide ||
            qint64(size.width()) * size.height() > maxPicturePixels)
            fail(QStringLiteral("picture size unreadable or too large"));
        p.image = reader.read();
        if (p.image.isNull())
            fail(QStringLiteral("picture does not decode: %1").arg(reader.errorString()));
        return p;
    }

    RichTextObject readRichText()
    {
        RichTextObject r;
        Attributes a(*this);
        r.name = objectName(a, "RichText");
        r.rect = rect(a);
        r.fill = a.color(QStringLiteral("fill"), {}, true);
        r.frame = frame(a);
        a.finish();
        bool haveRtf = false;
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("rtf") && !haveRtf) {
                Attributes none(*this);
                none.finish();
                r.rtf = textContent().toUtf8();
                haveRtf = true;
            } else if (m_xml.name() == QLatin1String("value") && m_prepared && haveRtf) {
                Attributes none(*this);
                none.finish();
                r.values.append(textContent());
            } else {
                fail(QStringLiteral("element <%1> in a rich text").arg(m_xml.name()));
            }
        }
        if (!haveRtf)
            fail(QStringLiteral("a rich text without <rtf>"));
        r.document = buildRichDocument(r.rtf, r.values, r.rect.size());
        if (m_prepared && richTextNames(r.rtf).size() != r.values.size())
            fail(QStringLiteral("the values do not match the names of the rich text"));
        return r;
    }

    QXmlStreamReader m_xml;
    // Chooses the expected root and allows values in rich texts.
    bool m_prepared;
    // Serves both the object limit and the names given to nameless objects.
    int m_objects = 0;
};

// Writes the shortest digits that read back as the same double, 0.1 as "0.1", with a point
// whatever the locale. 64 characters are ample for that form, so the result's error code is not
// consulted.
QString number(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// The text with every character that XML cannot hold replaced: control characters by blanks,
// non-characters and halves of surrogate pairs by the replacement character.
QString xmlSafe(const QString &text)
{
    // Each replacement is one unit for one, so the length does not change during the loop.
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean[i];
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r')) {
            clean[i] = QLatin1Char(' ');
        } else if (c.unicode() == 0xfffe || c.unicode() == 0xffff) {
            clean[i] = QChar::ReplacementCharacter;
        } else if (c.isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate()) {
            // Steps over the low half of a valid pair; otherwise the next turn would see it alone
            // and replace it.
            ++i;
        } else if (c.isSurrogate()) {
            clean[i] = QChar::ReplacementCharacter;
        }
    }
    return clean;
}

// Alpha is not stored. The reader takes "none" for fills and shape outlines but not for the
// colours of texts, lines and frames, so those must be valid when written.
QString colorText(const QColor &color)
{
    return color.isValid() ? color.name(QColor::HexRgb) : QStringLiteral("none");
}

class Writer {
public:
    explicit Writer(bool prepared) : m_xml(&m_data), m_prepared(prepared)
    {
        // The line breaks and indents this adds between elements are whitespace that nextChild()
        // skips.
        m_xml.setAutoFormatting(true);
    }

    QByteArray write(const std::vector<Page> &pages)
    {
        m_xml.writeStartDocument();
        m_xml.writeStartElement(m_prepared ? preparedRoot : templateRoot);
        m_xml.writeAttribute(QStringLiteral("version"), formatVersion);
        for (const Page &page : pages)
            writePage(page);
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
        return m_data;
    }

private:
    // Text content that reads back exactly: a CR as a character reference (a reader would turn a
    // plain one into LF), and the control characters that XML cannot hold as blanks.
    void characters(const QString &text)
    {
        qsizetype from = 0;
        QString clean = text;
        for (QChar &c : clean)
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
                c != QLatin1Char('\r'))
                c = QLatin1Char(' ');
        // Writes the stretch up to the next CR, then the reference, then goes on behind it: "a\rb"
        // gives "a", "&#13;" and "b". When no CR is left, -1 makes mid() take the rest.
        for (;;) {
            const qsizetype cr = clean.indexOf(QLatin1Char('\r'), from);
            m_xml.writeCharacters(clean.mid(from, cr < 0 ? -1 : cr - from));
            if (cr < 0)
                break;
            m_xml.writeEntityReference(QStringLiteral("#13"));
            from = cr + 1;
        }
    }

    // An empty text still gets its element, which keeps the number of values equal to the number
    // of names.
    void textElement(const QString &name, const QString &text)
    {
        m_xml.writeStartElement(name);
        characters(text);
        m_xml.writeEndElement();
    }

    void attribute(const char *name, const QString &value)
    {
        m_xml.writeAttribute(QLatin1String(name), xmlSafe(value));
    }
    void attribute(const char *name, double value) { attribute(name, number(value)); }
    // The fallback must be the one the reader uses for this attribute, since a value equal to it
    // is left out. Changing it on one side would change what existing files mean.
    void flag(const char *name, bool value, bool fallback)
    {
        if (value != fallback)
            attribute(name, value ? QStringLiteral("true") : QStringLiteral("false"));
    }

    void writePage(const Page &page)
    {
        m_xml.writeStartElement(QStringLiteral("page"));
        // The size must agree with the orientation: the reader puts the sides in order by it, so a
        // page of 297 x 210 not marked landscape comes back as 210 x 297.
        attribute("width", page.size.width());
        attribute("height", page.size.height());
        attribute("orientation",
                  page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        attribute("margin-left", page.margins.left());
        attribute("margin-top", page.margins.top());
        attribute("margin-right", page.margins.right());
        attribute("margin-bottom", page.margins.bottom());
        // The overload is picked by the object's type, so a new kind without a writeObject() does
        // not compile. readPage() has no such check and would report the kind as unknown.
        for (const ReportObject &object : page.objects)
            std::visit([this](const auto &o) { writeObject(o); }, object);
        m_xml.writeEndElement();
    }

    // Writes the name as well. An empty name is written empty, and the reader then makes one up.
    void rect(const QString &name, const QRectF &r)
    {
        attribute("name", name);
        attribute("x", r.x());
        attribute("y", r.y());
        attribute("width", r.width());
        attribute("height", r.height());
    }

    void frame(const Frame &f)
    {
        // The width and colour of a frame without sides are not stored; they read back as the
        // defaults of a new Frame.
        if (f.sides == 0)
            return;
        if (f.sides == FrameAll) {
            attribute("frame", QStringLiteral("all"));
        } else {
            QStringList sides;
            if (f.sides & FrameLeft)
                sides << QStringLiteral("left");
            if (f.sides & FrameTop)
                sides << QStringLiteral("top");
            if (f.sides & FrameRight)
                sides << QStringLiteral("right");
            if (f.sides & FrameBottom)
                sides << QStringLiteral("bottom");
            attribute("frame", sides.join(QLatin1Char(' ')));
        }
        attribute("frame-width", f.width);
        attribute("frame-color", colorText(f.color));
    }

    void writeObject(const TextObject &t)
    {
        m_xml.writeStartElement(QStringLiteral("text"));
        rect(t.name, t.rect);
        attribute("font", t.fontFamily);
        attribute("size", t.fontSize);
        flag("bold", t.bold, false);
        flag("italic", t.italic, false);
        flag("underline", t.underline, false);
        static const char *const hNames[] = {"left", "center", "right"};
        static const char *const vNames[] = {"top", "center", "bottom"};
        attribute("align", QLatin1String(hNames[int(t.hAlign)]));
        attribute("valign", QLatin1String(vNames[int(t.vAlign)]));
        flag("wrap", t.wordWrap, true);
        flag("shrink", t.shrinkToFit, false);
        if (t.minSize != TextObject().minSize)
            attribute("min-size", t.minSize);
        if (!t.fitGroup.isEmpty())
            attribute("fit-group", t.fitGroup);
        if (!t.fitBelow.isEmpty())
            attribute("fit-below", t.fitBelow);
        attribute("padding", t.padding);
        attribute("color", colorText(t.color));
        if (t.fill.isValid())
            attribute("fill", colorText(t.fill));
        frame(t.frame);
        characters(t.text);
        m_xml.writeEndElement();
    }

    void writeObject(const LineObject &l)
    {
        m_xml.writeStartElement(QStringLiteral("line"));
        attribute("name", l.name);
        attribute("x1", l.from.x());
        attribute("y1", l.from.y());
        attribute("x2", l.to.x());
        attribute("y2", l.to.y());
        attribute("width", l.width);
        attribute("color", colorText(l.color));
        m_xml.writeEndElement();
    }

    void writeObject(const ShapeObject &s)
    {
        m_xml.writeStartElement(QStringLiteral("shape"));
        rect(s.name, s.rect);
        // In the order of ShapeKind. A kind added there needs a word here and one in readShape().
        static const char *const kinds[] = {"rectangle", "rounded-rectangle", "ellipse", "triangle",
                                            "diagonal"};
        attribute("kind", QLatin1String(kinds[int(s.kind)]));
        attribute("frame-width", s.frameWidth);
        attribute("frame-color", colorText(s.frameColor));
        attribute("fill", colorText(s.fill));
        m_xml.writeEndElement();
    }

    void writeObject(const PictureObject &p)
    {
        m_xml.writeStartElement(QStringLiteral("picture"));
        rect(p.name, p.rect);
        flag("keep-aspect", p.keepAspect, true);
        frame(p.frame);
        const QByteArray base64 = p.data.toBase64();
        QString text;
        // Each line starts with a break and holds up to 76 characters: 100 characters of base64
        // become lines of 76 and 24.
        for (qsizetype i = 0; i < base64.size(); i += 76)
            text += QLatin1Char('\n') + QString::fromLatin1(base64.mid(i, 76));
        m_xml.writeCharacters(text + QLatin1Char('\n'));
        m_xml.writeEndElement();
    }

    void writeObject(const RichTextObject &r)
    {
        m_xml.writeStartElement(QStringLiteral("richtext"));
        rect(r.name, r.rect);
        if (r.fill.isValid())
            attribute("fill", colorText(r.fill));
        frame(r.frame);
        textElement(QStringLiteral("rtf"), QString::fromUtf8(r.rtf));
        // The values are left out of a template, where the reader would refuse them.
        if (m_prepared)
            for (const QString &value : r.values)
                textElement(QStringLiteral("value"), value);
        m_xml.writeEndElement();
    }

    // Declared before the stream writer, which is given its address on construction and writes
    // into it.
    QByteArray m_data;
    QXmlStreamWriter m_xml;
    bool m_prepared;
};

} // namespace

ReadResult readTemplate(const QByteArray &data)
{
    return Reader(data, false).read();
}

ReadResult readPrepared(const QByteArray &data)
{
    return Reader(data, true).read();
}

// Values held by rich texts are dropped here; writePrepared() keeps them.
QByteArray writeTemplate(const std::vector<Page> &pages)
{
    return Writer(false).write(pages);
}

QByteArray writePrepared(const std::vector<Page> &pages)
{
    return Writer(true).write(pages);
}

} // namespace lotdraw::report
