/*
 * Writes table bytes, either at an offset of an open file or as a whole new file that takes its
 * name only on commit. Both ways draw on one shared write budget, so that a test can make the disk
 * fail at a chosen byte. New tables are built in memory and take the whole-file way.
 */
#include "dbf/dbf_io.h"

#include "common/error.h"
#include "common/os_file.h"
#include "dbf/dbf_table.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

namespace lotdraw::dbf {

namespace {
// Bytes that may still be written; negative means no limit, and at zero every write that is not
// empty fails.
qint64 g_writeBudget = -1;
} // namespace

void faults::failWritesAfter(qint64 bytes)
{
    g_writeBudget = bytes;
}

namespace {
// Takes `size` bytes of the write budget; false when the budget runs out (a failing disk).
bool spend(qint64 size, qint64 *allowed)
{
    *allowed = size;
    if (g_writeBudget < 0)
        return true;
    // With 10 bytes left, a write of 16 is allowed 10 and reported as failed, and the budget drops
    // to 0.
    if (size > g_writeBudget) {
        *allowed = g_writeBudget;
        g_writeBudget = 0;
        return false;
    }
    g_writeBudget -= size;
    return true;
}
} // namespace

bool io::writeAt(QFile &file, qint64 offset, const QByteArray &bytes)
{
    qint64 allowed = 0;
    const bool whole = spend(bytes.size(), &allowed);
    // The write stands first in the condition so that the allowed part reaches the file even when
    // the budget ran out, as on a disk that fills half way.
    return os::writeAt(file, offset, bytes.constData(), allowed) && whole;
}

QDate io::today()
{
    static QElapsedTimer since;
    static QDate date;
    if (!since.isValid() || since.elapsed() > 1000) {
        date = QDate::currentDate();
        since.start();
    }
    return date;
}

bool io::write(QIODevice &device, const QByteArray &bytes)
{
    if (g_writeBudget >= 0) {
        if (bytes.size() > g_writeBudget) {
            device.write(bytes.constData(), g_writeBudget);
            g_writeBudget = 0;
            return false;
        }
        g_writeBudget -= bytes.size();
    }
    return device.write(bytes) == bytes.size();
}

void io::writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Не удалось создать файл %1: %2").arg(path, file.errorString()));
    if (!write(file, bytes)) {
        // A write cut short by the budget may leave no error on the device, hence the text of its
        // own.
        const QString reason = file.error() != QFileDevice::NoError
                                   ? file.errorString()
                                   : QStringLiteral("ошибка записи");
        file.cancelWriting();
        throw Error(QStringLiteral("Не удалось записать файл %1: %2").arg(path, reason));
    }
    if (!file.commit())
        throw Error(
            QStringLiteral("Не удалось записать файл %1: %2").arg(path, file.errorString()));
}

} // namespace lotdraw::dbf

namespace lotdraw::dbf {

void createTableFile(const QString &path, const std::vector<FieldDescriptor> &fields)
{
    const TableHeader h = makeHeader(fields);
    QByteArray bytes = h.bytesFor(0, io::today(), kVersionDbase3, kLanguageCp866);
    bytes.append(kEndOfFile);
    io::writeWholeFile(path, bytes);
}

} // namespace lotdraw::dbf
