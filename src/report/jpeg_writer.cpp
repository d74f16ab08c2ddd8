/*
 * Turns a picture into JPEG bytes held in memory. encodeJpeg first paints the image onto a white
 * RGB canvas, then compress feeds that canvas to libjpeg row by row, and the finished buffer is
 * copied into a QByteArray. A libjpeg error jumps back into compress, which returns false, and
 * encodeJpeg turns that into an Error.
 */
#include "common/error.h"
#include "report/report_export.h"

#include <QPainter>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace lotdraw::report {

namespace {

struct JpegError {
    // Must stay the first member, because onJpegError casts libjpeg's pointer to it back to the
    // whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}

// Only plain C state lives here, so that the long jump out of libjpeg skips no destructor.
bool compress(const unsigned char *rgb, int width, int height, int stride, int quality,
              unsigned char **out, unsigned long *outSize)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Steps by stride, not by width times 3, because QImage pads its rows to four bytes: a
        // width of 5 has 15 bytes of pixels in a row of 16.
        JSAMPROW row =
            const_cast<JSAMPROW>(rgb + std::size_t(info.next_scanline) * std::size_t(stride));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

QByteArray encodeJpeg(const QImage &image, int quality)
{
    if (image.isNull())
        throw Error(QStringLiteral("Cannot write an empty picture"));
    // JPEG has no transparency, so see-through parts let this white show.
    QImage rgb(image.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        QPainter painter(&rgb);
        painter.drawImage(0, 0, image);
    }
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    const bool ok = compress(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                             quality, &out, &outSize);
    QByteArray data;
    if (ok && out)
        data = QByteArray(reinterpret_cast<const char *>(out), qsizetype(outSize));
    // libjpeg allocated the buffer with malloc; data already holds its own copy.
    std::free(out);
    if (!ok || data.isEmpty())
        throw Error(QStringLiteral("Cannot write a JPEG picture"));
    return data;
}

} // namespace lotdraw::report
