#include "rtf/rtf_internal.h"

#include <QByteArrayList>
#include <array>

namespace lotdraw::rtf {

int codePageOfCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252; // ANSI
    case 2:
        return 1252; // Symbol: the glyphs are the font's business
    case 77:
        return 10000; // Mac Roman
    case 78:
        return 10001; // Mac Japanese
    case 79:
        return 10003; // Mac Korean
    case 80:
        return 10008; // Mac Chinese (simplified)
    case 81:
        return 10002; // Mac Chinese (traditional)
    case 83:
        return 10005; // Mac Hebrew
    case 84:
        return 10004; // Mac Arabic
    case 85:
        return 10006; // Mac Greek
    case 86:
        return 10081; // Mac Turkish
    case 87:
        return 10021; // Mac Thai
    case 88:
        return 10029; // Mac Central European
    case 89:
        return 10007; // Mac Cyrillic
    case 128:
        return 932; // Shift JIS
    case 129:
        return 949; // Hangul
    case 130:
        return 1361; // Johab
    case 134:
        return 936; // GB2312
    case 136:
        return 950; // Big5
    case 161:
        return 1253; // Greek
    case 162:
        return 1254; // Turkish
    case 163:
        return 1258; // Vietnamese
    case 177:
        return 1255; // Hebrew
    case 178:
        return 1256; // Arabic
    case 186:
        return 1257; // Baltic
    case 204:
        return 1251; // Cyrillic
    case 222:
        return 874; // Thai
    case 238:
        return 1250; // Eastern European
    case 254:
        return 437; // PC 437
    case 255:
        return 850; // OEM
    default:
        return 0; // 1 (default charset) and anything unknown
    }
}

namespace {

// The ICU names to try for a Windows code page number.
QByteArrayList converterNames(int codePage)
{
    switch (codePage) {
    case 932:
        return {"Shift_JIS"};
    case 936:
        return {"GBK"};
    case 949:
        return {"windows-949"};
    case 950:
        return {"Big5"};
    case 1361:
        return {"windows-1361", "ibm-1363"};
    case 10000:
        return {"macintosh"};
    case 10007:
        return {"x-mac-cyrillic"};
    case 20866:
        return {"KOI8-R"};
    case 21866:
        return {"KOI8-U"};
    case 65001:
        return {"UTF-8"};
    default:
        break;
    }
    if (codePage >= 28591 && codePage <= 28605)
        return {"ISO-8859-" + QByteArray::number(codePage - 28590)};
    const QByteArray n = QByteArray::number(codePage);
    return {"windows-" + n, "IBM" + n, "cp" + n, "x-mac-" + n};
}

} // namespace

unsigned char cp1251Byte(char16_t unit)
{
    static const std::array<unsigned char, 65536> table = [] {
        std::array<unsigned char, 65536> t{};
        for (int b = 0; b < 128; ++b)
            t[b] = static_cast<unsigned char>(b);
        QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
        for (int b = 128; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString s = decoder.decode(QByteArrayView(&byte, 1));
            // Bytes the code page leaves undefined decode to a replacement or a C1 control.
            if (s.size() == 1 && s[0] != QChar::ReplacementCharacter && s[0].unicode() >= 0xA0)
                t[s[0].unicode()] = static_cast<unsigned char>(b);
        }
        return t;
    }();
    return table[unit];
}

QString cleanFontName(QStringView name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u != 0x7F && u != 0x2028 && u != 0x2029 && u != 0xFDD0 && u != 0xFDD1 &&
            u != QChar::ObjectReplacementCharacter)
            out += c;
    }
    return out.trimmed();
}

QStringDecoder &Decoders::decoder(int codePage)
{
    if (codePage == m_lastPage)
        return *m_last;
    auto it = m_decoders.find(codePage);
    if (it == m_decoders.end()) {
        std::unique_ptr<QStringDecoder> d;
        for (const QByteArray &name : converterNames(codePage)) {
            d = std::make_unique<QStringDecoder>(name.constData(),
                                                 QStringConverter::Flag::Stateless);
            if (d->isValid())
                break;
        }
        if (!d || !d->isValid())
            d = std::make_unique<QStringDecoder>("windows-1252", QStringConverter::Flag::Stateless);
        if (!d->isValid())
            d = std::make_unique<QStringDecoder>(QStringConverter::Latin1,
                                                 QStringConverter::Flag::Stateless);
        it = m_decoders.emplace(codePage, std::move(d)).first;
    }
    m_lastPage = codePage;
    m_last = it->second.get();
    return *m_last;
}

QString Decoders::decode(int codePage, const QByteArray &bytes)
{
    // Pure ASCII reads the same in every code page RTF uses; skip the converter for it.
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    return decoder(codePage).decode(bytes);
}

} // namespace lotdraw::rtf
