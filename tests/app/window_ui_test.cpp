// The window's own boxes as the operator sees them.
#include "app/window_ui.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// A box with a one-character message still leaves room for its caption "Жеребьевка" beside the
// title bar's buttons; without it the window manager shows only an ellipsis.
TEST(WindowUiBoxes, AShortMessageLeavesRoomForTheCaption)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Жеребьевка"), QStringLiteral("7"),
                    QMessageBox::Ok);
    const int bare = box.sizeHint().width();
    lotdraw::app::keepCaptionReadable(box);
    const QFontMetrics metrics(QApplication::font());
    const int caption = metrics.horizontalAdvance(box.windowTitle());
    EXPECT_GE(box.sizeHint().width(), caption + 6 * metrics.height());
    EXPECT_GT(box.sizeHint().width(), bare);
}

namespace {

struct Shown {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool wholeTextFits = false; // the label is as high as its wrapped lines need
    bool withinScreen = false;
};

// What a box shows of its text, read while it is open.
Shown whatTheBoxShows(const std::function<void()> &open)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        if (label) {
            shown.text = label->text();
            shown.format = label->textFormat();
            shown.wholeTextFits = label->heightForWidth(label->width()) <= label->height() &&
                                  label->geometry().right() < box->width();
            const QRect screen = box->screen()->availableGeometry();
            // On a screen this narrow the box takes its whole width, the frame aside.
            shown.withinScreen = box->width() <= screen.width();
        }
        box->reject();
    });
    open();
    return shown;
}

} // namespace

// Every box shows its whole text with its line breaks, however long a line (a folder's path),
// wrapped where the screen has no room for it, and as plain text whatever it holds.
TEST(WindowUiBoxes, EveryBoxShowsItsWholeTextWithItsLineBreaks)
{
    const QString folder =
        "/home/secretary/" + QString("очень_длинная_папка_соревнований").repeated(6);
    const QString tableError = "Ошибка открытия таблицы sort.dbf монопольно! (Table does not "
                               "exist.\rFile or directory does not exist.\rFile: " +
                               folder + "/sort.dbf)";
    const QStringList tableLines = {"Ошибка открытия таблицы sort.dbf монопольно! (Table does not "
                                    "exist.",
                                    "File or directory does not exist.",
                                    "File: " + folder + "/sort.dbf)"};
    lotdraw::app::WidgetUi ui;
    struct Case {
        const char *name;
        std::function<void()> open;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {"a message", [&] { ui.showMessage(tableError); }, tableLines},
        {"an error",
         [&] { ui.showError("Unable to open table: " + folder + "/name.dbf"); },
         {"Unable to open table: " + folder + "/name.dbf."}},
        {"a question",
         [&] { ui.askQuestion("Строка «<b>Иванов</b>»\r\nЗакрыть окно?"); },
         {"Строка «<b>Иванов</b>»", "Закрыть окно?"}},
        {"the delete question", [&] { ui.confirm("Delete record?"); }, {"Delete record?"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = whatTheBoxShows(c.open);
        EXPECT_EQ(shown.text.split('\n'), c.lines);
        EXPECT_EQ(shown.format, Qt::PlainText);
        EXPECT_TRUE(shown.wholeTextFits);
        EXPECT_TRUE(shown.withinScreen);
    }
}
