/*
 * Exports a prepared report to PDF and RTF and judges the results through outside readers:
 * poppler's tools, unrtf and LibreOffice. The fixture loads a two-page template, supplies its
 * values and prepares it, so its tests start from finished pages; the thin-line test builds its
 * page by hand and skips that path. Outside programs go through one helper that returns their
 * standard output, and a test that needs one is skipped where it is not installed. Positions are
 * compared in millimetres and edges in pixels, with our own PDF as the yardstick for what
 * LibreOffice makes of the RTF.
 */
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

// Waits up to three minutes, since an office conversion can be slow. The checks here are EXPECT
// because gtest's ASSERT cannot be used in a function that returns a value: after a failure the
// caller still gets whatever was printed. An empty workDir leaves the child in the test's own
// directory.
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
    // The final "-" sends pdftotext's result to standard output, which is what run returns.
    const QString html = run("pdftotext", {"-bbox", pdf, "-"});
    std::map<QString, QPointF> places;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" "
                       "yMax=\"[0-9.]+\">([^<]+)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The first occurrence wins, because emplace leaves an existing key alone: "Иванов" stands
        // on both pages and keeps its place on page 1. The PDF's points are 1/72 inch, so an xMin
        // of 72 becomes 25.4 mm.
        places.emplace(m.captured(3),
                       QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * 25.4 / 72);
    }
    return places;
}

const ReportIdentity identity{.name = QStringLiteral("frReport1"),
                              .rtfAuthor = QStringLiteral("Жеребьевка"),
                              .pdfCreator = QStringLiteral("lotdraw")};

// The report holds a pointer to ui, so ui is declared first and destroyed after it. A fatal
// failure in SetUp keeps the test body from running on a half-made report.
struct Export : ::testing::Test {
    ScriptedReportUi ui;
    Report report{identity};
    QTemporaryDir dir;

