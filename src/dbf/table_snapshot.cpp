/*
 * Loads a whole table file into memory and serves its fields by row and field index. The setup
 * happens once in read(): header, list of unmarked records, decoder for the file's language byte.
 * The accessors then work on those bytes through fieldData(), which checks neither index, so
 * callers must stay within rowCount() and the header's fields.
 */
#include "dbf/table_snapshot.h"

#include "common/error.h"
#include "common/file.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lotdraw::dbf {

TableSnapshot TableSnapshot::read(const QString &path)
{
    TableSnapshot s;
    s.m_file = files::readFile(path, files::Texts());
    s.m_header = parseHeader(s.m_file, s.m_file.size());
    const qint64 len = s.m_header.recordLength;
    const quint32 count = s.m_header.recordCount;
    const char *records = s.m_file.constData() + s.m_header.headerLength;
    quint32 marked = 0;
    for (quint32 r = 0; r < count; ++r)
        marked += records[qint64(r) * len] == '*';
    // While m_live is empty, record() takes the row as the file index. With records 1 and 3 of
    // 0..4 marked it holds 0, 2, 4, so row 1 is record 2.
    if (marked > 0) {
        s.m_live.reserve(count - marked);
        for (quint32 r = 0; r < count; ++r) {
            if (records[qint64(r) * len] != '*')
                s.m_live.push_back(r);
        }
    }
    s.m_rows = int(count - marked);
    const QByteArray codePage = codePageForLanguage(s.m_header.language);
    s.m_cp866 = codePage == "IBM866";
    s.m_decoder = std::make_shared<ByteDecoder>(codePage);
    return s;
}

const char *TableSnapshot::fieldData(int row, int field) const
{
    return record(row) + m_header.fields[size_t(field)].offset;
}

QByteArrayView TableSnapshot::storedText(int row, int field) const
{
    const char *bytes = fieldData(row, field);
    qsizetype size = m_header.fields[size_t(field)].width;
    while (size > 0 && (bytes[size - 1] == ' ' || bytes[size - 1] == '\0'))
        --size;
    // The view points into the snapshot's own bytes and must not outlive them.
    return QByteArrayView(bytes, size);
}

QString TableSnapshot::text(int row, int field) const
{
    return m_decoder->decodeField(fieldData(row, field), m_header.fields[size_t(field)].width);
}

bool TableSnapshot::isBlank(int row, int field) const
{
    const char *bytes = fieldData(row, field);
    const int width = m_header.fields[size_t(field)].width;
    return std::all_of(bytes, bytes + width, [](char c) { return c == ' ' || c == '\0'; });
}

std::optional<int> TableSnapshot::number(int row, int field) const
{
    const int width = m_header.fields[size_t(field)].width;
    const QByteArrayView raw = QByteArrayView(fieldData(row, field), width).trimmed();
    if (raw.isEmpty())
        return std::nullopt;
    // Whole numbers, the usual case, without the cost of a floating-point conversion.
    int whole = 0;
    const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), whole);
    // Text read only in part, such as "12.7", goes on to the conversion below; 40000 ends here as
    // nothing.
    if (error == std::errc() && end == raw.data() + raw.size())
        return whole >= -32768 && whole <= 32767 ? std::optional<int>(whole) : std::nullopt;
    bool ok = false;
    const double v = raw.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -32768 || v > 32767)
        return std::nullopt;
    // Cuts toward zero, so -0.5 gives 0. The range is tested before the cut: 32767.5 is nothing.
    return int(std::trunc(v));
}

} // namespace lotdraw::dbf
