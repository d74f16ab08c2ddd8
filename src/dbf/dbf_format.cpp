/*
 * Translates between the bytes of a DBF file and the structures the table layer works with.
 * parseHeader checks a header against the real file size before it returns a TableHeader,
 * makeHeader builds one from field descriptors, and both fill in the field offsets and keep the
 * raw bytes from which bytesFor later derives an updated header. Text goes through 256-entry
 * tables for reading and, for code page 866, 65536-entry tables for writing, each filled once. The
 * check functions look a text up in those tables and throw an Error about the first character that
 * cannot be stored.
 */
#include "dbf/dbf_format.h"

#include "common/error.h"

#include <QStringDecoder>
#include <QtEndian>

namespace lotdraw::dbf {

namespace {

constexpr int kDescriptorSize = 32;
constexpr int kFoxProBlock = 263; // the backlink block of Visual FoxPro tables
constexpr int kMaxFields = 255;

[[noreturn]] void corrupt(const QString &why)
{
    throw Error(QStringLiteral("Повреждённый файл таблицы: %1").arg(why));
}

bool isFoxProVersion(quint8 version)
{
    return version == 0x30 || version == 0x31 || version == 0x32;
}

bool knownVersion(quint8 version)
{
    switch (version) {
    case 0x03: // dBASE III PLUS
    case 0x04: // dBASE IV
    case 0x83: // dBASE III PLUS with memo
    case 0x8B: // dBASE IV with memo (the bound fields are never memo fields)
    case 0xF5: // FoxPro with memo
    case 0x30: // Visual FoxPro
    case 0x31: // Visual FoxPro with autoincrement
        return true;
    default:
        return false;
    }
}

quint16 u16(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray &b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Why a character cannot be stored, as the operator reads it.
[[noreturn]] void refuseCharacter(QChar bad)
{
    // Four hexadecimal digits, padded with zeros: a tab gives U+0009, the euro sign U+20AC.
    const QString code =
        QStringLiteral("U+%1").arg(bad.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    // Tested first because these characters have no visible form to quote; half of a surrogate
    // pair has none either, hence the next test.
    if (bad.unicode() < 0x20 || bad.unicode() == 0x7F)
        throw Error(QStringLiteral("Управляющий символ %1 нельзя сохранить в таблице").arg(code));
    if (bad.isSurrogate())
        throw Error(QStringLiteral("Символ за пределами кодовой страницы 866 нельзя сохранить в "
                                   "таблице"));
    throw Error(QStringLiteral("Символ «%1» (%2) нельзя сохранить в таблице: его нет в кодовой "
                               "странице 866")
                    .arg(bad, code));
}

} // namespace

QString kindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::String:
        return QStringLiteral("String");
    case FieldKind::SmallInt:
        return QStringLiteral("SmallInt");
    case FieldKind::Integer:
        return QStringLiteral("Integer");
    case FieldKind::Float:
        return QStringLiteral("Float");
    case FieldKind::Date:
        return QStringLiteral("Date");
    case FieldKind::Boolean:
        return QStringLiteral("Boolean");
    case FieldKind::Memo:
        return QStringLiteral("Memo");
    case FieldKind::Blob:
        return QStringLiteral("Blob");
    case FieldKind::Currency:
        return QStringLiteral("Currency");
    case FieldKind::DateTime:
        return QStringLiteral("DateTime");
    case FieldKind::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

FieldKind FieldDescriptor::kind() const
{
    switch (type) {
    case 'C':
        return FieldKind::String;
    case 'N':
        // Four places always fit 16 bits: N 4,0 is a SmallInt, while N 5,0 could hold 99999 and so
        // counts as Float.
        return decimals == 0 && width <= 4 ? FieldKind::SmallInt : FieldKind::Float;
    case 'F':
    case 'O':
        return FieldKind::Float;
    case 'I':
    case '+':
        return FieldKind::Integer;
    case 'D':
        return FieldKind::Date;
    case 'L':
        return FieldKind::Boolean;
    case 'M':
        return FieldKind::Memo;
    case 'B':
    case 'G':
    case 'P':
        return FieldKind::Blob;
    case 'Y':
        return FieldKind::Currency;
    case 'T':
    case '@':
        return FieldKind::DateTime;
    default:
        return FieldKind::Unknown;
    }
}

int TableHeader::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Starts from the raw bytes so that descriptors, terminator and a FoxPro block survive; only the
// version, date, record count and language bytes change. The count is little-endian from byte 4.
// The year is one byte counted from 1900 and clamped, so 2024 is stored as 124 and 1890 as 0. raw
// must hold at least the fixed 32 bytes.
QByteArray TableHeader::bytesFor(quint32 count, const QDate &date, quint8 newVersion,
                                 quint8 newLanguage) const
{
    QByteArray out = raw;
    out[0] = char(newVersion);
    out[1] = char(qBound(0, date.year() - 1900, 255));
    out[2] = char(date.month());
    out[3] = char(date.day());
    qToLittleEndian<quint32>(count, out.data() + 4);
    out[29] = char(newLanguage);
    return out;
}

// Every length or count read from the file is compared with the file size or the field list before
// it is relied on, so the order of the checks matters: the fixed part first, then the header
// length, then the descriptors inside it, then the record length and count.
TableHeader parseHeader(const QByteArray &bytes, qint64 fileSize)
{
    if (fileSize < kDescriptorSize || bytes.size() < kDescriptorSize)
        corrupt(QStringLiteral("файл короче заголовка"));

    TableHeader h;
    h.version = quint8(bytes[0]);
    if (!knownVersion(h.version))
        throw Error(
            QStringLiteral("Не поддерживается версия файла 0x%1")
                .arg(QString::number(h.version, 16).rightJustified(2, QLatin1Char('0')).toUpper()));
    h.recordCount = u32(bytes, 4);
    h.headerLength = u16(bytes, 8);
    h.recordLength = u16(bytes, 10);
    h.language = quint8(bytes[29]);

    // The smallest length accepted here is 33, the fixed part and a terminator. The test against
    // bytes.size() keeps the loop below inside the buffer.
    if (h.headerLength < kDescriptorSize + 1 || h.headerLength > fileSize ||
        h.headerLength > bytes.size())
        corrupt(QStringLiteral("неверная длина заголовка %1").arg(h.headerLength));

    // Field descriptors run from byte 32 to the terminator, all inside the declared header.
    int at = kDescriptorSize;
    int recordBytes = 1; // the deletion flag
    for (;;) {
        if (at < h.headerLength && bytes[at] == kFieldTerminator)
            break;
        // Using >= and not > keeps one byte free behind the descriptor for the terminator: with a
        // header length of 65 a descriptor may start at 32 but not at 64.
        if (at + kDescriptorSize >= h.headerLength)
            corrupt(QStringLiteral("нет конца списка полей"));
        if (int(h.fields.size()) == kMaxFields)
            corrupt(QStringLiteral("слишком много полей"));

        FieldDescriptor f;
        const char *d = bytes.constData() + at;
        int nameLength = 0;
        // The name takes up to 11 bytes and may fill them without a closing NUL.
        while (nameLength < 11 && d[nameLength] != '\0')
            ++nameLength;
        f.name = QString::fromLatin1(d, nameLength).trimmed();
        f.type = char(QChar::toUpper(uint(quint8(d[11]))));
        f.width = quint8(d[16]);
        f.decimals = quint8(d[17]);
        // Offsets add up from 1: fields 10 and 5 wide stand at 1 and 11, and the record is 16
        // bytes long.
        f.offset = recordBytes;
        const int number = int(h.fields.size()) + 1;
        if (f.name.isEmpty())
            corrupt(QStringLiteral("поле %1 без имени").arg(number));
        if (f.width == 0)
            corrupt(QStringLiteral("поле '%1' нулевой ширины").arg(f.name));
        if ((f.type == 'N' || f.type == 'F') && (f.width > 20 || f.decimals >= f.width))
            corrupt(QStringLiteral("неверная ширина числового поля '%1'").arg(f.name));
        recordBytes += f.width;
        h.fields.push_back(f);
        at += kDescriptorSize;
    }
    if (h.fields.empty())
        corrupt(QStringLiteral("в таблице нет полей"));

    // at stands on the terminator here, so one field needs 32 + 32 + 1 = 65 bytes, and 328 with
    // the FoxPro block. A longer header is accepted.
    const int minimumHeader = at + 1 + (isFoxProVersion(h.version) ? kFoxProBlock : 0);
    if (h.headerLength < minimumHeader)
        corrupt(QStringLiteral("неверная длина заголовка %1").arg(h.headerLength));
    if (h.recordLength != recordBytes)
        corrupt(QStringLiteral("длина записи %1 не совпадает с полями (%2)")
                    .arg(h.recordLength)
                    .arg(recordBytes));
    // Computed in 64 bits, since a 32-bit count times a 16-bit length can overflow 32 bits. Bytes
    // beyond the records are allowed.
    if (qint64(h.headerLength) + qint64(h.recordCount) * h.recordLength > fileSize)
        corrupt(QStringLiteral("записей (%1) больше, чем помещается в файле").arg(h.recordCount));

    h.raw = bytes.left(h.headerLength);
    return h;
}

QByteArray codePageForLanguage(quint8 language)
{
    switch (language) {
    case 0x01:
        return "IBM437";
    case 0x02:
        return "IBM850";
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return "windows-1252";
    case 0x64:
        return "IBM852";
    case 0x66:
        return "IBM865";
    case 0x67:
        return "IBM861";
    case 0x6A:
        return "IBM737";
    case 0x6B:
        return "IBM857";
    case 0x7D:
        return "windows-1255";
    case 0x7E:
        return "windows-1256";
    case 0xC8:
        return "windows-1250";
    case 0xC9:
        return "windows-1251";
    case 0xCA:
        return "windows-1254";
    case 0xCB:
        return "windows-1253";
    default:
        return "IBM866"; // 0x26, 0x65, 0 and the unknown: the DOS Cyrillic code page
    }
}

ByteDecoder::ByteDecoder(const QByteArray &codePage)
{
    QStringDecoder decoder(codePage.constData());
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        // One byte is decoded at a time, so its value indexes its own character. A byte that gives
        // no single UTF-16 unit maps to U+FFFD, and the reset keeps it from affecting the next
        // one.
        const QString one = decoder.decode(QByteArrayView(&byte, 1));
        m_map[b] = one.size() == 1 ? one[0].unicode() : u'\uFFFD';
        decoder.resetState();
    }
}

QString ByteDecoder::decode(const char *bytes, int size) const
{
    QString out(size, Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (int i = 0; i < size; ++i)
        d[i] = m_map[quint8(bytes[i])];
    return out;
}

// m_held, m_byte and m_stored are indexed by UTF-16 code unit. A control character that the page
// holds has a byte, but stays 0 in m_stored, which is what isStorable tests.
Cp866::Cp866() : m_decoder("IBM866"), m_held(65536, 0), m_byte(65536, '?'), m_stored(65536, '\0')
{
    for (int b = 0; b < 256; ++b) {
        const char16_t c = m_decoder.at(quint8(b));
        if (c == u'\uFFFD')
            continue;
        m_held[c] = 1;
        m_byte[c] = char(b);
        if (c >= 0x20 && c != 0x7F) {
            m_stored[c] = char(b);
            m_storableByte[b] = true;
        }
    }
    // storableBytes relies on this.
    for (int b = 0; b < 256; ++b)
        Q_ASSERT(m_storableByte[b] == (b >= 0x20 && b != 0x7F));
}

std::optional<qsizetype> Cp866::firstUnstorable(QStringView text) const
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isStorable(text[i].unicode()))
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> Cp866::firstUnstorableByte(QByteArrayView bytes) const
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!m_storableByte[quint8(bytes[i])])
            return i;
    }
    return std::nullopt;
}

