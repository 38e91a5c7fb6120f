// The scheduler stand-in: reading task definitions, the calendar it asks
// for, registering, listing and removing through the configured commands
// (recording programs here), and the task runner's lock and time limit.

#include "standins/scheduler/programador.h"
#include "support/entorno.h"
#include "support/programador_grabador.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

using namespace programador;

// Builds a definition starting at 03:05 with a 72-hour limit. Both parameters are inserted as raw
// XML, so callers must escape values themselves, and the text leaves as one byte per character in
// spite of its UTF-16 declaration.
QByteArray xmlTarea(const QString& extra, const QString& acciones) {
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task version=\"1.2\" "
                         "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n<Triggers><CalendarTrigger>") +
          extra +
          QStringLiteral("<StartBoundary>2026-12-17T03:05:00</StartBoundary></CalendarTrigger></Triggers>\r\n"
                         "<Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
                         "<ExecutionTimeLimit>PT72H</ExecutionTimeLimit></Settings><Actions>") +
          acciones + QStringLiteral("</Actions></Task>\r\n"))
      .toLatin1();
}

// The reader has to go by the bytes and not the declaration: a lone 0xF1 followed by "o" is
// neither UTF-16 nor valid UTF-8, yet it must arrive as "ñ".
TEST(LeerTareaXml, TomaHoraRepeticionLimiteYAccionesSinImportarLaDeclaracion) {
  // Single-byte text that claims UTF-16, an accented path and escaped values.
  const QByteArray xml =
      xmlTarea(QStringLiteral("<Repetition><Interval>PT30M</Interval><Duration>P1D</Duration></Repetition>"),
               QStringLiteral("<Exec><Command>/bck/a\xf1o/CerrarExe.CMD</Command></Exec><Exec><Command>/p/ZQ_BACKUP.EXE "
                              "</Command><Arguments>@server=A&amp;B; &lt;x&gt;</Arguments></Exec>"));
  QString error;
  const auto t = LeerTareaXml(xml, &error);
  ASSERT_TRUE(t) << error.toStdString();
  EXPECT_EQ(t->inicio, QTime(3, 5));
  // PT30M becomes 30 minutes here, while the execution limit below is kept in seconds: PT72H is 72
  // * 3600 = 259200.
  EXPECT_EQ(t->repeticionMinutos, 30);
  EXPECT_EQ(t->limiteSegundos, 72 * 3600);
  EXPECT_TRUE(t->ignorarNueva);
  // Stops the test when an action is missing, because the next lines index both. Their order must
  // be the one in the XML.
  ASSERT_EQ(t->acciones.size(), 2);
  EXPECT_EQ(t->acciones[0].comando, QStringLiteral("/bck/año/CerrarExe.CMD"));
  EXPECT_EQ(t->acciones[1].argumentos, QStringLiteral("@server=A&B; <x>"));
}

// Covers cut-off XML, a task without actions and an hour that cannot be read. Each must give no
// task instead of one with defaults filled in.
TEST(LeerTareaXml, RechazaLoQueNoPuedeProgramar) {
  QString error;
  EXPECT_FALSE(LeerTareaXml("<Task><Actions>", &error));
  EXPECT_FALSE(LeerTareaXml(xmlTarea(QString(), QString()), &error));  // no action
  // This definition does have an action, so the altered hour is the only ground for refusing it.
  // The error has to mention the hour.
  QByteArray horaMala = xmlTarea(QString(), QStringLiteral("<Exec><Command>x</Command></Exec>"));
  horaMala.replace("T03:05:00", "T7:30:00");
  EXPECT_FALSE(LeerTareaXml(horaMala, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("hora")));
}

TEST(Duraciones, FormasDelEsquema) {
  EXPECT_EQ(SegundosDuracion(QStringLiteral("PT30M")), 1800);
  EXPECT_EQ(SegundosDuracion(QStringLiteral("PT72H")), 72 * 3600);
  EXPECT_EQ(SegundosDuracion(QStringLiteral("P1D")), 86400);
  // One day, one hour, one minute and one second: 86400 + 3600 + 60 + 1 = 90061.
  EXPECT_EQ(SegundosDuracion(QStringLiteral("P1DT1H1M1S")), 90061);
  // The leading P is required, and a P or PT with no amount after it is no duration, not a
  // duration of zero.
  EXPECT_FALSE(SegundosDuracion(QStringLiteral("30M")));
  EXPECT_FALSE(SegundosDuracion(QStringLiteral("PT")));
  EXPECT_FALSE(SegundosDuracion(QStringLiteral("P")));
}

