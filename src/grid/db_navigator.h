#pragma once

#include <QWidget>
#include <array>
#include <functional>

class QToolButton;

namespace lotdraw::dbf {
class DbfTable;
}

namespace lotdraw::grid {

// The record buttons of a table: first, prior, next, last, insert, delete, edit, post, cancel.
// The delete button asks first, through the confirmation the owner sets. Buttons take no focus,
// so the grid that shows the table keeps it.
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, ButtonCount };

    explicit DbNavigator(dbf::DbfTable &table, QWidget *parent = nullptr);

    QToolButton *button(Button b) const { return m_buttons[size_t(b)]; }
    // Asked before a delete; the delete happens only when it returns true.
    void setConfirmDelete(std::function<bool()> confirm) { m_confirm = std::move(confirm); }
    // Enables each button by the table's state and position.
    void updateButtons();
    // Runs a button's action as a click does.
    void press(Button b);

private:
    dbf::DbfTable &m_table;
    std::array<QToolButton *, ButtonCount> m_buttons{};
    std::function<bool()> m_confirm;
};

} // namespace lotdraw::grid
