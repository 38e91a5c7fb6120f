// The stand-ins' own work against the stock tool that does the same job, on
// the same bytes, each pair measured in one run and printed side by side
// (counters "ours_s", "tool_s" and "ratio" = tool time / our time, so 1.0 is
// as fast as the tool; the differential reports its size and time against
// the full backup instead). Goals:
//   BACKUP (full) vs sqlite3 .backup          ratio >= 0.9
//   RESTORE vs cp of the backup file          ratio >= 0.9
//     (also shown against cp followed by sync of the copy: the restore
//     flushes its file to disk before it reports success, cp does not)
//   differential after 1 % of rows changed    size <= 0.05 x full, time <= 0.2 x full
//   BACKUP WITH COMPRESSION vs zstd -3         ratio >= 0.8
//   archiver -m0 vs cp                         ratio >= 0.8
//
// ZQ_BENCH_DB_MB sets the database size (default 1024); ZQ_BENCH_DIR the
// folder (default: the current one, so the disk the run starts on).

#include "standins/archiver/archiver.h"
#include "standins/sqlserver/engine.h"

#include "fill_table.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdlib>
#include <unistd.h>
#include <memory>

namespace {

QString folder() {
  static const QString d = [] {
    QString f = qEnvironmentVariable("ZQ_BENCH_DIR");
    if (f.isEmpty()) f = QDir::currentPath();
    f += QStringLiteral("/standins_bench");
    QDir().mkpath(f);
    return f;
  }();
  return d;
}

qint64 databaseBytes() {
  const qint64 mb = qEnvironmentVariableIntValue("ZQ_BENCH_DB_MB");
  return (mb > 0 ? mb : 1024) * 1048576;
}

struct Server {
  std::shared_ptr<sqlsrv::Instance> instance;
  std::unique_ptr<sqlsrv::Session> session;
  QString dataFile;
  qint64 rows = 0;
};

// One instance with database BENCH of the wanted size: rows of text that
// compresses about as business data does.
Server& server() {
  static Server s = [] {
    Server out;
    sqlsrv::InstanceSettings st;
    st.folder = folder() + QStringLiteral("/instance");
    st.saPassword = QStringLiteral("bench-sa");
    QDir(st.folder).removeRecursively();
    out.instance = sqlsrv::Instance::open(st);
    if (!out.instance) std::abort();
    sqlsrv::Error err;
    out.session = out.instance->connect(QStringLiteral("sa"), st.saPassword, QString(), &err);
    if (!out.session) std::abort();
    out.session->execute(QStringLiteral("CREATE DATABASE BENCH"));
    out.session->execute(
        QStringLiteral("USE BENCH\nCREATE TABLE T (ID int NOT NULL PRIMARY KEY, TEXTO varchar(2000) NULL)"));
    out.session->execute(QStringLiteral("USE master"));
    out.dataFile = out.instance->databaseFile(QStringLiteral("BENCH"));
    out.rows = fillBusinessRows(out.dataFile, databaseBytes());
    return out;
  }();
  return s;
}

double seconds(const std::function<void()>& f) {
  QElapsedTimer t;
  t.start();
  f();
  return double(t.nsecsElapsed()) / 1e9;
}

void runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) std::abort();
}

void sql(const QString& text) {
  const sqlsrv::BatchResult r = server().session->execute(text);
  if (!r.ok()) {
    std::fprintf(stderr, "%s\n", qPrintable(r.errors.first().message));
    std::abort();
  }
}

// Writes out every dirty page before a timed step, so that no step pays for
// the write-back of what an earlier one left in the cache.
void settle() { ::sync(); }

void report(benchmark::State& state, double ours, double tool) {
  state.counters["ours_s"] = ours;
  state.counters["tool_s"] = tool;
  state.counters["ratio"] = tool / ours;
}

void BM_FullBackupVsSqliteBackup(benchmark::State& state) {
  Server& s = server();
  const QString bak = folder() + QStringLiteral("/full.bak");
  const QString copy = folder() + QStringLiteral("/sqlite-copy.db");
  for (auto _ : state) {
    QFile::remove(copy);
    settle();
    const double tool = seconds([&] { runTool("sqlite3", {s.dataFile, ".backup '" + copy + "'"}); });
    settle();
    const double ours = seconds([&] { sql("BACKUP DATABASE BENCH TO DISK = '" + bak + "' WITH INIT"); });
    report(state, ours, tool);
    state.counters["MB"] = double(QFileInfo(s.dataFile).size()) / 1048576.0;
  }
  QFile::remove(copy);
}

