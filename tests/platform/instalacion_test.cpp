/*
 * Checks the installation's settings file in the program folder and the locations kept in it. A
 * location is taken from its environment variable if set, otherwise from the file.
 * FijarUbicacionesInstalacion copies the locations in force into the file, so that a later process
 * with a different environment finds the same installation. The tests therefore follow one
 * pattern: set the environment, store, take the environment away, and read again. Guards declared
 * after TempDir override the variables it sets, so their order matters.
 */
#include "platform/instalacion.h"

#include "support/entorno.h"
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
  // The default is returned, not stored: the next call, without one, still gets an invalid value.
  EXPECT_EQ(plat::ValorInstalacion("Acceso/WebFabricante", "por defecto").toString(), "por defecto");
  EXPECT_FALSE(plat::ValorInstalacion("Acceso/WebFabricante").isValid());
  QDir().mkpath(tmp.programFolder());
  ASSERT_TRUE(plat::GrabarValorInstalacion("Script/ClaveDesbloqueo", "abcd@"));
  // The listing must match exactly, so a second spelling or a leftover temporary file would fail
  // here too.
  EXPECT_EQ(QDir(tmp.programFolder()).entryList(QDir::Files), QStringList{"ZQ_BACKUP.ini"});
  EXPECT_EQ(plat::ValorInstalacion("Script/ClaveDesbloqueo").toString(), "abcd@");
}

TEST(Instalacion, FileInAnotherLetterCaseIsReadAndWrittenInPlace) {
  testsupport::TempDir tmp(true);
  tmp.write("program/zq_backup.INI", "[Acceso]\r\nWebFabricante=http://intranet.local\r\n");
  EXPECT_EQ(plat::RutaInstalacion(), tmp.programFolder() + "/zq_backup.INI");
  EXPECT_EQ(plat::ValorInstalacion("Acceso/WebFabricante").toString(), "http://intranet.local");
  ASSERT_TRUE(plat::GrabarValorInstalacion("Script/ClaveDesbloqueo", "abcd@"));
  // Still a single file under its old name: writing must find it as reading does, or the new key
  // would land in a second file and the address would be lost from view.
  EXPECT_EQ(QDir(tmp.programFolder()).entryList(QDir::Files), QStringList{"zq_backup.INI"});
  EXPECT_EQ(plat::ValorInstalacion("Acceso/WebFabricante").toString(), "http://intranet.local");
  EXPECT_EQ(plat::ValorInstalacion("Script/ClaveDesbloqueo").toString(), "abcd@");
}

TEST(Instalacion, LasUbicacionesSonAjustesQueElEntornoSoloSobrescribe) {
  testsupport::TempDir tmp(true);
  // A null value unsets the variable for the guard's lifetime, so settings on the machine running
  // the tests can't leak in.
  testsupport::ScopedEnv sinServidor("ZQ_SQLSERVER_DIR", nullptr), sinDriver("ZQ_SQLSERVER_ODBC_DRIVER", nullptr),
      sinClave("ZQ_KEY_FILE", nullptr);
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor), QString());
  ASSERT_TRUE(plat::GrabarValorInstalacion("Servidor/CarpetaEmbebido", "datos/sqlserver"));
  ASSERT_TRUE(plat::GrabarValorInstalacion("Servidor/DriverODBC", "FreeTDS"));
  // A relative path is the program folder's.
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor), tmp.programFolder() + "/datos/sqlserver");
  // The driver is a name, not a path, so it comes back as stored, without the program folder in
  // front.
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::DriverOdbc), "FreeTDS");
  {
    // The variable wins only while this guard lives, and the stored setting is not changed.
    testsupport::ScopedEnv otro("ZQ_SQLSERVER_DIR", "/otro/servidor");
    EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor), "/otro/servidor");
  }
  // The key comes from the settings too.
  ASSERT_TRUE(plat::GrabarValorInstalacion("Instalacion/ArchivoClave", tmp.file("k/clave.key")));
  EXPECT_EQ(plat::passwordKeyFile(), tmp.file("k/clave.key"));
}

