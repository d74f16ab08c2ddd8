#include "app/main_form.h"
#include "app/svg_icon.h"
#include "app/window_style.h"
#include "app/window_ui.h"
#include "common/file.h"
#include "dbf/create_table.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf/table_snapshot.h"
#include "dbf_builder.h"
#include "grid/data_grid.h"
#include "grid/db_navigator.h"
#include "scripted_ui.h"
#include "store/sheet_sizes.h"
#include "test_support.h"
#include "window_test.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

using namespace lotdraw;
using testsupport::readAll;
using testsupport::writeAll;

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
    // Focus may lie on the grid or on a child such as its cell editor; either means that typing
    // goes to the sheet.
    EXPECT_TRUE(form->RxDBGrid1->isAncestorOf(focus()) || focus() == form->RxDBGrid1);
    EXPECT_EQ(form->statusText(), "");
    // Later activations leave the store alone.
    form->store().AT2.goBottom();
    // Deactivating first makes the next call a real second activation. Opening the store puts the
    // tables on their first records, so the list still standing on record 3 proves that it was not
    // opened again.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    EXPECT_EQ(form->store().AT2.recNo(), 3);
}

TEST_F(WindowTest, ATableThatFailsToOpenIsReportedInOrder)
{
    QFile::remove(programDir.filePath("sort.dbf"));
    start();
    // The message names the file by its full path, so the expected text is built from the folder's
    // absolute path.
    const QString path = QDir(programDir.path()).absolutePath() + "/sort.dbf";
    // Two messages in this order: the reason for the one table, then the general failure. The
    // carriage returns stay as they are, because only error boxes turn them into line feeds.
    EXPECT_EQ(ui.messages,
              (QStringList{"Ошибка открытия таблицы sort.dbf монопольно! (Table does not exist.\r"
                           "File or directory does not exist.\rFile: " +
                               path + ")",
                           "Ошибка открытия базы данных..."}));
    // The failed sheet shows no rows and counts 0 places, yet the list is still opened with its
    // three rows.
    EXPECT_EQ(form->RxDBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(form->store().PlaceCount, 0);
    EXPECT_EQ(form->RxDBGrid2->model()->rowCount(), 3);
}

// The commands on a list whose table did not open say so in Russian, naming the table.
TEST_F(WindowTest, ACommandOnATableThatDidNotOpenSaysWhichInRussian)
{
    QFile::remove(programDir.filePath("name.dbf"));
    start();
    ASSERT_EQ(ui.messages.size(), 2);
    form->ToolButton4->click();
    QApplication::processEvents();
    EXPECT_EQ(ui.errors, QStringList{"Таблица name.dbf не открыта."});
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
        // Hidden buttons stay among the bar's actions, so they have to be skipped to get the order
        // the operator sees.
        if (!a->isVisible())
            continue;
        QWidget *w = form->ToolBar1->widgetForAction(a);
        // A separator carries its name on the action; for a button the name is on the widget that
        // the action stands for.
        order << (a->isSeparator() ? a->objectName() : w->objectName());
    }
    // The order is not that of the numbers: ToolButton13 builds the sheet of 4 and ToolButton12
    // that of 8, so they stand in this sequence.
    EXPECT_EQ(order, (QStringList{"ToolButton1", "ToolButton2", "ToolButton14", "ToolButton15",
                                  "ToolButton16", "ToolButton3", "ToolButton4", "ToolButton5",
                                  "ToolButton13", "ToolButton12", "ToolButton8", "ToolButton10",
                                  "ToolButton11", "DBNavigator1", "ToolButton9"}));
    // The hidden 16 and 32 buttons take no room: the separator follows the 8 directly.
    EXPECT_FALSE(form->ToolButton6->isVisible());
    EXPECT_FALSE(form->ToolButton7->isVisible());
    const QWidget *eight = form->ToolButton12;
    const QWidget *print = form->ToolButton10;
    // The gap must stay under one and a half button widths. With a button 24 wide the limit is 36,
    // which leaves room for a separator but not for two hidden buttons of that size, 48.
    EXPECT_LT(print->x() - (eight->x() + eight->width()), 3 * eight->width() / 2);
    EXPECT_EQ(form->SpeedButton1->text(), "<-->");
    EXPECT_EQ(form->Label1->text(), "Список для жеребьевки");
}

// Each size button builds its sheet; the hidden ones, which take no click, through their signal.
TEST_F(WindowTest, EachSizeButtonBuildsItsSheet)
{
    start();
    // The sizes grow from 4 to 32 and then drop back to 4, so the last step shows that a sheet
    // also loses its surplus rows.
    const std::pair<std::function<void()>, int> buttons[] = {
        {[this] { form->ToolButton13->click(); }, 4},
        {[this] { form->ToolButton12->click(); }, 8},
        {[this] { emit form->ToolButton6->clicked(); }, 16},
        {[this] { emit form->ToolButton7->clicked(); }, 32},
        {[this] { form->ToolButton13->click(); }, 4}};
    for (const auto &[press, n] : buttons) {
        SCOPED_TRACE(n);
        press();
        QApplication::processEvents();
        EXPECT_EQ(form->store().PlaceCount, n);
        // Read from the disk: exactly n rows, each with an empty name. Qt compares a null and an
        // empty string as equal, so QString() matches the empty fields.
        EXPECT_EQ(fileNames("sort.dbf"), QStringList(n, QString()));
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.errors.isEmpty());
}

