#include "common/error.h"
#include "print_fixture.h"

#include <QLocale>
#include <QTextCursor>
#include <optional>

using lotdraw::print::reportValue;
using printtest::namedPlaces;

namespace {

const QString longName = QStringLiteral("Константинопольский Вольдемар Аполлинарьевич").left(35);

// A sheet of `places` places named "Место k", except place 1 "Участник", place 2 a name of the
// full 35 characters and, on 8 places, an empty place 8.
QStringList sheetOf(int places)
{
    QStringList names = namedPlaces(places);
    names[0] = QStringLiteral("Участник");
    names[1] = longName;
    if (places == 8)
        names[7] = QString();
    return names;
}

struct ValueCase {
    const char *test;
    const char *locale;
    int places;
    const char *name;
    std::optional<QString> value; // nothing: the handler leaves the value untouched
    QString error;                // the conversion error, when the handler fails
    int record = 3;               // the sheet's current record afterwards (3 before the call)
};

void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.name << " on " << c.places << " places in " << c.locale;
}

const QString blank = QStringLiteral(" ");

const ValueCase valueCases[] = {
    {"F1", "C", 8, "F1", QStringLiteral("1: Участник"), {}, 1},
    {"F01", "C", 8, "F01", QStringLiteral("01: Участник"), {}, 1},
    {"FullName", "C", 8, "F2", QStringLiteral("2: ") + longName, {}, 2},
    {"F9PastTheEnd", "C", 8, "F9", blank, {}},
    {"F8Empty", "C", 8, "F8", QStringLiteral("8: "), {}, 8},
    {"F123", "C", 16, "F123", QStringLiteral("12: Место 12"), {}, 12},
    {"F32PastTheEnd", "C", 16, "F32", blank, {}},
    {"LowerF", "C", 8, "f1", std::nullopt, {}},
    {"N2", "C", 8, "N2", std::nullopt, {}},
    {"LowerN1", "C", 8, "n1", std::nullopt, {}},
    {"Page", "C", 8, "PAGE", std::nullopt, {}},
    {"Empty", "C", 8, "", std::nullopt, {}},
    {"Fx", "C", 8, "Fx", std::nullopt, QStringLiteral("'x' is not a valid floating point value")},
    {"F1x", "C", 8, "F1x", std::nullopt,
     QStringLiteral("'1x' is not a valid floating point value")},
    {"FAlone", "C", 8, "F", std::nullopt, QStringLiteral("'' is not a valid floating point value")},
    {"FIO", "C", 8, "FIO", std::nullopt,
     QStringLiteral("'IO' is not a valid floating point value")},
    // Labels below 1 name no place.
    {"F0", "C", 8, "F0", blank, {}},
    {"F00", "C", 8, "F00", blank, {}},
    {"FMinus1", "C", 8, "F-1", blank, {}},
    {"FPointFiveDot", "C", 8, "F0.5", blank, {}},
    {"FPointFiveComma", "ru_RU", 8, "F0,5", blank, {}},
    {"FHalfDot", "C", 8, "F.5", blank, {}},
    {"FHalfComma", "ru_RU", 8, "F,5", blank, {}},
    // The other locale's decimal mark is not a number.
    {"FCommaInDotLocale", "C", 8, "F0,5", std::nullopt,
     QStringLiteral("'0,' is not a valid floating point value")},
    {"FDotInCommaLocale", "ru_RU", 8, "F0.5", std::nullopt,
     QStringLiteral("'0.' is not a valid floating point value")},
    // A whole number with a decimal mark is that place.
    {"F1Dot", "C", 8, "F1.", QStringLiteral("1.: Участник"), {}, 1},
    {"F1Comma", "ru_RU", 8, "F1,", QStringLiteral("1,: Участник"), {}, 1},
    {"F12InCommaLocale", "ru_RU", 16, "F12", QStringLiteral("12: Место 12"), {}, 12},
};

class PlaceValues : public printtest::PrintTest, public ::testing::WithParamInterface<ValueCase> {
protected:
    QLocale savedLocale;
    void TearDown() override
    {
        QLocale::setDefault(savedLocale);
        PrintTest::TearDown();
    }
};

TEST_P(PlaceValues, AnswerTheNameAsTheTableSays)
{
    const ValueCase &c = GetParam();
    writeSheet(sheetOf(c.places));
    open();
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    store.AT1.go(3);

    QVariant value;
    const QString name = QString::fromUtf8(c.name);
    if (!c.error.isEmpty()) {
        try {
            reportValue(store, name, value);
            FAIL() << "no error";
        } catch (const lotdraw::Error &e) {
            EXPECT_EQ(e.message(), c.error);
        }
        EXPECT_FALSE(value.isValid());
        EXPECT_EQ(store.AT1.recNo(), 3);
        return;
    }
    reportValue(store, name, value);
    if (!c.value) {
        EXPECT_FALSE(value.isValid()) << value.toString().toStdString();
        EXPECT_EQ(store.AT1.recNo(), 3);
        return;
    }
    ASSERT_EQ(value.typeId(), QMetaType::QString);
    EXPECT_EQ(value.toString(), *c.value);
    // A place asked for stays current; a blank moves nothing.
    EXPECT_EQ(store.AT1.recNo(), c.record);
}

