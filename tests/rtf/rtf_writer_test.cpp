/*
 * Checks the RTF writer mostly by round trips: a QTextDocument is built with a cursor, written to
 * bytes, read into a second document, and the two are compared by description, raw text or a
 * second write. Where the exact words matter, the bytes themselves are compared. The later tests
 * use the writer object directly, whose body and text calls fill the font and colour tables that
 * its header then prints.
 */
#include "rtf/rtf.h"
#include "rtf_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using lotdraw::rtf::readRtf;
using lotdraw::rtf::RtfDocumentWriter;
using lotdraw::rtf::writeRtf;

namespace {

// Sets the boolean properties even when they are false, so a run made here differs from one with a
// bare QTextCharFormat, where they are unset.
QTextCharFormat charFormat(const QString &family, double size, bool bold = false,
                           bool italic = false, bool underline = false, bool strike = false,
                           QColor color = QColor())
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(size);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    f.setFontStrikeOut(strike);
    // The default QColor() is invalid and leaves the foreground unset, so such a run has no colour
    // of its own.
    if (color.isValid())
        f.setForeground(color);
    return f;
}

QTextBlockFormat blockFormat(Qt::Alignment align, double left = 0, double right = 0,
                             double indent = 0, double top = 0, double bottom = 0)
{
    QTextBlockFormat f;
    f.setAlignment(align);
    f.setLeftMargin(left);
    f.setRightMargin(right);
    f.setTextIndent(indent);
    f.setTopMargin(top);
    f.setBottomMargin(bottom);
    return f;
}

// A header text with every property the writer keeps, Cyrillic and other scripts.
void fillRichDocument(QTextDocument &doc)
{
    QTextCursor c(&doc);
    // A new document already has one block, so this one is formatted in place. Its character
    // format stays unset, which leaves the first paragraph mark on the document's default font.
    c.setBlockFormat(blockFormat(Qt::AlignHCenter, 0, 0, 0, 4, 8));
    c.insertText(QStringLiteral("Первенство города "), charFormat("DejaVu Serif", 16, true));
    c.insertText(QStringLiteral("по шахматам"), charFormat("DejaVu Serif", 16, true, true));
    // The second argument becomes the format of the new block's paragraph mark, which markFormats
    // compares. Left margin 20 with indent -10 is a hanging paragraph: its first line starts at
    // 10.
    c.insertBlock(blockFormat(Qt::AlignLeft, 20, 10, -10), charFormat("DejaVu Sans", 10));
    c.insertText(QStringLiteral("Обычный, "), charFormat("DejaVu Sans", 10));
    c.insertText(QStringLiteral("подчёркнутый"), charFormat("DejaVu Sans", 10, false, false, true));
    c.insertText(QStringLiteral(", "), charFormat("DejaVu Sans", 10));
    c.insertText(QStringLiteral("зачёркнутый"),
                 charFormat("DejaVu Sans", 10, false, false, false, true));
    c.insertText(QStringLiteral(", "), charFormat("DejaVu Sans", 10));
    // RTF counts font sizes in half-points, so 10.5 is written exactly, as 21.
    c.insertText(QStringLiteral("красный"),
                 charFormat("DejaVu Sans", 10.5, false, false, false, false, QColor(200, 0, 0)));
    c.insertText(QStringLiteral(" и синий"),
                 charFormat("DejaVu Sans Mono", 9, true, false, true, false, QColor(0, 0, 255)));
    c.insertBlock(blockFormat(Qt::AlignRight), charFormat("DejaVu Sans", 12));
    // Backslash and braces are RTF syntax and must be escaped. The line separator breaks the line
    // inside the same block, so it must not come back as a new paragraph.
    c.insertText(QStringLiteral("Справа: \\ { } \t табуляция") + QChar(QChar::LineSeparator) +
                     QStringLiteral("новая строка, € № «» — ё Ё"),
                 charFormat("DejaVu Sans", 12));
    c.insertBlock(blockFormat(Qt::AlignJustify, 0, 0, 0, 0, 12), charFormat("DejaVu Sans", 12));
    c.insertText(QStringLiteral("Other scripts: Ελληνικά, 日本語, emoji 😀, ǅ, \u00a0."),
                 charFormat("DejaVu Sans", 12));
    // An empty line keeps its height.
    c.insertBlock(blockFormat(Qt::AlignLeft), charFormat("DejaVu Serif", 20));
    // Follows the previous block at once and so leaves that one empty: its size 20 is held by the
    // paragraph mark alone.
    c.insertBlock(blockFormat(Qt::AlignLeft), charFormat("DejaVu Serif", 12));
    c.insertText(QStringLiteral("Last"), charFormat("DejaVu Serif", 12));
}

