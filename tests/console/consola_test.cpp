// The settings round trip, the backup request, the task-runner row, the
// scheduled task's files and the login script, on the embedded server.

#include "banco_consola.h"
#include "console/ajustes.h"
#include "console/ejecutabck.h"
#include "console/lista.h"
#include "console/login.h"
#include "console/lotes.h"
#include "console/tareas.h"
#include "console/textos.h"
#include "platform/inifile.h"
#include "platform/instalacion.h"
#include "platform/textfile.h"
#include "standins/scheduler/programador.h"
#include "support/entorno.h"
#include "support/programador_grabador.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <csignal>
#include "platform/folders.h"

namespace {

using namespace console;
using consolatest::BancoConsola;

class Consola : public BancoConsola {};

TEST_F(Consola, AjustesIdaYVuelta) {
  AjustesBackup a;
  // The padding is deliberate: the round trip must return the folder trimmed, as "/srv/bck".
  a.destino = QStringLiteral("  /srv/bck  ");
  // Seven entries, one per weekday. Index 2 is stored under the key ending in HORAMIERCOLES, which
  // the query further down reads back.
  a.horas = {QStringLiteral("00:00"), QString(), QStringLiteral("07:30"), {}, {}, {}, {}};
  a.carpetaSistema = QStringLiteral("/opt/kest");
  a.cuentaGmail = QStringLiteral("a@b.c");
  a.contrasenaGmail = QStringLiteral("secreto");
  a.directorioGDrive = QStringLiteral("/nube");
  a.emailInformes = QStringLiteral("x@y.z");
  a.periodicidad = EntradasPeriodicidad()[2];
  a.ftp = true;
  a.incluirSistema = true;
  a.gdriveTodos = true;
  GrabarAjustes(a);
  const AjustesBackup b = LeerAjustes();
  EXPECT_EQ(b.destino, QStringLiteral("/srv/bck"));
  EXPECT_EQ(b.horas[0], QStringLiteral("00:00"));
  EXPECT_EQ(b.horas[2], QStringLiteral("07:30"));
  EXPECT_EQ(b.carpetaSistema, a.carpetaSistema);
  EXPECT_EQ(b.contrasenaGmail, QStringLiteral("secreto"));
  // The entry is kept whole, not reduced to its final letter: 12 letters, 50 blanks and the S, 63
  // characters. Trimming or collapsing the blanks would stop it from matching the entry it was
  // chosen from.
  EXPECT_EQ(b.periodicidad, QStringLiteral("Semanalmente") + QString(50, QLatin1Char(' ')) + QStringLiteral("S"));
  EXPECT_TRUE(b.ftp && b.incluirSistema && b.gdriveTodos);
  // These two were left unset, so they show that a flag written as true does not spill into
  // another flag's key.
  EXPECT_FALSE(b.bdMaestras || b.comprimeOriginal);
  // Per-computer keys in the application table; the mail password never in clear.
  EXPECT_EQ(Filas(sesiontest::kBase, QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = '%1'")
                                         .arg(PrefijoPC() + QStringLiteral("HORAMIERCOLES")))
                .value(0)
                .value(0),
            QStringLiteral("07:30"));
  // Read straight from the table, past LeerAjustes, which decodes the value; the two checks
  // together cover both encoding and decoding.
  EXPECT_NE(ValorQX(QStringLiteral("CONTRASENAGMAIL")), QStringLiteral("secreto"));
  // Flags are stored as the words SI and NO, and an unset flag is written as NO rather than left
  // without a row.
  EXPECT_EQ(ValorQX(QStringLiteral("BACKUPFTP")), QStringLiteral("SI"));
  EXPECT_EQ(ValorQX(QStringLiteral("INCLUIRDBMAESTRAS")), QStringLiteral("NO"));
  // 07:30 is an hour after midnight: the alarm flag.
  EXPECT_EQ(plat::gLibIni().LeerIni(QStringLiteral("RB774pz.INI"), data::gSesion().gMaquinaUsuario,
                                    QStringLiteral("AvisoAlarma"), QString()),
            QStringLiteral("1"));
}

// Midnight stands for "no hour", as blanks do, so 00:00 raises no alarm and 00:01 is the earliest
// hour that does. An hour without its leading zero, such as 7:30, counts too.
TEST(Alarma, HorasQueCuentan) {
  EXPECT_FALSE(HoraConAlarma(QStringLiteral("00:00")));
  EXPECT_FALSE(HoraConAlarma(QStringLiteral("  ")));
  EXPECT_TRUE(HoraConAlarma(QStringLiteral("00:01")));
  EXPECT_TRUE(HoraConAlarma(QStringLiteral("7:30")));
}

TEST_F(Consola, SinHorasNoSeEscribeLaAlarma) {
  GrabarAjustes(AjustesBackup{});
  // The default "nada" comes back when the key is absent, which tells an alarm that was not
  // written from one written as empty or zero.
  EXPECT_EQ(plat::gLibIni().LeerIni(QStringLiteral("RB774pz.INI"), data::gSesion().gMaquinaUsuario,
                                    QStringLiteral("AvisoAlarma"), QStringLiteral("nada")),
            QStringLiteral("nada"));
}

TEST_F(Consola, EjecutaBckRespaldaCadaBaseMarcadaEnSuPropiaSesion) {
  OtraBase(QStringLiteral("COMPRAS"));
  const QString destino = dir.file(QStringLiteral("bck"));
  // One row for each case: a plain one, an unmarked one, a marked one whose database does not
  // exist, and one whose server carries a port.
  const QList<FilaRespaldo> filas = {
      {QStringLiteral("VENTAS"), QStringLiteral("LOCALHOST"), QStringLiteral("Central"), true},
      {QStringLiteral("NOMARCADA"), QStringLiteral("LOCALHOST"), QString(), false},
      {QStringLiteral("FALTA"), QStringLiteral("LOCALHOST"), QString(), true},
      {QStringLiteral("COMPRAS"), QStringLiteral("LOCALHOST:1433"), QString(), true},
  };
  const QList<ResultadoRespaldo> r = EjecutaBckFilas(filas, destino, true);
  // The unmarked row gives no result at all, while the missing database gives one with ERROR. Four
  // rows therefore make three results but two runs, and the results keep the order of the rows.
  ASSERT_EQ(r.size(), 3);
  // The unreachable row is skipped: it never backs up the row before it.
  EXPECT_EQ(motor.llamadas, (QStringList{QStringLiteral("VENTAS|%1/VENTAS|Central|completo|-").arg(destino),
                                         QStringLiteral("COMPRAS|%1/COMPRAS||completo|-").arg(destino)}));
  EXPECT_EQ(r[0].estado, QStringLiteral("OK"));
  EXPECT_EQ(r[1].base, QStringLiteral("FALTA"));
  EXPECT_EQ(r[1].estado, QStringLiteral("ERROR"));
  EXPECT_EQ(r[2].estado, QStringLiteral("OK"));
  // The console makes the backup folder private; each database's folder is
  // its run's to make and check.
  EXPECT_EQ(QFileInfo(destino).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
  EXPECT_FALSE(QDir(destino + QStringLiteral("/VENTAS")).exists());
  EXPECT_FALSE(TodoCorrecto(r));
  // The request leaves the main connection on the last database it opened. A caller that needs the
  // earlier database afterwards has to open it again.
  EXPECT_EQ(data::DBPrincipal().gDBName, QStringLiteral("COMPRAS"));
  // The session strings carry no password.
  EXPECT_FALSE(data::gSesion().gPasswordSistema.contains(QStringLiteral("COMPRAS")));
}

// A database added on the "Bases" tab with an odd name, from the stored
// configuration row through the fill to the backup request's own session:
// the run is made on exactly that database, signed in with exactly that
// login, or the row is refused before any session opens.
TEST_F(Consola, NombresHostilesSeRespaldanEnterosOSeRechazanAntes) {
  // The names mix quotes, brackets, percent signs, double blanks and accents, which must survive
  // whole. The two refused ones contain = or ;, the marks that separate keys and values in a
  // connection string.
  struct Caso {
    const char* base;
    bool respalda;
  } casos[] = {
      {"Caña 100% & Co's", true}, {"DOS  BLANCOS", true}, {"O'Brien", true}, {"A]B", true},  {"R&D 100%", true},
      {"ÁÉÍÓÚ Ñandú ßçø", true},  {"Ventas Con", true},   {"C=D", false},    {"X;Y", false},
  };
  // Quotes a text as an SQL string by doubling its quotes: O'Brien becomes 'O''Brien'. The
  // parameter is a copy, so the caller's name stays as it was.
  auto sql = [](QString t) {
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
  };
  // Quotes a name as an SQL identifier, where the closing bracket is what must be doubled: A]B
  // becomes [A]]B].
  auto id = [](QString t) {
    return QLatin1Char('[') + t.replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
  };
  for (const Caso& c : casos) {
    const QString base = QString::fromUtf8(c.base);
    const QString clave = QStringLiteral("clave-de-prueba");
    // The order matters: the login names this database as its default, and access and the role are
    // then granted from inside it, so the database has to exist first and the login before its
    // user.
    Ejecuta(QString(), QStringLiteral("CREATE DATABASE ") + id(base));
    // Both values go in through one arg call, which replaces all markers in a single pass. Chained
    // calls would scan the inserted name again and could take a percent sign in it for a marker.
    Ejecuta(QString(), QStringLiteral("EXEC sp_addlogin %1, %2, %1").arg(sql(base), sql(clave)));
    Ejecuta(base, QStringLiteral("EXEC sp_grantdbaccess %1").arg(sql(base)));
    Ejecuta(base, QStringLiteral("EXEC sp_addrolemember 'db_owner', %1").arg(sql(base)));
    Ejecuta(base, QStringLiteral("CREATE TABLE TA_CONFIGURACION (CLAVE varchar(100) NOT NULL, GRUPO varchar(50) NULL, "
                                 "VALOR varchar(8000) NULL, VALORAUX varchar(8000) NULL, PoliticaNegocio bit NULL)"));
    // Adding succeeds even for C=D and X;Y. Their refusal is expected later, from the backup
    // request, so the list may hold names that cannot be backed up.
    ASSERT_EQ(AgregarBase(QStringLiteral("LOCALHOST"), base, clave, QStringLiteral("Suc 1"), false, nullptr),
              ResultadoAgregar::Agregada)
        << c.base;
  }
  // The file named here does not exist, so the list has to come from the configuration rows that
  // AgregarBase stored.
  const ListaBases lista = LeerBases(dir.file(QStringLiteral("program/NOHAY.TXT")));
  QList<FilaRespaldo> filas;
  for (const FilaLista& f : lista.filas) filas << FilaRespaldo{f.texto, f.servidor, f.alias, f.marcada};
  const QString destino = dir.file(QStringLiteral("bck"));
  const QList<ResultadoRespaldo> r = EjecutaBckFilas(filas, destino, true);
  // Nine results for nine cases: each added name arrives marked and once, and no other marked row
  // comes with them.
  ASSERT_EQ(r.size(), std::size(casos));
  QStringList esperadas;
  for (const Caso& c : casos) {
    const QString base = QString::fromUtf8(c.base);
    // Looked up by name because the list's order need not be the order of the cases. A name that
    // was cut or altered on the way is not found and fails here.
    const auto it = std::find_if(r.begin(), r.end(), [&](const ResultadoRespaldo& x) { return x.base == base; });
    ASSERT_NE(it, r.end()) << c.base << ": the list does not carry the name whole";
    if (c.respalda) {
      EXPECT_EQ(it->estado, QStringLiteral("OK")) << c.base << " " << it->error.toStdString();
      esperadas << QStringLiteral("%1|%2/%1|Suc 1|completo|-").arg(base, destino);
    } else {
      EXPECT_EQ(it->estado, QStringLiteral("ERROR")) << c.base;
      EXPECT_FALSE(it->error.isEmpty()) << c.base;
    }
  }
  // Only the good names ran, each in a session on its own database.
  QStringList hechas = motor.llamadas;
  // Both lists are sorted for the same reason: what counts is which runs were made, not their
  // order.
  hechas.sort();
  esperadas.sort();
  EXPECT_EQ(hechas, esperadas);
}

TEST_F(Consola, ElResultadoEsLoQueLaCorridaGrabo) {
  motor.estado = QStringLiteral("ERROR");
  const auto r = EjecutaBckFilas({{QStringLiteral("VENTAS"), QStringLiteral("LOCALHOST"), QString(), true}},
                                 dir.file(QStringLiteral("bck")), false);
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].estado, QStringLiteral("ERROR"));
  // A false full flag must reach the engine as a differential run.
  EXPECT_TRUE(motor.llamadas[0].endsWith(QStringLiteral("|dif|-")));
  // With no results there is nothing that failed, so an empty list counts as correct; a request
  // without marked rows therefore ends as a success.
  EXPECT_TRUE(TodoCorrecto({}));
}

