#include "sample_list.h"

#include "dbf/dbf_io.h"
#include "dbf/dbf_table.h"

using namespace lotdraw::dbf;

void writeSampleList(const QString &path, int count)
{
    const QString names[] = {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("Петрова Анна"),
                             QStringLiteral("Сидоренко-Ёлкин Пётр"), QStringLiteral("Ли, Цзин")};
    std::vector<FieldValue> values;
    values.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        values.push_back({names[i % 4] + QLatin1Char(' ') + QString::number(i), std::nullopt});
        values.push_back({QString(), i < 9999 ? std::optional<int>(i + 1) : std::nullopt});
    }
    createTableFile(
        path, {{QStringLiteral("FIO"), 'C', 35, 0, 0}, {QStringLiteral("PLACE"), 'N', 4, 0, 0}});
    DbfTable t;
    t.addField({QStringLiteral("FIO"), FieldKind::String, 35, false});
    t.addField({QStringLiteral("PLACE"), FieldKind::SmallInt, 0, true});
    t.setTableName(path);
    t.setExclusive(true);
    t.open();
    t.replaceRecords(values);
}
