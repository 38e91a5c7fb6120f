// Opening and walking a 100,000-row, 10-column recordset through the data
// layer, against raw QSqlQuery on the same SQLite file.
// Goal: the layer reaches at least 0.8 of raw speed (raw time / layer time).
//
//  - ODBC back end (SQLite ODBC driver) against raw QSqlQuery over QODBC on
//    the same file and driver: what the layer itself costs.
//  - Embedded back end against raw QSqlQuery over QSQLITE on the database's
//    file, with the engine alone (BM_EngineDirect) to show which part of the
//    difference is the engine's.
//
//   cmake -S . -B build -DZQ_BUILD_BENCH=ON && cmake --build build
//   ./build/bench/recordset_bench --benchmark_repetitions=10
// On a shared, loaded machine compare the best of the repetitions, or count
// instructions of one pass with callgrind, which sees only the measured work
// (each pass is its own function, so connecting is left out):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*walkLayer*'
//            ./build/bench/recordset_bench --benchmark_filter='BM_Layer_Embedded$' --benchmark_min_time=1x
// (walkRaw for BM_RawQSqlQuery_*, walkEngine* for the engine alone).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "ado/ado.h"
#include "standins/sqlserver/engine.h"

namespace {

constexpr int kRows = 100000;
const char* const kSelect = "SELECT * FROM BIG";

QString dbFile() {
  static QTemporaryDir dir;
  static QString file;
  if (!file.isEmpty()) return file;
  file = dir.filePath(QStringLiteral("bench.db"));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-make"));
    db.setDatabaseName(file);
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE BIG (ID INTEGER PRIMARY KEY, CODIGO VARCHAR(20), NOMBRE VARCHAR(100),"
                          " CANTIDAD INTEGER, PRECIO FLOAT, FECHA VARCHAR(30), ACTIVO INTEGER, NOTA VARCHAR(200),"
                          " GRUPO VARCHAR(10), IMPORTE FLOAT)"));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO BIG VALUES (?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < kRows; ++i) {
      q.addBindValue(i);
      q.addBindValue(QStringLiteral("C%1").arg(i, 8, 10, QLatin1Char('0')));
      q.addBindValue(QStringLiteral("Articulo numero %1").arg(i));
      q.addBindValue(i % 1000);
      q.addBindValue(i * 0.25);
      q.addBindValue(QStringLiteral("2024-01-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
      q.addBindValue(i % 2);
      q.addBindValue(i % 7 == 0 ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QStringLiteral("nota")));
      q.addBindValue(QStringLiteral("G%1").arg(i % 10));
      q.addBindValue(i * 1.5);
      q.exec();
    }
    db.commit();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-make"));
  return file;
}

// One pass of each kind: open the query and read every value of every row.
// Kept out of line so that a profiler can measure exactly this.
[[gnu::noinline]] qint64 walkRaw(const QSqlDatabase& db) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.exec(QString::fromLatin1(kSelect));
  qint64 n = 0;
  while (q.next()) {
    for (int c = 0; c < 10; ++c) {
      const QVariant v = q.value(c);
      n += v.isNull() ? 0 : 1;
    }
  }
  return n;
}

[[gnu::noinline]] qint64 walkLayer(const ado::Connection& cnn, benchmark::State& state) {
  ado::Recordset rs;
  rs.Open(QString::fromLatin1(kSelect), cnn);
  qint64 n = 0;
  while (!rs.Eof()) {
    for (int c = 0; c < 10; ++c) n += ado::isNull(rs.Fields(c).Value()) ? 0 : 1;
    rs.MoveNext();
  }
  if (rs.RecordCount() != kRows) state.SkipWithError("wrong row count");
  return n;
}

QString odbcString() { return QStringLiteral("DRIVER={SQLite3};Database=%1;").arg(dbFile()); }

void BM_RawQSqlQuery_Odbc(benchmark::State& state) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("bench-raw"));
  db.setDatabaseName(odbcString());
  if (!db.open()) {
    state.SkipWithError("QODBC open failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(walkRaw(db));
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("bench-raw"));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawQSqlQuery_Odbc)->Unit(benchmark::kMillisecond);

void BM_Layer_Odbc(benchmark::State& state) {
  ado::Connection cnn;
  if (!cnn.Open(odbcString())) {
    state.SkipWithError("layer open failed");
    return;
  }
  cnn.setCommandTimeout(0);
  for (auto _ : state) benchmark::DoNotOptimize(walkLayer(cnn, state));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Layer_Odbc)->Unit(benchmark::kMillisecond);