TEST_F(Consola, SinDestinoNoSeCreaNadaNiSeCorre) {
  const QList<FilaRespaldo> fila = {{QStringLiteral("VENTAS"), QStringLiteral("LOCALHOST"), QString(), true}};
  const QString antes = QDir::currentPath();
  // A folder built from an empty destination could end up relative to the current directory.
  // Moving there makes such a folder visible to the check below.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // A destination of blanks is treated as an empty one, and the row still gets a result with its
  // error instead of being dropped.
  for (const QString& destino : {QString(), QStringLiteral("   ")}) {
    const auto r = EjecutaBckFilas(fila, destino, false);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].estado, QStringLiteral("ERROR"));
    EXPECT_EQ(r[0].error, QStringLiteral("debe informar el destino del backup"));
  }
  EXPECT_TRUE(motor.llamadas.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("VENTAS"))));
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  QDir::setCurrent(antes);
}

// A row whose server or database name cannot start a session has no
// configuration table to record its error in: the error log names it, its
// line breaks shown, not taken.
TEST_F(Consola, UnaFilaQueNoPuedeIniciarSesionQuedaEnElRegistroDeErrores) {
  // The line break sits inside the server name, where it would split the log entry in two if it
  // were written as it is.
  const auto r = EjecutaBckFilas({{QStringLiteral("VENTAS"), QStringLiteral("LOCAL\r\nHOST"), QString(), true}},
                                 dir.file(QStringLiteral("bck")), false);
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].estado, QStringLiteral("ERROR"));
  EXPECT_TRUE(motor.llamadas.isEmpty());
  QFile log(plat::tempFolder() + QStringLiteral("/QXERR.LOG"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString texto = QString::fromLatin1(log.readAll());
  EXPECT_TRUE(texto.contains(QStringLiteral("no es valido para iniciar una sesion (base VENTAS, servidor LOCAL\\r\\nHOST)")))
      << texto.toStdString();
  // The one real line break is the end of the entry itself. The break from the server name appears
  // as the four characters \\r\\n, so the entry stays on one line.
  EXPECT_EQ(texto.count(QStringLiteral("\r\n")), 1);
}

TEST_F(Consola, UnOkGrabadoConUnaEntregaFallidaNoCuentaComoCorrecto) {
  // The server made the backup ("OK" in the table); the run's report says
  // what failed after it, and that decides the unattended exit code.
  const QList<FilaRespaldo> fila = {{QStringLiteral("VENTAS"), QStringLiteral("LOCALHOST"), QString(), true}};
  motor.salida = {QStringLiteral("ADVERTENCIA"), QStringLiteral("Backup SQL correcto, pero fallo la subida: x")};
  auto r = EjecutaBckFilas(fila, dir.file(QStringLiteral("bck")), false);
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0].estado, QStringLiteral("ADVERTENCIA"));
  EXPECT_EQ(r[0].error, motor.salida.mensaje);
  EXPECT_FALSE(TodoCorrecto(r));
  // A report "OK", or none at all, leaves the table's word.
  for (const QString& dicho : {QStringLiteral("OK"), QString()}) {
    // Neither value adds a problem to what the table says, so the result stays OK. An empty state
    // means that the run reported nothing.
    motor.salida = {dicho, QString()};
    r = EjecutaBckFilas(fila, dir.file(QStringLiteral("bck")), false);
    EXPECT_TRUE(TodoCorrecto(r)) << dicho.toStdString();
  }
}