// The size buttons as the operator meets them: their hints, whether they are offered, a picture.
TEST_F(WindowTest, TheSizeButtonsHaveTheirHintsAndPictures)
{
    start();
    struct Case {
        QToolButton *button;
        QString hint;
        bool shown;
    };
    const std::vector<Case> cases = {{form->ToolButton13, "4 участника...", true},
                                     {form->ToolButton12, "8 участников...", true},
                                     {form->ToolButton6, "16 участников...", false},
                                     {form->ToolButton7, "32 участника...", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        ASSERT_TRUE(c.button);
        EXPECT_EQ(c.button->toolTip(), c.hint);
        EXPECT_EQ(c.button->isVisible(), c.shown);
        EXPECT_FALSE(c.button->icon().isNull());
        if (c.shown) {
            QTest::mouseMove(c.button, QPoint(c.button->width() / 2, c.button->height() / 2));
            QApplication::processEvents();
            EXPECT_EQ(form->statusText(), c.hint);
        }
    }
}

// Every size of the table has its button, which builds it, with a picture and a template that
// ship; a size that the window gives no handler of its own too.
TEST_F(WindowTest, EverySheetSizeHasAButtonAPictureAndATemplate)
{
    start();
    for (const store::SheetSize &size : store::sheetSizes()) {
        SCOPED_TRACE(size.places);
        auto *button = form->ToolBar1->findChild<QToolButton *>(QLatin1String(size.button));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(size.hint));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_TRUE(QFile::exists(testsupport::shippedPath(QString::fromUtf8(size.templateFile))));
        emit button->clicked();
        QApplication::processEvents();
        EXPECT_EQ(form->store().PlaceCount, size.places);
        EXPECT_EQ(fileNames("sort.dbf"), QStringList(size.places, QString()));
    }
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(WindowTest, HintsFollowTheMouse)
{
    start();
    struct Case {
        QWidget *widget;
        QString hint;
    };
    // Widgets with a hint alternate with widgets without one, apart from one step directly from
    // hint to hint. An empty expectation therefore proves that the previous hint was cleared, not
    // just that none was set.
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
        // The middle of the widget is used, so that the pointer lies inside it whatever its size.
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
    // The keys try each way of changing the row count: inserting, stepping down past the last row,
    // and deleting. The sheet's size is set by the size buttons, so the count must stay 4 in both
    // the table and the model.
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
    // The letter typed next goes on with that name, not into the first one.
    type("Х");
    form->close();
    EXPECT_FALSE(form->isVisible());
    form.reset();
    EXPECT_EQ(fileNames("name.dbf"), (QStringList{"Иванов", "Петров-ВодкинХ", "Сидоров"}));
}

TEST_F(WindowTest, ClosingWritesTheHeaderTextAndAFailureEndsTheExitCommandWithOneQuestion)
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
    // A header file that cannot be written: the first failure ends the exit command with one
    // question that says why. No keeps the window, its tables, and the text typed.
    form->RichEdit1->append("Финал");
    QFile::remove(currentDir.filePath("Header.rtf"));
    QDir(currentDir.path()).mkdir("Header.rtf");
    ui.replies = {true, false}; // replace what stands there now; keep the window
    form->ToolButton2->click();
    QApplication::processEvents();
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    ASSERT_EQ(ui.questions.size(), 2);
    EXPECT_EQ(ui.questions[1], "Заголовок не записан в файл Header.rtf:\nCannot create file "
                               "Header.rtf\nэто папка\n\nЗакрыть окно без него?");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->store().AT1.active() && form->store().AT2.active());
    EXPECT_EQ(form->RxDBGrid2->model()->rowCount(), 3);
    EXPECT_TRUE(form->RichEdit1->toPlainText().endsWith("Финал"));
    // Once the file can be written, the exit writes it and closes.
    QDir(currentDir.path()).rmdir("Header.rtf");
    form->ToolButton2->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ui.questions.size(), 2);
    form.reset();
    start();
    EXPECT_TRUE(form->RichEdit1->toPlainText().endsWith("Юноши\nФинал"));
    // Yes closes without the header text, and nothing more is tried or said.
    form->RichEdit1->append("Полуфинал");
    QFile::remove(currentDir.filePath("Header.rtf"));
    QDir(currentDir.path()).mkdir("Header.rtf");
    ui.replies = {true, true};
    form->ToolButton2->click();
    QApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ui.questions.size(), 4);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
}

// "Выход..." closes the window and then the store once more: a question answered at the first
// close is not asked again at the second, and once the window has gone the program ends, boxes
// or not. A close the operator declines leaves the window shown and usable.
TEST_F(WindowTest, TheExitAsksEachQuestionOnceAndEndsTheProgramOnceTheWindowHasGone)
{
    struct Case {
        const char *name;
        std::deque<bool> replies;
        int questions;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"keep the file", {false}, 1, true},
        {"replace it, and close without the header when that fails", {true, true}, 2, true},
        {"replace it, and keep the window when that fails", {true, false}, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        QFile::remove(currentDir.filePath("Header.rtf"));
        start();
        form->RichEdit1->setFocus();
        type("Кубок");
        QDir(currentDir.path()).mkdir("Header.rtf");
        ui.questions.clear();
        ui.replies = c.replies;
        // The exit runs in the program's own event loop, which it is to end; if it does not, the
        // loop goes on to what comes next, which ends it with another code.
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            form->ToolButton2->click();
            QTimer::singleShot(0, &guard, [] { QCoreApplication::exit(1); });
        });
        const bool stillRunning = QApplication::exec() != 0;
        EXPECT_EQ(ui.questions.size(), c.questions) << ui.questions.join('\n').toStdString();
        if (!ui.questions.isEmpty()) {
            EXPECT_TRUE(ui.questions[0].startsWith("Файл заголовка Header.rtf изменился"));
        }
        EXPECT_EQ(form->isVisible(), !c.closes);
        EXPECT_EQ(stillRunning, !c.closes) << "the exit ends the event loop once it has closed";
        if (!c.closes) {
            // Usable: the tables open, the header as typed, typing goes on in it.
            EXPECT_TRUE(form->store().AT1.active() && form->store().AT2.active());
            QApplication::processEvents();
            EXPECT_EQ(focus(), form->RichEdit1);
            type("!");
            EXPECT_EQ(form->RichEdit1->toPlainText(), "Кубок!");
        }
        QDir(currentDir.path()).rmdir("Header.rtf");
        TearDown();
    }
}

TEST_F(WindowTest, TheNavigatorAsksBeforeItDeletes)
{
    start();
    ui.confirmAnswer = false;
    form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
    // The question is recorded even though it is answered No, and the list keeps its three
    // records.
    EXPECT_EQ(ui.questions, QStringList{"Delete record?"});
    EXPECT_EQ(form->store().AT2.recordCount(), 3);
    ui.confirmAnswer = true;
    // Moves to the second record, so that deleting it leaves a gap that the numbering has to
    // close.
    form->DBNavigator1->button(grid::DbNavigator::Next)->click();
    form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
    EXPECT_EQ(names(form->store().AT2), (QStringList{"Иванов", "Сидоров"}));
    // The numbers are closed up after the deletion: "Сидоров", third in the list before, is number
    // 2 now.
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
    // Only the text is checked for line breaks here; whether the real box wraps it is measured in
    // the last test.
    EXPECT_FALSE(ui.messages[0].contains('\n'));
}

TEST(ErrorBox, AddsAFullStopUnlessTheMessageEndsInOneOrBelow)
{
    // The last character decides by its code. A full stop is U+002E; "!" (U+0021), ")" (U+0029)
    // and a space (U+0020) lie below it and get nothing added, while "5" (U+0035) and letters lie
    // above and do. An empty text stays empty, and a carriage return inside becomes a line feed.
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
    // Deliberately differs from the second filter: the first case below shows that the chosen
    // type, not this default, gives "list" its extension.
    request.defaultSuffix = "dbf";

    // Has to be called before askFile(), which blocks until the dialog closes. The zero timer
    // fires inside the dialog's own event loop and works it from there.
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
            // Changing the index from code does not send the signals that a user's choice sends,
            // so both are emitted by hand.
            emit types->textActivated(types->currentText());
            auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_TRUE(edit);
            edit->setText(name);
            // Queued before accept(), because the overwrite question runs its own event loop
            // inside that call and this timer must fire there. When no question appears, the cast
            // gives null and nothing is done.
            QTimer::singleShot(0, [=] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    box->button(confirmReplace ? QMessageBox::Yes : QMessageBox::No)->click();
                    // After No the file dialog stays open, and askFile() would wait on; one more
                    // timer cancels it.
                    if (!confirmReplace)
                        QTimer::singleShot(0, [] {
                            if (auto *d =
                                    qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                                d->reject();
                        });
                }
            });
            // QFileDialog::accept() is protected, so it is called by name through the meta-object
            // system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    // No list.csv exists, so no question comes up and the last argument has no effect.
    answerWith("list", 1, false);
    auto answer = ui.askFile(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->path, dir.filePath("list.csv"));
    EXPECT_EQ(answer->filter, "CSV (*.csv)");

    // With the file in place, the same name is tried twice: No must end without an answer, Yes
    // must return the path.
    writeAll(dir.filePath("save.dbf"), "old");
    answerWith("save.dbf", 0, false);
    EXPECT_FALSE(ui.askFile(request)) << "declining the question cancels";
    answerWith("save.dbf", 0, true);
    answer = ui.askFile(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->path, dir.filePath("save.dbf"));
    QDir::setCurrent(saved);
}

