// The task runner stand-in: which rows are due, what they are started with,
// what is recorded, and the pass removing its own task when nothing enabled
// is left.

#include "standins/scheduler/ordovan.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <functional>

namespace {

using namespace ordovan;

// Returns a row that is due at kJueves on the machine "Servidor1", so a test changes one field and
// any different outcome comes from that field alone.
FilaTarea fila(const QString& codigo = QStringLiteral("BACKUP_DIARIO")) {
  FilaTarea f;
  f.codigo = codigo;
  f.habilitada = true;
  f.tipo = QStringLiteral("DIARIA");
  f.ejecutable = QStringLiteral("/opt/kest/ZQ_BACKUP.EXE");
  f.parametros = QStringLiteral("@ParametroAdicional=1;");
  f.directorio = QStringLiteral("/opt/kest");
  f.hora = QStringLiteral("07:30");
  // Each digit is a weekday counted from Monday as 1: "4" matches Thursday 17 December and "1"
  // first matches Monday the 21st.
  f.dias = QStringLiteral("1234567");
  f.timeoutMinutos = 180;
  f.equipo = QStringLiteral("Servidor1");
  return f;
}

// Thursday 17 December 2026.
const QDateTime kJueves(QDate(2026, 12, 17), QTime(7, 30, 20));

// Each case applies one change to a fresh row and asks EsDebida at a given moment. With no next
// run recorded, the hour and weekday decide: five hours late is still due, a minute early is not.
// A recorded next run holds the row back until that moment, so tomorrow's 07:30 means today's run
// is done, while today's 07:30 has passed by 07:30:20.
TEST(Ordovan, CuandoEsDebidaUnaFila) {
  struct Caso {
    const char* que;
    std::function<void(FilaTarea&)> cambio;
    QDateTime ahora;
    bool debida;
  } casos[] = {
      {"a su hora", [](FilaTarea&) {}, kJueves, true},
      {"tarde, tras un apagado", [](FilaTarea&) {}, kJueves.addSecs(5 * 3600), true},
      {"antes de su hora", [](FilaTarea&) {}, kJueves.addSecs(-60), false},
      {"deshabilitada", [](FilaTarea& f) { f.habilitada = false; }, kJueves, false},
      {"de otro equipo", [](FilaTarea& f) { f.equipo = QStringLiteral("OTRO"); }, kJueves, false},
      {"equipo en otras letras", [](FilaTarea& f) { f.equipo = QStringLiteral("SERVIDOR1"); }, kJueves, true},
      {"sin equipo", [](FilaTarea& f) { f.equipo.clear(); }, kJueves, true},
      {"jueves no es dia suyo", [](FilaTarea& f) { f.dias = QStringLiteral("12356"); }, kJueves, false},
      {"solo jueves", [](FilaTarea& f) { f.dias = QStringLiteral("4"); }, kJueves, true},
      {"otro tipo", [](FilaTarea& f) { f.tipo = QStringLiteral("INTERVALO"); }, kJueves, false},
      {"hora de un digito", [](FilaTarea& f) { f.hora = QStringLiteral("7:5"); }, kJueves, true},
      {"hora ilegible", [](FilaTarea& f) { f.hora = QStringLiteral("siete"); }, kJueves, false},
      {"ya corrio hoy", [](FilaTarea& f) { f.proxima = QDateTime(QDate(2026, 12, 18), QTime(7, 30)); }, kJueves, false},
      {"su proxima llego", [](FilaTarea& f) { f.proxima = QDateTime(QDate(2026, 12, 17), QTime(7, 30)); }, kJueves, true},
  };
  for (const Caso& c : casos) {
    FilaTarea f = fila();
    c.cambio(f);
    // The machine is passed in lower case while the row says "Servidor1", so even the unchanged
    // row is due only if letter case is ignored.
    EXPECT_EQ(EsDebida(f, c.ahora, QStringLiteral("servidor1")), c.debida) << c.que;
  }
}

// The search starts on the day after the given moment and keeps the row's hour, dropping the 20
// seconds of kJueves. A row allowed only on Thursdays therefore goes from the 17th to the 24th,
// never back to the same day.
TEST(Ordovan, ProximaEsElSiguienteDiaPermitidoASuHora) {
  FilaTarea f = fila();
  EXPECT_EQ(ProximaEjecucion(f, kJueves), QDateTime(QDate(2026, 12, 18), QTime(7, 30)));
  f.dias = QStringLiteral("1");  // Mondays only
  EXPECT_EQ(ProximaEjecucion(f, kJueves), QDateTime(QDate(2026, 12, 21), QTime(7, 30)));
  f.dias = QStringLiteral("4");  // a week later
  EXPECT_EQ(ProximaEjecucion(f, kJueves), QDateTime(QDate(2026, 12, 24), QTime(7, 30)));
}

// A row that names no server gets the session's server, base and user put before its own
// parameters and "kest@" after them. The space in "MI BASE" must stay inside a single argument.
TEST(Ordovan, ArrancaConLaSesionDeSuBaseYSusParametros) {
  EXPECT_EQ(ArgumentosFila(fila(), QStringLiteral("LOCALHOST"), QStringLiteral("MI BASE")).value(),
            (QStringList{"@Server=LOCALHOST;", "@DbName=MI BASE;", "@Usuario=MI BASE;", "@ParametroAdicional=1;", "kest@"}));
  FilaTarea propia = fila();
  propia.parametros = QStringLiteral("@server=OTRO; @dbname=X; @usuario=X; @ParametroAdicional=|COMPLETO; kest@");
  // A row that already carries its own session is only split into words. Its lower-case "@server"
  // is enough, and neither LOCALHOST nor DEMO appears in the result.
  EXPECT_EQ(ArgumentosFila(propia, QStringLiteral("LOCALHOST"), QStringLiteral("DEMO")).value(),
            QProcess::splitCommand(propia.parametros));
  // A semicolon ends each value in the argument text, so a base name holding one could spill into
  // another parameter. Such names, like one with an embedded "@Password=" or a leading space,
  // yield no arguments at all.
  for (const char* malo : {"A;B", "x@Password=y", " A"})
    EXPECT_FALSE(ArgumentosFila(fila(), QStringLiteral("LOCALHOST"), QString::fromLatin1(malo))) << malo;
}

// Feeds Pasada from memory and notes each side effect as a line in hechos, so one list shows both
// what happened and in which order.
class FuenteGrabadora : public Fuente {
 public:
  // No value means the table could not be read, which Pasada must keep apart from a readable table
  // without rows. The reason goes through error, which has to point to a string.
  std::optional<QList<FilaTarea>> Filas(QString* error) override {
    if (!legible) {
      *error = QStringLiteral("Invalid object name 'TA_TAREAS_AUTOMATICAS'.");
      return std::nullopt;
    }
    return filas;
  }
  void MarcarInicio(const FilaTarea& f) override { hechos << QStringLiteral("inicio ") + f.codigo; }
  void MarcarFin(const FilaTarea& f, int codigo, const QDateTime& proxima) override {
    hechos << QStringLiteral("fin %1 %2 %3").arg(f.codigo).arg(codigo).arg(proxima.toString(Qt::ISODate));
  }
  // Starts nothing: it notes the request and answers with the code set in codigos for that path,
  // or 0 when none is set.
  int Ejecutar(const QString& programa, const QStringList& argumentos, const QString& carpeta, qint64 limiteMs,
               QString*) override {
    hechos << QStringLiteral("ejecutar %1 [%2] en %3 limite %4")
                  .arg(programa, argumentos.join(QLatin1Char('|')), carpeta)
                  .arg(limiteMs);
    return codigos.value(programa, 0);
  }
  void Retirar() override { hechos << QStringLiteral("retirar"); }

