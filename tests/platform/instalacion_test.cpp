#include "platform/instalacion.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>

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
