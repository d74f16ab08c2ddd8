#include "app/main_form.h"

#include "app/svg_icon.h"
#include "common/guard.h"
#include "draw/draw_commands.h"
#include "grid/data_grid.h"
#include "grid/db_navigator.h"
#include "list/list_commands.h"
#include "print/print_commands.h"
#include "store/sheet_sizes.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace lotdraw::app {

namespace {

// The window was laid out for an 8-point font of 13-pixel lines; it grows with the font.
constexpr qreal kDesignLineHeight = 13.0;

const char *const kHintProperty = "lotdrawHint";

void setHint(QWidget *w, const QString &hint)
{
    w->setProperty(kHintProperty, hint);
    w->setToolTip(hint);
}

QFont boldFont(const QFont &base, int points)
{
    QFont f = base;
    f.setBold(true);
    if (points > 0)
        f.setPointSizeF(std::max(qreal(points), base.pointSizeF() * 10.0 / 8.0));
    return f;
}

// One item of the tool bar: a separator, a button with its picture (an icon's name), hint and
// slot, the record navigator, whose buttons have a table of their own, or the size buttons, which
// come from the table of sheet sizes.
struct BarItem {
    constexpr BarItem(const char *n, QAction *TMainForm::*s) : name(n), separator(s) {}
    constexpr BarItem(const char *n, grid::DbNavigator *TMainForm::*) : name(n) {}
    constexpr BarItem(const char *n, QToolButton *TMainForm::*b, const char *p, const char *h,
                      void (TMainForm::*s)())
        : name(n), button(b), picture(p), hint(h), slot(s)
    {
    }
    static constexpr BarItem sheetSizes()
    {
        BarItem item("sheet sizes", static_cast<QAction * TMainForm::*>(nullptr));
        item.sizes = true;
        return item;
    }

    const char *name;
    QAction *TMainForm::*separator = nullptr;
    QToolButton *TMainForm::*button = nullptr;
    const char *picture = nullptr;
    const char *hint = nullptr;
    void (TMainForm::*slot)() = nullptr;
    bool sizes = false;
};

// The size buttons that the window declares, each with its handler. A size of the table whose
// button is not among them gets a button all the same, which builds its sheet as these do.
struct SizeButton {
    const char *name;
    QToolButton *TMainForm::*button;
    void (TMainForm::*slot)();
};

constexpr SizeButton kSizeButtons[] = {
    {"ToolButton13", &TMainForm::ToolButton13, &TMainForm::ToolButton13Click},
    {"ToolButton12", &TMainForm::ToolButton12, &TMainForm::ToolButton12Click},
    {"ToolButton6", &TMainForm::ToolButton6, &TMainForm::ToolButton6Click},
    {"ToolButton7", &TMainForm::ToolButton7, &TMainForm::ToolButton7Click},
};

// The number of places a size button builds.
const char *const kPlacesProperty = "lotdrawPlaces";

// The record a table stands on, to be found again once the store has been opened anew: a changed
// new row by the number it takes when it is written, an untouched one by the record it was begun
// at.
int settledRecNo(const dbf::DbfTable &table)
{
    if (!table.active())
        return 0;
    if (table.state() != dbf::TableState::Insert)
        return table.recNo();
    if (table.modified())
        return table.recordCount() + 1;
    return std::min(table.currentRow() + 1, table.recordCount());
}

// The questions of the exit command, each asked once: the close of the window asks, and the close
// of the store that follows it gets the same answer to the same question instead of a second box.
class AnswersKept : public store::Ui {
public:
    explicit AnswersKept(store::Ui &ui) : m_ui(ui) {}
    void showMessage(const QString &text) override { m_ui.showMessage(text); }
    bool askQuestion(const QString &text) override
    {
        for (const auto &[question, answer] : m_answers) {
            if (question == text)
                return answer;
        }
        const bool answer = m_ui.askQuestion(text);
        m_answers.emplace_back(text, answer);
        return answer;
    }
    void showStatus(const QString &text) override { m_ui.showStatus(text); }
    std::optional<FileAnswer> askFile(const FileRequest &request) override
    {
        return m_ui.askFile(request);
    }

private:
    store::Ui &m_ui;
    std::vector<std::pair<QString, bool>> m_answers;
};

} // namespace

