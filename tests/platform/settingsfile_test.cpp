// Settings and key files: only regular files within a size limit are read,
// without ever blocking; rewrites are locked, atomic and honest about a full
// disk.

#include "platform/settingsfile.h"

#include "platform/errorlog.h"
#include "platform/inifile.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/textfile.h"
#include "platform/vb.h"
#include "support/child_run.h"
#include "support/entorno.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opening a FIFO to read normally waits for a writer, and these tests start none, so a reader that
// does not look at the file type first would hang. The ASSERT leaves only this helper, not the
// calling test.
void Fifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }

TEST(SettingsFile, OnlyRegularFilesWithinTheLimitAreRead) {
  testsupport::TempDir tmp;
  Fifo(tmp.file("fifo.ini"));
  // Reading this one would never end. The link leads to a character device, so it must be refused
  // for its type, as its size says nothing.
  ASSERT_TRUE(QFile::link("/dev/zero", tmp.file("cero.ini")));
  QFile grande(tmp.file("grande.ini"));
  ASSERT_TRUE(grande.open(QIODevice::WriteOnly));
  // One byte over the limit, while justo.ini below has exactly the limit: together they pin the
  // comparison as "greater than".
  ASSERT_TRUE(grande.resize(plat::kSettingsFileLimit + 1));
  grande.close();
  tmp.write("justo.ini", QByteArray(plat::kSettingsFileLimit, 'a'));
  struct Caso {
    const char* nombre;
    long numero;  // 0: read
    const char* dice;
  } casos[] = {
      {"fifo.ini", 75, "no es un archivo común"},
      {"cero.ini", 75, "no es un archivo común"},
      {"grande.ini", 75, "demasiado grande"},
      {"falta.ini", 53, "No existe"},
      {"justo.ini", 0, ""},
  };
  for (const Caso& c : casos) {
    // Made anew for each case, so the expected 0 for justo.ini cannot be hidden by the error of
    // the case before.
    plat::VbError e;
    bool falta = false;
    const auto bytes = plat::readSettingsFile(tmp.file(c.nombre), &e, &falta);
    EXPECT_EQ(bytes.has_value(), c.numero == 0) << c.nombre;
    EXPECT_EQ(e.number, c.numero) << c.nombre;
    EXPECT_TRUE(e.description.contains(c.dice)) << c.nombre << ": " << e.description.toStdString();
    // The flag tells a missing file from one that is there but cannot be read, which a caller may
    // have to treat differently.
    EXPECT_EQ(falta, c.numero == 53) << c.nombre;
    // The INI reader gives the default, and a rewrite refuses the same way.
    EXPECT_EQ(plat::readIniValue(tmp.file(c.nombre), "S", "K", "def"), "def") << c.nombre;
    // A missing file has nothing unreadable to protect, so the refusal is asked only of the files
    // that gave error 75.
    if (c.numero != 0 && c.numero != 53) {
      EXPECT_FALSE(plat::writeIniValue(tmp.file(c.nombre), "S", "K", "v", &e)) << c.nombre;
      EXPECT_EQ(e.number, c.numero) << c.nombre;
    }
  }
  // The refused rewrite neither cut nor replaced the file.
  EXPECT_EQ(QFileInfo(tmp.file("grande.ini")).size(), plat::kSettingsFileLimit + 1);
}

TEST(SettingsFile, TheInstallationSettingsAndTheKeyAsFifoDoNotHang) {
  testsupport::TempDir tmp(true);
  ASSERT_TRUE(QDir().mkpath(tmp.programFolder()));
  // The FIFO stands where the installation settings are looked up, so both calls below meet it:
  // reading falls back to the default "d", and writing reports error 75.
  Fifo(tmp.programFolder() + "/ZQ_BACKUP.ini");
  EXPECT_EQ(plat::ValorInstalacion("Acceso/WebFabricante", "d").toString(), "d");
  plat::VbError e;
  EXPECT_FALSE(plat::GrabarValorInstalacion("Acceso/WebFabricante", "x", &e));
  EXPECT_EQ(e.number, 75);
  Fifo(tmp.file("clave.key"));
  // A named object, so the variable points to the FIFO until the test ends and covers both key
  // checks below.
  testsupport::ScopedEnv clave("ZQ_KEY_FILE", tmp.file("clave.key"));
  EXPECT_THROW(plat::gLibFunciones().Encriptar("x"), plat::LibError);
  EXPECT_EQ(plat::passwordKeyProblem().value_or(""),
            QString("El archivo de clave %1 no es un archivo común").arg(tmp.file("clave.key")));
}

// Each rewrite reads the whole file, adds its key and puts the whole file back. Without a lock
// around all of that, two threads could start from the same bytes and the later one would drop the
// other's key.
TEST(SettingsFile, ParallelRewritesAllKeepTheirChange) {
  testsupport::TempDir tmp;
  const QString ruta = tmp.write("a.ini", "; comentario\r\n[S]\r\nprevia = srv ; nota\r\n");
  std::vector<std::thread> hilos;
  for (int i = 0; i < 16; ++i)
    hilos.emplace_back([&, i] { EXPECT_TRUE(plat::writeIniValue(ruta, "S", QString("k%1").arg(i), "v")); });
  // The lambdas hold ruta by reference, and the bytes read next must be final, so all threads end
  // first.
  for (auto& h : hilos) h.join();
  const QByteArray bytes = tmp.read("a.ini");
  // The order in which threads got their turn is open, so keys are looked up by name instead of
  // comparing the whole file.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(plat::iniValue(bytes, "S", QString("k%1").arg(i)), "v") << i;
  // What was not changed stays byte for byte.
  EXPECT_TRUE(bytes.startsWith("; comentario\r\n[S]\r\nprevia = srv ; nota\r\n"));
  // A semicolon after a value belongs to the value; it does not start a comment there.
  EXPECT_EQ(plat::iniValue(bytes, "S", "previa"), "srv ; nota");
}

