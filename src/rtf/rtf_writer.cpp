#include "rtf/rtf.h"
#include "rtf/rtf_codepage.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace lotdraw::rtf {

namespace {

// Qt keeps lengths in logical pixels at 96 dpi; RTF counts twips (1/1440 inch).
constexpr double kTwipsPerPixel = 15.0;

int twips(double pixels)
{
    const double t = std::round(pixels * kTwipsPerPixel);
    if (!std::isfinite(t))
        return 0;
    return static_cast<int>(std::clamp(t, -1.0e6, 1.0e6));
}

void appendNumber(QByteArray &out, const char *word, long long n)
{
    out += word;
    out += QByteArray::number(n);
}

void appendEscaped(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\' || c == '{' || c == '}')
                out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == '\n' || c == 0x2028 || c == 0x2029) {
            out += "\\line ";
        } else if (c == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))
                out += "\\line ";
        } else if (c < 0x20 || c == 0x7F || c == QChar::ObjectReplacementCharacter) {
            // Control characters and embedded objects have no text to write.
        } else {
            // \uN takes a signed 16-bit number; the fallback is for readers without Unicode.
            appendNumber(out, "\\u", c > 0x7FFF ? static_cast<int>(c) - 0x10000 : c);
            const unsigned char b = cp1251Byte(c);
            if (b == 0) {
                out += '?';
            } else {
                out += "\\'";
                out += hex[b >> 4];
                out += hex[b & 0xF];
            }
        }
    }
}

int halfPoints(const QFont &font)
{
    double pt = font.pointSizeF();
    if (pt <= 0 && font.pixelSize() > 0)
        pt = font.pixelSize() * 0.75;
    if (!(pt > 0))
        pt = 12;
    return std::clamp(static_cast<int>(std::lround(pt * 2)), 1, 32767);
}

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

QByteArray paragraphProperties(const QTextBlockFormat &format, const QTextDocument &doc)
{
    QByteArray out = "\\pard";
    out += alignmentWord(format.alignment());
    const int li = twips(format.leftMargin() + format.indent() * doc.indentWidth());
    const int ri = twips(format.rightMargin());
    const int fi = twips(format.textIndent());
    const int sb = twips(format.topMargin());
    const int sa = twips(format.bottomMargin());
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

bool hasForeground(const QTextCharFormat &format)
{
    return format.hasProperty(QTextFormat::ForegroundBrush) &&
           format.foreground().style() != Qt::NoBrush;
}

} // namespace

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
    const QRgb rgb = color.rgb();
    for (size_t i = 0; i < m_colors.size(); ++i) {
        if (m_colors[i].rgb() == rgb)
            return static_cast<int>(i + 1);
    }
    m_colors.push_back(QColor::fromRgb(rgb));
    return static_cast<int>(m_colors.size());
}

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
    if (format.hasProperty(QTextFormat::FontWeight))
        out += format.font().bold() ? "\\b" : "\\b0";
    if (format.hasProperty(QTextFormat::FontItalic))
        out += format.fontItalic() ? "\\i" : "\\i0";
    if (format.hasProperty(QTextFormat::TextUnderlineStyle) ||
        format.hasProperty(QTextFormat::FontUnderline))
        out += format.fontUnderline() ? "\\ul" : "\\ulnone";
    if (format.hasProperty(QTextFormat::FontStrikeOut))
        out += format.fontStrikeOut() ? "\\strike" : "\\strike0";
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        appendNumber(out, "\\cf",
                     hasForeground(format) ? colorIndex(format.foreground().color()) : 0);
    out += ' ';
    appendEscaped(out, text);
    out += '}';
    return out;
}

QByteArray RtfDocumentWriter::body(const QTextDocument &doc)
{
    const QFont base = doc.defaultFont();
    // Every run repeats its whole format after \plain, so a run never depends on what came before
    // it; the words are computed once per format of the document.
    std::unordered_map<int, QByteArray> cache;
    auto runProperties = [&](int formatIndex, const QTextCharFormat &format) -> const QByteArray & {
        auto it = cache.find(formatIndex);
        if (it != cache.end())
            return it->second;
        const QFont font = format.font().resolve(base);
        QByteArray out = "\\plain";
        appendNumber(out, "\\f", fontIndex(font.family()));
        appendNumber(out, "\\fs", halfPoints(font));
        if (font.bold())
            out += "\\b";
        if (font.italic())
            out += "\\i";
        if (font.underline())
            out += "\\ul";
        if (font.strikeOut())
            out += "\\strike";
        if (hasForeground(format))
            appendNumber(out, "\\cf", colorIndex(format.foreground().color()));
        return cache.emplace(formatIndex, std::move(out)).first->second;
    };

    QByteArray out;
    QByteArray text;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        out += paragraphProperties(block.blockFormat(), doc);
        const QByteArray *last = nullptr;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            text.clear();
            appendEscaped(text, fragment.text());
            if (text.isEmpty())
                continue; // nothing of it can be written, not even its font
            const QByteArray &props =
                runProperties(fragment.charFormatIndex(), fragment.charFormat());
            if (last && *last == props) {
                // Formats that differ only in what RTF does not keep make one run.
                out.chop(1);
            } else {
                out += '{';
                out += props;
                out += ' ';
            }
            out += text;
            out += '}';
            last = &props;
        }
        // The paragraph mark carries the block's character format (the height of an empty line);
        // it joins the last run when they agree.
        const QByteArray &mark = runProperties(block.charFormatIndex(), block.charFormat());
        if (last && *last == mark) {
            out.chop(1);
            out += "\\par}\n";
        } else {
            out += '{';
            out += mark;
            out += "\\par}\n";
        }
    }
    return out;
}

QByteArray writeRtf(const QTextDocument &doc)
{
    RtfDocumentWriter writer;
    // Font 0 (\deff0) is the document's default font.
    writer.fontIndex(doc.defaultFont().family());
    const QByteArray body = writer.body(doc);
    return writer.header() + body + "}\n";
}

} // namespace lotdraw::rtf