// Lists family and size of each paragraph mark, such as "DejaVu Serif/20". An empty paragraph has
// no text run to show its font, so only the mark can.
QString markFormats(const QTextDocument &doc)
{
    QStringList marks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Fills what the mark leaves unset from the default font, so an unset font and the same
        // font set explicitly compare equal.
        const QFont f = b.charFormat().font().resolve(doc.defaultFont());
        marks << QStringLiteral("%1/%2").arg(f.family()).arg(f.pointSizeF());
    }
    return marks.join(QLatin1Char(' '));
}

TEST(RtfWriter, RoundTripKeepsTextAndFormats)
{
    QTextDocument doc;
    fillRichDocument(doc);
    const QByteArray rtf = writeRtf(doc);
    QTextDocument back;
    readRtf(rtf, back);
    EXPECT_EQ(describe(back, true), describe(doc, true)) << rtf.constData();
    EXPECT_EQ(markFormats(back), markFormats(doc));
    // Raw text keeps U+2028 and U+00A0, which toPlainText would turn into a newline and a plain
    // space, hiding their loss.
    EXPECT_EQ(back.toRawText(), doc.toRawText());
}

TEST(RtfWriter, RoundTripOfDocumentsWithDefaults)
{
    // Nothing set: the document's default font stands for every run.
    QTextDocument plain;
    plain.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    // Gives four blocks: the second is empty because of the double newline, the fourth because of
    // the trailing one.
    plain.setPlainText(QStringLiteral("Первая строка\n\nТретья строка\n"));
    QTextDocument empty;
    for (QTextDocument *doc : {&plain, &empty}) {
        const QByteArray rtf = writeRtf(*doc);
        QTextDocument back;
        back.setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 30)); // must not show through
        readRtf(rtf, back);
        EXPECT_EQ(describe(back, true).replace(QStringLiteral("fs=30 f=DejaVu Serif"), "?"),
                  describe(*doc, true).replace(QStringLiteral("fs=30 f=DejaVu Serif"), "?"))
            << rtf.constData();
        // Catches a final paragraph mark that adds a block or loses the empty last one: 4 blocks
        // for the plain text, 1 for the empty document.
        EXPECT_EQ(back.blockCount(), doc->blockCount());
    }
}

TEST(RtfWriter, OutputIsStableAndSevenBit)
{
    QTextDocument doc;
    fillRichDocument(doc);
    const QByteArray first = writeRtf(doc);
    EXPECT_EQ(writeRtf(doc), first);
    // What is read back writes the same bytes again.
    QTextDocument back;
    readRtf(first, back);
    EXPECT_EQ(writeRtf(back), first);
    // char may be signed; without the cast a byte such as 0xCF would be negative and pass the
    // comparison.
    for (char c : first)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "byte " << int(c);
    EXPECT_TRUE(first.startsWith("{\\rtf1\\ansi\\ansicpg1251\\deff0")) << first.constData();
    EXPECT_TRUE(first.contains("\\fcharset204 DejaVu Serif;")) << first.constData();
    // The entry before the first semicolon is empty and has index 0, so red is colour 1 and blue
    // colour 2, in order of first use.
    EXPECT_TRUE(first.contains("{\\colortbl;\\red200\\green0\\blue0;\\red0\\green0\\blue255;}"))
        << first.constData();
    EXPECT_TRUE(first.endsWith("}\n"));
}

// Cyrillic goes in the document's code page, one \'hh a letter: a long Russian header stays about
// four times its text, and reads back as it was.
TEST(RtfWriter, CyrillicTextStaysAboutItsSize)
{
    QTextDocument doc;
    QString text;
    while (text.size() < 100000)
        text += QStringLiteral("Открытое первенство города по шахматам среди юношей, ёЁ № ");
    doc.setPlainText(text + QStringLiteral("\nἙλλάς 日本 😀"));
    const QByteArray rtf = writeRtf(doc);
    EXPECT_LT(rtf.size(), 4 * text.size() + 1000);
    QTextDocument back;
    readRtf(rtf, back);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    EXPECT_EQ(writeRtf(back), rtf);
}

