#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

// GoogleTest prints QString values as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Small helpers shared by the test programs.
namespace testsupport {

// A fixture file under tests/data.
QString dataPath(const QString &relative);
// A file that ships with the program, under data/.
QString shippedPath(const QString &relative);

QByteArray readAll(const QString &path);
void writeAll(const QString &path, const QByteArray &bytes);

// While one lives, the program's reads come back short (or its writes fail as on a full disk)
// once `bytes` more bytes have gone through the file boundary.
class ReadBudget {
public:
    explicit ReadBudget(qint64 bytes);
    ~ReadBudget();
    ReadBudget(const ReadBudget &) = delete;
    ReadBudget &operator=(const ReadBudget &) = delete;
};
class WriteBudget {
public:
    explicit WriteBudget(qint64 bytes);
    ~WriteBudget();
    WriteBudget(const WriteBudget &) = delete;
    WriteBudget &operator=(const WriteBudget &) = delete;
};
// While one lives, no new file can be made beside a file the program writes, as in a folder
// without write access, for every user (root included).
class NoNewFiles {
public:
    NoNewFiles();
    ~NoNewFiles();
    NoNewFiles(const NoNewFiles &) = delete;
    NoNewFiles &operator=(const NoNewFiles &) = delete;
};

// What an action throws: the text of a lotdraw::Error, "<abort>" for the silent cancellation,
// "<no error>" when it throws nothing.
QString errorOf(const std::function<void()> &action);

// True when a program of that name is on PATH.
bool haveProgram(const QString &name);

// Keys for the widget that has the focus, as a keyboard gives them; `typeText` takes Cyrillic too
// (QTest's key clicks take ASCII only). Both let the events settle afterwards.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void typeText(const QString &text);

// Does to the program around it what a modal box does while it is open: a window of its own takes
// the focus and a nested event loop runs (as QDialog::exec does) until it is answered; then the
// window that was active is active again, as a window manager makes it. Test seams that stand for
// a box call this before they answer.
void runModalBox();

// The text in code page 1251, as a Windows spreadsheet writes a CSV file.
QByteArray cp1251(const QString &text);

} // namespace testsupport
