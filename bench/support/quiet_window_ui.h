#pragma once

#include "app/window_ui.h"
#include "quiet_ui.h"

#include <QString>
#include <cstdio>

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
