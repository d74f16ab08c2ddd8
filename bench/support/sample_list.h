#pragma once

#include <QString>

// The list the benchmarks measure: `count` participants with Cyrillic names, numbered as far as
// a 4-wide number field goes (9999), written as a new table at `path`; with `teams`, the table
// has the team field and every participant one of 50 clubs.
void writeSampleList(const QString &path, int count, bool teams = false);

// The program's own tables as they ship (sort.dbf and name.dbf, with the team field), copied
// into `dir`; name.dbf then gets `count` participants as writeSampleList gives them, through the
// table's own write, participant i in club i mod `clubs` (none without clubs).
void writeShippedTables(const QString &dir, int count, int clubs = 0);