const Cp866 &Cp866::instance()
{
    static const Cp866 codec;
    return codec;
}

QByteArray Cp866::encode(QStringView text) const
{
    QByteArray out(text.size(), Qt::Uninitialized);
    encodeInto(text, out.data());
    return out;
}

// Writes exactly one byte per UTF-16 unit, with no terminator, so out needs room for text.size()
// bytes. A unit the code page lacks becomes '?'; text that must not be lost has to pass
// checkStorable first.
void Cp866::encodeInto(QStringView text, char *out) const
{
    for (const QChar c : text)
        *out++ = m_byte[c.unicode()];
}

QString ByteDecoder::decodeField(const char *bytes, int size) const
{
    // Only the right end is trimmed: ' AB  ' reads as ' AB'.
    while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\0'))
        --size;
    return decode(bytes, size);
}

std::optional<qsizetype> firstUnstorable(const QString &text)
{
    return Cp866::instance().firstUnstorable(text);
}

void checkStorable(const QString &text)
{
    if (const auto at = firstUnstorable(text))
        refuseCharacter(text[*at]);
}

void checkStoredBytes(QByteArrayView bytes)
{
    const Cp866 &cp = Cp866::instance();
    if (const auto at = cp.firstUnstorableByte(bytes))
        refuseCharacter(QChar(cp.charOf(quint8(bytes[*at]))));
}

