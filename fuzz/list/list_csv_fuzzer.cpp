// Reads arbitrary bytes as a CSV list, as loading a list does, and writes what it took back out.
#include "common/error.h"
#include "list/list_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using lotdraw::list::ListFile;
    try {
        auto participants =
            ListFile::parseCsv(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        // Whatever was taken survives its own CSV, but for rows of neither name nor number, which
        // a spreadsheet's blank lines also give and the reader leaves out.
        std::erase_if(participants, [](const auto &p) { return p.fio.isEmpty() && !p.place; });
        if (ListFile::parseCsv(ListFile::csvBytes(participants)) != participants)
            __builtin_trap();
    } catch (const lotdraw::Error &) {
    }
    return 0;
}
