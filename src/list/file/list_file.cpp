#include "list/file/list_file.h"

#include "common/error.h"
#include "common/file.h"
#include "list/file/csv_readers.h"

#include <QFileInfo>

namespace lotdraw::list {

namespace {

const QByteArrayView kBom("\xEF\xBB\xBF");

// The size of the pieces a file of ours is read in: the rows of one stay in the cache.
constexpr qsizetype kPiece = 1 << 20;

} // namespace

Participants ListFile::readCsv(const QString &path, int largestNumber)
{
    // A file of ours is read a piece at a time, so that the list is all that a long one leaves
    // in memory; any other is read whole, and read again if it turns out to be of another kind.
    OwnCsvReader own(QFileInfo(path).size());
    bool first = true;
    bool ours = true;
    files::readPieces(path, files::Texts(), kPiece, [&](QByteArrayView piece) {
        if (first && piece.startsWith(kBom))
            piece = piece.sliced(kBom.size());
        first = false;
        ours = own.take(piece);
        return ours;
    });
    if (ours) {
        if (std::optional<Participants> list = own.finish())
            return std::move(*list);
    }
    const QByteArray bytes = files::readFile(path, files::Texts());
    const bool marked = bytes.startsWith(kBom);
    try {
        return readAnyCsv(QByteArrayView(bytes).sliced(marked ? kBom.size() : 0), marked,
                          largestNumber);
    } catch (const Error &e) {
        throw Error(QStringLiteral("Файл %1: %2").arg(path, e.message()));
    }
}

Participants ListFile::parseCsv(QByteArrayView input, int largestNumber)
{
    QByteArrayView bytes = input;
    const bool marked = bytes.startsWith(kBom);
    if (marked)
        bytes = bytes.sliced(kBom.size());
    if (std::optional<Participants> own = readOwnCsv(bytes))
        return std::move(*own);
    return readAnyCsv(bytes, marked, largestNumber);
}

} // namespace lotdraw::list