// The same start and repetition must give equal times in both notations. A repetition of 0 means
// once a day. With one, the start is reduced to its first slot: 03:45 every 30 minutes begins at
// minute 45 - 30 = 15, and 05:10 every 120 minutes begins at hour 5 mod 2 = 1.
TEST(Calendario, ExpresionesSystemdYCron) {
  struct Caso {
    QTime inicio;
    int repeticion;
    const char* systemd;
    const char* cron;
  } casos[] = {
      {QTime(3, 5), 0, "*-*-* 03:05:00", "5 3 * * *"},
      {QTime(0, 1), 0, "*-*-* 00:01:00", "1 0 * * *"},
      {QTime(3, 5), 30, "*-*-* *:05/30:00", "5-59/30 * * * *"},
      {QTime(3, 45), 30, "*-*-* *:15/30:00", "15-59/30 * * * *"},
      {QTime(5, 10), 120, "*-*-* 01/2:10:00", "10 1-23/2 * * *"},
  };
  const QString analizador = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
  for (const Caso& c : casos) {
    Tarea t;
    t.inicio = c.inicio;
    t.repeticionMinutos = c.repeticion;
    EXPECT_EQ(ExpresionCalendario(t).value_or(QString()), QString::fromLatin1(c.systemd));
    EXPECT_EQ(CamposCron(t).value_or(QString()), QString::fromLatin1(c.cron));
    // Where systemd-analyze is installed it also parses the expected text, so a mistake in the
    // table itself would show. Elsewhere only the string comparison runs.
    if (!analizador.isEmpty()) {
      QProcess p;
      p.start(analizador, {QStringLiteral("calendar"), QString::fromLatin1(c.systemd)});
      ASSERT_TRUE(p.waitForFinished(20000));
      EXPECT_EQ(p.exitCode(), 0) << c.systemd << ": " << p.readAllStandardError().toStdString();
    }
  }
  Tarea rara;
  // Seven minutes does not divide an hour: a step of 7 would run at minute 56 and again at minute
  // 0, only 4 minutes later. Neither notation may be produced for it.
  rara.repeticionMinutos = 7;
  EXPECT_FALSE(ExpresionCalendario(rara));
  EXPECT_FALSE(CamposCron(rara));
}

// Names are lowered in case, a hyphen is doubled and other unsuitable characters become a hyphen
// and two hex digits: "a b" gives "a-20b". "Kest" and "KEST" share an id, since task names are
// compared without regard to case.
TEST(IdTarea, LegibleYSoloConCaracteresDeUnidadesYDeCron) {
  struct Caso {
    const char* nombre;
    const char* id;
  } casos[] = {
      {"BACKUP_DIARIO", "zq-backup-backup_diario"},
      {"ORDOVAN_DEMO", "zq-backup-ordovan_demo"},
      {"VERIFICAR-BCK", "zq-backup-verificar--bck"},
      {"a b/../c", "zq-backup-a-20b-2f-2e-2e-2fc"},
      {"Kest", "zq-backup-kest"},
      {"KEST", "zq-backup-kest"},
  };
  // Ids become file and unit names, so slashes, dots and spaces must not get through.
  static const QRegularExpression seguro(QStringLiteral("^[a-z0-9_-]+$"));
  for (const Caso& c : casos) {
    const QString id = IdTarea(QString::fromLatin1(c.nombre));
    EXPECT_EQ(id, QString::fromLatin1(c.id));
    EXPECT_TRUE(seguro.match(id).hasMatch()) << c.nombre;
  }
  // Different names never share an id.
  const QStringList distintos{QStringLiteral("a-b"),   QStringLiteral("a_b"), QStringLiteral("a--b"),
                              QStringLiteral("a-2db"), QStringLiteral("a b"), QStringLiteral("a-20b")};
  // The names are picked to collide under a weaker encoding: "a b" becomes "a-20b", while the
  // literal "a-20b" becomes "a--20b" because its hyphen is doubled. A shared id would shorten the
  // list once duplicates are removed.
  QStringList ids;
  for (const QString& n : distintos) ids << IdTarea(n);
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), distintos.size());
}

