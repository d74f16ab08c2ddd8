#include "common/error.h"
#include "common/guard.h"
#include "dbf/dbf_table.h"
#include "dbf_builder.h"
#include "grid/data_grid.h"
#include "grid/db_navigator.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringDecoder>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace lotdraw::dbf;
using namespace lotdraw::grid;

namespace {

class GridTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DbfTable table;
    QWidget window;
    DataGrid *grid = nullptr;
    QLineEdit *outside = nullptr;
    DbNavigator *navigator = nullptr;
    QStringList errors;
    QStringList sunk;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void openList(const QStringList &names)
    {
        const QString path = dir.filePath("name.dbf");
        testsupport::writeAll(path, dbftest::listFile(names));
        table.addField({"FIO", FieldKind::String, 35, false});
        table.addField({"PLACE", FieldKind::SmallInt, 0, true});
        table.setTableName(path);
        table.setExclusive(true);
        table.open();
        // The list's own numbering and renumbering, as the window wires them.
        table.onNewRecord = [](DbfTable &t) { t.setFieldInt("PLACE", t.recordCount() + 1); };
        table.afterDelete = [](DbfTable &t) { t.packAndRenumber("PLACE"); };

        GridColumn number{"PLACE", "№", false, false, QColor(), 0};
        GridColumn name{"FIO", "ФИО", false, true, QColor(Qt::darkBlue), 202};
        grid = new DataGrid(table, {number, name}, &window);
        grid->setMessageSink([this](const QString &m) { sunk << m; });
        navigator = new DbNavigator(table, &window);
        navigator->setConfirmDelete([this] { return confirmAnswer; });
        outside = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(navigator);
        layout->addWidget(grid);
        layout->addWidget(outside);
        tester = std::make_unique<QAbstractItemModelTester>(
            grid->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        lotdraw::setErrorReporter([this](const QString &m) { errors << m; });
        window.resize(400, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override { lotdraw::setErrorReporter(nullptr); }

    QWidget *focus() { return QApplication::focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { testsupport::pressKey(k, m); }
    void type(const QString &text) { testsupport::typeText(text); }
    QStringList rows()
    {
        QStringList out;
        for (int r = 0; r < table.rowCount(); ++r)
            out << table.rowText(r, 1) + ":" + table.rowText(r, 0);
        return out;
    }
    QStringList fileRows()
    {
        QStringList out;
        // Read the bytes as another program would, without taking the lock.
        const QByteArray f = testsupport::readAll(table.tableName());
        const int count = f[4] | (f[5] << 8);
        for (int r = 0; r < count; ++r) {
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

TEST_F(GridTest, CtrlDeleteDeletesWithoutAskingAndTheListRenumbers)
{
    openList({"A", "B", "C"});
    key(Qt::Key_Down);
    confirmAnswer = false; // the grid never asks
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(rows(), (QStringList{"1:A", "2:C"}));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    key(Qt::Key_Delete, Qt::ControlModifier);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table.rowCount(), 0);
    key(Qt::Key_Delete, Qt::ControlModifier); // nothing on an empty list
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Typing into the empty list begins its first row; Down writes it and begins the next.
    type("Новиков");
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
    type("B");
    outside->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(table.state(), TableState::Edit);
    EXPECT_EQ(table.fieldText("FIO"), "B") << "the typed text stays in the record, unwritten";
}

TEST_F(GridTest, TheEditorTakesWhatTheTableCanHold)
{
    openList({""});
    type(QString(40, QChar(0x0416)));
    EXPECT_EQ(table.fieldText("FIO"), QString(35, QChar(0x0416)));
    key(Qt::Key_Escape);
    key(Qt::Key_Escape);
    type("Цена€5");
    EXPECT_EQ(table.fieldText("FIO"), "Цена5") << "a character outside code page 866 is not taken";
    QGuiApplication::clipboard()->setText("Euro €");
    QTest::keyClick(focus(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table.fieldText("FIO"), "Цена5");
    ASSERT_EQ(sunk.size(), 1);
    EXPECT_TRUE(sunk[0].contains("€"));
    QGuiApplication::clipboard()->setText(QStringLiteral("Иван") + QChar(0) + QStringLiteral("ов"));
    QTest::keyClick(focus(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table.fieldText("FIO"), "Цена5") << "nor is a null character";
    ASSERT_EQ(sunk.size(), 2);
    EXPECT_TRUE(sunk[1].contains("U+0000"));
    QGuiApplication::clipboard()->setText("Ёлкин\n");
    key(Qt::Key_Home);
    QTest::keyClick(focus(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table.fieldText("FIO"), "ЁлкинЦена5") << "a copied cell's line end is dropped";
}

TEST_F(GridTest, TheNumberColumnTakesNoTyping)
{
    openList({"A"});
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
