#pragma once

// A program folder for the tables and a current directory of its own for the header text and the
// templates, as the program finds them when it is started: the current directory is entered
// while the folders live and left again afterwards.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

class ProgramFolders {
public:
    ProgramFolders() { QDir::setCurrent(currentDir.path()); }
    ~ProgramFolders() { QDir::setCurrent(m_savedCurrent); }
    ProgramFolders(const ProgramFolders &) = delete;
    ProgramFolders &operator=(const ProgramFolders &) = delete;

private:
    QString m_savedCurrent = QDir::currentPath(); // made before the directories below

public:
    QTemporaryDir programDir;
    QTemporaryDir currentDir;

    bool foldersMade() const { return programDir.isValid() && currentDir.isValid(); }
    QString sheetPath() const { return programDir.filePath("sort.dbf"); }
    QString listPath() const { return programDir.filePath("name.dbf"); }
    QString headerPath() const { return currentDir.filePath("Header.rtf"); }
};