// LineaArgumentos must be the exact inverse of QProcess::splitCommand, which reads stored argument
// text back into words. The cases hold what breaks simple quoting: backslashes, lone and paired
// double quotes, an apostrophe, double spaces and a tab.
TEST(LineaArgumentos, ElEjecutorLeeLasMismasPalabras) {
  const QList<QStringList> casos{
      {QStringLiteral("--servidor"), QStringLiteral("SRV\\SQL"), QStringLiteral("--base"), QStringLiteral("MI BASE")},
      {QStringLiteral("con \"comillas\""), QStringLiteral("\""), QStringLiteral("x\"")},
      {QStringLiteral("O'Brien"), QStringLiteral("a  b"), QStringLiteral("tab\tx")},
  };
  for (const QStringList& c : casos) EXPECT_EQ(QProcess::splitCommand(LineaArgumentos(c)), c) << c.join('|').toStdString();
}

// A folder with recording stand-ins for crontab and systemctl.
class ProgramadorPrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps the table in crontab.txt: "-l" prints it and "-" replaces it from standard input.
    // While there is no table, "-l" fails with a message on standard error, as the real command
    // does.
    const QString crontab = dir.write(
        QStringLiteral("bin/crontab"),
        QStringLiteral("#!/bin/sh\necho \"crontab $*\" >> '%1'\nif [ \"$1\" = -l ]; then\n  [ -f '%2' ] || { echo "
                       "'no crontab for prueba' >&2; exit 1; }\n  cat '%2'\nelif [ \"$1\" = - ]; then\n  cat > '%2'\n"
                       "fi\n")
            .arg(dir.file(QStringLiteral("ordenes.log")), dir.file(QStringLiteral("crontab.txt")))
            .toUtf8());
    // Tests the second argument for list-unit-files because "--user" comes first. It lists the
    // timer files present in the units folder and succeeds for every command, so a probe for a
    // user manager finds one.
    const QString systemctl = dir.write(
        QStringLiteral("bin/systemctl"),
        QStringLiteral("#!/bin/sh\necho \"systemctl $*\" >> '%1'\nif [ \"$2\" = list-unit-files ]; then\n  for f in "
                       "'%2'/zq-*.timer; do [ -f \"$f\" ] && echo \"$(basename \"$f\") enabled enabled\"; done\nfi\n"
                       "exit 0\n")
            .arg(dir.file(QStringLiteral("ordenes.log")), dir.file(QStringLiteral("unidades")))
            .toUtf8());
    for (const QString& f : {crontab, systemctl})
      QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    c.crontab = crontab;
    c.systemctl = systemctl;
    c.carpetaUnidades = dir.file(QStringLiteral("unidades"));
    c.carpetaTareas = dir.file(QStringLiteral("tareas"));
    // The space in this path makes the tests check that it is quoted in crontab lines and service
    // units.
    c.ejecutor = QStringLiteral("/opt/zq backup/zqschtasks");
  }

  // A daily task at 02:30 with a single action and no repetition.
  Tarea tarea(const QString& nombre) {
    Tarea t;
    t.nombre = nombre;
    t.inicio = QTime(2, 30);
    t.acciones << Accion{QStringLiteral("/bck/CerrarExe.CMD"), QString()};
    return t;
  }

  QString ordenes() const { return QString::fromUtf8(dir.read(QStringLiteral("ordenes.log"))); }

  testsupport::TempDir dir;
  // Tests adjust this before building a Programador from it.
  Configuracion c;
};