// Leaves the date and record count at zero; bytesFor sets them for a real file. Offsets given by
// the caller are replaced by computed ones. Three fields give a header of 32 + 3 * 32 + 1 = 129
// bytes.
TableHeader makeHeader(const std::vector<FieldDescriptor> &fields)
{
    TableHeader h;
    h.version = kVersionDbase3;
    h.language = kLanguageCp866;
    h.headerLength = quint16(kDescriptorSize + kDescriptorSize * int(fields.size()) + 1);
    int recordBytes = 1;
    QByteArray raw(h.headerLength, '\0');
    raw[0] = char(h.version);
    for (size_t i = 0; i < fields.size(); ++i) {
        FieldDescriptor f = fields[i];
        f.offset = recordBytes;
        recordBytes += f.width;
        char *d = raw.data() + kDescriptorSize * (int(i) + 1);
        // Cut to 10 bytes, so the eleventh stays NUL and ends the name.
        const QByteArray name = f.name.toLatin1().left(10);
        std::copy(name.begin(), name.end(), d);
        d[11] = f.type;
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        h.fields.push_back(f);
    }
    raw[h.headerLength - 1] = kFieldTerminator;
    h.recordLength = quint16(recordBytes);
    qToLittleEndian<quint16>(h.headerLength, raw.data() + 8);
    qToLittleEndian<quint16>(h.recordLength, raw.data() + 10);
    raw[29] = char(h.language);
    h.raw = raw;
    return h;
}

} // namespace lotdraw::dbf
