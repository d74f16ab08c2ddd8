#include "grid/data_grid.h"

#include "common/error.h"
#include "common/guard.h"
#include "dbf/dbf_table.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QValidator>
#include <algorithm>
#include <exception>
#include <utility>

namespace lotdraw::grid {

namespace {

// Why the table could not hold a text; empty when it can.
QString unstorableReason(const QString &text)
{
    try {
        dbf::checkStorable(text);
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

// Whether `after` is `before` with characters taken out of one place (Backspace, Delete, a cut).
bool onlyRemoves(const QString &before, const QString &after)
{
    if (after.size() >= before.size())
        return false;
    qsizetype same = 0;
    while (same < after.size() && after[same] == before[same])
        ++same;
    return QStringView(after).mid(same) == QStringView(before).right(after.size() - same);
}

// Takes only what the table can store. The text the record holds passes even when the table
// could not store it again (a name with a control character, as another program may write it),
// so that the operator can mend it, and so does every key that only takes characters out, which
// may be the way to the one refused; a change that adds to what cannot be stored is refused at
// once, and the editor keeps what it had. The reason is kept for the grid to tell once the key is
// handled.
class StorableValidator : public QValidator {
public:
    StorableValidator(QLineEdit *editor, const QPersistentModelIndex &index, bool digitsOnly)
        : QValidator(editor), m_index(index), m_digitsOnly(digitsOnly)
    {
        connect(editor, &QLineEdit::textChanged, this, [this](const QString &t) { m_shown = t; });
    }
    State validate(QString &input, int &) const override
    {
        QString reason = unstorableReason(input);
        // A number column takes digits only, as the table would refuse the rest when written.
        if (reason.isEmpty() && m_digitsOnly &&
            !std::all_of(input.begin(), input.end(),
                         [](QChar c) { return c >= u'0' && c <= u'9'; }))
            reason = QStringLiteral("«%1» — не целое число.").arg(input);
        if (reason.isEmpty())
            return Acceptable;
        if (input == m_index.data(Qt::EditRole).toString() || onlyRemoves(m_shown, input))
            return Intermediate;
        m_refusal = reason;
        return Invalid;
    }
    QString takeRefusal() const { return std::exchange(m_refusal, QString()); }

private:
    QPersistentModelIndex m_index;
    bool m_digitsOnly;
    QString m_shown; // the editor's text before the change being validated
    mutable QString m_refusal;
};

// The letters the cell editor last took, while no other key came between them. A window manager
// that takes the click itself before it hands it on (to focus or raise the window) holds the
// click back, not the keyboard: when it is slow to hand it on, the letters typed after the click
// reach the window first, and go into the cell that was being typed before. The click, which
// keeps the time it was made at, takes back those typed later than itself.
struct TypedLetter {
    quint64 time;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    // The editor and its row before the letter.
    QString before;
    int caret;
    int selectionStart;
    int selectionLength;
    bool rowModified;
};

struct TypedLetters {
    QPointer<DataGrid> grid;
    // The cell typed into, none for letters that went nowhere. Kept as a cell, not as its editor:
    // the focus a click gives reopens the editor before the grid sees the click.
    QPersistentModelIndex cell;
    std::vector<TypedLetter> letters;
};

TypedLetters &typedLetters()
{
    static TypedLetters letters;
    return letters;
}

// Whether an event of the window system came after another, on a clock that wraps at 32 bits.
bool madeAfter(quint64 time, quint64 other)
{
    return qint32(quint32(time) - quint32(other)) > 0;
}

bool isLetter(const QKeyEvent *event)
{
    return !event->text().isEmpty() && event->text()[0].isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// Shift and the like, pressed for the letter that follows.
bool isModifierKey(const QKeyEvent *event)
{
    const int key = event->key();
    return event->text().isEmpty() &&
           ((key >= Qt::Key_Shift && key <= Qt::Key_ScrollLock) || key == Qt::Key_AltGr ||
            key == Qt::Key_Mode_switch || (key >= Qt::Key_Multi_key && key <= Qt::Key_Codeinput));
}

// The cell editor: a line edit whose keys the grid sees first, and whose pastes it checks.
class CellEditor : public QLineEdit {
public:
    CellEditor(DataGrid *grid, QWidget *parent) : QLineEdit(parent), m_grid(grid)
    {
        setFrame(false);
        connect(this, &QLineEdit::textEdited, this,
                [this](const QString &text) { m_grid->editorTextEdited(this, text); });
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Paste)) {
            m_grid->pasteInto(this);
            return;
        }
        m_grid->noteEditorKey(this, event);
        if (m_grid->handleEditorKey(event))
            return;
        QLineEdit::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A click on the cell's own editor places the caret where the letters typed after it go.
        const auto late = DataGrid::takeLettersTypedAfter(event->timestamp());
        QLineEdit::mousePressEvent(event);
        DataGrid::typeKeys(late);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu *menu = createStandardContextMenu();
        for (QAction *a : menu->actions()) {
            if (a->objectName() == QLatin1String("edit-paste")) {
                disconnect(a, nullptr, this, nullptr);
                connect(a, &QAction::triggered, this, [this] { m_grid->pasteInto(this); });
            }
        }
        menu->exec(event->globalPos());
        delete menu;
    }

private:
    DataGrid *m_grid;
};

class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // The style measures a cell's text over and over before it draws it (a name is shaped three
    // times at each paint). The grid has the style draw the cell without its text, and lays the
    // text out once where the style puts it: one line, elided when the cell is too narrow.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = std::exchange(opt.text, QString());
        const QWidget *widget = opt.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (text.isEmpty())
            return;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect box = opt.rect.adjusted(margin, 0, -margin, 0);
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        // Laid out once; placed as the style places its one line, aligned in the box.
        QTextLayout layout(text, opt.font, painter->device());
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(wrap);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(box.width());
        layout.endLayout();
        const QSize size(box.width(), int(line.height()));
        const QRect at = QStyle::alignedRect(opt.direction, opt.displayAlignment, size, box);
        if (line.naturalTextWidth() <= box.width()) {
            layout.draw(painter, at.topLeft());
        } else {
            const QString shown =
                QFontMetrics(opt.font).elidedText(text, opt.textElideMode, box.width());
            painter->drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        }
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *editor = new CellEditor(m_grid, parent);
        m_grid->editorCreated(editor);
        const int size = m_grid->tableModel()->fieldSize(index.column());
        if (size > 0)
            editor->setMaxLength(size);
        auto *validator =
            new StorableValidator(editor, index, m_grid->tableModel()->isNumber(index.column()));
        editor->setValidator(validator);
        QObject::connect(editor, &QLineEdit::inputRejected, m_grid, [grid = m_grid, validator] {
            const QString reason = validator->takeRefusal();
            if (!reason.isEmpty())
                grid->tell(reason);
        });
        const QVariant font = index.data(Qt::FontRole);
        if (font.isValid())
            editor->setFont(font.value<QFont>());
        const QVariant color = index.data(Qt::ForegroundRole);
        if (color.isValid()) {
            QPalette p = editor->palette();
            p.setColor(QPalette::Text, color.value<QColor>());
            editor->setPalette(p);
        }
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        if (line->text() != text)
            line->setText(text);
    }
    // Typing reaches the record as it happens (see DataGrid::editorTextEdited).
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Keys are the grid's; focus changes are followed by the grid too.
        if (event->type() == QEvent::KeyPress)
            return false;
        // A box or another program taking the focus leaves the editor as it is, text, caret and
        // all: typing goes on where it stopped once the window is back.
        if (event->type() == QEvent::FocusOut) {
            const QWidget *now = QApplication::focusWidget();
            if (!now || now->window() != static_cast<QWidget *>(object)->window())
                return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    DataGrid *m_grid;
};

// The record indicator column: the current row with an arrow, an I-beam while it is edited, a
// star while it is a new row.
class IndicatorHeader : public QHeaderView {
public:
    IndicatorHeader(DataGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setSectionResizeMode(QHeaderView::Fixed);
    }

protected:
    // The column is as wide as its marks. The base would measure up to two hundred sections
    // each time the indicator moves, for a height no one uses.
    QSize sizeHint() const override { return QSize(14, defaultSectionSize()); }
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
        const dbf::DbfTable &t = m_grid->table();
        if (!t.active() || logicalIndex != t.currentRow())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect).center();
        const qreal s = std::min<qreal>(rect.width(), rect.height()) * 0.3;
        const QColor ink = palette().color(QPalette::WindowText);
        switch (t.state()) {
        case dbf::TableState::Insert: {
            QPen pen(ink, 1.6);
            painter->setPen(pen);
            for (int i = 0; i < 3; ++i) {
                const qreal a = M_PI / 3 * i;
                painter->drawLine(QPointF(c.x() - s * std::cos(a), c.y() - s * std::sin(a)),
                                  QPointF(c.x() + s * std::cos(a), c.y() + s * std::sin(a)));
            }
            break;
        }
        case dbf::TableState::Edit: {
            painter->setPen(QPen(ink, 1.4));
            painter->drawLine(QPointF(c.x(), c.y() - s * 1.3), QPointF(c.x(), c.y() + s * 1.3));
            painter->drawLine(QPointF(c.x() - s * 0.6, c.y() - s * 1.3),
                              QPointF(c.x() + s * 0.6, c.y() - s * 1.3));
            painter->drawLine(QPointF(c.x() - s * 0.6, c.y() + s * 1.3),
                              QPointF(c.x() + s * 0.6, c.y() + s * 1.3));
            break;
        }
        default: {
            QPainterPath arrow;
            arrow.moveTo(c.x() - s * 0.7, c.y() - s);
            arrow.lineTo(c.x() + s * 0.8, c.y());
            arrow.lineTo(c.x() - s * 0.7, c.y() + s);
            arrow.closeSubpath();
            painter->fillPath(arrow, ink);
            break;
        }
        }
        painter->restore();
    }

private:
    DataGrid *m_grid;
};

} // namespace

