// Reads arbitrary bytes as a CSV list, as loading a list does, and writes what it took back out;
// and holds the quick reader of the program's own files, whole and in pieces, to what the general
// reader gives.
#include "common/error.h"
#include "list/file/csv_readers.h"
#include "list/file/list_file.h"

#include <cstddef>
#include <cstdint>

using lotdraw::list::ListFile;
using lotdraw::list::Participants;

namespace {

// Whatever the quick reader takes, the general one takes alike.
void compareReaders(QByteArrayView bytes)
{
    const QByteArrayView bom("\xEF\xBB\xBF");
    const bool marked = bytes.startsWith(bom);
    const QByteArrayView text = marked ? bytes.sliced(bom.size()) : bytes;
    const std::optional<Participants> quick = lotdraw::list::readOwnCsv(text);
    // Read in pieces, as a file is, it gives the same.
    lotdraw::list::OwnCsvReader pieces(text.size());
    bool taken = true;
    for (qsizetype at = 0; at < text.size() && taken; at += 7)
        taken = pieces.take(text.sliced(at, std::min<qsizetype>(7, text.size() - at)));
    const std::optional<Participants> inPieces = taken ? pieces.finish() : std::nullopt;
    if (inPieces.has_value() != quick.has_value() || (quick && *inPieces != *quick))
        __builtin_trap();
    if (!quick)
        return;
    try {
        if (lotdraw::list::readAnyCsv(text, marked) != *quick)
            __builtin_trap();
    } catch (const lotdraw::Error &) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    compareReaders(bytes);
    try {
        const Participants read = ListFile::parseCsv(bytes);
        // Whatever was taken survives its own CSV, but for rows of neither name nor number nor
        // team nor seed, which a spreadsheet's blank lines also give and the reader leaves out.
        // Without the teams and seeds, the rest survives the two columns.
        Participants kept;
        Participants names;
        for (qsizetype i = 0; i < read.size(); ++i) {
            if (!read.name(i).isEmpty() || read.place(i) || !read.storedTeam(i).isEmpty() ||
                read.seed(i)) {
                kept.append(read.storedName(i), read.place(i));
                kept.appendTeam(read.storedTeam(i));
                kept.appendSeed(read.seed(i));
            }
            if (!read.name(i).isEmpty() || read.place(i))
                names.append(read.storedName(i), read.place(i));
        }
        const QByteArray all =
            ListFile::csvBytes(kept, ListFile::Teams::With, ListFile::Seeds::With);
        if (ListFile::parseCsv(all) != kept)
            __builtin_trap();
        if (ListFile::parseCsv(ListFile::csvBytes(names)) != names)
            __builtin_trap();
    } catch (const lotdraw::Error &) {
    }
    return 0;
}
