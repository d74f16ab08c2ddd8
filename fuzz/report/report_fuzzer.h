#pragma once

#include "report/report_page.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdlib>
#include <vector>

// Fonts and text layout need a GUI application; the offscreen platform needs no display.
inline void startFuzzApplication()
{
    static int argc = 1;
    static char name[] = "fuzzer";
    static char *argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
}

// Lays out the whole of every rich text, as far as the report would ever lay it out: painting
// lays out only what the page shows.
inline void layOutRichText(const std::vector<lotdraw::report::Page> &pages)
{
    for (const auto &page : pages)
        for (const auto &object : page.objects)
            if (const auto *r = std::get_if<lotdraw::report::RichTextObject>(&object);
                r && r->document)
                r->document->documentLayout()->documentSize();
}

// Fontconfig keeps its caches until the process ends; they are not the report's leaks.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
