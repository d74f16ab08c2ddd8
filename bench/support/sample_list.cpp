/*
 * Creates a table file and fills it with made-up participants, the same for the same arguments.
 * The values form one flat list, record after record, in the order of the bound fields, and
 * replace the table's records in a single call.
 */
#include "sample_list.h"

#include "dbf/dbf_io.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"

using namespace lotdraw::dbf;

void writeSampleList(const QString &path, int count, bool teams)
{
    const QString names[] = {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Петрова Анна"),
                             QStringLiteral("Сидоренко-Ёлкин Пётр"), QStringLiteral("Ли, Цзин")};
    std::vector<FieldValue> values;
    values.reserve(size_t(count) * (teams ? 3 : 2));
    for (int i = 0; i < count; ++i) {
        values.push_back({names[i % 4] + QLatin1Char(' ') + QString::number(i), std::nullopt});
        // Numbers run from 1 to 9999; from i = 9999 on the field is left null.
        values.push_back({QString(), i < 9999 ? std::optional<int>(i + 1) : std::nullopt});
        if (teams)
            values.push_back({QStringLiteral("Клуб %1").arg(i % 50), std::nullopt});
    }
    createTableFile(path, participant::fileFields(teams ? participant::Team::With
                                                        : participant::Team::Without));
    DbfTable t;
    participant::bindFields(t);
    t.setTableName(path);
    t.setExclusive(true);
    t.open();
    t.replaceRecords(values);
}