// ---- typing, boxes and the store cycle --------------------------------------------------------

// A keystroke the list cannot hold is refused at once and explained in the status line, without a
// box; the editor goes on, and a name holding such a character can still be mended.
TEST_F(WindowTest, AKeystrokeTheListCannotHoldIsExplainedInTheStatusLine)
{
    struct Case {
        const char *name;
        QString typed;
        QString status;
    };
    // The "x" of the first case would be fine by itself; it is refused because the text as a whole
    // would still hold the TAB. The other two characters are missing from code page 866
    // themselves.
    const std::vector<Case> cases = {
        {"a letter after the TAB another program wrote", "x",
         "Управляющий символ U+0009 нельзя сохранить в таблице."},
        {"e with acute", "é",
         "Символ «é» (U+00E9) нельзя сохранить в таблице: его нет в кодовой странице 866."},
        {"Ukrainian i", "і",
         "Символ «і» (U+0456) нельзя сохранить в таблице: его нет в кодовой странице 866."},
    };
    writeAll(programDir.filePath("name.dbf"), dbftest::listFile({"Ив\tанов", "Петров"}));
    start();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Only the first case needs the row with the TAB; the others type into "Петров".
        const int row = i == 0 ? 0 : 1;
        clickName(form->RxDBGrid2, row);
        // QPointer turns null when the editor is deleted, which is how the check after the
        // keystroke notices a closed editor.
        QPointer<QLineEdit> editor = form->RxDBGrid2->cellEditor();
        ASSERT_TRUE(editor);
        // Puts the cursor behind the text with nothing selected, so the typed character would be
        // added and not replace the name.
        key(Qt::Key_End);
        type(cases[i].typed);
        EXPECT_EQ(form->statusText(), cases[i].status);
        ASSERT_TRUE(editor) << "the editor outlives the refusal";
        EXPECT_EQ(editor->text(), row == 0 ? "Ив\tанов" : "Петров");
        EXPECT_TRUE(ui.messages.isEmpty() && ui.errors.isEmpty())
            << (ui.messages + ui.errors).join('\n').toStdString();
    }
    clickName(form->RxDBGrid2, 0);
    // Home and two steps to the right stand behind "Ив", directly before the TAB; Delete then
    // removes just the TAB and leaves "Иванов".
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Delete);
    form->close();
    EXPECT_EQ(fileNames("name.dbf"), (QStringList{"Иванов", "Петров"}));
}

// Whatever box a command opens, the name being typed goes on where it stopped.
TEST_F(WindowTest, TypingGoesOnAfterEveryBox)
{
    struct Case {
        const char *name;
        std::function<void()> command;
        // How many boxes the command is expected to open; a deletion whose write fails shows two,
        // the question and then the error.
        int boxes = 1;
    };
    const std::vector<Case> cases = {
        {"the random test", [this] { form->ToolButton5->click(); }},
        {"the about box", [this] { form->ToolButton11->click(); }},
        {"Delete record?, cancelled",
         [this] {
             ui.confirmAnswer = false;
             form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
         }},
        {"Delete record?, confirmed",
         [this] {
             ui.confirmAnswer = true;
             form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
         }},
        {"an error box",
         [this] {
             // The question is still answered Yes from the case before, so the deletion goes ahead
             // and its first write fails. The faults are switched off again at once, so that the
             // typing afterwards can be stored.
             files::faults::failWritesAfter(0);
             form->DBNavigator1->button(grid::DbNavigator::Delete)->click();
             files::faults::failWritesAfter(-1);
         },
         2},
    };
    start();
    // The name is typed into the sheet while the deletions act on the list, so the row being
    // edited is never the one deleted.
    grid::DataGrid *sheet = form->RxDBGrid1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        type("Iva");
        QPointer<QLineEdit> editor = sheet->cellEditor();
        ASSERT_TRUE(editor);
        // Adds up all three lists, since the cases differ in the kind of box they open.
        const int boxes = ui.messages.size() + ui.errors.size() + ui.questions.size();
        c.command();
        QApplication::processEvents();
        EXPECT_EQ(ui.messages.size() + ui.errors.size() + ui.questions.size(), boxes + c.boxes);
        ASSERT_TRUE(editor);
        // The same editor object, not a new one opened over the cell with the same text.
        EXPECT_EQ(sheet->cellEditor(), editor);
        EXPECT_EQ(focus(), editor.data());
        EXPECT_EQ(editor->text(), "Iva");
        // The cursor stands behind the three letters with nothing selected; with a selection the
        // next key would wipe out "Iva" instead of making "Ivanov".
        EXPECT_EQ(editor->cursorPosition(), 3);
        EXPECT_FALSE(editor->hasSelectedText());
        type("nov");
        EXPECT_EQ(form->store().AT1.fieldText("FIO"), "Ivanov");
        // Ends the edit, so that the next case again starts by typing into a cell without an open
        // editor.
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
    }
    EXPECT_EQ(ui.errors.size(), 1);
}

