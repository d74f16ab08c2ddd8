// Feeds arbitrary bytes to the RTF reader. Besides crashes, hangs and leaks it checks that what
// the writer makes of the result reads back to the same bytes.
#include "rtf/rtf.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    lotdraw::rtf::isRtf(input);
    QTextDocument doc;
    lotdraw::rtf::readRtf(input, doc);
    const QByteArray first = lotdraw::rtf::writeRtf(doc);
    QTextDocument back;
    lotdraw::rtf::readRtf(first, back);
    const QByteArray second = lotdraw::rtf::writeRtf(back);
    if (first != second) {
        std::fprintf(stderr, "writer output does not read back:\n%s\n---\n%s\n", first.constData(),
                     second.constData());
        std::abort();
    }
    return 0;
}
