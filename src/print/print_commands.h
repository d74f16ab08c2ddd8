#pragma once

#include "report/report.h"
#include "store/store.h"
#include "store/ui.h"

#include <QString>
#include <QVariant>

namespace lotdraw::print {

// The template for a sheet of this many places: that of the sheet size of that many
// (store/sheet_sizes.h), and for a count that no size has, that of the size kept for other
// counts. A bare name: it is looked up in the current directory.
QString templateFor(int recordCount);

// The print command. Counts the sheet's places into PlaceCount, loads the template for that count
// from the current directory, prepares the report once, shows the modal preview and, once it is
// closed, runs the store cycle.
//
// A missing template changes nothing: the report prepares the template it held (with today's
// values), or, when none was ever loaded, has no pages and opens nothing. A file the engine cannot
// read shows the engine's box and the command goes on with what the report held. A value that
// cannot be calculated shows the engine's box and no preview opens. The store cycle runs in all
// these cases. A template that exists but cannot be read throws lotdraw::Error
// "Cannot open file <name>" before anything is prepared, and the store stays open without a cycle.
// Errors of the store cycle are thrown.
void printSheet(store::Store &store, store::Ui &ui, report::Report &report);

// Installs reportValue as the report's value handler, as the window has it (the window's
// frReport1GetValue). The window, the tests and the benchmarks all wire the report's values
// through this one function.
void installReportValues(store::Store &store, report::Report &report);

// The report's values.
//
// "F" followed by a label of the next one or two characters (further characters are ignored):
// the label read as a number x with the syntax of the default locale (QLocale()); when the sheet
// has at least x records, record x cut to a whole number becomes the sheet's current record (a
// pending edit of a place is written first) and the value is the label, ": " and its name; when
// the sheet has fewer records, is closed, or x is below 1, a single blank. A label that does not
// read as a number throws lotdraw::Error "'<label>' is not a valid floating point value".
//
// "T" followed by a label read as for "F": the team of that place, when the sheet holds teams;
// a single blank when the place has no team, the sheet holds no teams or has fewer records, or x
// is below 1. A label that does not read as a number leaves the name to the report (its TIME).
//
// "N1": the header text, every line followed by CR LF, a last empty line left out, so that an
// empty editor gives an empty (but valid) text. Paragraph ends and the line breaks typed inside a
// paragraph (Shift+Enter) end a line; the editor's wrapping of long lines does not.
//
// Names are compared exactly, letter case included; any other name leaves `value` untouched.
void reportValue(store::Store &store, const QString &name, QVariant &value);

} // namespace lotdraw::print