// At start the operator has picked no cell: a letter changes no name the window shows until a
// cell is picked, but an empty place, or an empty list, takes it.
TEST_F(WindowTest, AtStartALetterChangesNoNameUntilACellIsPicked)
{
    const QString pickFirst =
        "Чтобы продолжить ввод, выберите ячейку щелчком мыши или клавишами со стрелками.";
    struct Case {
        const char *name;
        QStringList sheet;
        QStringList list;
        bool listFocused; // given the focus as the program gives it, not picked
        bool refused;
    };
    const std::vector<Case> cases = {
        {"the sheet's first place holds a name", {"Иванов", "", "", ""}, {"Петров"}, false, true},
        {"the sheet's first place is empty", {"", "Иванов", "", ""}, {"Петров"}, false, false},
        {"the list holds names", {"", "", "", ""}, {"Иванов", "Петров"}, true, true},
        {"the list is empty", {"", "", "", ""}, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        writeAll(programDir.filePath("sort.dbf"), dbftest::listFile(c.sheet));
        writeAll(programDir.filePath("name.dbf"), dbftest::listFile(c.list));
        start();
        grid::DataGrid *g = c.listFocused ? form->RxDBGrid2 : form->RxDBGrid1;
        if (c.listFocused) {
            g->setFocus();
            QApplication::processEvents();
        }
        ASSERT_TRUE(g == focus() || g->isAncestorOf(focus()));
        QStringList expected = c.listFocused ? c.list : c.sheet;
        type("Ива");
        if (c.refused) {
            EXPECT_EQ(form->statusText(), pickFirst);
            EXPECT_EQ(g->cellEditor(), nullptr);
        } else if (expected.isEmpty()) {
            expected = QStringList{"Ива"};
        } else {
            expected[0] = "Ива";
        }
        EXPECT_EQ(names(g->table()), expected);
        EXPECT_TRUE(g == focus() || g->isAncestorOf(focus()));
        // A click picks the name, and typing takes it whole.
        clickName(g, 0);
        ASSERT_TRUE(g->cellEditor());
        EXPECT_EQ(focus(), g->cellEditor());
        type("Орлов");
        expected[0] = "Орлов";
        EXPECT_EQ(names(g->table()), expected);
        TearDown();
    }
}

// The navigator's buttons that pick a row of the list take the focus there: the name typed next
// goes into that row, not into the sheet's place typed before.
TEST_F(WindowTest, TheNavigatorTakesTheTypingToTheRowItPicks)
{
    struct Case {
        grid::DbNavigator::Button button;
        const char *name;
        QStringList listAfter;
    };
    const std::vector<Case> cases = {
        {grid::DbNavigator::Insert, "Вставить...", {"Иванов", "Петров", "Сидоров", "Орлов"}},
        {grid::DbNavigator::Next, "Следующая...", {"Иванов", "Орлов", "Сидоров"}},
        {grid::DbNavigator::Last, "Последняя...", {"Иванов", "Петров", "Орлов"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        start();
        clickName(form->RxDBGrid1, 0);
        type("Iva");
        form->DBNavigator1->button(c.button)->click();
        QApplication::processEvents();
        QLineEdit *editor = form->RxDBGrid2->cellEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(focus(), editor);
        EXPECT_EQ(form->RxDBGrid1->cellEditor(), nullptr);
        type("Орлов");
        EXPECT_EQ(focus(), editor);
        key(Qt::Key_Down);
        EXPECT_TRUE(form->RxDBGrid2->isAncestorOf(focus()));
        form->close();
        form.reset();
        EXPECT_EQ(fileNames("name.dbf"), c.listAfter);
        EXPECT_EQ(fileNames("sort.dbf"), (QStringList{"Iva", "", "", ""}));
        TearDown();
    }
}

namespace {

// A click at a point of a widget, and the text typed after it.
struct ClickThenType {
    QWidget *widget;
    QPoint point;
    QString text;
};

// Clicks and the keys typed after each, queued together for the window as the window system hands
// them over when the program is busy: in the order they were made, or as a window manager hands
// them over that takes each click itself first and is slow to hand it on: every key first, then
// the clicks, each release reported where the pointer has gone since. Each event keeps the time it
// was made at, and a capital comes with its Shift.
void clickAndType(const std::vector<ClickThenType> &steps, bool heldByTheWindowManager)
{
    QWidget *window = steps.front().widget->window();
    auto post = [window](QEvent *e) { QCoreApplication::postEvent(window->windowHandle(), e); };
    auto mouse = [window](QEvent::Type type, const ClickThenType &at, Qt::MouseButtons buttons,
                          quint64 time) {
        auto *e = new QMouseEvent(type, QPointF(at.widget->mapTo(window, at.point)),
                                  QPointF(at.widget->mapToGlobal(at.point)), Qt::LeftButton,
                                  buttons, Qt::NoModifier);
        e->setTimestamp(time);
        return e;
    };
    auto key = [](QEvent::Type type, int code, Qt::KeyboardModifiers mods, const QString &text,
                  quint64 time) {
        auto *e = new QKeyEvent(type, code, mods, text);
        e->setTimestamp(time);
        return e;
    };
    auto keysOf = [&](size_t step) {
        std::vector<QEvent *> keys;
        const QString &text = steps[step].text;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const quint64 time = 100000 + 1000 * step + 100 + 50 * quint64(i);
            const QString c = text.mid(i, 1);
            const bool capital = c.toUpper() == c && c.toLower() != c;
            const Qt::KeyboardModifiers mods = capital ? Qt::ShiftModifier : Qt::NoModifier;
            if (capital)
                keys.push_back(key(QEvent::KeyPress, Qt::Key_Shift, mods, {}, time - 5));
            keys.push_back(key(QEvent::KeyPress, Qt::Key_unknown, mods, c, time));
            keys.push_back(key(QEvent::KeyRelease, Qt::Key_unknown, mods, c, time));
            if (capital)
                keys.push_back(key(QEvent::KeyRelease, Qt::Key_Shift, {}, {}, time + 5));
        }
        return keys;
    };
    if (heldByTheWindowManager) {
        for (size_t step = 0; step < steps.size(); ++step) {
            for (QEvent *e : keysOf(step))
                post(e);
        }
    }
    for (size_t step = 0; step < steps.size(); ++step) {
        const quint64 time = 100000 + 1000 * step;
        const ClickThenType &at = steps[step];
        post(mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, time));
        const ClickThenType &gone =
            heldByTheWindowManager && step + 1 < steps.size() ? steps[step + 1] : at;
        if (&gone != &at) // the toolkit moves the pointer there before it lets the button go
            post(mouse(QEvent::MouseMove, gone, Qt::LeftButton, time + 1));
        post(mouse(QEvent::MouseButtonRelease, gone, Qt::NoButton, time + 1));
        if (!heldByTheWindowManager) {
            for (QEvent *e : keysOf(step))
                post(e);
        }
    }
    QApplication::processEvents();
}

} // namespace

// The letters typed after a click go into the cell clicked, also when the keys reach the window
// before the click does: a window manager that takes the click first (to focus or raise the
// window) holds it back, not the keys, and the click keeps the time it was made at. The events
// are queued together, as the window system hands them over at once when the program is busy.
TEST_F(WindowTest, LettersTypedAfterAClickGoIntoTheCellClickedWhicheverReachesTheWindowFirst)
{
    using Grid = grid::DataGrid *app::TMainForm::*;
    struct Cell {
        Grid grid;
        int row;
        int column; // 1: the name, 2: the team
    };
    struct Road {
        const char *name;
        Cell from;
        Cell to;
    };
    const Road roads[] = {
        {"a list's name, then its team",
         {&app::TMainForm::RxDBGrid2, 0, 1},
         {&app::TMainForm::RxDBGrid2, 0, 2}},
        {"a list's team, then the next name",
         {&app::TMainForm::RxDBGrid2, 0, 2},
         {&app::TMainForm::RxDBGrid2, 1, 1}},
        {"a place of the sheet, then a name of the list",
         {&app::TMainForm::RxDBGrid1, 1, 1},
         {&app::TMainForm::RxDBGrid2, 1, 1}},
    };
    for (const Road &road : roads) {
        for (const bool keysFirst : {false, true}) {
            SCOPED_TRACE(std::string(road.name) +
                         (keysFirst ? ", the keys first" : ", the click first"));
            SetUp();
            writeAll(programDir.filePath("sort.dbf"),
                     dbftest::teamListFile({{"", ""}, {"Орлов", "ЦСКА"}, {"", ""}, {"", ""}}));
            writeAll(programDir.filePath("name.dbf"),
                     dbftest::teamListFile({{"Иванов", "Динамо"}, {"Петров", "Спартак"}}));
            start();
            auto cellRect = [&](const Cell &c) {
                // The part in view: a narrow window shows only part of the team.
                grid::DataGrid *g = form.get()->*c.grid;
                return g->visualRect(g->model()->index(c.row, c.column))
                    .intersected(g->viewport()->rect());
            };
            grid::DataGrid *from = form.get()->*road.from.grid;
            QTest::mouseClick(from->viewport(), Qt::LeftButton, Qt::NoModifier,
                              cellRect(road.from).center());
            QApplication::processEvents();
            ASSERT_TRUE(from->cellEditor());
            type("Ручной");

            grid::DataGrid *to = form.get()->*road.to.grid;
            clickAndType({{to->viewport(), cellRect(road.to).center(), "Стрела"}}, keysFirst);
            QApplication::processEvents();

            ASSERT_TRUE(to->cellEditor());
            EXPECT_EQ(focus(), to->cellEditor());
            EXPECT_EQ(to->currentIndex(), to->model()->index(road.to.row, road.to.column));
            EXPECT_EQ(to->cellEditor()->text(), "Стрела");
            form->close();
            form.reset();
            // Every cell of both files: the two typed into hold what was typed there.
            const std::pair<Grid, std::vector<std::pair<QString, QString>>> tables[] = {
                {&app::TMainForm::RxDBGrid1, {{"", ""}, {"Орлов", "ЦСКА"}, {"", ""}, {"", ""}}},
                {&app::TMainForm::RxDBGrid2, {{"Иванов", "Динамо"}, {"Петров", "Спартак"}}},
            };
            QStringList got;
            QStringList want;
            for (const auto &[grid, rows] : tables) {
                const auto file = dbf::TableSnapshot::read(programDir.filePath(
                    grid == &app::TMainForm::RxDBGrid1 ? "sort.dbf" : "name.dbf"));
                for (int r = 0; r < int(rows.size()); ++r) {
                    for (const int column : {1, 2}) {
                        got << file.text(r, file.fieldIndex(column == 1 ? "FIO" : "TEAM"));
                        auto is = [&](const Cell &c) {
                            return c.grid == grid && c.row == r && c.column == column;
                        };
                        want << (is(road.to)     ? "Стрела"
                                 : is(road.from) ? "Ручной"
                                 : column == 1   ? rows[size_t(r)].first
                                                 : rows[size_t(r)].second);
                    }
                }
            }
            EXPECT_EQ(got, want);
            TearDown();
        }
    }
}

// Two clicks in a row held back, each followed by what is typed into the cell it picks: the
// release of the first, reported where the second is, drags nothing there.
TEST_F(WindowTest, TwoClicksHeldBackEachTakeTheLettersTypedAfterThem)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held back" : "in order");
        SetUp();
        writeAll(programDir.filePath("name.dbf"),
                 dbftest::teamListFile({{"Иванов", "Динамо"}, {"Петров", "Спартак"}}));
        start();
        grid::DataGrid *list = form->RxDBGrid2;
        auto centre = [list](int row, int column) {
            return list->visualRect(list->model()->index(row, column))
                .intersected(list->viewport()->rect())
                .center();
        };
        clickName(list, 0);
        type("Ручной");
        clickAndType({{list->viewport(), centre(1, 1), "Динамов"},
                      {list->viewport(), centre(1, 2), "Зенит"}},
                     held);
        EXPECT_EQ(focus(), list->cellEditor());
        EXPECT_EQ(list->currentIndex(), list->model()->index(1, 2));
        form->close();
        form.reset();
        const auto file = dbf::TableSnapshot::read(programDir.filePath("name.dbf"));
        QStringList rows;
        for (int r = 0; r < file.rowCount(); ++r)
            rows << file.text(r, file.fieldIndex("FIO")) + "/" +
                        file.text(r, file.fieldIndex("TEAM"));
        EXPECT_EQ(rows, (QStringList{"Ручной/Динамо", "Динамов/Зенит"}));
        TearDown();
    }
}

