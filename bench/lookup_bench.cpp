// The list lookup window on the statements the lookup class really runs,
// on the embedded server through the data layer, for tables of 1,000 and
// 1,000,000 rows, each once with its search column DESCRIPCION indexed (T...,
// as the suite's tables are) and once without (S...). The second argument
// of each benchmark is 1 with the index, 0 without. Goals at 1,000,000 rows,
// with the index and without: every action under 0.5 s, and the process
// under 100 MB (the counters rss_mb, the resident size after the action,
// and pico_mb, the peak so far; the whole read of BM_AceptarTrasMarcar runs
// last for that reason).
//  - BM_PrimerasFilas: a mask lookup ("SELECT TOP 1000 ... with(nolock) ...
//    ORDER BY DESCRIPCION", the lookup class's own statement) until its first
//    rows are laid out.
//  - BM_DadaPrimerasFilas: a given statement with no row limit (the window
//    orders it by its first column on the server and reads it a page at a
//    time).
//  - BM_BusquedaSinCoincidencia: typing a text no row begins with into the
//    first search box of that given statement: the server answers.
//  - BM_BusquedaMasAlla: typing a text that only a row far beyond the first
//    page begins with: the server gives its place and the page around it is
//    read.
//  - BM_BusquedaNumero: typing a number into the search box of the money
//    column (PRECIO), once a miss and once a hit beyond the first page: the
//    server compares ranges of values, not each value's text.
//  - BM_OrdenCabecera: a header click on the second column of that statement:
//    the server sorts and the window shows the first page.
//  - BM_FinDeLista: scrolling to the end of the list.
//  - BM_AceptarUnaMarca: check-box mode, one row ticked, Accept: only the
//    ticked row is asked of the server.
//  - BM_Marcar: "Marcar" (invert every mark) on the whole result.
//  - BM_AceptarTrasFilaNueva: three rows ticked, another session adds a row
//    that sorts first, Accept.
//  - BM_AceptarTrasMarcar: "Marcar", one row unticked, Accept: every other
//    row's key is returned: the key column alone is read once, each value
//    handed to the caller's list as it passes (no row kept). The list of a
//    million values is itself most of the memory.
//
// ZQ_BENCH_KEEP=1 keeps the filled tables between runs (the first run
// fills them; that takes a while).
#include "data/db_dll.h"
#include "lookup/sentencias.h"
#include "lookup/ui/lib_frmcons3.h"
#include "standins/sqlserver/engine.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>

#include <cstdlib>
#include <unistd.h>

