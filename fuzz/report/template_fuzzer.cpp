// Reads bytes as a report template and, when they are one, lays out its rich text and paints its
// pages small, then prepares it and does the same with the prepared pages.
#include "report/page_painter.h"
#include "report/report.h"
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
    if (!result.ok)
        return 0;
    layOutRichText(result.pages);
    for (const auto &page : result.pages)
        lotdraw::report::renderPage(page, 4);
    // Prepared with a value for every name, as long as a place's.
    lotdraw::report::Report report;
    report.setTemplatePages(result.pages);
    report.setValueHandler([](const QString &name, QVariant &value) {
        value = name + QStringLiteral(": КОНСТАНТИНОПОЛЬСКИЙ-ЗАДУНАЙСКИЙ АЛ.");
    });
    if (report.prepareReport()) {
        layOutRichText(report.preparedPages());
        for (const auto &page : report.preparedPages())
            lotdraw::report::renderPage(page, 4);
    }
    return 0;
}
