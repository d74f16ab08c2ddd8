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

// Fontconfig keeps its caches until the process ends; they are not the report's leaks.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
