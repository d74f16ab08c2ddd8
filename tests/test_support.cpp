#include "test_support.h"

#include "common/error.h"
#include "common/file.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace testsupport {

QString dataPath(const QString &relative)
{
    return QDir(QStringLiteral(LOTDRAW_TEST_DATA_DIR)).filePath(relative);
}

QString shippedPath(const QString &relative)
{
    return QDir(QStringLiteral(LOTDRAW_SHIPPED_DATA_DIR)).filePath(relative);
}

ReadBudget::ReadBudget(qint64 bytes)
{
    lotdraw::files::faults::failReadsAfter(bytes);
}

ReadBudget::~ReadBudget()
{
    // Passing -1 lifts the limit and does not bring back an earlier one, so two read budgets
    // should not overlap.
    lotdraw::files::faults::failReadsAfter(-1);
}

WriteBudget::WriteBudget(qint64 bytes)
{
    lotdraw::files::faults::failWritesAfter(bytes);
}

WriteBudget::~WriteBudget()
{
    lotdraw::files::faults::failWritesAfter(-1);
}

NoNewFiles::NoNewFiles()
{
    lotdraw::files::faults::refuseNewFiles(true);
}

NoNewFiles::~NoNewFiles()
{
    lotdraw::files::faults::refuseNewFiles(false);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed write returns -1 and a partial one a smaller count; both differ from the size and
    // throw.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const lotdraw::Error &e) {
        return e.message();
    } catch (const lotdraw::Abort &) {
        return QStringLiteral("<abort>");
    }
    return QStringLiteral("<no error>");
}

bool haveProgram(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // An operator's key comes once the event loop has run: after a box, the window is active again.
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QApplication::processEvents();
}

void typeText(const QString &text)
{
    QApplication::processEvents();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
    QApplication::processEvents();
}

void runModalBox()
{
    const QPointer<QWidget> active = QApplication::activeWindow();
    {
        QDialog box(active);
        box.setModal(true);
        // Answered once it has the focus and the events of its opening have been handled.
        QTimer::singleShot(0, &box, [&box] {
            QApplication::setActiveWindow(&box);
            QTimer::singleShot(0, &box, &QDialog::accept);
        });
        box.exec();
    }
    // The window manager makes the window active again once the event loop runs, not at once:
    // what the program does right after the box, it does with no window active, as for the user.
    if (active)
        QTimer::singleShot(0, active, [active] { QApplication::setActiveWindow(active); });
}

QByteArray cp1251(const QString &text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

} // namespace testsupport
