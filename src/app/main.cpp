/*
 * Sets up the Qt application, runs the main window until the event loop ends, and reports a
 * std::exception that escapes.
 */
#include "app/main_form.h"
#include "app/translation.h"
#include "app/window_style.h"
#include "app/window_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(new lotdraw::app::WindowStyle);
    QApplication::setApplicationName(QStringLiteral("Жеребьевка"));
    lotdraw::app::installRussianTranslation(app);
    // Declared outside the try block because the form's destructor and the catch handler both
    // still use it.
    lotdraw::app::WidgetUi ui;
    try {
        lotdraw::app::TMainForm form(ui);
        ui.setParent(&form);
        form.show();
        form.activateWindow(); // the store opens when the window first takes the focus
        app.exec();
        // The form is destroyed at the end of this block while ui lives on.
        ui.setParent(nullptr);
    } catch (const std::exception &e) {
        const auto *error = dynamic_cast<const lotdraw::Error *>(&e);
        ui.showError(error ? error->message() : QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
