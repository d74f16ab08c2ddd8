// Opens arbitrary bytes as the participant list and walks every record, as the program does.
#include "common/error.h"
#include "dbf/dbf_table.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("name.dbf"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    lotdraw::dbf::DbfTable t;
    t.addField({QStringLiteral("FIO"), lotdraw::dbf::FieldKind::String, 35, false});
    t.addField({QStringLiteral("PLACE"), lotdraw::dbf::FieldKind::SmallInt, 0, true});
    t.setTableName(path);
    t.setExclusive(true);
    try {
        t.open();
        for (int r = 0; r < t.rowCount(); ++r) {
            t.rowText(r, 0);
            t.rowText(r, 1);
        }
        t.goTop();
        while (!t.eof()) {
            (void)t.fieldInt(QStringLiteral("PLACE"));
            t.skip(1);
        }
        if (t.recordCount() > 0) {
            t.edit();
            t.setFieldText(QStringLiteral("FIO"), QStringLiteral("x"));
            t.post();
        }
        t.packAndRenumber(QStringLiteral("PLACE"));
    } catch (const lotdraw::Error &) {
    }
    return 0;
}
