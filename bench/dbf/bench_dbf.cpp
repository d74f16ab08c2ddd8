// The table engine on a list of 100,000 participants. Run through compare.py, which takes the
// durable floor of a rewrite (BM_DurableFloor: read the file, write a new one, fsync, rename,
// fsync the folder, in this same process and run) and python3-dbf on the same file, and prints
// the ratios.
//
//   bench_dbf --make-table <path> <records>   writes a list file of that many records
//   bench_dbf --make-shipped <dir> <records>  the shipped sort.dbf and name.dbf (with TEAM) in
//                                             <dir>, the list filled by the table's own write
//   bench_dbf --table <path> [benchmark flags] runs the benchmarks on copies of it
#include "common/error.h"
#include "dbf/create_table.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf/table_snapshot.h"
#include "durable_floor.h"
#include "sample_list.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <malloc.h>

using namespace lotdraw::dbf;

namespace {

QString g_source;

void bind(DbfTable &t)
{
    participant::bindFields(t);
}

// A fresh copy of the source table, so that every run starts from the same file.
QString freshCopy(const QTemporaryDir &dir)
{
    const QString path = dir.filePath("name.dbf");
    QFile::remove(path);
    QFile::copy(g_source, path);
    return path;
}

std::unique_ptr<DbfTable> openTable(const QString &path)
{
    auto t = std::make_unique<DbfTable>();
    bind(*t);
    t->setTableName(path);
    t->setExclusive(true);
    t->open();
    return t;
}

// Bytes the program holds on its heap (small blocks and mapped big ones).
long heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return long(info.uordblks + info.hblkhd);
}

void BM_DurableFloor(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = freshCopy(dir);
    for (auto _ : state)
        durableRewrite(path, dir.filePath("floor.dbf"));
}

// The first open of a file: the header, and a look at every record for those marked deleted.
void BM_Open(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = freshCopy(dir);
    const double fileSize = double(QFile(path).size());
    for (auto _ : state) {
        auto t = openTable(path);
        benchmark::DoNotOptimize(t->recordCount());
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    // What an open table costs once every record has been shown or walked.
    const long before = heapBytes();
    auto t = openTable(path);
    for (int r = 0; r < t->rowCount(); ++r)
        benchmark::DoNotOptimize(t->rowText(r, 0));
    state.counters["memory_per_file_size"] = double(heapBytes() - before) / fileSize;
}

// Closing and opening the same table again, as every store cycle does: the file is the one it
// closed and unchanged, so only its header is read.
void BM_Reopen(benchmark::State &state)
{
    QTemporaryDir dir;
    auto t = openTable(freshCopy(dir));
    for (auto _ : state) {
        t->close();
        t->open();
        benchmark::DoNotOptimize(t->recordCount());
    }
}

void BM_AppendOne(benchmark::State &state)
{
    QTemporaryDir dir;
    auto t = openTable(freshCopy(dir));
    for (auto _ : state) {
        t->append();
        t->setFieldText(participant::kFio, QStringLiteral("Новый Участник"));
        t->setFieldInt(participant::kPlace, 9999);
        t->post();
    }
}

void BM_DeletePackRenumber(benchmark::State &state)
{
    QTemporaryDir dir;
    auto t = openTable(freshCopy(dir));
    t->afterDelete = [](DbfTable &table) {
        try {
            table.packAndRenumber(participant::kPlace);
        } catch (const lotdraw::Error &) {
            // A 4-wide number field holds 9999 at most; the rest keep their numbers.
        }
    };
    for (auto _ : state) {
        t->go(t->recordCount() / 2);
        t->deleteRecord();
    }
}

void BM_Copy(benchmark::State &state)
{
    QTemporaryDir dir;
    auto t = openTable(freshCopy(dir));
    const QString target = dir.filePath("save.dbf");
    for (auto _ : state)
        t->copyTo(target);
}

void BM_ReadAll(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = freshCopy(dir);
    for (auto _ : state) {
        const TableSnapshot s = TableSnapshot::read(path);
        const int fio = s.fieldIndex(participant::kFio);
        const int place = s.fieldIndex(participant::kPlace);
        qsizetype chars = 0;
        for (int r = 0; r < s.rowCount(); ++r) {
            chars += s.text(r, fio).size();
            benchmark::DoNotOptimize(s.number(r, place));
        }
        benchmark::DoNotOptimize(chars);
    }
}

BENCHMARK(BM_DurableFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reopen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeletePackRenumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond);

int makeTable(const char *path, int records)
{
    writeSampleList(QString::fromLocal8Bit(path), records);
    return 0;
}

int makeShipped(const char *dir, int records)
{
    writeShippedTables(QString::fromLocal8Bit(dir), records, 50);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--make-table") == 0)
        return makeTable(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--make-shipped") == 0)
        return makeShipped(argv[2], std::atoi(argv[3]));
    if (argc < 3 || std::strcmp(argv[1], "--table") != 0) {
        std::fprintf(stderr,
                     "usage: bench_dbf --make-table <path> <n> | --make-shipped <dir> <n> | "
                     "--table <path> [flags]\n");
        return 2;
    }
    g_source = QString::fromLocal8Bit(argv[2]);
    int rest = argc - 2;
    char **restArgv = argv + 2;
    restArgv[0] = argv[0];
    benchmark::Initialize(&rest, restArgv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
