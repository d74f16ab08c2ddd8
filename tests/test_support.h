#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Small helpers shared by the test programs.
namespace testsupport {

// A fixture file under tests/data.
QString dataPath(const QString &relative);
// A file that ships with the program, under data/.
QString shippedPath(const QString &relative);

QByteArray readAll(const QString &path);
void writeAll(const QString &path, const QByteArray &bytes);

// True when a program of that name is on PATH.
bool haveProgram(const QString &name);

// Keys for the widget that has the focus, as a keyboard gives them; `typeText` takes Cyrillic too
// (QTest's key clicks take ASCII only). Both let the events settle afterwards.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void typeText(const QString &text);

} // namespace testsupport
