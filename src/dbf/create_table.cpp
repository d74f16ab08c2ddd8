/*
 * Builds an empty table in memory, a header for zero records and the end-of-file mark, and writes
 * it as one whole file.
 */
#include "dbf/create_table.h"

#include "common/file.h"

#include <QElapsedTimer>

namespace lotdraw::dbf {

QDate io::today()
{
    static QElapsedTimer since;
    static QDate date;
    // The date returned may be up to 1000 ms old, even just past midnight.
    if (!since.isValid() || since.elapsed() > 1000) {
        date = QDate::currentDate();
        since.start();
    }
    return date;
}

void createTableFile(const QString &path, const std::vector<FieldDescriptor> &fields)
{
    const TableHeader h = makeHeader(fields);
    QByteArray bytes = h.bytesFor(0, io::today(), kVersionDbase3, kLanguageCp866);
    bytes.append(kEndOfFile);
    files::writeFile(path, bytes, files::Texts());
}

} // namespace lotdraw::dbf
