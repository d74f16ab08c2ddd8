#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QString>
#include <vector>

namespace lotdraw::dbf {
class DbfTable;
}

namespace lotdraw::grid {

// One column of a grid: a bound field of the table, with its title and look.
struct GridColumn {
    QString field;
    QString title;
    bool readOnly = false; // the column's own mark; a read-only field is read-only too
    bool bold = false;
    QColor color;          // invalid: the palette's text colour
    int width = 0;         // pixels at 96 dpi; 0: the grid's default
    bool optional = false; // shown only while the table has the field bound
};

// The rows of a table as a Qt model: read on demand from the table's cursor, never copied. Edits
// go into the table's record buffer only; the table decides when a row is written (when its
// cursor moves), so submit() and revert() do nothing. Rows read again in the same number (a
// table closed and opened again within one command) are announced as changed data, not as a
// reset: nothing a view keeps per row is built anew. An optional column comes and goes with its
// field as the table opens files with and without it, announced as columns inserted and removed.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(dbf::DbfTable &table, std::vector<GridColumn> columns, QObject *parent = nullptr);

    dbf::DbfTable &table() const { return m_table; }
    const GridColumn &column(int c) const { return m_columns[size_t(c)]; }
    bool isEditable(int c) const;
    // The most characters a column takes: a String field's size, a number's width in the file.
    int fieldSize(int c) const;
    bool isNumber(int c) const; // a column of a SmallInt field

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Puts the text into the current record, beginning an edit of it when it is not being edited.
    // A new row whose editable cells are all blank afterwards counts as untouched. A refusal of
    // the table (its events) or an error is thrown to the caller.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

public slots:
    bool submit() override { return true; }
    void revert() override {}

private:
    void reset();
    void resetRows();
    void updateColumns();
    void moveIndicator();
    int tableRow(int row) const; // -1 for a row the table no longer has
    bool isBlankRow(int row) const;

    dbf::DbfTable &m_table;
    std::vector<GridColumn> m_declared;
    std::vector<GridColumn> m_columns; // of m_declared, those shown
    std::vector<size_t> m_shown;       // column -> its index in m_declared
    std::vector<int> m_fields;         // column -> bound field index
    int m_rows = 0;
    int m_hidden = -1;       // a table row not yet announced
    int m_ghost = -1;        // a model row the table no longer has
    int m_indicatorRow = -1; // the row the record indicator was last shown in
    bool m_closePending = false;
};

} // namespace lotdraw::grid
