#pragma once

#include "report/report_page.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <vector>

class QIODevice;

// The writers behind Report's exports. `step` is told the number of each page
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

// The paper of a page, without margins: the page is painted whole, margins included.
QPageLayout pageLayout(const Page &page);

// A JPEG file of the image through libjpeg, 24-bit colour; alpha is laid on white first.
// Throws lotdraw::Error when libjpeg fails.
QByteArray encodeJpeg(const QImage &image, int quality);

} // namespace lotdraw::report