INSTANTIATE_TEST_SUITE_P(Names, PlaceValues, ::testing::ValuesIn(valueCases),
                         [](const auto &p) { return std::string(p.param.test); });

// The team values: "T" and a place number give the team there, a blank for none; any other name
// beginning with T is the report's (its TIME).
using TeamValues = printtest::PrintTest;

TEST_F(TeamValues, GiveThePlacesTeam)
{
    struct Case {
        const char *name;
        std::optional<QString> value; // nothing: left untouched
        int record = 3;               // the sheet's current record afterwards
    };
    const std::vector<Case> cases = {
        {"T1", QStringLiteral("Динамо"), 1},
        {"T01", QStringLiteral("Динамо"), 1},
        {"T2", QStringLiteral("Спартак; \"М\""), 2},
        {"T3", blank, 3}, // a team of blanks
        {"T4", blank, 4}, // a participant without a team
        {"T5", blank},    // past the end
        {"T0", blank},
        {"T-1", blank},
        {"T123", blank}, // place 12
        {"TIME", std::nullopt},
        {"T", std::nullopt},
        {"T1x", std::nullopt},
        {"t1", std::nullopt},
    };
    testsupport::writeAll(
        sheetPath(),
        dbftest::teamListFile(
            {{"Иванов", "Динамо"}, {"Петров", "Спартак; \"М\""}, {"Сидоров", "  "}, {"Ли", ""}}));
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.AT1.go(3);
        QVariant value;
        reportValue(store, QString::fromLatin1(c.name), value);
        EXPECT_EQ(value, c.value ? QVariant(*c.value) : QVariant());
        EXPECT_EQ(store.AT1.recNo(), c.record);
    }
    // A sheet without teams, or not open, gives a blank for every place.
    lotdraw::store::CloseStore(store, ui);
    for (const bool opened : {false, true}) {
        if (opened) {
            writeSheet({"Иванов"});
            open();
        }
        QVariant value;
        reportValue(store, QStringLiteral("T1"), value);
        EXPECT_EQ(value, QVariant(blank)) << opened;
    }
}

using Values = printtest::PrintTest;

TEST_F(Values, AClosedSheetGivesABlankForEveryPlace)
{
    ASSERT_FALSE(store.AT1.active());
    for (const char *name : {"F1", "F01", "F32", "F0", "F-1"}) {
        QVariant value;
        reportValue(store, QString::fromLatin1(name), value);
        EXPECT_EQ(value, QVariant(QStringLiteral(" "))) << name;
    }
    QVariant value;
    EXPECT_THROW(reportValue(store, QStringLiteral("Fx"), value), lotdraw::Error);
    header.setPlainText(QStringLiteral("Кубок"));
    reportValue(store, QStringLiteral("N1"), value);
    EXPECT_EQ(value.toString(), QStringLiteral("Кубок\r\n"));
}

TEST_F(Values, TheRecordsAreCountedAtEveryCall)
{
    open();
    ASSERT_EQ(store.PlaceCount, 8);
    QVariant before;
    reportValue(store, QStringLiteral("F9"), before);
    EXPECT_EQ(before.toString(), QStringLiteral(" "));
    store.AT1.append();
    store.AT1.setFieldText(lotdraw::dbf::participant::kFio, QStringLiteral("Девятый"));
    store.AT1.post();
    ASSERT_EQ(store.PlaceCount, 8); // the count of the last OpenStore is not what counts
    QVariant after;
    reportValue(store, QStringLiteral("F9"), after);
    EXPECT_EQ(after.toString(), QStringLiteral("9: Девятый"));
}

TEST_F(Values, APendingEditOfAPlaceIsWrittenAndShown)
{
    open();
    // Typed into place 3 and left open in the grid; place 5 asked first writes it.
    store.AT1.go(3);
    store.AT1.edit();
    store.AT1.setFieldText(lotdraw::dbf::participant::kFio, QStringLiteral("Новиков  "));
    QVariant other;
    reportValue(store, QStringLiteral("F5"), other);
    EXPECT_EQ(other.toString(), QStringLiteral("5: Место 5"));
    EXPECT_EQ(sheetFileNames().at(2), QStringLiteral("Новиков"));

    // Typed into the place that is asked for.
    store.AT1.go(4);
    store.AT1.edit();
    store.AT1.setFieldText(lotdraw::dbf::participant::kFio, QStringLiteral("Орлова"));
    QVariant same;
    reportValue(store, QStringLiteral("F4"), same);
    EXPECT_EQ(same.toString(), QStringLiteral("4: Орлова"));
    EXPECT_EQ(store.AT1.state(), lotdraw::dbf::TableState::Browse);
    EXPECT_EQ(sheetFileNames().at(3), QStringLiteral("Орлова"));

    QVariant three;
    reportValue(store, QStringLiteral("F3"), three);
    EXPECT_EQ(three.toString(), QStringLiteral("3: Новиков"));
}

