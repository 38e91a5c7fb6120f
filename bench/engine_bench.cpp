// The embedded server against SQLite itself on the same table and
// statements: point lookups on an int primary key, a prefix LIKE on an
// indexed text column (TOP 50 ORDER BY), a join on int keys, bulk
// INSERT ... SELECT and UPDATE, and a sum of exact money products (the
// engine's exact arithmetic against SQLite's doubles); on a table of
// datetime, decimal and text keys, a text key lookup, a datetime range, a
// decimal UPDATE and INSERT ... SELECT; and multi-row INSERT ... VALUES of
// 100 and 1,000 rows (per row, it should cost the same at both sizes).
// Each statement runs on both; after the runs the ratios (embedded time /
// SQLite time) are printed side by side.
// Goals: point lookups and joins <= 1.5, bulk insert/update and multi-row
// VALUES <= 2, exact SUM <= 3.
//
//   cmake -S . -B build -DZQ_BUILD_BENCH=ON && cmake --build build --target engine_bench
//   ZQ_BENCH_ROWS=1048576 ./build/bench/engine_bench
// (ZQ_BENCH_ROWS defaults to 100,000 so a run takes a minute.) SQLite runs
// through its library, as its command-line shell does, on a copy of the
// same rows in a plain table with the same indexes.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "standins/sqlserver/engine.h"
#include "standins/sqlserver/internal.h"  // the server's collation, to fill its file directly

#include <cstdio>
#include <map>
#include <string>

namespace {

int rows() {
  static const int n = qEnvironmentVariableIntValue("ZQ_BENCH_ROWS") > 0 ? qEnvironmentVariableIntValue("ZQ_BENCH_ROWS")
                                                                         : 100000;
  return n;
}

struct Fixture {
  QTemporaryDir dir;
  std::shared_ptr<sqlsrv::Instance> instance;
  std::unique_ptr<sqlsrv::Session> session;
  sqlite3* lite = nullptr;
};

void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "engine_bench: %s failed\n", what);
    std::exit(1);
  }
}

void liteExec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "engine_bench: %s: %s\n", sql, err ? err : "");
    std::exit(1);
  }
}

Fixture& fixture() {
  static Fixture f;
  if (f.session) return f;
  sqlsrv::InstanceSettings st;
  st.folder = f.dir.filePath(QStringLiteral("instance"));
  st.saPassword = QStringLiteral("bench-sa");
  f.instance = sqlsrv::Instance::open(st);
  must(bool(f.instance), "open the instance");
  sqlsrv::Error err;
  f.session = f.instance->connect(QStringLiteral("sa"), st.saPassword, QString(), &err);
  must(bool(f.session), "connect");
  must(f.session->execute(QStringLiteral("CREATE DATABASE BENCH")).ok(), "CREATE DATABASE");
  must(f.session
           ->execute(
               QStringLiteral("USE BENCH\n"
                              "CREATE TABLE A (ID int NOT NULL PRIMARY KEY, CODIGO nvarchar(20) NOT NULL, N int NOT NULL)\n"
                              "CREATE TABLE B (ID int NOT NULL PRIMARY KEY, A_ID int NOT NULL, V int NOT NULL)\n"
                              "CREATE INDEX IX_A_CODIGO ON A (CODIGO)\n"
                              "CREATE INDEX IX_B_A ON B (A_ID)\n"
                              "CREATE TABLE D (ID int NOT NULL PRIMARY KEY, CLAVE varchar(20) NOT NULL, "
                              "FECHA datetime NOT NULL, IMPORTE decimal(18,4) NOT NULL)\n"
                              "CREATE UNIQUE INDEX IX_D_CLAVE ON D (CLAVE)\n"
                              "CREATE INDEX IX_D_FECHA ON D (FECHA)\n"
                              "CREATE TABLE E (ID int NOT NULL, FECHA datetime NULL, IMPORTE decimal(18,4) NULL, "
                              "TEXTO nvarchar(40) NULL)"))
           .ok(),
       "CREATE TABLE");
  must(sqlite3_open(f.dir.filePath(QStringLiteral("plain.db")).toUtf8().constData(), &f.lite) == SQLITE_OK, "open SQLite");
  liteExec(
      f.lite,
      "CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY, CODIGO TEXT NOT NULL, N INTEGER NOT NULL);"
      "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, A_ID INTEGER NOT NULL, V INTEGER NOT NULL);"
      "CREATE INDEX IX_A_CODIGO ON A (CODIGO); CREATE INDEX IX_B_A ON B (A_ID);"
      "CREATE TABLE D (ID INTEGER NOT NULL PRIMARY KEY, CLAVE TEXT NOT NULL, FECHA TEXT NOT NULL, IMPORTE REAL NOT NULL);"
      "CREATE UNIQUE INDEX IX_D_CLAVE ON D (CLAVE); CREATE INDEX IX_D_FECHA ON D (FECHA);"
      "CREATE TABLE E (ID INTEGER NOT NULL, FECHA TEXT, IMPORTE REAL, TEXTO TEXT);");
  // The same rows in both: codes spread over the alphabet.
  const QString fill =
      QStringLiteral(
          "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
          "INSERT INTO %2A (ID, CODIGO, N) SELECT i, char(97 + i % 26) || char(97 + (i / 26) % 26) || char(97 + (i / 676) % 26) || i, i % 1000 FROM s")
          .arg(rows());
  liteExec(f.lite, fill.arg(QString()).toUtf8().constData());
  liteExec(f.lite, "INSERT INTO B SELECT ID, ID, N FROM A");
  // The embedded database file takes the same rows through SQLite (the
  // engine has no recursive CTE); its own statements then read them.
  f.session.reset();
  const QString file = f.instance->databaseFile(QStringLiteral("BENCH"));
  sqlsrv::detail::registerCollation(f.lite);
  liteExec(f.lite, (QStringLiteral("ATTACH '%1' AS e").arg(file)).toUtf8().constData());
  liteExec(f.lite, "INSERT INTO e.A SELECT * FROM A; INSERT INTO e.B SELECT * FROM B; DETACH e");
  f.session = f.instance->connect(QStringLiteral("sa"), st.saPassword, QStringLiteral("BENCH"), &err);
  must(bool(f.session), "reconnect");
  // The datetime and decimal shapes go through the engine, which keeps
  // them in its own form; SQLite's copy holds the same values as text and
  // doubles.
  const sqlsrv::BatchResult d = f.session->execute(
      QStringLiteral("INSERT INTO D (ID, CLAVE, FECHA, IMPORTE) SELECT ID, 'K' + CAST(ID AS varchar(10)), "
                     "DATEADD(minute, ID, '20240101'), N * 1.25 + 0.0625 FROM A"));
  must(d.ok(), "fill D");
  liteExec(f.lite,
           "INSERT INTO D SELECT ID, 'K' || ID, strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || ID || ' minutes'), "
           "N * 1.25 + 0.0625 FROM A");
  return f;
}

