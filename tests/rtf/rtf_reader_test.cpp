/*
 * Checks the RTF reader on byte strings held in memory, without files. Most rules are rows of a
 * table: a row's RTF is read into a fresh document, which is then described as compact text and
 * compared with the expected description. Separate tests cover extreme nesting, the replacing of a
 * document that already has text and undo history, and the recognition of RTF by its first bytes.
 */
#include "rtf/rtf.h"
#include "rtf_document.h"
#include "test_support.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using lotdraw::rtf::readRtf;

namespace {

// Each call starts from an empty document, so nothing carries over from one sample to the next.
QString read(const QByteArray &rtf)
{
    QTextDocument doc;
    readRtf(rtf, doc);
    return describe(doc);
}

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits.
struct ReaderCase {
    const char *name;
    QByteArray rtf;
    // Written in the notation of describe. Sizes are points while \fs counts half points, so \fs40
    // is expected as fs=20. Lengths stay in twips, so \li720 is li=720. Oversized numbers are held
    // at a bound: the huge \fs ends at 1638 points and the huge \li at 31680 twips.
    QString expected;
};

// GoogleTest finds this overload through the argument's namespace. Printing the name alone keeps
// raw RTF bytes out of the parameter text.
void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderCases, GivesTextAndFormats)
{
    EXPECT_EQ(read(GetParam().rtf), GetParam().expected) << GetParam().rtf.constData();
}

