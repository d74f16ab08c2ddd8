#include "app/main_form.h"
#include "app/window_ui.h"
#include "dbf_builder.h"
#include "grid/data_grid.h"
#include "grid/db_navigator.h"
#include "test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace lotdraw;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The window's boxes and dialogs, scripted: every box is recorded and answered at once.
class ScriptedWindowUi : public app::WindowUi {
public:
    QStringList messages;
    QStringList errors;
    QStringList questions;
    bool confirmAnswer = true;

    void showMessage(const QString &text) override { messages << text; }
    std::optional<FileAnswer> askFile(const FileRequest &) override { return std::nullopt; }
    void showError(const QString &message) override { errors << app::errorBoxText(message); }
    bool confirm(const QString &question) override
    {
        questions << question;
        return confirmAnswer;
    }
};

class WindowTest : public ::testing::Test {
protected:
    QTemporaryDir programDir;
    QTemporaryDir currentDir;
    QString savedCurrent = QDir::currentPath();
    ScriptedWindowUi ui;
    std::unique_ptr<app::TMainForm> form;

    void SetUp() override
    {
        writeAll(programDir.filePath("sort.dbf"), dbftest::listFile({"", "", "", ""}));
        writeAll(programDir.filePath("name.dbf"),
                 dbftest::listFile({"Иванов", "Петров", "Сидоров"}));
        QDir::setCurrent(currentDir.path());
    }
    void TearDown() override
    {
        form.reset();
        QDir::setCurrent(savedCurrent);
    }
    // Creates the window and shows it; activation opens the store.
    void start()
    {
        form = std::make_unique<app::TMainForm>(ui);
        form->store().setExecutableDirForTesting(programDir.path());
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QApplication::processEvents();
    }
    QWidget *focus() { return QApplication::focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { testsupport::pressKey(k, m); }
    void type(const QString &text) { testsupport::typeText(text); }
    QStringList names(dbf::DbfTable &t)
    {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.rowText(r, 0);
        return out;
    }
};

} // namespace

TEST_F(WindowTest, StartsWithBothTablesOpenAndTheSheetFocused)
{
    start();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(form->windowTitle(), "Жеребьевка участников");
    EXPECT_TRUE(form->store().AT1.active());
    EXPECT_EQ(form->store().PlaceCount, 4);
    EXPECT_EQ(form->RxDBGrid1->model()->rowCount(), 4);
    EXPECT_EQ(form->RxDBGrid2->model()->rowCount(), 3);
    EXPECT_EQ(form->RxDBGrid2->currentIndex().row(), 0);
    EXPECT_TRUE(form->RxDBGrid1->isAncestorOf(focus()) || focus() == form->RxDBGrid1);
    EXPECT_EQ(form->statusText(), "");
    // Later activations leave the store alone.
    form->store().AT2.goBottom();
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    EXPECT_EQ(form->store().AT2.recNo(), 3);
}

