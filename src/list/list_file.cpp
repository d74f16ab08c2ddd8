#include "list/list_file.h"

#include "common/error.h"
#include "dbf/dbf_table.h"
#include "dbf/table_snapshot.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <csv.h>
#include <memory>

namespace lotdraw::list {

namespace {

constexpr int kNameWidth = 35;

// ---- CSV: splitting ------------------------------------------------------------------------

// The rows of a CSV file as libcsv splits them with one delimiter: blank rows left out, empty
// fields at the end of a row dropped (spreadsheets pad rows to the widest one).
using Row = std::vector<QByteArray>;
using Rows = std::vector<Row>;

struct Splitter {
    Rows rows;
    Row current;
};

void onField(void *data, size_t size, void *context)
{
    auto *s = static_cast<Splitter *>(context);
    s->current.emplace_back(static_cast<const char *>(data), qsizetype(size));
}

void onRowEnd(int, void *context)
{
    auto *s = static_cast<Splitter *>(context);
    while (!s->current.empty() && s->current.back().isEmpty())
        s->current.pop_back();
    if (!s->current.empty())
        s->rows.push_back(std::move(s->current));
    s->current.clear();
}

Rows split(const QByteArray &bytes, char delimiter)
{
    csv_parser parser;
    // A quote left open would swallow the rest of the file into one name.
    if (csv_init(&parser, CSV_STRICT_FINI) != 0)
        throw Error(QStringLiteral("Недостаточно памяти для чтения файла"));
    const std::unique_ptr<csv_parser, void (*)(csv_parser *)> guard(&parser, csv_free);
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    Splitter s;
    const size_t size = size_t(bytes.size());
    if (csv_parse(&parser, bytes.constData(), size, onField, onRowEnd, &s) != size ||
        csv_fini(&parser, onField, onRowEnd, &s) != 0) {
        const int code = csv_error(&parser);
        throw Error(code == CSV_EPARSE ? QStringLiteral("кавычка в конце файла не закрыта")
                                       : QStringLiteral("файл не разобран: %1")
                                             .arg(QString::fromLatin1(csv_strerror(code))));
    }
    return std::move(s.rows);
}

// ---- CSV: what the rows mean ---------------------------------------------------------------

// Digits with an optional sign, nothing else.
std::optional<int> wholeNumber(const QByteArray &cell)
{
    const qsizetype start = cell.startsWith('-') || cell.startsWith('+') ? 1 : 0;
    if (cell.size() == start)
        return std::nullopt;
    for (qsizetype i = start; i < cell.size(); ++i) {
        if (cell[i] < '0' || cell[i] > '9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = cell.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool numberOrBlank(const QByteArray &cell)
{
    return cell.isEmpty() || wholeNumber(cell).has_value();
}

// A header cell over the numbers (the bytes are the same in UTF-8 and code page 1251 for all but
// "№", which is looked for in both).
bool isNumberHeader(const QByteArray &cell)
{
    static const QByteArray names[] = {"\xE2\x84\x96", "\xB9", "N", "No", "Nr", "#", "PLACE"};
    for (const QByteArray &name : names) {
        if (cell.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Rows of number and name, either way round, with an optional header row above them. Nothing
// when the rows are not of that shape.
std::optional<std::vector<std::array<QByteArray, 2>>> numberedRows(const Rows &rows)
{
    bool twoWide = false;
    for (const Row &row : rows) {
        if (row.size() > 2)
            return std::nullopt;
        twoWide = twoWide || row.size() == 2;
    }
    if (!twoWide)
        return std::nullopt;
    auto cell = [&](size_t r, int c) {
        return size_t(c) < rows[r].size() ? rows[r][size_t(c)] : QByteArray();
    };
    // The number column holds numbers (or blanks) below the first row, and at least one number
    // unless the first row is all there is or names the column.
    auto numbersIn = [&](int c) {
        bool any = rows.size() == 1 || isNumberHeader(cell(0, c));
        for (size_t r = 1; r < rows.size(); ++r) {
            if (!numberOrBlank(cell(r, c)))
                return false;
            any = any || !cell(r, c).isEmpty();
        }
        return any;
    };
    int number = numbersIn(0) ? 0 : numbersIn(1) ? 1 : -1;
    if (rows.size() == 1 && !wholeNumber(cell(0, 0)) && wholeNumber(cell(0, 1)))
        number = 1; // a lone row of name and number

    if (number < 0)
        return std::nullopt;
    const bool header = !numberOrBlank(cell(0, number));
    std::vector<std::array<QByteArray, 2>> out;
    out.reserve(rows.size());
    for (size_t r = header ? 1 : 0; r < rows.size(); ++r)
        out.push_back({cell(r, number), cell(r, 1 - number)});
    return out;
}

// The first row of a one-column file is a header when it names the column.
bool isNameHeader(const QString &text)
{
    static const QStringList names = {QStringLiteral("ФИО"),
                                      QStringLiteral("Ф.И.О."),
                                      QStringLiteral("Ф. И. О."),
                                      QStringLiteral("FIO"),
                                      QStringLiteral("Участник"),
                                      QStringLiteral("Участники"),
                                      QStringLiteral("Фамилия Имя Отчество"),
                                      QStringLiteral("Фамилия, имя, отчество")};
    const QString t = text.simplified();
    for (const QString &name : names) {
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray codecFor(QByteArray &bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    const bool marked = bytes.startsWith(bom);
    if (marked)
        bytes.remove(0, bom.size());
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString decoded = utf8.decode(bytes); // the decoding runs only when it is kept
    if (!utf8.hasError())
        return "UTF-8";
    if (marked)
        throw Error(QStringLiteral("файл помечен как UTF-8, но содержит неверные байты"));
    return "windows-1251";
}

QString csvField(const QString &text)
{
    const bool quote = text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                       text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')) ||
                       text.startsWith(QLatin1Char('\t')) || text.endsWith(QLatin1Char('\t'));
    if (!quote)
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray readWhole(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("Файл %1 не найден").arg(path));
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(
            QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, file.errorString()));
    return bytes;
}

} // namespace

// ---- tables --------------------------------------------------------------------------------

std::vector<Participant> ListFile::readTable(const QString &path)
{
    const dbf::TableSnapshot table = dbf::TableSnapshot::read(path);
    const int fio = table.fieldIndex(QStringLiteral("FIO"));
    if (fio < 0)
        throw Error(QStringLiteral("В файле %1 нет поля FIO").arg(path));
    if (table.header().fields[size_t(fio)].type != 'C')
        throw Error(QStringLiteral("Поле FIO в файле %1 не символьное").arg(path));
    const int place = table.fieldIndex(QStringLiteral("PLACE"));
    std::vector<Participant> out;
    out.reserve(size_t(table.rowCount()));
    for (int r = 0; r < table.rowCount(); ++r) {
        Participant p{table.text(r, fio), 0};
        if (place >= 0) {
            if (table.isBlank(r, place))
                p.place.reset();
            else
                p.place = table.number(r, place).value_or(0);
        }
        out.push_back(std::move(p));
    }
    check(out);
    return out;
}

// ---- CSV -----------------------------------------------------------------------------------

std::vector<Participant> ListFile::readCsv(const QString &path)
{
    const QByteArray bytes = readWhole(path);
    try {
        return parseCsv(bytes);
    } catch (const Error &e) {
        throw Error(QStringLiteral("Файл %1: %2").arg(path, e.message()));
    }
}

std::vector<Participant> ListFile::parseCsv(const QByteArray &input)
{
    QByteArray bytes = input;
    QStringDecoder decoder(codecFor(bytes).constData());
    // libcsv has already trimmed the blanks around unquoted fields; quoted ones keep theirs.
    auto text = [&](const QByteArray &cell) -> QString { return decoder.decode(cell); };

    std::vector<Participant> out;
    // Number and name, split by the first delimiter that gives that shape (";" as Russian
    // spreadsheets write, then tab, then ",").
    const std::array<char, 3> delimiters = {';', '\t', ','};
    std::array<Rows, 3> split3;
    for (size_t d = 0; d < delimiters.size(); ++d) {
        split3[d] = split(bytes, delimiters[d]);
        const auto numbered = numberedRows(split3[d]);
        if (!numbered)
            continue;
        out.reserve(numbered->size());
        for (const auto &[number, name] : *numbered)
            out.push_back({text(name), number.isEmpty() ? std::nullopt : wholeNumber(number)});
        check(out);
        return out;
    }
    // Names alone, one per row, numbered in order. Commas may stand inside a name; ";" and tab
    // may not, since they can only be separators.
    const Rows &rows = split3[0];
    for (size_t d = 0; d < 2; ++d) {
        for (const Row &row : split3[d]) {
            if (row.size() != 1)
                throw Error(QStringLiteral("строки файла не похожи на список: нужен один столбец "
                                           "(ФИО) или два (номер и ФИО)"));
        }
    }
    size_t first = 0;
    if (!rows.empty() && isNameHeader(text(rows[0][0])))
        first = 1;
    out.reserve(rows.size());
    for (size_t r = first; r < rows.size(); ++r)
        out.push_back({text(rows[r][0]), int(out.size()) + 1});
    check(out);
    return out;
}

QByteArray ListFile::csvBytes(const std::vector<Participant> &participants)
{
    QString text = QStringLiteral("№;ФИО\r\n");
    for (const Participant &p : participants) {
        if (p.place)
            text += QString::number(*p.place);
        text += QLatin1Char(';') + csvField(p.fio) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void ListFile::check(const std::vector<Participant> &participants)
{
    for (size_t i = 0; i < participants.size(); ++i) {
        const QString &name = participants[i].fio;
        if (name.size() > kNameWidth)
            throw Error(QStringLiteral("участник %1: имя «%2» длиннее %3 символов")
                            .arg(QString::number(i + 1), name, QString::number(kNameWidth)));
        try {
            dbf::DbfTable::checkStorable(name);
        } catch (const Error &e) {
            throw Error(QStringLiteral("участник %1: %2").arg(QString::number(i + 1), e.message()));
        }
    }
}

} // namespace lotdraw::list
