/*
 * Runs the print command against real tables, a header document and template files in temporary
 * folders. A test writes the sheet and the templates, opens the store, may leave edits pending,
 * and prints; `shown` then holds what each preview displayed. The command counts the places, picks
 * a template by that count, loads and prepares it, and shows the result. After that the store
 * cycle saves the header and pending edits and reopens the tables on the first record. Tests check
 * both halves, because the cycle has to run even when no preview opens, except when opening the
 * template throws.
 */
#include "common/error.h"
#include "print_fixture.h"

#include <QDate>
#include <unistd.h>

using lotdraw::print::templateFor;
using printtest::namedPlaces;

namespace {

using Print = printtest::PrintTest;

// Every template says which it is, then shows these places and the header.
const QString shownNames = QStringLiteral("[F1]|[F4]|[F5]|[F8]|[F10]|[F11]|[F16]|[F32]|[F33]|[N1]");
// These must be the numbers in the names above, in the same order. They lie on both sides of the
// sheet sizes, such as 4 and 5 or 32 and 33.
const int shownPlaces[] = {1, 4, 5, 8, 10, 11, 16, 32, 33};

// What a template of that name shows for a sheet of `places` places named by namedPlaces().
QString expectedText(const QString &templateName, int places, const QString &headerValue)
{
    // A place beyond the sheet shows as one blank. With 4 places the result is the template name,
    // "1: Место 1", "4: Место 4", seven blanks and the header, joined by "|".
    QStringList parts{templateName};
    for (int k : shownPlaces)
        parts << (k <= places ? QStringLiteral("%1: Место %1").arg(k) : QStringLiteral(" "));
    parts << headerValue;
    return parts.join(QLatin1Char('|'));
}

struct Choice {
    int places;
    const char *templateName;
};

void PrintTo(const Choice &c, std::ostream *os)
{
    *os << c.places << " places";
}

class TemplateChoice : public Print, public ::testing::WithParamInterface<Choice> {};

TEST_P(TemplateChoice, FollowsThePlaceCount)
{
    const int places = GetParam().places;
    const QString name = QString::fromLatin1(GetParam().templateName);
    EXPECT_EQ(templateFor(places), name);

    writeSheet(namedPlaces(places));
    // Each template begins with its own file name, so the text shown proves which of the four was
    // loaded.
    for (const char *t : {"rep4.frf", "rep8.frf", "rep16.frf", "rep32.frf"})
        writeTemplate(QString::fromLatin1(t), QString::fromLatin1(t) + '|' + shownNames);
    open();
    store.PlaceCount = 99; // stale: the command counts for itself
    header.setPlainText(QStringLiteral("Турнир"));
    print();

    ASSERT_EQ(shown.size(), 1u);
    // The header is printed with a line end after its last paragraph, while the saved one is
    // compared without it.
    EXPECT_EQ(shown[0].text, expectedText(name, places, QStringLiteral("Турнир\r\n")));
    EXPECT_EQ(shown[0].placeCount, places);
    EXPECT_EQ(report.fileName(), name);
    EXPECT_TRUE(reportUi.boxes.empty());
    EXPECT_TRUE(ui.messages.isEmpty());
    // The store cycle ran after the preview: the sheet back on its first record, counted again.
    EXPECT_FALSE(shown[0].headerFileExisted);
    EXPECT_EQ(savedHeader(), QStringLiteral("Турнир"));
    EXPECT_TRUE(store.AT1.active() && store.AT2.active());
    // An empty sheet has no first record to stand on, and its record number is 0.
    EXPECT_EQ(store.AT1.recNo(), places ? 1 : 0);
    EXPECT_EQ(store.PlaceCount, places);
    EXPECT_EQ(sheetFileNames(), namedPlaces(places));
}

// Counts without a template of their own use the one for 16. With 10 places its names from 11 on
// are blank; with 40 every name shown has a value, even 33.
INSTANTIATE_TEST_SUITE_P(Counts, TemplateChoice,
                         ::testing::Values(Choice{4, "rep4.frf"}, Choice{8, "rep8.frf"},
                                           Choice{16, "rep16.frf"}, Choice{32, "rep32.frf"},
                                           Choice{0, "rep16.frf"}, Choice{10, "rep16.frf"},
                                           Choice{40, "rep16.frf"}),
                         [](const auto &p) { return "Places" + std::to_string(p.param.places); });

TEST(TemplateFor, AnyOtherCountGivesTheSixteenPlaceSheet)
{
    // Mostly neighbours of the four sizes, so a comparison by range instead of equality would be
    // caught, along with a negative and a very large count.
    for (int n : {-1, 1, 2, 3, 5, 7, 9, 15, 17, 31, 33, 64, 1000000})
        EXPECT_EQ(templateFor(n), QStringLiteral("rep16.frf")) << n;
}

// The report keeps the template it last loaded. When the next one is missing, that template is
// prepared again, so its layout is old but its values are current.
TEST_F(Print, AMissingTemplateShowsTheOneOfTheLastPrintWithTodaysValues)
{
    writeTemplate("rep8.frf", "rep8|[F1]|[F4]|[F5]|[F8]|[N1]|[DATE]");
    open();
    header.setPlainText(QStringLiteral("Первый"));
    print();
    ASSERT_EQ(shown.size(), 1u);

    // The sheet rebuilt with 4 places, renamed, and no "rep4.frf" beside "rep8.frf".
    QStringList four = namedPlaces(4);
    four[0] = QStringLiteral("Ясный");
    replaceSheet(four);
    header.setPlainText(QStringLiteral("Второй"));
    print();

    ASSERT_EQ(shown.size(), 2u);
    // Four places choose "rep4.frf", which is missing, so the layout for eight is filled from the
    // new sheet: places 5 and 8 are blank, and the name, header and date are those of this print.
    EXPECT_EQ(shown[1].text, QStringLiteral("rep8|1: Ясный|4: Место 4| | |Второй\r\n|") +
                                 QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(shown[1].placeCount, 4);
    EXPECT_EQ(report.fileName(), QStringLiteral("rep8.frf"));
    EXPECT_TRUE(reportUi.boxes.empty());
    EXPECT_EQ(savedHeader(), QStringLiteral("Второй"));
    EXPECT_EQ(store.AT1.recNo(), 1);
    EXPECT_EQ(store.PlaceCount, 4);
}

// Cases where no preview opens and nothing of ours is said, and the store cycle still runs.
struct SilentCase {
    const char *test;
    // Gets the fixture as an argument because the table of cases exists before any fixture does.
    // It runs before the store is opened.
    std::function<void(Print &)> arrange;
    QString box; // the beginning of the engine's box, if one shows
};

void PrintTo(const SilentCase &c, std::ostream *os)
{
    *os << c.test;
}

// An empty last value means that no box may show. "[Fx]" fails because "x" is not a number, while
// "[f1]" is not known at all, as names depend on case.
const SilentCase silentCases[] = {
    {"NoTemplateAtTheFirstPrint", [](Print &) {}, {}},
    // Templates are looked up in the current directory, not beside the tables.
    {"TemplateOnlyInTheProgramFolder",
     [](Print &t) {
         testsupport::writeAll(t.programDir.filePath("rep8.frf"), printtest::templateFile("[F1]"));
     },
     {}},
    {"ValueThatCannotBeCalculated", [](Print &t) { t.writeTemplate("rep8.frf", "A [Fx] B"); },
     QStringLiteral("An error occured during calculating\nA [Fx] B\nReport: frReport1\n"
                    "Object: Memo1\n'x' is not a valid floating point value")},
    {"UnknownName", [](Print &t) { t.writeTemplate("rep8.frf", "[f1]"); },
     QStringLiteral("An error occured during calculating\n[f1]\nReport: frReport1\n"
                    "Object: Memo1\nUnknown variable 'f1'")},
    {"CancelWhilePreparing",
     [](Print &t) {
         t.writeTemplate("rep8.frf", "[F1]");
         // Cancelling is the user's own choice, so it shows no box, and the pages prepared so far
         // are dropped.
         t.reportUi.cancelAtStep = 1;
     },
     {}},
    {"NotATemplate",
     [](Print &t) { testsupport::writeAll(t.currentDir.filePath("rep8.frf"), "[F1]"); },
     QStringLiteral("Unsupported FRF format")},
    {"EmptyFile", [](Print &t) { testsupport::writeAll(t.currentDir.filePath("rep8.frf"), ""); },
     QStringLiteral("Unsupported FRF format")},
    {"UnknownObjectKind",
     [](Print &t) {
         testsupport::writeAll(t.currentDir.filePath("rep8.frf"),
                               "<lotdraw-template version=\"1\"><page><chart x=\"0\" y=\"0\" "
                               "width=\"1\" height=\"1\"/></page></lotdraw-template>");
     },
     QStringLiteral("Report contains the following non-plugged components:")},
};

class NothingShown : public Print, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(NothingShown, AndTheStoreCycleStillRuns)
{
    const SilentCase &c = GetParam();
    c.arrange(*this);
    open();
    // The edit is left open on a record other than the first. Only the store cycle can then
    // explain the saved name and the move back to record 1.
    store.AT1.go(5);
    store.AT1.edit();
    store.AT1.setFieldText(lotdraw::dbf::participant::kFio, QStringLiteral("Новиков"));
    header.setPlainText(QStringLiteral("Заголовок"));
    print();

    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(reportUi.previews, 0);
    EXPECT_EQ(report.pageCount(), 0);
    EXPECT_TRUE(ui.messages.isEmpty());
    if (c.box.isEmpty()) {
        EXPECT_TRUE(reportUi.boxes.empty());
    } else {
        ASSERT_EQ(reportUi.boxes.size(), 1u);
        EXPECT_TRUE(reportUi.boxes[0].error);
        EXPECT_EQ(reportUi.boxes[0].caption, QStringLiteral("Error"));
        // Only the beginning is compared, as a case may give just the first line of a longer
        // message.
        EXPECT_TRUE(reportUi.boxes[0].text.startsWith(c.box))
            << reportUi.boxes[0].text.toStdString();
    }
    // The progress window has to be closed again on every way out, cancelling and errors included.
    EXPECT_EQ(reportUi.progressOpen, 0);
    EXPECT_EQ(savedHeader(), QStringLiteral("Заголовок"));
    EXPECT_EQ(store.AT1.recNo(), 1);
    EXPECT_EQ(store.PlaceCount, 8);
    // The list counts from 0, so index 4 is record 5, where the edit was pending.
    EXPECT_EQ(sheetFileNames().at(4), QStringLiteral("Новиков"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingShown, ::testing::ValuesIn(silentCases),
                         [](const auto &p) { return std::string(p.param.test); });

TEST_F(Print, ATemplateTheEngineCannotReadLeavesTheLastOneToBeShown)
{
    writeTemplate("rep8.frf", "rep8|[F1]|[F8]");
    open();
    print();
    ASSERT_EQ(shown.size(), 1u);

    // The file can be opened but its contents are refused. The engine reports that in a box and
    // the command goes on with the template of the first print, unlike the cases above, where
    // there was none to fall back on.
    testsupport::writeAll(currentDir.filePath("rep8.frf"), "<lotdraw-template version=\"2\"/>");
    store.AT1.go(8);
    store.AT1.edit();
    store.AT1.setFieldText(lotdraw::dbf::participant::kFio, QStringLiteral("Восьмой"));
    print();

    ASSERT_EQ(reportUi.boxes.size(), 1u);
    EXPECT_EQ(reportUi.boxes[0].text, QStringLiteral("Unsupported FRF format"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, QStringLiteral("rep8|1: Место 1|8: Восьмой"));
    EXPECT_EQ(store.AT1.recNo(), 1);
}

// A template that exists but cannot be read stops the command before anything else.
class UnreadableTemplate : public Print, public ::testing::WithParamInterface<const char *> {};

TEST_P(UnreadableTemplate, ThrowsAndLeavesTheStoreAsItWas)
{
    const QString path = currentDir.filePath("rep8.frf");
    if (QString::fromLatin1(GetParam()) == "directory") {
        ASSERT_TRUE(QDir(currentDir.path()).mkdir("rep8.frf"));
    } else {
        // For root the permission bits do not stop reading, so the error under test could not
        // occur.
        if (::geteuid() == 0)
            GTEST_SKIP() << "root reads a file without read permission";
        testsupport::writeAll(path, printtest::templateFile("[F1]"));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    testsupport::writeAll(currentDir.filePath("rep16.frf"), printtest::templateFile("[F1]"));
    report.loadFromFile("rep16.frf"); // what an earlier print left
    open();
    // A wrong count on purpose: finding 8 afterwards proves that the command counted before it
    // failed.
    store.PlaceCount = 0;
    store.AT1.go(5);
    store.AT1.edit();
    store.AT1.setFieldText(lotdraw::dbf::participant::kFio, QStringLiteral("Новиков"));
    header.setPlainText(QStringLiteral("Заголовок"));

    // Caught by hand so that the message can be checked and the state examined afterwards; a run
    // without an exception fails at once.
    try {
        print();
        FAIL() << "no error";
    } catch (const lotdraw::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot open file rep8.frf"));
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(reportUi.boxes.empty());
    EXPECT_EQ(report.pageCount(), 0);
    // The failed attempt must not disturb the template loaded earlier.
    EXPECT_EQ(report.fileName(), QStringLiteral("rep16.frf"));
    EXPECT_EQ(store.PlaceCount, 8); // counted before the template was opened
    // No store cycle: the edit is still open, the header not saved.
    EXPECT_EQ(store.AT1.recNo(), 5);
    EXPECT_EQ(store.AT1.state(), lotdraw::dbf::TableState::Edit);
    EXPECT_EQ(store.AT1.fieldText(lotdraw::dbf::participant::kFio), QStringLiteral("Новиков"));
    EXPECT_FALSE(QFileInfo::exists(headerPath()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableTemplate, ::testing::Values("directory", "noAccess"));

TEST_F(Print, HeaderEditsJustBeforePrintingArePrintedAndSaved)
{
    header.setPlainText(QStringLiteral("Старый заголовок"));
    // Puts an older header on disk for open() to load. The edit that follows is made only in the
    // document, so printing the new text proves that the document is used and not the file.
    lotdraw::rtf::saveFile(headerPath(), header);
    writeTemplate("rep8.frf", "[N1]");
    open();
    ASSERT_EQ(header.toPlainText(), QStringLiteral("Старый заголовок"));
    header.setHtml(QStringLiteral("<p><b>Первенство</b> города</p><p>Группа А</p>"));
    print();

    ASSERT_EQ(shown.size(), 1u);
    // In print each paragraph ends with "\r\n", the last one too; plain text only has "\n" between
    // paragraphs.
    EXPECT_EQ(shown[0].text, QStringLiteral("Первенство города\r\nГруппа А\r\n"));
    EXPECT_EQ(savedHeader(), QStringLiteral("Первенство города\nГруппа А"));
    EXPECT_EQ(header.toPlainText(), QStringLiteral("Первенство города\nГруппа А"));
    // The first piece of the first paragraph is still bold, so the cycle keeps the formatting and
    // not just the text.
    EXPECT_TRUE(header.begin().begin().fragment().charFormat().font().bold());
}

TEST_F(Print, TheSheetMovesWhilePreparingAndIsBackOnItsFirstRecordAfterwards)
{
    writeTemplate("rep8.frf", "[F2]|[F7]|[F6]");
    open();
    store.AT1.go(3);
    print();
    ASSERT_EQ(shown.size(), 1u);
    // Filling in a place moves the sheet to its record. The template asks for 2, 7 and then 6, so
    // the sheet stands on 6 during the preview: the last one asked for, not the highest.
    EXPECT_EQ(shown[0].sheetRecord, 6); // the last place asked for
    EXPECT_EQ(store.AT1.recNo(), 1);
    EXPECT_EQ(store.AT2.recNo(), 0); // the empty list
    EXPECT_EQ(store.PlaceCount, 8);
}

TEST_F(Print, APendingEditOfAPlaceIsPrinted)
{
    writeTemplate("rep8.frf", "[F1]|[F2]|[F3]");
    open();
    store.AT1.go(2);
    store.AT1.edit();
    store.AT1.setFieldText(lotdraw::dbf::participant::kFio, QStringLiteral("Новиков"));
    // The edit has not been posted, yet the new name must be in the print and, after the cycle, in
    // the file.
    print();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("1: Место 1|2: Новиков|3: Место 3"));
    EXPECT_EQ(sheetFileNames().at(1), QStringLiteral("Новиков"));
}

TEST_F(Print, ARunWithoutTablesPrintsBlanks)
{
    QFile::remove(sheetPath());
    writeTemplate("rep16.frf", "[F1]|[N1]");
    lotdraw::store::OpenStore(store, ui);
    ASSERT_FALSE(store.AT1.active());
    // Opening without a sheet already gave messages. They are cleared so that the count at the end
    // covers the print alone.
    ui.messages.clear();
    header.setPlainText(QStringLiteral("Кубок"));
    // No table means zero places, which chooses the template for 16. The place shows as a blank
    // and the header is printed and saved as usual.
    print();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral(" |Кубок\r\n"));
    EXPECT_EQ(store.PlaceCount, 0);
    EXPECT_EQ(savedHeader(), QStringLiteral("Кубок"));
    // The cycle reopened the store, and told again that the sheet is missing.
    EXPECT_EQ(ui.messages.size(), 2);
}

} // namespace