// At start nothing is picked, and letters typed on a name go nowhere; those typed after the first
// click go into the cell it picks, also when they reach the window first.
TEST_F(WindowTest, LettersTypedAfterTheFirstClickGoIntoItsCellWhicheverReachesFirst)
{
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held back" : "in order");
        SetUp();
        writeAll(programDir.filePath("sort.dbf"), dbftest::listFile({"Орлов", "", "", ""}));
        start();
        grid::DataGrid *list = form->RxDBGrid2;
        clickAndType(
            {{list->viewport(), list->visualRect(list->model()->index(1, 1)).center(), "Стрела"}},
            held);
        EXPECT_EQ(focus(), list->cellEditor());
        form->close();
        form.reset();
        EXPECT_EQ(fileNames("sort.dbf"), (QStringList{"Орлов", "", "", ""}));
        EXPECT_EQ(fileNames("name.dbf"), (QStringList{"Иванов", "Стрела", "Сидоров"}));
        TearDown();
    }
}

// The same for a click that leaves a grid for the header editor: the letters typed after it go
// into the header, where the click put the caret.
TEST_F(WindowTest, LettersTypedAfterAClickOnTheHeaderGoIntoTheHeaderWhicheverReachesFirst)
{
    for (const bool keysFirst : {false, true}) {
        SCOPED_TRACE(keysFirst ? "the keys first" : "the click first");
        SetUp();
        QFile::remove(currentDir.filePath("Header.rtf"));
        start();
        clickName(form->RxDBGrid2, 0);
        type("Ручной");
        clickAndType({{form->RichEdit1->viewport(), QPoint(5, 5), "Стрела"}}, keysFirst);
        EXPECT_EQ(focus(), form->RichEdit1);
        EXPECT_EQ(form->RichEdit1->toPlainText(), "Стрела");
        form->close();
        form.reset();
        EXPECT_EQ(fileNames("name.dbf"), (QStringList{"Ручной", "Петров", "Сидоров"}));
        TearDown();
    }
}

TEST_F(WindowTest, TypingIntoAGridWhoseTableDidNotOpenDoesNothing)
{
    QFile::remove(programDir.filePath("sort.dbf"));
    start();
    // Both come from the failed opening; the count must not rise when keys reach the grid without
    // a table.
    ASSERT_EQ(ui.messages.size(), 2);
    form->RxDBGrid1->setFocus();
    QApplication::processEvents();
    type("Иванов");
    key(Qt::Key_Insert);
    key(Qt::Key_Down);
    EXPECT_EQ(ui.messages.size(), 2);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
}