DataGrid::DataGrid(dbf::DbfTable &table, std::vector<GridColumn> columns, QWidget *parent)
    : QTableView(parent)
{
    m_model = new TableModel(table, std::move(columns), this);
    setVerticalHeader(new IndicatorHeader(this));
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    auto applyWidths = [this](int first, int last) {
        for (int c = first; c <= last; ++c) {
            if (m_model->column(c).width > 0)
                setColumnWidth(c, m_model->column(c).width * logicalDpiX() / 96);
        }
    };
    applyWidths(0, m_model->columnCount() - 1);
    // The view repaints a resized column from a timer, which may come after the paint that was
    // due: the rows of a file and the column that came with them were painted twice. The grid
    // has the column painted with that paint, and lays the scroll bars out from a posted call.
    disconnect(horizontalHeader(), SIGNAL(sectionResized(int, int, int)), this,
               SLOT(columnResized(int, int, int)));
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        viewport()->update();
        updateEditorGeometries();
        if (std::exchange(m_layoutPosted, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_layoutPosted = false;
                updateGeometries();
            },
            Qt::QueuedConnection);
    });
    // An optional column that comes with a file takes its own width.
    connect(m_model, &QAbstractItemModel::columnsInserted, this,
            [applyWidths](const QModelIndex &, int first, int last) { applyWidths(first, last); });

    connect(&table, &dbf::DbfTable::currentChanged, this, [this] { syncFromTable(); });
    connect(&table, &dbf::DbfTable::rowsReset, this, [this] {
        // Rows read anew: an editor opened on the old ones would revert to their text.
        dropEditor();
        syncFromTable();
    });
    connect(&table, &dbf::DbfTable::rowChanged, this, [this] { refreshEditor(); });
    connect(&table, &dbf::DbfTable::stateChanged, this, [this] { refreshEditor(); });
    connect(qApp, &QApplication::focusChanged, this, &DataGrid::onFocusChanged);
    // The view drops its editors when rows go; the focus must stay in the grid, not wander off.
    auto hold = [this] {
        m_changingRows = true;
        dropEditor();
    };
    auto release = [this] { m_changingRows = false; };
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(m_model, &QAbstractItemModel::modelReset, this, release);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, release);
    syncFromTable();
}