QString aboutText()
{
    return QStringLiteral(
        "Жеребьевка участников соревнований — программа команды lotdraw, v.1.0.2");
}

TMainForm::TMainForm(WindowUi &ui, preview::PreviewUi *reportUi, QWidget *parent)
    : QMainWindow(parent), frReport1({QStringLiteral("frReport1"), QStringLiteral("Жеребьевка"),
                                      QStringLiteral("lotdraw")}),
      m_ui(ui), m_store(m_header)
{
    setObjectName(QStringLiteral("MainForm"));
    preview::PreviewUi &reportWindows = reportUi ? *reportUi : m_reportWindows;
    reportWindows.setParentWidget(this);
    frReport1.setUi(&reportWindows);
    m_scale = std::max<qreal>(1.0, fontMetrics().height() / kDesignLineHeight);
    buildWindow();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { followFocus(now); });
    FormCreate();
}

TMainForm::~TMainForm()
{
    // The grids and the navigator follow the tables of the store; they go first.
    disconnect(qApp, nullptr, this, nullptr);
    setErrorReporter(nullptr);
    m_ui.setStatusLine({});
    qApp->removeEventFilter(this);
    delete centralWidget();
    delete ToolBar1;
}

int TMainForm::px(int designPixels) const
{
    return qRound(designPixels * m_scale);
}

int TMainForm::across(int designPixels) const
{
    return qRound(designPixels * m_across);
}

// ---- building the window --------------------------------------------------------------------

