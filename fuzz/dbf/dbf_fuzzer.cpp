// Opens arbitrary bytes as the participant list and walks every record, as the program does, then
// edits, deletes and renumbers. The file lives in memory: nothing touches the disk.
#include "common/error.h"
#include "common/file.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf/table_snapshot.h"

#include <cstddef>
#include <cstdint>

using lotdraw::dbf::participant::kFio;
using lotdraw::dbf::participant::kPlace;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QStringLiteral("/fuzz/name.dbf");
    lotdraw::files::MemoryDisk disk;
    disk.put(path, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    lotdraw::dbf::DbfTable t;
    lotdraw::dbf::participant::bindFields(t);
    t.setTableName(path);
    t.setExclusive(true);
    t.afterDelete = [](lotdraw::dbf::DbfTable &table) { table.packAndRenumber(kPlace); };
    try {
        t.open();
        for (int r = 0; r < t.rowCount(); ++r) {
            t.rowText(r, 0);
            t.rowText(r, 1);
        }
        t.goTop();
        while (!t.eof()) {
            (void)t.fieldInt(kPlace);
            t.skip(1);
        }
        if (t.recordCount() > 0) {
            t.edit();
            t.setFieldText(kFio, QStringLiteral("x"));
            t.post();
            t.go(t.recordCount());
            t.deleteRecord();
        }
        t.append();
        t.setFieldText(kFio, QStringLiteral("y"));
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
