// Kills a deletion from a large list at random moments and checks what it leaves: every outcome
// must be the old list or the new one, never anything between, and the next deletion must take
// exactly one participant. Then the same deletion on a disk that fills up at every point of the
// rewrite. Not part of the default test run (it takes a while):
//
//   deletion_kill [--kills N] [--records N] [--disk-full-steps N]
//
// Prints what it found and ends with a non-zero status on the first outcome that is wrong.
#include "common/error.h"
#include "common/file.h"
#include "dbf/create_table.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf/table_snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace lotdraw;

namespace {

using Rows = QStringList; // "name|number" per participant, in order

std::unique_ptr<dbf::DbfTable> openList(const QString &path)
{
    auto t = std::make_unique<dbf::DbfTable>();
    dbf::participant::bindFields(*t);
    t->setTableName(path);
    t->setExclusive(true);
    // As the list's after-delete event does.
    t->afterDelete = [](dbf::DbfTable &table) { table.packAndRenumber(QStringLiteral("PLACE")); };
    t->open();
    return t;
}

Rows rowsOf(const QString &path)
{
    const dbf::TableSnapshot s = dbf::TableSnapshot::read(path);
    const int fio = s.fieldIndex(QStringLiteral("FIO"));
    const int place = s.fieldIndex(QStringLiteral("PLACE"));
    Rows out;
    out.reserve(s.rowCount());
    for (int r = 0; r < s.rowCount(); ++r) {
        const auto n = s.number(r, place);
        out << s.text(r, fio) + QLatin1Char('|') + (n ? QString::number(*n) : QString());
    }
    return out;
}

// The list after record `recNo` (1-based) is deleted: the rest renumbered as far as 9999 goes.
Rows afterDeleting(Rows rows, int recNo)
{
    rows.removeAt(recNo - 1);
    for (int i = 0; i < rows.size() && i < 9999; ++i)
        rows[i] =
            rows[i].section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + QString::number(i + 1);
    return rows;
}

void makeList(const QString &path, int records)
{
    dbf::createTableFile(path, dbf::participant::fileFields());
    auto t = openList(path);
    std::vector<dbf::FieldValue> values;
    values.reserve(size_t(records) * 2);
    for (int i = 0; i < records; ++i) {
        values.push_back({QStringLiteral("Участник %1").arg(i + 1), std::nullopt});
        values.push_back({QString(), i < 9999 ? std::optional<int>(i + 1) : std::nullopt});
    }
    t->replaceRecords(values);
}

int leftovers(const QString &dir)
{
    int n = 0;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        n += files::isLeftoverName(name, QStringLiteral("name.dbf")) ? 1 : 0;
    return n;
}

[[noreturn]] void failed(const char *what, int round)
{
    std::printf("FAILED in round %d: %s\n", round, what);
    std::fflush(stdout);
    std::exit(1);
}

// The child: opens the list, says so, and deletes one participant at once.
int child(const QString &path, int recNo)
{
    try {
        auto t = openList(path);
        t->go(recNo);
        std::printf("ready\n");
        std::fflush(stdout);
        t->deleteRecord();
    } catch (const Error &e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    return 0;
}

int argument(const QStringList &args, const QString &name, int fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3].toInt());
    const int kills = argument(args, QStringLiteral("--kills"), 100);
    const int records = argument(args, QStringLiteral("--records"), 200000);
    const int diskFullSteps = argument(args, QStringLiteral("--disk-full-steps"), 50);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("name.dbf"));
    makeList(path, records);
    QRandomGenerator random(20240607);

    // How long one deletion takes, so that the kills fall inside it.
    Rows rows = rowsOf(path);
    QElapsedTimer timer;
    {
        auto t = openList(path);
        t->go(1);
        timer.start();
        t->deleteRecord();
    }
    const qint64 deletionUs = std::max<qint64>(1, timer.nsecsElapsed() / 1000);
    rows = afterDeleting(rows, 1);
    if (rowsOf(path) != rows)
        failed("the calibrating deletion", 0);

    int killed = 0, finishedFirst = 0, stayedOld = 0, becameNew = 0, strays = 0;
    for (int round = 1; killed < kills; ++round) {
        const int recNo = 1 + int(random.bounded(quint32(rows.size())));
        QProcess process;
        process.start(app.applicationFilePath(),
                      {QStringLiteral("--child"), path, QString::number(recNo)});
        if (!process.waitForReadyRead(30000) || !process.readLine().startsWith("ready"))
            failed("the child did not start", round);
        std::this_thread::sleep_for(
            std::chrono::microseconds(random.bounded(quint32(deletionUs * 12 / 10 + 1))));
        const bool wasRunning = process.state() == QProcess::Running;
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(30000);
        const bool done = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!wasRunning || done) {
            ++finishedFirst; // not a kill during the deletion
        } else {
            ++killed;
        }

        const Rows now = rowsOf(path);
        const Rows next = afterDeleting(rows, recNo);
        if (now == rows)
            stayedOld += wasRunning && !done;
        else if (now == next)
            becameNew += wasRunning && !done;
        else
            failed("the list is neither the old nor the new one", round);
        rows = now;

        // The next deletion, as the program makes it after a restart: what an interrupted
        // rewrite left beside the file goes, and exactly one participant leaves.
        strays += leftovers(dir.path());
        auto t = openList(path);
        t->removeLeftovers();
        if (leftovers(dir.path()) != 0)
            failed("a leftover stayed beside the list", round);
        const int another = 1 + int(random.bounded(quint32(rows.size())));
        t->go(another);
        t->deleteRecord();
        t.reset();
        rows = afterDeleting(rows, another);
        if (rowsOf(path) != rows)
            failed("the next deletion did not take exactly one participant", round);
    }
    std::printf("%d records, one deletion %lld us; %d kills during a deletion: %d left the old "
                "list, %d the new one, none anything else; %d more runs finished before their "
                "kill; %d leftover files found and removed; every next deletion took exactly one "
                "participant.\n",
                records, deletionUs, killed, stayedOld, becameNew, finishedFirst, strays);

    // A disk that fills up at every point of the rewrite of one deletion.
    const qint64 size = QFileInfo(path).size();
    int refused = 0;
    for (int step = 0; step < diskFullSteps; ++step) {
        const qint64 budget = size * step / diskFullSteps;
        const QByteArray before = files::readFile(path, files::Texts());
        auto t = openList(path);
        t->go(1 + int(random.bounded(quint32(t->recordCount()))));
        QString error;
        files::faults::failWritesAfter(budget);
        try {
            t->deleteRecord();
        } catch (const Error &e) {
            error = e.message();
        }
        files::faults::failWritesAfter(-1);
        t.reset();
        if (!error.endsWith(QStringLiteral(": No space left on device")))
            failed("a full disk did not give its reason", step);
        if (files::readFile(path, files::Texts()) != before || leftovers(dir.path()) != 0)
            failed("a full disk changed the list or left a file beside it", step);
        ++refused;
    }
    std::printf("full disk after 0 to %lld of %lld bytes of the new file, %d points: every "
                "deletion said \"No space left on device\" and left the list byte for byte as it "
                "was, nothing beside it.\n",
                size * (diskFullSteps - 1) / std::max(1, diskFullSteps), size, refused);
    return 0;
}
