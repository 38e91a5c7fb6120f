// The installation helper that stores a database's SQL password: what it
// writes is what the session start reads back.

#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "session/credenciales.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

class Credencial : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("ZQ_KEY_FILE", QFile::encodeName(dir.file("clave.key"))); }
  void TearDown() override { qunsetenv("ZQ_KEY_FILE"); }

  int Graba(const QStringList& args, const QByteArray& entrada, QString* err = nullptr) {
    QProcess p;
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());  // program folder and key of the test
    p.start(QStringLiteral(ZQCREDENCIAL_EXE), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    p.write(entrada);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    const QByteArray salida = p.readAllStandardOutput() + p.readAllStandardError();
    EXPECT_FALSE(salida.contains("s3creta")) << salida.toStdString();
    if (err) *err = QString::fromUtf8(salida);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  testsupport::TempDir dir{true};
};

TEST_F(Credencial, LaClaveGrabadaEsLaQueLeeElInicioDeSesion) {
  ASSERT_EQ(Graba({"LOCALHOST", "DEMO"}, "s3creta-1\n"), 0);
  ASSERT_EQ(Graba({"LOCALHOST", "OTRA"}, "otra\r\n"), 0);
  // Storing again replaces the entry of that server and database.
  ASSERT_EQ(Graba({"LOCALHOST", "DEMO"}, "s3creta-2\n"), 0);
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "DEMO"), "s3creta-2");
  EXPECT_EQ(session::PasswordBaseDatos("localhost", "demo"), "s3creta-2");
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "OTRA"), "otra");
  // Never stored in the clear.
  const QByteArray ini = dir.read("program/ZQ_BACKUP.ini");
  EXPECT_FALSE(ini.isEmpty());
  EXPECT_FALSE(ini.contains("s3creta"));
}

TEST_F(Credencial, SinClaveOArgumentosNoGrabaNada) {
  QString err;
  EXPECT_EQ(Graba({"LOCALHOST", "DEMO"}, "", &err), 1);
  EXPECT_TRUE(err.contains("no password")) << err.toStdString();
  EXPECT_EQ(Graba({"LOCALHOST"}, "s3creta\n"), 1);
  EXPECT_EQ(Graba({"LOCALHOST", " "}, "s3creta\n"), 1);
  EXPECT_FALSE(QFile::exists(dir.file("program/ZQ_BACKUP.ini")));
}

}  // namespace

namespace {

TEST_F(Credencial, AjusteDeInstalacionCodificadoSalvoEnClaro) {
  ASSERT_EQ(Graba({"--ajuste", "Entrega/ApiKeyCore"}, "clave-api-1\n"), 0);
  ASSERT_EQ(Graba({"--ajuste", "Entrega/UsuarioPorDefecto", "--claro"}, "demo\n"), 0);
  const QByteArray ini = dir.read("program/ZQ_BACKUP.ini");
  EXPECT_FALSE(ini.contains("clave-api-1"));
  EXPECT_TRUE(ini.contains("UsuarioPorDefecto=demo"));
  const QString codificada = plat::ValorInstalacion(QStringLiteral("Entrega/ApiKeyCore")).toString();
  EXPECT_EQ(plat::gLibFunciones().Desencriptar(codificada).value_or(QString()), QStringLiteral("clave-api-1"));
  EXPECT_EQ(Graba({"--ajuste", "Entrega/X", "--otra"}, "v\n"), 1);
}

}  // namespace
