#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace lotdraw::list {

// One participant of a list file.
struct Participant {
    QString fio;
    std::optional<int> place; // nothing when the number is blank

    bool operator==(const Participant &) const = default;
};

// Participant lists in files: tables of any structure with a FIO field, and CSV from
// spreadsheets. The readers read and check the whole file; they throw lotdraw::Error saying why
// a file cannot be taken, and never give back half a list.
class ListFile {
public:
    // A table file: fields matched by name regardless of case; FIO (a character field) is
    // required, PLACE optional (missing or unreadable numbers read 0, blanks stay blank); text
    // decoded by the file's own language byte; records marked deleted are left out.
    static std::vector<Participant> readTable(const QString &path);

    // A CSV file: ";", "," or tab between fields, quoted fields, UTF-8 with or without a
    // byte-order mark or code page 1251, an optional header row, and one column (names, numbered
    // in order) or two (number and name, in either order).
    static std::vector<Participant> readCsv(const QString &path);
    static std::vector<Participant> parseCsv(const QByteArray &bytes);

    // The list as CSV: UTF-8 with a byte-order mark, the header "№;ФИО", one row per participant.
    static QByteArray csvBytes(const std::vector<Participant> &participants);

    // Checks that every name fits the list: at most 35 characters, each storable in code page 866.
    static void check(const std::vector<Participant> &participants);
};

} // namespace lotdraw::list
