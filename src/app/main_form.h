#pragma once

#include "app/window_ui.h"
#include "grid/data_grid.h"
#include "preview/widget_report_ui.h"
#include "report/report.h"
#include "store/store.h"

#include <QMainWindow>
#include <QPointer>
#include <QTextDocument>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QToolButton;

namespace lotdraw::grid {
class DbNavigator;
} // namespace lotdraw::grid

namespace lotdraw::app {

// The one window of the program. Its components carry the system's names (also as object
// names), and each handler is a thin slot that runs its command inside the one guard: the silent
// cancellation is swallowed, every other error goes to the default error box.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // `ui` shows the boxes and dialogs; `reportUi` the report's windows (nullptr: the real ones).
    explicit TMainForm(WindowUi &ui, preview::PreviewUi *reportUi = nullptr,
                       QWidget *parent = nullptr);
    ~TMainForm() override;

    store::Store &store() { return m_store; }
    WindowUi &ui() { return m_ui; }
    // The text the status line shows: the current hint, or what a grid last refused and why.
    QString statusText() const;
    // Puts a grid's explanation into the status line, until the next hint replaces it.
    void showNotice(const QString &message);
    // The hint of the control at a point of the window, or of the nearest one holding it.
    QString hintAt(QWidget *widget) const;
    // Runs a command inside the guard so that typing goes on where it was. The grids open no
    // editor while it runs. A command that opened the store anew (the store cycle) leaves each
    // table on the record it stood on before, when the table still has it, not on its first.
    // The grid typed into goes on in its cell if the cell still holds what it held, else it waits
    // for the operator to pick a cell; the control that had the focus has it back, the header
    // editor with its caret where it was.
    void runCommand(const std::function<void()> &command);

    // Components, in the order the window declares them.
    QStatusBar *StatusLine = nullptr;
    QFrame *Panel1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QAction *ToolButton3 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    grid::DataGrid *RxDBGrid1 = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QToolButton *ToolButton6 = nullptr;
    QToolButton *ToolButton7 = nullptr;
    grid::DataGrid *RxDBGrid2 = nullptr;
    QAction *ToolButton8 = nullptr;
    grid::DbNavigator *DBNavigator1 = nullptr;
    QToolButton *ToolButton9 = nullptr;
    report::Report frReport1;
    QToolButton *ToolButton10 = nullptr;
    QLabel *Label1 = nullptr;
    QTextEdit *RichEdit1 = nullptr;
    QToolButton *ToolButton11 = nullptr;
    QToolButton *ToolButton12 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *ToolButton13 = nullptr;
    QAction *ToolButton14 = nullptr;
    QToolButton *ToolButton15 = nullptr;
    QToolButton *ToolButton16 = nullptr;

    // Handlers. A command's handler is a one-line slot that runs it; docs/architecture.md maps
    // each to its command. The tables' events and the report's values (AT1NewRecord,
    // AT1BeforeDelete, AT2NewRecord, AT2AfterDelete, frReport1GetValue) have no handler here: the
    // commands' libraries install them on the store and the report.
    void FormCreate();
    void ShowHint();
    void ToolButton2Click();
    void FormActivate();
    void FormClose();
    void ToolButton4Click();
    void ToolButton5Click();
    void ToolButton6Click();
    void ToolButton7Click();
    void ToolButton9Click();
    void ToolButton10Click();
    void ToolButton11Click();
    void ToolButton12Click();
    void SpeedButton1Click();
    void ToolButton13Click();
    void ToolButton15Click();
    void ToolButton16Click();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int px(int designPixels) const;
    int across(int designPixels) const; // widths and places across, which the names decide
    int headerEditorHeight(int clientHeight) const;
    int nameColumnWidth() const;                      // shows a name of 35 letters
    int titleColumnWidth(const QString &title) const; // shows a column's title
    void buildWindow();
    void layOut();
    void setCurrentHint(const QString &hint);
    void followFocus(QWidget *now);
    QWidget *controlOf(QWidget *widget) const;
    void giveFocusBack(QWidget *control);
    void exitProgram();
    void buildSheetOf(const QToolButton *sizeButton); // as many places as the button's size has

    WindowUi &m_ui;
    preview::WidgetReportUi m_reportWindows; // unless a test gives the report's windows
    QTextDocument m_header;
    store::Store m_store;
    QWidget *m_band = nullptr;
    QLabel *m_statusLabel = nullptr;
    QString m_hint;
    qreal m_scale = 1.0;
    qreal m_across = 1.0;
    bool m_layingOut = false;
    bool m_activated = false;
    // The widget that last had the focus in the window, and the control holding it (a grid or
    // the header editor): a box, a dialog or the preview gives the focus back to them.
    QPointer<QWidget> m_lastFocus;
    QPointer<QWidget> m_lastControl;
    store::Ui *m_closeUi = nullptr; // what the close asks through, while the exit command runs
    // Letters a grid took although they were typed after a click on the header editor: typed
    // into the header once the click has placed its caret.
    std::vector<grid::DataGrid::Keystroke> m_typedAfterClick;
};

// The one line of the about box.
QString aboutText();

} // namespace lotdraw::app
