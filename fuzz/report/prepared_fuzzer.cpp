// Reads bytes as a prepared report and, when they are one, writes it back, lays out its rich text
// and paints it small.
#include "report/page_painter.h"
#include "report/report_file.h"
#include "report_fuzzer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const lotdraw::report::ReadResult result = lotdraw::report::readPrepared(bytes);
    if (!result.ok)
        return 0;
    // What was read writes back into a file that reads again.
    const auto again = lotdraw::report::readPrepared(lotdraw::report::writePrepared(result.pages));
    if (!again.ok) {
        std::fprintf(stderr, "written back, it does not read: %s\n", qPrintable(again.error));
        std::abort();
    }
    layOutRichText(result.pages);
    for (const auto &page : result.pages)
        lotdraw::report::renderPage(page, 4);
    return 0;
}