TEST_F(WindowTest, ATableThatFailsToOpenIsReportedInOrder)
{
    QFile::remove(programDir.filePath("sort.dbf"));
    start();
    const QString path = QDir(programDir.path()).absolutePath() + "/sort.dbf";
    EXPECT_EQ(ui.messages,
              (QStringList{"Ошибка открытия таблицы sort.dbf монопольно! (Table does not exist.\r"
                           "File or directory does not exist.\rFile: " +
                               path + ")",
                           "Ошибка открытия базы данных..."}));
    EXPECT_EQ(form->RxDBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(form->store().PlaceCount, 0);
    EXPECT_EQ(form->RxDBGrid2->model()->rowCount(), 3);
}

TEST_F(WindowTest, ComponentsCarryTheirNamesAndTheBarItsOrder)
{
    start();
    for (const char *name : {"StatusLine", "Panel1", "ToolBar1", "RxDBGrid1", "RxDBGrid2",
                             "DBNavigator1", "Label1", "RichEdit1", "SpeedButton1", "ToolButton2",
                             "ToolButton4", "ToolButton9", "ToolButton10", "ToolButton16"})
        EXPECT_TRUE(form->findChild<QWidget *>(name)) << name;
    QStringList order;
    for (QAction *a : form->ToolBar1->actions()) {
        if (!a->isVisible())
            continue;
        QWidget *w = form->ToolBar1->widgetForAction(a);
        order << (a->isSeparator() ? a->objectName() : w->objectName());
    }
    EXPECT_EQ(order, (QStringList{"ToolButton1", "ToolButton2", "ToolButton14", "ToolButton15",
                                  "ToolButton16", "ToolButton3", "ToolButton4", "ToolButton5",
                                  "ToolButton13", "ToolButton12", "ToolButton8", "ToolButton10",
                                  "ToolButton11", "DBNavigator1", "ToolButton9"}));
    // The hidden 16 and 32 buttons take no room: the separator follows the 8 directly.
    EXPECT_FALSE(form->ToolButton6->isVisible());
    EXPECT_FALSE(form->ToolButton7->isVisible());
    const QWidget *eight = form->ToolButton12;
    const QWidget *print = form->ToolButton10;
    EXPECT_LT(print->x() - (eight->x() + eight->width()), 3 * eight->width() / 2);
    EXPECT_EQ(form->SpeedButton1->text(), "<-->");
    EXPECT_EQ(form->Label1->text(), "Список для жеребьевки");
}

TEST_F(WindowTest, HintsFollowTheMouse)
{
    start();
    struct Case {
        QWidget *widget;
        QString hint;
    };
    const std::vector<Case> cases = {
        {form->ToolButton10, "Печать..."},
        {form->centralWidget(), ""},
        {form->RxDBGrid2->viewport(), "Список для жеребьевки"},
        {form->ToolButton4, "Жеребьевка..."},
        {form->RichEdit1->viewport(), ""},
        {form->RxDBGrid1->viewport(), "Пуля"},
        {form->SpeedButton1, ""},
        {form->DBNavigator1->button(grid::DbNavigator::Insert), "Вставить..."},
        {form->Label1, ""},
        {form->ToolButton9, "Очистить все..."},
    };
    for (const Case &c : cases) {
        QTest::mouseMove(c.widget, QPoint(c.widget->width() / 2, c.widget->height() / 2));
        QApplication::processEvents();
        EXPECT_EQ(form->statusText(), c.hint) << c.widget->objectName().toStdString();
    }
    EXPECT_EQ(form->ToolButton10->toolTip(), "Печать...");
}

TEST_F(WindowTest, TheSheetRefusesRowsFromTheGridSilently)
{
    start();
    form->RxDBGrid1->setFocus();
    QApplication::processEvents();
    key(Qt::Key_Insert);
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form->store().AT1.recordCount(), 4);
    EXPECT_EQ(form->RxDBGrid1->model()->rowCount(), 4);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(WindowTest, ANameTypedIsKeptThroughACommandAndThroughClosing)
{
    start();
    form->RxDBGrid2->setFocus();
    QApplication::processEvents();
    key(Qt::Key_Down);
    type("Петров-Водкин");
    // A tool bar button takes no focus: the typed name is in the record when the command runs.
    form->ToolButton12->click();
    QApplication::processEvents();
    EXPECT_EQ(form->store().PlaceCount, 8);
    EXPECT_EQ(names(form->store().AT2), (QStringList{"Иванов", "Петров-Водкин", "Сидоров"}));
    form->RxDBGrid2->setFocus();
    QApplication::processEvents();
    type("Х");
    form->close();
    EXPECT_FALSE(form->isVisible());
    form.reset();
    dbf::DbfTable t;
    t.addField({"FIO", dbf::FieldKind::String, 35, false});
    t.addField({"PLACE", dbf::FieldKind::SmallInt, 0, true});
    t.setTableName(programDir.filePath("name.dbf"));
    t.open();
    EXPECT_EQ(t.fieldText("FIO"), "Х");
}

TEST_F(WindowTest, ClosingWritesTheHeaderTextAndTheExitCommandWritesItTwice)
{
    writeAll(currentDir.filePath("Header.rtf"), "Первенство области по дзюдо");
    start();
    EXPECT_EQ(form->RichEdit1->toPlainText().trimmed(), "Первенство области по дзюдо");
    form->RichEdit1->append("Юноши");
    form->close();
    const QByteArray rtf = readAll(currentDir.filePath("Header.rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf"));
    form.reset();
    start();
    EXPECT_EQ(form->RichEdit1->toPlainText(), "Первенство области по дзюдо\nЮноши");
    // With a header file that cannot be written, each of the two closes says so, and the
    // window stays open.
    QFile::remove(currentDir.filePath("Header.rtf"));
    QDir(currentDir.path()).mkdir("Header.rtf");
    form->ToolButton2->click();
    QApplication::processEvents();
    EXPECT_EQ(ui.errors,
              (QStringList{"Cannot create file Header.rtf.", "Cannot create file Header.rtf."}));
    EXPECT_TRUE(form->isVisible());
    QDir(currentDir.path()).rmdir("Header.rtf");
    form->ToolButton2->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QFile::exists(currentDir.filePath("Header.rtf")));
}