// ---- the header value ---------------------------------------------------------------------

struct HeaderCase {
    const char *test;
    std::function<void(QTextDocument &)> fill;
    QString value;
};

void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.test;
}

void plain(QTextDocument &doc, const QString &text)
{
    doc.setPlainText(text);
}

const HeaderCase headerCases[] = {
    {"TwoLines", [](QTextDocument &d) { plain(d, "A\nB"); }, QStringLiteral("A\r\nB\r\n")},
    {"EmptyEditor", [](QTextDocument &) {}, QString()},
    {"Cleared", [](QTextDocument &d) { plain(d, ""); }, QString()},
    {"OneLine", [](QTextDocument &d) { plain(d, "Кубок"); }, QStringLiteral("Кубок\r\n")},
    // The last line is empty when the operator ended with Enter: only that one is left out.
    {"EndsWithEnter", [](QTextDocument &d) { plain(d, "A\n"); }, QStringLiteral("A\r\n")},
    {"EndsWithTwoEnters", [](QTextDocument &d) { plain(d, "A\n\n"); }, QStringLiteral("A\r\n\r\n")},
    {"OnlyEnter", [](QTextDocument &d) { plain(d, "\n"); }, QStringLiteral("\r\n")},
    {"EmptyLineInside", [](QTextDocument &d) { plain(d, "A\n\nB"); },
     QStringLiteral("A\r\n\r\nB\r\n")},
    {"BlanksKept", [](QTextDocument &d) { plain(d, "  A\t \n "); },
     QStringLiteral("  A\t \r\n \r\n")},
    // Shift+Enter ends a line within the paragraph.
    {"SoftBreak",
     [](QTextDocument &d) {
         QTextCursor(&d).insertText(QStringLiteral("A") + QChar::LineSeparator +
                                    QStringLiteral("B"));
     },
     QStringLiteral("A\r\nB\r\n")},
    {"SoftBreakAtTheEnd",
     [](QTextDocument &d) {
         QTextCursor(&d).insertText(QStringLiteral("A") + QChar::LineSeparator);
     },
     QStringLiteral("A\r\n\r\n")},
    {"FormattingDropped",
     [](QTextDocument &d) {
         d.setHtml(QStringLiteral("<p><b>Первенство</b> <i>города</i></p><p align=center>"
                                  "<span style='font-size:20pt'>2024</span></p>"));
     },
     QStringLiteral("Первенство города\r\n2024\r\n")},
    // The editor's wrapping of a long line on screen is no line end.
    {"WrappedLine",
     [](QTextDocument &d) {
         d.setTextWidth(40);
         plain(d, "Открытое первенство города по шахматам среди юношей");
     },
     QStringLiteral("Открытое первенство города по шахматам среди юношей\r\n")},
};

class HeaderValue : public printtest::PrintTest,
                    public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderValue, IsThePlainTextLineByLine)
{
    open();
    GetParam().fill(header);
    QVariant value;
    reportValue(store, QStringLiteral("N1"), value);
    ASSERT_EQ(value.typeId(), QMetaType::QString); // an empty text is an answer too
    EXPECT_EQ(value.toString(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Texts, HeaderValue, ::testing::ValuesIn(headerCases),
                         [](const auto &p) { return std::string(p.param.test); });

TEST_F(Values, AHeaderFileFromWordPadGivesItsLinesSoftBreaksIncluded)
{
    ASSERT_TRUE(QFile::copy(testsupport::dataPath("print/header_wordpad.rtf"), headerPath()));
    open();
    QVariant value;
    reportValue(store, QStringLiteral("N1"), value);
    EXPECT_EQ(value.toString(), QStringLiteral("Первенство города\r\nпо шахматам\r\nГруппа А\r\n"));
}

TEST_F(Values, TheHeaderIsWhatTheEditorHoldsNowNotWhatWasSaved)
{
    header.setPlainText(QStringLiteral("Старый"));
    lotdraw::rtf::saveFile(headerPath(), header);
    open();
    header.setPlainText(QStringLiteral("Новый"));
    QVariant value;
    reportValue(store, QStringLiteral("N1"), value);
    EXPECT_EQ(value.toString(), QStringLiteral("Новый\r\n"));
}

} // namespace
