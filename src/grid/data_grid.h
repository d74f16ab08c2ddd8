#pragma once

#include "grid/table_model.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <functional>

namespace lotdraw::dbf {
class DbfTable;
}

namespace lotdraw::grid {

// A data-aware grid over a table, as a secretary edits a list: the cell editor is always open on
// the current cell, typed text goes into the current record at once (unwritten), moving to another
// row writes a changed row, and the keys start, drop and delete rows:
//   Insert          a new row before the current one
//   Down            the next row; on the last row a new row after it; on an untouched new row
//                   started in the middle, drops it (on one started after the last, nothing)
//   Up              the previous row; on an untouched new row, drops it
//   Esc             reverts the cell's typing, then the row's changes (or drops the new row)
//   Ctrl+Del        deletes the current record without asking (a new row is just dropped)
//   Tab             leaves the grid for the next control
// Leaving the grid drops an untouched new row. A table event that refuses an action ends it
// silently; every other error goes to the error reporter of common/guard.h.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    DataGrid(dbf::DbfTable &table, std::vector<GridColumn> columns, QWidget *parent = nullptr);
    ~DataGrid() override;

    TableModel *tableModel() const { return m_model; }
    dbf::DbfTable &table() const { return m_model->table(); }
    // Where the grid says why it refused a paste; nothing is said without one.
    void setMessageSink(std::function<void(const QString &)> sink)
    {
        m_messageSink = std::move(sink);
    }
    // The editor open on the current cell, if any.
    QLineEdit *cellEditor() const;

    // Used by the cell editor.
    bool handleEditorKey(QKeyEvent *event);
    void pasteInto(QLineEdit *editor);
    void editorTextEdited(QLineEdit *editor, const QString &text);
    void editorCreated(QLineEdit *editor) { m_created = editor; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool handleKey(QKeyEvent *event);
    void act(const std::function<void()> &action);
    void syncFromTable();
    void openEditor();
    void refreshEditor();
    void dropEditor();
    void moveUp();
    void moveDown();
    void escape();
    void leaveFor(bool next);
    void onFocusChanged(QWidget *old, QWidget *now);
    bool ownsWidget(const QWidget *w) const;
    int defaultColumn() const;

    TableModel *m_model = nullptr;
    std::function<void(const QString &)> m_messageSink;
    bool m_syncing = false;
    bool m_opening = false;
    bool m_changingRows = false; // between a model's announcement of removed rows and their removal
    QPointer<QLineEdit> m_editor;
    QPointer<QLineEdit> m_created;
    QPersistentModelIndex m_editorIndex;
    QString m_cellOriginal; // the cell's text when its editor opened
    bool m_rowWasModified = false;
};

} // namespace lotdraw::grid
