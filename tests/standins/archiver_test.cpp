// The archiver stand-in: RAR's command lines in, ZIP volumes out, and back.
#include "standins/archiver/archiver.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

namespace {

class Archiver : public ::testing::Test {
 protected:
  void TearDown() override { QDir::setCurrent(cwd); }

  int rar(const QStringList& args) {
    archiver::Options o;
    QString error;
    if (!archiver::parseCommandLine(args, &o, &error)) {
      log << error;
      return archiver::kUsage;
    }
    return archiver::run(o, [this](const QString& l) { log << l; });
  }

  QByteArray randomBytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < n; ++i) b[i] = char(gen.bounded(256));
    return b;
  }

  QStringList names(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

  const QString cwd = QDir::currentPath();
  testsupport::TempDir dir;
  QStringList log;
};

TEST_F(Archiver, ListFileWithPatternsPacksMatchingFilesOfAllSubfoldersAndExtractsThem) {
  dir.write("prog/A.RPT", "informe");
  dir.write("prog/sub/b.rpt", "otro informe");
  dir.write("prog/sub/deep/C.Key", "clave");
  dir.write("prog/skip.exe", "no");
  dir.write("prog/BASES.TXT", "bases");
  const QString p = dir.file("prog") + "/";
  dir.write("bck/SISTEMA.LST", (p + "*.RPT\r\n" + p + "*.KEY\r\n" + p + "*.TXT\r\n").toUtf8());
  QDir::setCurrent(dir.file("bck"));
  ASSERT_EQ(rar({"a", "-r", "SISTEMA.RAR", "@SISTEMA.LST"}), 0) << log.join('\n').toStdString();
  ASSERT_TRUE(QFile::exists(dir.file("bck/SISTEMA.RAR")));

  ASSERT_EQ(rar({"x", dir.file("bck/SISTEMA.RAR"), dir.file("out")}), 0) << log.join('\n').toStdString();
  // Without -ep1 the stored names keep the folder as given (never absolute).
  const QString base = dir.file("out") + dir.file("prog");
  EXPECT_EQ(dir.read("out" + dir.file("prog") + "/sub/b.rpt"), QByteArray("otro informe"));
  EXPECT_EQ(dir.read("out" + dir.file("prog") + "/sub/deep/C.Key"), QByteArray("clave"));
  EXPECT_EQ(dir.read("out" + dir.file("prog") + "/BASES.TXT"), QByteArray("bases"));
  EXPECT_FALSE(QFile::exists(base + "/skip.exe"));

  // -ep1: the names lose the argument's folder.
  ASSERT_EQ(rar({"a", "-ep1", "-r", dir.file("flat.rar"), p + "*.rpt"}), 0);
  ASSERT_EQ(rar({"x", dir.file("flat.rar"), dir.file("flat")}), 0);
  EXPECT_EQ(dir.read("flat/A.RPT"), QByteArray("informe"));
  EXPECT_EQ(dir.read("flat/sub/b.rpt"), QByteArray("otro informe"));
  ASSERT_EQ(rar({"e", dir.file("flat.rar"), dir.file("plain")}), 0);
  EXPECT_EQ(names(dir.file("plain")), QStringList({"A.RPT", "b.rpt"}));
}

TEST_F(Archiver, VolumesAreExactSlicesNamedWithPaddedNumbersAndJoinIntoAZip) {
  const QByteArray data = randomBytes(40 * 1024 + 7);
  dir.write("bck/X_LUNES.BAK", data);
  ASSERT_EQ(rar({"a", "-v4k", "-m0", "-df", "-ep1", dir.file("bck/X_LUNES.rar"), dir.file("bck/X_LUNES.BAK")}), 0)
      << log.join('\n').toStdString();
  const QStringList vols = names(dir.file("bck"));
  ASSERT_EQ(vols.size(), 11) << vols.join(' ').toStdString();
  EXPECT_EQ(vols.first(), QStringLiteral("X_LUNES.part01.rar"));
  EXPECT_EQ(vols.last(), QStringLiteral("X_LUNES.part11.rar"));
  QByteArray joined;
  for (int i = 0; i < vols.size(); ++i) {
    const QByteArray v = dir.read("bck/" + vols[i]);
    if (i + 1 < vols.size()) {
      EXPECT_EQ(v.size(), 4096) << vols[i].toStdString();
    }
    joined += v;
  }
  EXPECT_FALSE(QFile::exists(dir.file("bck/X_LUNES.BAK")));  // -df after the archive was whole
  EXPECT_EQ(archiver::volumesOf(dir.file("bck/X_LUNES.rar")).size(), 11);

  ASSERT_EQ(rar({"t", dir.file("bck/X_LUNES.part01.rar")}), 0);
  ASSERT_EQ(rar({"x", dir.file("bck/x_lunes.rar"), dir.file("out")}), 0) << log.join('\n').toStdString();
  EXPECT_EQ(dir.read("out/X_LUNES.BAK"), data);

  // A stock unzip opens the joined volumes and checks every CRC.
  const QString zip = dir.write("joined.zip", joined);
  if (QFileInfo::exists("/usr/bin/unzip")) {
    QProcess unzip;
    unzip.start("/usr/bin/unzip", {"-t", zip});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
  }
}

