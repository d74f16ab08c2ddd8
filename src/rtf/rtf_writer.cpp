#include "rtf/rtf.h"
#include "rtf/rtf_internal.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace lotdraw::rtf {

namespace {

// Rounds to whole twips and clamps to min..kMaxTwips. Callers pass min 0 where a negative value
// has no place, as for the space above and below a paragraph.
int twips(double pixels, int min = -kMaxTwips)
{
    const double t = std::round(pixels * kTwipsPerPixel);
    // NaN or infinity becomes 0 here, before the cast to int, which is undefined for them.
    if (!std::isfinite(t))
        return 0;
    return static_cast<int>(
        std::clamp(t, static_cast<double>(min), static_cast<double>(kMaxTwips)));
}

void appendNumber(QByteArray &out, const char *word, long long n)
{
    out += word;
    out += QByteArray::number(n);
}

// Appends the text as RTF content. escapedSize and hasWritableText repeat this choice of cases, so
// a change here must be made in them too.
void appendEscaped(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    // Collected in a small buffer: appending byte by byte to a QByteArray costs more than the
    // escaping itself.
    char buf[512];
    size_t n = 0;
    auto put = [&](const char *s, size_t len) {
        std::memcpy(buf + n, s, len);
        n += len;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (n > sizeof(buf) - 32) {
            out.append(buf, static_cast<qsizetype>(n));
            n = 0;
        }
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0x7F) {
            // These three are RTF syntax: a bare brace would open or close a group, a bare
            // backslash would start a control word.
            if (c == '\\' || c == '{' || c == '}')
                buf[n++] = '\\';
            buf[n++] = static_cast<char>(c);
        } else if (c == '\t') {
            // The space inside the literal ends the control word, so that a following letter or
            // digit is not read as part of it. \line below does the same.
            put("\\tab ", 5);
        } else if (c == '\n' || c == 0x2028 || c == 0x2029) {
            put("\\line ", 6);
        } else if (c == '\r') {
            // In a CR LF pair the CR writes nothing and the LF gives the one break; a CR alone, or
            // last in the text, gives its own.
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))
                put("\\line ", 6);
        } else if (c < 0x20 || c == 0x7F || c == QChar::ObjectReplacementCharacter) {
            // Control characters and embedded objects have no text to write.
        } else if (const unsigned char b = cp1251Byte(c); b != 0) {
            // In the document's code page where it has the character: a quarter of the size of
            // \uN with its fallback, and what every reader reads.
            buf[n++] = '\\';
            // For example U+0410 is byte 0xC0 in the code page and becomes \'c0.
            buf[n++] = '\'';
            buf[n++] = hex[b >> 4];
            buf[n++] = hex[b & 0xF];
        } else {
            // \uN takes a signed 16-bit number; "?" stands for it in readers without Unicode.
            put("\\u", 2);
            const int value = c > 0x7FFF ? static_cast<int>(c) - 0x10000 : c;
            char digits[8];
            const char *end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
            put(digits, static_cast<size_t>(end - digits));
            buf[n++] = '?';
        }
    }
    out.append(buf, static_cast<qsizetype>(n));
}

// The number of bytes appendEscaped writes for the text.
qsizetype escapedSize(QStringView text)
{
    // Takes the cases in the same order as appendEscaped and adds up lengths instead of bytes.
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0x7F) {
            n += (c == '\\' || c == '{' || c == '}') ? 2 : 1;
        } else if (c == '\t') {
            n += 5;
        } else if (c == '\n' || c == 0x2028 || c == 0x2029) {
            n += 6;
        } else if (c == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))
                n += 6;
        } else if (c < 0x20 || c == 0x7F || c == QChar::ObjectReplacementCharacter) {
        } else if (cp1251Byte(c) != 0) {
            n += 4;
        } else {
            const int value = c > 0x7FFF ? static_cast<int>(c) - 0x10000 : c;
            int digits = value < 0 ? 2 : 1;
            for (int v = value < 0 ? -value : value; v >= 10; v /= 10)
                ++digits;
            n += 2 + digits + 1;
        }
    }
    return n;
}

