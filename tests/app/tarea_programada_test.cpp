// The daily backup from end to end: the console registers it (through the
// recording systemctl of the test support), then the registered definition
// runs as the system's scheduler starts it, with an empty environment
// ("env -i HOME=... PATH=..."), and backs up the same database.
//  - Under another program name: tarea.xml and TAREA.CMD through the batch
//    interpreter and the scheduler stand-in.
//  - Under the standard name: the task-runner row, read and started by the
//    runner stand-in's own daily task, which goes when the row is disabled.

#include "support/entorno.h"
#include "support/programador_grabador.h"
#include "support/session_fixture.h"

#include "console/tareas.h"
#include "console/textos.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "standins/scheduler/programador.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <list>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace {

class TareaProgramada : public sesiontest::BancoSesion {
 protected:
  void SetUp() override {
    // The key the installation's passwords are stored with: its own, so
    // the scheduled run can only find it through the installation.
    entorno_.emplace_back("ZQ_KEY_FILE", dir.file(QStringLiteral("clave/clave.key")));
    // The companion programs, as the demo's environment names them.
    entorno_.emplace_back("ZQ_CMD", ZQCMD_EXE);
    entorno_.emplace_back("ZQ_SQLCMD", ZQSQLCMD_EXE);
    entorno_.emplace_back("ZQ_RAR", ZQRAR_EXE);
    entorno_.emplace_back("ZQ_SCHTASKS", ZQSCHTASKS_EXE);
    entorno_.emplace_back("ZQ_ORDOVAN", ZQORDOVAN_EXE);
    BancoSesion::SetUp();
    if (HasFatalFailure()) return;
    // The program in its program folder, as an installation has it.
    ASSERT_TRUE(QFile::link(QStringLiteral(ZQ_BACKUP_EXE), dir.programFolder() + QStringLiteral("/ZQ_BACKUP")));
    programador.EnInstalacion(QStringLiteral("systemd"), QStringLiteral("usuario"));
    // What the unattended run backs up: VENTAS, ticked, into bck/.
    Config(sesiontest::kBase, plat::gLibSistema().NombrePC().toUpper() + QStringLiteral("_DESTINO_BCK"),
           QStringLiteral("DATOS"), dir.file(QStringLiteral("bck")));
    Ejecuta(session::NombreBaseEstadisticas(),
            QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio) VALUES "
                           "('BCK_BASES_VENTAS', 'DATOS', 'Si - VENTAS', 'Ser: LOCALHOST Base: VENTAS Con:  Alias: ', 0)"));
    QDir().mkpath(dir.file(QStringLiteral("home")));
  }
  void TearDown() override {
    BancoSesion::TearDown();
    entorno_.clear();
  }

  // The ExecStart of a registered service unit, run with an empty
  // environment but `entorno` ("NOMBRE=valor"; by default HOME and PATH, as
  // a user's timer starts it).
  int CorreComoElTemporizador(const QString& nombreTarea, QString* salida, QStringList entorno = {}) {
    if (entorno.isEmpty()) entorno = {QStringLiteral("HOME=") + dir.file("home"), QStringLiteral("PATH=/usr/bin:/bin")};
    const QString id = programador::IdTarea(nombreTarea);
    const QString servicio = QString::fromUtf8(dir.read(QStringLiteral("programador/unidades/") + id + ".service"));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\nExecStart=\"([^\"]+)\" --ejecutar \"([^\"]+)\"\n")).match(servicio);
    EXPECT_TRUE(m.hasMatch()) << servicio.toStdString();
    if (!m.hasMatch()) return -1;
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/env"), QStringList{QStringLiteral("-i")} + entorno +
                                                QStringList{m.captured(1), QStringLiteral("--ejecutar"), m.captured(2)});
    EXPECT_TRUE(p.waitForFinished(240000));
    *salida = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  // The backup the run left for VENTAS and the outcome it recorded.
  QStringList Respaldos() const {
    return QDir(dir.file(QStringLiteral("bck/VENTAS")))
        .entryList({QStringLiteral("*.BAK"), QStringLiteral("*.bak")}, QDir::Files);
  }
  QString Estado() {
    return Filas(sesiontest::kBase, QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'"))
        .value(0)
        .value(0);
  }

  testsupport::ProgramadorGrabador programador{dir, QStringLiteral("programador")};

 private:
  std::list<testsupport::ScopedEnv> entorno_;
};

