/*
 * Looks up files on a case-sensitive disk the way a case-insensitive one would answer. Each test
 * fills a fresh temporary folder with chosen spellings, folders and links, then checks which real
 * path comes back; an empty string means nothing suitable was found. Lookups for reading need an
 * existing entry, while lookups for writing fall back to the spelling given. The wildcard table at
 * the end checks pattern matching on its own, without touching the disk.
 */
#include "platform/filefinder.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace plat;

class FileFinder : public ::testing::Test {
 protected:
  testsupport::TempDir tmp;
  // Creates the folder, with its parents if needed, and returns its full path.
  QString dir(const QString& name) {
    QDir().mkpath(tmp.file(name));
    return tmp.file(name);
  }
};

TEST_F(FileFinder, ExactSpellingWinsOverOtherCase) {
  tmp.write("Bases.txt", "a");
  tmp.write("BASES.TXT", "b");
  EXPECT_EQ(findFile(tmp.path(), "BASES.TXT"), tmp.file("BASES.TXT"));
  EXPECT_EQ(findFile(tmp.path(), "Bases.txt"), tmp.file("Bases.txt"));
  // Neither spelling given: a stable pick (code-unit order, upper case first).
  EXPECT_EQ(findFile(tmp.path(), "bases.txt"), tmp.file("BASES.TXT"));
}

TEST_F(FileFinder, FindsOtherCaseAndSkipsFoldersAndDanglingLinks) {
  // A folder, and a dangling link, with the name looked for; the file
  // differs in case.
  dir("rar.exe");
  // The target is never created, so this link dangles. Its name is exactly the one looked up below
  // as "RAR.exe", which shows that an exact spelling wins only if it leads to a real file.
  ASSERT_TRUE(QFile::link(tmp.file("nowhere"), tmp.file("RAR.exe")));
  tmp.write("Rar.EXE", "x");
  EXPECT_EQ(findFile(tmp.path(), "rar.exe"), tmp.file("Rar.EXE"));
  EXPECT_EQ(findFile(tmp.path(), "RAR.exe"), tmp.file("Rar.EXE"));
  EXPECT_EQ(findFolder(tmp.path(), "RAR.EXE"), tmp.file("rar.exe"));
  // A link to a file is followed.
  ASSERT_TRUE(QFile::link(tmp.file("Rar.EXE"), tmp.file("link.exe")));
  EXPECT_EQ(findFile(tmp.path(), "LINK.EXE"), tmp.file("link.exe"));
}

TEST_F(FileFinder, MissingAndBadNames) {
  tmp.write("a.txt", "x");
  EXPECT_TRUE(findFile(tmp.path(), "b.txt").isEmpty());
  EXPECT_TRUE(findFile(tmp.path(), "").isEmpty());
  EXPECT_TRUE(findFile(tmp.path(), "..").isEmpty());
  EXPECT_TRUE(findFile(tmp.file("none"), "a.txt").isEmpty());
  EXPECT_TRUE(findFile(tmp.path(), "sub/a.txt").isEmpty());
}

TEST_F(FileFinder, PathResolvesEveryComponent) {
  tmp.write("Program/SQL/TareasAutomaticas.sql", "x");
  EXPECT_EQ(findFilePath(tmp.path() + "/program/sql/tareasautomaticas.SQL"), tmp.file("Program/SQL/TareasAutomaticas.sql"));
  // Backslashes as written by the suite on Windows.
  EXPECT_EQ(findFilePath(tmp.path() + "/PROGRAM\\Sql\\TAREASAUTOMATICAS.sql"),
            tmp.file("Program/SQL/TareasAutomaticas.sql"));
  // The trailing slash is dropped from the result, but the root, checked below, must keep its only
  // slash.
  EXPECT_EQ(findFolderPath(tmp.path() + "/program/sql/"), tmp.file("Program/SQL"));
  EXPECT_TRUE(findFilePath(tmp.path() + "/program/other/TareasAutomaticas.sql").isEmpty());
  EXPECT_TRUE(findFilePath(tmp.path() + "/program/sql").isEmpty());  // a folder, not a file
  EXPECT_EQ(findFolderPath("/"), QStringLiteral("/"));
}

TEST_F(FileFinder, WritingKeepsExactSpellingOrReusesExistingFile) {
  dir("Backup");
  // New file: the folder found without regard to case, the name as given.
  EXPECT_EQ(pathForWriting(tmp.path() + "/BACKUP", "BCKDB.SQL"), tmp.file("Backup/BCKDB.SQL"));
  // Existing file in another case: that file is rewritten.
  tmp.write("Backup/bckdb.sql", "old");
  EXPECT_EQ(pathForWriting(tmp.path() + "/backup", "BCKDB.SQL"), tmp.file("Backup/bckdb.sql"));
  EXPECT_EQ(resolveForWriting(tmp.path() + "/BACKUP/BckDb.Sql"), tmp.file("Backup/bckdb.sql"));
  EXPECT_EQ(resolveForWriting(tmp.path() + "/BACKUP/New.TXT"), tmp.file("Backup/New.TXT"));
  // A missing folder stays as given, so the write reports it.
  EXPECT_EQ(pathForWriting(tmp.path() + "/Nope", "x.txt"), tmp.path() + "/Nope/x.txt");
}

TEST_F(FileFinder, ListingsSortedWithoutRegardToCase) {
  // "A.rpt" and "a.RPT" are equal without regard to case, so their fixed order in the results also
  // checks the tie-break. The folder and the dangling link match "*.rpt" too, yet must stay out of
  // a listing of files.
  for (const char* n : {"b.RPT", "A.rpt", "c.txt", "a.RPT", "noext"}) tmp.write(n, "x");
  dir("D.rpt");
  ASSERT_TRUE(QFile::link(tmp.file("gone"), tmp.file("e.rpt")));
  EXPECT_EQ(listFolder(tmp.path(), "*.rpt"), (QStringList{"A.rpt", "a.RPT", "b.RPT"}));
  EXPECT_EQ(listFolder(tmp.path(), "*.*"), (QStringList{"A.rpt", "a.RPT", "b.RPT", "c.txt", "noext"}));
  EXPECT_EQ(listFolder(tmp.path(), "*", ListKinds::Folders), QStringList{"D.rpt"});
  // Folders are sorted in among the files: "D.rpt" comes after "b.RPT" because case is ignored,
  // whereas code-unit order would put it before "a.RPT".
  EXPECT_EQ(listFolder(tmp.path(), "?.RPT", ListKinds::FilesAndFolders), (QStringList{"A.rpt", "a.RPT", "b.RPT", "D.rpt"}));
  EXPECT_TRUE(listFolder(tmp.file("missing")).isEmpty());
}

TEST(Wildcard, Table) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // A pattern must cover the whole name: "*.rar" fails on "x.rar.bak". In "aXbXc" the two stars of
  // "a*b*c" each take an "X"; "aXbX" fails because no "c" is left for the end. "*.*" also accepts
  // a name without a dot.
  const Case cases[] = {
      {"x.RAR", "*.rar", true},
      {"x.rar.bak", "*.rar", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"noext", "*.*", true},
      {"a.b.c", "*.c", true},
      {"SISTEMA.RAR", "sis*.r*", true},
      {"", "*", true},
      {"a", "", false},
      {"aXbXc", "a*b*c", true},
      {"aXbX", "a*b*c", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchesWildcard(QString::fromLatin1(c.name), QString::fromLatin1(c.pattern)), c.match)
        << c.name << " " << c.pattern;
}
