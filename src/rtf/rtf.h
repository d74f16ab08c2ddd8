#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Rich Text Format for QTextDocument: the header text file, the report's rich-text objects and
// the report's RTF export all go through here.
namespace lotdraw::rtf {

// True when the bytes begin (after any whitespace) with the RTF signature "{\rtf".
bool isRtf(const QByteArray &data);

// Replaces the whole content of `doc` with the RTF in `data`. Never throws and never fails on
// malformed input: whatever can be read is kept.
void readRtf(const QByteArray &data, QTextDocument &doc);

// The whole content of `doc` as RTF. The same document always gives the same bytes.
QByteArray writeRtf(const QTextDocument &doc);

// Loads a file into `doc`: as RTF, or from its start as unformatted text (UTF-8 when valid,
// else code page 1251) when it is not RTF. Throws lotdraw::Error "Cannot open file <name>" or
// "Failed to Load Stream"; `doc` is unchanged then.
void loadFile(const QString &fileName, QTextDocument &doc);

// Writes `doc` as RTF to a temporary file beside `fileName` and renames it into place. Throws
// lotdraw::Error "Cannot create file <name>" or "Failed to Save Stream"; an existing file is then
// left whole.
void saveFile(const QString &fileName, const QTextDocument &doc);

} // namespace lotdraw::rtf
