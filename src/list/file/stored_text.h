#pragma once

// Text of other files into the code page 866 of the list table, and the refusal of what the
// table cannot store: the pieces that every reader of list files shares.
#include "dbf/dbf_format.h"
#include "list/file/participants.h"

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace lotdraw::list {

// Each throws lotdraw::Error saying why participant `participant` (counted from 0) cannot be
// listed: its name, its team or its seed.
[[noreturn]] void refuseName(qsizetype participant, const QString &name);
[[noreturn]] void refuseTeam(qsizetype participant, const QString &team);
[[noreturn]] void refuseSeed(qsizetype participant, const QString &seed);

// Code page 866 from another single-byte code page, byte for byte; 0 for a byte whose character
// cannot be stored (no storable character is 0 in code page 866).
struct ByteMap {
    explicit ByteMap(const dbf::ByteDecoder &decoder);
    // False when a byte's character cannot be stored or the text is longer than `width`.
    bool convert(QByteArrayView in, char *out, qsizetype width = kFioWidth) const
    {
        if (in.size() > width)
            return false;
        for (const char b : in) {
            const char c = to866[quint8(b)];
            if (c == '\0')
                return false;
            *out++ = c;
        }
        return true;
    }
    char to866[256];
};

// The length of the UTF-8 sequence of three or four bytes at `b`; 0 when it is none.
inline qsizetype sequenceLength(const quint8 *b, qsizetype available)
{
    auto continuation = [](quint8 c) { return (c & 0xC0) == 0x80; };
    if (b[0] >= 0xE0 && b[0] <= 0xEF && available >= 3) {
        const bool second = b[0] == 0xE0   ? b[1] >= 0xA0 && b[1] <= 0xBF
                            : b[0] == 0xED ? b[1] >= 0x80 && b[1] <= 0x9F
                                           : continuation(b[1]);
        return second && continuation(b[2]) ? 3 : 0;
    }
    if (b[0] >= 0xF0 && b[0] <= 0xF4 && available >= 4) {
        const bool second = b[0] == 0xF0   ? b[1] >= 0x90 && b[1] <= 0xBF
                            : b[0] == 0xF4 ? b[1] >= 0x80 && b[1] <= 0x8F
                                           : continuation(b[1]);
        return second && continuation(b[2]) && continuation(b[3]) ? 4 : 0;
    }
    return 0;
}

// The UTF-8 character at `b`, of the `available` bytes there: how many bytes it takes (0 when
// they are no UTF-8) and, in `*code`, what it is (0 for one of four bytes, which code page 866
// never holds).
inline qsizetype utf8Character(const quint8 *b, qsizetype available, unsigned *code)
{
    const unsigned lead = b[0];
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    const unsigned next = available > 1 ? b[1] : 0;
    if (lead >= 0xC2 && lead <= 0xDF && (next & 0xC0) == 0x80) { // Cyrillic among them
        *code = ((lead & 0x1F) << 6) | (next & 0x3F);
        return 2;
    }
    const qsizetype length = sequenceLength(b, available); // "№", the box drawing, ...
    *code = length == 3 ? ((lead & 0x0F) << 12) | ((next & 0x3F) << 6) | (b[2] & 0x3F) : 0;
    return length;
}

// Code page 866 for the UTF-8 characters of one or two bytes, looked up by the two bytes at
// hand: the stored byte (0 when it cannot be stored, and then kRefused) with kOneByte or
// kTwoBytes for its length; 0 for what is left to utf8Character, or for ";" and the line ends,
// where a cell of a ";" file ends. One look-up in place of the tests of a character.
class Utf8Pairs {
public:
    static constexpr quint16 kOneByte = 0x100;
    static constexpr quint16 kTwoBytes = 0x200;
    static constexpr quint16 kRefused = 0x400;

    static const Utf8Pairs &instance();
    quint16 at(quint8 first, quint8 second) const { return m_entries[first | second << 8]; }
    // The entries by the two bytes read as one little-endian number.
    const quint16 *entries() const { return m_entries.data(); }

private:
    Utf8Pairs();
    std::vector<quint16> m_entries;
};

// The text of a CSV file, UTF-8 or code page 1251, into code page 866.
class CsvText {
public:
    explicit CsvText(bool utf8) : m_utf8(utf8) {}

    bool isUtf8() const { return m_utf8; }

    QString decode(QByteArrayView bytes) const;

    enum class Name { Stored, Refused, NotText };

    // The name in code page 866 into `out` (room for `width` bytes), `*size` of them without
    // the blanks at its end. Refused when it is too long or holds a character that cannot be
    // stored; NotText when it is no valid UTF-8 (only for a text read as UTF-8 before the whole
    // file has been checked). A team goes the same way, with its own width.
    Name to866(QByteArrayView name, char *out, qsizetype *size, int width = kFioWidth) const
    {
        const Name result = convert(name, out, size, width);
        while (*size > 0 && out[*size - 1] == ' ')
            --*size;
        return result;
    }

private:
    Name convert(QByteArrayView name, char *out, qsizetype *converted, int width) const;

    bool m_utf8;
};

} // namespace lotdraw::list