// Whether appendEscaped writes anything for the text.
bool hasWritableText(QStringView text)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if ((c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0x7F &&
            c != QChar::ObjectReplacementCharacter)
            return true;
    }
    return false;
}

// Font size in half-points, the unit of \fs: 10.5 pt gives 21. The result is never below 1.
int halfPoints(const QFont &font)
{
    double pt = font.pointSizeF();
    // A font sized in pixels reports a point size of -1. At 96 pixels to the inch a pixel is 0.75
    // pt, so 16 pixels give 12 pt and \fs24.
    if (pt <= 0 && font.pixelSize() > 0)
        pt = font.pixelSize() * 0.75;
    // Written as a negation so that NaN also falls back to 12 pt.
    if (!(pt > 0))
        pt = 12;
    return static_cast<int>(
        std::clamp(std::round(pt * 2), 1.0, static_cast<double>(kMaxHalfPoints)));
}

// Returns nothing for left alignment, because the \pard before it has already reset the paragraph
// to that.
QByteArray alignmentWord(Qt::Alignment alignment)
{
    const Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignJustify)
        return "\\qj";
    if (h & Qt::AlignHCenter)
        return "\\qc";
    if (h & (Qt::AlignRight | Qt::AlignTrailing))
        return "\\qr";
    return {};
}

QByteArray paragraphProperties(const QTextBlockFormat &format, const QTextDocument &doc,
                               const QByteArray &extra)
{
    // \pard clears the properties of the previous paragraph, so the extra words must follow it,
    // and the values below can be left out when they are 0.
    QByteArray out = "\\pard" + extra;
    out += alignmentWord(format.alignment());
    // Block indent is a count of steps, not a length: a margin of 10 with indent 2 and an indent
    // width of 40 makes 90 pixels.
    const int li = twips(format.leftMargin() + format.indent() * doc.indentWidth());
    const int ri = twips(format.rightMargin());
    // May be negative, which makes a hanging first line.
    const int fi = twips(format.textIndent());
    const int sb = twips(format.topMargin(), 0);
    const int sa = twips(format.bottomMargin(), 0);
    if (li)
        appendNumber(out, "\\li", li);
    if (ri)
        appendNumber(out, "\\ri", ri);
    if (fi)
        appendNumber(out, "\\fi", fi);
    if (sb)
        appendNumber(out, "\\sb", sb);
    if (sa)
        appendNumber(out, "\\sa", sa);
    return out;
}

// A brush can be set explicitly to NoBrush; its colour then means nothing and must not enter the
// colour table.
bool hasForeground(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::ForegroundBrush) &&
           format.foreground().style() != Qt::NoBrush;
}

} // namespace

// Returns the N of \fN, adding the font when it is new. Entries are only appended, so numbers
// already written into a body stay valid.
int RtfDocumentWriter::fontIndex(const QString &family)
{
    // Names that differ only in what the font table cannot hold are one font.
    const QString name = cleanFontName(family);
    const qsizetype i = m_fonts.indexOf(name);
    if (i >= 0)
        return static_cast<int>(i);
    m_fonts.append(name);
    return static_cast<int>(m_fonts.size() - 1);
}

int RtfDocumentWriter::colorIndex(const QColor &color)
{
    // rgb() drops the alpha, so colours that differ only in transparency share one entry.
    const QRgb rgb = color.rgb();
    for (size_t i = 0; i < m_colors.size(); ++i) {
        // Indexes start at 1: entry 0 is the automatic colour, which header() writes as the lone
        // semicolon at the start of the table.
        if (m_colors[i].rgb() == rgb)
            return static_cast<int>(i + 1);
    }
    m_colors.push_back(QColor::fromRgb(rgb));
    return static_cast<int>(m_colors.size());
}

// Opens the outermost group and leaves it open; the caller adds the closing brace after the body.
// Fonts and colours registered after this call are not in the result.
QByteArray RtfDocumentWriter::header() const
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
    // \deff0 needs a font 0 even when nothing asked for a font.
    const QStringList fonts =
        m_fonts.isEmpty() ? QStringList{QStringLiteral("Times New Roman")} : m_fonts;
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        appendNumber(out, "{\\f", i);
        out += "\\fnil\\fcharset204 ";
        QByteArray name;
        appendEscaped(name, fonts[i]);
        // A semicolon ends the name in the font table.
        name.replace(";", "\\'3b");
        out += name;
        out += ";}";
    }
    out += "}\n{\\colortbl;";
    for (const QColor &c : m_colors) {
        appendNumber(out, "\\red", c.red());
        appendNumber(out, "\\green", c.green());
        appendNumber(out, "\\blue", c.blue());
        out += ';';
    }
    out += "}\n";
    return out;
}

