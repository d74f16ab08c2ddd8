// Reads arbitrary bytes as a list table of any structure, as loading a list does. The file lives
// in memory: nothing touches the disk.
#include "common/error.h"
#include "common/file.h"
#include "list/file/list_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QStringLiteral("/fuzz/save.dbf");
    lotdraw::files::MemoryDisk disk;
    disk.put(path, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        (void)lotdraw::list::ListFile::readTable(path);
    } catch (const lotdraw::Error &) {
    }
    return 0;
}
