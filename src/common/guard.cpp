/*
 * Stops exceptions at the edge of an action: runGuarded turns what was thrown into a message, and
 * report hands it to the installed reporter or, when there is none, to the debug log.
 */
#include "common/guard.h"

#include "common/error.h"

#include <QDebug>
#include <new>

namespace lotdraw {

namespace {
ErrorReporter &reporter()
{
    static ErrorReporter instance;
    return instance;
}

void report(const QString &message) noexcept
{
    // A reporter that throws must not get out of this noexcept function, which would end the
    // program.
    try {
        if (reporter())
            reporter()(message);
        else
            qWarning().noquote() << message;
    } catch (...) {
        qWarning().noquote() << "Error while reporting an error:" << message;
    }
}
} // namespace

void setErrorReporter(ErrorReporter r)
{
    reporter() = std::move(r);
}

bool runGuarded(const std::function<void()> &action) noexcept
{
    try {
        action();
        return true;
    } catch (const Abort &) {
    } catch (const Error &e) {
        report(e.message());
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its handler has to stand before that one.
        report(QStringLiteral("Недостаточно памяти."));
    } catch (const std::exception &e) {
        // The library's own words, in English, said as what they are.
        report(QStringLiteral("Внутренняя ошибка программы: %1")
                   .arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        report(QStringLiteral("Неизвестная ошибка программы."));
    }
    return false;
}

} // namespace lotdraw