void TMainForm::buildWindow()
{
    setWindowTitle(QStringLiteral("Жеребьевка участников"));
    setWindowIcon(svgIcon(QStringLiteral(":/icons/lotdraw.svg")));

    StatusLine = new QStatusBar(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setSizeGripEnabled(true);
    StatusLine->setFixedHeight(px(23));
    m_statusLabel = new QLabel(StatusLine);
    m_statusLabel->setObjectName(QStringLiteral("StatusLineText"));
    StatusLine->addWidget(m_statusLabel, 1);
    setStatusBar(StatusLine);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->toggleViewAction()->setEnabled(false);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->setIconSize(QSize(px(16), px(16)));
    ToolBar1->setFixedHeight(px(29));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // The navigator's buttons, each with its picture and hint; the bar's table places it.
    DBNavigator1 = new grid::DbNavigator(m_store.AT2, ToolBar1);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setFixedSize(px(234), px(25));
    DBNavigator1->setConfirmDelete(
        [this] { return m_ui.confirm(QStringLiteral("Delete record?")); });
    // A deletion leaves the list on its first participant and a written new row goes to the end:
    // the list's grid goes on as after a command. The other buttons pick the row they reach.
    DBNavigator1->setAround(
        [this](grid::DbNavigator::Button button, const std::function<void()> &press) {
            if (button == grid::DbNavigator::Delete || button == grid::DbNavigator::Post) {
                runCommand(press);
                return;
            }
            press();
            RxDBGrid2->pickCurrentCell();
        });
    DBNavigator1->setCanInsert([this] { return list::canBeginRow(m_store); });
    struct NavButton {
        grid::DbNavigator::Button button;
        const char *icon;
        const char *hint;
    };
    const NavButton navButtons[] = {
        {grid::DbNavigator::First, "nav-first", "Первая..."},
        {grid::DbNavigator::Prior, "nav-prior", "Предыдущая..."},
        {grid::DbNavigator::Next, "nav-next", "Следующая..."},
        {grid::DbNavigator::Last, "nav-last", "Последняя..."},
        {grid::DbNavigator::Insert, "nav-insert", "Вставить..."},
        {grid::DbNavigator::Delete, "nav-delete", "Удалить..."},
        {grid::DbNavigator::Edit, "nav-edit", "Редактировать..."},
        {grid::DbNavigator::Post, "nav-post", "Записать..."},
        {grid::DbNavigator::Cancel, "nav-cancel", "Отменить..."},
    };
    for (const NavButton &n : navButtons) {
        QToolButton *b = DBNavigator1->button(n.button);
        b->setIcon(svgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(n.icon))));
        b->setIconSize(QSize(px(16), px(16)));
        setHint(b, QString::fromUtf8(n.hint));
    }

    // The bar, left to right.
    using F = TMainForm;
    const BarItem barItems[] = {
        {"ToolButton1", &F::ToolButton1},
        {"ToolButton2", &F::ToolButton2, "exit", "Выход...", &F::ToolButton2Click},
        {"ToolButton14", &F::ToolButton14},
        {"ToolButton15", &F::ToolButton15, "save", "Сохранить список жеребьевки...",
         &F::ToolButton15Click},
        {"ToolButton16", &F::ToolButton16, "load", "Загрузить список жеребьевки...",
         &F::ToolButton16Click},
        {"ToolButton3", &F::ToolButton3},
        {"ToolButton4", &F::ToolButton4, "draw", "Жеребьевка...", &F::ToolButton4Click},
        {"ToolButton5", &F::ToolButton5, "random", "Случайное...", &F::ToolButton5Click},
        BarItem::sheetSizes(),
        {"ToolButton8", &F::ToolButton8},
        {"ToolButton10", &F::ToolButton10, "print", "Печать...", &F::ToolButton10Click},
        {"ToolButton11", &F::ToolButton11, "about", "?", &F::ToolButton11Click},
        {"DBNavigator1", &F::DBNavigator1},
        {"ToolButton9", &F::ToolButton9, "clear", "Очистить все...", &F::ToolButton9Click},
    };
    // A hidden button takes no room on the bar.
    const auto addToBar = [this](QWidget *widget, bool shown) {
        QAction *action = ToolBar1->addWidget(widget);
        action->setObjectName(widget->objectName() + QStringLiteral("Action"));
        action->setVisible(shown);
    };
    const auto newButton = [this](const char *name, const char *picture, const char *hint) {
        auto *button = new QToolButton(ToolBar1);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(svgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(picture))));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(px(25));
        button->setMinimumWidth(px(23));
        setHint(button, QString::fromUtf8(hint));
        return button;
    };
    for (const BarItem &item : barItems) {
        if (item.separator) {
            this->*item.separator = ToolBar1->addSeparator();
            (this->*item.separator)->setObjectName(QString::fromLatin1(item.name));
        } else if (item.button) {
            QToolButton *button = newButton(item.name, item.picture, item.hint);
            connect(button, &QToolButton::clicked, this, item.slot);
            this->*item.button = button;
            addToBar(button, true);
        } else if (item.sizes) {
            for (const store::SheetSize &size : store::sheetSizes()) {
                QToolButton *button = newButton(size.button, size.icon, size.hint);
                button->setProperty(kPlacesProperty, size.places);
                const auto named = std::find_if(
                    std::begin(kSizeButtons), std::end(kSizeButtons),
                    [&](const SizeButton &b) { return std::string_view(b.name) == size.button; });
                if (named != std::end(kSizeButtons)) {
                    this->*named->button = button;
                    connect(button, &QToolButton::clicked, this, named->slot);
                } else {
                    connect(button, &QToolButton::clicked, this,
                            [this, button] { buildSheetOf(button); });
                }
                addToBar(button, size.shown);
            }
        } else {
            addToBar(DBNavigator1, true);
        }
    }

    // The band under the tool bar and the panel with both grids.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);

    Label1 = new QLabel(QStringLiteral("Список для жеребьевки"), central);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(boldFont(font(), 10));
    Label1->adjustSize();

    RichEdit1 = new QTextEdit(central);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setDocument(&m_header);
    RichEdit1->setAcceptRichText(true);
    RichEdit1->setTabChangesFocus(true);
    // A larger title makes the editor taller, so that three lines of the header show.
    connect(m_header.documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { layOut(); });

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);

    const QColor navy(0, 0, 128);
    using dbf::participant::kFio;
    using dbf::participant::kPlace;
    using dbf::participant::kSeed;
    using dbf::participant::kTeam;
    // Both grids' columns in the order shown, each a field of the participant record with its
    // title from there; the sheet calls its numbers places, which only the program writes. An
    // optional field is shown only for tables that hold it; the names keep their width beside it.
    // A name of 35 letters is shown whole in either grid, and the team beside it takes the rest,
    // at least its title; the seed takes its title.
    struct Column {
        const QString &field;
        QString sheetTitle; // empty: the record's title
        bool bold;
        int width; // pixels of this screen; 0: the number's, px(44)
    };
    auto titled = [this](const QString &field) {
        return titleColumnWidth(dbf::participant::recordField(field)->title);
    };
    const Column columns[] = {
        {kPlace, QStringLiteral("Место"), false, 0},
        {kSeed, {}, false, titled(kSeed)},
        {kFio, {}, true, nameColumnWidth()},
        {kTeam, {}, false, std::max(titled(kTeam), (nameColumnWidth() + 2) / 3)},
    };
    int columnsWidth = 0;
    for (const Column &c : columns)
        columnsWidth += c.width > 0 ? c.width : px(44);
    auto gridColumns = [&](bool sheet) {
        std::vector<grid::GridColumn> out;
        for (const Column &c : columns) {
            const dbf::participant::RecordField &f = *dbf::participant::recordField(c.field);
            const bool place = c.field == kPlace;
            grid::GridColumn g;
            g.field = f.binding.name;
            g.title = sheet && !c.sheetTitle.isEmpty() ? c.sheetTitle : f.title;
            g.readOnly = sheet && place;
            g.bold = c.bold || (sheet && place);
            g.color = sheet ? (place ? navy : QColor()) : (place ? QColor(Qt::black) : navy);
            g.width = c.width * 96 / logicalDpiX(); // the grid counts at 96 dots per inch
            g.optional = f.binding.optional;
            out.push_back(g);
        }
        return out;
    };
    RxDBGrid2 = new grid::DataGrid(m_store.AT2, gridColumns(false), Panel1);
    RxDBGrid2->setObjectName(QStringLiteral("RxDBGrid2"));
    setHint(RxDBGrid2, QStringLiteral("Список для жеребьевки"));

    RxDBGrid1 = new grid::DataGrid(m_store.AT1, gridColumns(true), Panel1);
    RxDBGrid1->setObjectName(QStringLiteral("RxDBGrid1"));
    setHint(RxDBGrid1, QStringLiteral("Пуля"));
    // The sheet's places are fixed: Enter on the last one writes it and begins no row.
    RxDBGrid1->setEnterBeginsRows(false);
    // With no scroll bar across: the window is as much wider than it was designed as this type
    // needs.
    m_across = m_scale;
    for (auto [g, designWidth] : {std::pair{RxDBGrid1, 319}, std::pair{RxDBGrid2, 343}}) {
        g->setColumnWidth(0, px(44));
        // A refused keystroke or paste is explained where the hints go, without a box.
        g->setMessageSink([this](const QString &m) { showNotice(m); });
        // The names fill the grid, or the team beside them; with room for every optional column
        // too, so that a table that holds them all needs no scroll bar across either.
        g->horizontalHeader()->setStretchLastSection(true);
        const int needed = 2 * g->frameWidth() + g->verticalHeader()->sizeHint().width() +
                           g->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, g) +
                           columnsWidth;
        m_across = std::max(m_across, qreal(needed) / designWidth);
    }

    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("<-->"));
    SpeedButton1->setFont(boldFont(font(), 10));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);

    // Tab goes from the sheet to the list to the header editor.
    setTabOrder(RxDBGrid1, RxDBGrid2);
    setTabOrder(RxDBGrid2, RichEdit1);

    // The tables' events and the report's values, installed by their commands' libraries.
    list::installListEvents(m_store);
    draw::installSheetGuards(m_store);
    print::installReportValues(m_store, frReport1);

    // The size at start, centred on the desktop: a client area of 721 by 498, within the screen.
    resize(across(721), px(498));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        if (frameGeometry().width() > room.width())
            resize(room.width() - (frameGeometry().width() - width()), height());
        QRect frame = frameGeometry();
        frame.moveCenter(room.center());
        move(frame.topLeft());
    }
    layOut();
}

