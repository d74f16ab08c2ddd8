/*
 * Writes a QTextDocument out as plain text, so that tests can compare formatting as strings. Each
 * paragraph becomes one line: an optional prefix between bars, then runs of text, with formatted
 * ones as <attributes>text</>. Neighbouring fragments that look alike are joined, so the way Qt
 * splits the text does not show. The PrintTo overloads let GoogleTest print Qt strings readably
 * when a comparison fails.
 */
#include "rtf_document.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>

namespace {

// 1440 twips to the inch at 96 pixels to the inch makes 15 a pixel, so a 48 pixel margin gives
// 720.
int twips(double pixels)
{
    return static_cast<int>(std::lround(pixels * 15));
}

// Names only what differs from a plain paragraph, such as "|qc li=720|" for a centred one with a
// 48 pixel margin. Left alignment adds no word, and with nothing to tell the bars go too.
QString paragraphPrefix(const QTextBlockFormat &f)
{
    QStringList parts;
    const Qt::Alignment h = f.alignment() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignJustify)
        parts << QStringLiteral("qj");
    else if (h & Qt::AlignHCenter)
        parts << QStringLiteral("qc");
    else if (h & Qt::AlignRight)
        parts << QStringLiteral("qr");
    auto length = [&](const char *name, double px) {
        // Tested after rounding, so a length under half a twip is left out like zero.
        if (const int t = twips(px))
            parts << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(t);
    };
    length("li", f.leftMargin());
    length("ri", f.rightMargin());
    length("fi", f.textIndent());
    length("sb", f.topMargin());
    length("sa", f.bottomMargin());
    return parts.isEmpty() ? QString()
                           : QLatin1Char('|') + parts.join(QLatin1Char(' ')) + QLatin1Char('|');
}

// Unresolved, it lists what the format itself sets; resolved, the base font fills the gaps, and
// size and family are always given.
QString attributes(const QTextCharFormat &f, const QFont &base, bool resolved)
{
    QStringList parts;
    const QFont font = resolved ? f.font().resolve(base) : f.font();
    if (font.bold())
        parts << QStringLiteral("b");
    if (font.italic())
        parts << QStringLiteral("i");
    if (f.fontUnderline() || (resolved && font.underline()))
        parts << QStringLiteral("u");
    if (f.fontStrikeOut() || (resolved && font.strikeOut()))
        parts << QStringLiteral("s");
    const double size = resolved ? font.pointSizeF() : f.fontPointSize();
    // Unresolved, an unset size and the size 12 both go unmentioned, so the two cannot be told
    // apart.
    if (resolved || (size > 0 && size != 12))
        parts << QStringLiteral("fs=%1").arg(size);
    if (resolved)
        parts << QStringLiteral("f=%1").arg(font.family());
    else if (f.hasProperty(QTextFormat::FontFamilies))
        parts << QStringLiteral("f=%1").arg(f.fontFamilies().toStringList().join(QLatin1Char(',')));
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        parts << QStringLiteral("c=%1").arg(f.foreground().color().name());
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString describe(const QTextDocument &doc, bool resolved)
{
    QStringList paragraphs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString out = paragraphPrefix(block.blockFormat());
        QString lastAttrs;
        QString runText;
        // Ends the current run using lastAttrs, so it must be called before lastAttrs changes and
        // once more after the last fragment. An empty run adds nothing.
        auto flush = [&] {
            if (runText.isEmpty())
                return;
            if (lastAttrs.isEmpty())
                out += runText;
            else
                out += QLatin1Char('<') + lastAttrs + QLatin1Char('>') + runText +
                       QStringLiteral("</>");
            runText.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString attrs = attributes(fragment.charFormat(), doc.defaultFont(), resolved);
            if (attrs != lastAttrs) {
                flush();
                lastAttrs = attrs;
            }
            QString text = fragment.text();
            // A line break within a paragraph becomes a visible sign, which keeps "\n" for the
            // ends of paragraphs.
            text.replace(QChar::LineSeparator, QStringLiteral("↵"));
            runText += text;
        }
        flush();
        // An empty paragraph is added too, so the number of lines equals the number of blocks.
        paragraphs << out;
    }
    return paragraphs.join(QLatin1Char('\n'));
}

// The quotes make spaces at either end visible in a failure message.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

void PrintTo(const QByteArray &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