struct Statement {
  const char* name;
  const char* tsql;
  const char* sqlite;
};

const Statement kStatements[] = {
    {"point lookup (int PK)", "SELECT N FROM A WHERE ID = 77777", "SELECT N FROM A WHERE ID = 77777"},
    {"prefix LIKE TOP 50", "SELECT TOP 50 CODIGO FROM A WHERE CODIGO LIKE 'zzy%' ORDER BY CODIGO",
     "SELECT CODIGO FROM A WHERE CODIGO >= 'zzy' AND CODIGO < 'zzz' ORDER BY CODIGO LIMIT 50"},
    {"join on int keys", "SELECT COUNT(*) FROM A JOIN B ON B.A_ID = A.ID WHERE A.N = 5",
     "SELECT COUNT(*) FROM A JOIN B ON B.A_ID = A.ID WHERE A.N = 5"},
    {"bulk INSERT ... SELECT",
     "BEGIN TRAN\nINSERT INTO B (ID, A_ID, V) SELECT ID + 10000000, A_ID, V FROM B WHERE ID <= 20000\nROLLBACK",
     "BEGIN; INSERT INTO B (ID, A_ID, V) SELECT ID + 10000000, A_ID, V FROM B WHERE ID <= 20000; ROLLBACK"},
    {"bulk UPDATE", "BEGIN TRAN\nUPDATE B SET V = V + 1 WHERE ID <= 20000\nROLLBACK",
     "BEGIN; UPDATE B SET V = V + 1 WHERE ID <= 20000; ROLLBACK"},
    {"exact money SUM", "SELECT SUM(V * CAST(1.2345 AS money)) FROM B WHERE ID <= 20000",
     "SELECT SUM(V * 1.2345) FROM B WHERE ID <= 20000"},
    {"text key lookup", "SELECT IMPORTE FROM D WHERE CLAVE = 'K77777'", "SELECT IMPORTE FROM D WHERE CLAVE = 'K77777'"},
    {"datetime range", "SELECT COUNT(*), SUM(IMPORTE) FROM D WHERE FECHA >= '20240201' AND FECHA < '20240202'",
     "SELECT COUNT(*), SUM(IMPORTE) FROM D WHERE FECHA >= '2024-02-01' AND FECHA < '2024-02-02'"},
    {"decimal UPDATE", "BEGIN TRAN\nUPDATE D SET IMPORTE = IMPORTE * 1.1 WHERE ID <= 20000\nROLLBACK",
     "BEGIN; UPDATE D SET IMPORTE = IMPORTE * 1.1 WHERE ID <= 20000; ROLLBACK"},
    {"datetime INSERT ... SELECT",
     "BEGIN TRAN\nINSERT INTO D (ID, CLAVE, FECHA, IMPORTE) SELECT ID + 10000000, CLAVE + 'x', FECHA, IMPORTE FROM D WHERE ID <= 20000\nROLLBACK",
     "BEGIN; INSERT INTO D (ID, CLAVE, FECHA, IMPORTE) SELECT ID + 10000000, CLAVE || 'x', FECHA, IMPORTE FROM D WHERE ID <= 20000; ROLLBACK"},
    {"VALUES x100 (per row)", nullptr, nullptr},
    {"VALUES x1000 (per row)", nullptr, nullptr},
};
constexpr int kStatementCount = int(sizeof(kStatements) / sizeof(kStatements[0]));

