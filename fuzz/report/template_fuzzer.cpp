// Reads bytes as a report template and, when they are one, paints its pages small.
#include "report/page_painter.h"
#include "report/report_file.h"
#include "report_fuzzer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    startFuzzApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const lotdraw::report::ReadResult result = lotdraw::report::readTemplate(bytes);
    if (result.ok)
        for (const auto &page : result.pages)
            lotdraw::report::renderPage(page, 4);
    return 0;
}
