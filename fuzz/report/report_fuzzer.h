#pragma once

#include <QGuiApplication>
#include <cstdlib>

// Fonts and text layout need a GUI application; the offscreen platform needs no display.
inline void startFuzzApplication()
{
    static int argc = 1;
    static char name[] = "fuzzer";
    static char *argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
}