// Registers two tasks in a table that already holds foreign lines, which must stay at the top
// unchanged and survive a removal as well.
TEST_F(ProgramadorPrueba, CrontabRegistraListaYQuitaSoloSuBloque) {
  dir.write(QStringLiteral("crontab.txt"), "MAILTO=x\n0 1 * * * /usr/bin/otra\n");
  c.modo = Configuracion::Modo::Crontab;
  Programador p(c);
  ASSERT_TRUE(p.Crear(tarea(QStringLiteral("Mi Tarea 50%"))).ok);
  ASSERT_TRUE(p.Crear(tarea(QStringLiteral("BACKUP_DIARIO"))).ok);
  // Registering again replaces, never duplicates.
  ASSERT_TRUE(p.Crear(tarea(QStringLiteral("BACKUP_DIARIO"))).ok);
  const QString tabla = QString::fromUtf8(dir.read(QStringLiteral("crontab.txt")));
  EXPECT_TRUE(tabla.startsWith(QStringLiteral("MAILTO=x\n0 1 * * * /usr/bin/otra\n")));
  // Three registrations leave two entries, as the second BACKUP_DIARIO takes the place of the
  // first.
  EXPECT_EQ(tabla.count(QStringLiteral("--ejecutar")), 2);
  // The start 02:30 becomes minute 30 and hour 2, and single quotes hold the path with a space
  // together for the shell.
  EXPECT_TRUE(tabla.contains(QStringLiteral("30 2 * * * '/opt/zq backup/zqschtasks' --ejecutar '")));
  // "%" would end the command in a crontab line.
  EXPECT_TRUE(tabla.contains(QStringLiteral("_x2550\\%")) || !tabla.contains(QLatin1Char('%')));
  // The listing returns the names as they were registered, not the ids derived from them.
  EXPECT_EQ(p.Listar(), (QStringList{QStringLiteral("Mi Tarea 50%"), QStringLiteral("BACKUP_DIARIO")}));
  // Removal ignores letter case. Repeating it must fail, so a caller can tell a removed task from
  // one that was not there.
  EXPECT_TRUE(p.Eliminar(QStringLiteral("mi tarea 50%")).ok);
  EXPECT_FALSE(p.Eliminar(QStringLiteral("mi tarea 50%")).ok);
  EXPECT_EQ(p.Listar(), QStringList{QStringLiteral("BACKUP_DIARIO")});
  EXPECT_TRUE(QString::fromUtf8(dir.read(QStringLiteral("crontab.txt"))).contains(QStringLiteral("/usr/bin/otra")));
}

// An account without a crontab makes "-l" fail. Taking that as an error would block the very first
// registration, so it has to count as an empty table.
TEST_F(ProgramadorPrueba, CrontabVacioEsUnaTablaSinLineas) {
  c.modo = Configuracion::Modo::Crontab;
  Programador p(c);
  EXPECT_TRUE(p.Listar().isEmpty());
  EXPECT_TRUE(p.Crear(tarea(QStringLiteral("T"))).ok);
  EXPECT_EQ(p.Listar(), QStringList{QStringLiteral("T")});
}

// Follows a task through its timer and service files, the enable command, the listing and the
// removal.
TEST_F(ProgramadorPrueba, SystemdEscribeTemporizadorPersistenteYLoHabilita) {
  c.modo = Configuracion::Modo::Automatico;  // the recording systemctl answers
  Programador p(c);
  ASSERT_TRUE(p.UsaSystemd());
  ASSERT_TRUE(p.Crear(tarea(QStringLiteral("BACKUP_DIARIO"))).ok);
  const QString id = IdTarea(QStringLiteral("BACKUP_DIARIO"));
  const QString timer = QString::fromUtf8(dir.read(QStringLiteral("unidades/") + id + QStringLiteral(".timer")));
  EXPECT_TRUE(timer.contains(QStringLiteral("OnCalendar=*-*-* 02:30:00\n")));
  // With this setting systemd runs a daily task after the machine starts again if its time passed
  // while it was off.
  EXPECT_TRUE(timer.contains(QStringLiteral("Persistent=true\n")));
  const QString servicio = QString::fromUtf8(dir.read(QStringLiteral("unidades/") + id + QStringLiteral(".service")));
  // A unit file takes double quotes around the path, where the crontab line uses single ones.
  EXPECT_TRUE(servicio.contains(QStringLiteral("ExecStart=\"/opt/zq backup/zqschtasks\" --ejecutar \"")));
  EXPECT_TRUE(ordenes().contains(QStringLiteral("systemctl --user enable --now ") + id + QStringLiteral(".timer")));
  EXPECT_EQ(p.Listar(), QStringList{QStringLiteral("BACKUP_DIARIO")});
  ASSERT_TRUE(p.Eliminar(QStringLiteral("BACKUP_DIARIO")).ok);
  EXPECT_TRUE(ordenes().contains(QStringLiteral("systemctl --user disable --now ") + id + QStringLiteral(".timer")));
  // Disabling alone is not enough: the timer file must go too, or the recording systemctl would
  // still list the task.
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("unidades/") + id + QStringLiteral(".timer"))));
  EXPECT_TRUE(p.Listar().isEmpty());
}