int TMainForm::nameColumnWidth() const
{
    // Three capitals, thirty small letters and two spaces, each letter as wide as the average of
    // its alphabet, in the names' bold type; and the cell's margins.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF m(bold);
    QString capitals;
    QString small;
    for (char16_t c = u'А'; c <= u'Я'; ++c) {
        capitals += QChar(c);
        small += QChar(char16_t(c + 0x20));
    }
    const qreal letters = 3 * m.horizontalAdvance(capitals) / capitals.size() +
                          30 * m.horizontalAdvance(small) / small.size() +
                          2 * m.horizontalAdvance(QLatin1Char(' '));
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 2;
    return int(std::ceil(letters)) + 2 * margin;
}

int TMainForm::titleColumnWidth(const QString &title) const
{
    // The title in the header's bold type, and the section's margins.
    QFont bold = font();
    bold.setBold(true);
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin) + 2;
    return QFontMetrics(bold).horizontalAdvance(title) + 2 * margin;
}

void TMainForm::layOut()
{
    QWidget *central = centralWidget();
    if (!central)
        return;
    if (m_layingOut)
        return; // the header editor's new size lays its text out again, which comes back here
    m_layingOut = true;
    // Positions in the band count from the top of the client area, above the tool bar.
    const int bar = ToolBar1->height();
    Label1->move(across(2), px(33) - bar);
    RichEdit1->setGeometry(across(229), px(32) - bar, across(385), RichEdit1->height());
    RichEdit1->setGeometry(across(229), px(32) - bar, across(385),
                           headerEditorHeight(central->height()));
    // The panel keeps its height above the status line while the window has room for it; in a
    // smaller window it gives up height, not its place under the band, and the grids shrink.
    const int bandBottom = RichEdit1->geometry().bottom() + 1;
    const int panelTop = std::max(bandBottom, central->height() - px(387));
    Panel1->setGeometry(0, panelTop, central->width(), std::max(0, central->height() - panelTop));
    const QRect inside = Panel1->contentsRect();
    // Each grid keeps its width and its edge while the panel has room for both and the move
    // button between them; in a narrower window they share what there is, so that neither covers
    // the other or the button.
    int listWidth = across(343);
    int sheetWidth = across(319);
    const int gap = across(398 - 343); // the strip of the move button
    if (listWidth + gap + sheetWidth > inside.width()) {
        const int room = std::max(0, inside.width() - gap);
        listWidth = room * 343 / (343 + 319);
        sheetWidth = room - listWidth;
    }
    RxDBGrid2->setGeometry(inside.left(), inside.top(), listWidth, inside.height());
    RxDBGrid1->setGeometry(inside.right() + 1 - sheetWidth, inside.top(), sheetWidth,
                           inside.height());
    const int buttonLeft = std::min(across(352), inside.left() + listWidth + (gap - px(41)) / 2);
    SpeedButton1->setGeometry(buttonLeft, px(136), px(41), px(22));
    m_layingOut = false;
}