TEST_F(Consola, UnLoteQueNoTerminaSeDetieneConTodoLoQueArranco) {
  // An interpreter that starts a child of its own and never ends, as a
  // scheduler call that never answers.
  const QString pid = dir.file(QStringLiteral("hijo.pid"));
  // The script notes the process number of its background child and then waits for it, so both are
  // alive when the limit passes. Ten minutes of sleep is far beyond any wait in this test, so the
  // child cannot end by itself and give a false pass.
  const QString colgado = dir.write(QStringLiteral("colgado.sh"),
                                    "#!/bin/sh\nsleep 600 &\necho $! > '" + pid.toUtf8() + "'\nwait\n");
  // The file is started as a program in its own right, so its owner needs execute permission on
  // it.
  QFile::setPermissions(colgado, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Replaces the batch interpreter for this installation, so EjecutarLote starts the hanging
  // script in place of one that would run TAREA.CMD.
  ASSERT_TRUE(plat::GrabarValorInstalacion(QStringLiteral("Programador/InterpreteLotes"), colgado));
  const QString cmd = dir.write(QStringLiteral("TAREA.CMD"), "@ECHO OFF\r\n");
  QElapsedTimer t;
  t.start();
  // The limit is 1000 milliseconds. The bound of 15000 below leaves time to stop the processes on
  // a slow machine and is still far from the child's 600 seconds.
  const ResultadoLote r = EjecutarLote(cmd, 1000);
  EXPECT_LT(t.elapsed(), 15000);
  // A batch stopped at its limit still counts as started. The nonzero code and the text in the
  // output are what tell it from a finished one.
  EXPECT_TRUE(r.iniciado);
  EXPECT_NE(r.codigo, 0);
  EXPECT_TRUE(r.salida.contains(QStringLiteral("tiempo limite"))) << r.salida.toStdString();
  const qint64 hijo = QString::fromLatin1(dir.read(QStringLiteral("hijo.pid"))).trimmed().toLongLong();
  // A missing or unreadable number converts to 0, and kill with 0 would address the test's own
  // process group, so the number is checked before it is used.
  ASSERT_GT(hijo, 1);
  // The child is gone too (a zombie only until its parent is reaped).
  QElapsedTimer espera;
  // Signal 0 sends nothing and just asks whether the process exists. A zombie still answers, so
  // the wait may use its full five seconds and the state has to be read afterwards.
  espera.start();
  while (::kill(pid_t(hijo), 0) == 0 && espera.elapsed() < 5000) QThread::msleep(50);
  // The third field of the stat line is the process state, as in "1234 (sleep) S". Splitting at
  // blanks works because the command name has none. No file at all means that the process is gone.
  const QString estado = QString::fromLatin1(plat::readBytes(QStringLiteral("/proc/%1/stat").arg(hijo)).value_or(""));
  EXPECT_TRUE(estado.isEmpty() || estado.section(u' ', 2, 2) == QStringLiteral("Z")) << estado.toStdString();
}

// Adds the task-runner's table and a recording scheduler to the console fixture. The control table
// is left to each test, because its absence is one of the cases under test.
class TareaDiaria : public BancoConsola {
 protected:
  void SetUp() override {
    BancoConsola::SetUp();
    Ejecuta(sesiontest::kBase,
            QStringLiteral("CREATE TABLE TA_TAREAS_AUTOMATICAS (CODIGO VARCHAR(50), NOMBRE VARCHAR(100), HABILITADA "
                           "INT, TIPOEJECUCION VARCHAR(20), EJECUTABLE VARCHAR(255), PARAMETROS VARCHAR(255), "
                           "DIRECTORIOTRABAJO VARCHAR(255), HORAEJECUCION VARCHAR(5), DIASSEMANA VARCHAR(7), "
                           "INTERVALOMINUTOS INT, TIMEOUTMINUTOS INT, MOSTRARVENTANA INT, EQUIPOEJECUCION "
                           "VARCHAR(50), ESTADO VARCHAR(20), PROXIMAEJECUCION DATETIME, FECHAMODIFICACION DATETIME)"));
    // The scheduler (the old-task removal, the runner's task) is the
    // recording one.
    programador.EnInstalacion(QStringLiteral("crontab"), QStringLiteral("usuario"));
    // Two programs with different roles: the first becomes the command inside the task's
    // definition, and the second is what the crontab line starts to read that definition.
    plat::GrabarValorInstalacion(QStringLiteral("Programador/EjecutorTareas"), QStringLiteral("/opt/zq/zqordovan"));
    plat::GrabarValorInstalacion(QStringLiteral("Programador/Ejecutor"), QStringLiteral("/opt/zq/zqschtasks"));
  }
  testsupport::ProgramadorGrabador programador{dir, QStringLiteral("programador")};
  void Control() { Ejecuta(sesiontest::kBase, QStringLiteral("CREATE TABLE CONTROL_TAREAS_AUTOMATICAS (ID INT)")); }
  // The tests use these columns by position: 0 code, 1 parameters, 2 working folder, 3 hour, 4
  // state, 5 modification date, 6 program. A null date comes back as the text <null>.
  QList<QStringList> Fila() {
    return Filas(sesiontest::kBase, QStringLiteral("SELECT CODIGO, PARAMETROS, DIRECTORIOTRABAJO, HORAEJECUCION, ESTADO, "
                                                   "FECHAMODIFICACION, EJECUTABLE FROM TA_TAREAS_AUTOMATICAS"));
  }
};

TEST_F(TareaDiaria, InsertaLaPrimeraVezYDespuesActualiza) {
  Control();
  data::gSesion().gEsAdministrador = true;
  QStringList horas;
  const AplicarHora aplicar = [&](const QString& h) { horas << h; };
  // The call shows its message before it returns, so the answer has to be waiting already.
  prompts->queueAnswer(plat::vbOK);
  // The path has blanks on both sides and the hour lacks its zero. The row must hold the folder
  // /opt/kest, taken from the trimmed path, and the hour 07:05.
  ASSERT_TRUE(ProgramarTareaAutomatica(QStringLiteral(" /opt/kest/ZQ_BACKUP.EXE "), QStringLiteral("7:05"), false,
                                       QStringLiteral("BACKUP_DIARIO"), aplicar)
                  .registrada);
  auto f = Fila();
  ASSERT_EQ(f.size(), 1);
  EXPECT_EQ(f[0][0], QStringLiteral("BACKUP_DIARIO"));
  EXPECT_EQ(f[0][1], QStringLiteral("@ParametroAdicional=1;"));
  EXPECT_EQ(f[0][2], QStringLiteral("/opt/kest"));
  EXPECT_EQ(f[0][3], QStringLiteral("07:05"));
  EXPECT_EQ(f[0][4], QStringLiteral("ESPERANDO"));
  // An insert leaves the modification date null. The second call must fill it, which shows that
  // the row was updated and not deleted and inserted again.
  EXPECT_EQ(f[0][5], QStringLiteral("<null>"));
  // The callback receives the normalised hour, not the 7:05 that was passed in.
  EXPECT_EQ(horas, QStringList{QStringLiteral("07:05")});
  EXPECT_TRUE(prompts->asked().back().text.contains(QStringLiteral("a las 07:05.")));
  // The runner stand-in's daily task reads the row, in this installation.
  EXPECT_TRUE(programador.TablaCron().contains(QStringLiteral("5 7 * * * '/opt/zq/zqschtasks' --ejecutar '") +
                                               programador.tareas + QStringLiteral("/zq-backup-ordovan_ventas.tarea'")))
      << programador.TablaCron().toStdString();
  const QString definicion = QString::fromUtf8(
      dir.read(QStringLiteral("programador/tareas/zq-backup-ordovan_ventas.tarea")));
  EXPECT_TRUE(definicion.contains(QStringLiteral("Comando=/opt/zq/zqordovan")));
  EXPECT_TRUE(definicion.contains(QStringLiteral("Argumentos=--servidor LOCALHOST --base VENTAS")));
  EXPECT_TRUE(definicion.contains(QStringLiteral("CarpetaPrograma=") + dir.programFolder()));

  // Puts the row in a state that an insert would not give, so that the update can be seen to leave
  // it alone: rescheduling must not reset a task that is running.
  Ejecuta(sesiontest::kBase, QStringLiteral("UPDATE TA_TAREAS_AUTOMATICAS SET ESTADO = 'CORRIENDO'"));
  prompts->queueAnswer(plat::vbOK);
  ASSERT_TRUE(ProgramarTareaAutomatica(QStringLiteral("/opt/kest/ZQ_BACKUP.EXE"), QStringLiteral("23:59"), true,
                                       QStringLiteral("BACKUP_DIARIO"), aplicar)
                  .registrada);
  f = Fila();
  ASSERT_EQ(f.size(), 1);
  // The full flag is the only change in the parameters: false gives 1, true gives |COMPLETO.
  EXPECT_EQ(f[0][1], QStringLiteral("@ParametroAdicional=|COMPLETO;"));
  EXPECT_EQ(f[0][3], QStringLiteral("23:59"));
  EXPECT_EQ(f[0][4], QStringLiteral("CORRIENDO"));
  EXPECT_NE(f[0][5], QStringLiteral("<null>"));
  // The runner's task moved to the new hour; still one.
  EXPECT_EQ(programador.TablaCron().count(QStringLiteral("--ejecutar")), 1);
  EXPECT_TRUE(programador.TablaCron().contains(QStringLiteral("59 23 * * * ")));
}

TEST_F(TareaDiaria, SinProgramadorDelSistemaLoDiceYNoAnunciaElBackup) {
  Control();
  data::gSesion().gEsAdministrador = true;
  // The table and the administrator are in order here, so the missing crontab program is the one
  // thing that can fail. The result must then be unregistered even though the tables could take
  // the row.
  plat::GrabarValorInstalacion(QStringLiteral("Programador/Crontab"), dir.file(QStringLiteral("no-hay-crontab")));
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(ProgramarTareaAutomatica(QStringLiteral("/opt/kest/ZQ_BACKUP.EXE"), QStringLiteral("7:05"), false,
                                        QStringLiteral("BACKUP_DIARIO"), {})
                   .registrada);
  EXPECT_TRUE(prompts->asked().back().text.startsWith(QStringLiteral("No se pudo programar el backup en Ordovan:")));
}

TEST_F(TareaDiaria, SinTablasOSinAdministradorNoEscribeNada) {
  // The administrator is granted first and the control table is missing, so this refusal is about
  // the tables. The second half reverses the two conditions.
  data::gSesion().gEsAdministrador = true;
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(ProgramarTareaAutomatica(QStringLiteral("/p/ZQ_BACKUP.EXE"), QStringLiteral("01:00"), false,
                                        QStringLiteral("BACKUP_DIARIO"), {})
                   .registrada);
  EXPECT_TRUE(prompts->asked().back().text.startsWith(QStringLiteral("No estan instaladas")));
  Control();
  data::gSesion().gEsAdministrador = false;
  // With the session's flag off, EsAdministrador depends on the user's row. The quote in the name
  // checks that the lookup finds that row and does not break its own query.
  data::gSesion().gUsuarioSistema = QStringLiteral("D'Angelo");
  AgregaUsuario(QStringLiteral("D'Angelo"), QStringLiteral("KEST"), QStringLiteral("c"), false);
  EXPECT_FALSE(EsAdministrador());
  prompts->queueAnswer(plat::vbOK);
  EXPECT_FALSE(ProgramarTareaAutomatica(QStringLiteral("/p/ZQ_BACKUP.EXE"), QStringLiteral("01:00"), false,
                                        QStringLiteral("BACKUP_DIARIO"), {})
                   .registrada);
  // The task table exists from SetUp, so an empty answer means that neither refused call wrote a
  // row.
  EXPECT_TRUE(Fila().isEmpty());
  Ejecuta(sesiontest::kBase, QStringLiteral("UPDATE TA_USUARIOS SET Administrador = 1 WHERE NOMBRE = 'D''Angelo'"));
  EXPECT_TRUE(EsAdministrador());
  // A blank user name is no administrator, even with an administrator's row in the table.
  data::gSesion().gUsuarioSistema = QStringLiteral("  ");
  EXPECT_FALSE(EsAdministrador());
}

TEST_F(Consola, TareaWindowsEscribeSusArchivosYSoloAvisaSiSeRegistro) {
  const QString carpeta = dir.file(QStringLiteral("mis backups"));
  QDir().mkpath(carpeta);
  // An older file of the same name must be replaced whole, with none of its text left in the new
  // one.
  plat::writeText(carpeta + QStringLiteral("/tarea.xml"), QStringLiteral("viejo"));
  QString aplicada;
  // The batch started but ended with code 1. That counts as unregistered, and its own output
  // becomes the message for the operator.
  lotes.resultado = {true, 1, QStringLiteral("ERROR: el programador no responde"), QString()};
  ResultadoTarea r = CrearTareaWindows(carpeta, QStringLiteral("Copia & Co"), QStringLiteral("/p/ZQ.EXE "),
                                       QStringLiteral("@server=S; @dbname=D; @usuario=D; @ParametroAdicional=1; kest@"),
                                       QStringLiteral("7:30"), [&](const QString& h) { aplicada = h; });
  EXPECT_FALSE(r.registrada);
  EXPECT_EQ(r.mensaje, QStringLiteral("ERROR: el programador no responde"));
  // The hour is handed back, normalised, even though the registration failed, so a caller must not
  // take the callback as a sign of success.
  EXPECT_EQ(aplicada, QStringLiteral("07:30"));
  EXPECT_EQ(lotes.archivos, QStringList{carpeta + QStringLiteral("/TAREA.CMD")});
  const QString xml = QString::fromLatin1(dir.read(QStringLiteral("mis backups/tarea.xml")));
  EXPECT_TRUE(xml.contains(QStringLiteral("T07:30:00</StartBoundary>")));
  EXPECT_FALSE(xml.contains(QStringLiteral("viejo")));
  // The delete comes before the create so that an existing task of that name makes room for the
  // new one. Name and path are quoted because both contain blanks.
  EXPECT_EQ(dir.read(QStringLiteral("mis backups/TAREA.CMD")),
            QStringLiteral(
                "SCHTASKS /Delete /TN \"Copia & Co\" /F\r\nSCHTASKS /Create /TN \"Copia & Co\" /xml \"%1/tarea.xml\"\r\n")
                .arg(carpeta)
                .toLatin1());
  EXPECT_EQ(dir.read(QStringLiteral("mis backups/CerrarExe.CMD")), QByteArray("taskkill /F /IM ZQ_BACKUP.exe\r\n"));

  lotes.resultado = {true, 0, QString(), QString()};
  r = CrearTareaWindows(carpeta, QStringLiteral("Copia & Co"), QStringLiteral("/p/ZQ.EXE "), QString(),
                        QStringLiteral("07:30"), {});
  EXPECT_TRUE(r.registrada);
  EXPECT_EQ(r.mensaje, QStringLiteral("PROCESO EJECUTADO, POR FAVOR VERIFIQUE DESDE EL PROGRAMADOR DE TAREAS DE "
                                      "WINDOWS, LA TAREA Copia & Co"));

  // The batch did not start at all, so there is no output to show and the message comes from the
  // error field instead.
  lotes.resultado = {false, -1, QString(), QStringLiteral("No se pudo ejecutar")};
  EXPECT_EQ(CrearTareaWindows(carpeta, QStringLiteral("T"), QString(), QString(), QStringLiteral("07:30"), {}).mensaje,
            QStringLiteral("No se pudo ejecutar"));
}

TEST_F(Consola, HoraInvalidaNoEscribeNada) {
  const QString carpeta = dir.file(QStringLiteral("b"));
  QDir().mkpath(carpeta);
  // An empty hour, one past the end of the day and one without minutes: all are refused before the
  // folder is touched or the batch runner is called.
  for (const char* hora : {"", "25:00", "7:"}) {
    const ResultadoTarea r = CrearTareaWindows(carpeta, QStringLiteral("T"), QString(), QString(), QString::fromLatin1(hora),
                                               {});
    EXPECT_EQ(r.mensaje, QStringLiteral("Corrija o ingrese una hora valida")) << hora;
  }
  EXPECT_TRUE(QDir(carpeta).isEmpty());
  EXPECT_TRUE(lotes.archivos.isEmpty());
}

TEST_F(Consola, LaTareaEscritaLaLeeElProgramador) {
  // What the window writes is what the scheduler stand-in registers.
  const QString carpeta = dir.file(QStringLiteral("b <&> 'x'"));
  QDir().mkpath(carpeta);
  const QString parametros = ParametrosTarea(QStringLiteral("SRV"), QStringLiteral("A&B <C>")).value();
  ASSERT_TRUE(CrearTareaWindows(carpeta, QStringLiteral("T"), QStringLiteral("/p/ZQ_BACKUP.EXE "), parametros,
                                QStringLiteral("3:15"), {})
                  .registrada);
  QString error;
  const auto t = programador::LeerTareaXml(dir.read(QStringLiteral("b <&> 'x'/tarea.xml")), &error);
  ASSERT_TRUE(t) << error.toStdString();
  EXPECT_EQ(t->inicio, QTime(3, 15));
  // The order of the actions is part of the contract: the batch that closes a running copy goes
  // first, then the program is started.
  ASSERT_EQ(t->acciones.size(), 2);
  EXPECT_EQ(t->acciones[0].comando, carpeta + QStringLiteral("/CerrarExe.CMD"));
  // The trailing blank of the program path is kept through writing and reading.
  EXPECT_EQ(t->acciones[1].comando, QStringLiteral("/p/ZQ_BACKUP.EXE "));
  EXPECT_EQ(t->acciones[1].argumentos, parametros);
  EXPECT_FALSE(parametros.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
}

TEST_F(Consola, TareaVerificadora) {
  const QString carpeta = dir.file(QStringLiteral("v"));
  QDir().mkpath(carpeta);
  ASSERT_TRUE(CrearTareaVerificador(carpeta, QStringLiteral("03:00")).registrada);
  EXPECT_EQ(lotes.archivos, QStringList{carpeta + QStringLiteral("/TAREAVerificar.CMD")});
  const QString xml = QString::fromLatin1(dir.read(QStringLiteral("v/tareaVerificar.xml")));
  // PT30M is the XML duration for thirty minutes, the pause between one check and the next.
  EXPECT_TRUE(xml.contains(QStringLiteral("<Interval>PT30M</Interval>")));
  // This task passes CERRAR where the backup tasks pass 1 or |COMPLETO, and that is how the
  // started program can tell them apart.
  EXPECT_TRUE(xml.contains(QStringLiteral("@ParametroAdicional=CERRAR;</Arguments>")));
  EXPECT_FALSE(xml.contains(QStringLiteral("Password")));
  EXPECT_EQ(dir.read(QStringLiteral("v/TAREAVerificar.CMD")),
            QStringLiteral("SCHTASKS /Delete /TN \"VERIFICAR-BCK\" /F\r\nSCHTASKS /Create /TN \"VERIFICAR-BCK\" /xml "
                           "\"%1/tareaVerificar.xml\"\r\n")
                .arg(carpeta)
                .toLatin1());
}

TEST_F(Consola, ModoPorNombreDelEjecutable) {
  // Case and outer blanks are ignored, but the rest must match in full: one extra character, as in
  // ZQ_BACKUP2, selects the ordinary mode.
  EXPECT_TRUE(ModoTareaAutomatica(QStringLiteral(" zq_backup ")));
  EXPECT_FALSE(ModoTareaAutomatica(QStringLiteral("ZQ_BACKUP2")));
  const CargaTarea a = CargarTarea(QStringLiteral("ZQ_BACKUP"), LeerAjustes());
  EXPECT_TRUE(a.automatica);
  EXPECT_EQ(a.nombre, QStringLiteral("BACKUP_DIARIO"));
  // The automatic mode leaves out server, database and user. The ordinary mode below writes all
  // three into the parameters, taken from the open session.
  EXPECT_EQ(a.parametros, QStringLiteral("@ParametroAdicional=1;"));
  EXPECT_TRUE(a.proceso.endsWith(QStringLiteral("/ZQ_BACKUP.EXE ")));
  const CargaTarea w = CargarTarea(QStringLiteral("Copia"), LeerAjustes());
  EXPECT_FALSE(w.automatica);
  EXPECT_EQ(w.nombre, QStringLiteral("Copia"));
  EXPECT_EQ(w.parametros,
            QStringLiteral("@server=LOCALHOST; @dbname=VENTAS; @usuario=VENTAS; @ParametroAdicional=1; kest@"));
}

TEST_F(Consola, LoginDeLaBaseConClaveGeneradaYGuardada) {
  Ejecuta(QString(), QStringLiteral("CREATE DATABASE DOS"));
  // Creating logins takes an administrator on the main connection.
  data::DB_Dll& db = data::DBPrincipal();
  // The connection is closed before its user changes, because the new credentials take effect when
  // it is opened again.
  db.gCnn.Close();
  db.gUsuario = QStringLiteral("sa");
  db.gUserPassWord = sesiontest::kSa;
  db.OpenServerADODB(false, 3, QString(), false, false);
  ASSERT_TRUE(db.gOpenFlag);
  QString clave;
  {
    // Directs the login script to a folder of this test, so the check at the end looks where the
    // script was written. The old value returns when the block ends.
    testsupport::ScopedEnv temp("TEMP", dir.file(QStringLiteral("temp")));
    QDir().mkpath(dir.file(QStringLiteral("temp")));
    clave = RegistrarUsuario(QStringLiteral("DOS"));
  }
  ASSERT_FALSE(clave.isEmpty());
  EXPECT_NE(clave, QStringLiteral("DOS"));
  // The returned password and the stored one must be the same, as later sessions sign in with the
  // stored one.
  EXPECT_EQ(session::PasswordBaseDatos(sesiontest::kServidor, QStringLiteral("DOS")), clave);
  // The login opens its database with the generated password, not its name.
  EXPECT_TRUE(ExisteBaseDeDatos(sesiontest::kServidor, QStringLiteral("DOS"), QStringLiteral("DOS"), clave));
  EXPECT_FALSE(
      ExisteBaseDeDatos(sesiontest::kServidor, QStringLiteral("DOS"), QStringLiteral("DOS"), QStringLiteral("DOS")));
  // The script with the password does not stay behind.
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("temp/CDB7.SQL"))));
}

