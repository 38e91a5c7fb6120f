// The file and drive utility class.

#include "engine/cfindfiles.h"

#include "platform/prompts.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/statvfs.h>

TEST(CFindFiles, DiskSpaceOfTheSystemDriveAndOfAFoldersVolume) {
  cFindFiles f;
  // Starting at -1 lets a later 0 or real figure prove that the call wrote the variable.
  double libre = -1, total = -1, libre2 = -1, total2 = -1;
  EXPECT_EQ(f.GetDiskFreeSpace("c:\\", &libre, &total), 0);
  // A bare letter must reach the same volume as "c:\\". Just the totals are compared, because free
  // space can move between the two calls.
  f.GetDiskFreeSpace("C", &libre2, &total2);
  struct statvfs raiz {};
  ASSERT_EQ(::statvfs("/", &raiz), 0);
  EXPECT_EQ(total, static_cast<double>(raiz.f_blocks) * static_cast<double>(raiz.f_frsize));
  EXPECT_EQ(total, total2);
  EXPECT_GT(libre, 0);
  EXPECT_LE(libre, total);
  // A letter that names no drive, and "C:" (completed to "C::\").
  for (const char* d : {"Q", "q:\\", "C:"}) {
    // Reset in each round, so the zeros below come from this call and not from the previous
    // letter.
    libre = total = -1;
    // The return value is 0 here just as for a good drive, so a caller tells an unknown drive by
    // its zero total.
    EXPECT_EQ(f.GetDiskFreeSpace(d, &libre, &total), 0);
    EXPECT_EQ(libre, 0) << d;
    EXPECT_EQ(total, 0) << d;
  }
  testsupport::TempDir dir;
  f.GetDiskFreeSpace(dir.path(), &libre, &total);
  struct statvfs vol {};
  ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &vol), 0);
  EXPECT_EQ(total, static_cast<double>(vol.f_blocks) * static_cast<double>(vol.f_frsize));
  // The volume's free bytes, not what is left to an unprivileged caller.
  EXPECT_GE(libre, static_cast<double>(vol.f_bavail) * static_cast<double>(vol.f_frsize));
}

TEST(CFindFiles, FirstCandidateEndsAFoldersSearchSubfoldersIncluded) {
  testsupport::TempDir dir;
  dir.write("a.txt", "aa");
  dir.write("sub/b.txt", "b");
  cFindFiles f;
  QStringList eventos;
  // The callback holds `eventos` by reference and must be set before Find, which calls it while
  // searching.
  f.GetFile = [&](const QString& r) { eventos << r; };
  QString encontrada;
  f.Find(dir.path(), "*.txt", "", 1, encontrada);
  EXPECT_EQ(f.ColFiles(), QStringList{dir.file("a.txt")});
  EXPECT_EQ(eventos, f.ColFiles());
  EXPECT_EQ(f.FilesCount(), 1);
  EXPECT_EQ(f.DirCount(), 1);
  // "aa" is 2 bytes; had sub/b.txt been taken too, the total would be 3.
  EXPECT_EQ(f.TotalSize(), 2);
  // Option 0 with an empty name adds nothing, though the path is found.
  f.Find(dir.path(), "*.txt", "", 0, encontrada);
  // The count drops from 1 to 0 because each Find starts its results afresh.
  EXPECT_EQ(f.FilesCount(), 0);
  EXPECT_EQ(encontrada, dir.file("a.txt"));
}

TEST(CFindFiles, ExtensionListIgnoresCaseAndBadNamesAreRefused) {
  testsupport::TempDir dir;
  dir.write("x/informe.DOC", "d");
  cFindFiles f;
  QString encontrada;
  // The list is split at ";" and stripped of "*.", keeping its case; "doc" still matches "DOC".
  // The root holds no candidate, so the search goes down into x.
  f.Find(dir.path(), "*.TXT;*.doc", "", 1, encontrada);
  EXPECT_EQ(f.ColFiles(), QStringList{dir.file("x/informe.DOC")});
  EXPECT_EQ(f.ColExtensions(), (QStringList{"TXT", "doc"}));
  plat::ScopedScriptedPrompter prompts;
  bool fin = false;
  f.EndSearch = [&] { fin = true; };
  // A name with a separator is refused with a message, yet EndSearch still fires, so whoever waits
  // for it is released.
  f.Find(dir.path(), "*.*", "a/b", 1, encontrada);
  EXPECT_TRUE(fin);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, "Error en nombre de archivo");
}

TEST(CFindFiles, SizeBoundsAndFormattedSizes) {
  testsupport::TempDir dir;
  QFile g(dir.file("g.bak"));
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  // 5 GiB does not fit in 32 bits: cut to them it would read as 1 GiB, fall under the 4 GiB
  // minimum and not be found.
  ASSERT_TRUE(g.resize(5LL << 30));
  g.close();
  cFindFiles f;
  f.setMinFileSize(4.0 * (1LL << 30));
  QString e;
  f.Find(dir.path(), "*.bak", "g", 0, e);
  EXPECT_EQ(f.TotalSize(), 5.0 * (1LL << 30));
  plat::ScopedScriptedPrompter prompts;
  f.setMaxFileSize(1);  // below the minimum: refused
  EXPECT_EQ(f.MaxFileSize(), 0);
  EXPECT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(f.GetFormatSize(1023), "1023 bytes");
  // 1536 / 1024 is 1.50; checking only both ends leaves the decimal separator to the locale.
  EXPECT_TRUE(f.GetFormatSize(1536).startsWith("1")) << f.GetFormatSize(1536).toStdString();
  EXPECT_TRUE(f.GetFormatSize(1536).endsWith("50 KB"));
  EXPECT_TRUE(f.GetFormatSize(5.0 * (1LL << 30)).endsWith("00 GB"));
}

TEST(CFindFiles, PathHelpers) {
  testsupport::TempDir dir;
  dir.write("a.tar.gz", "x");
  cFindFiles f;
  // A bare root does not count as existing, while a folder with a trailing slash does.
  EXPECT_FALSE(f.FileExist("C:\\"));
  EXPECT_FALSE(f.FileExist("/"));
  EXPECT_TRUE(f.FileExist(dir.path() + "/"));
  EXPECT_TRUE(f.FileExist(dir.file("a.tar.gz")));
  EXPECT_EQ(f.GetExtension(dir.file("a.tar.gz")), "gz");
  EXPECT_EQ(f.GetExtension("/x/sin"), "");
  EXPECT_TRUE(f.IsDirectory(dir.path()));
  EXPECT_EQ(f.GetDriveType("C"), "DRIVE_FIXED");
  EXPECT_EQ(f.GetDriveType("Q"), "DRIVE_NO_ROOT_DIR");
  EXPECT_FALSE(f.ColDrives().isEmpty());
  // The limit of 20 includes a terminator, which leaves 19 characters; folders are shortened and
  // the file name stays whole.
  const QString c = f.CompactPath("/muy/largo/camino/de/carpetas/archivo.txt", 20);
  EXPECT_LE(c.size(), 19);
  EXPECT_TRUE(c.endsWith("archivo.txt"));
  EXPECT_EQ(f.GetFileDateTime(dir.file("a.tar.gz"), 1).date(), QDate::currentDate());
  EXPECT_FALSE(f.GetFileDateTime(dir.file("falta"), 1).isValid());
}