// The mode keeps its default and systemctl does not exist, so the probe fails and the task goes to
// the crontab instead of being refused.
TEST_F(ProgramadorPrueba, SinGestorDeUsuarioVaAlCrontab) {
  c.systemctl = dir.file(QStringLiteral("no-existe"));
  Programador p(c);
  EXPECT_FALSE(p.UsaSystemd());
  EXPECT_TRUE(p.Crear(tarea(QStringLiteral("T"))).ok);
  EXPECT_TRUE(ordenes().contains(QStringLiteral("crontab -")));
}

// The runner: a definition whose single action is a script.
class EjecutarPrueba : public ProgramadorPrueba {
 protected:
  // Registers a task named R whose action is the given script and returns the path of its
  // definition, ready for EjecutarTarea. The limit is in seconds.
  QString definicion(const QString& script, qint64 limite) {
    const QString ruta = dir.write(QStringLiteral("accion.sh"), script.toUtf8());
    QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    c.modo = Configuracion::Modo::Crontab;
    Tarea t = tarea(QStringLiteral("R"));
    // Stored as one line of text, this must reach the script as two arguments, "uno" and "dos
    // tres".
    t.acciones = {Accion{ruta, QStringLiteral("uno \"dos tres\"")}};
    t.limiteSegundos = limite;
    // An EXPECT and not an ASSERT, because fatal assertions work only in functions that return
    // void.
    EXPECT_TRUE(Programador(c).Crear(t).ok);
    return RutaDefinicion(c, QStringLiteral("R"));
  }
};

TEST_F(EjecutarPrueba, PasaLosArgumentosYDevuelveSuCodigo) {
  const QString def = definicion(
      QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" > '%1'\nexit 3\n").arg(dir.file(QStringLiteral("args.txt"))), 60);
  // The action's own exit code becomes the result of the run.
  EXPECT_EQ(EjecutarTarea(def, c), 3);
  EXPECT_EQ(dir.read(QStringLiteral("args.txt")), QByteArray("uno|dos tres|"));
}

TEST_F(EjecutarPrueba, ElLimiteDeTiempoDetieneLaEjecucion) {
  // With exec the sleep takes the place of the shell, so the process being stopped is the one that
  // waits.
  const QString def = definicion(QStringLiteral("#!/bin/sh\nexec sleep 30\n"), 1);
  QElapsedTimer reloj;
  reloj.start();
  QString error;
  // One second of limit against 30 of sleep: the run ends with 124 and also explains itself in
  // error.
  EXPECT_EQ(EjecutarTarea(def, c, &error), 124);
  EXPECT_LT(reloj.elapsed(), 15000);
  EXPECT_FALSE(error.isEmpty());
}