void BM_RestoreVsCp(benchmark::State& state) {
  const QString bak = folder() + QStringLiteral("/full.bak");
  const QString copy = folder() + QStringLiteral("/cp-copy.bak");
  for (auto _ : state) {
    QFile::remove(copy);
    settle();
    const double tool = seconds([&] { runTool("cp", {bak, copy}); });
    QFile::remove(copy);
    settle();
    // cp never flushes what it wrote; a restore must before it reports
    // success. The copy flushed to disk is the second reference.
    const double toolSynced = seconds([&] {
      runTool("cp", {bak, copy});
      runTool("sync", {copy});
    });
    QFile::remove(copy);
    sql(QStringLiteral("IF DB_ID('COPIA') IS NOT NULL DROP DATABASE COPIA"));
    settle();
    const double ours = seconds([&] {
      sql("RESTORE DATABASE COPIA FROM DISK = '" + bak +
          "' WITH REPLACE, MOVE 'BENCH' TO 'COPIA.mdf', MOVE 'BENCH_log' TO 'COPIA_log.ldf'");
    });
    report(state, ours, tool);
    state.counters["cp_sync_s"] = toolSynced;
    state.counters["ratio_vs_cp_sync"] = toolSynced / ours;
  }
  QFile::remove(copy);
}

void BM_DifferentialAfterOnePercent(benchmark::State& state) {
  server();
  const QString full = folder() + QStringLiteral("/base.bak");
  const QString diff = folder() + QStringLiteral("/diff.bak");
  for (auto _ : state) {
    settle();
    const double fullTime = seconds([&] { sql("BACKUP DATABASE BENCH TO DISK = '" + full + "' WITH INIT"); });
    // 1 % of the rows, spread over the whole table.
    sql(QStringLiteral("UPDATE BENCH.dbo.T SET TEXTO = 'CAMBIADO ' + TEXTO WHERE ID % 100 = 0"));
    settle();
    const double diffTime = seconds([&] { sql("BACKUP DATABASE BENCH TO DISK = '" + diff + "' WITH INIT, DIFFERENTIAL"); });
    state.counters["full_s"] = fullTime;
    state.counters["diff_s"] = diffTime;
    state.counters["time_ratio"] = diffTime / fullTime;
    state.counters["size_ratio"] = double(QFileInfo(diff).size()) / double(QFileInfo(full).size());
  }
}

void BM_CompressedBackupVsZstd(benchmark::State& state) {
  Server& s = server();
  const QString bak = folder() + QStringLiteral("/compressed.bak");
  const QString zst = folder() + QStringLiteral("/bench.zst");
  for (auto _ : state) {
    QFile::remove(zst);
    settle();
    const double tool = seconds([&] { runTool("zstd", {"-3", "-q", "-f", s.dataFile, "-o", zst}); });
    settle();
    const double ours = seconds([&] { sql("BACKUP DATABASE BENCH TO DISK = '" + bak + "' WITH INIT, COMPRESSION"); });
    report(state, ours, tool);
    state.counters["our_size_ratio"] = double(QFileInfo(bak).size()) / double(QFileInfo(s.dataFile).size());
    state.counters["zstd_size_ratio"] = double(QFileInfo(zst).size()) / double(QFileInfo(s.dataFile).size());
  }
  QFile::remove(zst);
}

void BM_ArchiverStoreVsCp(benchmark::State& state) {
  Server& s = server();
  const QString rar = folder() + QStringLiteral("/store.rar");
  const QString copy = folder() + QStringLiteral("/cp-copy.mdf");
  for (auto _ : state) {
    QFile::remove(copy);
    QFile::remove(rar);
    settle();
    const double tool = seconds([&] { runTool("cp", {s.dataFile, copy}); });
    // Each starts with no output of the other on disk or in the cache.
    QFile::remove(copy);
    settle();
    const double ours = seconds([&] {
      archiver::Options o;
      QString why;
      archiver::parseCommandLine({"a", "-m0", "-ep1", rar, s.dataFile}, &o, &why);
      if (archiver::run(o, [](const QString&) {}) != 0) std::abort();
    });
    report(state, ours, tool);
  }
  QFile::remove(copy);
  QFile::remove(rar);
}

}  // namespace

BENCHMARK(BM_FullBackupVsSqliteBackup)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_RestoreVsCp)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DifferentialAfterOnePercent)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CompressedBackupVsZstd)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ArchiverStoreVsCp)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QDir(folder()).removeRecursively();
  return 0;
}
