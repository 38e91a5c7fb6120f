// Multi-row INSERT ... VALUES the way a script reaches the embedded server
// through the command-line client: the script's bytes decoded and cut into
// batches as zqsqlcmd cuts them, each batch many statements of 10, 100 or
// 1,000 rows each (10,000 rows a script), run on one session; against
// SQLite running the same script through its library, as its command-line
// shell does, keeping its commits as the server keeps a user database's
// (the journal's removal flushed with its folder). Each script runs in a
// transaction rolled back, so every run meets the same table. The ratios
// (embedded time / SQLite time) are printed after the runs, of the time
// the thread ran (what a shared, loaded machine leaves comparable) and of
// the time that passed. Goal: <= 2 at every size.
//
//   cmake -S . -B build -DZQ_BUILD_BENCH=ON && cmake --build build --target client_bench
//   ./build/bench/client_bench

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "embedded_bench.h"
#include "standins/sqlcmd/batches.h"
#include "standins/sqlserver/engine.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr int kScriptRows = 10000;
constexpr int kRowsPerStatement[] = {10, 100, 1000};

struct Fixture {
  QTemporaryDir dir;
  EmbeddedBench embedded;
  sqlite3* lite = nullptr;
};

Fixture& fixture() {
  static Fixture f;
  if (f.lite) return f;
  f.embedded = openEmbeddedBench(f.dir.filePath(QStringLiteral("instance")),
                                 QStringLiteral("CREATE TABLE E (ID int NOT NULL, FECHA datetime NULL, "
                                                "IMPORTE decimal(18,4) NULL, TEXTO nvarchar(40) NULL, CODIGO varchar(10) NULL)"),
                                 "client_bench");
  if (sqlite3_open(f.dir.filePath(QStringLiteral("plain.db")).toUtf8().constData(), &f.lite) != SQLITE_OK ||
      sqlite3_exec(f.lite,
                   "PRAGMA synchronous = EXTRA;"
                   "CREATE TABLE E (ID INTEGER NOT NULL, FECHA TEXT, IMPORTE REAL, TEXTO TEXT, CODIGO TEXT)",
                   nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "client_bench: SQLite's table cannot be made\n");
    std::exit(1);
  }
  return f;
}

// A script of kScriptRows rows in statements of `perStatement` rows, one
// a line group, in T-SQL (one batch ended by GO) or SQLite's spelling.
std::string script(int perStatement, bool tsql) {
  std::string sql = tsql ? "BEGIN TRAN\n" : "BEGIN;\n";
  for (int first = 0; first < kScriptRows; first += perStatement) {
    sql += "INSERT INTO E (ID, FECHA, IMPORTE, TEXTO, CODIGO) VALUES\n";
    for (int i = first; i < first + perStatement; ++i) {
      char row[200];
      std::snprintf(row, sizeof row, "%s(%d, '%s 10:%02d:00', %d.%04d, %s'texto %d', 'C%05d')\n", i > first ? "," : " ", i,
                    tsql ? "20240315" : "2024-03-15", i % 60, i * 7, i % 10000, tsql ? "N" : "", i, i % 100000);
      sql += row;
    }
    sql += tsql ? "\n" : ";\n";
  }
  sql += tsql ? "ROLLBACK\nGO\n" : "ROLLBACK;\n";
  return sql;
}

// Nanoseconds this thread has run.
double threadNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

struct Times {
  double cpu = 0, wall = 0;  // per row
};
std::map<int, Times> gEngine, gSqlite;

void BM_Client(benchmark::State& state) {
  const int per = int(state.range(0));
  Fixture& f = fixture();
  const QByteArray bytes = QByteArray::fromStdString(script(per, true));
  QElapsedTimer t;
  t.start();
  const double cpu = threadNs();
  for (auto _ : state) {
    qint64 rows = 0;
    for (const sqlcmd::Batch& b : sqlcmd::splitBatches(sqlcmd::decodeScript(bytes))) {
      const sqlsrv::BatchResult r = f.embedded.session->execute(b.text);
      if (!r.ok()) {
        state.SkipWithError(r.errors.first().message.toStdString().c_str());
        f.embedded.session->execute(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
        return;
      }
      for (const auto& ev : r.events)
        if (ev.kind == sqlsrv::BatchResult::Event::Kind::RowsAffected) rows += ev.rows;
    }
    if (rows != kScriptRows) {
      state.SkipWithError("the script did not insert every row");
      return;
    }
  }
  const double runs = double(state.iterations()) * kScriptRows;
  gEngine[per] = {(threadNs() - cpu) / runs, double(t.nsecsElapsed()) / runs};
}

void BM_Sqlite(benchmark::State& state) {
  const int per = int(state.range(0));
  Fixture& f = fixture();
  const std::string sql = script(per, false);
  QElapsedTimer t;
  t.start();
  const double cpu = threadNs();
  for (auto _ : state) {
    if (sqlite3_exec(f.lite, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(f.lite));
      sqlite3_exec(f.lite, "ROLLBACK", nullptr, nullptr, nullptr);
      return;
    }
  }
  const double runs = double(state.iterations()) * kScriptRows;
  gSqlite[per] = {(threadNs() - cpu) / runs, double(t.nsecsElapsed()) / runs};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Each size on the embedded server and at once on SQLite: the load of a
  // shared machine changes over a run.
  for (const int per : kRowsPerStatement) {
    benchmark::RegisterBenchmark("BM_Client", BM_Client)->Arg(per)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Sqlite", BM_Sqlite)->Arg(per)->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%d rows a script: through the client / SQLite, per row\n", kScriptRows);
  std::printf("%-20s %12s %12s %10s %12s %12s %10s\n", "rows per statement", "client cpu", "sqlite cpu", "ratio",
              "client wall", "sqlite wall", "ratio");
  for (const int per : kRowsPerStatement) {
    if (!gEngine.count(per) || !gSqlite.count(per)) continue;
    const Times e = gEngine[per], l = gSqlite[per];
    std::printf("%-20d %10.0fns %10.0fns %9.2fx %10.0fns %10.0fns %9.2fx\n", per, e.cpu, l.cpu, l.cpu > 0 ? e.cpu / l.cpu : 0.0,
                e.wall, l.wall, l.wall > 0 ? e.wall / l.wall : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