DataGrid::~DataGrid()
{
    // The focus moves on while the widget goes; the grid must not hear of it by then.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(&table(), nullptr, this, nullptr);
}

QLineEdit *DataGrid::cellEditor() const
{
    return m_editor;
}

int DataGrid::defaultColumn() const
{
    // Typing begins with the names: the first editable column of text, passing over numbers
    // shown before it (a seed).
    int first = -1;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (!m_model->isEditable(c))
            continue;
        if (!m_model->isNumber(c))
            return c;
        if (first < 0)
            first = c;
    }
    return std::max(first, 0);
}

bool DataGrid::ownsWidget(const QWidget *w) const
{
    for (; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

void DataGrid::act(const std::function<void()> &action)
{
    try {
        action();
    } catch (...) {
        reportLater(std::current_exception());
    }
    syncFromTable();
}

void DataGrid::reportLater(std::exception_ptr error)
{
    // The key, click or signal that failed is finished before a box opens: a box runs an event
    // loop of its own, in which the widget in the middle of its change may go. The guard swallows
    // the silent cancellation.
    QMetaObject::invokeMethod(
        this, [error] { runGuarded([&] { std::rethrow_exception(error); }); },
        Qt::QueuedConnection);
}

void DataGrid::tell(const QString &message)
{
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            if (m_messageSink)
                m_messageSink(message);
        },
        Qt::QueuedConnection);
}

