#pragma once

// The window under test: its boxes, dialogs and preview scripted, its tables in a folder of their
// own, the current directory another.

#include "app/main_form.h"
#include "app/window_ui.h"
#include "dbf/dbf_table.h"
#include "dbf/table_snapshot.h"
#include "dbf_builder.h"
#include "grid/data_grid.h"
#include "program_folders.h"
#include "scripted_preview_ui.h"
#include "scripted_ui.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace lotdraw;
using testsupport::readAll;
using testsupport::writeAll;

// The report preview as the operator has it: a modal window that takes the focus while it is
// open and gives it back as the window manager does, once the event loop runs.
struct ModalPreviewUi : ScriptedPreviewUi {
    void runPreview(preview::ReportPreview &preview) override
    {
        ++previews;
        if (onPreview)
            onPreview(preview);
        testsupport::runModalBox();
    }
};

// The window's boxes and dialogs, scripted: every box is recorded, runs a nested event loop as a
// modal box does, and is answered.
class ScriptedWindowUi : public app::WindowUi {
public:
    QStringList messages;
    QStringList errors;
    QStringList questions;
    bool confirmAnswer = true;
    std::deque<bool> replies; // to the system's questions; empty: No

    void showMessage(const QString &text) override
    {
        messages << text;
        testsupport::runModalBox();
    }
    bool askQuestion(const QString &text) override { return ask(text, questions, replies); }
    std::optional<FileAnswer> askFile(const FileRequest &) override
    {
        testsupport::runModalBox();
        return std::nullopt;
    }
    void showError(const QString &message) override
    {
        errors << app::errorBoxText(message);
        testsupport::runModalBox();
    }
    bool confirm(const QString &question) override
    {
        questions << question;
        testsupport::runModalBox();
        return confirmAnswer;
    }
};

class WindowTest : public ::testing::Test, public ProgramFolders {
protected:
    ScriptedWindowUi ui;
    ModalPreviewUi preview;
    std::unique_ptr<app::TMainForm> form;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

    void SetUp() override
    {
        writeAll(programDir.filePath("sort.dbf"), dbftest::listFile({"", "", "", ""}));
        writeAll(programDir.filePath("name.dbf"),
                 dbftest::listFile({"Иванов", "Петров", "Сидоров"}));
    }
    void TearDown() override
    {
        files::faults::failWritesAfter(-1);
        testers.clear();
        form.reset();
    }
    // Creates the window and shows it; activation opens the store.
    void start()
    {
        testers.clear();
        form = std::make_unique<app::TMainForm>(ui, &preview);
        form->store().setExecutableDirForTesting(programDir.path());
        // Both grids' models are checked through every command of every test.
        for (grid::DataGrid *g : {form->RxDBGrid1, form->RxDBGrid2})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                g->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QApplication::processEvents();
    }
    QWidget *focus() { return QApplication::focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { testsupport::pressKey(k, m); }
    void type(const QString &text) { testsupport::typeText(text); }
    // Clicks the name cell of a row, as the operator does to start typing there.
    void clickName(grid::DataGrid *g, int row)
    {
        const QRect cell = g->visualRect(g->model()->index(row, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QApplication::processEvents();
    }
    // The names a table file holds, read from the disk.
    QStringList fileNames(const QString &file)
    {
        const auto t = dbf::TableSnapshot::read(programDir.filePath(file));
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.text(r, t.fieldIndex("FIO"));
        return out;
    }
    QStringList names(dbf::DbfTable &t)
    {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.rowText(r, 0);
        return out;
    }
};
