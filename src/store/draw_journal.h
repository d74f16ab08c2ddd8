#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace lotdraw::store {

class Store;

// The journal of draws, "draws.csv" in the program's folder beside the tables: every draw the
// program made, numbered from 1 since the journal began, so that a sheet drawn again until
// someone liked it shows. UTF-8, fields separated by ";" and quoted where they hold one, CR LF
// after each line; a first line of titles, then one line per participant a draw placed:
//
//     Жеребьевка;Дата и время;Мест;Место;ФИО;Команда;Посев
//     3;01.01.2027 10:15:42;8;5;Иванов;Динамо;1
//
// the draw's number, its date and time, the places of its sheet, the place, the name as the list
// holds it, the team and the seed (empty for none). The journal is written as the tables are:
// a new file beside it, renamed over it, so that it never holds part of a line or of a draw.

inline const QString kJournalFile = QStringLiteral("draws.csv");

// One participant a draw placed.
struct DrawnPlace {
    int place = 0;
    QString name;
    QString team;
    int seed = 0; // 0 for none
};

struct JournalDraw {
    int number = 0;
    QDateTime when;
    int places = 0;
    std::vector<DrawnPlace> placed;
};

// The journal's file for this store: in the folder the tables are opened from.
QString journalPath(const Store &store);

// Appends a draw and returns its number: one past the highest the journal holds, 1 for a new
// journal. Lines it cannot read stay as they are and count for nothing. Throws lotdraw::Error
// when the file cannot be read or written; the journal is then as it was.
int appendDraw(const QString &path, const QDateTime &when, int places,
               const std::vector<DrawnPlace> &placed);

// The draws the journal holds, in its order, each with its lines; lines it cannot read are passed
// over. Nothing when there is no journal. Throws lotdraw::Error when it cannot be read.
std::vector<JournalDraw> readJournal(const QString &path);

// "Жеребьевка №k от ДД.ММ.ГГГГ ЧЧ:ММ".
QString drawTitle(const JournalDraw &draw);

// The draw that filled the sheet whose places hold `names` (place 1 first): the last one of the
// journal made on a sheet of as many places whose every participant still stands in its place.
// Nothing when none does (the sheet was built anew, changed by hand since, or never drawn).
std::optional<JournalDraw> drawOnSheet(const std::vector<JournalDraw> &journal,
                                       const std::vector<QString> &names);

} // namespace lotdraw::store
