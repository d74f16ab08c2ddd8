// Opens arbitrary bytes as the participant list and walks every record, as the program does, then
// edits, deletes and renumbers. The file lives in memory: nothing touches the disk.
#include "common/error.h"
#include "common/file.h"
#include "dbf/dbf_table.h"
#include "dbf/table_snapshot.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QStringLiteral("/fuzz/name.dbf");
    lotdraw::files::MemoryDisk disk;
    disk.put(path, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    lotdraw::dbf::DbfTable t;
    t.addField({QStringLiteral("FIO"), lotdraw::dbf::FieldKind::String, 35, false});
    t.addField({QStringLiteral("PLACE"), lotdraw::dbf::FieldKind::SmallInt, 0, true});
    t.setTableName(path);
    t.setExclusive(true);
    t.afterDelete = [](lotdraw::dbf::DbfTable &table) {
        table.packAndRenumber(QStringLiteral("PLACE"));
    };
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
            t.go(t.recordCount());
            t.deleteRecord();
        }
        t.append();
        t.setFieldText(QStringLiteral("FIO"), QStringLiteral("y"));
        t.post();
        // Loaded back into itself, as loading a list of the list's own kind copies records.
        const auto snapshot = lotdraw::dbf::TableSnapshot::read(path);
        if (snapshot.isCp866() && t.holdsRecordsOf(snapshot.header()))
            t.replaceRecords(snapshot);
        const int records = t.recordCount();
        const int marked = t.markedCount();
        t.close();
        // What was written opens again as it was left.
        t.open();
        if (t.recordCount() != records || t.markedCount() != marked)
            __builtin_trap();
    } catch (const lotdraw::Error &) {
    }
    return 0;
}
