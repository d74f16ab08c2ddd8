#pragma once

#include "app/main_form.h"
#include "app/window_ui.h"
#include "quiet_ui.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <cstdio>
#include <memory>

// The window's boxes for benchmarks, as QuietUi answers them; an error box is a failure and goes
// to the error output, a confirmation is refused.
class QuietWindowUi : public QuietUi<lotdraw::app::WindowUi> {
public:
    void showError(const QString &message) override
    {
        ++messages;
        failed = true;
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
    }
    bool confirm(const QString &text) override
    {
        ++questions;
        note(text);
        return false;
    }
};

// The window over the program folder `dir`, shown and active, as the operator meets it.
inline std::unique_ptr<lotdraw::app::TMainForm> showWindow(lotdraw::app::WindowUi &ui,
                                                           const QString &dir)
{
    auto form = std::make_unique<lotdraw::app::TMainForm>(ui);
    form->store().setExecutableDirForTesting(dir);
    form->show();
    QApplication::setActiveWindow(form.get());
    if (!QTest::qWaitForWindowActive(form.get()))
        std::fprintf(stderr, "the window did not become active\n");
    return form;
}
