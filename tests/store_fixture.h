#pragma once

// The store as the window holds it: a program folder for the tables, a current directory of its
// own for the header text (and templates), and a scripted Ui. Fixtures of the store, the commands
// and printing build on it; each writes the table files it needs before opening the store.

#include "scripted_ui.h"
#include "store/store.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

class StoreFixture : public ::testing::Test {
public:
    QTemporaryDir programDir;
    QTemporaryDir currentDir;
    QString savedCurrent = QDir::currentPath();
    QTextDocument header;
    lotdraw::store::Store store{header};
    ScriptedUi ui;

    void SetUp() override
    {
        ASSERT_TRUE(programDir.isValid() && currentDir.isValid());
        store.setExecutableDirForTesting(programDir.path());
        QDir::setCurrent(currentDir.path());
    }
    void TearDown() override
    {
        store.AT1.close();
        store.AT2.close();
        QDir::setCurrent(savedCurrent);
    }

    QString sheetPath() const { return programDir.filePath("sort.dbf"); }
    QString listPath() const { return programDir.filePath("name.dbf"); }
    QString headerPath() const { return currentDir.filePath("Header.rtf"); }
};
