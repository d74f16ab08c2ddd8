#include "dbf/table_snapshot.h"

#include "common/error.h"

#include <QFile>
#include <QFileInfo>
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
    QString t = m_decoder->decode(fieldData(row, field), m_header.fields[size_t(field)].width);
    qsizetype n = t.size();
    while (n > 0 && (t[n - 1] == QLatin1Char(' ') || t[n - 1] == QChar(0)))
        --n;
    t.truncate(n);
    return t;
}

std::optional<int> TableSnapshot::number(int row, int field) const
{
    const int width = m_header.fields[size_t(field)].width;
    const QByteArrayView raw = QByteArrayView(fieldData(row, field), width).trimmed();
    if (raw.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = raw.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -32768 || v > 32767)
        return std::nullopt;
    return int(std::trunc(v));
}

} // namespace lotdraw::dbf
