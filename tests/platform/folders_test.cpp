/*
 * Checks where the program and temporary folders are placed. The program folder comes from an
 * environment variable, without its trailing slash, or else is the executable's own folder. The
 * temporary folder must be private to its owner, and that is enforced again on each call, not just
 * when it is created.
 */
#include "platform/folders.h"

#include "support/entorno.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Uses lstat so that a link is judged itself rather than its target, and keeps only the permission
// bits.
mode_t modeOf(const QString& path) {
  struct stat st {};
  lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(Folders, ProgramFolderFollowsEnvironment) {
  testsupport::TempDir tmp(true);
  EXPECT_EQ(plat::programFolder(), tmp.programFolder());
  testsupport::ScopedEnv otra("ZQ_PROGRAM_DIR", tmp.path() + "/x/");
  EXPECT_EQ(plat::programFolder(), tmp.path() + "/x");
}

TEST(Folders, ProgramFolderDefaultsToExecutableFolder) {
  testsupport::ScopedEnv ninguna("ZQ_PROGRAM_DIR", QByteArray());
  EXPECT_EQ(plat::programFolder(), QCoreApplication::applicationDirPath());
}

TEST(Folders, TempFolderIsPrivate) {
  testsupport::TempDir tmp(true);
  const QString t = plat::tempFolder();
  ASSERT_FALSE(t.isEmpty());
  EXPECT_TRUE(t.startsWith(tmp.tempFolder()));
  EXPECT_EQ(modeOf(t), 0700u);
}

TEST(Folders, TempFolderTightensLooseMode) {
  testsupport::TempDir tmp(true);
  const QString t = plat::tempFolder();
  chmod(QFile::encodeName(t).constData(), 0777);
  EXPECT_EQ(plat::tempFolder(), t);
  EXPECT_EQ(modeOf(t), 0700u);
}

TEST(Folders, PlantedLinkIsNotUsed) {
  testsupport::TempDir tmp(true);
  // The first call reveals the name that will be used; removing that folder frees the name for the
  // link.
  const QString expected = plat::tempFolder();
  QDir(expected).removeRecursively();
  // Someone plants a link under the expected name, pointing elsewhere.
  QDir().mkpath(tmp.file("elsewhere"));
  ASSERT_TRUE(QFile::link(tmp.file("elsewhere"), expected));
  const QString t = plat::tempFolder();
  EXPECT_NE(t, expected);
  EXPECT_FALSE(QFileInfo(t).isSymLink());
  EXPECT_EQ(modeOf(t), 0700u);
}