// The script adds a line to a file on each run, so the number of lines at the end tells how often
// the task really ran.
TEST_F(EjecutarPrueba, UnSegundoArranqueMientrasCorreElPrimeroNoHaceNada) {
  const QString marca = dir.file(QStringLiteral("veces.txt"));
  const QString def = definicion(QStringLiteral("#!/bin/sh\necho x >> '%1'\nsleep 3\n").arg(marca), 60);
  QProcess primero;
  // The first run in another process, holding the lock.
  const QString ejecutor = QStringLiteral(ZQ_SCHTASKS_PATH);
  primero.start(ejecutor, {QStringLiteral("--ejecutar"), def});
  ASSERT_TRUE(primero.waitForStarted());
  // Waits up to 100 * 50 ms = 5 seconds for the script's mark. Once it exists the first run holds
  // the lock, and the script's 3-second sleep leaves time for the second attempt.
  for (int i = 0; i < 100 && !QFile::exists(marca); ++i) QThread::msleep(50);
  ASSERT_TRUE(QFile::exists(marca));
  // A start that is skipped counts as success, not as a failed task.
  EXPECT_EQ(EjecutarTarea(def, c), 0);
  ASSERT_TRUE(primero.waitForFinished(20000));
  EXPECT_EQ(dir.read(QStringLiteral("veces.txt")), QByteArray("x\n"));
}

