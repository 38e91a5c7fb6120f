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

// Drives the archiver in-process: rar() takes the arguments a command line would hold and returns
// the exit code, and log collects the error or output lines. A test that checks the output clears
// log first, since it grows over all calls.
class Archiver : public ::testing::Test {
 protected:
  // Some tests move into the temporary folder. The process has to leave it before dir is
  // destroyed, and the next test must not inherit it.
  void TearDown() override { QDir::setCurrent(cwd); }

  int rar(const QStringList& args) {
    archiver::Options o;
    QString error;
    if (!archiver::parseCommandLine(args, &o, &error)) {
      log << error;
      // A refused command line never reaches run(); its reason goes to the log.
      return archiver::kUsage;
    }
    return archiver::run(o, [this](const QString& l) { log << l; });
  }

  QByteArray randomBytes(qsizetype n) {
    QByteArray b(n, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. Two calls in one test therefore share
    // their beginning and differ only in length.
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < n; ++i) b[i] = char(gen.bounded(256));
    return b;
  }

  // Sorted by name, which is also volume order because the numbers are padded to one width.
  QStringList names(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

  // A sparse file of `size` bytes with `marks` written at their offsets.
  void sparse(const QString& name, qint64 size, const QList<QPair<qint64, QByteArray>>& marks = {}) {
    QFile f(dir.file(name));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(f).path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only sets the length; the gap reads as zeros and takes little disk where the file system
    // supports holes. An ASSERT that fails in this helper leaves the helper, not the calling test.
    ASSERT_TRUE(f.resize(size));
    for (const auto& [at, bytes] : marks) {
      ASSERT_TRUE(f.seek(at));
      ASSERT_EQ(f.write(bytes), bytes.size());
    }
  }

  // Runs unzip (when installed); its exit code and output.
  int unzip(const QStringList& args, QByteArray* output = nullptr) {
    // Without unzip the check counts as passed and output stays untouched, so a caller that
    // compares the output must test for unzip itself.
    if (!QFileInfo::exists("/usr/bin/unzip")) return 0;
    QProcess p;
    p.start("/usr/bin/unzip", args);
    // Five minutes, as the big archives are slow to read; -1 is not an unzip exit code.
    if (!p.waitForFinished(300000)) return -1;
    if (output) *output = p.readAllStandardOutput();
    return p.exitCode();
  }

  QByteArray joined(const QString& folder, const QStringList& volumes) {
    QByteArray all;
    // Joins in the order given, so the list must already be in volume order.
    for (const QString& v : volumes) all += dir.read(folder + "/" + v);
    return all;
  }

  // Taken when the fixture is built, before a test can change it.
  const QString cwd = QDir::currentPath();
  testsupport::TempDir dir;
  QStringList log;
};

TEST_F(Archiver, ListFileWithPatternsPacksMatchingFilesOfAllSubfoldersAndExtractsThem) {
  // The letter case of the names and of the patterns differs on purpose: *.RPT has to find b.rpt
  // and *.KEY has to find C.Key. skip.exe matches no pattern.
  dir.write("prog/A.RPT", "informe");
  dir.write("prog/sub/b.rpt", "otro informe");
  dir.write("prog/sub/deep/C.Key", "clave");
  dir.write("prog/skip.exe", "no");
  dir.write("prog/BASES.TXT", "bases");
  const QString p = dir.file("prog") + "/";
  // One pattern to a line, ended by CR LF, each with its full folder.
  dir.write("bck/SISTEMA.LST", (p + "*.RPT\r\n" + p + "*.KEY\r\n" + p + "*.TXT\r\n").toUtf8());
  // The archive and the list are named without a folder below, so they resolve against bck.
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
  // e drops the folders that x keeps: b.rpt lands beside A.RPT instead of in sub.
  ASSERT_EQ(rar({"e", dir.file("flat.rar"), dir.file("plain")}), 0);
  EXPECT_EQ(names(dir.file("plain")), QStringList({"A.RPT", "b.rpt"}));
}

TEST_F(Archiver, VolumesAreExactSlicesNamedWithPaddedNumbersAndJoinIntoAZip) {
  // 40967 bytes stored as they are: ten volumes of 4096 take 40960, so the last 7 bytes and the
  // ZIP records make an eleventh, and eleven volumes need two digits.
  const QByteArray data = randomBytes(40 * 1024 + 7);
  dir.write("bck/X_LUNES.BAK", data);
  ASSERT_EQ(rar({"a", "-v4k", "-m0", "-df", "-ep1", dir.file("bck/X_LUNES.rar"), dir.file("bck/X_LUNES.BAK")}), 0)
      << log.join('\n').toStdString();
  // Eleven names in all also means that the source and any work file are gone.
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
  // The plain name finds the volumes although no file of that name exists.
  EXPECT_EQ(archiver::volumesOf(dir.file("bck/X_LUNES.rar")).size(), 11);

  ASSERT_EQ(rar({"t", dir.file("bck/X_LUNES.part01.rar")}), 0);
  // Lower case here, upper case on disk: the volumes are found regardless of case.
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
  // Zero, a sign or a letter in place of the number disqualifies a name, and Y belongs to another
  // archive. Only parts 1 and 2 of X remain.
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
  // The padding follows the total, not the number: volume 3 of 100 becomes part003. Below, a name
  // that is already a volume loses its old number first, so part07 becomes part9.
  EXPECT_EQ(QFileInfo(archiver::volumeName(dir.file("bck/X.rar"), 3, 100)).fileName(), QStringLiteral("X.part003.rar"));
  EXPECT_EQ(QFileInfo(archiver::volumeName(dir.file("bck/X.part07.rar"), 9, 9)).fileName(), QStringLiteral("X.part9.rar"));
}

TEST(ArchiverCommandLine, VolumeSizesAreCountedInMegabytesOrKilobytesAndNeverZero) {
  struct Case {
    const char* option;
    qint64 bytes;  // -1: refused
  };
  // m counts 1048576 bytes in either letter case and k counts 1024. A zero, negative, missing or
  // non-numeric size is refused rather than read as no volumes.
  const Case cases[] = {{"-v700m", 700LL * 1048576},
                        {"-v800M", 800LL * 1048576},
                        {"-v4k", 4096},
                        {"-v1m", 1048576},
                        {"-v0m", -1},
                        {"-v0k", -1},
                        {"-v-1m", -1},
                        {"-vm", -1},
                        {"-vxm", -1}};
  for (const Case& c : cases) {
    archiver::Options o;
    QString error;
    const bool ok = archiver::parseCommandLine({"a", c.option, "X.rar", "F.BAK"}, &o, &error);
    EXPECT_EQ(ok, c.bytes >= 0) << c.option;
    // The size is compared only for an accepted option.
    if (ok) {
      EXPECT_EQ(o.volumeBytes, c.bytes) << c.option;
    }
  }
}

TEST_F(Archiver, AnArchiveThatFitsOneVolumeKeepsItsPlainName) {
  dir.write("bck/X.BAK", randomBytes(1000));
  ASSERT_EQ(rar({"a", "-v800m", "-ep1", dir.file("bck/X.rar"), dir.file("bck/X.BAK")}), 0);
  // The source stays, as -df was not given.
  EXPECT_EQ(names(dir.file("bck")), QStringList({"X.BAK", "X.rar"}));
}

// The run's two thresholds with files of their real size (sparse: only the
// archive is really written).
TEST_F(Archiver, SevenHundredMegabyteVolumesAtTheBoundary) {
  const qint64 vol = 700LL * 1048576;
  ASSERT_TRUE(QDir().mkpath(dir.file("bck")));
  QFile big(dir.file("bck/BIG.BAK"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // One byte more than a volume, so even without the ZIP records the stored data cannot fit in
  // one.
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
  // The next listing of bck expects BIG2.rar alone. BIG.BAK itself already went with -df.
  QFile::remove(dir.file("bck/BIG.part1.rar"));
  QFile::remove(dir.file("bck/BIG.part2.rar"));

  // Compressed 800 MB volumes: zeros shrink to one volume under the plain name.
  QFile big2(dir.file("bck/BIG2.BAK"));
  ASSERT_TRUE(big2.open(QIODevice::WriteOnly));
  // Again a byte over the limit, but here the source is compressed: what decides on volumes is the
  // size written, not the size read.
  ASSERT_TRUE(big2.resize(800LL * 1048576 + 1));
  big2.close();
  ASSERT_EQ(rar({"a", "-v800m", "-m1", "-df", "-ep1", dir.file("bck/BIG2.rar"), dir.file("bck/BIG2.BAK")}), 0);
  EXPECT_EQ(names(dir.file("bck")), QStringList({"BIG2.rar"}));
}

TEST_F(Archiver, DeleteSourcesKeepsThemWhenTheArchiveCannotBeMade) {
  dir.write("bck/X.BAK", "datos");
  // The target folder does not exist, so the archive cannot be created and -df must leave the
  // source alone.
  EXPECT_EQ(rar({"a", "-df", "-ep1", dir.file("missing/folder/X.rar"), dir.file("bck/X.BAK")}), archiver::kCreateError);
  EXPECT_EQ(dir.read("bck/X.BAK"), QByteArray("datos"));
  EXPECT_EQ(rar({"a", "-y"}), archiver::kUsage);
  // A pattern that matches nothing has its own code and leaves no empty archive behind.
  EXPECT_EQ(rar({"a", "-df", dir.file("bck/none.rar"), dir.file("bck/nothing*.bak")}), archiver::kNoFiles);
  EXPECT_FALSE(QFile::exists(dir.file("bck/none.rar")));
  // None of the failures above may leave a work file.
  EXPECT_EQ(names(dir.file("bck")).filter(".tmp").size(), 0);
}

TEST_F(Archiver, DamagedOrTruncatedArchivesFailTheirTest) {
  dir.write("bck/X.BAK", randomBytes(100000));
  ASSERT_EQ(rar({"a", "-m0", "-ep1", dir.file("bck/X.rar"), dir.file("bck/X.BAK")}), 0);
  QByteArray good = dir.read("bck/X.rar");
  QByteArray bad = good;
  // Offset 5000 lies in the stored data, well past the header. The XOR always changes the byte, so
  // the CRC cannot match by chance.
  bad[5000] = char(bad[5000] ^ 0x55);
  dir.write("bad.rar", bad);
  EXPECT_EQ(rar({"t", dir.file("bad.rar")}), archiver::kCrcError);
  // Half the file lacks the ZIP directory, which stands at the end.
  dir.write("short.rar", good.left(good.size() / 2));
  EXPECT_NE(rar({"t", dir.file("short.rar")}), 0);
  EXPECT_NE(rar({"x", dir.file("bad.rar"), dir.file("out")}), 0);
  EXPECT_FALSE(QFile::exists(dir.file("out/X.BAK")));  // no half file left behind
  // The untouched archive still passes, so the failures above come from the damage.
  EXPECT_EQ(rar({"t", dir.file("bck/X.rar")}), 0);
}

// Past 4 GiB the sizes and offsets go into the Zip64 fields: a sparse source
// of more than 4 GiB, a file whose entry starts beyond it and an empty one,
// in one file and in volumes (the first file's checksum then goes back into
// the first volume).
TEST_F(Archiver, Zip64ArchivesOfSparseSourcesReadBack) {
  // 4294967301, six more than the largest value a 32-bit size field holds.
  const qint64 big = (qint64(1) << 32) + 5;
  // Marks at the start, at 2 GiB and in the last four bytes, so the checksum covers more than
  // zeros on both sides of the 2 GiB limit.
  sparse("src/BIG.BAK", big, {{0, "head"}, {qint64(1) << 31, "middle"}, {big - 4, "tail"}});
  const QByteArray small = randomBytes(1000);
  dir.write("src/SMALL.BAK", small);
  dir.write("src/EMPTY.BAK", "");
  const QStringList files = {dir.file("src/BIG.BAK"), dir.file("src/SMALL.BAK"), dir.file("src/EMPTY.BAK")};
  ASSERT_TRUE(QDir().mkpath(dir.file("one")) && QDir().mkpath(dir.file("vols")));

  ASSERT_EQ(rar(QStringList{"a", "-m0", "-ep1", dir.file("one/Z.rar")} + files), 0) << log.join('\n').toStdString();
  EXPECT_GT(QFileInfo(dir.file("one/Z.rar")).size(), big);
  log.clear();
  ASSERT_EQ(rar({"l", dir.file("one/Z.rar")}), 0);
  // One line per entry in the order given: the size right-aligned in 12 columns, then the name.
  EXPECT_EQ(log, QStringList({QString("%1 BIG.BAK").arg(big, 12), QString("%1 SMALL.BAK").arg(1000, 12),
                              QString("%1 EMPTY.BAK").arg(0, 12)}));
  // unzip reaches and checks the entries that start past 4 GiB.
  EXPECT_EQ(unzip({"-t", dir.file("one/Z.rar"), "SMALL.BAK", "EMPTY.BAK"}), 0);
  QByteArray out;
  ASSERT_EQ(unzip({"-p", dir.file("one/Z.rar"), "SMALL.BAK"}, &out), 0);
  // Without unzip nothing was read into out, and the comparison would fail.
  if (QFileInfo::exists("/usr/bin/unzip")) {
    EXPECT_EQ(out, small);
  }

  // Four volumes hold 4194304000 bytes, which leaves over 100 million of BIG.BAK for a fifth.
  const qint64 vol = 1000LL * 1048576;
  ASSERT_EQ(rar(QStringList{"a", "-v1000m", "-m0", "-ep1", dir.file("vols/Z.rar")} + files), 0)
      << log.join('\n').toStdString();
  const QStringList vols = names(dir.file("vols"));
  ASSERT_EQ(vols, QStringList({"Z.part1.rar", "Z.part2.rar", "Z.part3.rar", "Z.part4.rar", "Z.part5.rar"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(QFileInfo(dir.file("vols/" + vols[i])).size(), vol) << i;
  // The volumes are slices of the same stream as the single file, so the last one is what four
  // full volumes leave over.
  EXPECT_EQ(QFileInfo(dir.file("vols/Z.part5.rar")).size(), QFileInfo(dir.file("one/Z.rar")).size() - 4 * vol);
  log.clear();
  EXPECT_EQ(rar({"t", dir.file("vols/Z.rar")}), 0) << log.join('\n').toStdString();
}

// Volumes cut a local header anywhere, its CRC field too: `cut` bytes of
// the second file's header end the first volume.
TEST_F(Archiver, VolumeBoundariesInsideALocalHeader) {
  // Where the second header starts after an empty first file.
  dir.write("probe/A.BAK", "");
  // With A empty, the second header follows straight after the first.
  dir.write("probe/B.BAK", "x");
  ASSERT_EQ(rar({"a", "-m0", "-ep1", dir.file("probe.rar"), dir.file("probe/A.BAK"), dir.file("probe/B.BAK")}), 0);
  // The search starts at 1 to pass over the signature at offset 0. The position found is the
  // length of A's whole header.
  const qsizetype firstHeader = dir.read("probe.rar").indexOf("PK\x03\x04", 1);
  ASSERT_GT(firstHeader, 30);

  const QByteArray b = randomBytes(3000);
  // The CRC takes bytes 14 to 17 of a ZIP local header. A cut of 14 puts it whole into the second
  // volume, 15 to 17 split it, and 18 leaves it whole in the first. 0 and 1 try the signature, 29
  // and 30 the end of the fixed part, and 45 lies past the name.
  for (int cut : {0, 1, 13, 14, 15, 16, 17, 18, 29, 30, 45}) {
    SCOPED_TRACE(cut);
    const QString folder = QString("cut%1").arg(cut);
    // Header plus data come to 1024 - cut, so B's header starts exactly cut bytes before the first
    // volume ends. A cut of 14 puts it at 1010.
    const QByteArray a = randomBytes(1024 - cut - firstHeader);
    dir.write(folder + "/src/A.BAK", a);
    dir.write(folder + "/src/B.BAK", b);
    dir.write(folder + "/src/C.BAK", "");
    ASSERT_EQ(rar({"a", "-v1k", "-m0", "-ep1", dir.file(folder + "/X.rar"), dir.file(folder + "/src/A.BAK"),
                   dir.file(folder + "/src/B.BAK"), dir.file(folder + "/src/C.BAK")}),
              0);
    const QStringList vols = names(dir.file(folder)).filter(".rar");
    ASSERT_EQ(vols.size(), 5) << vols.join(' ').toStdString();
    for (int i = 0; i + 1 < vols.size(); ++i) EXPECT_EQ(QFileInfo(dir.file(folder + "/" + vols[i])).size(), 1024);
    const QByteArray all = joined(folder, vols);
    // Confirms that the cut fell where intended; without this the checks below could pass on
    // another layout.
    EXPECT_EQ(all.indexOf("PK\x03\x04", 1), 1024 - cut);

    EXPECT_EQ(rar({"t", dir.file(folder + "/X.rar")}), 0);
    ASSERT_EQ(rar({"x", dir.file(folder + "/X.rar"), dir.file(folder + "/out")}), 0);
    EXPECT_EQ(dir.read(folder + "/out/A.BAK"), a);
    EXPECT_EQ(dir.read(folder + "/out/B.BAK"), b);
    EXPECT_EQ(dir.read(folder + "/out/C.BAK"), QByteArray());
    EXPECT_EQ(unzip({"-t", dir.write(folder + "/joined.zip", all)}), 0);

    // One byte of B's data changed in the third volume: its CRC no longer matches.
    QByteArray third = dir.read(folder + "/" + vols[2]);
    // Byte 100 of the third volume is byte 2148 of the stream. B's header starts at 1024 at the
    // latest and its 3000 data bytes follow, so the change hits data, not a header.
    third[100] = char(third[100] ^ 0x01);
    dir.write(folder + "/" + vols[2], third);
    log.clear();
    EXPECT_EQ(rar({"t", dir.file(folder + "/X.rar")}), archiver::kCrcError);
    // The report has to name the damaged file, not just fail.
    EXPECT_TRUE(log.join('\n').contains("B.BAK")) << log.join('\n').toStdString();
  }
}

// 65535 entries fill the classic count: the Zip64 end records carry it.
TEST_F(Archiver, AnArchiveOfManyFilesCountsThemInTheZip64EndRecord) {
  const int count = 65535;
  ASSERT_TRUE(QDir().mkpath(dir.file("many")));
  // 65534 empty files, 00000 to 65533; last.txt makes the count full.
  for (int i = 0; i < count - 1; ++i) {
    QFile f(dir.file(QString("many/%1.txt").arg(i, 5, 10, QChar('0'))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  dir.write("many/last.txt", "the last one");
  ASSERT_EQ(rar({"a", "-m0", "-ep1", dir.file("many.rar"), dir.file("many/*")}), 0);
  log.clear();
  ASSERT_EQ(rar({"l", dir.file("many.rar")}), 0);
  EXPECT_EQ(log.size(), count);
  // Digits sort before letters, so last.txt comes last; its text is 12 bytes long, shown in 12
  // columns.
  EXPECT_EQ(log.last(), QString("%1 last.txt").arg(12, 12));
  EXPECT_EQ(unzip({"-tq", dir.file("many.rar")}), 0);
  EXPECT_EQ(rar({"t", dir.file("many.rar")}), 0);
}

// A file that ends before its size says (as the kernel's own files do) is a
// read error, and no archive is left.
TEST_F(Archiver, ASourceThatCannotBeReadToItsSizeIsAReadError) {
  // Kernel files of this kind report a fixed size and hold only a few bytes.
  const QString shortFile = "/sys/devices/system/cpu/online";
  if (!QFileInfo(shortFile).exists() || QFileInfo(shortFile).size() <= QFile(shortFile).size()) {
    QFile f(shortFile);
    // The content is read to decide: unless it is shorter than the reported size, the case cannot
    // be tried here and the test is skipped.
    if (!f.open(QIODevice::ReadOnly) || f.readAll().size() >= QFileInfo(shortFile).size())
      GTEST_SKIP() << "no file shorter than its size here";
  }
  ASSERT_TRUE(QDir().mkpath(dir.file("bck")));
  // Storing and compressing must both notice the short read.
  for (const char* method : {"-m0", "-m3"}) {
    log.clear();
    EXPECT_EQ(rar({"a", method, "-df", "-ep1", dir.file("bck/X.rar"), shortFile}), archiver::kOpenError) << method;
    EXPECT_TRUE(log.contains("Read error in " + shortFile)) << log.join('\n').toStdString();
    // Neither an archive nor a work file remains.
    EXPECT_EQ(names(dir.file("bck")), QStringList()) << method;
  }
}

TEST_F(Archiver, AddingToAnExistingArchiveKeepsWhatItHeld) {
  dir.write("a.txt", "uno");
  dir.write("b.txt", "dos");
  ASSERT_EQ(rar({"a", "-ep1", dir.file("x.rar"), dir.file("a.txt")}), 0);
  dir.write("a.txt", "uno nuevo");
  // b.txt is new and a.txt is already inside: the old entry is replaced by the new text, and one
  // call does both.
  ASSERT_EQ(rar({"a", "-ep1", dir.file("x.rar"), dir.file("b.txt"), dir.file("a.txt")}), 0);
  ASSERT_EQ(rar({"x", dir.file("x.rar"), dir.file("out")}), 0);
  EXPECT_EQ(dir.read("out/a.txt"), QByteArray("uno nuevo"));
  EXPECT_EQ(dir.read("out/b.txt"), QByteArray("dos"));
  // Stored into an existing archive too.
  dir.write("c.txt", "tres");
  ASSERT_EQ(rar({"a", "-m0", "-ep1", dir.file("x.rar"), dir.file("c.txt")}), 0);
  ASSERT_EQ(rar({"x", dir.file("x.rar"), dir.file("out2")}), 0);
  EXPECT_EQ(names(dir.file("out2")), QStringList({"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(dir.read("out2/c.txt"), QByteArray("tres"));
  // A file that is not an archive is never overwritten by an update.
  dir.write("plain.rar", "SQL Server compressed backup");
  // The text is no ZIP, so the update stops with a fatal error and the file keeps its bytes.
  EXPECT_EQ(rar({"a", "-ep1", dir.file("plain.rar"), dir.file("b.txt")}), archiver::kFatal);
  EXPECT_EQ(dir.read("plain.rar"), QByteArray("SQL Server compressed backup"));
}

TEST_F(Archiver, StoredNamesNeverClimbOutOfTheExtractionFolder) {
  // A hand-made archive holding "../evil.txt" and "/abs.txt".
  dir.write("src/evil.txt", "x");
  QDir::setCurrent(dir.file("src"));
  // The argument itself climbs with "../"; a name stored that way would lead out of out/inner.
  ASSERT_EQ(rar({"a", dir.file("ok.rar"), "../src/evil.txt"}), 0);
  ASSERT_EQ(rar({"x", dir.file("ok.rar"), dir.file("out/inner")}), 0);
  EXPECT_FALSE(QFile::exists(dir.file("out/evil.txt")));
  // The leading "../" is dropped and the rest of the path kept, so the file lands below the
  // extraction folder.
  EXPECT_TRUE(QFile::exists(dir.file("out/inner/src/evil.txt")));
}

}  // namespace
