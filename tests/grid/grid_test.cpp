#include "common/error.h"
#include "common/file.h"
#include "common/guard.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf/table_snapshot.h"
#include "dbf_builder.h"
#include "grid/data_grid.h"
#include "grid/db_navigator.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace lotdraw::dbf;
using namespace lotdraw::grid;

namespace {

class GridTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DbfTable table;
    QWidget window;
    // These three are children of the window, which deletes them. They stay null until openList()
    // has run, and one test uses that to tell whether the list is open yet.
    DataGrid *grid = nullptr;
    QLineEdit *outside = nullptr;
    DbNavigator *navigator = nullptr;
    // Texts given to the error reporter go to errors, those given to the grid's message sink go to
    // sunk. A refused character belongs in the second and a failed write in the first.
    QStringList errors;
    QStringList sunk;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void openList(const QStringList &names) { openFile(dbftest::listFile(names)); }
    void openFile(const QByteArray &bytes) { openFile(bytes, listColumns()); }
    static std::vector<GridColumn> listColumns()
    {
        GridColumn number{"PLACE", "№", false, false, QColor(), 0};
        GridColumn name{"FIO", "ФИО", false, true, QColor(Qt::darkBlue), 202};
        // Shown only for a file with teams, as the window's lists have it.
        GridColumn team{"TEAM", "Команда", false, false, QColor(), 90, true};
        return {number, name, team};
    }
    void openFile(const QByteArray &bytes, const std::vector<GridColumn> &columns)
    {
        const QString path = dir.filePath("name.dbf");
        testsupport::writeAll(path, bytes);
        participant::bindFields(table);
        table.setTableName(path);
        table.setExclusive(true);
        table.open();
        // The list's own numbering and renumbering, as the window wires them.
        table.onNewRecord = [](DbfTable &t) { t.setFieldInt("PLACE", t.recordCount() + 1); };
        table.afterDelete = [](DbfTable &t) { t.packAndRenumber("PLACE"); };

        grid = new DataGrid(table, columns, &window);
        // Each seam behaves as the box it stands for would.
        grid->setMessageSink([this](const QString &m) {
            sunk << m;
            testsupport::runModalBox();
        });
        navigator = new DbNavigator(table, &window);
        navigator->setConfirmDelete([this] {
            testsupport::runModalBox();
            return confirmAnswer;
        });
        outside = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(navigator);
        layout->addWidget(grid);
        layout->addWidget(outside);
        tester = std::make_unique<QAbstractItemModelTester>(
            grid->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        lotdraw::setErrorReporter([this](const QString &m) {
            errors << m;
            testsupport::runModalBox();
        });
        window.resize(400, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The operator tabs into the grid, which picks its current cell (the window's activation
        // may have given it the focus already, which picks none).
        outside->setFocus();
        grid->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        lotdraw::files::faults::failWritesAfter(-1);
        lotdraw::setErrorReporter(nullptr);
    }

    // While a cell is being edited the focus is in the editor, not in the grid, so it has to be
    // asked for anew before each key.
    QWidget *focus() { return QApplication::focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { testsupport::pressKey(k, m); }
    void type(const QString &text) { testsupport::typeText(text); }
    // Gives "number:name" from the table in memory, with unsaved typing and new rows included. The
    // table counts its fields differently from the grid's columns: here 0 is the name and 1 the
    // number.
    QStringList rows()
    {
        QStringList out;
        for (int r = 0; r < table.rowCount(); ++r)
            out << table.rowText(r, 1) + ":" + table.rowText(r, 0);
        return out;
    }
    // Gives the same form as rows(), but from the disk. The offsets below fit a file with only the
    // name and number fields, so it cannot be used on a list with teams.
    QStringList fileRows()
    {
        QStringList out;
        // Read the bytes as another program would, without taking the lock.
        const QByteArray f = testsupport::readAll(table.tableName());
        // A DBF header holds the record count from byte 4 on, low byte first. Its two low bytes
        // are enough for lists as short as these.
        const int count = f[4] | (f[5] << 8);
        for (int r = 0; r < count; ++r) {
            // The records begin after a 32-byte header, two field descriptors of 32 bytes and one
            // end byte: 32 + 64 + 1 = 97. Each takes 40 bytes: a deletion mark, 35 for the name
            // and 4 for the number, so the second starts at 137. The mark is not looked at, so a
            // deleted row is absent only once it has been packed away.
            const QByteArray rec = f.mid(97 + 40 * r, 40);
            QStringDecoder decode("IBM866");
            const QString name = decode(rec.mid(1, 35));
            out << QString(rec.mid(36, 4)).trimmed() + ":" + name.trimmed();
        }
        return out;
    }
    bool confirmAnswer = true;
};

} // namespace

TEST_F(GridTest, TypingGoesIntoTheRecordAndMovingWritesIt)
{
    openList({"Иванов", "Петров"});
    ASSERT_TRUE(grid->cellEditor());
    EXPECT_EQ(grid->currentIndex().column(), 1) << "the editor starts on the name";
    // Typing straight after the editor opens replaces the stored name. A test that wants to add to
    // the text moves the caret first, for instance with End.
    type("Сидоров");
    EXPECT_EQ(table.state(), TableState::Edit);
    EXPECT_EQ(table.fieldText("FIO"), "Сидоров");
    EXPECT_EQ(fileRows(), (QStringList{"1:Иванов", "2:Петров"})) << "nothing written yet";
    key(Qt::Key_Down);
    EXPECT_EQ(fileRows(), (QStringList{"1:Сидоров", "2:Петров"}));
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(GridTest, InsertStartsARowBeforeTheCurrentOneThatIsWrittenAtTheEnd)
{
    openList({"A", "B", "C", "D", "E"});
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Insert);
    EXPECT_EQ(table.state(), TableState::Insert);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // The new row stands third but is numbered 6, five records plus one. Only when it is written
    // does it move to the end, where number and position agree again.
    EXPECT_EQ(rows(), (QStringList{"1:A", "2:B", "6:", "3:C", "4:D", "5:E"}));
    type("F");
    key(Qt::Key_Up);
    EXPECT_EQ(rows(), (QStringList{"1:A", "2:B", "3:C", "4:D", "5:E", "6:F"}));
    EXPECT_EQ(fileRows().last(), "6:F");
}

TEST_F(GridTest, DownOnTheLastRowStartsARowAndUpDropsItUntouched)
{
    openList({"A", "B", "C", "D", "E"});
    QTest::keyClick(focus(), Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down);
    EXPECT_EQ(table.state(), TableState::Insert);
    EXPECT_EQ(rows().last(), "6:");
    key(Qt::Key_Down); // nothing on a row begun after the last
    EXPECT_EQ(table.rowCount(), 6);
    key(Qt::Key_Up);
    EXPECT_EQ(table.state(), TableState::Browse);
    EXPECT_EQ(table.rowCount(), 5);
    // The number comes from the record count, which the dropped row never raised: it is still 5,
    // so the new row gets 6 and not 7.
    key(Qt::Key_Down);
    EXPECT_EQ(rows().last(), "6:") << "the dropped number is given again";
    type("Фёдоров");
    key(Qt::Key_Up);
    EXPECT_EQ(fileRows().last(), "6:Фёдоров");
}

TEST_F(GridTest, EscRevertsTheCellThenTheRow)
{
    openList({"A", "B"});
    type("x");
    EXPECT_EQ(table.fieldText("FIO"), "x");
    // The first Esc puts the cell's text back and leaves the record unmodified; the second ends
    // the edit of the row.
    key(Qt::Key_Escape);
    EXPECT_EQ(grid->cellEditor()->text(), "A");
    EXPECT_FALSE(table.modified());
    key(Qt::Key_Escape);
    EXPECT_EQ(table.state(), TableState::Browse);
    // On a new row the second Esc drops it.
    QTest::keyClick(focus(), Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down);
    type("typed");
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.state(), TableState::Browse);
}

// Enter ends the name typed: the next row, and on the last row a new one, as Down does; in a grid
// whose rows are fixed the last row is written and the letters after it go nowhere.
TEST_F(GridTest, EnterEndsTheNameAndGoesToTheNextRow)
{
    openList({"A", "B"});
    // In the middle, Enter picks the next row: its name is taken whole.
    key(Qt::Key_Return);
    ASSERT_TRUE(grid->cellEditor());
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_TRUE(grid->cellEditor()->hasSelectedText());
    // On the last row it begins a new one, each name its own row.
    key(Qt::Key_Return);
    type("Антонов");
    key(Qt::Key_Enter);
    type("Борисов");
    key(Qt::Key_Return);
    EXPECT_EQ(fileRows(), (QStringList{"1:A", "2:B", "3:Антонов", "4:Борисов"}));
    // Enter on the untouched new row stays there, as Down does; Up drops it.
    key(Qt::Key_Return);
    EXPECT_EQ(table.state(), TableState::Insert);
    key(Qt::Key_Up);
    EXPECT_EQ(table.rowCount(), 4);

    // Fixed rows: the last one is written, no row is begun, and typing waits for a pick.
    grid->setEnterBeginsRows(false);
    key(Qt::Key_End);
    type("а");
    key(Qt::Key_Return);
    EXPECT_EQ(fileRows().last(), "4:Борисова");
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_FALSE(grid->cellEditor());
    ASSERT_FALSE(sunk.isEmpty());
    EXPECT_EQ(sunk.last(),
              "Это последняя строка, она записана. Чтобы продолжить ввод, выберите ячейку.");
    type("Власов");
    EXPECT_EQ(sunk.last(), "Чтобы продолжить ввод, выберите ячейку щелчком мыши или клавишами "
                           "со стрелками.");
    EXPECT_EQ(table.rowCount(), 4);
    // A key that moves picks a cell: typing is taken again.
    key(Qt::Key_Up);
    ASSERT_TRUE(grid->cellEditor());
    type("Власов");
    key(Qt::Key_Return);
    EXPECT_EQ(fileRows(), (QStringList{"1:A", "2:B", "3:Власов", "4:Борисова"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(GridTest, CtrlDeleteDeletesWithoutAskingAndTheListRenumbers)
{
    openList({"A", "B", "C"});
    key(Qt::Key_Down);
    confirmAnswer = false; // the grid never asks
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rows(), (QStringList{"1:A", "2:C"}));
    // The second of three rows was deleted, and the cursor went to the row above it.
    EXPECT_EQ(grid->currentIndex().row(), 0);
    key(Qt::Key_Delete, Qt::ControlModifier);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table.rowCount(), 0);
    key(Qt::Key_Delete, Qt::ControlModifier); // nothing on an empty list
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Typing into the empty list begins its first row; Down writes it and begins the next.
    type("Новиков");
    // The first key starts the record by itself, without Insert or Down, and the number is 0 + 1.
    EXPECT_EQ(rows(), QStringList{"1:Новиков"});
    key(Qt::Key_Down);
    type("Орлов");
    key(Qt::Key_Up);
    EXPECT_EQ(fileRows(), (QStringList{"1:Новиков", "2:Орлов"}));
}

TEST_F(GridTest, LeavingTheGridDropsAnUntouchedNewRowAndKeepsTyping)
{
    openList({"A"});
    key(Qt::Key_Down);
    EXPECT_EQ(table.rowCount(), 2);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), outside) << "Tab leaves the grid";
    EXPECT_EQ(table.rowCount(), 1);
    grid->setFocus();
    QApplication::processEvents();
    // A changed record is neither written nor dropped when the focus goes elsewhere. A command
    // started from outside the grid can therefore meet an open edit and has to settle it itself.
    type("B");
    outside->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(table.state(), TableState::Edit);
    EXPECT_EQ(table.fieldText("FIO"), "B") << "the typed text stays in the record, unwritten";
}

TEST_F(GridTest, TheEditorTakesWhatTheTableCanHold)
{
    openList({""});
    // Code page 866 has one byte for a character, so the 35 bytes of the field hold 35 letters and
    // the last five of the 40 are not taken.
    type(QString(40, QChar(0x0416)));
    EXPECT_EQ(table.fieldText("FIO"), QString(35, QChar(0x0416)));
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    // Typed letters are judged one by one: only the euro sign is left out, and the 5 after it is
    // accepted.
    type("Цена€5");
    EXPECT_EQ(table.fieldText("FIO"), "Цена5") << "a character outside code page 866 is not taken";
    ASSERT_EQ(sunk.size(), 1) << "and the operator is told why";
    EXPECT_TRUE(sunk[0].contains("€"));
    // A paste is judged as a whole. The word before the euro sign could be stored, yet nothing of
    // the clipboard is taken.
    QGuiApplication::clipboard()->setText("Euro €");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table.fieldText("FIO"), "Цена5");
    ASSERT_EQ(sunk.size(), 2);
    EXPECT_EQ(sunk[1], sunk[0]) << "a paste is explained the same way";
    // The null character is joined in as a QChar between two literals, so the string really holds
    // it and goes on after it.
    QGuiApplication::clipboard()->setText(QStringLiteral("Иван") + QChar(0) + QStringLiteral("ов"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table.fieldText("FIO"), "Цена5") << "nor is a null character";
    ASSERT_EQ(sunk.size(), 3);
    EXPECT_TRUE(sunk[2].contains("U+0000"));
    QGuiApplication::clipboard()->setText("Ёлкин\n");
    // The caret goes to the start, so the pasted name must appear before the old text. Unlike the
    // two pastes above, this one is not refused for its line end.
    key(Qt::Key_Home);
    QTest::keyClick(focus(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table.fieldText("FIO"), "ЁлкинЦена5") << "a copied cell's line end is dropped";
}

// A name another program wrote with a character the table cannot store: a letter added is refused
// while it remains, but a key that takes characters out always works, so the name can be mended
// from its end; the record keeps the name until it can be stored.
TEST_F(GridTest, KeysThatTakeCharactersOutMendANameThatCannotBeStored)
{
    openList({"Ив\tанов", "Пе\tтров"});
    QLineEdit *editor = grid->cellEditor();
    ASSERT_TRUE(editor);
    key(Qt::Key_End);
    type("x");
    EXPECT_EQ(editor->text(), "Ив\tанов") << "a letter added is refused";
    ASSERT_EQ(sunk.size(), 1);
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), "Ив\t");
    EXPECT_EQ(table.fieldText("FIO"), "Ив\tанов") << "nothing unstorable reaches the record";
    key(Qt::Key_Backspace);
    type("анов");
    EXPECT_EQ(editor->text(), "Иванов");
    key(Qt::Key_Down);
    EXPECT_EQ(fileRows(), (QStringList{"1:Иванов", "2:Пе\tтров"}));
    // Left half mended, the name stays as the file has it: nothing is half written.
    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    key(Qt::Key_Up);
    EXPECT_EQ(fileRows(), (QStringList{"1:Иванов", "2:Пе\tтров"}));
    EXPECT_EQ(sunk.size(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(GridTest, TheTeamColumnComesWithItsFieldAndTakesTypingAsTheNameDoes)
{
    openList({"Иванов"});
    // Puts another file under the same name and opens it, with or without the team field. The grid
    // is kept, so it has to add or remove the column by itself once events are handled.
    auto reopen = [&](const QByteArray &file) {
        table.close();
        testsupport::writeAll(table.tableName(), file);
        table.open();
        grid->setFocus();
        QApplication::processEvents();
    };
    EXPECT_EQ(grid->model()->columnCount(), 2) << "a list without teams shows none";

    reopen(dbftest::teamListFile({{"Петров", "Динамо"}, {"Сидоров", ""}}));
    ASSERT_EQ(grid->model()->columnCount(), 3);
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "Команда");
    // The width is given for 96 dots per inch and scaled to the screen: 90 stays 90 at 96 and
    // becomes 180 at 192.
    EXPECT_EQ(grid->columnWidth(2), 90 * grid->logicalDpiX() / 96);
    EXPECT_EQ(grid->model()->index(0, 2).data().toString(), "Динамо");
    // End puts the caret after the last letter, where Right leaves the cell for the next column.
    // Inside the text it would only move the caret.
    key(Qt::Key_End);
    key(Qt::Key_Right);
    ASSERT_EQ(grid->currentIndex().column(), 2);
    key(Qt::Key_End);
    type("€");
    ASSERT_EQ(sunk.size(), 1) << "a refused character is explained as for a name";
    EXPECT_TRUE(sunk[0].contains("U+20AC"));
    // The blank in front is kept, as it separates the two words; the two behind are cut off when
    // the row is stored.
    type(QStringLiteral(" Москва  "));
    key(Qt::Key_Down);
    EXPECT_EQ(table.rowText(0, 2), "Динамо Москва") << "trailing blanks are not stored";
    type(QString(40, QChar(0x0416)));
    EXPECT_EQ(table.fieldText("TEAM"), QString(30, QChar(0x0416))) << "as wide as the field";
    EXPECT_EQ(table.fieldText("FIO"), "Сидоров");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    reopen(dbftest::listFile({"Яшин"}));
    EXPECT_EQ(grid->model()->columnCount(), 2);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "Яшин");
}

// Counts the paints of a widget, and those of the whole of it.
class Paints : public QObject {
public:
    explicit Paints(QWidget *w) : m_widget(w) { w->installEventFilter(this); }
    int any = 0;
    int whole = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++any;
            if (static_cast<QPaintEvent *>(e)->rect().contains(m_widget->rect()))
                ++whole;
        }
        return false;
    }

private:
    QWidget *m_widget;
};