// A multi-row INSERT ... VALUES of `rows` rows, in T-SQL or SQLite's
// spelling of its datetime, inside a transaction rolled back.
std::string valuesStatement(int rows, bool tsql) {
  std::string sql = tsql ? "BEGIN TRAN\nINSERT INTO E (ID, FECHA, IMPORTE, TEXTO) VALUES "
                         : "BEGIN; INSERT INTO E (ID, FECHA, IMPORTE, TEXTO) VALUES ";
  for (int i = 0; i < rows; ++i) {
    char row[160];
    std::snprintf(row, sizeof row, "%s(%d, '%s 10:%02d:00', %d.%04d, %s'texto %d')", i ? ", " : "", i,
                  tsql ? "20240315" : "2024-03-15", i % 60, i * 7, i % 10000, tsql ? "N" : "", i);
    sql += row;
  }
  sql += tsql ? "\nROLLBACK" : "; ROLLBACK";
  return sql;
}

// The rows a statement's time is divided by (1 for a single statement).
int perRows(const Statement& s) {
  const std::string n = s.name;
  if (n.rfind("VALUES x100 ", 0) == 0) return 100;
  if (n.rfind("VALUES x1000 ", 0) == 0) return 1000;
  return 1;
}

std::string tsqlOf(const Statement& s) { return s.tsql ? s.tsql : valuesStatement(perRows(s), true); }
std::string sqliteOf(const Statement& s) { return s.sqlite ? s.sqlite : valuesStatement(perRows(s), false); }

std::map<std::string, double> gEngineNs, gSqliteNs;

void BM_Engine(benchmark::State& state) {
  const Statement& s = kStatements[state.range(0)];
  Fixture& f = fixture();
  const QString sql = QString::fromStdString(tsqlOf(s));
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    const sqlsrv::BatchResult r = f.session->execute(sql);
    if (!r.ok()) {
      state.SkipWithError(r.errors.first().message.toStdString().c_str());
      f.session->execute(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
      break;
    }
  }
  gEngineNs[s.name] = double(t.nsecsElapsed()) / double(state.iterations()) / perRows(s);
  state.SetLabel(s.name);
}

int countRow(void* p, int, char**, char**) {
  ++*static_cast<int*>(p);
  return 0;
}

void BM_Sqlite(benchmark::State& state) {
  const Statement& s = kStatements[state.range(0)];
  Fixture& f = fixture();
  const std::string sql = sqliteOf(s);
  QElapsedTimer t;
  t.start();
  for (auto _ : state) {
    int n = 0;
    if (sqlite3_exec(f.lite, sql.c_str(), countRow, &n, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(f.lite));
      sqlite3_exec(f.lite, "ROLLBACK", nullptr, nullptr, nullptr);
      break;
    }
    benchmark::DoNotOptimize(n);
  }
  gSqliteNs[s.name] = double(t.nsecsElapsed()) / double(state.iterations()) / perRows(s);
  state.SetLabel(s.name);
}

// Each statement on the embedded server and at once on SQLite: the load of
// a shared machine changes over a run, and measured in two halves that
// change showed as a ratio.
void registerInPairs() {
  for (int i = 0; i < kStatementCount; ++i) {
    benchmark::RegisterBenchmark("BM_Engine", BM_Engine)->Arg(i)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Sqlite", BM_Sqlite)->Arg(i)->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  registerInPairs();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n%d rows: embedded server / SQLite, per statement\n", rows());
  std::printf("%-28s %14s %14s %10s\n", "statement", "embedded us", "sqlite us", "ratio");
  for (const Statement& s : kStatements) {
    if (!gEngineNs.count(s.name) || !gSqliteNs.count(s.name)) continue;
    const double e = gEngineNs[s.name] / 1000.0, l = gSqliteNs[s.name] / 1000.0;
    std::printf("%-28s %14.2f %14.2f %9.2fx\n", s.name, e, l, l > 0 ? e / l : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
