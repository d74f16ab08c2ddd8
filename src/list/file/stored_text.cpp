/*
 * Turns the text of list files into code page 866 bytes and words the errors for what cannot be
 * stored. Single-byte text goes through a 256-entry map; UTF-8 is decoded character by character,
 * with a table of byte pairs, built once, for quick look-ups. A conversion reports only its
 * outcome, and the refuse functions work out the reason afterwards from the decoded text and throw
 * it.
 */
#include "list/file/stored_text.h"

#include "common/error.h"

namespace lotdraw::list {

namespace {

// Why a name cannot be listed, as the operator reads it; nothing when it can.
std::optional<QString> nameProblem(const QString &name)
{
    // Length is tested first, so a name both too long and unstorable is reported as too long.
    if (name.size() > kFioWidth)
        return QStringLiteral("имя «%1» длиннее %2 символов").arg(name, QString::number(kFioWidth));
    try {
        dbf::checkStorable(name);
    } catch (const Error &e) {
        return e.message();
    }
    return std::nullopt;
}

[[noreturn]] void refuse(qsizetype participant, const QString &why)
{
    // Participants count from 0 in the code and from 1 for the operator: 0 is reported as 1.
    throw Error(QStringLiteral("участник %1: %2").arg(QString::number(participant + 1), why));
}

// Made once: a decoder of Qt's takes longer to make than a short file to read.
const dbf::ByteDecoder &decoder1251()
{
    static const dbf::ByteDecoder decoder("windows-1251");
    return decoder;
}

const ByteMap &map1251()
{
    static const ByteMap map(decoder1251());
    return map;
}

} // namespace

void refuseName(qsizetype participant, const QString &name)
{
    // The general wording serves when nameProblem finds nothing wrong in the decoded text; this
    // function must throw all the same.
    refuse(participant, nameProblem(name).value_or(QStringLiteral("имя нельзя сохранить")));
}

void refuseTeam(qsizetype participant, const QString &team)
{
    QString why = QStringLiteral("команду нельзя сохранить");
    if (team.size() > kTeamWidth) {
        why = QStringLiteral("команда «%1» длиннее %2 символов")
                  .arg(team, QString::number(kTeamWidth));
    } else {
        try {
            dbf::checkStorable(team);
        } catch (const Error &e) {
            why = e.message();
        }
    }
    refuse(participant, why);
}

void refuseSeed(qsizetype participant, const QString &seed)
{
    refuse(participant, QStringLiteral("посев «%1» — не число от 1 до %2")
                            .arg(seed, QString::number(kLargestSeed)));
}

ByteMap::ByteMap(const dbf::ByteDecoder &decoder)
{
    const dbf::Cp866 &cp = dbf::Cp866::instance();
    for (int b = 0; b < 256; ++b) {
        const char16_t c = decoder.at(quint8(b));
        to866[b] = cp.storedByte(c);
    }
}

const Utf8Pairs &Utf8Pairs::instance()
{
    static const Utf8Pairs pairs;
    return pairs;
}

Utf8Pairs::Utf8Pairs() : m_entries(65536, 0)
{
    const char *const stored866 = dbf::Cp866::instance().storedByteTable();
    for (int first = 0; first < 256; ++first) {
        if (first == ';' || first == '\r' || first == '\n')
            continue;
        for (int second = 0; second < 256; ++second) {
            const quint8 bytes[2] = {quint8(first), quint8(second)};
            unsigned code = 0;
            const qsizetype length = utf8Character(bytes, 2, &code);
            // The lead of a longer sequence gives length 0, as only two bytes are on offer, and
            // its entry stays 0.
            if (length == 1 || length == 2) {
                const quint8 stored = quint8(stored866[code]);
                // Bytes D0 90 are U+0410, stored as 0x80: entry 0x90D0 becomes 0x280, kTwoBytes
                // with the stored byte.
                m_entries[size_t(first | second << 8)] = quint16(
                    (length == 1 ? kOneByte : kTwoBytes) | (stored == 0 ? kRefused : 0) | stored);
            }
        }
    }
}

QString CsvText::decode(QByteArrayView bytes) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    return decoder1251().decode(bytes.data(), int(bytes.size()));
}

CsvText::Name CsvText::convert(QByteArrayView name, char *out, qsizetype *converted,
                               int width) const
{
    *converted = 0;
    if (!m_utf8) {
        // On refusal *converted stays 0, so to866 trims nothing in a partly written `out`.
        if (!map1251().convert(name, out, width))
            return Name::Refused;
        *converted = name.size();
        return Name::Stored;
    }
    const char *const stored866 = dbf::Cp866::instance().storedByteTable();
    const auto *bytes = reinterpret_cast<const quint8 *>(name.data());
    const qsizetype size = name.size();
    unsigned bad = 0;
    int chars = 0;
    for (qsizetype i = 0; i < size; ++chars) {
        // The width is used up with bytes left over. The rest is still checked, so that broken
        // UTF-8 gives NotText and not a name too long.
        if (chars == width)
            return name.sliced(i).isValidUtf8() ? Name::Refused : Name::NotText;
        unsigned code = 0;
        const qsizetype length = utf8Character(bytes + i, size - i, &code);
        if (length == 0)
            return Name::NotText;
        const char stored = stored866[code];
        // Noted without stopping, because invalid UTF-8 further on must still win over a refusal.
        bad |= unsigned(stored == '\0');
        out[chars] = stored;
        i += length;
    }
    *converted = chars;
    return bad == 0 ? Name::Stored : Name::Refused;
}

} // namespace lotdraw::list