TEST_F(Consola, UnLoginQueNoSeCreoConservaLaClaveGuardada) {
  Ejecuta(QString(), QStringLiteral("CREATE DATABASE DOS"));
  // An earlier password is stored first so that there is something to lose: storing the generated
  // one without a new login behind it would lock the database's sessions out.
  ASSERT_TRUE(session::GrabarPasswordBaseDatos(sesiontest::kServidor, QStringLiteral("DOS"), QStringLiteral("vieja")));
  testsupport::ScopedEnv temp("TEMP", dir.file(QStringLiteral("temp")));
  QDir().mkpath(dir.file(QStringLiteral("temp")));
  // 15247: the database's own login may not create logins.
  prompts->queueAnswer(plat::vbOK);
  // The main connection is still the VENTAS login here. The server refuses it, and the call
  // returns the password that remains valid instead of the generated one.
  EXPECT_EQ(RegistrarUsuario(QStringLiteral("DOS")), QStringLiteral("vieja"));
  EXPECT_EQ(session::PasswordBaseDatos(sesiontest::kServidor, QStringLiteral("DOS")), QStringLiteral("vieja"));
  EXPECT_TRUE(prompts->asked().back().text.startsWith(QStringLiteral("No se creo el login DOS")));

  // 15025: the login exists already; it keeps signing in with its password.
  data::DB_Dll& db = data::DBPrincipal();
  db.gCnn.Close();
  db.gUsuario = QStringLiteral("sa");
  db.gUserPassWord = sesiontest::kSa;
  db.OpenServerADODB(false, 3, QString(), false, false);
  ASSERT_TRUE(db.gOpenFlag);
  prompts->queueAnswer(plat::vbOK);
  EXPECT_EQ(RegistrarUsuario(sesiontest::kBase), sesiontest::kClaveBase);
  // The stored password must still be the one the server accepts, and the sign-in on the next line
  // confirms it against the server.
  EXPECT_EQ(session::PasswordBaseDatos(sesiontest::kServidor, sesiontest::kBase), sesiontest::kClaveBase);
  EXPECT_TRUE(ExisteBaseDeDatos(sesiontest::kServidor, sesiontest::kBase, sesiontest::kBase, sesiontest::kClaveBase));
  EXPECT_TRUE(prompts->asked().back().text.startsWith(QStringLiteral("No se creo el login VENTAS")));
}

