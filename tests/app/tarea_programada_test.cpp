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
#include "platform/marvik.h"
#include "standins/scheduler/programador.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <list>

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
  // environment but HOME and PATH, as a timer starts it.
  int CorreComoElTemporizador(const QString& nombreTarea, QString* salida) {
    const QString id = programador::IdTarea(nombreTarea);
    const QString servicio = QString::fromUtf8(dir.read(QStringLiteral("programador/unidades/") + id + ".service"));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\nExecStart=\"([^\"]+)\" --ejecutar \"([^\"]+)\"\n")).match(servicio);
    EXPECT_TRUE(m.hasMatch()) << servicio.toStdString();
    if (!m.hasMatch()) return -1;
    QProcess p;
    QProcessEnvironment vacio;
    vacio.insert(QStringLiteral("HOME"), dir.file(QStringLiteral("home")));
    vacio.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    p.setProcessEnvironment(vacio);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/env"),
            {QStringLiteral("-i"), QStringLiteral("HOME=") + dir.file("home"), QStringLiteral("PATH=/usr/bin:/bin"),
             m.captured(1), QStringLiteral("--ejecutar"), m.captured(2)});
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

}  // namespace
