// A whole backup run of one database against its stages run by hand on the
// same data, measured in one run and printed side by side:
//   run_s     EjecutarBackupBase, full backup, packing and the cloud copy,
//             through the interpreter, client and archiver stand-ins;
//   manual_s  sqlite3 ".backup" of the database file + the archiver on the
//             copy (the same switches the run uses) + cp of the archive;
//   ratio     manual_s / run_s (goal >= 0.8: the run costs at most a
//             quarter more than its stages by hand);
//   peak_rss_mb  peak resident memory of this process and of the largest
//             program it started.
// The server reports an Express edition, so the run packs with compression
// as the stages by hand do.
//
// BM_DifferentialVsFull, on its own instance: a database of ZQ_BENCH_DIFF_MB
// (default 68), a full backup, 1 % of its rows rewritten (one row in a
// hundred, spread over the table), then a differential:
//   full_s, diff_s  the two BACKUP statements;
//   ratio           diff_s / full_s (goal <= 0.2: the differential costs
//                   what the change costs, not what the database does).
//
// ZQ_BENCH_DB_MB sets the database size (default 1024); ZQ_BENCH_DIR the
// folder (default: the current one).

#include "data/db_dll.h"
#include "data/session_state.h"
#include "engine/backup.h"
#include "engine/entrega.h"
#include "platform/prompts.h"
#include "session/conexionqx.h"
#include "session/credenciales.h"
#include "standins/sqlserver/engine.h"

#include "fill_table.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kClave = QStringLiteral("clave-bench");

// The first call wipes and recreates backup_bench, so whatever an earlier process left there is
// gone before anything is built; later calls only return the path. Everything the benchmarks write
// goes below it through en().
QString folder() {
  static const QString d = [] {
    QString f = qEnvironmentVariable("ZQ_BENCH_DIR");
    if (f.isEmpty()) f = QDir::currentPath();
    f += QStringLiteral("/backup_bench");
    QDir(f).removeRecursively();
    QDir().mkpath(f);
    return f;
  }();
  return d;
}

QString en(const QString& n) { return folder() + u'/' + n; }

// Unset, non-numeric, zero and negative settings all fall to 1024, which gives 1,073,741,824
// bytes. The qint64 matters from 2048 up, where the product (2,147,483,648) no longer fits an int.
qint64 databaseBytes() {
  const qint64 mb = qEnvironmentVariableIntValue("ZQ_BENCH_DB_MB");
  return (mb > 0 ? mb : 1024) * 1048576;
}

// Ends the process at the first failed statement: a time taken over a failed BACKUP or a half-made
// database would still look like a result.
void sql(sqlsrv::Session& s, const QString& text) {
  const sqlsrv::BatchResult r = s.execute(text);
  if (!r.ok()) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(text), qPrintable(r.errors.first().message));
    std::abort();
  }
}

// Takes the place of the delivery service during the run: it uploads nothing, answers Servicio at
// once, and keeps the reported outcome for BM_RunVsStagesByHand to check.
class SinEntrega final : public engine::Entrega {
 public:
  engine::Via SubirArchivoBackup(const QString&, const QString&, const QString&, bool, const QString&,
                                 QString&) override {
    return engine::Via::Servicio;
  }
  // The outcome is the fifth field. value() gives an empty string for a shorter list, so such a
  // report fails the later comparison with OK instead of reading out of range. A later report
  // replaces an earlier one.
  bool ReportarEstadoBackup(const QStringList& c) override {
    resultado = c.value(4);
    return true;
  }
  QString resultado;
};

struct Banco {
  std::shared_ptr<sqlsrv::Instance> instance;
  QString dataFile;
};

