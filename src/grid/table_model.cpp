#include "grid/table_model.h"

#include "dbf/dbf_table.h"

#include <algorithm>

namespace lotdraw::grid {

TableModel::TableModel(dbf::DbfTable &table, std::vector<GridColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_declared(std::move(columns))
{
    for (size_t d = 0; d < m_declared.size(); ++d) {
        const int field = m_table.fieldIndex(m_declared[d].field);
        if (field < 0 && m_declared[d].optional)
            continue;
        m_columns.push_back(m_declared[d]);
        m_shown.push_back(d);
        m_fields.push_back(field);
    }
    m_rows = m_table.shownRowCount();
    m_indicatorRow = m_table.currentRow();

    connect(&m_table, &dbf::DbfTable::rowsReset, this, &TableModel::reset);
    // The table tells of a row after it has changed; until the model has announced the change,
    // it keeps showing the rows as they were (the new row hidden, the removed one still there).
    connect(&m_table, &dbf::DbfTable::rowInserted, this, [this](int row) {
        m_hidden = row;
        beginInsertRows(QModelIndex(), row, row);
        m_hidden = -1;
        ++m_rows;
        endInsertRows();
    });
    connect(&m_table, &dbf::DbfTable::rowRemoved, this, [this](int row) {
        m_ghost = row;
        beginRemoveRows(QModelIndex(), row, row);
        m_ghost = -1;
        --m_rows;
        endRemoveRows();
    });
    connect(&m_table, &dbf::DbfTable::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows) {
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, row, row);
        }
    });
    connect(&m_table, &dbf::DbfTable::currentChanged, this, &TableModel::moveIndicator);
    connect(&m_table, &dbf::DbfTable::stateChanged, this, &TableModel::moveIndicator);
}

void TableModel::moveIndicator()
{
    // Only the row the indicator leaves and the row it reaches are painted again: a move costs
    // the same on a list of a million rows as on a short one.
    const int previous = m_indicatorRow;
    m_indicatorRow = m_table.currentRow();
    if (previous >= 0 && previous < m_rows && previous != m_indicatorRow)
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (m_indicatorRow >= 0 && m_indicatorRow < m_rows)
        emit headerDataChanged(Qt::Vertical, m_indicatorRow, m_indicatorRow);
}

void TableModel::updateColumns()
{
    // The declared columns in order: each one that comes or goes is announced where it stands,
    // so that a view keeps the widths of the others. The fields of the columns shown are found
    // first: a view may read any column while it hears of one.
    for (size_t c = 0; c < m_shown.size(); ++c)
        m_fields[c] = m_table.fieldIndex(m_declared[m_shown[c]].field);
    size_t at = 0;
    for (size_t d = 0; d < m_declared.size(); ++d) {
        const int field = m_table.fieldIndex(m_declared[d].field);
        const bool shown = at < m_shown.size() && m_shown[at] == d;
        const bool wanted = field >= 0 || !m_declared[d].optional;
        const int c = int(at);
        if (wanted && !shown) {
            beginInsertColumns(QModelIndex(), c, c);
            m_columns.insert(m_columns.begin() + c, m_declared[d]);
            m_shown.insert(m_shown.begin() + c, d);
            m_fields.insert(m_fields.begin() + c, field);
            endInsertColumns();
        } else if (!wanted && shown) {
            beginRemoveColumns(QModelIndex(), c, c);
            m_columns.erase(m_columns.begin() + c);
            m_shown.erase(m_shown.begin() + c);
            m_fields.erase(m_fields.begin() + c);
            endRemoveColumns();
            continue;
        }
        if (wanted)
            ++at;
    }
}

void TableModel::reset()
{
    if (!m_table.active() && m_rows > 0) {
        // A table closed is mostly opened again at once (the store cycle): its rows are told gone
        // only if it is still closed once the event loop is back. Until then they show blank.
        if (!m_closePending) {
            m_closePending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_closePending = false;
                    if (!m_table.active())
                        resetRows();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    updateColumns();
    if (m_table.shownRowCount() != m_rows) {
        resetRows();
        return;
    }
    // The same number of rows, read again: a view repaints them, and its header, a million
    // sections long, is left alone.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    moveIndicator();
}

void TableModel::resetRows()
{
    beginResetModel();
    m_rows = m_table.shownRowCount();
    m_indicatorRow = m_table.currentRow();
    endResetModel();
}

int TableModel::tableRow(int row) const
{
    if (m_hidden >= 0 && row >= m_hidden)
        return row + 1;
    if (m_ghost >= 0 && row >= m_ghost)
        return row == m_ghost ? -1 : row - 1;
    return row;
}

bool TableModel::isEditable(int c) const
{
    if (c < 0 || c >= columnCount() || m_columns[size_t(c)].readOnly || m_fields[size_t(c)] < 0)
        return false;
    return !m_table.boundFields()[size_t(m_fields[size_t(c)])].readOnly;
}

int TableModel::fieldSize(int c) const
{
    const int f = m_fields[size_t(c)];
    if (f < 0)
        return 0;
    const dbf::BoundField &b = m_table.boundFields()[size_t(f)];
    if (b.kind == dbf::FieldKind::String)
        return b.size;
    // A number as wide as the file declares it.
    const int d = m_table.header().fieldIndex(b.name);
    return d < 0 ? 0 : m_table.header().fields[size_t(d)].width;
}

bool TableModel::isNumber(int c) const
{
    const int f = m_fields[size_t(c)];
    return f >= 0 && m_table.boundFields()[size_t(f)].kind == dbf::FieldKind::SmallInt;
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || index.column() >= columnCount())
        return QVariant();
    const GridColumn &c = m_columns[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const int row = tableRow(index.row());
        return row < 0 ? QString() : m_table.shownText(row, m_fields[size_t(index.column())]);
    }
    case Qt::FontRole:
        if (c.bold) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return QVariant();
    case Qt::ForegroundRole:
        return c.color.isValid() ? QVariant(c.color) : QVariant();
    default:
        return QVariant();
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount()) {
        if (role == Qt::DisplayRole)
            return m_columns[size_t(section)].title;
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
    }
    return QVariant();
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !isEditable(index.column()))
        return false;
    const int field = m_fields[size_t(index.column())];
    const QString text = value.toString();
    if (m_table.state() == dbf::TableState::Browse) {
        if (text == m_table.shownText(index.row(), field))
            return true; // nothing typed: no edit begins
        m_table.goToRow(index.row());
        m_table.edit();
    }
    m_table.setFieldText(field, text);
    // A new row whose every cell was typed and erased again holds nobody: it counts as untouched,
    // so that whatever settles it drops it.
    if (m_table.state() == dbf::TableState::Insert && isBlankRow(index.row()))
        m_table.setModified(false);
    return true;
}

bool TableModel::isBlankRow(int row) const
{
    for (int c = 0; c < columnCount(); ++c) {
        if (!isEditable(c))
            continue;
        const QString text = m_table.shownText(row, m_fields[size_t(c)]);
        if (std::any_of(text.begin(), text.end(), [](QChar ch) { return ch != QLatin1Char(' '); }))
            return false;
    }
    return true;
}

} // namespace lotdraw::grid
