#pragma once

#include "dbf/dbf_format.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace lotdraw::dbf {

// Every live record of a table file, read whole and checked, without opening it as a table: what
// loading a list reads before it replaces anything.
class TableSnapshot {
public:
    // Reads the file. Throws lotdraw::Error saying why when it cannot be read or is not a table.
    static TableSnapshot read(const QString &path);

    const TableHeader &header() const { return m_header; }
    int rowCount() const { return m_rows; }
    int fieldIndex(const QString &name) const { return m_header.fieldIndex(name); }
    // A character field decoded with the file's own code page (its language byte), without its
    // trailing blanks.
    QString text(int row, int field) const;
    // The same as the file stores it, in its own code page, without the trailing blanks.
    QByteArrayView storedText(int row, int field) const;
    // True when the file's code page is 866, so that stored text is the tables' own bytes.
    bool isCp866() const { return m_cp866; }
    const ByteDecoder &decoder() const { return *m_decoder; }
    // The bytes of a record as the file stores them (the deletion flag first).
    const char *record(int row) const
    {
        const qint64 index = m_live.empty() ? row : m_live[size_t(row)];
        return m_file.constData() + m_header.headerLength + index * m_header.recordLength;
    }
    // True when the field holds only blanks.
    bool isBlank(int row, int field) const;
    // A numeric field as a whole number: nothing for blanks or anything that is not a number;
    // decimals are cut off. Laxer than a table's reading of its bound PLACE, since it reads fields
    // of other programs' files, of any width and with decimals.
    std::optional<int> number(int row, int field) const;

private:
    const char *fieldData(int row, int field) const;

    TableHeader m_header;
    QByteArray m_file;
    std::vector<quint32> m_live; // the live records by their index in the file; empty: all are
    std::shared_ptr<const ByteDecoder> m_decoder;
    bool m_cp866 = false;
    int m_rows = 0;
};

} // namespace lotdraw::dbf
