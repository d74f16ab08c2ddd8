#pragma once

#include <span>

namespace lotdraw::store {

// A size of the draw sheet: how many places a build makes, the tool bar button that builds it and
// the template that prints it. The rows come from sheet_sizes.json beside this file, which the
// template generator (tools/report/make_templates.py) reads too, so that a size is one row there.
struct SheetSize {
    int places;
    const char *button;       // the tool bar button's object name
    const char *icon;         // the button's picture, data/icons/<icon>.svg
    const char *hint;         // the button's hint, UTF-8
    bool shown;               // offered on the tool bar; a hidden button is there all the same
    const char *templateFile; // a bare name, looked up in the current directory
};

// Every size, in the order of their buttons on the tool bar.
std::span<const SheetSize> sheetSizes();

// The size of this many places, or nullptr when no size has that many.
const SheetSize *sheetSizeOf(int places);

// The size whose template prints a sheet of a number of places that no size has.
const SheetSize &sheetSizeForOtherCounts();

} // namespace lotdraw::store
