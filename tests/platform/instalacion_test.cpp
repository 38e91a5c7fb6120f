#include "platform/instalacion.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/folders.h"
#include "platform/marvik.h"

#include <unistd.h>

TEST(Instalacion, MissingFileGivesTheDefaultAndIsWrittenWithItsOwnSpelling) {
  testsupport::TempDir tmp(true);
  EXPECT_EQ(plat::RutaInstalacion(), tmp.programFolder() + "/ZQ_BACKUP.ini");
  EXPECT_EQ(plat::ValorInstalacion("Acceso/WebFabricante", "por defecto").toString(), "por defecto");
  EXPECT_FALSE(plat::ValorInstalacion("Acceso/WebFabricante").isValid());
  QDir().mkpath(tmp.programFolder());
  ASSERT_TRUE(plat::GrabarValorInstalacion("Script/ClaveDesbloqueo", "abcd@"));
  EXPECT_EQ(QDir(tmp.programFolder()).entryList(QDir::Files), QStringList{"ZQ_BACKUP.ini"});
  EXPECT_EQ(plat::ValorInstalacion("Script/ClaveDesbloqueo").toString(), "abcd@");
}

TEST(Instalacion, FileInAnotherLetterCaseIsReadAndWrittenInPlace) {
  testsupport::TempDir tmp(true);
  tmp.write("program/zq_backup.INI", "[Acceso]\r\nWebFabricante=http://intranet.local\r\n");
  EXPECT_EQ(plat::RutaInstalacion(), tmp.programFolder() + "/zq_backup.INI");
  EXPECT_EQ(plat::ValorInstalacion("Acceso/WebFabricante").toString(), "http://intranet.local");
  ASSERT_TRUE(plat::GrabarValorInstalacion("Script/ClaveDesbloqueo", "abcd@"));
  EXPECT_EQ(QDir(tmp.programFolder()).entryList(QDir::Files), QStringList{"zq_backup.INI"});
  EXPECT_EQ(plat::ValorInstalacion("Acceso/WebFabricante").toString(), "http://intranet.local");
  EXPECT_EQ(plat::ValorInstalacion("Script/ClaveDesbloqueo").toString(), "abcd@");
}

namespace {
// Puts the variables back as they were.
class Entorno {
 public:
  explicit Entorno(std::initializer_list<const char*> nombres) {
    for (const char* n : nombres) antes_.append({n, qEnvironmentVariableIsSet(n), qgetenv(n)});
  }
  ~Entorno() {
    for (const auto& a : antes_)
      if (a.habia) qputenv(a.nombre, a.valor); else qunsetenv(a.nombre);
  }

 private:
  struct Antes {
    const char* nombre;
    bool habia;
    QByteArray valor;
  };
  QList<Antes> antes_;
};
}  // namespace

TEST(Instalacion, LasUbicacionesSonAjustesQueElEntornoSoloSobrescribe) {
  testsupport::TempDir tmp(true);
  Entorno entorno{"ZQ_SQLSERVER_DIR", "ZQ_SQLSERVER_ODBC_DRIVER", "ZQ_KEY_FILE"};
  qunsetenv("ZQ_SQLSERVER_DIR");
  qunsetenv("ZQ_SQLSERVER_ODBC_DRIVER");
  qunsetenv("ZQ_KEY_FILE");
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor), QString());
  ASSERT_TRUE(plat::GrabarValorInstalacion("Servidor/CarpetaEmbebido", "datos/sqlserver"));
  ASSERT_TRUE(plat::GrabarValorInstalacion("Servidor/DriverODBC", "FreeTDS"));
  // A relative path is the program folder's.
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor), tmp.programFolder() + "/datos/sqlserver");
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::DriverOdbc), "FreeTDS");
  qputenv("ZQ_SQLSERVER_DIR", "/otro/servidor");
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor), "/otro/servidor");
  // The key comes from the settings too.
  ASSERT_TRUE(plat::GrabarValorInstalacion("Instalacion/ArchivoClave", tmp.file("k/clave.key")));
  EXPECT_EQ(plat::passwordKeyFile(), tmp.file("k/clave.key"));
}

TEST(Instalacion, FijarGuardaLoQueHoyDaElEntorno) {
  testsupport::TempDir tmp(true);
  Entorno entorno{"ZQ_KEY_FILE", "ZQ_SQLSERVER_ODBC_DRIVER", "ZQ_ODBC_DSN", "ZQ_TEMP_DIR"};
  qunsetenv("ZQ_ODBC_DSN");
  // ZQ_TEMP_DIR points at the test's folder (TempDir); the others are set here.
  qputenv("ZQ_KEY_FILE", QFile::encodeName(tmp.file("clave.key")));
  qputenv("ZQ_SQLSERVER_ODBC_DRIVER", "FreeTDS");
  ASSERT_TRUE(plat::FijarUbicacionesInstalacion());
  qunsetenv("ZQ_KEY_FILE");
  qunsetenv("ZQ_SQLSERVER_ODBC_DRIVER");
  qunsetenv("ZQ_TEMP_DIR");
  EXPECT_EQ(plat::ValorInstalacion("Instalacion/ArchivoClave").toString(), tmp.file("clave.key"));
  EXPECT_EQ(plat::ValorInstalacion("Servidor/DriverODBC").toString(), "FreeTDS");
  // Without the environment the same installation is found.
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::DriverOdbc), "FreeTDS");
  EXPECT_EQ(plat::passwordKeyFile(), tmp.file("clave.key"));
  EXPECT_EQ(plat::tempFolder(), tmp.tempFolder() + QStringLiteral("/zq-backup-%1").arg(getuid()));
  const QString ini = QString::fromUtf8(tmp.read("program/ZQ_BACKUP.ini"));
  EXPECT_FALSE(ini.contains("OrigenODBC"));  // not set, not written
}
