// Reads arbitrary bytes as a CSV list, as loading a list does, and writes what it took back out.
#include "common/error.h"
#include "list/file/list_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using lotdraw::list::ListFile;
    using lotdraw::list::Participants;
    try {
        const Participants read = ListFile::parseCsv(
            QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
        // Whatever was taken survives its own CSV, but for rows of neither name nor number nor
        // team, which a spreadsheet's blank lines also give and the reader leaves out. Without
        // the teams, the rest survives the two columns.
        Participants kept;
        Participants names;
        for (qsizetype i = 0; i < read.size(); ++i) {
            if (!read.name(i).isEmpty() || read.place(i) || !read.storedTeam(i).isEmpty()) {
                kept.append(read.storedName(i), read.place(i));
                kept.appendTeam(read.storedTeam(i));
            }
            if (!read.name(i).isEmpty() || read.place(i))
                names.append(read.storedName(i), read.place(i));
        }
        if (ListFile::parseCsv(ListFile::csvBytes(kept, ListFile::Teams::With)) != kept)
            __builtin_trap();
        if (ListFile::parseCsv(ListFile::csvBytes(names)) != names)
            __builtin_trap();
    } catch (const lotdraw::Error &) {
    }
    return 0;
}