namespace {

const QString kSa = QStringLiteral("bench-sa");

bool Conservar() { return qEnvironmentVariableIntValue("ZQ_BENCH_KEEP") == 1; }

QString folder() {
  static const QString d = [] {
    QString f = qEnvironmentVariable("ZQ_BENCH_DIR");
    if (f.isEmpty()) f = QDir::currentPath();
    f += QStringLiteral("/lookup_bench");
    if (!Conservar()) QDir(f).removeRecursively();
    QDir().mkpath(f);
    return f;
  }();
  return d;
}

// One instance with database BENCH: tables T1000 and T1000000 (DESCRIPCION
// indexed), S1000 and S1000000 (the same rows, no index).
std::shared_ptr<sqlsrv::Instance>& server() {
  static std::shared_ptr<sqlsrv::Instance> s = [] {
    sqlsrv::InstanceSettings st;
    st.folder = folder() + QStringLiteral("/instance");
    st.saPassword = kSa;
    qputenv("ZQ_SQLSERVER_DIR", QFile::encodeName(st.folder));
    const QString lleno = folder() + QStringLiteral("/lleno");
    const bool hecho = QFile::exists(lleno);
    auto inst = sqlsrv::Instance::open(st);
    if (!inst) std::abort();
    sqlsrv::Error err;
    auto session = inst->connect(QStringLiteral("sa"), kSa, QString(), &err);
    if (!session) std::abort();
    if (!hecho) {
      session->execute(QStringLiteral("CREATE DATABASE BENCH"));
      for (const char* t : {"T1000", "T1000000", "S1000", "S1000000"})
        session->execute(QStringLiteral("USE BENCH\nCREATE TABLE %1 (ID int NOT NULL PRIMARY KEY, CODIGO varchar(10), "
                                        "DESCRIPCION varchar(50), PRECIO money)")
                             .arg(QLatin1String(t)));
      session->execute(QStringLiteral("USE master"));
      sqlite3* db = nullptr;
      sqlite3_open(inst->databaseFile(QStringLiteral("BENCH")).toUtf8().constData(), &db);
      for (const char* letra : {"T", "S"})
        for (int n : {1000, 1000000}) {
          sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
          sqlite3_stmt* ins = nullptr;
          const QByteArray sql = QStringLiteral("INSERT INTO %1%2 VALUES (?1, ?2, ?3, ?4)").arg(letra).arg(n).toUtf8();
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
      // databases (made through the server, so that it orders as the server
      // does); the S tables stay without.
      for (const char* t : {"T1000", "T1000000"})
        session->execute(QStringLiteral("USE BENCH\nCREATE INDEX IX_%1_DESC ON %1 (DESCRIPCION)").arg(QLatin1String(t)));
      session->execute(QStringLiteral("USE master"));
      QFile f(lleno);
      if (!f.open(QIODevice::WriteOnly)) std::abort();
    }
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

double MegasResidentes() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> campos = f.readAll().split(' ');
  return campos.size() > 1 ? campos[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double MegasPico() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void Memoria(benchmark::State& state) {
  state.counters["rss_mb"] = MegasResidentes();
  state.counters["pico_mb"] = MegasPico();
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

QString Tabla(const benchmark::State& state) {
  return QStringLiteral("%1%2").arg(state.range(1) ? QStringLiteral("T") : QStringLiteral("S")).arg(state.range(0));
}
QString Dada(const benchmark::State& state) {
  return QStringLiteral("SELECT DESCRIPCION, CODIGO, PRECIO FROM ") + Tabla(state);
}

void Primeras(benchmark::State& state, const lookup::ResultadoConsulta& r) {
  qint64 filas = 0;
  for (auto _ : state) {
    lookup::Lib_FrmCons3 w;
    Cargar(w, r);
    filas = w.Modelo().rowCount();
    benchmark::DoNotOptimize(w.ListView1()->visualRect(w.Modelo().index(0, 0)));
    w.hide();
  }
  state.counters["filas"] = double(filas);
  Memoria(state);
}

void BM_PrimerasFilas(benchmark::State& state) {
  server();
  Primeras(state, Consulta(Tabla(state)));
}
void BM_DadaPrimerasFilas(benchmark::State& state) {
  server();
  Primeras(state, Consulta(Dada(state)));
}

// Types `texto(n)` into search box `columna`, a new text each time; the box
// is emptied outside the timing.
void Busqueda(benchmark::State& state, int columna, const std::function<QString(int)>& texto, bool hallar) {
  server();
  lookup::Lib_FrmCons3 w;
  Cargar(w, Consulta(Dada(state)));
  QLineEdit* caja = w.CmbSearch(columna)->lineEdit();
  int n = 0, halladas = 0;
  for (auto _ : state) {
    caja->setText(texto(n++));
    QApplication::processEvents();
    const QModelIndex actual = w.ListView1()->currentIndex();
    if (hallar && actual.isValid() && actual.row() >= 200 &&
        w.Modelo().Texto(actual.row(), columna).startsWith(caja->text(), Qt::CaseInsensitive))
      ++halladas;
    state.PauseTiming();
    w.ListView1()->setCurrentIndex(QModelIndex());
    caja->clear();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  if (hallar && halladas != n) state.SkipWithError("a row beyond the first page was not found");
  state.counters["filas"] = double(w.Modelo().rowCount());
  Memoria(state);
}
void BM_BusquedaSinCoincidencia(benchmark::State& state) {
  Busqueda(
      state, 0, [](int n) { return QStringLiteral("QX%1").arg(n, 6, 10, QLatin1Char('0')); }, false);
}
void BM_BusquedaMasAlla(benchmark::State& state) {
  const long filas = long(state.range(0));
  Busqueda(
      state, 0, [filas](int n) { return QStringLiteral("ARTICULO DE PRUEBA NUMERO %1").arg(filas - 7 * n - 1); }, true);
}
void BM_BusquedaNumeroSinCoincidencia(benchmark::State& state) {
  Busqueda(
      state, 2, [](int n) { return QStringLiteral("99999%1").arg(n); }, false);
}
void BM_BusquedaNumeroMasAlla(benchmark::State& state) {
  const long filas = long(state.range(0));
  // PRECIO is ID / 4: whole numbers for IDs that are multiples of 4.
  Busqueda(
      state, 2, [filas](int n) { return QStringLiteral("%1").arg((filas - 4 * (n + 1)) / 4); }, true);
}

void BM_OrdenCabecera(benchmark::State& state) {
  server();
  lookup::Lib_FrmCons3 w;
  Cargar(w, Consulta(Dada(state)));
  for (auto _ : state) {
    emit w.ListView1()->header()->sectionClicked(1);
    QApplication::processEvents();
    benchmark::DoNotOptimize(w.Modelo().Texto(0, 1));
  }
  state.counters["filas"] = double(w.Modelo().rowCount());
  Memoria(state);
}

void BM_FinDeLista(benchmark::State& state) {
  server();
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<lookup::Lib_FrmCons3>();
    Cargar(*w, Consulta(Dada(state)));
    state.ResumeTiming();
    w->ListView1()->scrollToBottom();
    QApplication::processEvents();
    benchmark::DoNotOptimize(w->Modelo().Texto(w->Modelo().rowCount() - 1, 0));
    state.PauseTiming();
    state.counters["filas"] = double(w->Modelo().rowCount());
    w.reset();
    state.ResumeTiming();
  }
  Memoria(state);
}

void BM_Marcar(benchmark::State& state) {
  server();
  lookup::Lib_FrmCons3 w;
  w.CheckBoxes = true;
  w.CampoDevuelto = QStringLiteral("CODIGO");
  Cargar(w, Consulta(Dada(state)));
  auto* marcar = w.findChild<QPushButton*>(QStringLiteral("CmdTodos"));
  for (auto _ : state) {
    marcar->click();
    QApplication::processEvents();
  }
  state.counters["filas"] = double(w.Modelo().rowCount());
  Memoria(state);
}

void Aceptar(benchmark::State& state, bool filaNueva) {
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
    for (int i : filaNueva ? QList<int>{3, 50, 150} : QList<int>{3}) w.Modelo().setMarcada(i, true);
    if (filaNueva) otra->execute(QStringLiteral("INSERT INTO %1 VALUES (0, '0', 'AAAA PRIMERA', 0)").arg(Tabla(state)));
    state.ResumeTiming();
    w.Aceptar();
    valores = w.Valores ? w.Valores->size() : 0;
    state.PauseTiming();
    if (filaNueva) otra->execute(QStringLiteral("DELETE FROM %1 WHERE ID = 0").arg(Tabla(state)));
    state.ResumeTiming();
  }
  state.counters["valores"] = double(valores);
  Memoria(state);
}
void BM_AceptarUnaMarca(benchmark::State& state) { Aceptar(state, false); }

void BM_AceptarTrasMarcar(benchmark::State& state) {
  server();
  qsizetype valores = 0;
  for (auto _ : state) {
    state.PauseTiming();
    lookup::Lib_FrmCons3 w;
    w.CheckBoxes = true;
    w.CampoDevuelto = QStringLiteral("CODIGO");
    Cargar(w, Consulta(Dada(state)));
    w.findChild<QPushButton*>(QStringLiteral("CmdTodos"))->click();
    w.Modelo().setMarcada(3, false);
    state.ResumeTiming();
    w.Aceptar();
    valores = w.Valores ? w.Valores->size() : 0;
  }
  state.counters["valores"] = double(valores);
  Memoria(state);
}
void BM_AceptarTrasFilaNueva(benchmark::State& state) { Aceptar(state, true); }

void Ambas(benchmark::internal::Benchmark* b, std::initializer_list<int> filas) {
  for (int n : filas)
    for (int indice : {1, 0}) b->Args({n, indice});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PrimerasFilas)->Apply([](auto* b) { Ambas(b, {1000, 1000000}); });
BENCHMARK(BM_DadaPrimerasFilas)->Apply([](auto* b) { Ambas(b, {1000, 1000000}); });
BENCHMARK(BM_BusquedaSinCoincidencia)->Apply([](auto* b) { Ambas(b, {1000000}); }) -> Iterations(5);
BENCHMARK(BM_BusquedaMasAlla)->Apply([](auto* b) { Ambas(b, {1000000}); }) -> Iterations(5);
BENCHMARK(BM_BusquedaNumeroSinCoincidencia)->Apply([](auto* b) { Ambas(b, {1000000}); }) -> Iterations(5);
BENCHMARK(BM_BusquedaNumeroMasAlla)->Apply([](auto* b) { Ambas(b, {1000000}); }) -> Iterations(5);
BENCHMARK(BM_OrdenCabecera)->Apply([](auto* b) { Ambas(b, {1000000}); }) -> Iterations(5);
BENCHMARK(BM_FinDeLista)->Apply([](auto* b) { Ambas(b, {1000000}); }) -> Iterations(3);
BENCHMARK(BM_Marcar)->Apply([](auto* b) { Ambas(b, {1000000}); }) -> Iterations(5);
BENCHMARK(BM_AceptarUnaMarca)->Apply([](auto* b) { Ambas(b, {1000, 1000000}); }) -> Iterations(3);
BENCHMARK(BM_AceptarTrasFilaNueva)->Apply([](auto* b) { Ambas(b, {1000, 1000000}); }) -> Iterations(2);
BENCHMARK(BM_AceptarTrasMarcar)->Apply([](auto* b) { Ambas(b, {1000000}); }) -> Iterations(1);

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