TEST(RtfWriter, WritesPropertiesAsRtfWords)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.setBlockFormat(blockFormat(Qt::AlignHCenter, 48, 24, -12, 8, 16));
    const QTextCharFormat format = charFormat("Arial", 14, true, true, true, true, Qt::red);
    // Gives the paragraph mark the same format as the text, so that x and \par share one group in
    // the expected bytes.
    c.setBlockCharFormat(format);
    c.insertText(QStringLiteral("x"), format);
    // Margins are pixels at 96 to the inch and become twips, 15 to a pixel: 48 gives 720, -12
    // gives -180. Size 14 gives 28 half-points.
    const QByteArray rtf = writeRtf(doc);
    EXPECT_TRUE(
        rtf.contains("\\pard\\qc\\li720\\ri360\\fi-180\\sb120\\sa240{\\plain\\f1\\fs28\\b\\i"
                     "\\ul\\strike\\cf1 x\\par}"))
        << rtf.constData();
}

// Found by fuzzing: output must read back to the same bytes even where the document holds what
// RTF cannot say.
TEST(RtfWriter, WritesOnlyWhatReadsBack)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat plain = charFormat("Arial", 12);
    c.setBlockCharFormat(plain);
    c.insertText(QStringLiteral("a"), plain);
    // Qt keeps this as a separate run, but no RTF word tells the two apart, so the writer has to
    // join them.
    QTextCharFormat kerned = plain; // the same to RTF
    kerned.setFontKerning(false);
    c.insertText(QStringLiteral("b"), kerned);
    c.insertImage(QStringLiteral("picture.png"));        // no text at all
    QTextCharFormat spaced = charFormat(" Arial\t", 12); // the same font once cleaned
    c.insertText(QStringLiteral("c"), spaced);
    // The control character is dropped, so its font must not open a group either: that would split
    // abc from its \par.
    c.insertText(QString(QChar(0x01)), charFormat("Other", 30)); // nothing to write
    // Beyond what RTF readers accept: kept at the limits.
    c.insertBlock(blockFormat(Qt::AlignLeft, 5000, -5000, 0, -10, 1e9), charFormat("Arial", 5000));
    c.insertText(QStringLiteral("huge"), charFormat("Arial", 5000));

    const QByteArray rtf = writeRtf(doc);
    EXPECT_TRUE(rtf.contains("\\pard{\\plain\\f1\\fs24 abc\\par}")) << rtf.constData();
    // 5000 pixels would be 75000 twips and is held at 31680, on the negative side too; 5000 points
    // would be 10000 half-points and is held at 3276. The negative top margin writes no word at
    // all.
    EXPECT_TRUE(rtf.contains("\\pard\\li31680\\ri-31680\\sa31680{\\plain\\f1\\fs3276 huge\\par}"))
        << rtf.constData();
    // The name with a space and a tab around it must not get a table entry of its own.
    EXPECT_EQ(rtf.count("Arial"), 1) << rtf.constData();
    QTextDocument back;
    readRtf(rtf, back);
    EXPECT_EQ(writeRtf(back), rtf);
}

struct EscapeCase {
    QString text;
    QByteArray rtf;
};

TEST(RtfWriter, Escape)
{
    const EscapeCase cases[] = {
        {QStringLiteral("plain text 123"), "plain text 123"},
        {QStringLiteral("a\\b{c}d"), "a\\\\b\\{c\\}d"},
        // In the document's code page 1251 where it has the character, else as Unicode.
        {QStringLiteral("Пр"), "\\'cf\\'f0"},
        {QStringLiteral("ёЁ№€\u00a0«»—"), "\\'b8\\'a8\\'b9\\'88\\'a0\\'ab\\'bb\\'97"},
        {QStringLiteral("é中"), "\\u233?\\u20013?"},
        {QStringLiteral("Пé"), "\\'cf\\u233?"},
        {QString(QChar(0xFFFD)), "\\u-3?"},
        {QStringLiteral("😀"), "\\u-10179?\\u-8704?"},
        {QStringLiteral("a\tb\nc\r\nd") + QChar(QChar::LineSeparator) + "e",
         "a\\tab b\\line c\\line d\\line e"},
        {QStringLiteral("a\x01\x7f") + QChar(QChar::ObjectReplacementCharacter) + "b", "ab"},
    };
    for (const EscapeCase &c : cases)
        EXPECT_EQ(RtfDocumentWriter::escape(c.text), c.rtf) << c.text.toStdString();
}