// Each row is one rule of the format, or one place where readers commonly go wrong.
const ReaderCase kReaderCases[] = {
    // Syntax.
    {"PlainText", R"({\rtf1 Hello world})", "Hello world"},
    {"SpaceDelimiterIsEaten", R"({\rtf1\b bold\b0 plain})", "<b>bold</>plain"},
    {"SecondSpaceIsText", R"({\rtf1 a\b  b})", "a<b> b</>"},
    {"DigitsEndAtNonDigit", R"({\rtf1\fs40x})", "<fs=20>x</>"},
    {"NegativeParameter", R"({\rtf1\fi-360 x})", "|fi=-360|x"},
    {"HyphenWithoutDigitIsText", R"({\rtf1\b-x})", "<b>-x</>"},
    {"SourceLineBreaksIgnored", "{\\rtf1 ab\r\ncd\ne}", "abcde"},
    {"EscapedSpecials", R"({\rtf1 \\\{\}})", "\\{}"},
    {"NonBreakingSpaceAndHyphens", R"({\rtf1 a\~b\-c\_d})", "a\u00a0b\u00adc\u2011d"},
    {"BackslashNewlineIsPar", "{\\rtf1 a\\\nb}", "a\nb"},
    {"UnknownWordsIgnored", R"({\rtf1\foo\bar12 x\baz-3 y})", "xy"},
    {"InvalidHexIgnored", R"({\rtf1 a\'zzb})", "azzb"},
    {"HugeParameterClamped", R"({\rtf1\fs99999999999999999999 x})", "<fs=1638>x</>"},
    {"MissingClosingBraces", R"({\rtf1\b x)", "<b>x</>"},
    {"TextAfterDocumentIgnored", R"({\rtf1 x}}}y{z})", "x"},
    {"BinSkipsRawBytes", "{\\rtf1 a\\bin4 {\\}}b}", "ab"},
    {"BinLongerThanData", "{\\rtf1 a\\bin999 xyz", "a"},
    {"SpecialCharacterWords",
     R"({\rtf1 \lquote a\rquote \ldblquote b\rdblquote \emdash\endash\bullet})",
     "\u2018a\u2019\u201cb\u201d\u2014\u2013\u2022"},

    // Code pages.
    {"AnsiDefaultsTo1252", R"({\rtf1\ansi caf\'e9})", "caf\u00e9"},
    {"AnsiCpg1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", "При"},
    {"RawEightBitBytes", "{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8}", "При"},
    {"FontCharsetBeatsAnsiCpg",
     R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fnil\fcharset204 Arial;}}\f0 \'cf\'f0\'e8})",
     "<f=Arial>При</>"},
    {"DefaultFontCharset",
     R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fnil\fcharset204 Arial;}}\'cf\'f0\'e8})",
     "<f=Arial>При</>"},
    {"FontCpg", R"({\rtf1\ansi{\fonttbl{\f0\cpg1251 X;}}\f0\'cf})", "<f=X>П</>"},
    {"DefaultCharsetFallsBackToAnsiCpg",
     R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset1 X;}}\f0\'cf})", "<f=X>П</>"},
    {"CodePageFollowsFont",
     R"({\rtf1\ansi{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 B;}}\f0\'e9\f1\'e9})",
     "<f=A>\u00e9</><f=B>й</>"},
    {"GreekCharset", R"({\rtf1\ansi{\fonttbl{\f0\fcharset161 G;}}\f0\'e1})", "<f=G>\u03b1</>"},
    {"FontNameInItsCharset", R"({\rtf1{\fonttbl{\f0\fcharset204 \'c0\'f0\'e8\'e0\'eb;}}\f0 x})",
     "<f=Ариал>x</>"},

    // Unicode.
    {"UnicodeSkipsFallback", R"({\rtf1\u1055\'cf\u1088\'f0})", "Пр"},
    {"UnicodeQuestionMarkFallback", R"({\rtf1\u1055?\u1088?x})", "Прx"},
    {"UnicodeNegative", R"({\rtf1\u-24712?})", QString(QChar(0x9F78))},
    {"UnicodeSurrogatePair", R"({\rtf1\u-10179?\u-8704?})", QString::fromUtf8("😀")},
    {"Uc2SkipsTwo", R"({\rtf1\uc2\u1055\'cf\'cfX})", "ПX"},
    {"Uc0SkipsNothing", R"({\rtf1\uc0\u1055 X})", "ПX"},
    {"HexCountsAsOneFallback", R"({\rtf1\uc1\u1055\'cfX})", "ПX"},
    {"UcIsScopedToGroup", R"({\rtf1{\uc2\u1055??}\u1056?X})", "ПРX"},
    {"SkippingStopsAtBrace", R"({\rtf1{\uc3\u1055 a}b})", "Пb"},
    {"ControlWordCountsAsOneFallback", R"({\rtf1\uc2\u1055\'cf\b X})", "ПX"},
    {"ControlCharactersDropped", R"({\rtf1\uc0 a\u0 b\u8233 c\u64976 d\'01e})", "abcde"},

    // Font and colour tables.
    {"FontTable", R"({\rtf1{\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Arial;}}\f1 x\f0 y})",
     "<f=Arial>x</><f=Times New Roman>y</>"},
    {"FontTableWithoutGroups", R"({\rtf1{\fonttbl\f0\fswiss Arial;\f1\fmodern Courier New;}\f1 x})",
     "<f=Courier New>x</>"},
    {"FontTableSkipsPanoseAndAlt",
     R"({\rtf1{\fonttbl{\f0\froman{\*\panose 02020603050405020304}Times{\*\falt TNR};}}\f0 x})",
     "<f=Times>x</>"},
    {"Deff", R"({\rtf1\deff1{\fonttbl{\f0 A;}{\f1 B;}}x})", "<f=B>x</>"},
    {"PlainResetsToDefaultFont", R"({\rtf1\deff0{\fonttbl{\f0 A;}{\f1 B;}}\f1\b x\plain y})",
     "<b f=B>x</><f=A>y</>"},
    {"UnknownFontHasNoFamily", R"({\rtf1{\fonttbl{\f0 A;}}\f7 x})", "x"},
    {"ColorIndexZeroIsAutomatic",
     R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf1 r\cf2 b\cf0 a})",
     "<c=#ff0000>r</><c=#0000ff>b</>a"},
    {"ColorOutOfRangeIsAutomatic", R"({\rtf1{\colortbl;\red255\green0\blue0;}\cf9 x})", "x"},

    // Character formatting.
    {"BoldItalicInGroups", R"({\rtf1{\b{\i bi}b}n})", "<b i>bi</><b>b</>n"},
    {"ZeroFormsTurnOff", R"({\rtf1\b\i\ul\strike a\b0\i0\ul0\strike0 b})", "<b i u s>a</>b"},
    {"UnderlineNotFromUlnoneOrUlc", R"({\rtf1\ul a\ulnone b\ulc1 c\uld d\ul0 e})",
     "<u>a</>bc<u>d</>e"},
    {"FontSize", R"({\rtf1\fs20 a\fs b\fs40 c\fs0 d})", "<fs=10>a</>b<fs=20>c</>d"},
    {"PlainResetsCharacterFormat", R"({\rtf1\b\i\fs40 a\plain b})", "<b i fs=20>a</>b"},
    {"HiddenTextSkipped", R"({\rtf1 a{\v hidden}b\v c\v0 d})", "abd"},

    // Paragraphs.
    {"Paragraphs", R"({\rtf1 a\par b\par})", "a\nb"},
    {"LastParagraphWithoutPar", R"({\rtf1 a\par b})", "a\nb"},
    {"EmptyLastParagraph", R"({\rtf1 a\par\par})", "a\n"},
    {"NothingAfterLastPar", R"({\rtf1 a\par\'01{\v b}})", "a"},
    {"EmptyDocument", R"({\rtf1})", ""},
    {"LineAndTab", R"({\rtf1 a\line b\tab c})", "a↵b\tc"},
    {"PardResets", R"({\rtf1\qc a\par b\par\pard c\par})", "|qc|a\n|qc|b\nc"},
    {"Alignments", R"({\rtf1\qr a\par\qj b\par\ql c\par})", "|qr|a\n|qj|b\nc"},
    {"Indents", R"({\rtf1\li720\ri360\fi-360\sb120\sa240 x\par})",
     "|li=720 ri=360 fi=-360 sb=120 sa=240|x"},
    {"ParagraphPropertiesInGroup", R"({\rtf1{\pard\qc x\par}y\par})", "|qc|x\ny"},
    {"PropertiesOfLastTextWithoutPar", R"({\rtf1{\qc x}})", "|qc|x"},
    {"HugeIndentClamped", R"({\rtf1\li99999999 x})", "|li=31680|x"},
    {"TableCellsAsTabs", R"({\rtf1\trowd\cellx1000\cellx2000\pard\intbl a\cell b\cell\row c})",
     "a\tb\nc"},
    {"EmptyTableCellsKeepColumns", R"({\rtf1\pard\intbl a\cell\cell b\cell\row})", "a\t\tb"},

    // Destinations.
    {"UnknownStarDestinationSkipped", R"({\rtf1 a{\*\unknown secret}b})", "ab"},
    {"StylesheetSkipped", R"({\rtf1{\stylesheet{\s0 Normal;}{\s1 Heading;}}x})", "x"},
    {"InfoSkipped", R"({\rtf1{\info{\title T}{\author A}}x})", "x"},
    {"HeaderFooterSkipped", R"({\rtf1{\header h}{\footer f}{\headerl l}{\footerf g}x})", "x"},
    {"PntextSkipped", R"({\rtf1{\pntext\'b7\tab}{\*\pn\pnlvlblt{\pntxtb\'b7}}x})", "x"},
    {"PicturesSkipped", R"({\rtf1{\*\shppict{\pict 0123}}{\nonshppict{\pict abcd}}x})", "x"},
    {"FieldKeepsResult", R"({\rtf1{\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}} after})",
     "link after"},
    {"FieldInstructionWithoutStar", R"({\rtf1{\field{\fldinst PAGE}{\fldrslt 1}}})", "1"},
    {"BinInsideSkippedGroup", "{\\rtf1{\\*\\blob\\bin3 }}}}x}", "x"},
};

