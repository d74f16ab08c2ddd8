#pragma once

namespace lotdraw::app {

// The icons as a screen of ordinary scale shows them, drawn from their SVG when the program was
// built (by tools/draw_icons): a square of `size` pixels, premultiplied ARGB, row after row.
struct DrawnIcon {
    const char *path; // the SVG's resource path
    int size;
    const unsigned int *pixels;
};

extern const DrawnIcon kDrawnIcons[];
extern const int kDrawnIconCount;

} // namespace lotdraw::app
