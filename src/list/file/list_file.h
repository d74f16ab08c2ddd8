#pragma once

#include "list/file/participants.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <climits>
#include <functional>
#include <optional>

namespace lotdraw::dbf {
class TableSnapshot;
}

namespace lotdraw::list {

// Participant lists in files: tables of any structure with a FIO field, and CSV from
// spreadsheets. The readers read and check the whole file; they throw lotdraw::Error saying why
// a file cannot be taken, and never give back half a list.
class ListFile {
public:
    // A table file: fields matched by name regardless of case; FIO (a character field) is
    // required, PLACE optional (missing or unreadable numbers read 0, blanks stay blank), TEAM
    // optional (a character field of at most kTeamWidth characters in each record), SEED
    // optional (a numeric field: blank, 0 or what is no number is no seed, and a number past 1
    // to kLargestSeed is refused); text decoded by the file's own language byte; records marked
    // deleted are left out. Names of a file in code page 866 are taken over byte for byte, once
    // checked.
    static Participants readTable(const QString &path);
    // The same of a table already read; `path` names it in messages.
    static Participants readTable(const dbf::TableSnapshot &table, const QString &path);

    // A CSV file: ";", "," or tab between fields, quoted fields, UTF-8 with or without a
    // byte-order mark or code page 1251, an optional first row of titles (one that names a
    // known column, "№", "ФИО", "Команда" or "Посев" in any letter case, and holds no number;
    // any other first row is a participant). Under titles that name the names' column, the
    // columns are found by their titles in any order, and those of other titles are left out;
    // numbers (when no column has them) are given in order as far as `largestNumber`. Without
    // such titles the columns go by position: one (names, numbered in order as far as
    // `largestNumber`, blank beyond), two (number and name, in either order) or three (number,
    // name and team). The files the program writes are read in one pass; other shapes take a
    // look more.
    static Participants readCsv(const QString &path, int largestNumber = INT_MAX);
    static Participants parseCsv(QByteArrayView bytes, int largestNumber = INT_MAX);

    // The list as CSV: UTF-8 with a byte-order mark, the header "№;ФИО", one row per participant;
    // with the teams, a column under "Команда", and with the seeds one under "Посев" after it.
    enum class Teams { Without, With };
    enum class Seeds { Without, With };
    static QByteArray csvBytes(const Participants &participants, Teams teams = Teams::Without,
                               Seeds seeds = Seeds::Without);
    // The same into a file at `path`, written a piece at a time and replacing a file there in
    // one step (files::writeFile); throws lotdraw::Error saying why it cannot be written.
    static void writeCsv(const QString &path, const Participants &participants,
                         Teams teams = Teams::Without, Seeds seeds = Seeds::Without);
    // A participant as a list table stores it: name and team in code page 866, storable, as
    // long as a list holds them at most, with or without the blanks or NULs that pad them.
    struct StoredRow {
        QByteArrayView name;
        std::optional<int> place;
        QByteArrayView team;
        std::optional<int> seed; // 1 to kLargestSeed; anything else is none
    };
    // The same of `count` participants that `row(i)` gives, asked for in order on a thread of
    // its own while the rows before are made into CSV and written (the caller's thread waits
    // in this call all the while), without the list held apart. A row's bytes must last until
    // this call returns; what `row` throws is thrown here.
    static void writeCsv(const QString &path, qsizetype count,
                         const std::function<StoredRow(qsizetype)> &row, Teams teams,
                         Seeds seeds = Seeds::Without);
};

} // namespace lotdraw::list
