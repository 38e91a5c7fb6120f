// Stored passwords that cannot be decoded say why in the error log.

#include "session/credenciales.h"

#include "platform/marvik.h"
#include "session/manejoerror.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include "platform/instalacion.h"

#include <QFile>
#include <QSettings>

namespace {

// Stores passwords with GrabarPasswordBaseDatos, reads them back with PasswordBaseDatos, and
// changes the key between the two to see how failures are reported. The encoded values live in the
// program's settings file and the key in a separate file named by ZQ_KEY_FILE, both under the
// temporary directory, so either can be altered alone. A failed read returns "" and leaves its
// reason in the error log.
class Credenciales : public ::testing::Test {
 protected:
  // Only the path is set; the key file does not exist until a first password is stored.
  void SetUp() override { clave.emplace("ZQ_KEY_FILE", dir.file("clave.key")); }
  void TearDown() override { clave.reset(); }
  // A log that cannot be opened counts as empty, which is how a test sees that nothing was
  // recorded.
  QByteArray Log() const {
    QFile f(session::RutaQxErrLog());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  testsupport::TempDir dir{true};
  std::optional<testsupport::ScopedEnv> clave;
};

TEST_F(Credenciales, UnValorQueLaClaveNoAbreSeRegistraConSuMotivo) {
  ASSERT_TRUE(session::GrabarPasswordBaseDatos("LOCALHOST", "DEMO", "s3creta"));
  ASSERT_EQ(session::PasswordBaseDatos("LOCALHOST", "DEMO"), "s3creta");
  EXPECT_TRUE(Log().isEmpty());

  // Another key of the right shape: the value no longer opens.
  dir.write("clave.key", QByteArray(32, 'k'));
  QFile::setPermissions(dir.file("clave.key"), QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "DEMO"), "");
  QByteArray log = Log();
  // The literal is split because a hexadecimal escape takes in every hex digit after it, and the
  // "a" that follows would become part of the character.
  EXPECT_TRUE(log.contains("No se puede descifrar la contrase\xF1"
                           "a guardada de DEMO en LOCALHOST"))
      << log.data();
  EXPECT_TRUE(log.contains("no corresponde a la clave")) << log.data();
  EXPECT_FALSE(log.contains("s3creta"));

  // No key at all: the log names the missing file, and no new key is made
  // while the settings hold values encoded with the old one.
  QFile::remove(dir.file("clave.key"));
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "DEMO"), "");
  log = Log();
  EXPECT_TRUE(log.contains("Falta el archivo de clave")) << log.data();
  QString por;
  EXPECT_FALSE(session::GrabarPasswordBaseDatos("LOCALHOST", "OTRA", "x", &por));
  // One value, DEMO's: the refused password for OTRA was not stored.
  EXPECT_TRUE(por.contains("1 valores cifrados")) << por.toStdString();
  // A new key could not open the value already stored, so the refusal must leave no key file
  // behind.
  EXPECT_FALSE(QFile::exists(dir.file("clave.key")));
  EXPECT_TRUE(Log().contains("no se crea una clave nueva"));
}

TEST_F(Credenciales, SinValoresCifradosLaPrimeraClaveSeCrea) {
  // A settings file that already exists does not prevent creating the key; what counts is whether
  // it holds encoded values.
  dir.write("program/ZQ_BACKUP.ini", "[Acceso]\r\nWebFabricante=http://x\r\n");
  EXPECT_TRUE(session::GrabarPasswordBaseDatos("LOCALHOST", "DEMO", "s3creta"));
  EXPECT_TRUE(QFile::exists(dir.file("clave.key")));
  EXPECT_EQ(session::PasswordBaseDatos("LOCALHOST", "DEMO"), "s3creta");
}

TEST_F(Credenciales, LosArchivosDeVersionesAnterioresSeLeenYSeConservan) {
  // Encoded with this test's own key, so the hand-written entry below can be decoded later.
  const QString codificado = plat::gLibFunciones().Encriptar("s3creta");
  {
    // As earlier versions wrote the file.
    QSettings ini(plat::RutaInstalacion(), QSettings::IniFormat);
    ini.beginWriteArray("Credenciales", 1);
    ini.setArrayIndex(0);
    ini.setValue("Servidor", "PC1\\SQL");
    ini.setValue("Base", "DEMO");
    ini.setValue("Password", codificado);
    ini.endArray();
  }
  const QByteArray antes = dir.read("program/ZQ_BACKUP.ini");
  EXPECT_EQ(session::PasswordBaseDatos("PC1\\SQL", "DEMO"), "s3creta");
  ASSERT_TRUE(session::GrabarPasswordBaseDatos("OTRO", "DEMO", "otra"));
  const QByteArray despues = dir.read("program/ZQ_BACKUP.ini");
  // Everything before the array's size must stay byte for byte. The comparison stops there because
  // adding an entry changes the count.
  EXPECT_TRUE(despues.startsWith(antes.left(antes.indexOf("size=")))) << despues.data();
  // The older entry has to survive the addition and still decode.
  EXPECT_EQ(session::PasswordBaseDatos("PC1\\SQL", "DEMO"), "s3creta");
  EXPECT_EQ(session::PasswordBaseDatos("OTRO", "DEMO"), "otra");
}

}  // namespace