TEST(RtfDocumentWriter, SharesOneFontAndColourTable)
{
    QTextDocument first;
    QTextCursor c1(&first);
    c1.insertText(QStringLiteral("один"),
                  charFormat("Alpha", 12, false, false, false, false, Qt::red));
    c1.insertText(QStringLiteral(" два"), charFormat("Beta", 12));
    QTextDocument second;
    QTextCursor c2(&second);
    c2.insertText(QStringLiteral("три"),
                  charFormat("Beta", 14, false, false, false, false, Qt::red));
    c2.insertText(QStringLiteral(" четыре"),
                  charFormat("Gamma", 14, true, false, false, false, Qt::blue));

    RtfDocumentWriter writer;
    const QByteArray body = writer.body(first) + writer.body(second) +
                            writer.text(QStringLiteral("пять"), charFormat("Alpha", 8, true)) +
                            "\\par\n";
    // The header is taken after the bodies, since only then do its tables hold every font and
    // colour they refer to. It opens the outer group, which the caller closes.
    const QByteArray rtf = writer.header() + body + "}";
    // In the order of first use; the paragraph marks brought in the documents' default font.
    EXPECT_EQ(writer.fontIndex(QStringLiteral("Alpha")), 0);
    EXPECT_EQ(writer.fontIndex(QStringLiteral("Beta")), 1);
    EXPECT_EQ(writer.colorIndex(Qt::blue), 2);
    // Alpha, Beta, Gamma and the default font of the paragraph marks; Beta, used in both
    // documents, counts once.
    EXPECT_EQ(rtf.count("\\fcharset204"), 4) << rtf.constData();
    EXPECT_EQ(rtf.count("\\red255\\green0\\blue0;"), 1) << rtf.constData();

    QTextDocument back;
    readRtf(rtf, back);
    EXPECT_EQ(describe(back),
              "<f=Alpha c=#ff0000>один</><f=Beta> два</>\n"
              "<fs=14 f=Beta c=#ff0000>три</><b fs=14 f=Gamma c=#0000ff> четыре</>\n"
              "<b fs=8 f=Alpha>пять</>")
        << rtf.constData();
}

TEST(RtfDocumentWriter, ParagraphWordsFollowEveryPard)
{
    QTextDocument doc;
    // The text itself holds \pard, to show that the extra words go only after real control words:
    // there are two paragraphs, so exactly two matches.
    doc.setPlainText(QStringLiteral("\\pard in the text\nsecond"));
    RtfDocumentWriter writer;
    // \pard resets the paragraph properties, so words that place a paragraph have to be repeated
    // after each one.
    const QByteArray body = writer.body(doc, "\\posx100");
    EXPECT_EQ(body.count("\\pard\\posx100"), 2) << body.constData();
    EXPECT_TRUE(body.contains(" \\\\pard in the text")) << body.constData();
}

TEST(RtfDocumentWriter, TextWritesOnlyWhatTheFormatSets)
{
    RtfDocumentWriter writer;
    QTextCharFormat format;
    format.setFontItalic(true);
    EXPECT_EQ(writer.text(QStringLiteral("Да"), format), "{\\i \\'c4\\'e0}");
    // An empty format still gets a group, and the space after the brace stays.
    EXPECT_EQ(writer.text(QStringLiteral("x"), QTextCharFormat()), "{ x}");
    format.setFontUnderline(false);
    format.setForeground(QColor(1, 2, 3));
    EXPECT_EQ(writer.text(QStringLiteral("x"), format), "{\\i\\ulnone\\cf1 x}");
    // With no font asked for, the header still names font 0 for \deff0.
    EXPECT_TRUE(writer.header().contains("{\\f0\\fnil\\fcharset204 "))
        << writer.header().constData();
}

} // namespace