TEST(SettingsFile, AFileThatDoesNotReadAsIniIsNeverRewritten) {
  testsupport::TempDir tmp;
  QByteArray basura;
  // Gives bytes from 1 to 251, never 0: i = 0 gives 12 and i = 1 gives 49. The zero byte has its
  // own case below, with an explicit length because the literal would otherwise end at it.
  for (int i = 0; i < 2048; ++i) basura.append(char((i * 37 + 11) % 251 + 1));
  const QByteArray casos[] = {
      basura + "\r\n[Credenciales]\r\n1\\Servidor=S\r\n",
      "[S]\r\nk=v\r\nsin igual\r\n",
      QByteArray("[S]\r\nk=v\0x\r\n", 11),
      "[S]\r\n=sin nombre\r\n",
      "[S]\r\nk=v\x01\r\n",
  };
  // One bad line is enough to refuse the whole file, even when the section asked for is well
  // formed or the damage lies elsewhere.
  for (const QByteArray& c : casos) {
    const QString ruta = tmp.write("a.ini", c);
    plat::VbError e;
    EXPECT_FALSE(plat::writeIniValue(ruta, "S", "nueva", "v", &e)) << c.left(40).toStdString();
    EXPECT_EQ(e.number, 75);
    EXPECT_EQ(tmp.read("a.ini"), c);
  }
  // Comments of either kind, blank lines and lines before any section are fine.
  const QString ruta = tmp.write("b.ini", "# uno\r\n\r\nsuelta=1\r\n; dos\r\n[S]\r\n");
  EXPECT_TRUE(plat::writeIniValue(ruta, "S", "k", "v"));
  // The new key goes in under its section with CR LF, and suelta, which stands before any section,
  // stays where it was.
  EXPECT_EQ(tmp.read("b.ini"), "# uno\r\n\r\nsuelta=1\r\n; dos\r\n[S]\r\nk=v\r\n");
}

TEST(SettingsFile, ALinkToTheSettingsStaysALink) {
  testsupport::TempDir tmp;
  const QString real = tmp.write("real.ini", "[S]\r\nk=1\r\n");
  ASSERT_TRUE(QFile::link(real, tmp.file("enlace.ini")));
  ASSERT_TRUE(plat::writeIniValue(tmp.file("enlace.ini"), "S", "k", "2"));
  // An atomic rewrite that renamed a new file over the given path would turn the link into a
  // regular file and leave real.ini with the old value.
  EXPECT_TRUE(QFileInfo(tmp.file("enlace.ini")).isSymLink());
  EXPECT_EQ(tmp.read("real.ini"), "[S]\r\nk=2\r\n");
  // A refused change creates nothing.
  EXPECT_FALSE(plat::writeIniValue(tmp.file("nuevo.ini"), "S", "k=", "v"));
  // A key with "=" in it could not be read back under the same name, so it is refused before any
  // file is made.
  EXPECT_FALSE(QFile::exists(tmp.file("nuevo.ini")));
}

TEST(SettingsFile, AFullDiskIsReportedAsSuch) {
  // What follows runs only where runsHere answers true; elsewhere the test ends here.
  if (!testsupport::runsHere(testsupport::Child::OwnMountNamespace)) return;
  testsupport::SmallDisk disco;
  ASSERT_TRUE(disco.ok()) << disco.why().toStdString();
  QFile f(disco.file("a.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[S]\r\nk=1\r\n");
  f.close();
  ASSERT_TRUE(plat::writeBytesAtomically(disco.file("t.txt"), "viejo"));
  // Filled only after both files exist, so the failed writes below have old content to lose.
  disco.fill();
  plat::VbError e;
  // The file would grow from 10 bytes to over 8 KB, which needs room the disk no longer has.
  EXPECT_FALSE(plat::writeIniValue(disco.file("a.ini"), "S", "k", QString(8192, 'x'), &e));
  EXPECT_EQ(e.number, plat::vb::kErrDiskFull) << e.description.toStdString();
  EXPECT_TRUE(e.description.contains("Disco lleno")) << e.description.toStdString();
  // Read with QFile directly, so the check does not rest on the code under test.
  QFile a(disco.file("a.ini"));
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), "[S]\r\nk=1\r\n");
  // The error log and the text files say the same.
  EXPECT_FALSE(plat::appendErrorLog(disco.file("QXERR.LOG"), QByteArray(8192, 'x'), &e));
  EXPECT_EQ(e.number, plat::vb::kErrDiskFull) << e.description.toStdString();
  // A text file keeps its old content (never replaced by a cut one).
  EXPECT_FALSE(plat::writeBytesAtomically(disco.file("t.txt"), QByteArray(8192, 'x'), &e));
  EXPECT_EQ(e.number, plat::vb::kErrDiskFull);
  EXPECT_EQ(plat::readBytes(disco.file("t.txt")).value_or(""), "viejo");
  // Appending to a file that does not exist yet must report the same error as replacing one.
  EXPECT_FALSE(plat::appendBytes(disco.file("t2.txt"), QByteArray(8192, 'x'), &e));
  EXPECT_EQ(e.number, plat::vb::kErrDiskFull);
}

}  // namespace