// The four-digit number field holds 9999 participants: the 10000th cannot be begun, and the
// operator is told so at once, before typing a name that could never be written.
TEST_F(WindowTest, ARowTheNumberFieldCannotHoldIsNotBegun)
{
    QStringList many;
    for (int i = 1; i <= 9999; ++i)
        many << QStringLiteral("Участник %1").arg(i);
    writeAll(programDir.filePath("name.dbf"), dbftest::listFile(many));
    start();
    clickName(form->RxDBGrid2, 0);
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Down);
    const QString told = "Номер участника в файле name.dbf может быть не больше 9999: новую строку "
                         "начать нельзя.";
    EXPECT_EQ(ui.errors, QStringList{told});
    // The navigator offers no new row either.
    EXPECT_FALSE(form->DBNavigator1->button(grid::DbNavigator::Insert)->isEnabled());
    EXPECT_EQ(form->store().AT2.state(), dbf::TableState::Browse);
    EXPECT_EQ(form->RxDBGrid2->model()->rowCount(), 9999);
    // With room for one more, it offers it again.
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(form->DBNavigator1->button(grid::DbNavigator::Insert)->isEnabled());
    // The next command runs its cycle to the end, and the window closes.
    form->ToolButton12->click();
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(form->store().PlaceCount, 8);
    EXPECT_TRUE(form->store().AT2.active());
    form->close();
    EXPECT_FALSE(form->isVisible());
}

// A cycle whose header file cannot be written still opens the tables again: every later command
// works, and the header text stays in the editor.
TEST_F(WindowTest, AStoreCycleThatFailsStillEndsWithTheStoreOpen)
{
    start();
    form->RichEdit1->setPlainText("Кубок города");
    QDir(currentDir.path()).mkdir("Header.rtf");
    ui.replies = {true, true};
    form->ToolButton12->click();
    QApplication::processEvents();
    EXPECT_EQ(ui.errors, QStringList{"Cannot create file Header.rtf\nэто папка."});
    store::Store &store = form->store();
    EXPECT_TRUE(store.AT1.active() && store.AT2.active());
    EXPECT_EQ(store.PlaceCount, 8);
    EXPECT_FALSE(store.SheetBuilding);
    EXPECT_EQ(form->RxDBGrid1->model()->rowCount(), 8);
    EXPECT_EQ(form->RxDBGrid2->model()->rowCount(), 3);
    form->ToolButton4->click();
    QApplication::processEvents();
    EXPECT_EQ(ui.errors, (QStringList{"Cannot create file Header.rtf\nэто папка.",
                                      "Cannot create file Header.rtf\nэто папка."}));
    QStringList placed = fileNames("sort.dbf");
    placed.removeAll("");
    EXPECT_EQ(placed.size(), 3) << "the draw ran";
    EXPECT_EQ(form->RichEdit1->toPlainText(), "Кубок города");
}

// A row that cannot be written never keeps the window from closing: the operator is asked, and
// the row is dropped only on Yes.
TEST_F(WindowTest, TheWindowClosesAfterAQuestionWhenARowCannotBeWritten)
{
    start();
    // Row 2 is the last of the three, so Down begins a new fourth row.
    clickName(form->RxDBGrid2, 2);
    key(Qt::Key_Down);
    type("Новиков");
    // Set directly in the table, past the grid, to get a row whose write is bound to fail: 10000
    // has five digits and the field four.
    form->store().AT2.setFieldInt("PLACE", 10000); // a number the field cannot hold
    // No replies are queued, so the question is answered No.
    form->close();
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].startsWith("Строку «Новиков» нельзя записать в файл name.dbf:"))
        << ui.questions[0].toStdString();
    EXPECT_TRUE(ui.questions[0].endsWith("Закрыть окно без этой строки?"));
    EXPECT_TRUE(form->isVisible()) << "No keeps the window and the row";
    // The row is still in the open table with its typed name, though it could not be written.
    EXPECT_EQ(names(form->store().AT2).last(), "Новиков");
    EXPECT_TRUE(ui.errors.isEmpty());
    ui.replies = {true};
    form->close();
    EXPECT_EQ(ui.questions.size(), 2);
    EXPECT_FALSE(form->isVisible());
    form.reset();
    // The file holds the original three names: the dropped row left no trace on disk.
    EXPECT_EQ(fileNames("name.dbf"), (QStringList{"Иванов", "Петров", "Сидоров"}));
}

TEST_F(WindowTest, AnErasedNewRowTakesNoPartInTheDraw)
{
    writeAll(programDir.filePath("name.dbf"), dbftest::listFile({"Иванов"}));
    start();
    clickName(form->RxDBGrid2, 0);
    key(Qt::Key_Down);
    type("x");
    // The new row has been typed into and is empty again. It must be neither written to the list
    // nor given a place in the draw.
    key(Qt::Key_Backspace);
    form->ToolButton4->click();
    QApplication::processEvents();
    EXPECT_EQ(fileNames("name.dbf"), QStringList{"Иванов"});
    QStringList placed = fileNames("sort.dbf");
    placed.removeAll("");
    EXPECT_EQ(placed, QStringList{"Иванов"});
}

// ---- layout ------------------------------------------------------------------------------------

TEST_F(WindowTest, ASmallWindowShrinksTheGridsAboveTheStatusLine)
{
    // Sixty rows are more than the small window can show, so the list needs its scroll bar.
    QStringList many;
    for (int i = 1; i <= 60; ++i)
        many << QStringLiteral("Участник %1").arg(i);
    writeAll(programDir.filePath("name.dbf"), dbftest::listFile(many));
    start();
    // Taken before the window shrinks, to compare with the height after it has grown again.
    const int designHeight = form->Panel1->height();
    form->resize(500, 400);
    QApplication::processEvents();
    // Maps the point just under a widget's last pixel row into window coordinates, because the
    // widgets have different parents. Two widgets that touch therefore give equal values: the
    // bottom of the upper one is the top of the lower one.
    auto bottomIn = [&](QWidget *w) { return w->mapTo(form.get(), QPoint(0, w->height())).y(); };
    const int statusTop = form->StatusLine->y();
    EXPECT_LE(bottomIn(form->Panel1), statusTop);
    EXPECT_GE(form->Panel1->y(), form->RichEdit1->geometry().bottom()) << "the band stays in view";
    for (grid::DataGrid *g : {form->RxDBGrid1, form->RxDBGrid2})
        EXPECT_LE(bottomIn(g), bottomIn(form->Panel1));
    // The scroll bar has to end above the status line as well, or the last rows could not be
    // reached.
    EXPECT_TRUE(form->RxDBGrid2->verticalScrollBar()->isVisible());
    EXPECT_LE(bottomIn(form->RxDBGrid2->verticalScrollBar()), statusTop);
    // Narrower than both grids, they share the width: neither covers the other or the button.
    EXPECT_LT(form->RxDBGrid2->geometry().right(), form->SpeedButton1->geometry().left());
    EXPECT_LT(form->SpeedButton1->geometry().right(), form->RxDBGrid1->geometry().left());
    // With room again, the panel has its height back, right above the status line.
    form->resize(900, 800);
    QApplication::processEvents();
    // The height must return to exactly the first value, so shrinking may not change what the
    // layout takes as its full height.
    EXPECT_EQ(form->Panel1->height(), designHeight);
    EXPECT_EQ(bottomIn(form->Panel1), form->StatusLine->y());
}

TEST_F(WindowTest, TheNamesFillBothGrids)
{
    start();
    for (grid::DataGrid *g : {form->RxDBGrid1, form->RxDBGrid2}) {
        const QHeaderView *h = g->horizontalHeader();
        // The right edge of the name column meets the edge of the viewport: no empty strip is left
        // and nothing has to be scrolled sideways.
        EXPECT_EQ(h->sectionPosition(1) + h->sectionSize(1), g->viewport()->width())
            << g->objectName().toStdString();
    }
}