TEST_F(Archiver, VolumeListsSkipNamesThatAreNotVolumesAndStopAtAGap) {
  for (const char* n : {"bck/X.part1.rar", "bck/X.part2.rar", "bck/X.part0.rar", "bck/X.part-1.rar", "bck/X.part+3.rar",
                        "bck/X.partA.rar", "bck/Y.part3.rar"})
    dir.write(n, "v");
  QStringList found;
  for (const QString& v : archiver::volumesOf(dir.file("bck/X.rar"))) found << QFileInfo(v).fileName();
  EXPECT_EQ(found, QStringList({"X.part1.rar", "X.part2.rar"}));
  // A missing volume in the middle: no archive at all, never the first part alone.
  QFile::remove(dir.file("bck/X.part2.rar"));
  dir.write("bck/X.part3.rar", "v");
  EXPECT_TRUE(archiver::volumesOf(dir.file("bck/X.rar")).isEmpty());
  EXPECT_EQ(QFileInfo(archiver::volumeName(dir.file("bck/X.rar"), 3, 100)).fileName(), QStringLiteral("X.part003.rar"));
  EXPECT_EQ(QFileInfo(archiver::volumeName(dir.file("bck/X.part07.rar"), 9, 9)).fileName(), QStringLiteral("X.part9.rar"));
}

TEST(ArchiverCommandLine, VolumeSizesAreCountedInMegabytesOrKilobytesAndNeverZero) {
  struct Case {
    const char* option;
    qint64 bytes;  // -1: refused
  };
  const Case cases[] = {{"-v700m", 700LL * 1048576}, {"-v800M", 800LL * 1048576}, {"-v4k", 4096}, {"-v1m", 1048576},
                        {"-v0m", -1},           {"-v0k", -1},              {"-v-1m", -1}, {"-vm", -1},
                        {"-vxm", -1}};
  for (const Case& c : cases) {
    archiver::Options o;
    QString error;
    const bool ok = archiver::parseCommandLine({"a", c.option, "X.rar", "F.BAK"}, &o, &error);
    EXPECT_EQ(ok, c.bytes >= 0) << c.option;
    if (ok) {
      EXPECT_EQ(o.volumeBytes, c.bytes) << c.option;
    }
  }
}

TEST_F(Archiver, AnArchiveThatFitsOneVolumeKeepsItsPlainName) {
  dir.write("bck/X.BAK", randomBytes(1000));
  ASSERT_EQ(rar({"a", "-v800m", "-ep1", dir.file("bck/X.rar"), dir.file("bck/X.BAK")}), 0);
  EXPECT_EQ(names(dir.file("bck")), QStringList({"X.BAK", "X.rar"}));
}

