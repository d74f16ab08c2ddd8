#include "list/file/list_file.h"

#include "common/error.h"
#include "common/file.h"
#include "list/file/csv_readers.h"

namespace lotdraw::list {

Participants ListFile::readCsv(const QString &path, int largestNumber)
{
    const QByteArray bytes = files::readFile(path, files::Texts());
    try {
        return parseCsv(bytes, largestNumber);
    } catch (const Error &e) {
        throw Error(QStringLiteral("Файл %1: %2").arg(path, e.message()));
    }
}

Participants ListFile::parseCsv(QByteArrayView input, int largestNumber)
{
    QByteArrayView bytes = input;
    const QByteArrayView bom("\xEF\xBB\xBF");
    const bool marked = bytes.startsWith(bom);
    if (marked)
        bytes = bytes.sliced(bom.size());
    if (std::optional<Participants> own = readOwnCsv(bytes))
        return std::move(*own);
    return readAnyCsv(bytes, marked, largestNumber);
}

} // namespace lotdraw::list