// One name serves as database, login, default database and user, so VENTAS is reached as VENTAS
// with kClave. The batches leave the session inside the new database; USE master takes it out
// again before the next one is created.
void crearBase(sqlsrv::Session& sa, const QString& base) {
  sql(sa, QStringLiteral("CREATE DATABASE ") + base);
  sql(sa, QStringLiteral("EXEC sp_addlogin '%1', '%2', '%1'").arg(base, kClave));
  sql(sa, QStringLiteral("USE %1\nEXEC sp_grantdbaccess '%1'").arg(base));
  sql(sa, QStringLiteral("USE %1\nEXEC sp_addrolemember 'db_owner', '%1'").arg(base));
  sql(sa, QStringLiteral("USE %1\nCREATE TABLE TA_CONFIGURACION (CLAVE varchar(100) NOT NULL, GRUPO varchar(50) NULL, "
                         "VALOR varchar(8000) NULL, VALORAUX varchar(8000) NULL, PoliticaNegocio bit NULL DEFAULT 0)")
              .arg(base));
  sql(sa, QStringLiteral("USE master"));
  // Must be the password given to sp_addlogin above, since this is the one stored for the server
  // and database.
  session::GrabarPasswordBaseDatos(QStringLiteral("LOCALHOST"), base, kClave);
}

// Built once, on first use, and kept until exit. The order matters: folders and environment first,
// then the instance, the databases and their rows, and last the connection the backup run works
// through.
Banco& banco() {
  static Banco b = [] {
    Banco out;
    QDir().mkpath(en("program"));
    QDir().mkpath(en("temp"));
    QDir().mkpath(en("nube"));
    qputenv("ZQ_PROGRAM_DIR", QFile::encodeName(en("program")));
    qputenv("ZQ_TEMP_DIR", QFile::encodeName(en("temp")));
    qputenv("ZQ_SQLSERVER_DIR", QFile::encodeName(en("instance")));
    qputenv("ZQ_INSTANCE_LOCK", QFile::encodeName(en("instance.lock")));
    qputenv("ZQ_CMD", ZQ_ZQCMD);
    qputenv("ZQ_RAR", ZQ_ZQRAR);
    qputenv("ZQ_SQLCMD", ZQ_ZQSQLCMD);
    QFile::copy(QStringLiteral(ZQ_ZQRAR), en("program/RAR.EXE"));
    QFile::setPermissions(en("program/RAR.EXE"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    sqlsrv::InstanceSettings st;
    st.folder = en("instance");
    st.saPassword = QStringLiteral("bench-sa");
    st.edition = QStringLiteral("Express Edition (64-bit)");
    out.instance = sqlsrv::Instance::open(st);
    if (!out.instance) std::abort();
    sqlsrv::Error err;
    auto sa = out.instance->connect(QStringLiteral("sa"), st.saPassword, QString(), &err);
    if (!sa) std::abort();
    crearBase(*sa, QStringLiteral("VENTAS"));
    const QString qx = session::NombreBaseEstadisticas();
    crearBase(*sa, qx);
    // These settings go into the second database, not VENTAS. The three values are passed in a
    // single arg() call, which substitutes them in one pass, so a percent sign in the folder's
    // path is not taken for a marker.
    for (const auto& [clave, valor] :
         {std::pair{"ComprimeOriginalBck", QStringLiteral("SI")}, std::pair{"gDrive_Todos", QStringLiteral("SI")},
          std::pair{"DirectorioGDrive", en("nube")}})
      sql(*sa, QStringLiteral(
                   "USE %1\nINSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX) VALUES ('%2', 'DATOS', '%3', '')")
                   .arg(qx, QLatin1String(clave), valor));
    sql(*sa, QStringLiteral("USE VENTAS\nCREATE TABLE T (ID int NOT NULL PRIMARY KEY, TEXTO varchar(2000) NULL)"));
    sql(*sa, QStringLiteral("USE master"));
    out.dataFile = out.instance->databaseFile(QStringLiteral("VENTAS"));
    fillBusinessRows(out.dataFile, databaseBytes());

    // The fields are filled before OpenServerADODB, and success is read from gOpenFlag afterwards.
    // VerificaConexionQX comes only once this connection is open and gTablaConfig is set.
    data::DB_Dll& p = data::DBPrincipal();
    p.gServidor = QStringLiteral("LOCALHOST");
    p.gDBName = QStringLiteral("VENTAS");
    p.gUsuario = QStringLiteral("VENTAS");
    p.gUserPassWord = kClave;
    p.OpenServerADODB(false, 3, QString(), false, false);
    if (!p.gOpenFlag) std::abort();
    data::gSesion().gTablaConfig = QStringLiteral("TA_CONFIGURACION");
    session::VerificaConexionQX();
    // Static so that both outlive this lambda and stay in force for the runs; destruction goes in
    // reverse order, so the guard goes before the prompter it refers to.
    static plat::UnattendedPrompter desatendido(en("temp/QXERR.LOG"));
    static plat::ScopedPrompter guarda(desatendido);
    return out;
  }();
  return b;
}

double seconds(const std::function<void()>& f) {
  QElapsedTimer t;
  t.start();
  f();
  return double(t.nsecsElapsed()) / 1e9;
}

// The -1 removes QProcess's default limit of 30 seconds, which copying or packing a large database
// can exceed. A program that cannot start also ends the process here.
void tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitCode() > 1) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    std::abort();
  }
}