  bool legible = true;
  QList<FilaTarea> filas;
  QMap<QString, int> codigos;
  QStringList hechos;
};

// Of three rows, the one set for 23:00 must leave no trace. The two due rows each leave a start,
// an execution and an end, which makes the six entries.
TEST(Ordovan, UnaPasadaArrancaSoloLoDebidoYLoRegistra) {
  FuenteGrabadora fuente;
  FilaTarea otra = fila(QStringLiteral("MAS_TARDE"));
  otra.hora = QStringLiteral("23:00");
  otra.ejecutable = QStringLiteral("/p/OTRO.EXE");
  FilaTarea falla = fila(QStringLiteral("FALLA"));
  falla.ejecutable = QStringLiteral("/p/FALLA.EXE");
  fuente.codigos[QStringLiteral("/p/FALLA.EXE")] = 4;
  fuente.filas = {fila(), otra, falla};
  const ResultadoPasada r = Pasada(fuente, QStringLiteral("LOCALHOST"), QStringLiteral("DEMO"), QStringLiteral("SERVIDOR1"),
                                   kJueves);
  EXPECT_EQ(r.iniciadas, (QStringList{"BACKUP_DIARIO", "FALLA"}));
  // The first program ends with 0 and the second with 4, and the pass as a whole reports the
  // failure.
  EXPECT_EQ(r.codigo, 4);
  EXPECT_FALSE(r.retirada);
  // Stops the test here on a wrong count, since the lines below index the list up to 5.
  ASSERT_EQ(fuente.hechos.size(), 6);
  EXPECT_EQ(fuente.hechos[0], QStringLiteral("inicio BACKUP_DIARIO"));
  // The row's 180 minutes reach the program as 180 * 60 * 1000 = 10800000 milliseconds.
  EXPECT_EQ(fuente.hechos[1],
            QStringLiteral("ejecutar /opt/kest/ZQ_BACKUP.EXE [@Server=LOCALHOST;|@DbName=DEMO;|@Usuario=DEMO;|"
                           "@ParametroAdicional=1;|kest@] en /opt/kest limite 10800000"));
  EXPECT_EQ(fuente.hechos[2], QStringLiteral("fin BACKUP_DIARIO 0 2026-12-18T07:30:00"));
  // A failed run also moves on to the next day, so the same pass time does not start it again.
  EXPECT_EQ(fuente.hechos[5], QStringLiteral("fin FALLA 4 2026-12-18T07:30:00"));
}

// One row is disabled and the other belongs to another machine, so neither can ever run here. The
// pass then removes its own task, and that is the only effect it may have.
TEST(Ordovan, SinFilasHabilitadasParaEsteEquipoRetiraSuTarea) {
  FuenteGrabadora fuente;
  FilaTarea apagada = fila();
  apagada.habilitada = false;
  FilaTarea ajena = fila(QStringLiteral("AJENA"));
  ajena.equipo = QStringLiteral("OTRO");
  fuente.filas = {apagada, ajena};
  ResultadoPasada r = Pasada(fuente, QStringLiteral("LOCALHOST"), QStringLiteral("DEMO"), QStringLiteral("SERVIDOR1"),
                             kJueves);
  EXPECT_TRUE(r.retirada);
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(fuente.hechos, QStringList{QStringLiteral("retirar")});

  // A table that cannot be read removes nothing.
  FuenteGrabadora rota;
  rota.legible = false;
  r = Pasada(rota, QStringLiteral("LOCALHOST"), QStringLiteral("DEMO"), QStringLiteral("SERVIDOR1"), kJueves);
  // The failed read is reported as code 1 with no effects recorded, so a passing database fault
  // does not cost the machine its task.
  EXPECT_EQ(r.codigo, 1);
  EXPECT_FALSE(r.retirada);
  EXPECT_TRUE(rota.hechos.isEmpty());
}

// The script writes its working folder and then each argument followed by "|", which shows where
// an argument with a space begins and ends. Its code 3 must come back unchanged.
TEST(Ordovan, ElProgramaSeBuscaComoEnWindowsYSuLimiteLoDetiene) {
  testsupport::TempDir dir;
  const QString programa = dir.write(QStringLiteral("kest/zq_backup"),
                                     QStringLiteral("#!/bin/sh\npwd > '%1'\nprintf '%s|' \"$@\" >> '%1'\nexit 3\n")
                                         .arg(dir.file(QStringLiteral("salida.txt")))
                                         .toUtf8());
  // The script needs the execute permission to be started directly as a program.
  QFile::setPermissions(programa, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QString error;
  // Named as the row names it: another letter case and ".EXE".
  EXPECT_EQ(EjecutarPrograma(dir.file(QStringLiteral("kest/ZQ_BACKUP.EXE")), {QStringLiteral("a b"), QStringLiteral("c")},
                             dir.file(QStringLiteral("kest")), 60000, &error),
            3)
      << error.toStdString();
  EXPECT_EQ(dir.read(QStringLiteral("salida.txt")),
            (dir.file(QStringLiteral("kest")) + QStringLiteral("\na b|c|")).toUtf8());

  // The sleep runs as a child of the script, so the time limit is tried on a program that has
  // started another process.
  const QString colgado = dir.write(QStringLiteral("colgado.sh"), "#!/bin/sh\nsleep 60 &\nwait\n");
  QFile::setPermissions(colgado, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QElapsedTimer reloj;
  reloj.start();
  // A run cut off by its limit, here half a second, reports 124, the code the timeout command also
  // uses.
  EXPECT_EQ(EjecutarPrograma(colgado, {}, QString(), 500, &error), 124);
  // The bound is loose for slow machines yet well under the 60 seconds the sleep would take.
  EXPECT_LT(reloj.elapsed(), 20000);
}

}  // namespace