TEST_F(WindowTest, TablesWithTeamsShowTheTeamBesideTheNames)
{
    // The tables as they ship hold the team; a list with teams is typed into.
    for (const char *table : {"sort.dbf", "name.dbf"}) {
        QFile::remove(programDir.filePath(table));
        ASSERT_TRUE(QFile::copy(testsupport::shippedPath(table), programDir.filePath(table)));
        QFile::setPermissions(programDir.filePath(table),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser);
    }
    start();
    for (grid::DataGrid *g : {form->RxDBGrid1, form->RxDBGrid2}) {
        SCOPED_TRACE(g->objectName().toStdString());
        ASSERT_EQ(g->model()->columnCount(), 3);
        EXPECT_EQ(g->model()->headerData(2, Qt::Horizontal).toString(), "Команда");
        const QHeaderView *h = g->horizontalHeader();
        EXPECT_EQ(h->sectionPosition(2) + h->sectionSize(2), g->viewport()->width());
        EXPECT_GE(h->sectionSize(2), h->sectionSize(1) / 3) << "the team can be read";
    }

    clickName(form->RxDBGrid2, 0);
    type("Иванов");
    key(Qt::Key_End);
    key(Qt::Key_Right);
    ASSERT_EQ(form->RxDBGrid2->currentIndex().column(), 2);
    type("Динамо€");
    // The refusal is told as for a name.
    EXPECT_EQ(form->statusText(),
              "Символ «€» (U+20AC) нельзя сохранить в таблице: его нет в кодовой странице 866.");
    form->close();
    const auto list = dbf::TableSnapshot::read(programDir.filePath("name.dbf"));
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.text(0, list.fieldIndex("FIO")), "Иванов");
    EXPECT_EQ(list.text(0, list.fieldIndex("TEAM")), "Динамо");
}

// Tables with seeds show them before the names; a seed typed into the list is saved, and the
// draw takes it to the sheet with the name.
TEST_F(WindowTest, TablesWithSeedsShowTheSeedAndTheDrawCarriesIt)
{
    writeAll(programDir.filePath("sort.dbf"),
             dbftest::seedListFile({{"", "", 0}, {"", "", 0}, {"", "", 0}, {"", "", 0}}));
    writeAll(programDir.filePath("name.dbf"),
             dbftest::seedListFile({{"Иванов", "Динамо", 0}, {"Петров", "Спартак", 1}}));
    start();
    for (grid::DataGrid *g : {form->RxDBGrid1, form->RxDBGrid2}) {
        SCOPED_TRACE(g->objectName().toStdString());
        ASSERT_EQ(g->model()->columnCount(), 4);
        EXPECT_EQ(g->model()->headerData(1, Qt::Horizontal).toString(), "Посев");
        EXPECT_EQ(g->model()->headerData(2, Qt::Horizontal).toString(), "ФИО");
        EXPECT_EQ(g->model()->headerData(3, Qt::Horizontal).toString(), "Команда");
        EXPECT_FALSE(g->horizontalScrollBar()->isVisible());
    }
    EXPECT_EQ(form->RxDBGrid2->model()->index(1, 1).data().toString(), "1");
    for (grid::DataGrid *g : {form->RxDBGrid1, form->RxDBGrid2})
        EXPECT_EQ(g->currentIndex().column(), 2) << "typing begins with the name";

    const QRect seedCell = form->RxDBGrid2->visualRect(form->RxDBGrid2->model()->index(0, 1));
    QTest::mouseClick(form->RxDBGrid2->viewport(), Qt::LeftButton, Qt::NoModifier,
                      seedCell.center());
    QApplication::processEvents();
    type("2");
    key(Qt::Key_Down);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    const auto list = dbf::TableSnapshot::read(programDir.filePath("name.dbf"));
    EXPECT_EQ(list.number(0, list.fieldIndex("SEED")), 2);

    form->ToolButton4->click();
    QApplication::processEvents();
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    const auto sheet = dbf::TableSnapshot::read(programDir.filePath("sort.dbf"));
    QStringList placed;
    for (int r = 0; r < sheet.rowCount(); ++r) {
        const auto seed = sheet.number(r, sheet.fieldIndex("SEED"));
        placed << sheet.text(r, sheet.fieldIndex("FIO")) + ':' +
                      (seed ? QString::number(*seed) : QString());
    }
    placed.sort();
    EXPECT_EQ(placed, (QStringList{":", ":", "Иванов:2", "Петров:1"}));
}

// A move onto a name typed by hand into the sheet puts that name back into the list, and the
// status line of the window says so.
TEST_F(WindowTest, AMoveOntoAHandTypedNameBringsItBackAndTheStatusLineSaysSo)
{
    start();
    clickName(form->RxDBGrid1, 1);
    type("Ручной");
    key(Qt::Key_Down); // written into place 2
    clickName(form->RxDBGrid2, 0);
    clickName(form->RxDBGrid1, 1);
    QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    EXPECT_EQ(fileNames("sort.dbf"), (QStringList{"", "Иванов", "", ""}));
    EXPECT_EQ(fileNames("name.dbf"), (QStringList{"Петров", "Сидоров", "Ручной"}));
    EXPECT_EQ(form->statusText(), "Ручной возвращен в список под номером 3.");
}

// At the window's starting size, with tables of the shipped kind (with teams) long enough to
// scroll, each grid shows a name of 35 letters whole and the team beside it, with no scroll bar
// across.
TEST_F(WindowTest, ANameOf35LettersAndItsTeamFitEachGridAtTheStartingSize)
{
    const QString longName = "Александров Константин Владимирович";
    ASSERT_EQ(longName.size(), 35);
    std::vector<std::pair<QString, QString>> list;
    for (int i = 1; i <= 60; ++i)
        list.emplace_back(i == 3 ? longName : QStringLiteral("Участник %1").arg(i), "Динамо");
    writeAll(programDir.filePath("name.dbf"), dbftest::teamListFile(list));
    list.resize(32);
    writeAll(programDir.filePath("sort.dbf"), dbftest::teamListFile(list));
    start();
    for (grid::DataGrid *g : {form->RxDBGrid1, form->RxDBGrid2}) {
        SCOPED_TRACE(g->objectName().toStdString());
        ASSERT_EQ(g->model()->columnCount(), 3);
        EXPECT_TRUE(g->verticalScrollBar()->isVisible()) << "the list is long enough to scroll";
        EXPECT_FALSE(g->horizontalScrollBar()->isVisible());
        QFont bold = g->font();
        bold.setBold(true);
        const QHeaderView *h = g->horizontalHeader();
        // The text and the margins of a cell.
        EXPECT_GE(h->sectionSize(1), QFontMetrics(bold).horizontalAdvance(longName) + 6);
        EXPECT_EQ(h->sectionPosition(2) + h->sectionSize(2), g->viewport()->width());
        EXPECT_GE(h->sectionSize(2), QFontMetrics(bold).horizontalAdvance("Команда"));
        EXPECT_GE(h->sectionSize(2), h->sectionSize(1) / 3) << "the team can be read";
    }
    EXPECT_GE(form->screen()->availableGeometry().width(), form->frameGeometry().width());
}

