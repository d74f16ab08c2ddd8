#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <memory>
#include <unordered_map>

// What the RTF reader and writer share.
namespace lotdraw::rtf {

// Qt keeps lengths in logical pixels at 96 dpi; RTF counts twips (1/1440 inch).
constexpr double kTwipsPerPixel = 15.0;
// Lengths are kept within 22 inches, font sizes within what word processors offer (1638 pt), on
// reading and on writing alike, so that what is written reads back the same.
constexpr int kMaxTwips = 31680;
constexpr int kMaxHalfPoints = 3276;

// Code pages at the RTF boundary. Every conversion goes through Qt's converters (ICU); the only
// table here is the one RTF itself defines, from \fcharset numbers to Windows code pages.

// The Windows code page of an RTF \fcharset, or 0 when the charset says "the document's default"
// (or is not known).
int codePageOfCharset(int charset);

// The code page 1251 byte for a UTF-16 unit, or 0 when code page 1251 has no such character.
// Built once from Qt's decoder, so it is exact (no best-fit guesses).
unsigned char cp1251Byte(char16_t unit);

// A font name as both the reader and the writer keep it: no control or separator characters,
// no surrounding spaces.
QString cleanFontName(QStringView name);

// Decoders by Windows code page number, created on first use. An unknown code page falls back to
// 1252, the RTF default.
class Decoders {
public:
    QString decode(int codePage, const QByteArray &bytes);

private:
    QStringDecoder &decoder(int codePage);

    std::unordered_map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    int m_lastPage = -1;
    QStringDecoder *m_last = nullptr;
};

} // namespace lotdraw::rtf
