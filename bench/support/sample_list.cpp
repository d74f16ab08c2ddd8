/*
 * Makes participant tables by filling a file that already exists: one function creates an empty
 * table first, the other copies the shipped ones. The generated values depend only on the
 * arguments, so runs are repeatable.
 */
#include "sample_list.h"

#include "common/error.h"
#include "dbf/create_table.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"

#include <QDir>
#include <QFile>

using namespace lotdraw::dbf;

namespace {

// Values lie flat, record after record: name, number and, with `teams`, club, so two records with
// teams make six values.
std::vector<FieldValue> sampleValues(int count, bool teams, int clubs)
{
    const QString names[] = {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Петрова Анна"),
                             QStringLiteral("Сидоренко-Ёлкин Пётр"), QStringLiteral("Ли, Цзин")};
    std::vector<FieldValue> values;
    values.reserve(size_t(count) * (teams ? 3 : 2));
    for (int i = 0; i < count; ++i) {
        values.push_back({names[i % 4] + QLatin1Char(' ') + QString::number(i), std::nullopt});
        // Participant 9998 gets number 9999; from 9999 on the number stays empty.
        values.push_back({QString(), i < 9999 ? std::optional<int>(i + 1) : std::nullopt});
        if (teams) {
            // With 50 clubs participant 53 gets club 3. Without clubs an empty value still holds
            // the place, keeping three per record.
            values.push_back(
                {clubs > 0 ? QStringLiteral("Клуб %1").arg(i % clubs) : QString(), std::nullopt});
        }
    }
    return values;
}

void fill(const QString &path, const std::vector<FieldValue> &values)
{
    DbfTable t;
    participant::bindFields(t);
    t.setTableName(path);
    t.setExclusive(true);
    t.open();
    t.replaceRecords(values);
}

} // namespace

void writeSampleList(const QString &path, int count, bool teams)
{
    createTableFile(path,
                    participant::fileFields(teams ? participant::OptionalFields{participant::kTeam}
                                                  : participant::OptionalFields{}));
    fill(path, sampleValues(count, teams, 50));
}

void writeShippedTables(const QString &dir, int count, int clubs)
{
    const QDir shipped(QStringLiteral(LOTDRAW_SHIPPED_DATA_DIR));
    for (const char *name : {"sort.dbf", "name.dbf"}) {
        const QString to = QDir(dir).filePath(QString::fromLatin1(name));
        // QFile::copy does not overwrite, so an earlier copy must go first.
        QFile::remove(to);
        // The copy takes over the source's permissions, which may be read-only, while name.dbf is
        // written below.
        if (!QFile::copy(shipped.filePath(QString::fromLatin1(name)), to) ||
            !QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner))
            throw lotdraw::Error(QStringLiteral("cannot copy the shipped %1").arg(to));
    }
    fill(QDir(dir).filePath(QStringLiteral("name.dbf")), sampleValues(count, true, clubs));
}
