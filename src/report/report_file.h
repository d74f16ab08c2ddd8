#pragma once

#include "report/report_page.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The two files of the report engine, both UTF-8 XML (docs/report-formats.md): the template
// (".frf", root element "lotdraw-template") and the prepared report (".frp", root element
// "lotdraw-prepared-report"). Both describe pages of objects; a prepared report's texts are final.
namespace lotdraw::report {

struct ReadResult {
    bool ok = false;
    std::vector<Page> pages;
    // Element names of object kinds that this engine does not know, in order of first
    // appearance; the read fails when there is any.
    QStringList unknownKinds;
    // What was wrong, with the line, for the template's author (never shown in a box).
    QString error;
};

// Largest file that either reader takes.
constexpr qint64 maxFileSize = 64 * 1024 * 1024;

// Neither reader throws; they accept nothing half: on any fault the result is not ok.
ReadResult readTemplate(const QByteArray &data);
ReadResult readPrepared(const QByteArray &data);

QByteArray writeTemplate(const std::vector<Page> &pages);
QByteArray writePrepared(const std::vector<Page> &pages);

} // namespace lotdraw::report
