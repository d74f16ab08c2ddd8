/*
 * Keeps a numbered CSV log of draws and finds the logged draw that a sheet still shows. Appending
 * works on the raw bytes: the old content is read, the next number is taken from it, the new lines
 * are added and the whole file is written again. Reading goes through records, which splits the
 * text into fields, and parseJournal, which checks them and gathers neighbouring lines of one
 * number into a draw. Nothing is cached between calls.
 */
#include "store/draw_journal.h"

#include "common/error.h"
#include "common/file.h"
#include "store/store.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace lotdraw::store {

namespace {

const QString kTitles = QStringLiteral("Жеребьевка;Дата и время;Мест;Место;ФИО;Команда;Посев");
// Both written and parsed with this format: after a change, lines already in a journal would fail
// the date check in parseJournal and be dropped.
const QString kWhenFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

files::Texts journalTexts()
{
    files::Texts texts;
    texts.cannotOpen = QStringLiteral("Не удалось открыть журнал жеребьевок %1: %2");
    texts.cannotRead = QStringLiteral("Не удалось прочитать журнал жеребьевок %1: %2");
    texts.cannotCreate = QStringLiteral("Не удалось создать журнал жеребьевок %1: %2");
    texts.cannotWrite = QStringLiteral("Не удалось записать журнал жеребьевок %1: %2");
    return texts;
}

// Inner quotes are doubled and the whole is wrapped, which records undoes: A;"B" becomes
// "A;""B""".
QString field(const QString &text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The lines of the file as fields, quotes undone; a quoted field may run over line ends.
std::vector<QStringList> records(const QString &text)
{
    std::vector<QStringList> out;
    QStringList fields;
    QString current;
    bool quoted = false;
    // Set by a separator or an opening quote, so that a line holding only "" still counts as a
    // record while a blank line gives none.
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Must be tested before the closing quote: a doubled quote stands for one character
            // and leaves the field open.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                current += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(';')) {
            fields << current;
            current.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            if (any || !current.isEmpty()) {
                fields << current;
                out.push_back(fields);
            }
            fields.clear();
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    // The last line counts even without a line end.
    if (any || !current.isEmpty()) {
        fields << current;
        out.push_back(fields);
    }
    return out;
}

QString readText(const QString &path)
{
    if (!QFileInfo::exists(path))
        return QString();
    return QString::fromUtf8(files::readFile(path, journalTexts()));
}

} // namespace

QString journalPath(const Store &store)
{
    return store.executableDir() + kJournalFile;
}

namespace {

std::vector<JournalDraw> parseJournal(const QString &text)
{
    std::vector<JournalDraw> draws;
    for (const QStringList &r : records(text)) {
        // Guards the indexes 0 to 6 below; further fields are ignored.
        if (r.size() < 7)
            continue;
        bool ok[4] = {};
        JournalDraw line;
        line.number = r[0].trimmed().toInt(&ok[0]);
        line.when = QDateTime::fromString(r[1].trimmed(), kWhenFormat);
        line.places = r[2].trimmed().toInt(&ok[1]);
        DrawnPlace placed;
        placed.place = r[3].trimmed().toInt(&ok[2]);
        placed.name = r[4];
        placed.team = r[5];
        placed.seed = r[6].trimmed().isEmpty() ? 0 : r[6].trimmed().toInt(&ok[3]);
        // An empty seed is valid and means 0; toInt was not called for it, so its flag is set
        // here.
        ok[3] = ok[3] || r[6].trimmed().isEmpty();
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !line.when.isValid() || line.number < 1)
            continue; // the titles, or a line someone spoilt
        // Only the draw before is compared, so lines numbered 3, 3, 4, 3 give three draws. The
        // date and the sheet's places come from the first line of each.
        if (draws.empty() || draws.back().number != line.number) {
            line.placed.push_back(placed);
            draws.push_back(std::move(line));
        } else {
            draws.back().placed.push_back(placed);
        }
    }
    return draws;
}

// The highest draw number at the start of a line: a look at the first field only, on the bytes
// as they stand, so that a journal of a season's draws is not read field by field at every draw.
int highestNumber(const QByteArray &bytes)
{
    int highest = 0;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        qsizetype digits = start;
        int n = 0;
        // Nine digits at most keep n within an int; a longer run stops at a digit instead of ";"
        // and is not counted.
        while (digits < end && digits - start < 9 && bytes[digits] >= '0' && bytes[digits] <= '9')
            n = n * 10 + (bytes[digits++] - '0');
        if (digits > start && digits < end && bytes[digits] == ';')
            highest = std::max(highest, n);
        start = end + 1;
    }
    return highest;
}

} // namespace

std::vector<JournalDraw> readJournal(const QString &path)
{
    return parseJournal(readText(path));
}

int appendDraw(const QString &path, const QDateTime &when, int places,
               const std::vector<DrawnPlace> &placed)
{
    QByteArray bytes =
        QFileInfo::exists(path) ? files::readFile(path, journalTexts()) : QByteArray();
    const int number = highestNumber(bytes) + 1;
    // Without the line end added below, the first new line would run on from an unfinished last
    // one.
    if (bytes.isEmpty())
        bytes = kTitles.toUtf8() + "\r\n";
    else if (!bytes.endsWith('\n') && !bytes.endsWith('\r'))
        bytes += "\r\n";
    const QString stamp = when.toString(kWhenFormat);
    QString text;
    for (const DrawnPlace &p : placed) {
        text += QStringList{QString::number(number),
                            stamp,
                            QString::number(places),
                            QString::number(p.place),
                            field(p.name),
                            field(p.team),
                            p.seed > 0 ? QString::number(p.seed) : QString()}
                    .join(QLatin1Char(';'));
        text += QLatin1String("\r\n");
    }
    // The old bytes are never decoded, so unreadable lines are written back unchanged.
    bytes += text.toUtf8();
    files::writeFile(path, bytes, journalTexts());
    return number;
}

QString drawTitle(const JournalDraw &draw)
{
    return QStringLiteral("Жеребьевка №%1 от %2")
        .arg(draw.number)
        .arg(draw.when.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}

std::optional<JournalDraw> drawOnSheet(const std::vector<JournalDraw> &journal,
                                       const std::vector<QString> &names)
{
    // Backwards, so that the latest matching draw wins.
    for (auto d = journal.rbegin(); d != journal.rend(); ++d) {
        if (d->places != int(names.size()))
            continue;
        // Only places the draw filled are compared. The range check comes first because it guards
        // the index: place 5 is names[4], and a place of 0 or beyond the sheet rules the draw out.
        const bool stands = std::all_of(d->placed.begin(), d->placed.end(), [&](const auto &p) {
            return p.place >= 1 && p.place <= int(names.size()) &&
                   names[size_t(p.place - 1)].trimmed() == p.name.trimmed();
        });
        if (stands)
            return *d;
    }
    return std::nullopt;
}

} // namespace lotdraw::store
