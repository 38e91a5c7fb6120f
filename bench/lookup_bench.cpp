// Time until the list lookup window shows its first rows, for a table of
// 1,000 rows and one of 1,000,000 rows, on the embedded server through the
// data layer. The window reads a first page and the rest only on demand, so
// the goal is: the large table opens in at most 1.5 x the small one's time.
// The last case reads the whole large result, to show what the lazy read
// saves.
//
//   cmake -S . -B build -DZQ_BUILD_BENCH=ON && cmake --build build --target lookup_bench
//   QT_QPA_PLATFORM=offscreen ./build/bench/lookup_bench --benchmark_repetitions=5
// ZQ_BENCH_DIR sets the folder (default: the current one).

#include "data/db_dll.h"
#include "lookup/ui/lib_frmcons3.h"
#include "standins/sqlserver/engine.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTreeView>

#include <cstdlib>

namespace {

const QString kSa = QStringLiteral("bench-sa");

QString folder() {
  static const QString d = [] {
    QString f = qEnvironmentVariable("ZQ_BENCH_DIR");
    if (f.isEmpty()) f = QDir::currentPath();
    f += QStringLiteral("/lookup_bench");
    QDir(f).removeRecursively();
    QDir().mkpath(f);
    return f;
  }();
  return d;
}

// One instance with database BENCH: tables T1000 and T1000000.
std::shared_ptr<sqlsrv::Instance>& server() {
  static std::shared_ptr<sqlsrv::Instance> s = [] {
    sqlsrv::InstanceSettings st;
    st.folder = folder() + QStringLiteral("/instance");
    st.saPassword = kSa;
    qputenv("ZQ_SQLSERVER_DIR", QFile::encodeName(st.folder));
    auto inst = sqlsrv::Instance::open(st);
    if (!inst) std::abort();
    sqlsrv::Error err;
    auto session = inst->connect(QStringLiteral("sa"), kSa, QString(), &err);
    if (!session) std::abort();
    session->execute(QStringLiteral("CREATE DATABASE BENCH"));
    for (const char* t : {"T1000", "T1000000"})
      session->execute(QStringLiteral("USE BENCH\nCREATE TABLE %1 (ID int NOT NULL PRIMARY KEY, CODIGO varchar(10), "
                                      "DESCRIPCION varchar(50), PRECIO money)")
                           .arg(QLatin1String(t)));
    session->execute(QStringLiteral("USE master"));
    sqlite3* db = nullptr;
    sqlite3_open(inst->databaseFile(QStringLiteral("BENCH")).toUtf8().constData(), &db);
    for (int n : {1000, 1000000}) {
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_stmt* ins = nullptr;
      const QByteArray sql = QStringLiteral("INSERT INTO T%1 VALUES (?1, ?2, ?3, ?4)").arg(n).toUtf8();
      sqlite3_prepare_v2(db, sql.constData(), -1, &ins, nullptr);
      for (int id = 1; id <= n; ++id) {
        const QByteArray codigo = QByteArray::number(id);
        const QByteArray desc = "ARTICULO DE PRUEBA NUMERO " + codigo;
        sqlite3_bind_int(ins, 1, id);
        sqlite3_bind_text(ins, 2, codigo.constData(), int(codigo.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, desc.constData(), int(desc.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 4, id * 0.25);
        sqlite3_step(ins);
        sqlite3_reset(ins);
      }
      sqlite3_finalize(ins);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    data::DB_Dll& principal = data::DBPrincipal();
    principal.gServidor = QStringLiteral("LOCALHOST");
    principal.gDBName = QStringLiteral("BENCH");
    principal.gUsuario = QStringLiteral("sa");
    principal.gUserPassWord = kSa;
    principal.OpenServerADODB(false, 3, QString(), false, false);
    if (!principal.gOpenFlag) std::abort();
    principal.gEsAdmin = true;
    return inst;
  }();
  return s;
}

// Loads and shows the window until its first rows are laid out.
void abrir(benchmark::State& state, bool todo) {
  server();
  const QString sql = QStringLiteral("SELECT DESCRIPCION, CODIGO, PRECIO FROM T%1 ORDER BY ID").arg(state.range(0));
  qint64 filas = 0;
  for (auto _ : state) {
    lookup::Lib_FrmCons3 w;
    w.OrdenarPorLwv = false;
    w.sql = sql;
    w.Cargar();
    if (todo) w.Modelo().TraerTodo();
    w.show();
    QApplication::processEvents();
    filas = w.Modelo().rowCount();
    benchmark::DoNotOptimize(w.ListView1()->visualRect(w.Modelo().index(0, 0)));
    w.hide();
  }
  state.counters["filas_leidas"] = double(filas);
}

void BM_PrimerasFilas(benchmark::State& state) { abrir(state, false); }
void BM_TodasLasFilas(benchmark::State& state) { abrir(state, true); }

BENCHMARK(BM_PrimerasFilas)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TodasLasFilas)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("ZQ_PROGRAM_DIR", QFile::encodeName(folder() + QStringLiteral("/program")));
  qputenv("ZQ_TEMP_DIR", QFile::encodeName(folder() + QStringLiteral("/temp")));
  qputenv("ZQ_INSTANCE_LOCK", QFile::encodeName(folder() + QStringLiteral("/instance.lock")));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