// Without the name function the tests would be numbered, and inserting a row would shift the
// numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Rtf, ReaderCases, ::testing::ValuesIn(kReaderCases),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace

namespace {

// Lets a string literal be passed directly, as it converts to QByteArray at the call.
QByteArray repeated(const QByteArray &part, int times)
{
    return part.repeated(times);
}

// Nesting far deeper than any document neither recurses nor lets formats leak out of groups.
TEST(RtfReader, DeepNestingIsBounded)
{
    const int deep = 200000;
    // Bold is set anew at each of the 200000 levels. The plain "y" shows that the closing braces
    // brought back the format in force before the first group.
    EXPECT_EQ(read("{\\rtf1 a" + repeated("{\\b ", deep) + "x" + repeated("}", deep) + "y}"),
              "a<b>x</>y");
    // Here the format is set just once, at the innermost of 300 levels, so the levels above it
    // must still be plain when the groups close.
    EXPECT_EQ(read("{\\rtf1 a" + repeated("{", 300) + "\\i x" + repeated("}", 300) + "y}"),
              "a<i>x</>y");
    // A million groups are opened and none is closed; the text at the bottom must still arrive.
    EXPECT_EQ(read("{\\rtf1 " + repeated("{", 1000000) + "x"), "x");
    // Braces have to be counted inside a skipped destination as well. A count that is one short
    // would let the skipping end too early or too late, and "visible" would be lost or have
    // company.
    EXPECT_EQ(read("{\\rtf1{\\*\\secret" + repeated("{", deep) + "hidden" + repeated("}", deep) +
                   "}visible}"),
              "visible");
    // Many groups side by side instead of nested: each closes at once, so the depth stays small
    // while the number of groups is large.
    EXPECT_EQ(read("{\\rtf1 " + repeated("{}", 1000000) + "x}"), "x");
}

TEST(RtfReader, ReplacesTheWholeDocument)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old\ntext"));
    // Setting the plain text clears the undo history, so this edit is what creates the step
    // asserted below. Without it, the later check that nothing can be undone would prove nothing.
    QTextCursor(&doc).insertText(QStringLiteral("typed "));
    ASSERT_TRUE(doc.isUndoAvailable());
    readRtf("{\\rtf1 new}", doc);
    EXPECT_EQ(describe(doc), "new");
    // A loaded text is the file's: nothing to undo into the old one, nothing to save.
    EXPECT_FALSE(doc.isUndoAvailable());
    EXPECT_FALSE(doc.isModified());
    // The history is gone, but recording must still be switched on, so that the user's next edits
    // can be undone.
    EXPECT_TRUE(doc.isUndoRedoEnabled());
    // Input that is not RTF leaves an empty document with its one block; the previous text does
    // not survive. Taking such bytes as plain text is what loadFile does, not this function.
    readRtf("not rtf at all", doc);
    EXPECT_EQ(doc.blockCount(), 1);
    EXPECT_EQ(doc.toPlainText(), QString());
}

TEST(RtfReader, IsRtf)
{
    EXPECT_TRUE(lotdraw::rtf::isRtf("{\\rtf1}"));
    // Leading whitespace is passed over and the five characters "{\rtf" are enough, with no
    // version digit or closing brace. One character fewer, other text in front, a UTF-8 byte order
    // mark or empty input gives false.
    EXPECT_TRUE(lotdraw::rtf::isRtf(" \r\n\t{\\rtf"));
    EXPECT_FALSE(lotdraw::rtf::isRtf("{\\rt"));
    EXPECT_FALSE(lotdraw::rtf::isRtf("x{\\rtf1}"));
    EXPECT_FALSE(lotdraw::rtf::isRtf("\xEF\xBB\xBF{\\rtf1}"));
    EXPECT_FALSE(lotdraw::rtf::isRtf(""));
}

} // namespace
