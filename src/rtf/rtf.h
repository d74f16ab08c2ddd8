#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

class QTextCharFormat;
class QTextDocument;

// Rich Text Format for QTextDocument: the header text file, the report's rich-text objects and
// the report's RTF export all go through here.
namespace lotdraw::rtf {

// True when the bytes begin (after any whitespace) with the RTF signature "{\rtf".
bool isRtf(const QByteArray &data);

// Replaces the whole content of `doc` with the RTF in `data`, leaving it unmodified and without
// undo history. Never throws and never fails on malformed input: whatever can be read is kept.
void readRtf(const QByteArray &data, QTextDocument &doc);

// The whole content of `doc` as RTF. The same document always gives the same bytes.
QByteArray writeRtf(const QTextDocument &doc);

// Loads a file into `doc`: as RTF, or from its start as unformatted text (UTF-8 when valid,
// else code page 1251) when it is not RTF; says which. Throws lotdraw::Error "Cannot open file
// <name>" or "Failed to Load Stream", with the system's reason on a line of its own below where
// there is one; `doc` is unchanged then.
enum class ReadAs { Rtf, PlainText };
ReadAs loadFile(const QString &fileName, QTextDocument &doc);

// Writes `doc` as RTF to a temporary file beside `fileName` and renames it into place; in a folder
// that takes no new file, over the file itself when it is writable. Throws lotdraw::Error
// "Cannot create file <name>" or "Failed to Save Stream", the system's reason on a line of its
// own below (say "No space left on device"); an existing file is then left whole,
// after a write in place that failed half way too (its old content is put back).
void saveFile(const QString &fileName, const QTextDocument &doc);

// Builds one RTF document out of several pieces of formatted text that share one font table and
// one colour table: the report's RTF export writes every text object of every page through one.
class RtfDocumentWriter {
public:
    // Paragraphs of `doc` as RTF (\pard ... \par groups), adding its fonts and colours to the
    // tables.
    QByteArray body(const QTextDocument &doc);
    // The same with `paragraphWords` (say a frame position and shading) written after every \pard:
    // safer than searching the output, where "\pard" may also stand in escaped text.
    QByteArray body(const QTextDocument &doc, const QByteArray &paragraphWords);
    // One run of text in the given character format, as a group. Only the properties the format
    // sets are written; the rest follow the surrounding text.
    QByteArray text(const QString &text, const QTextCharFormat &format);
    int fontIndex(const QString &family);
    int colorIndex(const QColor &color); // 1 and up; 0 is the automatic colour
    // "{\rtf1\ansi\ansicpg1251\deff0{\fonttbl...}{\colortbl...}" without the closing brace: to be
    // written before the bodies, so made after all of them; the caller closes the document with
    // "}".
    QByteArray header() const;
    // Text escaped for RTF: \, {, } escaped, other characters as \'hh in code page 1251 (the
    // document's) where it has them, else as \uN with "?" for readers without Unicode.
    static QByteArray escape(const QString &text);

private:
    QStringList m_fonts;
    std::vector<QColor> m_colors;
};

} // namespace lotdraw::rtf