int TMainForm::headerEditorHeight(int clientHeight) const
{
    // Three lines of the header as the editor lays it out at its width (a large title wraps),
    // lines of the editor's type for those the header lacks; the designed height at least, and
    // at most a quarter of the window, beyond which the editor scrolls.
    const QTextDocument *doc = RichEdit1->document();
    const QAbstractTextDocumentLayout *layout = doc->documentLayout();
    int lines = 0;
    qreal bottom = doc->documentMargin();
    for (QTextBlock block = doc->begin(); block.isValid() && lines < 3; block = block.next()) {
        const QTextLayout *text = block.layout();
        const QRectF box = layout->blockBoundingRect(block);
        for (int i = 0; text && i < text->lineCount() && lines < 3; ++i, ++lines)
            bottom = box.top() + text->lineAt(i).y() + text->lineAt(i).height();
    }
    bottom += (3 - lines) * QFontMetricsF(doc->defaultFont()).lineSpacing() + doc->documentMargin();
    const int wanted = int(std::ceil(bottom)) + 2 * RichEdit1->frameWidth();
    return std::clamp(wanted, px(49), std::max(px(49), clientHeight / 4));
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layOut();
}

// ---- hints ------------------------------------------------------------------------------------

QString TMainForm::hintAt(QWidget *widget) const
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        const QString hint = w->property(kHintProperty).toString();
        if (!hint.isEmpty())
            return hint;
        if (w == this)
            break;
    }
    return QString();
}

