/*
 * Turns RTF bytes into the paragraphs of a QTextDocument in one forward pass. read() splits the
 * input into braces, control words, escapes and plain stretches; braces push and pop a State,
 * words change the top one, and its dest decides where text goes. Document text waits as raw bytes
 * in m_bytes and decoded runs in m_runs until emitParagraph() writes it through the cursor. The
 * raw bytes belong to the last run, so flushBytes() must come before other text is appended or
 * another run starts. Formats are cached at first use, so the font and colour tables must precede
 * the text that needs them.
 */
#include "rtf/rtf.h"
#include "rtf/rtf_internal.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lotdraw::rtf {

namespace {

// Groups nested deeper than this are read in the state of the deepest kept group: bounded memory
// whatever the input, and no real document comes near it.
constexpr size_t kMaxDepth = 256;

// Where the text of a group goes. A new group inherits it from its parent, so groups nested in a
// skipped one are dropped too, unless a word inside names another destination.
enum class Dest : unsigned char { Text, Skip, FontTable, ColorTable };

// Character properties in RTF's own units; the defaults are what \plain restores (24 half-points
// are 12 pt). Equality decides whether new text joins the last run and which cached format is
// reused. A property added here splits runs at once, but reaches the document only if charFormat()
// writes it.
struct CharState {
    int font = -1; // the RTF font number; -1 is the default font (\deff)
    int halfPoints = 24;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    bool operator==(const CharState &) const = default;
};

// The five flags add up to a different number for each combination, 0 to 31: bold with underline
// gives 1 + 4 = 5. States that still collide are told apart by operator==.
struct CharStateHash {
    size_t operator()(const CharState &s) const noexcept
    {
        size_t h = std::hash<int>()(s.font);
        h = h * 31 + static_cast<size_t>(s.halfPoints);
        h = h * 31 + static_cast<size_t>(s.color);
        h = h * 31 + (s.bold ? 1 : 0) + (s.italic ? 2 : 0) + (s.underline ? 4 : 0) +
            (s.strike ? 8 : 0) + (s.hidden ? 16 : 0);
        return h;
    }
};

enum class Align : unsigned char { Left, Center, Right, Justify };

// Indents (li, ri, fi) may be negative, as in a hanging first line; the spacing before and after
// (sb, sa) is kept at zero or more by controlWord().
struct ParaState {
    Align align = Align::Left;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0; // twips
};

// What an opening brace copies and the closing brace restores. Whatever must outlive a group, such
// as the tables and the document's code page, is kept in Reader instead.
struct State {
    CharState ch;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;
};

// A font table entry. A charset of -1 or a cpg of 0 means the table gave none, and codePage() then
// looks further.
struct Font {
    QString name;
    int charset = -1;
    int cpg = 0;
};

// A stretch of one paragraph's text in a single character state. The text may stay empty when
// forbidden characters were all it received.
struct Run {
    CharState ch;
    QString text;
};

enum class Kw {
    // document and code pages
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    Uc,
    U,
    Bin,
    // destinations
    FontTable,
    ColorTable,
    SkipDest,
    // font table
    Font,
    Charset,
    Cpg,
    Red,
    Green,
    Blue,
    // character formatting
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    FontSize,
    Color,
    Hidden,
    // paragraphs
    Pard,
    Par,
    Line,
    Tab,
    Ql,
    Qc,
    Qr,
    Qj,
    Li,
    Ri,
    Fi,
    Sb,
    Sa,
    Cell,
    Row,
    // a character of its own (\emdash, \lquote, ...)
    Symbol
};

struct Keyword {
    Kw kw;
    char16_t symbol = 0; // the character of a Kw::Symbol
};

// Built on the first call and then kept. The keys are views of string literals, so they stay valid
// for the whole run. Lookup is exact and case-sensitive, and several words may share one meaning:
// \page ends a paragraph just as \par does.
const std::unordered_map<std::string_view, Keyword> &keywords()
{
    static const std::unordered_map<std::string_view, Keyword> map = [] {
        std::unordered_map<std::string_view, Keyword> m;
        const std::pair<std::string_view, Kw> words[] = {
            {"ansi", Kw::Ansi},
            {"mac", Kw::Mac},
            {"pc", Kw::Pc},
            {"pca", Kw::Pca},
            {"ansicpg", Kw::AnsiCpg},
            {"deff", Kw::Deff},
            {"uc", Kw::Uc},
            {"u", Kw::U},
            {"bin", Kw::Bin},
            {"fonttbl", Kw::FontTable},
            {"colortbl", Kw::ColorTable},
            {"f", Kw::Font},
            {"fcharset", Kw::Charset},
            {"cpg", Kw::Cpg},
            {"red", Kw::Red},
            {"green", Kw::Green},
            {"blue", Kw::Blue},
            {"plain", Kw::Plain},
            {"b", Kw::Bold},
            {"i", Kw::Italic},
            {"ul", Kw::Underline},
            {"ulnone", Kw::UnderlineNone},
            {"strike", Kw::Strike},
            {"striked", Kw::Strike},
            {"fs", Kw::FontSize},
            {"cf", Kw::Color},
            {"v", Kw::Hidden},
            {"pard", Kw::Pard},
            {"par", Kw::Par},
            {"page", Kw::Par},
            {"line", Kw::Line},
            {"tab", Kw::Tab},
            {"ql", Kw::Ql},
            {"qc", Kw::Qc},
            {"qr", Kw::Qr},
            {"qj", Kw::Qj},
            {"li", Kw::Li},
            {"ri", Kw::Ri},
            {"fi", Kw::Fi},
            {"sb", Kw::Sb},
            {"sa", Kw::Sa},
            {"cell", Kw::Cell},
            {"nestcell", Kw::Cell},
            {"row", Kw::Row},
            {"nestrow", Kw::Row},
        };
        for (const auto &[word, kw] : words)
            m.emplace(word, Keyword{kw});
        const std::pair<std::string_view, char16_t> symbols[] = {
            {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
            {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
            {"enspace", 0x2002}, {"qmspace", 0x2005},   {"zwj", 0x200D},       {"zwnj", 0x200C},
            {"ltrmark", 0x200E}, {"rtlmark", 0x200F},   {"zwbo", 0x200B},      {"zwnbo", 0xFEFF},
        };
        for (const auto &[word, c] : symbols)
            m.emplace(word, Keyword{Kw::Symbol, c});
        // The underline styles all turn underlining on; \ulc (its colour) and \ulnone do not.
        for (std::string_view w :
             {"uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth", "ulthd",
              "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            m.emplace(w, Keyword{Kw::Underline});
        // Destinations whose text is not part of the document.
        for (std::string_view w :
             {"stylesheet",   "info",      "header",   "headerl",    "headerr",
              "headerf",      "footer",    "footerl",  "footerr",    "footerf",
              "pntext",       "pn",        "listtext", "nonshppict", "pict",
              "object",       "objdata",   "fldinst",  "footnote",   "annotation",
              "xe",           "tc",        "txe",      "listtable",  "listoverridetable",
              "revtbl",       "rsidtbl",   "filetbl",  "themedata",  "colorschememapping",
              "latentstyles", "datastore", "xmlnstbl", "pgdsctbl",   "generator",
              "template",     "bkmkstart", "bkmkend",  "author",     "operator",
              "title",        "subject",   "keywords", "comment",    "doccomm",
              "private"})
            m.emplace(w, Keyword{Kw::SkipDest});
        return m;
    }();
    return map;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is no hex digit, which is how the scanner finds the end of a \'hh
// escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What the document may not hold as text: controls (tabs aside) and the characters that
// QTextDocument reserves for block and frame boundaries.
bool isForbidden(char16_t c)
{
    return (c < 0x20 && c != '\t') || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Copies whole stretches between forbidden characters instead of single ones: "ab", a control,
// "cd" is appended as "ab" and then "cd".
void appendClean(QString &to, QStringView text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isForbidden(text[i].unicode())) {
            to += text.mid(start, i - start);
            start = i + 1;
        }
    }
    to += text.mid(start);
}

// Good for one document only: the position, tables and paragraph count are never reset. The target
// must hold a single empty block, because the first paragraph is written into it.
class Reader {
public:
    Reader(const QByteArray &data, QTextDocument &doc) : m_data(data), m_cursor(&doc)
    {
        // openGroup() never lets the stack grow beyond kMaxDepth, so this one allocation serves
        // the whole read.
        m_stack.reserve(kMaxDepth);
    }

    void read();

private:
    State &state() { return m_stack.back(); }

    void openGroup();
    void closeGroup();
    void controlWord(std::string_view word, bool hasParam, int param);
    void controlSymbol(char c);
    void textBytes(const char *bytes, qsizetype n);
    void hexByte(unsigned char b);
    void unicodeChar(char32_t c);
    void textChar(char16_t c);

    int codePage(int fontNumber) const;
    void flushBytes();
    void startText();
    void endParagraph();
    void finishFont();
    void finishColor();
    void emitParagraph(const ParaState &para, const CharState &mark);
    const QTextCharFormat &charFormat(const CharState &ch);

    // Held by reference, so the bytes must outlive the reader.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    QTextCursor m_cursor;
    std::vector<State> m_stack{State()};
    size_t m_overflow = 0; // groups opened beyond kMaxDepth
    bool m_started = false;
    int m_skip = 0;        // fallback characters still to skip after \uN
    int m_pendingTabs = 0; // cell ends not yet written

    int m_ansiCpg = 1252;
    int m_defaultFont = 0;
    std::unordered_map<int, Font> m_fonts;
    std::optional<int> m_fontNumber; // the font table entry being read
    QString m_fontName;
    QByteArray m_fontNameBytes;
    std::vector<std::optional<QColor>> m_colors; // std::nullopt is the automatic colour
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;

    Decoders m_decoders;
    std::vector<Run> m_runs;  // the paragraph being read
    QByteArray m_bytes;       // text bytes of the last run, not yet decoded
    int m_bytesPage = 0;      // their code page
    ParaState m_lastTextPara; // paragraph properties in force at the last text
    int m_blocks = 0;         // paragraphs written to the document
    std::unordered_map<CharState, QTextCharFormat, CharStateHash> m_formats;
};

// The charset wins, then \cpg, then the document's page. With \fcharset204 the answer is 1251
// whatever \cpg says; with \fcharset1, which names no page, \cpg is used if it was given. A
// negative font number stands for the default font.
int Reader::codePage(int fontNumber) const
{
    if (fontNumber < 0)
        fontNumber = m_defaultFont;
    const auto it = m_fonts.find(fontNumber);
    if (it != m_fonts.end()) {
        if (it->second.charset >= 0) {
            if (const int cp = codePageOfCharset(it->second.charset))
                return cp;
        }
        if (it->second.cpg > 0)
            return it->second.cpg;
    }
    return m_ansiCpg;
}

// Relies on m_bytes being empty whenever m_runs is: textBytes() makes a run before it adds bytes,
// and emitParagraph() flushes before it clears the runs.
void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QString decoded = m_decoders.decode(m_bytesPage, m_bytes);
    appendClean(m_runs.back().text, decoded);
    m_bytes.clear();
}

// Makes the last run the one for the current character state.
void Reader::startText()
{
    if (m_pendingTabs > 0) {
        // The count is zeroed before the inner call, which would otherwise recurse without end.
        // The inner call provides the run for the tabs, and the flush puts text already waiting in
        // it ahead of them. "a\cell b\cell\row" thus becomes "a", a tab, "b".
        const int tabs = std::exchange(m_pendingTabs, 0);
        startText();
        flushBytes();
        m_runs.back().text += QString(tabs, QLatin1Char('\t'));
    }
    const CharState &ch = state().ch;
    if (m_runs.empty() || !(m_runs.back().ch == ch)) {
        // The waiting bytes belong to the run before this one, so they are decoded into it before
        // it stops being the last.
        flushBytes();
        m_runs.push_back(Run{ch, QString()});
    }
    // Kept for a last paragraph that has no \par: by the end of the input its group may be closed
    // and its properties gone from the stack.
    m_lastTextPara = state().para;
}

// Bytes are gathered rather than decoded at once because one character may span several calls: in
// Shift JIS, \'82\'a0 is a single character that arrives as two separate bytes. A change of code
// page forces a flush, as the buffer can hold only one.
void Reader::textBytes(const char *bytes, qsizetype n)
{
    State &s = state();
    switch (s.dest) {
    case Dest::Text: {
        if (s.ch.hidden)
            return;
        startText();
        const int cp = codePage(s.ch.font);
        if (cp != m_bytesPage) {
            flushBytes();
            m_bytesPage = cp;
        }
        m_bytes.append(bytes, n);
        return;
    }
    case Dest::FontTable:
        for (qsizetype i = 0; i < n; ++i) {
            if (bytes[i] == ';')
                finishFont();
            else if (m_fontNumber)
                m_fontNameBytes += bytes[i];
        }
        return;
    case Dest::ColorTable:
        // Only the semicolons matter here, since the components come as control words.
        // "{\colortbl;\red255\green0\blue0;}" gives entry 0 as automatic and entry 1 as red, which
        // is what \cf1 then finds.
        for (qsizetype i = 0; i < n; ++i) {
            if (bytes[i] == ';')
                finishColor();
        }
        return;
    case Dest::Skip:
        return;
    }
}

void Reader::hexByte(unsigned char b)
{
    const char c = static_cast<char>(b);
    if (state().dest == Dest::FontTable) {
        // An escaped byte is part of the name, even a semicolon.
        if (m_fontNumber)
            m_fontNameBytes += c;
        return;
    }
    // An escaped semicolon must not end a colour entry, so it is kept from textBytes().
    if (state().dest == Dest::ColorTable)
        return;
    textBytes(&c, 1);
}

// Takes characters that are already UTF-16 and so bypass the code page. Bytes waiting before them
// are decoded first, in the font name as in the text, to keep the order of the input.
void Reader::textChar(char16_t c)
{
    State &s = state();
    if (s.dest == Dest::FontTable) {
        if (m_fontNumber) {
            m_fontName += m_decoders.decode(codePage(*m_fontNumber), m_fontNameBytes);
            m_fontNameBytes.clear();
            if (!isForbidden(c))
                m_fontName += QChar(c);
        }
        return;
    }
    if (s.dest != Dest::Text || s.ch.hidden)
        return;
    startText();
    flushBytes();
    if (!isForbidden(c))
        m_runs.back().text += QChar(c);
}

void Reader::unicodeChar(char32_t c)
{
    if (c > 0xFFFF) {
        if (c > 0x10FFFF)
            return;
        const char16_t units[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
        textChar(units[0]);
        textChar(units[1]);
        return;
    }
    textChar(static_cast<char16_t>(c));
}

// Does nothing when no entry is open, so the semicolon, the next \fN and the closing brace can
// each call it for the same font. The first non-empty name given to a number is kept.
void Reader::finishFont()
{
    if (!m_fontNumber)
        return;
    m_fontName += m_decoders.decode(codePage(*m_fontNumber), m_fontNameBytes);
    Font &font = m_fonts[*m_fontNumber];
    m_fontNameBytes.clear();
    const QString name = cleanFontName(m_fontName);
    if (font.name.isEmpty() && !name.isEmpty())
        font.name = name;
    m_fontName.clear();
    m_fontNumber.reset();
}

// m_colorSet tells an explicit black, \red0\green0\blue0, from an empty entry, which is the
// automatic colour.
void Reader::finishColor()
{
    if (m_colorSet)
        m_colors.emplace_back(QColor(m_red, m_green, m_blue));
    else
        m_colors.emplace_back(std::nullopt);
    m_red = m_green = m_blue = 0;
    m_colorSet = false;
}

// Builds the format once for each distinct state. Family and colour are left unset when the tables
// have no answer, so the document's defaults apply; the other properties are set even when off.
// The returned reference stays valid as the map grows.
const QTextCharFormat &Reader::charFormat(const CharState &ch)
{
    auto it = m_formats.find(ch);
    if (it != m_formats.end())
        return it->second;
    QTextCharFormat format;
    const auto font = m_fonts.find(ch.font < 0 ? m_defaultFont : ch.font);
    if (font != m_fonts.end() && !font->second.name.isEmpty())
        format.setFontFamilies({font->second.name});
    // The division is done in floating point so that half sizes survive: \fs21 gives 10.5 pt.
    format.setFontPointSize(ch.halfPoints / 2.0);
    format.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(ch.italic);
    format.setFontUnderline(ch.underline);
    format.setFontStrikeOut(ch.strike);
    if (ch.color >= 0 && static_cast<size_t>(ch.color) < m_colors.size() && m_colors[ch.color])
        format.setForeground(*m_colors[ch.color]);
    return m_formats.emplace(ch, format).first->second;
}

// Writes m_runs as one paragraph and empties it. The mark is the character state of the
// paragraph's end; it gives an empty paragraph its font and height.
void Reader::emitParagraph(const ParaState &para, const CharState &mark)
{
    flushBytes();
    QTextBlockFormat block;
    switch (para.align) {
    case Align::Left:
        break;
    case Align::Center:
        block.setAlignment(Qt::AlignHCenter);
        break;
    case Align::Right:
        block.setAlignment(Qt::AlignRight);
        break;
    case Align::Justify:
        block.setAlignment(Qt::AlignJustify);
        break;
    }
    // A zero length sets no property. Others go from twips to pixels: \li720 is 720 / 15 = 48.
    if (para.li)
        block.setLeftMargin(para.li / kTwipsPerPixel);
    if (para.ri)
        block.setRightMargin(para.ri / kTwipsPerPixel);
    if (para.fi)
        block.setTextIndent(para.fi / kTwipsPerPixel);
    if (para.sb)
        block.setTopMargin(para.sb / kTwipsPerPixel);
    if (para.sa)
        block.setBottomMargin(para.sa / kTwipsPerPixel);
    const QTextCharFormat &markFormat = charFormat(mark);
    // A cleared document already has one block. Inserting another for the first paragraph would
    // leave an empty line at the top.
    if (m_blocks == 0) {
        m_cursor.setBlockFormat(block);
        m_cursor.setBlockCharFormat(markFormat);
    } else {
        m_cursor.insertBlock(block, markFormat);
    }
    ++m_blocks;
    // Cell ends with no text after them in this paragraph must not put tabs into the next one.
    m_pendingTabs = 0;
    for (const Run &run : m_runs) {
        if (!run.text.isEmpty())
            m_cursor.insertText(run.text, charFormat(run.ch));
    }
    m_runs.clear();
}

// Uses the properties in force at the paragraph's end rather than at its first text, as RTF
// defines them. A \par inside a table or a skipped destination has no effect.
void Reader::endParagraph()
{
    if (state().dest != Dest::Text)
        return;
    emitParagraph(state().para, state().ch);
}

// Past the limit only a count is kept, so that closeGroup() can match the same number of closing
// braces before it pops a real state.
void Reader::openGroup()
{
    if (m_stack.size() >= kMaxDepth) {
        ++m_overflow;
        return;
    }
    const State copy = m_stack.back();
    m_stack.push_back(copy);
}

void Reader::closeGroup()
{
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    // Closes an entry that lacks its semicolon. A group such as {\*\panose ...} inside an entry
    // has been switched to Skip, so its end does not cut the name short.
    if (state().dest == Dest::FontTable)
        finishFont();
    m_stack.pop_back();
}

void Reader::controlSymbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        textBytes(&c, 1);
        break;
    case '~':
        textChar(0x00A0);
        break;
    case '-':
        textChar(0x00AD);
        break;
    case '_':
        textChar(0x2011);
        break;
    case '*':
        // Skips the destination unless the next word is one the reader knows: \fonttbl or
        // \colortbl sets dest again, while an unknown word leaves it skipped.
        state().dest = Dest::Skip;
        break;
    // A backslash before a line end means \par. With "\r\n" only the first character gets here;
    // the scanner passes over the second, so one paragraph ends and not two.
    case '\n':
    case '\r':
        endParagraph();
        break;
    case '\t':
        textChar('\t');
        break;
    default:
        break;
    }
}

// Words that are not in the table are ignored, but the text after them is still read. A missing
// parameter arrives as 0 with hasParam false, so words where the two differ must test hasParam.
void Reader::controlWord(std::string_view word, bool hasParam, int param)
{
    const auto &map = keywords();
    const auto it = map.find(word);
    if (it == map.end())
        return;
    State &s = state();
    // A toggle without a number switches on: \b and \b1 give bold, \b0 ends it.
    const bool on = !hasParam || param != 0;
    // Limits a length to the range the writer shares: \li50000 becomes 31680. The lower bound is
    // the caller's, as indents may be negative and spacing may not.
    auto clampTwips = [&](int lo) { return std::clamp(param, lo, kMaxTwips); };
    switch (it->second.kw) {
    case Kw::Ansi:
        m_ansiCpg = 1252;
        break;
    case Kw::Mac:
        m_ansiCpg = 10000;
        break;
    case Kw::Pc:
        m_ansiCpg = 437;
        break;
    case Kw::Pca:
        m_ansiCpg = 850;
        break;
    case Kw::AnsiCpg:
        // Overrides the page set by \ansi or \mac before it; the last of these words in the input
        // decides.
        if (hasParam && param > 0)
            m_ansiCpg = param;
        break;
    case Kw::Deff:
        if (hasParam)
            m_defaultFont = param;
        break;
    case Kw::Uc:
        s.uc = hasParam ? std::clamp(param, 0, 255) : 1;
        break;
    case Kw::U:
        if (hasParam) {
            unicodeChar(param < 0 ? static_cast<char32_t>(param + 0x10000)
                                  : static_cast<char32_t>(param));
            m_skip = s.uc;
        }
        break;
    case Kw::Bin:
        break; // handled by the scanner
    case Kw::FontTable:
        s.dest = Dest::FontTable;
        break;
    case Kw::ColorTable:
        s.dest = Dest::ColorTable;
        break;
    case Kw::SkipDest:
        s.dest = Dest::Skip;
        break;
    case Kw::Font:
        if (s.dest == Dest::FontTable) {
            // A new number also ends an entry whose semicolon is missing. The entry is created at
            // once, but a repeated number keeps what was stored for it.
            finishFont();
            m_fontNumber = hasParam ? param : 0;
            m_fonts.try_emplace(*m_fontNumber);
        } else {
            s.ch.font = hasParam ? param : 0;
        }
        break;
    case Kw::Charset:
        if (s.dest == Dest::FontTable && m_fontNumber && hasParam)
            m_fonts[*m_fontNumber].charset = param;
        break;
    case Kw::Cpg:
        if (s.dest == Dest::FontTable && m_fontNumber && hasParam)
            m_fonts[*m_fontNumber].cpg = param;
        break;
    case Kw::Red:
        m_red = std::clamp(param, 0, 255);
        m_colorSet = true;
        break;
    case Kw::Green:
        m_green = std::clamp(param, 0, 255);
        m_colorSet = true;
        break;
    case Kw::Blue:
        m_blue = std::clamp(param, 0, 255);
        m_colorSet = true;
        break;
    case Kw::Plain:
        // Also ends hidden text and returns to the default font.
        s.ch = CharState();
        break;
    case Kw::Bold:
        s.ch.bold = on;
        break;
    case Kw::Italic:
        s.ch.italic = on;
        break;
    case Kw::Underline:
        s.ch.underline = on;
        break;
    case Kw::UnderlineNone:
        s.ch.underline = false;
        break;
    case Kw::Strike:
        s.ch.strike = on;
        break;
    case Kw::Hidden:
        s.ch.hidden = on;
        break;
    case Kw::FontSize:
        // A missing, zero or negative size falls back to 12 pt.
        s.ch.halfPoints = hasParam && param > 0 ? std::min(param, kMaxHalfPoints) : 24;
        break;
    case Kw::Color:
        s.ch.color = hasParam ? std::max(param, 0) : 0;
        break;
    case Kw::Pard:
        s.para = ParaState();
        break;
    case Kw::Par:
        endParagraph();
        break;
    case Kw::Line:
        textChar(QChar::LineSeparator);
        break;
    case Kw::Tab:
        textChar('\t');
        break;
    case Kw::Cell:
        // A cell ends with a tab before the next text, so the row's last cell adds none.
        if (s.dest == Dest::Text)
            ++m_pendingTabs;
        break;
    case Kw::Row:
        // The tab of the last cell is dropped, and the whole row becomes one paragraph.
        m_pendingTabs = 0;
        endParagraph();
        break;
    case Kw::Ql:
        s.para.align = Align::Left;
        break;
    case Kw::Qc:
        s.para.align = Align::Center;
        break;
    case Kw::Qr:
        s.para.align = Align::Right;
        break;
    case Kw::Qj:
        s.para.align = Align::Justify;
        break;
    case Kw::Li:
        s.para.li = clampTwips(-kMaxTwips);
        break;
    case Kw::Ri:
        s.para.ri = clampTwips(-kMaxTwips);
        break;
    case Kw::Fi:
        s.para.fi = clampTwips(-kMaxTwips);
        break;
    case Kw::Sb:
        s.para.sb = clampTwips(0);
        break;
    case Kw::Sa:
        s.para.sa = clampTwips(0);
        break;
    case Kw::Symbol:
        textChar(it->second.symbol);
        break;
    }
}

// Each turn of the loop consumes at least one byte or ends the input, so malformed data cannot
// hold it up. While m_skip is above zero, items are consumed without effect, each counting as one
// fallback character.
void Reader::read()
{
    const char *const data = m_data.constData();
    const qsizetype size = m_data.size();
    // One change for the document's views instead of one per paragraph.
    m_cursor.beginEditBlock();

    // Text before the document's first brace belongs to no document.
    while (m_pos < size && data[m_pos] != '{')
        ++m_pos;

    while (m_pos < size) {
        const char c = data[m_pos];
        switch (c) {
        case '{':
            ++m_pos;
            m_skip = 0;
            if (!m_started) {
                m_started = true;
                continue; // the document group uses the initial state
            }
            openGroup();
            continue;
        case '}':
            ++m_pos;
            m_skip = 0;
            // The document's own state is never popped, because state() is still needed after the
            // loop.
            if (m_overflow == 0 && m_stack.size() == 1) {
                m_pos = size; // the document is closed; what follows is not RTF
                continue;
            }
            closeGroup();
            continue;
        // Bare line ends only wrap the source. They are not text and do not count as fallback
        // characters.
        case '\r':
        case '\n':
            ++m_pos;
            continue;
        case '\\': {
            ++m_pos;
            if (m_pos >= size)
                continue;
            const char d = data[m_pos];
            if (isLetter(d)) {
                const qsizetype start = m_pos;
                while (m_pos < size && isLetter(data[m_pos]))
                    ++m_pos;
                const std::string_view word(data + start, static_cast<size_t>(m_pos - start));
                bool hasParam = false;
                long long param = 0;
                bool negative = false;
                // A minus is part of the word only with a digit behind it; in "\par-x" the text
                // "-x" remains.
                if (m_pos + 1 < size && data[m_pos] == '-' && isDigit(data[m_pos + 1])) {
                    negative = true;
                    ++m_pos;
                }
                while (m_pos < size && isDigit(data[m_pos])) {
                    hasParam = true;
                    // Stops adding once the value is past INT_MAX, but goes on consuming digits,
                    // so a long number neither overflows nor spills into the text. 9999999999 ends
                    // as 2147483647.
                    if (param < INT_MAX)
                        param = param * 10 + (data[m_pos] - '0');
                    ++m_pos;
                }
                param = std::min<long long>(param, INT_MAX);
                if (negative)
                    param = -param;
                // One space ends the word and is swallowed; a second one is text.
                if (m_pos < size && data[m_pos] == ' ')
                    ++m_pos;
                // Comes before the fallback test because the raw bytes must be jumped over even
                // when skipping; braces or backslashes among them would otherwise be read as RTF.
                if (word == "bin") {
                    // Raw bytes follow; they are never text.
                    const long long n = hasParam ? std::max<long long>(param, 0) : 0;
                    // A count larger than what is left stops at the end of the data.
                    m_pos += static_cast<qsizetype>(std::min<long long>(n, size - m_pos));
                    if (m_skip > 0)
                        --m_skip;
                    continue;
                }
                if (m_skip > 0) {
                    // A control word inside the fallback of \uN counts as one character.
                    --m_skip;
                    continue;
                }
                controlWord(word, hasParam, static_cast<int>(param));
                continue;
            }
            ++m_pos;
            if (d == '\'') {
                int value = 0;
                int digits = 0;
                // Digits are consumed before the fallback test, so a whole escape counts as one
                // character. \'cf is 12 * 16 + 15 = 207; one digit is accepted, and none yields no
                // byte.
                while (digits < 2 && m_pos < size && hexValue(data[m_pos]) >= 0) {
                    value = value * 16 + hexValue(data[m_pos]);
                    ++m_pos;
                    ++digits;
                }
                if (m_skip > 0) {
                    --m_skip;
                    continue;
                }
                if (digits > 0)
                    hexByte(static_cast<unsigned char>(value));
                continue;
            }
            if (m_skip > 0) {
                --m_skip;
                continue;
            }
            controlSymbol(d);
            continue;
        }
        default: {
            // Skips a single byte per turn, so the text right behind the fallback is kept.
            if (m_skip > 0) {
                --m_skip;
                ++m_pos;
                continue;
            }
            const qsizetype start = m_pos;
            while (m_pos < size) {
                const char t = data[m_pos];
                if (t == '\\' || t == '{' || t == '}' || t == '\r' || t == '\n')
                    break;
                ++m_pos;
            }
            textBytes(data + start, m_pos - start);
            continue;
        }
        }
    }

    // A last paragraph without \par still counts; the mark of a final \par does not start one.
    flushBytes();
    // Tested after the flush, since text may have been waiting as bytes only. Input with no
    // paragraph at all still writes an empty one, which gives the document's single block its
    // formats.
    if (std::any_of(m_runs.begin(), m_runs.end(), [](const Run &r) { return !r.text.isEmpty(); }))
        emitParagraph(m_lastTextPara, m_runs.back().ch);
    else if (m_blocks == 0)
        emitParagraph(state().para, state().ch);
    m_cursor.endEditBlock();
}

} // namespace

bool isRtf(const QByteArray &data)
{
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' ||
                               data[i] == '\n' || data[i] == '\f' || data[i] == '\v'))
        ++i;
    // Blank or empty data leaves an empty view here, which does not match.
    return QByteArrayView(data).sliced(i).startsWith("{\\rtf");
}

// Undo is off while the content is replaced, which also drops the old history, and is then put
// back as the caller had it. The modified flag is cleared last because the edits before it set it.
void readRtf(const QByteArray &data, QTextDocument &doc)
{
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    // Leaves the one empty block that the reader fills with the first paragraph.
    doc.clear();
    Reader(data, doc).read();
    doc.setUndoRedoEnabled(undo);
    doc.setModified(false);
}

} // namespace lotdraw::rtf
