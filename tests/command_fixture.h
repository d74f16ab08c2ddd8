#pragma once

// The store as the window holds it, for tests of the list and draw commands: a program folder
// with both tables, a current directory of its own for the header text, the table events
// installed by the same functions as the window's, and a scripted Ui.

#include "common/error.h"
#include "common/guard.h"
#include "dbf/table_snapshot.h"
#include "dbf_builder.h"
#include "draw/draw_commands.h"
#include "list/list_commands.h"
#include "store/store.h"
#include "store_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace commandtest {

// A list file of these names with these numbers ("" for a blank number).
inline QByteArray numberedListFile(const std::vector<std::pair<QString, QByteArray>> &rows)
{
    dbftest::Table t;
    for (const auto &[name, number] : rows)
        t.records.push_back(dbftest::Table::record(name, number));
    return t.bytes();
}

// A sheet file of these names in places numbered 1..n.
inline QByteArray sheetFile(const QStringList &names)
{
    return dbftest::listFile(names);
}

class CommandTest : public StoreFixture {
protected:
    QStringList errors; // what the window's default error box would have shown

    void SetUp() override
    {
        StoreFixture::SetUp();
        lotdraw::list::installListEvents(store);
        lotdraw::draw::installSheetGuards(store);
        writeSheet({"", "", "", ""});
        writeList(QStringList{});
        lotdraw::setErrorReporter([this](const QString &message) { errors << message; });
    }

    void TearDown() override
    {
        lotdraw::setErrorReporter({});
        StoreFixture::TearDown();
    }

    void writeSheet(const QStringList &names)
    {
        testsupport::writeAll(sheetPath(), sheetFile(names));
    }
    void writeList(const QStringList &names)
    {
        testsupport::writeAll(listPath(), dbftest::listFile(names));
    }
    void writeList(const std::vector<std::pair<QString, QByteArray>> &rows)
    {
        testsupport::writeAll(listPath(), numberedListFile(rows));
    }
    // Tables with teams: "name" and "team" per place or participant.
    void writeTeamSheet(const std::vector<std::pair<QString, QString>> &places)
    {
        testsupport::writeAll(sheetPath(), dbftest::teamListFile(places));
    }
    void writeTeamList(const std::vector<std::pair<QString, QString>> &participants)
    {
        testsupport::writeAll(listPath(), dbftest::teamListFile(participants));
    }
    // Tables with teams and seeds.
    void writeSeedSheet(const std::vector<dbftest::SeededRow> &places)
    {
        testsupport::writeAll(sheetPath(), dbftest::seedListFile(places));
    }
    void writeSeedList(const std::vector<dbftest::SeededRow> &participants)
    {
        testsupport::writeAll(listPath(), dbftest::seedListFile(participants));
    }

    // What the window does when it first takes the focus.
    void open()
    {
        lotdraw::store::OpenStore(store, ui);
        ASSERT_TRUE(store.AT1.active() && store.AT2.active())
            << ui.messages.join('\n').toStdString();
        ui.messages.clear();
    }

    // Runs a command as the window's slot does: the silent cancellation is swallowed, any other
    // error goes to `errors`. True when the command ran to its end.
    bool click(const std::function<void()> &command) { return lotdraw::runGuarded(command); }

    // The rows as a view shows them, a row being begun included.
    static QStringList names(const lotdraw::dbf::DbfTable &table)
    {
        QStringList out;
        for (int r = 0; r < table.rowCount(); ++r)
            out << table.rowText(r, table.fieldIndex("FIO"));
        return out;
    }
    static QStringList numbers(const lotdraw::dbf::DbfTable &table)
    {
        QStringList out;
        for (int r = 0; r < table.rowCount(); ++r)
            out << table.rowText(r, table.fieldIndex("PLACE"));
        return out;
    }

    // What a table file holds, read from the disk: "name|number" per live record.
    static QStringList fileRows(const QString &path)
    {
        const auto s = lotdraw::dbf::TableSnapshot::read(path);
        QStringList out;
        for (int r = 0; r < s.rowCount(); ++r) {
            const auto n = s.number(r, s.fieldIndex("PLACE"));
            out << s.text(r, s.fieldIndex("FIO")) + '|' + (n ? QString::number(*n) : QString());
        }
        return out;
    }
    // The same with the team after them, "name|number|team", for a file that holds teams.
    static QStringList fileRowsWithTeams(const QString &path)
    {
        const auto s = lotdraw::dbf::TableSnapshot::read(path);
        const int team = s.fieldIndex("TEAM");
        QStringList out = fileRows(path);
        for (int r = 0; team >= 0 && r < out.size(); ++r)
            out[r] += '|' + s.text(r, team);
        return out;
    }
    // "name:seed" per live record ("name:" for none), or the names alone for a file without
    // seeds.
    static QStringList fileSeeds(const QString &path)
    {
        const auto s = lotdraw::dbf::TableSnapshot::read(path);
        const int seed = s.fieldIndex("SEED");
        QStringList out;
        for (int r = 0; r < s.rowCount(); ++r) {
            const auto n = seed >= 0 ? s.number(r, seed) : std::nullopt;
            out << s.text(r, s.fieldIndex("FIO")) +
                       (seed < 0 ? QString() : ':' + (n ? QString::number(*n) : QString()));
        }
        return out;
    }
    QStringList listFileRows() const { return fileRows(listPath()); }
    QStringList sheetFileRows() const { return fileRows(sheetPath()); }

    // Answers the next file dialog with this path (and the type chosen in it).
    void answer(const QString &path, const QString &filter = lotdraw::list::kTableFilter)
    {
        ui.answers.push_back(ScriptedUi::FileAnswer{path, filter});
    }
};

} // namespace commandtest