// ---- following the table --------------------------------------------------------------------

void DataGrid::syncFromTable()
{
    const int row = table().currentRow();
    int column = currentIndex().isValid() ? currentIndex().column() : defaultColumn();
    m_syncing = true;
    if (row < 0 || row >= m_model->rowCount()) {
        setCurrentIndex(QModelIndex());
    } else {
        const QModelIndex target = m_model->index(row, column);
        if (currentIndex() != target)
            setCurrentIndex(target);
        scrollTo(target);
    }
    m_syncing = false;
    if (m_editor && m_editorIndex != currentIndex())
        dropEditor();
    openEditor();
    refreshEditor();
}

void DataGrid::dropEditor()
{
    if (!m_editor)
        return;
    const bool focused = ownsWidget(QApplication::focusWidget());
    QWidget *editor = m_editor;
    m_editor = nullptr;
    if (focused)
        setFocus(Qt::OtherFocusReason);
    // The view may have let the editor go already (its rows went first).
    if (editor->isVisible())
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DataGrid::refreshEditor()
{
    if (!m_editor || !m_editorIndex.isValid())
        return;
    const QString text = m_editorIndex.data(Qt::EditRole).toString();
    if (m_editor->text() != text)
        m_editor->setText(text);
}

bool DataGrid::nameNotPicked() const
{
    const QModelIndex cell = currentIndex();
    return m_nonePicked && cell.isValid() && m_caretAtEnd != cell &&
           !cell.data(Qt::EditRole).toString().isEmpty();
}

void DataGrid::openEditor()
{
    if (m_held > 0 || m_waitForPick || m_opening || m_changingRows || m_editor ||
        !currentIndex().isValid() || !m_model->isEditable(currentIndex().column()) ||
        nameNotPicked())
        return;
    const QWidget *focus = QApplication::focusWidget();
    if (!ownsWidget(focus))
        return;
    edit(currentIndex(), QAbstractItemView::AllEditTriggers, nullptr);
}

bool DataGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger != QAbstractItemView::AllEditTriggers || m_editor || m_opening)
        return false;
    m_created = nullptr;
    // Opening moves the focus into the editor, which calls back here through focusChanged.
    m_opening = true;
    const bool opened = QTableView::edit(index, trigger, event);
    m_opening = false;
    if (!opened)
        return false;
    m_editor = m_created;
    m_editorIndex = index;
    m_cellOriginal = index.data(Qt::EditRole).toString();
    m_rowWasModified = table().modified();
    // A cell picked is taken whole, as the operator sees it selected; one whose typing a command
    // interrupted goes on at the end of its text.
    if (m_editor) {
        if (m_caretAtEnd.isValid() && m_caretAtEnd == index) {
            m_editor->deselect();
            m_editor->end(false);
        } else {
            m_editor->selectAll();
        }
    }
    m_caretAtEnd = QPersistentModelIndex();
    return true;
}

