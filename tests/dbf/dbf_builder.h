#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// Builds table files byte by byte, so that tests can make good files and every kind of broken one.
namespace dbftest {

struct Field {
    QByteArray name;
    char type = 'C';
    int width = 35;
    int decimals = 0;
};

struct Table {
    quint8 version = 0x03;
    quint8 language = 0x65;
    std::vector<Field> fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 4, 0}};
    std::vector<QByteArray> records; // each without the deletion flag, already padded
    std::vector<bool> deleted;       // per record; missing means live
    bool endMark = true;

    // A record of FIO and PLACE values, padded as the file stores them (FIO in code page 866).
    static QByteArray record(const QString &fio, const QByteArray &place, int placeWidth = 4,
                             int fioWidth = 35);
    QByteArray bytes() const;
    int headerLength() const;
    int recordLength() const;
};

// The usual list: FIO C 35, PLACE N 4, with these names numbered 1..n.
QByteArray listFile(const QStringList &names);

// A list or sheet with teams: FIO C 35, PLACE N 4, TEAM C 30, with these names and teams
// numbered 1..n.
QByteArray teamListFile(const std::vector<std::pair<QString, QString>> &rows);

// A list or sheet with teams and seeds: FIO C 35, PLACE N 4, TEAM C 30, SEED N 2, numbered 1..n;
// a seed of 0 is written blank.
struct SeededRow {
    QString fio;
    QString team;
    int seed = 0;
};
QByteArray seedListFile(const std::vector<SeededRow> &rows);

} // namespace dbftest