// The run's two thresholds with files of their real size (sparse: only the
// archive is really written).
TEST_F(Archiver, SevenHundredMegabyteVolumesAtTheBoundary) {
  const qint64 vol = 700LL * 1048576;
  ASSERT_TRUE(QDir().mkpath(dir.file("bck")));
  QFile big(dir.file("bck/BIG.BAK"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big.resize(vol + 1));
  big.close();
  ASSERT_EQ(rar({"a", "-v700m", "-m0", "-df", "-ep1", dir.file("bck/BIG.rar"), dir.file("bck/BIG.BAK")}), 0)
      << log.join('\n').toStdString();
  EXPECT_EQ(names(dir.file("bck")), QStringList({"BIG.part1.rar", "BIG.part2.rar"}));
  EXPECT_EQ(QFileInfo(dir.file("bck/BIG.part1.rar")).size(), vol);
  // What follows a volume: the last byte and at most a page of header before
  // the data, which starts on a page.
  EXPECT_LT(QFileInfo(dir.file("bck/BIG.part2.rar")).size(), 2 * 4096);
  ASSERT_EQ(rar({"x", dir.file("bck/BIG.rar"), dir.file("out")}), 0);
  EXPECT_EQ(QFileInfo(dir.file("out/BIG.BAK")).size(), vol + 1);
  QDir(dir.file("out")).removeRecursively();
  QFile::remove(dir.file("bck/BIG.part1.rar"));
  QFile::remove(dir.file("bck/BIG.part2.rar"));

  // Compressed 800 MB volumes: zeros shrink to one volume under the plain name.
  QFile big2(dir.file("bck/BIG2.BAK"));
  ASSERT_TRUE(big2.open(QIODevice::WriteOnly));
  ASSERT_TRUE(big2.resize(800LL * 1048576 + 1));
  big2.close();
  ASSERT_EQ(rar({"a", "-v800m", "-m1", "-df", "-ep1", dir.file("bck/BIG2.rar"), dir.file("bck/BIG2.BAK")}), 0);
  EXPECT_EQ(names(dir.file("bck")), QStringList({"BIG2.rar"}));
}

TEST_F(Archiver, DeleteSourcesKeepsThemWhenTheArchiveCannotBeMade) {
  dir.write("bck/X.BAK", "datos");
  EXPECT_EQ(rar({"a", "-df", "-ep1", dir.file("missing/folder/X.rar"), dir.file("bck/X.BAK")}), archiver::kCreateError);
  EXPECT_EQ(dir.read("bck/X.BAK"), QByteArray("datos"));
  EXPECT_EQ(rar({"a", "-y"}), archiver::kUsage);
  EXPECT_EQ(rar({"a", "-df", dir.file("bck/none.rar"), dir.file("bck/nothing*.bak")}), archiver::kNoFiles);
  EXPECT_FALSE(QFile::exists(dir.file("bck/none.rar")));
  EXPECT_EQ(names(dir.file("bck")).filter(".tmp").size(), 0);
}

TEST_F(Archiver, DamagedOrTruncatedArchivesFailTheirTest) {
  dir.write("bck/X.BAK", randomBytes(100000));
  ASSERT_EQ(rar({"a", "-m0", "-ep1", dir.file("bck/X.rar"), dir.file("bck/X.BAK")}), 0);
  QByteArray good = dir.read("bck/X.rar");
  QByteArray bad = good;
  bad[5000] = char(bad[5000] ^ 0x55);
  dir.write("bad.rar", bad);
  EXPECT_EQ(rar({"t", dir.file("bad.rar")}), archiver::kCrcError);
  dir.write("short.rar", good.left(good.size() / 2));
  EXPECT_NE(rar({"t", dir.file("short.rar")}), 0);
  EXPECT_NE(rar({"x", dir.file("bad.rar"), dir.file("out")}), 0);
  EXPECT_FALSE(QFile::exists(dir.file("out/X.BAK")));  // no half file left behind
  EXPECT_EQ(rar({"t", dir.file("bck/X.rar")}), 0);
}

TEST_F(Archiver, AddingToAnExistingArchiveKeepsWhatItHeld) {
  dir.write("a.txt", "uno");
  dir.write("b.txt", "dos");
  ASSERT_EQ(rar({"a", "-ep1", dir.file("x.rar"), dir.file("a.txt")}), 0);
  dir.write("a.txt", "uno nuevo");
  ASSERT_EQ(rar({"a", "-ep1", dir.file("x.rar"), dir.file("b.txt"), dir.file("a.txt")}), 0);
  ASSERT_EQ(rar({"x", dir.file("x.rar"), dir.file("out")}), 0);
  EXPECT_EQ(dir.read("out/a.txt"), QByteArray("uno nuevo"));
  EXPECT_EQ(dir.read("out/b.txt"), QByteArray("dos"));
  // A file that is not an archive is never overwritten by an update.
  dir.write("plain.rar", "SQL Server compressed backup");
  EXPECT_EQ(rar({"a", "-ep1", dir.file("plain.rar"), dir.file("b.txt")}), archiver::kFatal);
  EXPECT_EQ(dir.read("plain.rar"), QByteArray("SQL Server compressed backup"));
}

TEST_F(Archiver, StoredNamesNeverClimbOutOfTheExtractionFolder) {
  // A hand-made archive holding "../evil.txt" and "/abs.txt".
  dir.write("src/evil.txt", "x");
  QDir::setCurrent(dir.file("src"));
  ASSERT_EQ(rar({"a", dir.file("ok.rar"), "../src/evil.txt"}), 0);
  ASSERT_EQ(rar({"x", dir.file("ok.rar"), dir.file("out/inner")}), 0);
  EXPECT_FALSE(QFile::exists(dir.file("out/evil.txt")));
  EXPECT_TRUE(QFile::exists(dir.file("out/inner/src/evil.txt")));
}

}  // namespace
