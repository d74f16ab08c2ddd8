// Reads arbitrary bytes as a list table of any structure, as loading a list does.
#include "common/error.h"
#include "list/list_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("save.dbf"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        (void)lotdraw::list::ListFile::readTable(path);
    } catch (const lotdraw::Error &) {
    }
    return 0;
}