// ---- commands around the grid ---------------------------------------------------------------

DataGrid::Typing DataGrid::holdEditor()
{
    ++m_held;
    Typing typing;
    const dbf::DbfTable &t = table();
    if (!m_editor || !m_editorIndex.isValid() || !t.active())
        return typing;
    typing.editing = true;
    typing.editor = m_editor;
    typing.editorText = m_editor->text();
    typing.column = m_editorIndex.column();
    typing.text = m_editorIndex.data(Qt::EditRole).toString();
    if (t.state() == dbf::TableState::Insert)
        typing.recNo = t.modified() ? t.recordCount() + 1 : 0; // a changed new row goes to the end
    else
        typing.recNo = t.recNo();
    return typing;
}

void DataGrid::resumeTyping(const Typing &before)
{
    if (m_held > 0 && --m_held > 0)
        return;
    if (!before.editing) {
        openEditor(); // unless the grid waits for a pick, or has no focus
        return;
    }
    if (m_editor && m_editor == before.editor && m_editorIndex == currentIndex() &&
        m_editor->text() == before.editorText)
        return; // nothing the command did reached the cell: typing goes on as it was
    const dbf::DbfTable &t = table();
    const QModelIndex cell = t.active() && t.state() != dbf::TableState::Insert &&
                                     before.recNo >= 1 && t.recNo() == before.recNo
                                 ? m_model->index(t.currentRow(), before.column)
                                 : QModelIndex();
    if (!cell.isValid() || cell.data(Qt::EditRole).toString() != before.text) {
        waitForPick(); // the row typed into is gone, or holds another name now
        return;
    }
    if (cell != currentIndex()) {
        m_syncing = true;
        setCurrentIndex(cell);
        m_syncing = false;
    }
    if (m_editor && m_editorIndex != currentIndex())
        dropEditor();
    m_waitForPick = false;
    if (m_editor) {
        m_editor->deselect();
        m_editor->end(false);
        return;
    }
    // Opened now if the grid has the focus, else when the focus comes back.
    m_caretAtEnd = QPersistentModelIndex(cell);
    openEditor();
}

