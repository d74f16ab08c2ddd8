// The window's own boxes as the operator sees them.
#include "app/window_ui.h"

#include <QApplication>
#include <QMessageBox>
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
