/*
 * Builds a row of tool buttons over one table and keeps their enabled state in step with it.
 * Signals from the table lead to updateButtons, which reads the table afresh and holds no state of
 * its own. A click goes through press, which lets the owner's wrapper surround the action, and
 * then pressNow, which calls the table.
 */
#include "grid/db_navigator.h"

#include "common/guard.h"
#include "dbf/dbf_table.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace lotdraw::grid {

DbNavigator::DbNavigator(dbf::DbfTable &table, QWidget *parent) : QWidget(parent), m_table(table)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int b = 0; b < ButtonCount; ++b) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        m_buttons[size_t(b)] = button;
        // The lambda copies b, so each button keeps its own number after the loop has moved on.
        connect(button, &QToolButton::clicked, this, [this, b] { press(Button(b)); });
    }
    connect(&m_table, &dbf::DbfTable::stateChanged, this, &DbNavigator::updateButtons);
    connect(&m_table, &dbf::DbfTable::currentChanged, this, &DbNavigator::updateButtons);
    connect(&m_table, &dbf::DbfTable::rowsReset, this, &DbNavigator::updateButtons);
    connect(&m_table, &dbf::DbfTable::rowInserted, this, &DbNavigator::updateButtons);
    connect(&m_table, &dbf::DbfTable::rowRemoved, this, &DbNavigator::updateButtons);
    // No signal has arrived yet, so the first state is set by hand.
    updateButtons();
}

void DbNavigator::updateButtons()
{
    const bool active = m_table.active();
    const int row = m_table.currentRow();
    const int rows = m_table.shownRowCount();
    const bool editing = active && m_table.state() != dbf::TableState::Browse;
    const bool up = active && row > 0;
    // With 5 rows, row 4 is the last: 4 < 4 fails, so Next and Last go off. A negative row turns
    // off all four moves.
    const bool down = active && row >= 0 && row < rows - 1;
    button(First)->setEnabled(up);
    button(Prior)->setEnabled(up);
    button(Next)->setEnabled(down);
    button(Last)->setEnabled(down);
    button(Insert)->setEnabled(active && (!m_canInsert || m_canInsert()));
    button(Delete)->setEnabled(active && rows > 0);
    button(Edit)->setEnabled(active && !editing);
    button(Post)->setEnabled(editing);
    button(Cancel)->setEnabled(editing);
}

void DbNavigator::press(Button b)
{
    // The action refers to this call's b, so the wrapper must run it before returning and not
    // store it. A wrapper that never calls it cancels the press.
    const auto action = [&] { pressNow(b); };
    if (m_around)
        m_around(b, action);
    else
        action();
    // The insert callback may change its answer without a table signal, so the buttons are read
    // again here.
    updateButtons();
}

void DbNavigator::pressNow(Button b)
{
    runGuarded([&] {
        // press is public and can be called while the table is closed, whatever the buttons show.
        if (!m_table.active())
            return;
        switch (b) {
        case First:
            m_table.goTop();
            break;
        case Prior:
            m_table.skip(-1);
            break;
        case Next:
            m_table.skip(1);
            break;
        case Last:
            m_table.goBottom();
            break;
        case Insert:
            m_table.insert();
            break;
        case Delete:
            // With no confirmation set, nothing is deleted.
            if (m_table.rowCount() > 0 && m_confirm && m_confirm())
                m_table.deleteRecord();
            break;
        case Edit:
            m_table.edit();
            break;
        case Post:
            m_table.post();
            break;
        case Cancel:
            m_table.cancel();
            break;
        case ButtonCount:
            break;
        }
    });
}

} // namespace lotdraw::grid
