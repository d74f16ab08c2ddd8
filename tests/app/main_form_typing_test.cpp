// Typing through the window's commands and boxes: the letters the operator types after any of
// them go where the typing was, or nowhere, never into another name and never into the header.
#include "common/file.h"
#include "grid/db_navigator.h"
#include "window_test.h"

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>
#include <functional>

namespace {

enum class Where { Sheet, List, Header };
// What the next letters do: go on in the cell (or the header) typed into, or go nowhere.
enum class Then { GoesOn, Stops };

const char *whereName(Where w)
{
    return w == Where::Sheet ? "sheet" : w == Where::List ? "list" : "header";
}

struct Command {
    const char *name;
    std::function<void()> run;
    Then sheet; // when "Iva" was typed into place 1
    Then list;  // into a new row of the list
};

class TypingTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // One more participant than places: the draw says so in its box.
        writeAll(programDir.filePath("name.dbf"),
                 dbftest::listFile({"Иванов", "Петров", "Сидоров", "Орлов", "Новиков"}));
        QFile::copy(testsupport::shippedPath("rep4.frf"), currentDir.filePath("rep4.frf"));
        QFile::remove(currentDir.filePath("Header.rtf"));
    }
    QWidget *control(Where w)
    {
        return w == Where::Sheet  ? static_cast<QWidget *>(form->RxDBGrid1)
               : w == Where::List ? static_cast<QWidget *>(form->RxDBGrid2)
                                  : form->RichEdit1;
    }
    bool holdsFocus(QWidget *w)
    {
        for (QWidget *f = focus(); f; f = f->parentWidget())
            if (f == w)
                return true;
        return false;
    }
    // "Iva" typed where the operator types: place 1 of the sheet, a new row after the last
    // participant, the header.
    void typeIva(Where w)
    {
        if (w == Where::Sheet) {
            clickName(form->RxDBGrid1, 0);
        } else if (w == Where::List) {
            clickName(form->RxDBGrid2, 4);
            key(Qt::Key_Down);
        } else {
            form->RichEdit1->setFocus();
            QApplication::processEvents();
        }
        type("Iva");
    }
    void typeThrough(const Command &c, Where where);
    // Every name of both tables, and the header's text.
    QStringList everything()
    {
        return names(form->store().AT1) + names(form->store().AT2) +
               QStringList{form->RichEdit1->toPlainText()};
    }
};

// "Iva" typed, the command, "nov" typed: where each letter went.
void TypingTest::typeThrough(const Command &c, Where where)
{
    typeIva(where);
    c.run();
    QApplication::processEvents();
    QWidget *typedInto = control(where);
    EXPECT_TRUE(holdsFocus(typedInto))
        << "focus: " << (focus() ? focus()->objectName().toStdString() : "none");
    const Then then = where == Where::Sheet  ? c.sheet
                      : where == Where::List ? c.list
                                             : Then::GoesOn;
    if (where != Where::Header && then == Then::GoesOn) {
        QLineEdit *editor = static_cast<grid::DataGrid *>(typedInto)->cellEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->text(), "Iva");
        EXPECT_EQ(editor->cursorPosition(), 3);
        EXPECT_FALSE(editor->hasSelectedText());
    }
    const QStringList before = everything();
    type("nov");
    QStringList after = everything();
    if (then == Then::GoesOn) {
        const qsizetype at = before.indexOf("Iva");
        ASSERT_GE(at, 0) << before.join('|').toStdString();
        EXPECT_EQ(after[at], "Ivanov");
        after[at] = "Iva";
    } else {
        EXPECT_EQ(form->statusText(), "Чтобы продолжить ввод, выберите ячейку щелчком мыши или "
                                      "клавишами со стрелками.");
    }
    EXPECT_EQ(after, before) << "no other name took a letter";
}

} // namespace

TEST_F(TypingTest, LettersGoOnWhereTheyWereTypedOrNowhereAfterEveryCommandAndBox)
{
    const std::vector<Command> commands = {
        {"Печать... and the preview closed", [this] { form->ToolButton10->click(); }, Then::GoesOn,
         Then::GoesOn},
        {"Жеребьевка... and its box", [this] { form->ToolButton4->click(); }, Then::GoesOn,
         Then::GoesOn},
        // The build drops the place being typed; the list's new row is written by the cycle.
        {"8 участников...", [this] { form->ToolButton12->click(); }, Then::Stops, Then::GoesOn},
        // The place typed into takes the list's participant; the list's new row is the one moved.
        {"<-->", [this] { form->SpeedButton1->click(); }, Then::Stops, Then::Stops},
        // The list loses its first participant; a new row being begun is only dropped.
        {"Delete record?, OK",
         [this] {
             ui.confirmAnswer = true;
             form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
         },
         Then::GoesOn, Then::Stops},
        {"Delete record?, Cancel",
         [this] {
             ui.confirmAnswer = false;
             form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
         },
         Then::GoesOn, Then::GoesOn},
        {"the error box of a cycle that cannot write the header",
         [this] {
             QDir(currentDir.path()).mkdir("Header.rtf");
             ui.replies = {true};
             form->ToolButton13->click();
             QDir(currentDir.path()).rmdir("Header.rtf");
         },
         Then::Stops, Then::GoesOn},
        {"the file dialog, cancelled", [this] { form->ToolButton16->click(); }, Then::GoesOn,
         Then::GoesOn},
        // The list is emptied with the row being typed; letters begin nothing until a pick.
        {"Очистить все...", [this] { form->ToolButton9->click(); }, Then::GoesOn, Then::Stops},
        {"the about box", [this] { form->ToolButton11->click(); }, Then::GoesOn, Then::GoesOn},
    };
    for (const Command &c : commands) {
        for (const Where where : {Where::Sheet, Where::List, Where::Header}) {
            SCOPED_TRACE(std::string(c.name) + ", typed into the " + whereName(where));
            SetUp();
            start();
            typeThrough(c, where);
            TearDown();
        }
    }
}

// After a command that ran the store cycle each grid is on the record it was on, not on the first;
// one whose record has gone is on its first.
TEST_F(TypingTest, TheStoreCycleLeavesEachGridOnTheRecordItWasOn)
{
    struct Case {
        const char *name;
        int place; // the place picked before, then the command
        std::function<void()> run;
        int placeAfter;
    };
    const std::vector<Case> cases = {
        {"8 участников...", 3, [this] { form->ToolButton12->click(); }, 3},
        {"Печать...", 2, [this] { form->ToolButton10->click(); }, 2},
        {"Жеребьевка...", 4, [this] { form->ToolButton4->click(); }, 4},
        {"4 участника... after 8", 7,
         [this] {
             form->ToolButton12->click();
             QApplication::processEvents();
             clickName(form->RxDBGrid1, 6);
             form->ToolButton13->click();
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start();
        clickName(form->RxDBGrid2, 2);
        clickName(form->RxDBGrid1, std::min(c.place, 4) - 1);
        c.run();
        QApplication::processEvents();
        EXPECT_EQ(form->store().AT2.recNo(), 3);
        EXPECT_EQ(form->RxDBGrid2->currentIndex().row(), 2);
        EXPECT_EQ(form->store().AT1.recNo(), c.placeAfter);
        EXPECT_EQ(form->RxDBGrid1->currentIndex().row(), c.placeAfter - 1);
        TearDown();
    }
}