// ... and the operator is told, and the log keeps it.
TEST_F(Consola, UnaClaveDeCorreoQueNoSePuedeCifrarNoBorraLaGuardada) {
  GrabarAjustes([] {
    AjustesBackup a;
    a.contrasenaGmail = QStringLiteral("secreta");
    return a;
  }());
  const QString guardada = ValorQX(QStringLiteral("ContrasenaGMAIL"));
  // Makes sure that there is a stored value to protect. If it were empty or absent, the comparison
  // after the failed save would prove nothing.
  ASSERT_TRUE(guardada != QStringLiteral("<sin fila>") && !guardada.isEmpty());
  {
    // A key that cannot be made: encoding fails.
    testsupport::ScopedEnv sinClave("ZQ_KEY_FILE", "/dev/null/clave.key");
    AjustesBackup otra;
    otra.contrasenaGmail = QStringLiteral("nueva");
    prompts->queueAnswer(plat::vbOK);
    GrabarAjustes(otra);
  }
  EXPECT_EQ(ValorQX(QStringLiteral("ContrasenaGMAIL")), guardada);
  ASSERT_FALSE(prompts->asked().empty());
  const QString aviso = prompts->asked().back().text;
  EXPECT_TRUE(aviso.startsWith(QStringLiteral("La nueva contraseña de la cuenta de correo (ContrasenaGMAIL) no se "
                                              "guardó: no se pudo cifrar (")))
      << aviso.toStdString();
  EXPECT_TRUE(aviso.contains(QStringLiteral("/dev/null/clave.key"))) << aviso.toStdString();
  QFile log(plat::tempFolder() + QStringLiteral("/QXERR.LOG"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The searched text stops just before the accented letter, so it matches whatever encoding the
  // log uses.
  EXPECT_TRUE(log.readAll().contains("(ContrasenaGMAIL) no se guard")) << "the line is in the error log";
}

TEST(ScriptLogin, LineasConNombreHostil) {
  // The name holds both special characters, because each is doubled in one context and left alone
  // in the other: as a string it is 'O''B]r', as an identifier [O'B]]r].
  const QStringList l = ScriptLogin(QStringLiteral("O'B]r"), QStringLiteral("p'w"));
  // The lines below are checked by position, so the count is fixed first. A line added to the
  // script moves every index after it.
  ASSERT_EQ(l.size(), 19);
  EXPECT_EQ(l[1], QStringLiteral("SET @BASE = 'O''B]r'\r"));
  EXPECT_EQ(l[2], QStringLiteral("USE [O'B]]r]\r"));
  // Name and password are escaped separately: p'w becomes 'p''w'. The name appears twice, as the
  // login and as its default database.
  EXPECT_EQ(l[3], QStringLiteral("EXEC sp_addlogin N'O''B]r', 'p''w', 'O''B]r'"));
  EXPECT_EQ(l[7], QStringLiteral("EXEC sp_addsrvrolemember N'O''B]r',  setupadmin"));
  EXPECT_EQ(l[11], QStringLiteral("EXEC sp_grantdbaccess @loginame = 'O''B]r' , @name_in_db ='O''B]r'"));
  EXPECT_EQ(l[18], QStringLiteral("EXEC sp_addrolemember N'db_securityadmin', N'O''B]r'"));
}

}  // namespace