// Fields by name, as most callers read them.
void BM_Layer_Odbc_ByName(benchmark::State& state) {
  ado::Connection cnn;
  if (!cnn.Open(odbcString())) {
    state.SkipWithError("layer open failed");
    return;
  }
  static const QString names[10] = {"id",    "codigo", "nombre", "cantidad", "precio",
                                    "fecha", "activo", "nota",   "grupo",    "importe"};
  for (auto _ : state) {
    ado::Recordset rs;
    rs.Open(QString::fromLatin1(kSelect), cnn);
    qint64 n = 0;
    while (!rs.Eof()) {
      for (const QString& name : names) n += ado::isNull(rs.Fields(name).Value()) ? 0 : 1;
      rs.MoveNext();
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Layer_Odbc_ByName)->Unit(benchmark::kMillisecond);

// The embedded server: the same rows in a database of a scratch instance,
// read through the layer, against raw QSqlQuery (QSQLITE) on its file.
QString embeddedFile() {
  static QTemporaryDir dir;
  static QString file;
  if (!file.isEmpty()) return file;
  qputenv("ZQ_SQLSERVER_DIR", dir.filePath(QStringLiteral("instance")).toUtf8());
  qputenv("ZQ_SQLSERVER_SA_PASSWORD", "bench");
  qunsetenv("ZQ_SQLSERVER_ODBC_DRIVER");
  qunsetenv("ZQ_ODBC_DSN");
  ado::Connection admin;
  if (!admin.Open(QStringLiteral("PROVIDER=SQLOLEDB;Server=X;Database =master;UId=sa;Pwd=bench;"))) return QString();
  admin.Execute(QStringLiteral("CREATE DATABASE BENCH"));
  admin.setDefaultDatabase(QStringLiteral("BENCH"));
  admin.Execute(
      QStringLiteral("CREATE TABLE BIG (ID int NOT NULL PRIMARY KEY, CODIGO varchar(20), NOMBRE varchar(100), CANTIDAD int,"
                     " PRECIO float, FECHA varchar(30), ACTIVO int, NOTA varchar(200), GRUPO varchar(10), IMPORTE float)"));
  sqlsrv::InstanceSettings st;
  st.folder = dir.filePath(QStringLiteral("instance"));
  file = sqlsrv::Instance::open(st)->databaseFile(QStringLiteral("BENCH"));
  admin.Close();
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
    db.setDatabaseName(file);
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("ATTACH DATABASE '%1' AS src").arg(dbFile()));
    q.exec(QStringLiteral("INSERT INTO BIG SELECT * FROM src.BIG"));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
  return file;
}

void BM_RawQSqlQuery_Sqlite(benchmark::State& state) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-raw-sqlite"));
  db.setDatabaseName(embeddedFile());
  if (!db.open()) {
    state.SkipWithError("QSQLITE open failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(walkRaw(db));
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("bench-raw-sqlite"));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawQSqlQuery_Sqlite)->Unit(benchmark::kMillisecond);

void BM_Layer_Embedded(benchmark::State& state) {
  if (embeddedFile().isEmpty()) {
    state.SkipWithError("embedded instance failed");
    return;
  }
  ado::Connection cnn;
  if (!cnn.Open(QStringLiteral("PROVIDER=SQLOLEDB;Server=X;Database =BENCH;UId=sa;Pwd=bench;"))) {
    state.SkipWithError("layer open failed");
    return;
  }
  cnn.setCommandTimeout(0);
  for (auto _ : state) benchmark::DoNotOptimize(walkLayer(cnn, state));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_Layer_Embedded)->Unit(benchmark::kMillisecond);

// The engine alone (no data layer), to show what the layer adds on top: the
// rows handed to a sink, as the layer takes them, each value looked at once.
class CountingSink final : public sqlsrv::RowSink {
 public:
  qint64 values = 0;
  qint64 rows = 0;
  void begin(const QList<sqlsrv::Column>&) override {}
  void row(const Cell* cells, int count) override {
    ++rows;
    for (int i = 0; i < count; ++i) values += cells[i].kind == Cell::Null ? 0 : 1;
  }
  void end(const QList<sqlsrv::Column>&) override {}
  void discard() override {}
};

std::unique_ptr<sqlsrv::Session> engineSession() {
  sqlsrv::InstanceSettings st;
  st.folder = qEnvironmentVariable("ZQ_SQLSERVER_DIR");
  sqlsrv::Error err;
  return sqlsrv::Instance::open(st)->connect(QStringLiteral("sa"), QStringLiteral("bench"), QStringLiteral("BENCH"), &err);
}

[[gnu::noinline]] qint64 walkEngineSink(sqlsrv::Session& session, benchmark::State& state) {
  CountingSink sink;
  session.execute(QString::fromLatin1(kSelect), {}, &sink);
  if (sink.rows != kRows) state.SkipWithError("wrong row count");
  return sink.values;
}

[[gnu::noinline]] qint64 walkEngineBatch(sqlsrv::Session& session) {
  const sqlsrv::BatchResult r = session.execute(QString::fromLatin1(kSelect));
  qint64 n = 0;
  for (const auto& row : r.resultSets.first().rows)
    for (const auto& v : row) n += v.isNull() ? 0 : 1;
  return n;
}

void BM_EngineDirect(benchmark::State& state) {
  if (embeddedFile().isEmpty()) {
    state.SkipWithError("embedded instance failed");
    return;
  }
  auto session = engineSession();
  if (!session) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(walkEngineSink(*session, state));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EngineDirect)->Unit(benchmark::kMillisecond);

// The engine's own result (every value a QVariant in a list per row), as its
// other callers get it.
void BM_EngineBatchResult(benchmark::State& state) {
  if (embeddedFile().isEmpty()) {
    state.SkipWithError("embedded instance failed");
    return;
  }
  auto session = engineSession();
  if (!session) {
    state.SkipWithError("connect failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(walkEngineBatch(*session));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EngineBatchResult)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  dbFile();
  embeddedFile();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