QString TMainForm::statusText() const
{
    return m_statusLabel->text();
}

void TMainForm::setCurrentHint(const QString &hint)
{
    if (hint != m_hint) {
        m_hint = hint;
        ShowHint();
    }
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (RichEdit1 && watched == RichEdit1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            m_typedAfterClick = grid::DataGrid::takeLettersTypedAfter(
                static_cast<QMouseEvent *>(event)->timestamp());
        else if (event->type() == QEvent::MouseButtonRelease && !m_typedAfterClick.empty())
            grid::DataGrid::typeKeys(std::exchange(m_typedAfterClick, {}));
    }
    // The hint is that of the control under the mouse, or of the nearest one holding it: Enter
    // comes for each control the mouse goes into, Leave for each it goes out of, back into its
    // parent.
    if ((event->type() == QEvent::Enter || event->type() == QEvent::Leave) &&
        watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->window() == this) {
            if (event->type() == QEvent::Enter)
                setCurrentHint(hintAt(w));
            else
                setCurrentHint(w == this ? QString() : hintAt(w->parentWidget()));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- events -----------------------------------------------------------------------------------

void TMainForm::followFocus(QWidget *now)
{
    if (!now || now->window() != this)
        return;
    m_lastFocus = now;
    if (QWidget *control = controlOf(now))
        m_lastControl = control;
}

QWidget *TMainForm::controlOf(QWidget *widget) const
{
    for (QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (w == RxDBGrid1 || w == RxDBGrid2 || w == RichEdit1)
            return w;
    }
    return nullptr;
}

void TMainForm::giveFocusBack(QWidget *control)
{
    if (!control)
        return;
    QWidget *target = control;
    if (auto *grid = qobject_cast<grid::DataGrid *>(control); grid && grid->cellEditor())
        target = grid->cellEditor();
    else if (m_lastFocus && m_lastFocus->isVisible() && controlOf(m_lastFocus) == control)
        target = m_lastFocus;
    if (QApplication::focusWidget() != target)
        target->setFocus(Qt::ActiveWindowFocusReason);
}

void TMainForm::runCommand(const std::function<void()> &command)
{
    QWidget *const focused = QApplication::focusWidget();
    const QPointer<QWidget> control =
        focused && focused->window() == this ? controlOf(focused) : m_lastControl.data();
    const QTextCursor caret = RichEdit1->textCursor();
    const int anchor = caret.anchor();
    const int position = caret.position();
    const QPoint scrolled(RichEdit1->horizontalScrollBar()->value(),
                          RichEdit1->verticalScrollBar()->value());
    const int opened = m_store.openCount;
    const std::pair<dbf::DbfTable *, int> positions[] = {{&m_store.AT1, settledRecNo(m_store.AT1)},
                                                         {&m_store.AT2, settledRecNo(m_store.AT2)}};
    const grid::DataGrid::Typing sheet = RxDBGrid1->holdEditor();
    const grid::DataGrid::Typing list = RxDBGrid2->holdEditor();
    runGuarded(command);
    if (m_store.openCount != opened) {
        // The store opened the tables on their first records; the operator was elsewhere.
        for (const auto &[table, recNo] : positions) {
            runGuarded([&, table = table, recNo = recNo] {
                if (table->active() && table->state() == dbf::TableState::Browse && recNo > 1 &&
                    recNo <= table->recordCount() && recNo != table->recNo())
                    table->go(recNo);
            });
        }
    }
    RxDBGrid1->resumeTyping(sheet);
    RxDBGrid2->resumeTyping(list);
    // The header text read back by the store cycle leaves the caret elsewhere.
    QTextCursor back = RichEdit1->textCursor();
    const int end = std::max(0, RichEdit1->document()->characterCount() - 1);
    back.setPosition(std::min(anchor, end));
    back.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    RichEdit1->setTextCursor(back);
    // Setting the caret scrolls to it; the operator did not move it, so the text stays in view
    // as it was (a caret left at the end of a loaded header would show only its last lines).
    RichEdit1->horizontalScrollBar()->setValue(scrolled.x());
    RichEdit1->verticalScrollBar()->setValue(scrolled.y());
    giveFocusBack(control);
}

bool TMainForm::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_activated) {
        // Back from a box, a dialog, the preview or another program: the control that had the
        // focus has it again (the toolkit would give it to the first control that takes it when
        // the widget that had it has gone meanwhile).
        const bool result = QMainWindow::event(event);
        giveFocusBack(m_lastControl);
        return result;
    }
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        // The store opens when the window first takes the focus; later activations (back from
        // a box, a dialog or another program) leave it as it is.
        m_activated = true;
        const bool result = QMainWindow::event(event);
        RxDBGrid1->setFocus(Qt::ActiveWindowFocusReason);
        FormActivate();
        return result;
    }
    return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    bool closed = false;
    runCommand([&] {
        FormClose();
        closed = true;
    });
    // A store that could not be closed keeps the window open; the operator may try again.
    if (closed)
        event->accept();
    else
        event->ignore();
}