QByteArray RtfDocumentWriter::escape(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Writes one group holding only the properties set in the format; the others are inherited from
// the surrounding text. This differs from BodyWriter, whose runs state their whole format.
QByteArray RtfDocumentWriter::text(const QString &text, const QTextCharFormat &format)
{
    QByteArray out = "{";
    if (format.hasProperty(QTextFormat::FontFamilies) ||
        format.hasProperty(QTextFormat::FontFamily)) {
        const QString family = format.font().family();
        if (!family.isEmpty())
            appendNumber(out, "\\f", fontIndex(family));
    }
    if (format.hasProperty(QTextFormat::FontPointSize) ||
        format.hasProperty(QTextFormat::FontPixelSize))
        appendNumber(out, "\\fs", halfPoints(format.font()));
    // Off is written out as \b0, since the surrounding text may be bold. Italic, underline and
    // strikeout follow the same rule.
    if (format.hasProperty(QTextFormat::FontWeight))
        out += format.font().bold() ? "\\b" : "\\b0";
    if (format.hasProperty(QTextFormat::FontItalic))
        out += format.fontItalic() ? "\\i" : "\\i0";
    if (format.hasProperty(QTextFormat::TextUnderlineStyle) ||
        format.hasProperty(QTextFormat::FontUnderline))
        out += format.fontUnderline() ? "\\ul" : "\\ulnone";
    if (format.hasProperty(QTextFormat::FontStrikeOut))
        out += format.fontStrikeOut() ? "\\strike" : "\\strike0";
    // A brush set to NoBrush selects colour 0, the automatic one, instead of keeping an inherited
    // colour.
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        appendNumber(out, "\\cf",
                     hasForeground(format) ? colorIndex(format.foreground().color()) : 0);
    out += ' ';
    appendEscaped(out, text);
    out += '}';
    return out;
}

namespace {

// Writes the paragraphs of one document for a RtfDocumentWriter. measure() walks the document as
// write() does, registering fonts and colours in the same order and bounding the size, so that
// the whole RTF can be written into one buffer of the right size after its header.
class BodyWriter {
public:
    // The tables and the document are held by reference and must outlive this object; the default
    // font and the paragraph words are copied.
    BodyWriter(RtfDocumentWriter &tables, const QTextDocument &doc,
               const QByteArray &paragraphWords = {})
        : m_tables(tables), m_doc(doc), m_base(doc.defaultFont()), m_paragraphWords(paragraphWords)
    {
    }

    qsizetype measure()
    {
        qsizetype size = 0;
        walk([&](const QByteArray &paragraph) { size += paragraph.size(); },
             [&](const QByteArray &props, QStringView text) {
                 // The 3 bytes are the two braces and the space. Runs are counted as if none were
                 // joined, so the sum can only be too large.
                 size += props.size() + 3 + escapedSize(text);
             },
             [&](const QByteArray &mark) { size += mark.size() + 8; });
        return size;
    }

    void write(QByteArray &out)
    {
        // Points at the cached words of the run just written. References into an unordered_map
        // survive later insertions, so it stays valid while new formats are added.
        const QByteArray *last = nullptr;
        walk(
            [&](const QByteArray &paragraph) {
                out += paragraph;
                // A run cannot join one from the paragraph before. Without this reset, the chop
                // below would cut the last byte of the paragraph words.
                last = nullptr;
            },
            [&](const QByteArray &props, QStringView text) {
                // Compares the words, not the format indexes. With equal words, chop removes the
                // closing brace and {... ab} followed by cd becomes {... abcd}.
                if (last && *last == props) {
                    // Formats that differ only in what RTF does not keep make one run.
                    out.chop(1);
                } else {
                    out += '{';
                    out += props;
                    // Ends the last control word: without it the text 5 after \fs24 would read as
                    // \fs245.
                    out += ' ';
                }
                appendEscaped(out, text);
                out += '}';
                last = &props;
            },
            [&](const QByteArray &mark) {
                // The paragraph mark carries the block's character format (the height of an
                // empty line); it joins the last run when they agree.
                if (last && *last == mark) {
                    out.chop(1);
                } else {
                    out += '{';
                    out += mark;
                }
                // Closes the group of the joined run or of the mark itself. The backslash of \par
                // also ends the word before it, so no space is needed.
                out += "\\par}\n";
            });
    }

private:
    template <typename Paragraph, typename Run, typename Mark>
    void walk(Paragraph &&paragraph, Run &&run, Mark &&mark)
    {
        // Calls paragraph once for each block, then run for each fragment with something to write,
        // then mark. An empty block gets only the first and the last.
        for (QTextBlock block = m_doc.begin(); block.isValid(); block = block.next()) {
            paragraph(paragraphProperties(block.blockFormat(), m_doc, m_paragraphWords));
            // Kept in a local because the views passed to run point into it.
            const QString text = block.text();
            const int blockStart = block.position();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.isValid())
                    continue;
                // Fragment positions count from the start of the document: in a block at 10, a
                // fragment at 14 of length 3 is mid(4, 3).
                const QStringView part =
                    QStringView(text).mid(fragment.position() - blockStart, fragment.length());
                if (!hasWritableText(part))
                    continue; // not even its font goes into the table
                run(properties(fragment.charFormatIndex(), [&] { return fragment.charFormat(); }),
                    part);
            }
            mark(properties(block.charFormatIndex(), [&] { return block.charFormat(); }));
        }
    }

    // Every run repeats its whole format after \plain, so a run never depends on what came
    // before it; the words are computed once per format of the document.
    template <typename Format> const QByteArray &properties(int formatIndex, Format &&format)
    {
        // The format comes as a callable so that a hit does not build it. After measure() every
        // lookup in write() is a hit, so no font or colour is added once the header is made.
        auto it = m_cache.find(formatIndex);
        if (it != m_cache.end())
            return it->second;
        const QTextCharFormat f = format();
        // What the run leaves unset comes from the document's default font, so family and size can
        // be written for every run.
        const QFont font = f.font().resolve(m_base);
        QByteArray out = "\\plain";
        appendNumber(out, "\\f", m_tables.fontIndex(font.family()));
        appendNumber(out, "\\fs", halfPoints(font));
        // Only attributes that are on are written, since \plain has switched the others off.
        if (font.bold())
            out += "\\b";
        if (font.italic())
            out += "\\i";
        if (font.underline())
            out += "\\ul";
        if (font.strikeOut())
            out += "\\strike";
        if (hasForeground(f))
            appendNumber(out, "\\cf", m_tables.colorIndex(f.foreground().color()));
        return m_cache.emplace(formatIndex, std::move(out)).first->second;
    }

    RtfDocumentWriter &m_tables;
    const QTextDocument &m_doc;
    const QFont m_base;
    const QByteArray m_paragraphWords;
    std::unordered_map<int, QByteArray> m_cache;
};

} // namespace

QByteArray RtfDocumentWriter::body(const QTextDocument &doc)
{
    return body(doc, QByteArray());
}

// Adds the fonts and colours it meets to this writer's tables, so header() has to be called after
// it. The words are repeated after \pard in each paragraph.
QByteArray RtfDocumentWriter::body(const QTextDocument &doc, const QByteArray &paragraphWords)
{
    QByteArray out;
    BodyWriter(*this, doc, paragraphWords).write(out);
    return out;
}

QByteArray writeRtf(const QTextDocument &doc)
{
    RtfDocumentWriter writer;
    // Font 0 (\deff0) is the document's default font.
    writer.fontIndex(doc.defaultFont().family());
    BodyWriter body(writer, doc);
    // Must come before header(): this walk fills the tables that the header prints.
    const qsizetype size = body.measure();
    QByteArray out = writer.header();
    // The 2 bytes are the closing brace and the newline added at the end.
    out.reserve(out.size() + size + 2);
    body.write(out);
    out += "}\n";
    return out;
}

} // namespace lotdraw::rtf