void DataGrid::pickCurrentCell()
{
    picked();
    if (!ownsWidget(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason); // opens the editor
    openEditor();
}

void DataGrid::picked()
{
    m_nonePicked = false;
    m_waitForPick = false;
    m_caretAtEnd = QPersistentModelIndex();
}

void DataGrid::waitForPick()
{
    m_waitForPick = true; // first: the focus the dropped editor hands to the grid opens none
    m_caretAtEnd = QPersistentModelIndex();
    dropEditor();
}

void DataGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint)
{
    if (editor == m_editor)
        m_editor = nullptr;
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    if (current.row() != table().currentRow()) {
        // A move the view made on its own (a keyboard search): the table follows. One the view
        // made because rows went (a new row posted to the end) is overtaken by the table's own
        // move before this runs, and is dropped.
        const int row = current.row();
        QMetaObject::invokeMethod(
            this,
            [this, row] {
                if (currentIndex().row() == row && table().currentRow() != row)
                    act([&] { table().goToRow(row); });
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_editor && m_editorIndex != current)
        dropEditor();
    openEditor();
}

// ---- typing ----------------------------------------------------------------------------------

void DataGrid::editorTextEdited(QLineEdit *editor, const QString &text)
{
    if (editor != m_editor || !m_editorIndex.isValid())
        return;
    // A name still being mended (a character that cannot be stored is left) stays in the editor;
    // the record keeps what it had until the name can be stored.
    if (!unstorableReason(text).isEmpty())
        return;
    m_nonePicked = false; // an empty cell typed into is the operator's own
    const QModelIndex index = m_editorIndex;
    try {
        m_model->setData(index, text, Qt::EditRole);
    } catch (...) {
        // Refused: once the editor has finished its change, the cell shows what the record
        // holds again, and an error is told.
        QMetaObject::invokeMethod(
            this, [this] { refreshEditor(); }, Qt::QueuedConnection);
        reportLater(std::current_exception());
    }
}

void DataGrid::pasteInto(QLineEdit *editor)
{
    QString text = QGuiApplication::clipboard()->text();
    // A name copied from a spreadsheet cell comes with its line end.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text = text.trimmed();
    const QString reason = unstorableReason(text);
    if (!reason.isEmpty()) {
        tell(reason);
        return;
    }
    const QString before = editor->text();
    editor->insert(text); // the editor's validator sees the whole new text
    if (editor == m_editor && editor->text() != before)
        editorTextEdited(editor, editor->text());
}

// ---- keys ------------------------------------------------------------------------------------

bool DataGrid::handleEditorKey(QKeyEvent *event)
{
    return handleKey(event);
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event))
        return;
    if (!m_editor)
        noteLetterGoingNowhere(event);
    const bool letter = !event->text().isEmpty() && event->text()[0].isPrint() &&
                        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (m_waitForPick || (!m_editor && nameNotPicked())) {
        // What was being typed was interrupted by a command, or nothing has been picked yet: the
        // letter goes nowhere, rather than into a name the operator did not pick.
        if (letter) {
            tell(QStringLiteral(
                "Чтобы продолжить ввод, выберите ячейку щелчком мыши или клавишами со стрелками."));
            return;
        }
        if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)
            picked();
    }
    // Typing into an empty table begins its first row, as editing an empty table does; a
    // table that is not open takes nothing.
    if (m_model->rowCount() == 0 && letter) {
        if (!table().active())
            return;
        const QString typed = event->text();
        const QString reason = unstorableReason(typed);
        if (!reason.isEmpty()) {
            tell(reason);
            return;
        }
        typedLetters().letters.clear(); // this one begins a row: it goes somewhere after all
        act([&] { table().edit(); });
        if (m_editor) {
            m_editor->insert(typed);
            editorTextEdited(m_editor, m_editor->text());
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DataGrid::handleKey(QKeyEvent *event)
{
    const auto mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        picked(); // a key that moves picks the cell it reaches
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (mods & Qt::ControlModifier)
            picked();
        break;
    default:
        break;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        if (mods)
            return false;
        moveUp();
        return true;
    case Qt::Key_Down:
        if (mods)
            return false;
        moveDown();
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int page = std::max(1, viewport()->height() / std::max(1, rowHeight(0)) - 1);
        const int step = event->key() == Qt::Key_PageUp ? -page : page;
        act([&] {
            if (table().active() && table().recordCount() > 0)
                table().skip(step);
        });
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!(mods & Qt::ControlModifier))
            return false;
        act([&] {
            if (!table().active())
                return;
            if (event->key() == Qt::Key_Home)
                table().goTop();
            else
                table().goBottom();
        });
        return true;
    case Qt::Key_Insert:
        if (mods)
            return false;
        act([&] {
            if (table().active())
                table().insert();
        });
        return true;
    case Qt::Key_Delete: {
        if (mods != Qt::ControlModifier)
            return false;
        // The deletion moves to the first row, which the operator did not pick.
        const Typing before = holdEditor();
        act([&] {
            if (table().active() && table().rowCount() > 0)
                table().deleteRecord();
        });
        resumeTyping(before);
        if (m_model->rowCount() == 0)
            picked(); // nobody is left whose name a letter could change: it begins a new row
        return true;
    }
    case Qt::Key_Escape:
        escape();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        leaveFor(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        enter();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (mods)
            return false;
        const bool left = event->key() == Qt::Key_Left;
        if (m_editor && !m_editor->hasSelectedText()) {
            const int at = m_editor->cursorPosition();
            if ((left && at > 0) || (!left && at < m_editor->text().size()))
                return false; // the text cursor moves
        }
        const int column = currentIndex().column() + (left ? -1 : 1);
        if (currentIndex().isValid() && column >= 0 && column < m_model->columnCount()) {
            m_syncing = true;
            setCurrentIndex(m_model->index(currentIndex().row(), column));
            m_syncing = false;
            dropEditor();
            setFocus();
            openEditor();
        }
        return true;
    }
    default:
        return false;
    }
}

