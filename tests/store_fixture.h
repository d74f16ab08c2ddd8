#pragma once

// The store as the window holds it: a program folder for the tables, a current directory of its
// own for the header text (and templates), and a scripted Ui. Fixtures of the store, the commands
// and printing build on it; each writes the table files it needs before opening the store.

#include "program_folders.h"
#include "scripted_ui.h"
#include "store/store.h"

#include <QTextDocument>
#include <gtest/gtest.h>

class StoreFixture : public ::testing::Test, public ProgramFolders {
public:
    QTextDocument header;
    lotdraw::store::Store store{header};
    ScriptedUi ui;

    void SetUp() override
    {
        ASSERT_TRUE(foldersMade());
        store.setExecutableDirForTesting(programDir.path());
    }
    void TearDown() override
    {
        store.AT1.close();
        store.AT2.close();
    }
};
