// The list lookup window on the statements the lookup class really runs,
// on the embedded server through the data layer, for a table of 1,000 rows
// and one of 1,000,000 (their search column DESCRIPCION indexed, as the
// suite's tables are):
//  - BM_PrimerasFilas: a mask lookup ("SELECT TOP 1000 ... with(nolock) ...
//    ORDER BY DESCRIPCION", the lookup class's own statement) until its first
//    rows are laid out. Goal: 1M within 1.5 x 1k.
//  - BM_DadaPrimerasFilas: a given statement with no row limit (the window
//    orders it by its first column on the server).
//  - BM_BusquedaSinCoincidencia: typing a text no row begins with into the
//    first search box of that given statement: the server answers instead of
//    the whole result being read. Goal at 1M: under 0.5 s.
//  - BM_BusquedaSinIndice: the same in the second search box, whose column
//    has no index: the server reads every row once (no goal; shown for what
//    a search on an unindexed column costs).
//  - BM_OrdenCabecera: a header click on the second column of that statement:
//    the server sorts and the window shows the first page. Goal at 1M: under
//    0.5 s.
//  - BM_TodasLasFilas: reading the whole 1M result, to show what the lazy
//    read saves.
//  - BM_AceptarTrasFilaNueva: check-box mode on that given statement, three
//    rows ticked, another session adds a row that sorts first, Accept: the
//    rest is read, the rows come back other than those shown and the ticks
//    are carried over by the rows' values.
//
#include "data/db_dll.h"
#include "lookup/sentencias.h"
#include "lookup/ui/lib_frmcons3.h"
#include "standins/sqlserver/engine.h"

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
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
    // The search column of a lookup table is indexed, as in the suite's
    // databases (made through the server, so that it orders as the server does).
    for (const char* t : {"T1000", "T1000000"})
      session->execute(QStringLiteral("USE BENCH\nCREATE INDEX IX_%1_DESC ON %1 (DESCRIPCION)").arg(QLatin1String(t)));
    session->execute(QStringLiteral("USE master"));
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

// What the lookup class hands the window for a table through its mask, or
// for a given statement.
lookup::ResultadoConsulta Consulta(const QString& sql) {
  lookup::PeticionConsulta p;
  p.sql = sql;
  p.usarMascaras = true;
  lookup::FuentesConsulta f;
  f.archivoMascarasExiste = true;
  f.buscarMascara = [](const QString& t) -> std::optional<lookup::MascaraEncontrada> {
    return lookup::MascaraEncontrada{t, QStringLiteral("DESCRIPCION,CODIGO,PRECIO"), QString()};
  };
  return lookup::ArmarConsulta(p, f);
}

void Cargar(lookup::Lib_FrmCons3& w, const lookup::ResultadoConsulta& r) {
  w.OrdenarPorLwv = r.ordenarPorLwv;
  w.sql = r.sentencia;
  w.Cargar();
  w.show();
  QApplication::processEvents();
}

void Primeras(benchmark::State& state, const lookup::ResultadoConsulta& r, bool todo) {
  qint64 filas = 0;
  for (auto _ : state) {
    lookup::Lib_FrmCons3 w;
    Cargar(w, r);
    if (todo) w.Modelo().TraerTodo();
    filas = w.Modelo().rowCount();
    benchmark::DoNotOptimize(w.ListView1()->visualRect(w.Modelo().index(0, 0)));
    w.hide();
  }
  state.counters["filas_leidas"] = double(filas);
}

QString Tabla(const benchmark::State& state) { return QStringLiteral("T%1").arg(state.range(0)); }
QString Dada(const benchmark::State& state) {
  return QStringLiteral("SELECT DESCRIPCION, CODIGO, PRECIO FROM ") + Tabla(state);
}

void BM_PrimerasFilas(benchmark::State& state) {
  server();
  Primeras(state, Consulta(Tabla(state)), false);
}
void BM_DadaPrimerasFilas(benchmark::State& state) {
  server();
  Primeras(state, Consulta(Dada(state)), false);
}
void BM_TodasLasFilas(benchmark::State& state) {
  server();
  Primeras(state, Consulta(Dada(state)), true);
}

void Busqueda(benchmark::State& state, int columna) {
  server();
  lookup::Lib_FrmCons3 w;
  Cargar(w, Consulta(Dada(state)));
  QLineEdit* caja = w.CmbSearch(columna)->lineEdit();
  int n = 0;
  for (auto _ : state) {
    // Each text is new: none begins with one that found nothing before.
    caja->setText(QStringLiteral("QX%1").arg(n++, 6, 10, QLatin1Char('0')));
    QApplication::processEvents();
  }
  state.counters["filas_leidas"] = double(w.Modelo().rowCount());
}
void BM_BusquedaSinCoincidencia(benchmark::State& state) { Busqueda(state, 0); }
void BM_BusquedaSinIndice(benchmark::State& state) { Busqueda(state, 1); }

void BM_OrdenCabecera(benchmark::State& state) {
  server();
  lookup::Lib_FrmCons3 w;
  Cargar(w, Consulta(Dada(state)));
  for (auto _ : state) {
    emit w.ListView1()->header()->sectionClicked(1);
    QApplication::processEvents();
    benchmark::DoNotOptimize(w.Modelo().Texto(0, 1));
  }
  state.counters["filas_leidas"] = double(w.Modelo().rowCount());
}

void BM_AceptarTrasFilaNueva(benchmark::State& state) {
  server();
  sqlsrv::Error err;
  auto otra = server()->connect(QStringLiteral("sa"), kSa, QStringLiteral("BENCH"), &err);
  if (!otra) std::abort();
  qsizetype valores = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lookup::Lib_FrmCons3 w;
    w.CheckBoxes = true;
    w.CampoDevuelto = QStringLiteral("CODIGO");
    Cargar(w, Consulta(Dada(state)));
    for (int i : {3, 50, 150}) w.Modelo().setMarcada(i, true);
    otra->execute(QStringLiteral("INSERT INTO %1 VALUES (0, '0', 'AAAA PRIMERA', 0)").arg(Tabla(state)));
    state.ResumeTiming();
    w.Aceptar();
    valores = w.Valores ? w.Valores->size() : 0;
    state.PauseTiming();
    otra->execute(QStringLiteral("DELETE FROM %1 WHERE ID = 0").arg(Tabla(state)));
    state.ResumeTiming();
  }
  state.counters["valores"] = double(valores);
}

BENCHMARK(BM_PrimerasFilas)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DadaPrimerasFilas)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusquedaSinCoincidencia)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusquedaSinIndice)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrdenCabecera)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TodasLasFilas)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AceptarTrasFilaNueva)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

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