void DataGrid::moveUp()
{
    act([&] {
        dbf::DbfTable &t = table();
        if (!t.active())
            return;
        if (t.state() == dbf::TableState::Insert && !t.modified()) {
            t.cancel();
            return;
        }
        t.checkBrowseMode(); // a changed row is written first (a new one goes to the end)
        if (t.recordCount() > 0)
            t.skip(-1);
    });
}

void DataGrid::moveDown()
{
    act([&] {
        dbf::DbfTable &t = table();
        if (!t.active())
            return;
        if (t.state() == dbf::TableState::Insert && !t.modified()) {
            // A row begun after the last stays; one begun in the middle is dropped.
            if (t.currentRow() != t.rowCount() - 1)
                t.cancel();
            return;
        }
        t.checkBrowseMode();
        t.skip(1);
        if (t.eof())
            t.append();
    });
}

void DataGrid::enter()
{
    bool lastRowWritten = false;
    act([&] {
        dbf::DbfTable &t = table();
        if (!t.active())
            return;
        if (t.state() == dbf::TableState::Insert && !t.modified()) {
            // As Down: a row begun after the last stays, one begun in the middle is dropped.
            if (t.currentRow() != t.rowCount() - 1)
                t.cancel();
            return;
        }
        t.checkBrowseMode(); // the name typed is written (a new one goes to the end)
        if (t.recNo() < t.recordCount()) {
            t.skip(1);
        } else if (m_enterBeginsRows) {
            t.append();
        } else if (t.recordCount() > 0) {
            lastRowWritten = true; // no row to go on to, and none may be begun
        }
    });
    if (lastRowWritten) {
        waitForPick();
        tell(QStringLiteral("Это последняя строка, она записана. Чтобы продолжить ввод, выберите "
                            "ячейку."));
    }
}

void DataGrid::escape()
{
    dbf::DbfTable &t = table();
    if (m_editor && m_editorIndex.isValid() && m_editor->text() != m_cellOriginal) {
        const QString original = m_cellOriginal;
        const bool wasModified = m_rowWasModified;
        m_editor->setText(original);
        act([&] {
            if (t.state() != dbf::TableState::Browse) {
                m_model->setData(m_editorIndex, original, Qt::EditRole);
                t.setModified(wasModified);
            }
        });
        return;
    }
    act([&] {
        if (t.active())
            t.cancel();
    });
    if (m_editor)
        m_cellOriginal = m_editor->text();
    m_rowWasModified = t.modified();
}

