// The list as CSV, as spreadsheets read it and the readers take it back.
#include "list/file/list_file.h"

#include <array>
#include <charconv>

namespace lotdraw::list {

QByteArray ListFile::csvBytes(const Participants &participants, Teams teams, Seeds seeds)
{
    // Code page 866 to UTF-8 a byte at a time.
    struct Utf8 {
        char bytes[3];
        int size;
    };
    static const std::array<Utf8, 256> utf8 = [] {
        std::array<Utf8, 256> table{};
        const dbf::Cp866 &cp = dbf::Cp866::instance();
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QByteArray one = b == ' ' ? QByteArray(" ") : cp.decodeField(&byte, 1).toUtf8();
            table[size_t(b)].size = int(std::min<qsizetype>(one.size(), 3));
            std::copy_n(one.constData(), table[size_t(b)].size, table[size_t(b)].bytes);
        }
        return table;
    }();
    const bool withTeams = teams == Teams::With;
    const bool withSeeds = seeds == Seeds::With;
    QString titles = QStringLiteral("№;ФИО");
    if (withTeams)
        titles += QStringLiteral(";Команда");
    if (withSeeds)
        titles += QStringLiteral(";Посев");
    const QByteArray head = "\xEF\xBB\xBF" + (titles + QStringLiteral("\r\n")).toUtf8();
    // Room for the longest rows: a number, a name (and a team) of three-byte characters, quotes
    // doubled, and a seed.
    const qsizetype row = 12 + 2 * 3 * kFioWidth + 4 +
                          (withTeams ? 1 + 2 * 3 * kTeamWidth + 2 : 0) + (withSeeds ? 4 : 0);
    QByteArray out(head.size() + participants.size() * row, Qt::Uninitialized);
    char *at = std::copy(head.begin(), head.end(), out.data());
    auto cell = [&](QByteArrayView text) {
        // A text with a separator, a quote, a blank at its start or a control character (which
        // only a file from elsewhere can hold) is quoted; trailing blanks are never stored.
        const bool quote = text.contains(';') || text.contains('"') || text.startsWith(' ') ||
                           !dbf::Cp866::instance().storableBytes(text);
        if (quote)
            *at++ = '"';
        for (const char b : text) {
            const Utf8 &c = utf8[quint8(b)];
            at = std::copy_n(c.bytes, c.size, at);
            if (b == '"')
                *at++ = '"';
        }
        if (quote)
            *at++ = '"';
    };
    for (qsizetype i = 0; i < participants.size(); ++i) {
        if (const auto place = participants.place(i))
            at = std::to_chars(at, at + 12, *place).ptr;
        *at++ = ';';
        cell(participants.storedName(i));
        if (withTeams) {
            *at++ = ';';
            cell(participants.storedTeam(i));
        }
        if (withSeeds) {
            *at++ = ';';
            if (const auto seed = participants.seed(i))
                at = std::to_chars(at, at + 3, *seed).ptr;
        }
        *at++ = '\r';
        *at++ = '\n';
    }
    out.truncate(at - out.constData());
    return out;
}

} // namespace lotdraw::list
