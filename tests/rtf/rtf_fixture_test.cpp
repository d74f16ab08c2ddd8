#include "rtf/rtf.h"
#include "rtf_document.h"
#include "test_support.h"

#include <QTextDocument>
#include <gtest/gtest.h>

using lotdraw::rtf::loadFile;
using lotdraw::rtf::readRtf;
using testsupport::dataPath;
using testsupport::readAll;

namespace {

struct Fixture {
    const char *file;
    QString expected;
};

// Files written by other programs: LibreOffice Writer (lo_*.rtf, made from the sources beside
// them by make_fixtures.sh), and files in the manner of WordPad and Word.
const Fixture kFixtures[] = {
    {"lo_formats.rtf",
     "|qc sa=140|<b fs=16 f=Liberation Serif>Жеребьевка участников</>\n"
     "|sa=140|<f=Liberation Sans>Обычный </><b f=Liberation Sans>жирный</><f=Liberation Sans> "
     "</><i f=Liberation Sans>курсив</><f=Liberation Sans> </><u f=Liberation "
     "Sans>подчёркнутый</><f=Liberation Sans> </><s f=Liberation Sans>зачёркнутый</><f=Liberation "
     "Sans> </><f=Liberation Sans c=#ff0000>красный</><f=Liberation Sans> and Latin.</>\n"
     "|qr sa=140|<fs=10 f=Liberation Mono>Справа</>\n"
     "|qj li=1440 fi=-720 sa=140|<f=DejaVu Serif>Отступ слева и висячая строка, выровненная по "
     "ширине.</>"},
    {"lo_plain.rtf", "<fs=10 f=DejaVu Sans Mono>Первая строка</>\n"
                     "<fs=10 f=DejaVu Sans Mono>Вторая строка: «кавычки» — тире</>"},
    {"lo_structures.rtf", "|sa=140|<f=DejaVu Serif>Список участников:</>\n"
                          "|li=709 fi=-283|<f=DejaVu Serif>Иванов</>\n"
                          "|li=709 fi=-283 sa=140|<f=DejaVu Serif>Петров</>\n"
                          "<f=DejaVu Serif>1\tСидоров</>\n"
                          "<f=DejaVu Serif>2\tКузнецов</>\n"
                          "|sa=140|<f=DejaVu Serif>Ссылка: </><u f=DejaVu Serif "
                          "c=#000080>сайт</><f=DejaVu Serif>, сноска и конец.</>"},
    // \ansicpg1252 with \fcharset204 fonts and \'hh Cyrillic; \pntext bullets.
    {"wordpad_cyrillic.rtf",
     "|qc|<b fs=16 f=Arial CYR>Первенство города</>\n"
     "<fs=10 f=Times New Roman>Latin text with café in Times, </><fs=10 f=Arial CYR "
     "c=#ff0000>красный</><fs=10 f=Arial CYR>, </><i fs=10 f=Arial CYR>курсив</><fs=10 f=Arial "
     "CYR>, </><u fs=10 f=Arial CYR>подчеркнутый</><fs=10 f=Arial CYR>, </><s fs=10 f=Arial "
     "CYR>зачеркнутый</><fs=10 f=Arial CYR>.</>\n"
     "|li=720 fi=-720|<fs=10 f=Arial CYR>Первый пункт</>\n"
     "|li=720 fi=-720|<fs=10 f=Arial CYR>Второй пункт</>\n"
     "|qr|<fs=10 f=Arial CYR c=#0000ff>Справа</>"},
    // \uN with \uc1 and \uc2, {\*\...} destinations, \stylesheet, \info, header and footer,
    // fields, bookmarks, theme data.
    {"word_unicode.rtf",
     "|qc sa=200|<b fs=16 f=Arial>Первенство</>\n"
     "|qj fi=709 sb=120 sa=200|<fs=11 f=Calibri>Соревнования </><i fs=11 f=Calibri "
     "c=#ff0000>по шахматам</><fs=11 f=Calibri> — «</><u fs=11 f=Calibri>кубок€</><fs=11 "
     "f=Calibri>»№ 5.</>\n"
     "|sa=200|<fs=11 f=Calibri>Mincho: </><fs=11 f=MS Mincho>日本</><fs=11 f=Calibri>, сайт: "
     "</><u fs=11 f=Calibri c=#0000ff>example.org</>"},
};

class Fixtures : public ::testing::TestWithParam<Fixture> {};

TEST_P(Fixtures, ReadsAsTheOtherProgramShowsIt)
{
    QTextDocument doc;
    loadFile(dataPath(QStringLiteral("rtf/") + QLatin1String(GetParam().file)), doc);
    EXPECT_EQ(describe(doc), GetParam().expected);
}

// Every prefix of a good file reads without harm, and its text is the start of the whole text
// (but for one character from a cut \uN number).
TEST_P(Fixtures, EveryPrefixReadsCleanly)
{
    const QByteArray data =
        readAll(dataPath(QStringLiteral("rtf/") + QLatin1String(GetParam().file)));
    QTextDocument doc;
    readRtf(data, doc);
    const QString whole = doc.toRawText();
    for (qsizetype n = 0; n <= data.size(); ++n) {
        QTextDocument part;
        readRtf(data.left(n), part);
        const QString text = part.toRawText();
        ASSERT_TRUE(whole.startsWith(text.left(text.size() - 1)))
            << "prefix of " << n << " bytes gave " << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rtf, Fixtures, ::testing::ValuesIn(kFixtures), [](const auto &param) {
    std::string name = param.param.file;
    return name.substr(0, name.find('.'));
});

} // namespace