    void SetUp() override
    {
        report.setUi(&ui);
        ASSERT_TRUE(report.loadFromFile(testsupport::dataPath("report/all_kinds.frf")));
        // Installed before prepareReport, so that the prepared pages carry these texts. Names
        // other than these three leave the value untouched. N1 holds two lines, which the tests
        // look for separately.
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
    // SetUp has already used this ui to prepare the report; clearing leaves only the texts of the
    // export itself.
    ui.progressTexts.clear();
    ASSERT_TRUE(report.exportPdf(pdf));
    EXPECT_EQ(ui.progressCaption, "Exporting report");
    EXPECT_EQ(ui.progressTexts, QStringList({"Processing page: 1", "Processing page: 2"}));
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    for (const char *expected :
         {"Первенство города", "по шахматам", "1: Иванов Иван Иванович", "2: Петров Пётр",
          "Страница 1 из 2", "Page 2 of 2: 1: Иванов Иван Иванович", "Second paragraph 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // pdftotext ends a page with a form feed, so two of them mean two pages.
    EXPECT_EQ(text.count('\f'), 2);
    const QString info = run("pdfinfo", {pdf});
    // The title follows the file name, sheet.pdf, and not the report's name, frReport1.
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +sheet")));
    EXPECT_TRUE(info.contains(QRegularExpression("Creator: +lotdraw")));
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +2\n")));
    // The second page lies across.
    EXPECT_TRUE(run("pdfinfo", {"-f", "2", "-l", "2", pdf})
                    .contains(QRegularExpression("Page +2 size: +842 x 595")));
}

TEST_F(Export, CancelledExportWritesNothing)
{
    // Set after SetUp, so the preparation itself runs through and only the exports are cancelled.
    ui.cancelAtStep = 2;
    EXPECT_FALSE(report.exportPdf(dir.filePath("a.pdf")));
    EXPECT_FALSE(report.exportRtf(dir.filePath("a.rtf")));
    // Listing the directory also catches a leftover under a name other than a.pdf or a.rtf.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // The progress display has to be closed on the cancelled path as well.
    EXPECT_EQ(ui.progressOpen, 0);
}

TEST_F(Export, RtfCarriesTheAuthorAndOnePagePerPage)
{
    const QString rtf = dir.filePath("sheet.rtf");
    ASSERT_TRUE(report.exportRtf(rtf));
    const QByteArray data = testsupport::readAll(rtf);
    EXPECT_TRUE(data.startsWith("{\\rtf1"));
    // Only the opening of the author group is checked here; the complete group is compared in
    // DocumentsCarryTheNamesTheProgramGives, with an ASCII name.
    EXPECT_TRUE(data.contains("{\\info{\\author "));
    EXPECT_TRUE(data.contains("\\jpegblip"));
    // The break stands between sections, so two pages give one.
    EXPECT_EQ(data.count("\\sect\\sectd"), 1);
    EXPECT_TRUE(data.contains("\\lndscpsxn"));
}

TEST_F(Export, DocumentsCarryTheNamesTheProgramGives)
{
    if (!haveProgram("pdfinfo"))
        GTEST_SKIP() << "poppler-utils missing";
    Report club({.rtfAuthor = QStringLiteral("Club secretary"),
                 .pdfCreator = QStringLiteral("Chess club")});
    club.setUi(&ui);
    // Takes over finished pages without a template or a value handler. The author and creator come
    // from the exporting report's identity and do not travel with the pages.
    club.setPreparedPages(report.preparedPages());
    ASSERT_TRUE(club.exportRtf(dir.filePath("club.rtf")));
    EXPECT_TRUE(testsupport::readAll(dir.filePath("club.rtf"))
                    .contains("{\\info{\\author Club secretary}}"));
    ASSERT_TRUE(club.exportPdf(dir.filePath("club.pdf")));
    EXPECT_TRUE(run("pdfinfo", {dir.filePath("club.pdf")})
                    .contains(QRegularExpression("Creator: +Chess club\n")));
}

TEST_F(Export, RtfReadByLibreOfficeShowsTheTextsAtTheirPlaces)
{
    if (!haveProgram("soffice") || !haveProgram("pdftotext"))
        GTEST_SKIP() << "LibreOffice or poppler-utils missing";
    const QString rtf = dir.filePath("sheet.rtf");
    ASSERT_TRUE(report.exportRtf(rtf));
    const QString ours = dir.filePath("ours.pdf");
    ASSERT_TRUE(report.exportPdf(ours));
    // A user profile inside the temporary directory keeps the conversion apart from the user's own
    // settings and from a LibreOffice already running. The result is named after its input, so it
    // gets its own output directory.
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
        // wordPlaces keeps first occurrences, so this compares the first "Иванов" of one file with
        // the first of the other.
        EXPECT_NEAR(a->second.x(), b->second.x(), 3.0) << word;
        EXPECT_NEAR(a->second.y(), b->second.y(), 3.0) << word;
        ++compared;
    }
    EXPECT_EQ(compared, 5);
}

TEST_F(Export, RtfPicturesAreJpegsAndEverythingElseIsDrawn)
{
    if (!haveProgram("unrtf"))
        GTEST_SKIP() << "unrtf missing";
    const QString rtf = dir.filePath("sheet.rtf");
    ASSERT_TRUE(report.exportRtf(rtf));
    const QString work = dir.filePath("unrtf");
    QDir().mkpath(work);
    // unrtf writes the pictures it extracts into its current directory, hence the separate working
    // directory: the listing below then sees nothing else.
    run("unrtf", {"--html", rtf}, work);
    // The two pictures of page 1, and nothing else, are pictures.
    const QStringList pictures = QDir(work).entryList({"*.jpg", "*.jpeg"}, QDir::Files);
    ASSERT_EQ(pictures.size(), 2);
    for (const QString &name : pictures)
        EXPECT_FALSE(QImage(QDir(work).filePath(name)).isNull()) << name.toStdString();

    // The lines, the shapes, and the frames and fills of the texts and the framed picture are
    // drawing objects, with their colours.
    const QByteArray data = testsupport::readAll(rtf);
    const auto count = [&](const QByteArray &what) { return data.count(what); };
    // The total equals the sum of the kinds below, 5 + 1 + 1 + 1 + 3 = 11, so no shape of another
    // kind is present.
    EXPECT_EQ(count("{\\shp{"), 11);
    EXPECT_EQ(count("{\\sn shapeType}{\\sv 1}"), 5);        // header, place, rectangle, frames
    // The closing brace belongs to the pattern: without it, "\sv 2" would also match the lines'
    // "\sv 20".
    EXPECT_EQ(count("{\\sn shapeType}{\\sv 2}"), 1);        // rounded rectangle
    EXPECT_EQ(count("{\\sn shapeType}{\\sv 3}"), 1);        // ellipse
    EXPECT_EQ(count("{\\sn shapeType}{\\sv 5}"), 1);        // triangle
    EXPECT_EQ(count("{\\sn shapeType}{\\sv 20}"), 3);       // two lines and the diagonal
    // Colours are red + 256 * green + 65536 * blue: 192 + 65280 + 12582912 = 12648384. Red is
    // therefore the low byte, and pure blue is 16711680.
    EXPECT_EQ(count("{\\sn fillColor}{\\sv 12648384}"), 1); // #c0ffc0
    EXPECT_EQ(count("{\\sn fillColor}{\\sv 16761024}}{\\sp{\\sn fFilled}{\\sv 1}}"), 1);
    EXPECT_EQ(count("{\\sn lineColor}{\\sv 255}"), 1);      // the red outline
    EXPECT_EQ(count("{\\sn lineColor}{\\sv 16711680}"), 1); // the blue line
    EXPECT_EQ(count("{\\sn fLine}{\\sv 0}"), 1);            // the ellipse has none
}

// A bracket's worth of thin lines: framed boxes, outlined rectangles and joining lines, at
// places that fall on every fraction of a pixel at 60 dpi.
std::vector<Page> thinLines()
{
    Page page;
    page.size = QSizeF(297, 210);
    page.landscape = true;
    for (int k = 0; k < 12; ++k) {
        // At 60 dpi a step of 14.37 mm is about 33.95 pixels, so successive rows fall at slightly
        // different fractions of a pixel. The 0.35 mm lines are about 0.83 pixel wide, thin enough
        // to vanish if a renderer drops what does not fill a pixel.
        const double y = 5 + k * 14.37;
        TextObject box;
        box.name = QStringLiteral("Place%1").arg(k + 1);
        box.rect = QRectF(0.13 * k, y, 70, 7);
        box.text = QStringLiteral("%1: Участник").arg(k + 1);
        box.frame.sides = FrameAll;
        box.frame.width = 0.35;
        page.objects.emplace_back(box);
        LineObject join;
        // Starts at the middle of the box's right edge: the box is 70 wide and 7 high.
        join.from = QPointF(70 + 0.13 * k, y + 3.5);
        join.to = QPointF(85 + 0.17 * k, y + 3.5);
        join.width = 0.35;
        page.objects.emplace_back(join);
        LineObject down;
        down.from = join.to;
        down.to = QPointF(join.to.x(), y + 10);
        down.width = 0.35;
        page.objects.emplace_back(down);
        ShapeObject winner;
        winner.rect = QRectF(90 + 0.11 * k, y + 0.21 * k, 60, 7);
        winner.frameWidth = 0.35;
        page.objects.emplace_back(winner);
    }
    return {page};
}

// Points along every edge of the page's boxes and along its lines, in pixels at `dpi`.
std::vector<QPointF> edgePoints(const Page &page, double dpi)
{
    std::vector<QPointF> points;
    // Object coordinates count from the margins, while the rendered image starts at the paper's
    // corner.
    const QPointF origin(page.margins.left(), page.margins.top());
    auto along = [&](QPointF a, QPointF b) {
        const double length = QLineF(a, b).length();
        // Samples every 2 mm and stays 1 mm clear of the ends, so that a line meeting the corner
        // does not stand in for a missing edge. A 7 mm side gives the points 1, 3 and 5. A line of
        // no length gives none, so the division is never reached with zero.
        for (double at = 1; at < length - 1; at += 2)
            points.push_back((a + (b - a) * (at / length) + origin) * dpi / 25.4);
    };
    auto box = [&](const QRectF &r) {
        along(r.topLeft(), r.topRight());
        along(r.bottomLeft(), r.bottomRight());
        along(r.topLeft(), r.bottomLeft());
        along(r.topRight(), r.bottomRight());
    };
    for (const ReportObject &object : page.objects) {
        if (const auto *t = std::get_if<TextObject>(&object))
            box(t->rect);
        else if (const auto *s = std::get_if<ShapeObject>(&object))
            box(s->rect);
        else if (const auto *l = std::get_if<LineObject>(&object))
            along(l->from, l->to);
    }
    return points;
}

// The darkest pixel within a pixel of `at`.
int darkest(const QImage &image, QPointF at)
{
    // Starts at white, so a point wholly outside the image reads as nothing drawn. The 3 by 3
    // search absorbs a line landing one pixel off through rounding.
    int gray = 255;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(int(at.x()) + dx, int(at.y()) + dy);
            if (image.rect().contains(p))
                gray = std::min(gray, qGray(image.pixel(p)));
        }
    return gray;
}

// The RTF export's lines are drawings, not pictures: LibreOffice's page, drawn at 60 dpi, shows
// every edge that our own PDF shows there.
TEST(RtfExport, LinesSurviveAt60Dpi)
{
    if (!haveProgram("soffice") || !haveProgram("pdftoppm"))
        GTEST_SKIP() << "LibreOffice or poppler-utils missing";
    ScriptedReportUi ui;
    Report report;
    report.setUi(&ui);
    report.setPreparedPages(thinLines());
    QTemporaryDir dir;
    ASSERT_TRUE(report.exportRtf(dir.filePath("sheet.rtf")));
    ASSERT_TRUE(report.exportPdf(dir.filePath("ours.pdf")));
    const QByteArray rtf = testsupport::readAll(dir.filePath("sheet.rtf"));
    EXPECT_FALSE(rtf.contains("\\jpegblip")) << "no picture on a page without pictures";
    run("soffice",
        {"--headless", "-env:UserInstallation=file://" + dir.filePath("profile"), "--convert-to",
         "pdf", "--outdir", dir.filePath("lo"), dir.filePath("sheet.rtf")});
    // With -singlefile pdftoppm writes the first page only and adds no page number to the name, so
    // the result is lo60.png.
    run("pdftoppm",
        {"-r", "60", "-png", "-singlefile", dir.filePath("lo/sheet.pdf"), dir.filePath("lo60")});
    run("pdftoppm",
        {"-r", "60", "-png", "-singlefile", dir.filePath("ours.pdf"), dir.filePath("ours60")});
    const QImage theirs(dir.filePath("lo60.png"));
    const QImage ours(dir.filePath("ours60.png"));
    ASSERT_FALSE(theirs.isNull());
    // The page sizes agree but for rounding.
    ASSERT_NEAR(theirs.width(), ours.width(), 1);
    ASSERT_NEAR(theirs.height(), ours.height(), 1);
    int shown = 0;
    int lost = 0;
    for (const QPointF &at : edgePoints(report.preparedPages()[0], 60)) {
        if (darkest(ours, at) > 200)
            continue;
        ++shown;
        if (darkest(theirs, at) > 200)
            ++lost;
    }
    // Guards against an empty comparison: with a blank page of our own, nothing could be lost. The
    // page yields about 1800 sample points.
    EXPECT_GT(shown, 1000);
    EXPECT_EQ(lost, 0) << "of " << shown << " points on edges";
}

TEST(Jpeg, TransparentPixelsBecomeWhite)
{
    QImage transparent(8, 8, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha, and JPEG stores no alpha, so dropping the channel
    // alone would give black.
    transparent.fill(Qt::transparent);
    const QByteArray jpeg = encodeJpeg(transparent, 100);
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(decoded.size(), QSize(8, 8));
    // Slightly below 255, to allow for JPEG's loss.
    EXPECT_GT(qGray(decoded.pixel(4, 4)), 250);
}

// Not a check but a look: a page drawn under the offscreen platform, to inspect by eye.
TEST_F(Export, RendersAPageToPng)
{
    const QImage page = renderPage(report.preparedPages()[0], 100);
    // A4 at 100 dpi: 210 / 25.4 * 100 = 826.8 and 297 / 25.4 * 100 = 1169.3, rounded.
    EXPECT_EQ(page.size(), QSize(827, 1169));
    EXPECT_TRUE(page.save(dir.filePath("page.png")));
    EXPECT_EQ(page.pixel(0, 0), qRgb(255, 255, 255));
    // Some ink was laid: the header box's frame line crosses the middle at its top, 10 mm down.
    EXPECT_LT(qGray(page.pixel(page.width() / 2, int(std::lround(10 / 25.4 * 100)))), 100);
}

} // namespace
