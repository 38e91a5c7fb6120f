// The sample installation that scripts/run.sh prepares: its set-up script
// on a fresh embedded server, run twice, and the program's unattended
// session start on the result.

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

struct Resultado {
  int codigo = -1;
  QString salida;
};

class InstalacionDeEjemplo : public ::testing::Test {
 protected:
  QProcessEnvironment Entorno() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZQ_PROGRAM_DIR", dir.file("program"));
    env.insert("ZQ_TEMP_DIR", dir.file("temp"));
    env.insert("ZQ_KEY_FILE", dir.file("clave.key"));
    env.insert("ZQ_SQLSERVER_DIR", dir.file("sqlserver"));
    env.insert("ZQ_SQLSERVER_SA_PASSWORD", "sa-de-ejemplo");
    env.insert("ZQ_INSTANCE_LOCK", dir.file("instance.lock"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }
  Resultado Ejecuta(const QString& programa, const QStringList& args, bool conClaveSa = true) const {
    QProcess p;
    QProcessEnvironment env = Entorno();
    if (!conClaveSa) env.remove("ZQ_SQLSERVER_SA_PASSWORD");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
  }
  Resultado Prepara() const {
    return Ejecuta(QStringLiteral(ZQ_SAMPLE_DIR "/provision.sh"),
                   {QStringLiteral(ZQSQLCMD_EXE), QStringLiteral(ZQCREDENCIAL_EXE), dir.file("logs")});
  }

  testsupport::TempDir dir;
};

TEST_F(InstalacionDeEjemplo, SePreparaDosVecesYElProgramaIniciaSesion) {
  const Resultado primera = Prepara();
  ASSERT_EQ(primera.codigo, 0) << primera.salida.toStdString();
  EXPECT_TRUE(primera.salida.contains("database QX_ESTADISTICAS: created")) << primera.salida.toStdString();
  EXPECT_TRUE(primera.salida.contains("database DEMO: created"));
  const QByteArray ini = dir.read("program/ZQ_BACKUP.ini");

  // Again: the databases stay, the logins get new passwords, stored again.
  const Resultado segunda = Prepara();
  ASSERT_EQ(segunda.codigo, 0) << segunda.salida.toStdString();
  EXPECT_TRUE(segunda.salida.contains("database DEMO: already there")) << segunda.salida.toStdString();
  EXPECT_NE(dir.read("program/ZQ_BACKUP.ini"), ini);

  // The program logs in with the stored credential, unattended; nothing is
  // ticked in the console's list, so it ends well. It does without the
  // server's administrator password, which only the set-up gets.
  const Resultado programa = Ejecuta(QStringLiteral(ZQ_BACKUP_EXE),
                                     {"@Server=LOCALHOST;", "@DbName=DEMO;", "@Usuario=DEMO;", "@ParametroAdicional=1;",
                                      "kest@"},
                                     false);
  EXPECT_EQ(programa.codigo, 0) << programa.salida.toStdString();

  // It reached the statistics database too: it stored its time-out there.
  const Resultado qx = Ejecuta(QStringLiteral(ZQSQLCMD_EXE), {"-E", "-b", "-d", "QX_ESTADISTICAS", "-Q",
                                                              "SELECT CLAVE FROM TA_CONFIGURACION WHERE CLAVE = 'TIMEOUT'"});
  EXPECT_EQ(qx.codigo, 0);
  EXPECT_TRUE(qx.salida.contains("(1 rows affected)")) << qx.salida.toStdString();
  // The demo can schedule through the task runner: its tables are there and
  // its user may enable automatic tasks.
  const Resultado tareas = Ejecuta(QStringLiteral(ZQSQLCMD_EXE),
                                   {"-E", "-b", "-d", "DEMO", "-Q",
                                    "SELECT 'LISTO' AS X FROM TA_USUARIOS WHERE NOMBRE = 'DEMO' AND Administrador = 1 "
                                    "AND OBJECT_ID('dbo.TA_TAREAS_AUTOMATICAS', 'U') IS NOT NULL AND "
                                    "OBJECT_ID('dbo.CONTROL_TAREAS_AUTOMATICAS', 'U') IS NOT NULL"});
  EXPECT_EQ(tareas.codigo, 0);
  EXPECT_TRUE(tareas.salida.contains("LISTO")) << tareas.salida.toStdString();
  // No password of the set-up (48 hex digits each) shows in its output or logs.
  const QRegularExpression clave(QStringLiteral("[0-9a-f]{48}"));
  for (const QString& texto :
       {primera.salida, segunda.salida, QString::fromUtf8(dir.read("logs/DEMO.log")),
        QString::fromUtf8(dir.read("logs/DEMO-login.log")), QString::fromUtf8(dir.read("logs/QX_ESTADISTICAS-login.log"))}) {
    EXPECT_FALSE(texto.contains(clave)) << texto.toStdString();
    EXPECT_FALSE(texto.contains("sa-de-ejemplo"));
  }
  EXPECT_FALSE(dir.read("logs/DEMO-login.log").isEmpty());
}

}  // namespace
