#pragma once

#include "grid/table_model.h"

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <exception>
#include <functional>
#include <vector>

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
//   Enter           ends the name: the next row, and on the last row a new row after it, as Down
//                   does (a grid whose rows are fixed writes the row and waits for a pick)
//   Esc             reverts the cell's typing, then the row's changes (or drops the new row)
//   Ctrl+Del        deletes the current record without asking (a new row is just dropped)
//   Tab             leaves the grid for the next control
// Leaving the grid drops an untouched new row, and so does settling a new row whose name was
// typed and erased again. A table event that refuses an action ends it silently; every other error
// goes to the error reporter of common/guard.h once the key or click is handled, and the editor
// outlives the box: its text and caret are as they were when the window is back.
//
// An editor opens with its text selected only on a cell the operator picked (a click, a key that
// moves, Tab into the grid, the navigator). Until the first pick, the grid opens an editor only on
// an empty cell, and a letter typed on a name goes nowhere. When a command moves the table or
// changes the cell typed into, the grid goes on in that cell if it still holds what was typed,
// with the caret at the end; otherwise it opens no editor, and takes no letter, until the operator
// picks a cell.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    // What the operator was typing when a command began.
    struct Typing {
        bool editing = false;       // an editor was open
        QPointer<QLineEdit> editor; // that editor, while it lives
        QString editorText;
        int recNo =
            0; // the record typed into; a changed new row by the number it takes when written
        int column = -1;
        QString text; // what the record held in that cell
    };

    DataGrid(dbf::DbfTable &table, std::vector<GridColumn> columns, QWidget *parent = nullptr);
    ~DataGrid() override;

    TableModel *tableModel() const { return m_model; }
    dbf::DbfTable &table() const { return m_model->table(); }
    // Where the grid says why it refused a keystroke or a paste, once the event is handled (never
    // from inside the editor's change); nothing is said without one.
    void setMessageSink(std::function<void(const QString &)> sink)
    {
        m_messageSink = std::move(sink);
    }
    // Hands a message to the sink once the event under way is handled.
    void tell(const QString &message);
    // The editor open on the current cell, if any.
    QLineEdit *cellEditor() const;
    // Whether Enter on the last row begins a new row, as Down does (on by default). Off for a
    // table whose rows are fixed: Enter then writes the row and the grid waits for a pick.
    void setEnterBeginsRows(bool on) { m_enterBeginsRows = on; }

    // A command is about to run: no editor opens until it ends, since the moves it makes are not
    // the operator's picks. Returns what was being typed. Holds nest.
    Typing holdEditor();
    // The command has ended. An editor still open on the same text stays as it was. Otherwise the
    // cell typed into, when the table stands on its record again and the cell still holds what
    // it held, gets its editor back with the caret at the end; else the grid waits for the
    // operator to pick a cell.
    void resumeTyping(const Typing &before);
    // Whether the grid takes no typing until the operator picks a cell.
    bool waitsForPick() const { return m_waitForPick; }
    // The operator chose the current cell by other means (the navigator): typing goes there, and
    // so does the focus.
    void pickCurrentCell();

    // A key as the operator typed it.
    struct Keystroke {
        quint64 time;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // The letters that a cell editor took although they were typed after a click made at `time`
    // (a window manager that takes the click first may hand it on after the keys), taken back out
    // of the editor and its record. A click on a grid does this itself.
    static std::vector<Keystroke> takeLettersTypedAfter(quint64 time);
    // Types keys into the widget that has the focus.
    static void typeKeys(const std::vector<Keystroke> &keys);

    // Used by the cell editor.
    void noteEditorKey(QLineEdit *editor, const QKeyEvent *event);
    bool handleEditorKey(QKeyEvent *event);
    void pasteInto(QLineEdit *editor);
    void editorTextEdited(QLineEdit *editor, const QString &text);
    void editorCreated(QLineEdit *editor) { m_created = editor; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool focusNextPrevChild(bool next) override;

private:
    void pickAt(QMouseEvent *event);
    // A letter the grid takes with no editor open, which goes nowhere (no cell picked, a table
    // that takes no rows): a click made before it types it into the cell it picks.
    void noteLetterGoingNowhere(const QKeyEvent *event);
    bool handleKey(QKeyEvent *event);
    // Runs an action of a key or a click, then follows the table. An error goes to the error
    // reporter once the event is handled; the silent cancellation ends the action quietly.
    void act(const std::function<void()> &action);
    void reportLater(std::exception_ptr error);
    void syncFromTable();
    void openEditor();
    void refreshEditor();
    void dropEditor();
    void moveUp();
    void moveDown();
    void enter();
    void escape();
    void picked();
    void waitForPick();
    // Whether the current cell shows a name while the operator has picked no cell yet: its
    // editor would offer that name to the next letter.
    bool nameNotPicked() const;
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
    bool m_enterBeginsRows = true;
    bool m_layoutPosted = false; // the scroll bars are to be laid out for a resized column
    int m_held = 0;              // commands running
    bool m_waitForPick = false;  // no editor, no typing until the operator picks a cell
    // No cell picked since the grid was made: a name shown is not offered to a letter.
    bool m_nonePicked = true;
    QPersistentModelIndex m_caretAtEnd; // the cell whose next editor goes on with its text
};

} // namespace lotdraw::grid