void DataGrid::leaveFor(bool next)
{
    QWidget *w = this;
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        if (!ownsWidget(w) && w->isVisibleTo(window()) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && w->window() == window()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool DataGrid::focusNextPrevChild(bool next)
{
    leaveFor(next);
    return true;
}

void DataGrid::onFocusChanged(QWidget *old, QWidget *now)
{
    const bool wasHere = ownsWidget(old);
    const bool isHere = ownsWidget(now);
    if (isHere && !m_editor) {
        openEditor();
        return;
    }
    // Leaving the grid for another control of the window drops an untouched new row; a dialog
    // that opens over the window does not count as leaving.
    if (wasHere && !isHere && now && now->window() == window()) {
        dbf::DbfTable &t = table();
        if (t.active() && t.state() == dbf::TableState::Insert && !t.modified())
            act([&] { t.cancel(); });
    }
}

// ---- mouse -----------------------------------------------------------------------------------

void DataGrid::noteEditorKey(QLineEdit *editor, const QKeyEvent *event)
{
    if (isModifierKey(event))
        return; // changes nothing in the editor
    TypedLetters &log = typedLetters();
    const bool letter = isLetter(event) && event->timestamp() != 0 && editor == m_editor;
    if (!letter || log.grid != this || log.cell != m_editorIndex) {
        log.letters.clear();
        log.grid = this;
        log.cell = m_editorIndex;
        if (!letter)
            return; // a key that does more than add a letter is not taken back
    }
    if (log.letters.size() >= 256)
        log.letters.erase(log.letters.begin());
    log.letters.push_back({event->timestamp(), event->key(), event->modifiers(), event->text(),
                           editor->text(), editor->cursorPosition(), editor->selectionStart(),
                           editor->selectionLength(), table().modified()});
}

void DataGrid::noteLetterGoingNowhere(const QKeyEvent *event)
{
    if (isModifierKey(event))
        return;
    TypedLetters &log = typedLetters();
    const bool letter = isLetter(event) && event->timestamp() != 0;
    if (!letter || log.grid != this || log.cell.isValid()) {
        log.letters.clear();
        log.grid = this;
        log.cell = QPersistentModelIndex();
        if (!letter)
            return;
    }
    if (log.letters.size() >= 256)
        log.letters.erase(log.letters.begin());
    log.letters.push_back({event->timestamp(), event->key(), event->modifiers(), event->text(),
                           QString(), 0, -1, 0, false});
}

std::vector<DataGrid::Keystroke> DataGrid::takeLettersTypedAfter(quint64 time)
{
    TypedLetters &log = typedLetters();
    std::vector<Keystroke> late;
    DataGrid *grid = log.grid;
    const auto first =
        std::find_if(log.letters.begin(), log.letters.end(),
                     [time](const TypedLetter &l) { return madeAfter(l.time, time); });
    if (time == 0 || !grid || first == log.letters.end())
        return late;
    for (auto l = first; l != log.letters.end(); ++l)
        late.push_back({l->time, l->key, l->modifiers, l->text});
    if (!log.cell.isValid()) {
        log.letters.erase(first, log.letters.end());
        return late; // they went nowhere: there is nothing to take back
    }
    // The cell and its row as they were before the first of them.
    const TypedLetter was = *first;
    const QPersistentModelIndex cell = log.cell;
    log.letters.erase(first, log.letters.end());
    grid->act([&] {
        dbf::DbfTable &t = grid->table();
        if (t.state() == dbf::TableState::Browse || t.currentRow() != cell.row())
            return;
        if (QLineEdit *editor = grid->m_editor; editor && grid->m_editorIndex == cell) {
            editor->setText(was.before);
            if (was.selectionStart >= 0)
                editor->setSelection(was.selectionStart, was.selectionLength);
            else
                editor->setCursorPosition(was.caret);
            grid->m_cellOriginal = was.before;
            grid->editorTextEdited(editor, was.before);
        } else if (unstorableReason(was.before).isEmpty()) {
            grid->m_model->setData(cell, was.before, Qt::EditRole);
        }
        t.setModified(was.rowModified);
    });
    return late;
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    const std::vector<Keystroke> late = takeLettersTypedAfter(event->timestamp());
    pickAt(event);
    typeKeys(late); // typed after the click: they go where the click has put the focus
}

void DataGrid::typeKeys(const std::vector<Keystroke> &keys)
{
    for (const Keystroke &k : keys) {
        QWidget *to = QApplication::focusWidget();
        if (!to)
            return;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text);
        press.setTimestamp(k.time);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text);
        release.setTimestamp(k.time);
        QApplication::sendEvent(to, &release);
    }
}

void DataGrid::pickAt(QMouseEvent *event)
{
    picked();
    const QModelIndex index = indexAt(event->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    if (!index.isValid())
        return;
    const int column = index.column();
    if (index.row() != table().currentRow())
        act([&] { table().goToRow(index.row()); });
    const QModelIndex target = m_model->index(table().currentRow(), column);
    if (target.isValid() && target != currentIndex()) {
        m_syncing = true;
        setCurrentIndex(target);
        m_syncing = false;
        dropEditor();
    }
    openEditor();
}

void DataGrid::mouseMoveEvent(QMouseEvent *event)
{
    // A drag picks no other cell: typing goes into the one the button went down on. (The toolkit
    // also makes a drag of a release reported where the pointer has gone since, which a window
    // manager that held the click back hands over.)
    if (event->buttons() != Qt::NoButton)
        return;
    QTableView::mouseMoveEvent(event);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void DataGrid::focusInEvent(QFocusEvent *event)
{
    // Tab into the grid picks its current cell; the focus given back after a box does not.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        picked();
    QTableView::focusInEvent(event);
    if (!currentIndex().isValid())
        syncFromTable();
    openEditor();
}

} // namespace lotdraw::grid