TEST_F(TareaProgramada, ConOtroNombreLaTareaCorreSinEntornoYRespaldaLaMismaBase) {
  const QString proceso = dir.programFolder() + QStringLiteral("/ZQ_BACKUP.EXE ");
  const QString parametros = console::ParametrosTarea(sesiontest::kServidor, sesiontest::kBase).value();
  QDir().mkpath(dir.file(QStringLiteral("bck")));
  const console::ResultadoTarea r = console::CrearTareaWindows(dir.file(QStringLiteral("bck")), QStringLiteral("COPIA"),
                                                               proceso, parametros, QStringLiteral("3:00"), {});
  ASSERT_TRUE(r.registrada) << r.mensaje.toStdString();
  // A user timer without lingering: the operator is told how to keep it.
  EXPECT_TRUE(r.mensaje.contains(QStringLiteral("loginctl enable-linger"))) << r.mensaje.toStdString();
  EXPECT_TRUE(programador.Ordenes().contains(QStringLiteral("--user enable --now zq-backup-copia.timer")));

  QString salida;
  EXPECT_EQ(CorreComoElTemporizador(QStringLiteral("COPIA"), &salida), 0) << salida.toStdString();
  EXPECT_EQ(Estado(), QStringLiteral("OK")) << salida.toStdString();
  EXPECT_FALSE(Respaldos().isEmpty());
}

TEST_F(TareaProgramada, ConElNombreDelProgramaElEjecutorDeTareasArrancaLaFilaDebida) {
  for (const QString& lote : sesiontest::Lotes(QString::fromUtf8(testsupport::readSample("tareas_automaticas.sql"))))
    Ejecuta(sesiontest::kBase, lote);
  AbrePrincipal();
  data::gSesion().gEsAdministrador = true;
  prompts->queueAnswer(plat::vbOK);
  // Due at once: its hour today has come.
  ASSERT_TRUE(console::ProgramarTareaAutomatica(dir.programFolder() + QStringLiteral("/ZQ_BACKUP.EXE "),
                                                QStringLiteral("00:00"), true, QStringLiteral("BACKUP_DIARIO"), {})
                  .registrada)
      << prompts->asked().back().text.toStdString();
  EXPECT_TRUE(prompts->asked().back().text.contains(QStringLiteral("loginctl enable-linger")));

  QString salida;
  EXPECT_EQ(CorreComoElTemporizador(QStringLiteral("ORDOVAN_VENTAS"), &salida), 0) << salida.toStdString();
  EXPECT_EQ(Estado(), QStringLiteral("OK")) << salida.toStdString();
  EXPECT_FALSE(Respaldos().isEmpty());
  // Recorded: waiting for tomorrow, one run ended 0.
  const auto fila = Filas(sesiontest::kBase,
                          QStringLiteral("SELECT ESTADO, CONVERT(varchar(10), PROXIMAEJECUCION, 120) FROM "
                                         "TA_TAREAS_AUTOMATICAS WHERE CODIGO = 'BACKUP_DIARIO'"));
  ASSERT_EQ(fila.size(), 1);
  EXPECT_EQ(fila[0][0], QStringLiteral("ESPERANDO"));
  EXPECT_EQ(fila[0][1], QDate::currentDate().addDays(1).toString(Qt::ISODate));
  EXPECT_EQ(Filas(sesiontest::kBase, QStringLiteral("SELECT RESULTADO, CODIGOSALIDA FROM CONTROL_TAREAS_AUTOMATICAS")),
            (QList<QStringList>{{QStringLiteral("OK"), QStringLiteral("0")}}));

  // Disabled: the next pass removes the runner's task.
  Ejecuta(sesiontest::kBase, QStringLiteral("UPDATE TA_TAREAS_AUTOMATICAS SET HABILITADA = 0"));
  EXPECT_EQ(CorreComoElTemporizador(QStringLiteral("ORDOVAN_VENTAS"), &salida), 0) << salida.toStdString();
  EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("programador/unidades/zq-backup-ordovan_ventas.timer"))));
  EXPECT_TRUE(programador.Ordenes().contains(QStringLiteral("--user disable --now zq-backup-ordovan_ventas.timer")));
}