// ---- handlers ---------------------------------------------------------------------------------

void TMainForm::FormCreate()
{
    qApp->installEventFilter(this);
    setErrorReporter([this](const QString &message) { m_ui.showError(message); });
    m_ui.setStatusLine([this](const QString &text) { showNotice(text); });
}

void TMainForm::ShowHint()
{
    m_statusLabel->setText(m_hint);
}

void TMainForm::showNotice(const QString &message)
{
    // Shown until the next hint takes the status line.
    m_statusLabel->setText(errorBoxText(message));
}

void TMainForm::ToolButton2Click()
{
    exitProgram();
}

void TMainForm::exitProgram()
{
    AnswersKept answers(m_ui);
    bool closed = false;
    runCommand([&] {
        // A close that failed or was declined has said why, and ends the command.
        m_closeUi = &answers;
        closed = close();
        m_closeUi = nullptr;
        if (closed)
            store::CloseStore(m_store, answers);
    });
    // Any box shown once the window had gone would have kept the program running without it.
    if (closed)
        QCoreApplication::quit();
}

void TMainForm::FormActivate()
{
    runGuarded([&] { store::OpenStore(m_store, m_ui); });
}

void TMainForm::FormClose()
{
    store::closeStoreForExit(m_store, m_closeUi ? *m_closeUi : m_ui);
}

void TMainForm::ToolButton4Click()
{
    runCommand([&] { draw::drawLots(m_store, m_ui); });
}

void TMainForm::ToolButton5Click()
{
    runCommand([&] { draw::showStartPlace(m_store, m_ui); });
}

void TMainForm::ToolButton6Click()
{
    buildSheetOf(ToolButton6);
}

void TMainForm::ToolButton7Click()
{
    buildSheetOf(ToolButton7);
}

void TMainForm::buildSheetOf(const QToolButton *button)
{
    const int places = button->property(kPlacesProperty).toInt();
    runCommand([&] { draw::buildSheet(m_store, m_ui, places); });
}

void TMainForm::ToolButton9Click()
{
    runCommand([&] { list::clearList(m_store); });
}

void TMainForm::ToolButton10Click()
{
    runCommand([&] { print::printSheet(m_store, m_ui, frReport1); });
}

void TMainForm::ToolButton11Click()
{
    runCommand([&] { m_ui.showAbout(aboutText()); });
}

void TMainForm::ToolButton12Click()
{
    buildSheetOf(ToolButton12);
}

void TMainForm::SpeedButton1Click()
{
    runCommand([&] { draw::moveParticipant(m_store, m_ui); });
}

void TMainForm::ToolButton13Click()
{
    buildSheetOf(ToolButton13);
}

void TMainForm::ToolButton15Click()
{
    runCommand([&] { list::saveList(m_store, m_ui); });
}

void TMainForm::ToolButton16Click()
{
    runCommand([&] { list::loadList(m_store, m_ui); });
}

} // namespace lotdraw::app