// Linux gives ru_maxrss in KiB, so 524,288 becomes 512. It is a high-water mark that never falls:
// for this process it includes filling the database, and for children it is the largest single
// one, not their sum.
double maxRssMb(int who) {
  struct rusage u {};
  getrusage(who, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void BM_RunVsStagesByHand(benchmark::State& state) {
  Banco& b = banco();
  SinEntrega entrega;
  // Declared after entrega, so the registration ends before the object it points to is destroyed.
  plat::ScopedService<engine::Entrega> guarda(entrega);
  for (auto _ : state) {
    // Clearing the earlier output stays outside the timed part, as does the same step for the
    // stages by hand.
    QDir(en("bck")).removeRecursively();
    QDir(en("nube")).removeRecursively();
    QDir().mkpath(en("nube"));
    const double run = seconds([&] {
      QString destino = en("bck"), nombre = QStringLiteral("VENTAS");
      bool splash = false, forzar = true;
      engine::EjecutarBackupBase(destino, splash, nombre, forzar);
    });
    // The outcome comes through the report, not the call. Without this check a run that failed
    // early would be timed as a very fast one.
    if (entrega.resultado != QLatin1String("OK")) {
      std::fprintf(stderr, "the run ended %s\n", qPrintable(entrega.resultado));
      std::abort();
    }
    QDir(en("mano")).removeRecursively();
    QDir().mkpath(en("mano/nube"));
    const double manual = seconds([&] {
      // No shell is involved: the dot command and its path travel as one argument, and the inner
      // quotes are for sqlite3, so that a path with spaces stays whole.
      tool(QStringLiteral("sqlite3"), {b.dataFile, QStringLiteral(".backup '") + en("mano/VENTAS.bak") + u'\''});
      tool(QStringLiteral(ZQ_ZQRAR), {QStringLiteral("a"), QStringLiteral("-v800m"), QStringLiteral("-df"),
                                      QStringLiteral("-ep1"), en("mano/VENTAS.rar"), en("mano/VENTAS.bak")});
      QStringList copia{QStringLiteral("--")};
      // With -v800m the archive may come in several volumes, so every .rar file is gathered. The
      // leading -- keeps cp from reading a path that begins with a dash as an option.
      for (const QString& n : QDir(en("mano")).entryList({QStringLiteral("*.rar")}, QDir::Files)) copia << en("mano/") + n;
      copia << en("mano/nube/");
      tool(QStringLiteral("cp"), copia);
    });
    // Only the run counts as the iteration's time; the manual stages appear in the counters. A run
    // of 10 s against 8 s by hand gives a ratio of 0.8.
    state.SetIterationTime(run);
    state.counters["run_s"] = run;
    state.counters["manual_s"] = manual;
    state.counters["ratio"] = manual / run;
  }
  state.counters["db_mb"] = double(QFileInfo(b.dataFile).size()) / 1048576.0;
  state.counters["peak_rss_mb"] = maxRssMb(RUSAGE_SELF);
  // This covers the programs started by the stages by hand too, not just those of the run.
  state.counters["peak_child_rss_mb"] = maxRssMb(RUSAGE_CHILDREN);
}
BENCHMARK(BM_RunVsStagesByHand)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_DifferentialVsFull(benchmark::State& state) {
  // Static, so a repeated call reuses the filled database. The session used for setup ends with
  // the lambda; the benchmark opens its own below.
  static const auto inst = [] {
    sqlsrv::InstanceSettings st;
    st.folder = en("diff-instance");
    st.saPassword = QStringLiteral("bench-sa");
    auto i = sqlsrv::Instance::open(st);
    if (!i) std::abort();
    sqlsrv::Error err;
    auto sa = i->connect(QStringLiteral("sa"), st.saPassword, QString(), &err);
    if (!sa) std::abort();
    sql(*sa, QStringLiteral("CREATE DATABASE DIFERENCIAL"));
    sql(*sa, QStringLiteral("USE DIFERENCIAL\nCREATE TABLE T (ID int NOT NULL PRIMARY KEY, TEXTO varchar(2000) NULL)"));
    const qint64 mb = qEnvironmentVariableIntValue("ZQ_BENCH_DIFF_MB");
    fillBusinessRows(i->databaseFile(QStringLiteral("DIFERENCIAL")), (mb > 0 ? mb : 68) * 1048576);
    return i;
  }();
  sqlsrv::Error err;
  auto sa = inst->connect(QStringLiteral("sa"), QStringLiteral("bench-sa"), QString(), &err);
  if (!sa) std::abort();
  const QString file = inst->databaseFile(QStringLiteral("DIFERENCIAL"));
  // Picks the letter of the new text: A in the first round, B in the second, and A again after 26.
  // Successive rounds therefore really change the rows.
  int round = 0;
  double fullSum = 0, diffSum = 0;
  for (auto _ : state) {
    const QString full = en(QStringLiteral("diff-full.bak")), diff = en(QStringLiteral("diff-diff.bak"));
    // Each round takes a new full backup, which becomes the base of the differential that follows,
    // so the differential carries one round's update and not the sum of them. INIT overwrites the
    // file, keeping its size that of one backup.
    const double fullS = seconds(
        [&] { sql(*sa, QStringLiteral("BACKUP DATABASE DIFERENCIAL TO DISK = '%1' WITH INIT").arg(full)); });
    // One row in a hundred, spread over the whole table, to a new text of
    // the same length.
    sql(*sa, QStringLiteral("UPDATE DIFERENCIAL.dbo.T SET TEXTO = REPLICATE('%1', 1000) WHERE ID % 100 = 0")
                 .arg(QChar(u'A' + (round++ % 26))));
    const double diffS = seconds(
        [&] { sql(*sa, QStringLiteral("BACKUP DATABASE DIFERENCIAL TO DISK = '%1' WITH INIT, DIFFERENTIAL").arg(diff)); });
    state.SetIterationTime(diffS);
    fullSum += fullS;
    diffSum += diffS;
    state.counters["full_mb"] = double(QFileInfo(full).size()) / 1048576.0;
    state.counters["diff_mb"] = double(QFileInfo(diff).size()) / 1048576.0;
  }
  // The times are averages over the rounds, while full_mb and diff_mb are those of the last round.
  // The ratio divides the sums, so a slow round weighs by its length.
  state.counters["full_s"] = fullSum / double(state.iterations());
  state.counters["diff_s"] = diffSum / double(state.iterations());
  state.counters["ratio"] = diffSum / fullSum;
  state.counters["db_mb"] = double(QFileInfo(file).size()) / 1048576.0;
}
BENCHMARK(BM_DifferentialVsFull)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The application object comes first, before any benchmark starts processes or asks for folder();
// the databases are made only when a selected benchmark needs them.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