// Rows read anew and a column sized with them (the team column that comes with a file, the
// names narrowed by the scroll bar that comes with many rows) are painted together, once; and a
// column sized later is laid out as well as painted.
TEST_F(GridTest, AColumnSizedWithTheRowsIsPaintedWithThem)
{
    openList({"Иванов", "Петров"});
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    Paints paints(grid->viewport());
    QTimer::singleShot(0, grid, [this] {
        grid->viewport()->update(); // as rows read anew have it
        grid->setColumnWidth(1, grid->columnWidth(1) + 40);
    });
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_EQ(paints.whole, 1);

    ASSERT_TRUE(grid->cellEditor());
    const int before = paints.any;
    grid->setColumnWidth(1, grid->viewport()->width() * 3);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_GT(paints.any, before);
    EXPECT_GT(grid->horizontalScrollBar()->maximum(), 0) << "the scroll bar across takes it";
    EXPECT_EQ(grid->cellEditor()->geometry(), grid->visualRect(grid->currentIndex()))
        << "the editor stays on its cell";
}

// The grid draws its cells' text itself: they look as the style draws them, a name too long for
// its column elided, the current cell highlighted, the names in their bold colour.
TEST_F(GridTest, CellsLookAsTheStyleDrawsThem)
{
    openList({"Иванов Иван", QString(35, QChar(0x0428)), "Петров"});
    grid->setColumnWidth(1, 120);
    table.go(2); // the long name is the current cell
    QApplication::processEvents();
    auto look = [this] {
        if (QLineEdit *editor = grid->cellEditor())
            editor->hide();
        QApplication::processEvents();
        return grid->viewport()->grab().toImage();
    };
    const QImage ours = look();
    QAbstractItemDelegate *own = grid->itemDelegate();
    QStyledItemDelegate plain;
    grid->setItemDelegate(&plain);
    const QImage styles = look();
    grid->setItemDelegate(own);
    EXPECT_TRUE(ours == styles);
}

