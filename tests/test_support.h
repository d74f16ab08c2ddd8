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

} // namespace testsupport
