#pragma once

#include <QString>
#include <functional>

namespace lotdraw {

// Receives the message of an error that reached a guard. The window installs one that shows the
// default error box; without one the message goes to the debug log.
using ErrorReporter = std::function<void(const QString &message)>;

void setErrorReporter(ErrorReporter reporter);

// Runs an action so that no exception leaves it: the silent cancellation is swallowed, every
// other error is handed to the error reporter. Returns true when the action ran to its end.
bool runGuarded(const std::function<void()> &action) noexcept;

} // namespace lotdraw
