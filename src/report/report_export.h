#pragma once

#include "report/report_page.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;
class QPrinter;

// The writers behind Report's exports and printing. `step` is told the number of each page
// (from 1) before it is written and gives false to stop.
namespace lotdraw::report {

using PageStep = std::function<bool(int page)>;

// An RTF document of the pages, in pieces to be written one after another, or none when `step`
// stopped it. Text objects become RTF text in frames at their places; lines, shapes, and the
// frames and fills of texts and pictures become drawing objects, so that they stay lines at any
// scale; pictures become JPEG pictures (quality 100) on white.
QByteArrayList rtfDocument(const std::vector<Page> &pages, const QString &author,
                           const PageStep &step);

// A PDF of the pages into `device`: vector shapes, selectable text. False when `step` stopped it.
bool writePdf(QIODevice &device, const std::vector<Page> &pages, const QString &title,
              const QString &creator, const PageStep &step);

// Paints pages `from` to `to` (from 1) on the printer, the printer's copies handled by it.
void printPages(QPrinter &printer, const std::vector<Page> &pages, int from, int to);

// A JPEG file of the image through libjpeg, 24-bit colour; alpha is laid on white first.
// Throws lotdraw::Error when libjpeg fails.
QByteArray encodeJpeg(const QImage &image, int quality);

} // namespace lotdraw::report
