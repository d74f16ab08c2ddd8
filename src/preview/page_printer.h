#pragma once

#include "report/report_page.h"

#include <vector>

class QPrinter;

// Printing lives beside the preview: QPrinter belongs to Qt PrintSupport, which brings Qt Widgets
// with it, and the engine stays on QtGui alone.
namespace lotdraw::preview {

// Paints the pages of the printer's page range (all when none is set) on the printer, with its
// copies. Throws lotdraw::Error "Cannot print the report" when the printer cannot be opened.
void printPages(QPrinter &printer, const std::vector<report::Page> &pages);

} // namespace lotdraw::preview
