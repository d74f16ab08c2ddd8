#pragma once

#include <QString>
#include <exception>

namespace lotdraw {

// A failure with the text the operator is to read. Every layer below the window throws this.
class Error : public std::exception {
public:
    explicit Error(QString message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent cancellation: unwinds the operation and whatever started it; never shown.
class Abort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// Raises the silent cancellation.
[[noreturn]] void abortSilently();

} // namespace lotdraw