TEST_F(WindowTest, TheNavigatorAsksBeforeItDeletes)
{
    start();
    ui.confirmAnswer = false;
    form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
    EXPECT_EQ(ui.questions, QStringList{"Delete record?"});
    EXPECT_EQ(form->store().AT2.recordCount(), 3);
    ui.confirmAnswer = true;
    form->DBNavigator1->button(grid::DbNavigator::Next)->click();
    form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
    EXPECT_EQ(names(form->store().AT2), (QStringList{"Иванов", "Сидоров"}));
    EXPECT_EQ(form->store().AT2.fieldText("PLACE"), "1");
    form->store().AT2.go(2);
    EXPECT_EQ(form->store().AT2.fieldText("PLACE"), "2");
}

TEST_F(WindowTest, TheAboutBoxIsOneLineEndingInTheVersion)
{
    start();
    form->ToolButton11->click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].endsWith("v.1.0.2"));
    EXPECT_FALSE(ui.messages[0].contains('\n'));
}

TEST(ErrorBox, AddsAFullStopUnlessTheMessageEndsInOneOrBelow)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"Cannot open file rep8.frf", "Cannot open file rep8.frf."},
        {"Готово.", "Готово."},
        {"Внимание!", "Внимание!"},
        {"(таблица)", "(таблица)"},
        {"ends in a space ", "ends in a space "},
        {"Запись 5", "Запись 5."},
        {"", ""},
        {"Table does not exist.\rFile: x", "Table does not exist.\nFile: x."},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(app::errorBoxText(in), out) << in.toStdString();
}

// The real file dialog, driven as an operator would: the type chosen gives a typed name its
// extension, and an existing file is only replaced after the question.
TEST(FileDialog, TheChosenTypeGivesTheExtensionAndReplacingAsksFirst)
{
    QTemporaryDir dir;
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    app::WidgetUi ui;
    store::Ui::FileRequest request;
    request.save = true;
    request.title = "Выберите файл для сохранения...";
    request.fileName = "save.dbf";
    request.filters = {"*.dbf", "CSV (*.csv)"};
    request.defaultSuffix = "dbf";

    auto answerWith = [](const QString &name, int type, bool confirmReplace) {
        QTimer::singleShot(0, [=] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Выберите файл для сохранения...");
            auto *types = dialog->findChild<QComboBox *>("fileTypeCombo");
            ASSERT_TRUE(types);
            types->setCurrentIndex(type);
            // As a click in the list of types does (the dialog listens to the text).
            emit types->activated(type);
            emit types->textActivated(types->currentText());
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_TRUE(edit);
            edit->setText(name);
            QTimer::singleShot(0, [=] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    box->button(confirmReplace ? QMessageBox::Yes : QMessageBox::No)->click();
                    if (!confirmReplace)
                        QTimer::singleShot(0, [] {
                            if (auto *d =
                                    qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                                d->reject();
                        });
                }
            });
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    answerWith("list", 1, false);
    auto answer = ui.askFile(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->path, dir.filePath("list.csv"));
    EXPECT_EQ(answer->filter, "CSV (*.csv)");

    writeAll(dir.filePath("save.dbf"), "old");
    answerWith("save.dbf", 0, false);
    EXPECT_FALSE(ui.askFile(request)) << "declining the question cancels";
    answerWith("save.dbf", 0, true);
    answer = ui.askFile(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->path, dir.filePath("save.dbf"));
    QDir::setCurrent(saved);
}
