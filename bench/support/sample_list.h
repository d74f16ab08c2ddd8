#pragma once

#include <QString>

// The list the benchmarks measure: `count` participants with Cyrillic names, numbered as far as
// a 4-wide number field goes (9999), written as a new table at `path`; with `teams`, the table
// has the team field and every participant one of 50 clubs.
void writeSampleList(const QString &path, int count, bool teams = false);
