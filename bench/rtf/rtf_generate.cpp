// Writes an RTF document of about the given size: many paragraphs of Cyrillic and Latin words in
// mixed formats, the same bytes for the same size on every run.
//
//   rtf_generate <bytes> <file.rtf>
#include "rtf/rtf.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

const char *const kWords[] = {
    "жеребьевка",  "участник",   "соревнование", "первенство", "города", "по",      "шахматам",
    "место",       "номер",      "судья",        "протокол",   "турнир", "команда", "финал",
    "Иванов",      "Петров",     "Сидорова",     "Кузнецов",   "ёлка",   "№",       "—",
    "«итоги»",     "tournament", "draw",         "player",     "round",  "2024",    "{braces}",
    "back\\slash", "€100",       "Ελλάδα",       "日本",
};
const char *const kFamilies[] = {"DejaVu Serif", "DejaVu Sans", "Liberation Mono", "Arial"};
const double kSizes[] = {9, 10, 12, 14, 18};
const QRgb kColours[] = {0x000000, 0xc00000, 0x0000c0, 0x008000, 0x806000};

void fill(QTextDocument &doc, int paragraphs)
{
    std::mt19937 random(20240301);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    QTextCursor c(&doc);
    for (int p = 0; p < paragraphs; ++p) {
        QTextBlockFormat block;
        const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                        Qt::AlignJustify};
        block.setAlignment(aligns[pick(4)]);
        block.setLeftMargin(pick(3) * 20);
        block.setTextIndent(pick(3) * 10 - 10);
        block.setBottomMargin(pick(2) * 6);
        if (p == 0)
            c.setBlockFormat(block);
        else
            c.insertBlock(block);
        const int words = 5 + pick(40);
        QTextCharFormat format;
        for (int w = 0; w < words; ++w) {
            // A new run every few words.
            if (w == 0 || pick(4) == 0) {
                format = QTextCharFormat();
                format.setFontFamilies({QString::fromLatin1(kFamilies[pick(4)])});
                format.setFontPointSize(kSizes[pick(5)]);
                format.setFontWeight(pick(3) == 0 ? QFont::Bold : QFont::Normal);
                format.setFontItalic(pick(4) == 0);
                format.setFontUnderline(pick(6) == 0);
                format.setFontStrikeOut(pick(10) == 0);
                if (const int colour = pick(5))
                    format.setForeground(QColor(kColours[colour]));
            }
            QString word = QString::fromUtf8(kWords[pick(std::size(kWords))]);
            word += pick(12) == 0 ? QStringLiteral("\t") : QStringLiteral(" ");
            c.insertText(word, format);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: rtf_generate <bytes> <file.rtf>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double target = std::atof(argv[1]);
    // Scale the number of paragraphs to the size asked for, measuring twice so that documents of
    // 1 MB and 10 MB differ in size by ten times, not by ten times and the error of a guess.
    int paragraphs = 200;
    QTextDocument doc;
    for (int round = 0; round < 3; ++round) {
        doc.clear();
        fill(doc, paragraphs);
        const double size = static_cast<double>(lotdraw::rtf::writeRtf(doc).size());
        paragraphs = std::max(1, static_cast<int>(std::lround(paragraphs * target / size)));
    }
    doc.clear();
    fill(doc, paragraphs);
    try {
        lotdraw::rtf::saveFile(QString::fromLocal8Bit(argv[2]), doc);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