// Root with the default locations: no variable names the key, the embedded
// server or the temporary folder; they are where the console's home and
// temporary location put them. The task is a system one.
class TareaDelSistema : public TareaProgramada {
 protected:
  void SetUp() override {
    TareaProgramada::SetUp();
    if (HasFatalFailure()) return;
    const QString casa = dir.file(QStringLiteral("home"));
    const QString clave = casa + QStringLiteral("/.config/zq-backup/clave.key");
    QDir().mkpath(QFileInfo(clave).path());
    ASSERT_TRUE(QFile::copy(dir.file(QStringLiteral("clave/clave.key")), clave));
    const QString servidor = casa + QStringLiteral("/.local/share/zq-backup/sqlserver");
    QDir().mkpath(QFileInfo(servidor).path());
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("sqlserver")), servidor));
    QDir().mkpath(dir.file(QStringLiteral("tmp")));
    for (const auto& [nombre, valor] :
         std::initializer_list<std::pair<const char*, QString>>{{"HOME", casa},
                                                                {"TMPDIR", dir.file(QStringLiteral("tmp"))},
                                                                {"XDG_CONFIG_HOME", QString()},
                                                                {"XDG_DATA_HOME", QString()},
                                                                {"ZQ_KEY_FILE", QString()},
                                                                {"ZQ_SQLSERVER_DIR", QString()},
                                                                {"ZQ_TEMP_DIR", QString()}})
      sinUbicaciones_.emplace_back(nombre, valor);
    programador.EnInstalacion(QStringLiteral("systemd"), QStringLiteral("sistema"));
  }
  void TearDown() override {
    sinUbicaciones_.clear();
    TareaProgramada::TearDown();
  }

  console::ResultadoTarea CreaCopia() {
    QDir().mkpath(dir.file(QStringLiteral("bck")));
    return console::CrearTareaWindows(dir.file(QStringLiteral("bck")), QStringLiteral("COPIA"),
                                      dir.programFolder() + QStringLiteral("/ZQ_BACKUP.EXE "),
                                      console::ParametrosTarea(sesiontest::kServidor, sesiontest::kBase).value(),
                                      QStringLiteral("3:00"), {});
  }

 private:
  std::list<testsupport::ScopedEnv> sinUbicaciones_;
};

TEST_F(TareaDelSistema, ComoRootConLasUbicacionesPredeterminadasElServicioRespaldaSinHome) {
  const console::ResultadoTarea r = CreaCopia();
  ASSERT_TRUE(r.registrada) << r.mensaje.toStdString();
  EXPECT_TRUE(programador.Ordenes().contains(QStringLiteral("systemctl enable --now zq-backup-copia.timer")));
  // The unit says whose service it is and his home.
  const QString servicio = QString::fromUtf8(dir.read(QStringLiteral("programador/unidades/zq-backup-copia.service")));
  const passwd* pw = ::getpwuid(::getuid());
  ASSERT_TRUE(pw);
  EXPECT_TRUE(servicio.contains(QStringLiteral("\nUser=") + QString::fromLocal8Bit(pw->pw_name) + QLatin1Char('\n')))
      << servicio.toStdString();
  EXPECT_TRUE(
      servicio.contains(QStringLiteral("\nEnvironment=\"HOME=") + dir.file(QStringLiteral("home")) + QStringLiteral("\"\n")))
      << servicio.toStdString();

  // What systemd gives a system service that names nobody: no HOME.
  QString salida;
  EXPECT_EQ(CorreComoElTemporizador(QStringLiteral("COPIA"), &salida,
                                    {QStringLiteral("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")}),
            0)
      << salida.toStdString();
  EXPECT_EQ(Estado(), QStringLiteral("OK")) << salida.toStdString();
  EXPECT_FALSE(Respaldos().isEmpty());
  // The run had nothing to say: CerrarExe.CMD found no earlier copy, which
  // is no error, and Qt had a runtime folder.
  EXPECT_FALSE(salida.contains(QStringLiteral("no se encontró el proceso"))) << salida.toStdString();
  EXPECT_FALSE(salida.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << salida.toStdString();
  EXPECT_FALSE(salida.contains(QStringLiteral("ZQ_BACKUP:"))) << salida.toStdString();
  // Its error log is in the temporary folder the console had.
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::CarpetaTemporal), dir.file(QStringLiteral("tmp")));
}

