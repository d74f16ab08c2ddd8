// A drawn sheet of 8 participants printed through the shipped "rep8.frf" and saved from the preview
// as PDF and as RTF, then read back by other programs: pdftotext, and LibreOffice for the RTF.
// Set LOTDRAW_PRINT_OUTPUT to a folder to keep the files and a PNG of the page there.

#include "preview/report_preview.h"
#include "print_fixture.h"
#include "report/page_painter.h"

#include <QProcess>
#include <map>

using testsupport::haveProgram;

namespace {

const QStringList participants = {
    QStringLiteral("Иванов Иван Иванович"),
    QStringLiteral("Петрова Анна Сергеевна"),
    QStringLiteral("Сидоров Пётр"),
    QStringLiteral("Кузнецова-Щербакова Ольга Юрьевна"),
    QStringLiteral("Эйхман Эдуард"),
    QStringLiteral("Жуковская Юлия"),
    QStringLiteral("Хабибуллин Рустам Фаридович"),
    QStringLiteral("Ёлкин Яков"),
};

// The places as the draw left them: everyone in, in an order of its own.
const int drawnOrder[] = {3, 7, 1, 8, 5, 2, 6, 4};

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(180000) || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Runs of blanks and line breaks as one blank, so that a name broken over lines still reads.
QString words(const QString &text)
{
    return text.simplified();
}

class EndToEnd : public printtest::PrintTest {
public:
    QTemporaryDir outDir;
    QString pdfPath;
    QString rtfPath;
    QImage page;

    void SetUp() override
    {
        PrintTest::SetUp();
        QStringList sheet;
        for (int place : drawnOrder)
            sheet << participants[place - 1];
        writeSheet(sheet);
        ASSERT_TRUE(
            QFile::copy(testsupport::shippedPath("rep8.frf"), currentDir.filePath("rep8.frf")));
        open();
        header.setPlainText(QStringLiteral("Первенство города по шахматам\nЖеребьёвка"));

        // The operator saves the sheet twice from the preview, then closes it.
        reportUi.onPreview = [this](lotdraw::preview::ReportPreview &preview) {
            pdfPath = outDir.filePath("sheet.pdf");
            reportUi.saveAnswer = pdfPath;
            reportUi.saveFilterAnswer = QStringLiteral("PDF Document (*.pdf)");
            preview.saveReport();
            // The type chosen decides the extension, whatever was typed.
            reportUi.saveAnswer = outDir.filePath("sheet.frp");
            reportUi.saveFilterAnswer = QStringLiteral("RTF Document (*.rtf)");
            preview.saveReport();
            rtfPath = outDir.filePath("sheet.rtf");
            page = lotdraw::report::renderPage(report.preparedPages().at(0), 100);
        };
        print();
        ASSERT_EQ(reportUi.previews, 1);
        ASSERT_TRUE(reportUi.boxes.empty()) << reportUi.boxes[0].text.toStdString();
        ASSERT_TRUE(QFileInfo::exists(pdfPath));
        ASSERT_TRUE(QFileInfo::exists(rtfPath));
        EXPECT_FALSE(QFileInfo::exists(outDir.filePath("sheet.frp")));
        keep();
    }

    void keep()
    {
        const QString dir = qEnvironmentVariable("LOTDRAW_PRINT_OUTPUT");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        for (const QString &file : {pdfPath, rtfPath}) {
            const QString target = QDir(dir).filePath(QFileInfo(file).fileName());
            QFile::remove(target);
            QFile::copy(file, target);
        }
        page.save(QDir(dir).filePath("sheet.png"));
    }

    // Every participant with the label of the place the draw gave them.
    void expectEveryName(const QString &text)
    {
        const QString flat = words(text);
        for (int place = 1; place <= 8; ++place) {
            const QString name = participants[drawnOrder[place - 1] - 1];
            EXPECT_TRUE(flat.contains(QStringLiteral("%1: %2").arg(place).arg(name)))
                << place << ": " << name.toStdString() << "\nin:\n"
                << text.toStdString();
        }
        EXPECT_TRUE(flat.contains(QStringLiteral("Первенство города по шахматам Жеребьёвка")));
    }
};

TEST_F(EndToEnd, ThePreparedPageHoldsEveryNameAndTheHeader)
{
    ASSERT_EQ(report.pageCount(), 1);
    expectEveryName(printtest::preparedText(report));
    // Something was drawn: the page is not blank paper.
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(ink, 1000);
    EXPECT_EQ(store.AT1.recNo(), 1);
}

TEST_F(EndToEnd, PdftotextFindsEveryNameInThePdf)
{
    if (!haveProgram("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed";
    expectEveryName(run("pdftotext", {pdfPath, "-"}));
}

TEST_F(EndToEnd, LibreOfficeFindsEveryNameInTheRtf)
{
    if (!haveProgram("soffice") || !haveProgram("pdftotext"))
        GTEST_SKIP() << "soffice or pdftotext is not installed";
    QTemporaryDir work;
    run("soffice", {"--headless", "-env:UserInstallation=file://" + work.filePath("profile"),
                    "--convert-to", "pdf", "--outdir", work.path(), rtfPath});
    const QString converted = work.filePath("sheet.pdf");
    ASSERT_TRUE(QFileInfo::exists(converted));
    expectEveryName(run("pdftotext", {converted, "-"}));
}

// A sheet drawn with teams, printed through the shipped "rep8.frf": each place's team stands in
// the prepared page under its name, a blank where there is none. With LOTDRAW_PRINT_OUTPUT set,
// the page is kept there as teams.png.
using PrintWithTeams = printtest::PrintTest;

TEST_F(PrintWithTeams, ThePrintedSheetShowsEachPlacesTeam)
{
    const std::vector<std::pair<QString, QString>> places = {
        {"Иванов Иван Иванович", "Динамо"},
        {"Петрова Анна", ""},
        {"Сидоров Пётр", "Спартак Москва"},
        {"Кузнецова-Щербакова Ольга Юрьевна", "Динамо"},
        {"Эйхман Эдуард", "Локомотив, Нижний Новгород"},
        {"", ""},
        {"Хабибуллин Рустам Фаридович", "Спартак Москва"},
        {"Ёлкин Яков", "ЦСКА"}};
    testsupport::writeAll(sheetPath(), dbftest::teamListFile(places));
    ASSERT_TRUE(QFile::copy(testsupport::shippedPath("rep8.frf"), currentDir.filePath("rep8.frf")));
    open();
    QImage image;
    reportUi.onPreview = [&](lotdraw::preview::ReportPreview &) {
        image = lotdraw::report::renderPage(report.preparedPages().at(0), 150);
    };
    print();
    ASSERT_EQ(reportUi.previews, 1);
    ASSERT_TRUE(reportUi.boxes.empty()) << reportUi.boxes[0].text.toStdString();
    std::map<QString, QString> texts; // by object name
    for (const auto &object : report.preparedPages().at(0).objects)
        texts[lotdraw::report::objectName(object)] = lotdraw::report::objectText(object);
    for (int k = 1; k <= 8; ++k) {
        const auto &[name, team] = places[std::size_t(k - 1)];
        EXPECT_EQ(texts[QStringLiteral("Place%1").arg(k)],
                  QStringLiteral("%1: %2").arg(k).arg(name));
        EXPECT_EQ(texts[QStringLiteral("Team%1").arg(k)], team.isEmpty() ? " " : team) << k;
    }
    const QString dir = qEnvironmentVariable("LOTDRAW_PRINT_OUTPUT");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(QDir(dir).filePath("teams.png"));
    }
}

} // namespace
