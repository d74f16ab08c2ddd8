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
    // Runs each button's action (given as `press`), so that the owner can do what the grid
    // showing the table needs around it. Without one the action just runs.
    using Around = std::function<void(Button, const std::function<void()> &press)>;
    void setAround(Around around) { m_around = std::move(around); }
    // Whether a new row can be begun, beyond the table being open; asked for the insert button.
    void setCanInsert(std::function<bool()> canInsert) { m_canInsert = std::move(canInsert); }
    // Enables each button by the table's state and position.
    void updateButtons();
    // Runs a button's action as a click does.
    void press(Button b);

private:
    void pressNow(Button b);

    dbf::DbfTable &m_table;
    std::array<QToolButton *, ButtonCount> m_buttons{};
    std::function<bool()> m_confirm;
    Around m_around;
    std::function<bool()> m_canInsert;
};

} // namespace lotdraw::grid
