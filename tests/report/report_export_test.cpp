#include "report/page_painter.h"
#include "report/report.h"
#include "report/report_export.h"
#include "scripted_report_ui.h"
#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lotdraw::report;
using testsupport::haveProgram;

namespace {

QString run(const QString &program, const QStringList &arguments, const QString &workDir = {})
{
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(180000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of a PDF with their places in millimetres, as pdftotext -bbox gives them.
std::map<QString, QPointF> wordPlaces(const QString &pdf)
{
    const QString html = run("pdftotext", {"-bbox", pdf, "-"});
    std::map<QString, QPointF> places;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                       "yMax=\"[0-9.]+\">([^<]+)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        places.emplace(m.captured(3),
                       QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * 25.4 / 72);
    }
    return places;
}

struct Export : ::testing::Test {
    ScriptedReportUi ui;
    Report report;
    QTemporaryDir dir;

    void SetUp() override
    {
        report.setUi(&ui);
        ASSERT_TRUE(report.loadFromFile(testsupport::dataPath("report/all_kinds.frf")));
        report.setValueHandler([](const QString &name, QVariant &value) {
            if (name == "N1")
                value = QStringLiteral("Первенство города\r\nпо шахматам\r\n");
            else if (name == "F1")
                value = QStringLiteral("1: Иванов Иван Иванович");
            else if (name == "F2")
                value = QStringLiteral("2: Петров Пётр");
        });
        ASSERT_TRUE(report.prepareReport());
    }
};

TEST_F(Export, PdfKeepsTextSearchableAndCarriesTitleAndCreator)
{
    if (!haveProgram("pdftotext") || !haveProgram("pdfinfo"))
        GTEST_SKIP() << "poppler-utils missing";
    const QString pdf = dir.filePath("sheet.pdf");
    ui.progressTexts.clear();
    ASSERT_TRUE(report.exportPdf(pdf));
    EXPECT_EQ(ui.progressCaption, "Exporting report");
    EXPECT_EQ(ui.progressTexts, QStringList({"Processing page: 1", "Processing page: 2"}));
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    for (const char *expected :
         {"Первенство города", "по шахматам", "1: Иванов Иван Иванович", "2: Петров Пётр",
          "Страница 1 из 2", "Page 2 of 2: 1: Иванов Иван Иванович", "Second paragraph 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(text.count('\f'), 2);
    const QString info = run("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +sheet")));
    EXPECT_TRUE(info.contains(QRegularExpression("Creator: +lotdraw")));
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +2\n")));
    // The second page lies across.
    EXPECT_TRUE(run("pdfinfo", {"-f", "2", "-l", "2", pdf})
                    .contains(QRegularExpression("Page +2 size: +842 x 595")));
}

TEST_F(Export, CancelledExportWritesNothing)
{
    ui.cancelAtStep = 2;
    EXPECT_FALSE(report.exportPdf(dir.filePath("a.pdf")));
    EXPECT_FALSE(report.exportRtf(dir.filePath("a.rtf")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(ui.progressOpen, 0);
}

TEST_F(Export, RtfCarriesTheAuthorAndOnePagePerPage)
{
    const QString rtf = dir.filePath("sheet.rtf");
    ASSERT_TRUE(report.exportRtf(rtf));
    const QByteArray data = testsupport::readAll(rtf);
    EXPECT_TRUE(data.startsWith("{\\rtf1"));
    EXPECT_TRUE(data.contains("{\\info{\\author "));
    EXPECT_TRUE(data.contains("\\jpegblip"));
    EXPECT_EQ(data.count("\\sect\\sectd"), 1);
    EXPECT_TRUE(data.contains("\\lndscpsxn"));
}

TEST_F(Export, RtfReadByLibreOfficeShowsTheTextsAtTheirPlaces)
{
    if (!haveProgram("soffice") || !haveProgram("pdftotext"))
        GTEST_SKIP() << "LibreOffice or poppler-utils missing";
    const QString rtf = dir.filePath("sheet.rtf");
    ASSERT_TRUE(report.exportRtf(rtf));
    const QString ours = dir.filePath("ours.pdf");
    ASSERT_TRUE(report.exportPdf(ours));
    run("soffice", {"--headless", "-env:UserInstallation=file://" + dir.filePath("profile"),
                    "--convert-to", "pdf", "--outdir", dir.filePath("lo"), rtf});
    const QString converted = dir.filePath("lo/sheet.pdf");
    ASSERT_TRUE(QFileInfo::exists(converted));
    const QString text = run("pdftotext", {"-layout", converted, "-"});
    for (const char *expected :
         {"Первенство города", "по шахматам", "1: Иванов Иван Иванович", "Страница 1 из 2",
          "Page 2 of 2: 1: Иванов Иван Иванович", "Second paragraph 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(text.count('\f'), 2);

    // The same words stand within a few millimetres of where our own PDF puts them.
    const auto expected = wordPlaces(ours);
    const auto seen = wordPlaces(converted);
    int compared = 0;
    for (const char *word : {"Первенство", "Иванов", "Страница", "Rich", "Second"}) {
        const auto a = expected.find(QString::fromUtf8(word));
        const auto b = seen.find(QString::fromUtf8(word));
        ASSERT_TRUE(a != expected.end() && b != seen.end()) << word;
        EXPECT_NEAR(a->second.x(), b->second.x(), 3.0) << word;
        EXPECT_NEAR(a->second.y(), b->second.y(), 3.0) << word;
        ++compared;
    }
    EXPECT_EQ(compared, 5);
}

TEST_F(Export, RtfPicturesAreJpegsThatDecodeOnWhite)
{
    if (!haveProgram("unrtf"))
        GTEST_SKIP() << "unrtf missing";
    const QString rtf = dir.filePath("sheet.rtf");
    ASSERT_TRUE(report.exportRtf(rtf));
    const QString work = dir.filePath("unrtf");
    QDir().mkpath(work);
    run("unrtf", {"--html", rtf}, work);
    QStringList pictures = QDir(work).entryList({"*.jpg", "*.jpeg"}, QDir::Files, QDir::Name);
    // Lines, shapes, pictures and the boxes of framed texts: 13 objects on page 1 less 1 plain
    // text.
    ASSERT_EQ(pictures.size(), 12);
    std::vector<QImage> images;
    for (const QString &name : pictures) {
        images.emplace_back(QDir(work).filePath(name));
        ASSERT_FALSE(images.back().isNull()) << name.toStdString();
    }
    // Where a shape leaves the paper bare, the picture is white, not black: the corners of the
    // ellipse, the top corners of the triangle, the free corners of the diagonal.
    const auto white = [](const QImage &image, int x, int y) {
        return qGray(image.pixel(x, y)) > 240;
    };
    const QImage &ellipse = images[6], &triangle = images[7], &diagonal = images[8];
    EXPECT_TRUE(white(ellipse, 1, 1) && white(ellipse, ellipse.width() - 2, ellipse.height() - 2));
    EXPECT_TRUE(white(triangle, 1, 1) && white(triangle, triangle.width() - 2, 1));
    EXPECT_TRUE(white(diagonal, diagonal.width() - 2, 1) &&
                white(diagonal, 1, diagonal.height() - 2));
    EXPECT_LT(qGray(diagonal.pixel(diagonal.width() / 2, diagonal.height() / 2)), 100);
}

TEST(Jpeg, TransparentPixelsBecomeWhite)
{
    QImage transparent(8, 8, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    const QByteArray jpeg = encodeJpeg(transparent, 100);
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(decoded.size(), QSize(8, 8));
    EXPECT_GT(qGray(decoded.pixel(4, 4)), 250);
}

// Not a check but a look: a page drawn under the offscreen platform, to inspect by eye.
TEST_F(Export, RendersAPageToPng)
{
    const QImage page = renderPage(report.preparedPages()[0], 100);
    EXPECT_EQ(page.size(), QSize(827, 1169));
    EXPECT_TRUE(page.save(dir.filePath("page.png")));
    EXPECT_EQ(page.pixel(0, 0), qRgb(255, 255, 255));
    // Some ink was laid: the header box's frame line crosses the middle at its top, 10 mm down.
    EXPECT_LT(qGray(page.pixel(page.width() / 2, int(std::lround(10 / 25.4 * 100)))), 100);
}

} // namespace