// A header with a large title, as LibreOffice Writer writes it: the editor shows its first three
// lines; a longer header scrolls.
TEST_F(WindowTest, TheHeaderEditorShowsThreeLinesOfTheHeaderAndScrollsTheRest)
{
    QFile::copy(testsupport::dataPath("app/lo_header.rtf"), currentDir.filePath("Header.rtf"));
    start();
    QTextEdit *editor = form->RichEdit1;
    ASSERT_TRUE(editor->toPlainText().startsWith("Первенство Московской области"));
    QTextCursor third(editor->document());
    third.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2);
    ASSERT_GE(editor->document()->firstBlock().layout()->lineCount(), 2) << "the title wraps";
    EXPECT_LE(editor->cursorRect(third).bottom(), editor->viewport()->height());
    EXPECT_GE(form->Panel1->y(), editor->geometry().bottom()) << "the panel stays below it";
    // Many lines: the editor grows no further and scrolls.
    for (int i = 0; i < 20; ++i)
        editor->append(QStringLiteral("Строка %1").arg(i));
    QApplication::processEvents();
    EXPECT_TRUE(editor->verticalScrollBar()->isVisible());
    EXPECT_LE(editor->height(), form->centralWidget()->height() / 4);
    EXPECT_GE(form->Panel1->y(), editor->geometry().bottom());
}

// A header longer than the editor, not touched by the operator: the commands that cycle the
// store, or none, leave it scrolled where it was, at its title or where the operator scrolled.
TEST_F(WindowTest, TheHeaderEditorStaysWhereItWasScrolledThroughEveryCommand)
{
    QStringList lines;
    for (int i = 1; i <= 12; ++i)
        lines << QStringLiteral("Строка заголовка %1").arg(i);
    writeAll(currentDir.filePath("Header.rtf"), lines.join('\n').toUtf8());
    QFile::copy(testsupport::shippedPath("rep8.frf"), currentDir.filePath("rep8.frf"));
    start();
    QScrollBar *bar = form->RichEdit1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the header is longer than the editor";
    ASSERT_EQ(bar->value(), 0) << "the title is shown at start";
    const struct {
        const char *name;
        QAbstractButton *button;
    } commands[] = {
        {"8 places", form->ToolButton12},
        {"draw", form->ToolButton4},
        {"about", form->ToolButton11},
        {"print", form->ToolButton10},
    };
    for (const int scrolled : {0, bar->maximum() / 2}) {
        bar->setValue(scrolled);
        for (const auto &c : commands) {
            SCOPED_TRACE(c.name);
            c.button->click();
            QApplication::processEvents();
            EXPECT_EQ(bar->value(), scrolled);
        }
    }
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
}

// The about notice in the real box: one line, as it is written.
TEST(AboutBox, ShowsItsNoticeOnOneLine)
{
    app::WidgetUi ui;
    int lines = 0;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        ASSERT_TRUE(label);
        lines = label->height() / label->fontMetrics().lineSpacing();
        box->accept();
    });
    ui.showAbout(app::aboutText());
    EXPECT_EQ(lines, 1);
}

// The pictures: a disabled one is the same picture faded, at the size and screen scale asked for;
// the tool bar's button of hidden items has its picture too, with no image file read for it.
TEST(Icons, ADisabledPictureIsTheSameOneFadedAtEveryScale)
{
    const QIcon icon = app::svgIcon(QStringLiteral(":/icons/nav-next.svg"));
    for (const qreal scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage normal = icon.pixmap(QSize(16, 16), scale, QIcon::Normal)
                                  .toImage()
                                  .convertToFormat(QImage::Format_ARGB32);
        const QImage disabled = icon.pixmap(QSize(16, 16), scale, QIcon::Disabled)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(normal.size(), QSize(16, 16) * scale);
        ASSERT_EQ(disabled.size(), normal.size());
        EXPECT_EQ(disabled.devicePixelRatio(), scale);
        int drawn = 0;
        for (int y = 0; y < normal.height(); ++y) {
            for (int x = 0; x < normal.width(); ++x) {
                const int a = qAlpha(normal.pixel(x, y));
                const int b = qAlpha(disabled.pixel(x, y));
                EXPECT_NEAR(b, a * 0.35, 2) << x << "," << y;
                drawn += a > 0;
            }
        }
        EXPECT_GT(drawn, normal.width() * normal.height() / 8) << "the picture, not a blank";
        EXPECT_EQ(icon.pixmap(QSize(16, 16), scale, QIcon::Active).toImage(),
                  icon.pixmap(QSize(16, 16), scale, QIcon::Normal).toImage());
    }
    app::WindowStyle style;
    EXPECT_FALSE(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                     .pixmap(QSize(8, 16))
                     .isNull());
}

// The pictures drawn when the program was built are those the SVG files draw now, at every size
// the tool bar and the window ask for at a scale of one.
TEST(Icons, PicturesDrawnAtTheBuildAreTheSvgsOwn)
{
    const QStringList files = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
    ASSERT_GE(files.size(), 20);
    for (const QString &file : files) {
        const QString path = QStringLiteral(":/icons/") + file;
        const QList<int> sizes = file == QLatin1String("lotdraw.svg")
                                     ? QList<int>{16, 32, 48}
                                     : QList<int>{16, 17, 18, 19, 20, 21, 22, 23, 24};
        for (const int size : sizes) {
            SCOPED_TRACE((file + QStringLiteral(" at %1").arg(size)).toStdString());
            QImage own(size, size, QImage::Format_ARGB32_Premultiplied);
            own.fill(Qt::transparent);
            {
                QPainter p(&own);
                QSvgRenderer(path).render(&p, QRectF(0, 0, size, size));
            }
            const QImage shown = app::svgIcon(path)
                                     .pixmap(QSize(size, size), 1.0)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_TRUE(shown == own);
        }
    }
}

// The window opens a long list without waiting for the look at every record: nothing the store's
// open sets going in the window (its grids, the navigator) asks for more than the rows it shows;
// the rest is looked at once the event loop is idle.
TEST_F(WindowTest, ALongListOpensWithoutALookAtEveryRecord)
{
    QStringList names;
    for (int i = 1; i <= 20000; ++i)
        names << QStringLiteral("P%1").arg(i);
    writeAll(programDir.filePath("name.dbf"), dbftest::listFile(names));
    form = std::make_unique<app::TMainForm>(ui, &preview);
    form->store().setExecutableDirForTesting(programDir.path());
    store::OpenStore(form->store(), ui);
    const dbf::DbfTable &list = form->store().AT2;
    EXPECT_FALSE(list.scanFinished());
    EXPECT_EQ(form->RxDBGrid2->model()->index(0, 1).data().toString(), "P1");
    EXPECT_EQ(form->DBNavigator1->button(grid::DbNavigator::Insert)->isEnabled(), false)
        << "20,000 numbers do not fit the list's 4 digits";
    for (int i = 0; i < 100 && !list.scanFinished(); ++i)
        QApplication::processEvents();
    EXPECT_TRUE(list.scanFinished());
    EXPECT_EQ(form->RxDBGrid2->model()->rowCount(), 20000);
}
