#include "dbf/table_snapshot.h"

#include "common/error.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace lotdraw::dbf {

TableSnapshot TableSnapshot::read(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("Файл %1 не найден").arg(path));
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1: %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    TableSnapshot s;
    s.m_header = parseHeader(file.read(std::min<qint64>(size, kMaxHeaderLength)), size);
    const qint64 len = s.m_header.recordLength;
    if (!file.seek(s.m_header.headerLength))
        throw Error(QStringLiteral("Не удалось прочитать файл %1").arg(path));
    const QByteArray all = file.read(qint64(s.m_header.recordCount) * len);
    if (all.size() != qint64(s.m_header.recordCount) * len)
        throw Error(QStringLiteral("Не удалось прочитать файл %1").arg(path));
    s.m_records.reserve(all.size());
    for (qint64 at = 0; at < all.size(); at += len) {
        if (all[at] != '*') {
            s.m_records.append(all.constData() + at, len);
            ++s.m_rows;
        }
    }
    s.m_decoder = std::make_shared<ByteDecoder>(codePageForLanguage(s.m_header.language));
    return s;
}

const char *TableSnapshot::fieldData(int row, int field) const
{
    return m_records.constData() + qint64(row) * m_header.recordLength +
           m_header.fields[size_t(field)].offset;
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
    if (error == std::errc() && end == raw.data() + raw.size())
        return whole >= -32768 && whole <= 32767 ? std::optional<int>(whole) : std::nullopt;
    bool ok = false;
    const double v = raw.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -32768 || v > 32767)
        return std::nullopt;
    return int(std::trunc(v));
}

} // namespace lotdraw::dbf