TEST_F(GridTest, ASeedColumnComesWithItsFieldAndTakesDigitsAsWideAsTheField)
{
    GridColumn seed{"SEED", "Посев", false, false, QColor(), 40, true};
    GridColumn name{"FIO", "ФИО", false, true, QColor(), 202};
    openFile(dbftest::seedListFile({{"Иванов", "", 1}, {"Петров", "", 0}}), {seed, name});
    ASSERT_EQ(grid->model()->columnCount(), 2);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Посев");
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "1");
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 1)) << "typing begins with the name";

    key(Qt::Key_Down);
    key(Qt::Key_Home);
    key(Qt::Key_Left);
    ASSERT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
    type("1");
    type("x");
    ASSERT_EQ(sunk.size(), 1) << "a letter is refused and explained";
    EXPECT_TRUE(sunk[0].contains("не целое число")) << sunk[0].toStdString();
    type("25");
    key(Qt::Key_Up);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const auto file = TableSnapshot::read(table.tableName());
    EXPECT_EQ(file.number(1, file.fieldIndex("SEED")), 12) << "no more digits than the field has";
    EXPECT_EQ(file.text(1, file.fieldIndex("FIO")), "Петров");

    table.close();
    testsupport::writeAll(table.tableName(), dbftest::listFile({"Яшин"}));
    table.open();
    EXPECT_EQ(grid->model()->columnCount(), 1) << "a list without seeds shows none";
}