TEST(Instalacion, FijarGuardaLoQueHoyDaElEntorno) {
  testsupport::TempDir tmp(true);
  // Unset so that the last check, that no "OrigenODBC" entry is written, does not depend on the
  // machine.
  testsupport::ScopedEnv sinOrigen("ZQ_ODBC_DSN", nullptr);
  {
    // ZQ_TEMP_DIR points at the test's folder (TempDir); the others are set here.
    testsupport::ScopedEnv clave("ZQ_KEY_FILE", tmp.file("clave.key"));
    testsupport::ScopedEnv driver("ZQ_SQLSERVER_ODBC_DRIVER", "FreeTDS");
    ASSERT_TRUE(plat::FijarUbicacionesInstalacion());
  }
  // With the variables gone, the values below can come only from the file.
  testsupport::ScopedEnv sinClave("ZQ_KEY_FILE", nullptr), sinDriver("ZQ_SQLSERVER_ODBC_DRIVER", nullptr),
      sinTemporal("ZQ_TEMP_DIR", nullptr);
  EXPECT_EQ(plat::ValorInstalacion("Instalacion/ArchivoClave").toString(), tmp.file("clave.key"));
  EXPECT_EQ(plat::ValorInstalacion("Servidor/DriverODBC").toString(), "FreeTDS");
  // Without the environment the same installation is found.
  EXPECT_EQ(plat::UbicacionInstalacion(plat::Ubicacion::DriverOdbc), "FreeTDS");
  EXPECT_EQ(plat::passwordKeyFile(), tmp.file("clave.key"));
  // The setting holds the parent folder; the subfolder per user is added on each use. For user id
  // 1000 the result ends in "/zq-backup-1000".
  EXPECT_EQ(plat::tempFolder(), tmp.tempFolder() + QStringLiteral("/zq-backup-%1").arg(getuid()));
  const QString ini = QString::fromUtf8(tmp.read("program/ZQ_BACKUP.ini"));
  EXPECT_FALSE(ini.contains("OrigenODBC"));  // not set, not written
}

// A scheduled run may have another home, or none: the key, the temporary
// folder and the embedded server's folder are written as this process finds
// them, defaults included; the server's only while it is the one in use.
TEST(Instalacion, FijarGuardaTambienLasUbicacionesPredeterminadas) {
  testsupport::TempDir tmp(true);
  const QString casa = tmp.file("casa");
  QDir().mkpath(tmp.file("tmp"));
  // Must come after tmp, whose own ZQ_TEMP_DIR is unset here so that TMPDIR decides. With the XDG
  // variables unset as well, the key and server defaults fall under HOME, in ".config" and
  // ".local/share".
  testsupport::ScopedEnvs entorno{{"HOME", QFile::encodeName(casa)},
                                  {"TMPDIR", QFile::encodeName(tmp.file("tmp"))},
                                  {"XDG_CONFIG_HOME", QByteArray()},
                                  {"XDG_DATA_HOME", QByteArray()},
                                  {"ZQ_KEY_FILE", QByteArray()},
                                  {"ZQ_TEMP_DIR", QByteArray()},
                                  {"ZQ_SQLSERVER_DIR", QByteArray()},
                                  {"ZQ_ODBC_DSN", QByteArray()},
                                  {"ZQ_SQLSERVER_ODBC_DRIVER", QByteArray()}};
  ASSERT_TRUE(plat::FijarUbicacionesInstalacion());
  EXPECT_EQ(plat::ValorInstalacion("Instalacion/ArchivoClave").toString(), casa + "/.config/zq-backup/clave.key");
  EXPECT_EQ(plat::ValorInstalacion("Instalacion/CarpetaTemporal").toString(), tmp.file("tmp"));
  EXPECT_EQ(plat::ValorInstalacion("Servidor/CarpetaEmbebido").toString(), casa + "/.local/share/zq-backup/sqlserver");
  {
    // Another home finds the same installation.
    testsupport::ScopedEnvs otra{{"HOME", QByteArray("/")}, {"TMPDIR", QByteArray()}};
    EXPECT_EQ(plat::passwordKeyFile(), casa + "/.config/zq-backup/clave.key");
    EXPECT_EQ(plat::UbicacionEfectiva(plat::Ubicacion::CarpetaServidor), casa + "/.local/share/zq-backup/sqlserver");
  }

  // Through ODBC, the embedded server's folder is none of its business.
  testsupport::TempDir otraInstalacion(true);
  testsupport::ScopedEnv driver("ZQ_SQLSERVER_ODBC_DRIVER", "FreeTDS");
  ASSERT_TRUE(plat::FijarUbicacionesInstalacion());
  // Invalid means that no entry was written, not that an empty one was: with a driver set, the
  // embedded server is not the one in use.
  EXPECT_FALSE(plat::ValorInstalacion("Servidor/CarpetaEmbebido").isValid());
  EXPECT_EQ(plat::ValorInstalacion("Servidor/DriverODBC").toString(), "FreeTDS");
}