// A stand-in for the system's root: a cron daemon installed or not, and a
// process table where it runs or not.
enum class Cron { NoInstalado, SinPermisoDeEjecucion, Detenido, EnEjecucion };
// Builds a folder tree to be read in place of "/". The cron.d folder and a process 1 exist in
// every case, so only the daemon's file, its execute permission and its entry in the process table
// differ.
QString RaizConCron(const testsupport::TempDir& dir, const QString& nombre, Cron cron) {
  const QString raiz = dir.file(nombre);
  QDir().mkpath(raiz + QStringLiteral("/etc/cron.d"));
  dir.write(nombre + QStringLiteral("/proc/1/comm"), "init\n");
  if (cron != Cron::NoInstalado) {
    const QString demonio = dir.write(nombre + QStringLiteral("/usr/sbin/cron"), "#!/bin/sh\n");
    QFile::setPermissions(demonio, cron == Cron::SinPermisoDeEjecucion
                                       ? QFile::ReadOwner | QFile::WriteOwner
                                       : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  if (cron == Cron::EnEjecucion) dir.write(nombre + QStringLiteral("/proc/812/comm"), "cron\n");
  return raiz;
}

// The system's scheduler as the recording stand-ins of the test support.
class Ambitos : public ::testing::Test {
 protected:
  Configuracion config(bool sistema, Configuracion::Modo modo) const {
    Configuracion c;
    c.modo = modo;
    c.sistema = sistema;
    c.raiz = raiz;
    c.usuario = QStringLiteral("operador");
    // The space, the dollar sign and the percent sign test the escaping of the home folder in a
    // unit file.
    c.hogar = QStringLiteral("/home/operador $HOME %h");
    c.systemctl = g.systemctl;
    c.crontab = g.crontab;
    c.loginctl = g.loginctl;
    c.carpetaUnidades = g.unidades;
    c.carpetaCron = g.cron;
    c.carpetaTareas = g.tareas;
    c.ejecutor = QStringLiteral("/opt/zq/zqschtasks");
    return c;
  }
  Tarea tarea() const {
    Tarea t;
    t.nombre = QStringLiteral("BACKUP_DIARIO");
    t.inicio = QTime(7, 5);
    t.carpetaPrograma = QStringLiteral("/opt/zq");
    t.acciones << Accion{QStringLiteral("/opt/zq/ZQ_BACKUP"), QString()};
    return t;
  }
  // The order of these members matters: g and raiz are built from dir, and members are initialised
  // in the order they are declared.
  testsupport::TempDir dir;
  testsupport::ProgramadorGrabador g{dir, QStringLiteral("s")};
  QString raiz = RaizConCron(dir, QStringLiteral("raiz"), Cron::EnEjecucion);
};

// In system scope the timer must be handled without "--user", and lingering is not asked about,
// since system timers do not depend on anyone's login.
TEST_F(Ambitos, ComoRootUnTemporizadorDelSistemaSinMirarLaPermanencia) {
  Programador p(config(true, Configuracion::Modo::Systemd));
  const Resultado r = p.Crear(tarea());
  ASSERT_TRUE(r.ok) << r.mensaje.toStdString();
  EXPECT_TRUE(r.aviso.isEmpty());
  EXPECT_TRUE(QFile::exists(g.unidades + QStringLiteral("/zq-backup-backup_diario.timer")));
  // systemd gives a system service neither a user nor a home of its own:
  // the unit names them (the home as it stands, not expanded).
  const QString servicio = QString::fromUtf8(dir.read(QStringLiteral("s/unidades/zq-backup-backup_diario.service")));
  // A single percent sign starts a specifier in unit files, so "%h" must be written "%%h" to stay
  // literal. The dollar sign has no special meaning in Environment= and stays as it is.
  EXPECT_TRUE(servicio.contains(QStringLiteral("\nUser=operador\nEnvironment=\"HOME=/home/operador $HOME %%h\"\n")))
      << servicio.toStdString();
  EXPECT_LT(servicio.indexOf(QStringLiteral("User=")), servicio.indexOf(QStringLiteral("ExecStart=")));
  const QString ordenes = g.Ordenes();
  EXPECT_TRUE(ordenes.contains(QStringLiteral("systemctl enable --now zq-backup-backup_diario.timer")));
  EXPECT_FALSE(ordenes.contains(QStringLiteral("--user")));
  EXPECT_FALSE(ordenes.contains(QStringLiteral("loginctl")));
  EXPECT_EQ(p.Listar(), QStringList{QStringLiteral("BACKUP_DIARIO")});
}

TEST_F(Ambitos, ComoRootSinSystemdUnArchivoEnCronD) {
  Programador p(config(true, Configuracion::Modo::Crontab));
  ASSERT_TRUE(p.Crear(tarea()).ok);
  const QString archivo = QString::fromUtf8(dir.read(QStringLiteral("s/cron.d/zq-backup-backup_diario")));
  // Lines in cron.d carry a user field that a personal crontab lacks, here root, between the five
  // time fields and the command. 07:05 becomes "5 7".
  EXPECT_TRUE(archivo.contains(QStringLiteral("\n5 7 * * * root '/opt/zq/zqschtasks' --ejecutar '")));
  // The user's crontab is not touched.
  EXPECT_FALSE(g.Ordenes().contains(QStringLiteral("crontab")));
  EXPECT_EQ(p.Listar(), QStringList{QStringLiteral("BACKUP_DIARIO")});
  EXPECT_TRUE(p.Eliminar(QStringLiteral("backup_diario")).ok);
  EXPECT_FALSE(QFile::exists(g.cron + QStringLiteral("/zq-backup-backup_diario")));
  // The file is already gone, so a second removal has nothing to act on and must say so.
  EXPECT_FALSE(p.Eliminar(QStringLiteral("backup_diario")).ok);
}

// Root without systemd: a file in cron.d only where a cron daemon will read
// it, and a word when none runs.
TEST_F(Ambitos, ComoRootSinSystemdNiCronNoDejaUnaTareaQueNadieEjecuta) {
  const struct {
    Cron cron;
    bool ok;
    const char* dice;
  } casos[] = {
      {Cron::NoInstalado, false, "ERROR: no hay programador que ejecute la tarea"},
      {Cron::SinPermisoDeEjecucion, false, "ERROR: no hay programador que ejecute la tarea"},
      {Cron::Detenido, true, "ADVERTENCIA: el servicio cron"},
      {Cron::EnEjecucion, true, ""},
  };
  int n = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(n);
    // Each case gets a root of its own, r0 to r3, so a daemon created for one cannot be found by
    // another.
    const QString nombre = QStringLiteral("r%1").arg(n++);
    Configuracion c = config(true, Configuracion::Modo::Crontab);
    c.raiz = RaizConCron(dir, nombre, caso.cron);
    c.carpetaCron = c.raiz + QStringLiteral("/etc/cron.d");
    const Resultado r = Programador(c).Crear(tarea());
    EXPECT_EQ(r.ok, caso.ok) << r.mensaje.toStdString();
    // A refusal speaks through mensaje and a warning through aviso. An empty expected text means
    // that nothing may be said.
    const QString dicho = r.ok ? r.aviso : r.mensaje;
    if (*caso.dice) EXPECT_TRUE(dicho.startsWith(QLatin1String(caso.dice))) << dicho.toStdString();
    else EXPECT_TRUE(dicho.isEmpty()) << dicho.toStdString();
    // A refused task must leave neither its cron file nor its definition behind, and one accepted
    // with a warning must have both.
    EXPECT_EQ(QFile::exists(c.carpetaCron + QStringLiteral("/zq-backup-backup_diario")), caso.ok);
    EXPECT_EQ(QFile::exists(RutaDefinicion(c, tarea().nombre)), caso.ok);
    // The cases share one folder for definitions, so a file left here would spoil the check above
    // for a later refused case.
    QFile::remove(RutaDefinicion(c, tarea().nombre));
  }
  // Where it looked, and what to do.
  Configuracion c = config(true, Configuracion::Modo::Crontab);
  // Reuses the first case's root, where no daemon is installed.
  c.raiz = dir.file(QStringLiteral("r0"));
  const QString mensaje = Programador(c).Crear(tarea()).mensaje;
  EXPECT_TRUE(mensaje.contains(c.raiz + QStringLiteral("/usr/sbin/cron"))) << mensaje.toStdString();
  EXPECT_TRUE(mensaje.contains(QStringLiteral("apt-get install cron")));
}

// Without lingering, a user's timers stop when the user's last session ends, so registration
// succeeds but warns and gives the command that turns it on.
TEST_F(Ambitos, UnTemporizadorDeUsuarioSinPermanenciaDiceComoHabilitarla) {
  Programador p(config(false, Configuracion::Modo::Systemd));
  const Resultado r = p.Crear(tarea());
  ASSERT_TRUE(r.ok);
  // A user's own service has his home and user already.
  EXPECT_FALSE(dir.read(QStringLiteral("s/unidades/zq-backup-backup_diario.service")).contains("User="));
  EXPECT_TRUE(g.Ordenes().contains(QStringLiteral("loginctl show-user operador --property=Linger --value")));
  EXPECT_TRUE(r.aviso.startsWith(QStringLiteral("ADVERTENCIA:")));
  EXPECT_TRUE(r.aviso.contains(QStringLiteral("loginctl enable-linger operador")));

  testsupport::ProgramadorGrabador conPermanencia(dir, QStringLiteral("p"), QStringLiteral("yes"));
  Configuracion c = config(false, Configuracion::Modo::Systemd);
  // Only loginctl comes from the second recorder, which answers "yes". The rest stays the same, so
  // that answer alone removes the warning.
  c.loginctl = conPermanencia.loginctl;
  EXPECT_TRUE(Programador(c).Crear(tarea()).aviso.isEmpty());
  // cron runs whoever is logged in.
  EXPECT_TRUE(Programador(config(false, Configuracion::Modo::Crontab)).Crear(tarea()).aviso.isEmpty());
}

TEST_F(Ambitos, LaDefinicionNombraLaCarpetaDelProgramaYSusAccionesLaReciben) {
  testsupport::TempDir instalacion(true);
  Configuracion c = config(false, Configuracion::Modo::Crontab);
  Tarea t = tarea();
  // Left empty, the folder must be filled in by Crear and stored in the definition.
  t.carpetaPrograma.clear();  // the registering installation's
  // The action writes the folder it finds in its environment to a file, which shows what the
  // runner handed over.
  const QString accion = dir.write(QStringLiteral("accion.sh"),
                                   QStringLiteral("#!/bin/sh\nprintf '%s' \"$ZQ_PROGRAM_DIR\" > '%1'\n")
                                       .arg(dir.file(QStringLiteral("carpeta.txt")))
                                       .toUtf8());
  QFile::setPermissions(accion, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  t.acciones = {Accion{accion, QString()}};
  ASSERT_TRUE(Programador(c).Crear(t).ok);
  const QString def = RutaDefinicion(c, t.nombre);
  EXPECT_EQ(CarpetaProgramaDefinicion(def), instalacion.programFolder());
  {
    // Started from an environment that names another folder.
    testsupport::ScopedEnv otra("ZQ_PROGRAM_DIR", "/otra/carpeta");
    EXPECT_EQ(EjecutarTarea(def, c), 0);
  }
  EXPECT_EQ(QString::fromUtf8(dir.read(QStringLiteral("carpeta.txt"))), instalacion.programFolder());
}

}  // namespace