TEST_F(GridTest, TheNumberColumnTakesNoTyping)
{
    openList({"A"});
    // The first Left is used up inside the name's editor, the second goes on to the number column.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(grid->currentIndex().column(), 0);
    EXPECT_EQ(grid->cellEditor(), nullptr);
    type("77");
    EXPECT_EQ(table.state(), TableState::Browse);
    EXPECT_EQ(rows(), QStringList{"1:A"});
}

TEST_F(GridTest, ARefusingTableEventEndsTheKeySilently)
{
    openList({"A", "B"});
    // These replace the handlers set by openList(). Abort ends the command without a message, and
    // the keys below try it on Insert, on Down from the last row and on Ctrl+Delete; none may
    // leave a half-begun row behind.
    table.onNewRecord = [](DbfTable &) { throw lotdraw::Abort(); };
    table.beforeDelete = [](DbfTable &) { throw lotdraw::Abort(); };
    key(Qt::Key_Insert);
    QTest::keyClick(focus(), Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rows(), (QStringList{"1:A", "2:B"}));
    EXPECT_EQ(table.state(), TableState::Browse);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(grid->model()->rowCount(), 2);
}

TEST_F(GridTest, NavigatorButtonsFollowTheTable)
{
    openList({"A", "B", "C"});
    using B = DbNavigator;
    // Gives one digit for each button in the order of the enumeration, 1 for enabled. At the first
    // record the first two are off, at the last record the third and fourth; starting an edit
    // turns the seventh off and the last two on.
    auto enabled = [&] {
        QString s;
        for (int b = 0; b < B::ButtonCount; ++b)
            s += navigator->button(B::Button(b))->isEnabled() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(enabled(), "001111100") << "at the first record";
    navigator->press(B::Last);
    EXPECT_EQ(enabled(), "110011100");
    navigator->press(B::Edit);
    EXPECT_EQ(enabled(), "110011011");
    navigator->press(B::Cancel);
    navigator->press(B::Insert);
    EXPECT_EQ(table.state(), TableState::Insert);
    // Post is an explicit order to write, so the blank row is stored as record 4, where Up or
    // leaving the grid would have dropped it.
    navigator->press(B::Post); // writes the row even untouched
    EXPECT_EQ(rows().last(), "4:");
    confirmAnswer = false;
    navigator->press(B::Delete);
    EXPECT_EQ(table.rowCount(), 4);
    confirmAnswer = true;
    navigator->press(B::Delete);
    EXPECT_EQ(rows(), (QStringList{"1:A", "2:B", "3:C"}));
    table.close();
    EXPECT_EQ(enabled(), "000000000");
}

// A keystroke whose result the table could not hold is refused at once, the reason goes to the
// message sink once the key has been handled, and the editor goes on as it was: no box opens
// while the editor is in the middle of its change.
TEST_F(GridTest, AKeystrokeTheTableCannotHoldIsRefusedAndExplainedAfterwards)
{
    struct Case {
        const char *name;
        QString stored;
        QString typed;
        QString reason; // a part of the explanation
    };
    // The first case types an ordinary letter. It is refused because the whole resulting text is
    // judged, and that still holds the TAB.
    const std::vector<Case> cases = {
        {"a letter after a name that holds a TAB", "Ив\tанов", "x", "U+0009"},
        {"e with acute", "Иван", "é", "U+00E9"},
        {"euro sign", "Иван", "€", "U+20AC"},
        {"Ukrainian i", "Иван", "і", "U+0456"},
    };
    openList({""});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        table.close();
        testsupport::writeAll(table.tableName(), dbftest::listFile({c.stored, "Петров"}));
        table.open();
        grid->setFocus();
        QApplication::processEvents();
        sunk.clear();
        // A QPointer turns null when its widget is deleted. It shows that the same editor
        // survived, which a plain pointer to a replaced editor could not.
        QPointer<QLineEdit> editor = grid->cellEditor();
        ASSERT_TRUE(editor);
        key(Qt::Key_End);
        type(c.typed);
        ASSERT_TRUE(editor) << "the editor outlives the refusal";
        EXPECT_EQ(grid->cellEditor(), editor);
        EXPECT_EQ(editor->text(), c.stored);
        EXPECT_EQ(editor->cursorPosition(), c.stored.size());
        // A refused key must not even begin an edit, or moving on would write a row nobody
        // changed.
        EXPECT_EQ(table.state(), TableState::Browse);
        ASSERT_EQ(sunk.size(), 1);
        EXPECT_TRUE(sunk[0].contains(c.reason)) << sunk[0].toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    }
    // A name that holds such a character stays editable: taking it out is accepted.
    table.close();
    testsupport::writeAll(table.tableName(), dbftest::listFile({"Ив\tанов", "Петров"}));
    table.open();
    grid->setFocus();
    QApplication::processEvents();
    // Home and two steps right put the caret after "Ив", just before the TAB, so Delete takes out
    // exactly that character.
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Delete);
    EXPECT_EQ(table.fieldText("FIO"), "Иванов");
    key(Qt::Key_Down);
    EXPECT_EQ(fileRows(), (QStringList{"1:Иванов", "2:Петров"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Whatever box opens while a name is being typed, the editor comes back with its text and caret,
// nothing selected, so the next letter goes on with the name.
TEST_F(GridTest, TypingGoesOnAfterABox)
{
    struct Case {
        const char *name;
        std::function<void()> box;
    };
    const std::vector<Case> cases = {
        {"a box of another command", [] { testsupport::runModalBox(); }},
        {"the delete question, cancelled",
         [this] {
             confirmAnswer = false;
             navigator->press(DbNavigator::Delete);
         }},
        {"the error box of a row that cannot be written",
         [this] {
             lotdraw::files::faults::failWritesAfter(0);
             key(Qt::Key_Down);
             lotdraw::files::faults::failWritesAfter(-1);
         }},
    };
    openList({"", "Петров"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        type("Iva");
        QPointer<QLineEdit> editor = grid->cellEditor();
        c.box();
        QApplication::processEvents(); // the window is active again once the event loop runs
        ASSERT_TRUE(grid->cellEditor());
        EXPECT_EQ(grid->cellEditor(), editor);
        EXPECT_EQ(focus(), editor.data());
        EXPECT_EQ(grid->cellEditor()->text(), "Iva");
        EXPECT_EQ(grid->cellEditor()->cursorPosition(), 3);
        EXPECT_FALSE(grid->cellEditor()->hasSelectedText());
        type("nov");
        EXPECT_EQ(table.fieldText("FIO"), "Ivanov");
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    }
    EXPECT_EQ(errors.size(), 1) << "the failed write was said";
}

// The list cut short by another program while it is shown (records 1,639 to 2,000 gone): the
// rows it lost show blank, and a new row typed there is refused with the reason when the grid
// moves off it, the file untouched, the name still in its row.
TEST_F(GridTest, ANewRowInAListCutShortIsRefusedAndTheFileStaysAsItIs)
{
    QStringList names;
    for (int i = 1; i <= 2000; ++i)
        names << QStringLiteral("Участник %1").arg(i);
    openList(names);
    ASSERT_TRUE(QFile::resize(table.tableName(), 97 + 40 * 1638 + 20));
    const QByteArray cut = testsupport::readAll(table.tableName());
    key(Qt::Key_Insert);
    type("Новиков");
    key(Qt::Key_Up);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Ошибка записи в файл таблицы " + table.tableName() +
                             ": файл короче, чем указано в его заголовке: записей 2000, а целых "
                             "в файле 1638");
    EXPECT_EQ(testsupport::readAll(table.tableName()), cut);
    EXPECT_EQ(table.state(), TableState::Insert);
    EXPECT_EQ(table.fieldText("FIO"), "Новиков");
    grid->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(grid->model()->index(2000, 1).data().toString(), QString()) << "lost: shown blank";
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "Участник 1") << "after the new row";
}

TEST_F(GridTest, TypingIntoAClosedTableDoesNothing)
{
    openList({"A"});
    // With the table closed there is no record to edit, insert or leave. The keys must be ignored
    // quietly, without an error box or a message.
    table.close();
    grid->setFocus();
    QApplication::processEvents();
    type("x");
    key(Qt::Key_Insert);
    key(Qt::Key_Down);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(sunk.isEmpty());
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

// A new row whose name was typed and erased again holds nobody: it goes like an untouched one.
TEST_F(GridTest, ANewRowWhoseNameWasErasedIsDroppedWhenSettled)
{
    struct Case {
        const char *name;
        std::function<void()> settle;
    };
    const std::vector<Case> cases = {
        {"by the table, as a command settles it", [this] { table.checkBrowseMode(); }},
        {"by Up", [this] { key(Qt::Key_Up); }},
        {"by leaving the grid", [this] { key(Qt::Key_Tab); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list is opened in the first case only. Each case ends with the single row A again,
        // which is what the next one builds on.
        if (!grid)
            openList({"A"});
        // The last case leaves the grid by Tab, so the focus is fetched back before a key is sent.
        grid->setFocus();
        QApplication::processEvents();
        key(Qt::Key_Down);
        ASSERT_EQ(table.state(), TableState::Insert);
        // The row now counts as typed into although its name is blank. Settling has to go by the
        // name, not by whether the record was touched.
        type("x");
        key(Qt::Key_Backspace);
        c.settle();
        EXPECT_EQ(table.state(), TableState::Browse);
        EXPECT_EQ(table.rowCount(), 1);
        EXPECT_EQ(fileRows(), QStringList{"1:A"});
    }
    // Spaces alone are no name either; a name is kept.
    key(Qt::Key_Down);
    type("  ");
    table.checkBrowseMode();
    EXPECT_EQ(fileRows(), QStringList{"1:A"});
    grid->setFocus();
    QApplication::processEvents();
    key(Qt::Key_Down);
    type("B");
    table.checkBrowseMode();
    EXPECT_EQ(fileRows(), (QStringList{"1:A", "2:B"}));
}

// The model tester follows every kind of change of rows the grid shows.
TEST_F(GridTest, TheModelStaysConsistentThroughEveryChangeOfRows)
{
    openList({"A", "B", "C", "D"});
    tester = std::make_unique<QAbstractItemModelTester>(
        grid->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    key(Qt::Key_Down);
    key(Qt::Key_Insert); // in the middle
    type("E");
    navigator->press(DbNavigator::Post); // goes to the end
    EXPECT_EQ(rows(), (QStringList{"1:A", "2:B", "3:C", "4:D", "5:E"}));
    QTest::keyClick(focus(), Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down); // append
    type("F");
    navigator->press(DbNavigator::Cancel);
    EXPECT_EQ(table.rowCount(), 5);
    key(Qt::Key_Up);
    EXPECT_EQ(table.recNo(), 4) << rows().join(' ').toStdString();
    key(Qt::Key_Delete, Qt::ControlModifier); // delete with pack
    EXPECT_EQ(rows(), (QStringList{"1:A", "2:B", "3:C", "4:E"}));
    table.zap();
    QApplication::processEvents();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    // The deletion left the grid waiting for the operator to pick a cell: a click in it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton);
    type("G");
    table.checkBrowseMode();
    EXPECT_EQ(rows(), QStringList{"1:G"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The record indicator of the rows that change is repainted, not the whole column: a move tells
// of the row left and the row reached.
TEST_F(GridTest, AMoveAnnouncesTheIndicatorOfTwoRowsOnly)
{
    openList({"A", "B", "C", "D", "E"});
    std::vector<std::pair<int, int>> ranges;
    QObject::connect(grid->tableModel(), &QAbstractItemModel::headerDataChanged, grid,
                     [&](Qt::Orientation, int first, int last) {
                         ranges.push_back({first, last});
                     });
    table.goBottom();
    std::set<int> announced;
    for (const auto &[first, last] : ranges) {
        // A range such as 0..4 would also cover both rows, but would repaint the ones between;
        // hence each signal must name a single row.
        EXPECT_EQ(first, last);
        announced.insert(first);
    }
    // The table counts records from one and the model rows from zero: the move from record 1 to
    // record 5 concerns rows 0 and 4.
    EXPECT_EQ(announced, (std::set<int>{0, 4}));
    ranges.clear();
    table.edit(); // the state shows in the current row only
    for (const auto &[first, last] : ranges)
        EXPECT_TRUE(first == 4 && last == 4) << first << ".." << last;
}

// A table closed and opened again within one command (the store cycle) keeps the view's rows: they
// are read again, not rebuilt, so the cycle costs the same on a long list as on a short one. A
// table that stays closed loses its rows once the event loop is back.
// A long list whose marks stand past the first piece of the file: the grid first has the rows as
// if there were none, then, once the event loop has looked at the rest, the rows there are; the
// marked names are never among them, and the model stays consistent throughout.
TEST_F(GridTest, ALongListIsShownWithoutTheRecordsMarkedFurtherOn)
{
    dbftest::Table file;
    for (int i = 1; i <= 20000; ++i)
        file.records.push_back(
            dbftest::Table::record(QStringLiteral("P%1").arg(i), QByteArray::number(i % 10000)));
    file.deleted.assign(20000, false);
    file.deleted[9999] = file.deleted[19999] = true; // P10000 and P20000
    openFile(file.bytes());
    for (int i = 0; i < 100 && !table.scanFinished(); ++i)
        QApplication::processEvents();
    QApplication::processEvents();
    const QAbstractItemModel *model = grid->model();
    ASSERT_EQ(model->rowCount(), 19998);
    EXPECT_EQ(model->index(9999, 1).data().toString(), "P10001");
    EXPECT_EQ(model->index(19997, 1).data().toString(), "P19999");
    EXPECT_EQ(grid->currentIndex().row(), 0);
    ASSERT_TRUE(grid->cellEditor());
    EXPECT_EQ(grid->cellEditor()->text(), "P1");
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table.fieldText("FIO"), "P19999");
}

// A table closed and opened again within one command (the store cycle) keeps the view's rows: they
// are read again, not rebuilt, so the cycle costs the same on a long list as on a short one. A
// table that stays closed loses its rows once the event loop is back.
TEST_F(GridTest, ATableReopenedAtOnceIsReadAgainWithoutAReset)
{
    openList({"A", "B", "C"});
    // The spies are set up after the list is open, so the signals of the opening itself are not
    // counted.
    QSignalSpy resets(grid->tableModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(grid->tableModel(), &QAbstractItemModel::dataChanged);
    table.goBottom();
    type("x");
    table.close(); // the edit is dropped, as a close does
    testsupport::writeAll(table.tableName(), dbftest::listFile({"D", "E", "F"}));
    // No events are handled between close and open. That is what makes it one cycle for the model,
    // which can then keep its three rows and only announce changed data.
    table.open();
    QApplication::processEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(rows(), (QStringList{"1:D", "2:E", "3:F"}));
    // The cursor was on the last row before the close; a newly opened table starts at its first
    // record, and the view follows.
    EXPECT_EQ(grid->currentIndex().row(), 0);
    ASSERT_TRUE(grid->cellEditor());
    EXPECT_EQ(grid->cellEditor()->text(), "D");
    key(Qt::Key_Escape); // nothing to revert to from before
    EXPECT_EQ(grid->cellEditor()->text(), "D");
    EXPECT_EQ(table.state(), TableState::Browse);

    // The same close without a reopening. The model waits for the event loop to see whether the
    // table comes back, and resets once when it does not.
    table.close();
    EXPECT_EQ(grid->model()->rowCount(), 3) << "blank until the event loop is back";
    QApplication::processEvents();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(resets.count(), 1);
}