// Root where neither systemd nor cron runs anything: the operator is told,
// and no task is left that nothing reads.
TEST_F(TareaDelSistema, ComoRootSinSystemdNiCronElOperadorRecibeElError) {
  const QString raiz = dir.file(QStringLiteral("raiz"));
  QDir().mkpath(raiz + QStringLiteral("/etc/cron.d"));
  QDir().mkpath(raiz + QStringLiteral("/usr/sbin"));
  programador.EnInstalacion(QStringLiteral("automatico"), QStringLiteral("sistema"));
  plat::GrabarValorInstalacion(QStringLiteral("Programador/Systemctl"), dir.file(QStringLiteral("no-hay/systemctl")));
  plat::GrabarValorInstalacion(QStringLiteral("Programador/CarpetaCron"), QString());
  plat::GrabarValorInstalacion(QStringLiteral("Programador/RaizSistema"), raiz);
  const console::ResultadoTarea r = CreaCopia();
  EXPECT_FALSE(r.registrada);
  EXPECT_TRUE(r.mensaje.contains(QStringLiteral("ERROR: no hay programador que ejecute la tarea")))
      << r.mensaje.toStdString();
  EXPECT_TRUE(r.mensaje.contains(QStringLiteral("apt-get install cron"))) << r.mensaje.toStdString();
  EXPECT_TRUE(QDir(raiz + QStringLiteral("/etc/cron.d")).isEmpty());
  EXPECT_TRUE(QDir(programador.tareas).entryList(QDir::Files).isEmpty());
}

// The runner's row changes only once its task is registered: a scheduler
// that fails leaves no enabled row at an hour nothing runs.
TEST_F(TareaProgramada, SiLaTareaDelEjecutorNoSeRegistraLaFilaQuedaComoEstaba) {
  for (const QString& lote : sesiontest::Lotes(QString::fromUtf8(testsupport::readSample("tareas_automaticas.sql"))))
    Ejecuta(sesiontest::kBase, lote);
  AbrePrincipal();
  data::gSesion().gEsAdministrador = true;
  const QString proceso = dir.programFolder() + QStringLiteral("/ZQ_BACKUP.EXE ");
  const QString systemctl = programador.systemctl;
  auto programa = [&](const QString& hora, bool falla) {
    plat::GrabarValorInstalacion(QStringLiteral("Programador/Systemctl"), falla ? QStringLiteral("/bin/false") : systemctl);
    prompts->queueAnswer(plat::vbOK);
    return console::ProgramarTareaAutomatica(proceso, hora, false, QStringLiteral("BACKUP_DIARIO"), {}).registrada;
  };
  auto fila = [&] {
    return Filas(sesiontest::kBase, QStringLiteral("SELECT HABILITADA, HORAEJECUCION FROM TA_TAREAS_AUTOMATICAS WHERE "
                                                   "CODIGO = 'BACKUP_DIARIO'"));
  };
  EXPECT_FALSE(programa(QStringLiteral("03:00"), true));
  EXPECT_TRUE(prompts->asked().back().text.startsWith(QStringLiteral("No se pudo programar el backup en Ordovan")));
  EXPECT_TRUE(fila().isEmpty());

  ASSERT_TRUE(programa(QStringLiteral("03:00"), false)) << prompts->asked().back().text.toStdString();
  const auto antes = fila();
  ASSERT_EQ(antes.size(), 1);
  EXPECT_EQ(antes[0][0], QStringLiteral("1"));
  EXPECT_FALSE(programa(QStringLiteral("05:00"), true));
  EXPECT_EQ(fila(), antes);
}

}  // namespace
