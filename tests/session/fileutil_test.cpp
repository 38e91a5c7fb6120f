/*
 * Exercises the file probes and the copy on real files in a temporary folder, and the server date
 * with a fake connection and a hand-set clock. The tests that rely on file permissions first ask
 * runsHere and return early when it says no. The date test changes captured variables between
 * calls, so the order of its steps matters.
 */
#include "session/fileutil.h"
#include "support/servicios_prueba.h"

#include "support/child_run.h"
#include "support/fake_conexion.h"
#include "support/temp_dir.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace session;
using testsession::ConexionInstalada;

namespace {

// The pattern depends on position, so a lost or swapped block shows up. i * 131 alone repeats
// every 256 bytes; i / 977 shifts it, so byte 0 is 0 but byte 32768 is 33.
QByteArray bytes(qsizetype n) {
  QByteArray b(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) b[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return b;
}

}  // namespace

TEST(FileHelpers, ReadableFileTests) {
  if (!testsupport::runsHere(testsupport::Child::UnprivilegedAccount)) return;
  testsupport::TempDir dir;
  const QString f = dir.write("a b.txt", "x");
  const QString sinPermiso = dir.write("cerrado.txt", "x");
  ::chmod(QFile::encodeName(sinPermiso).constData(), 0);
  struct Caso {
    QString ruta;
    bool existe;
    bool accesible;
  };
  // Quotes around a path are accepted by ExisteArchivo but not by ArchivoAccesible; a folder fails
  // both.
  const QList<Caso> casos = {
      {f, true, true},    {"\"" + f + "\"", true, false},        {dir.path(), false, false},
      {"", false, false}, {dir.file("falta.txt"), false, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ExisteArchivo(c.ruta), c.existe) << c.ruta.toStdString();
    EXPECT_EQ(ArchivoAccesible(c.ruta), c.accesible) << c.ruta.toStdString();
  }
  // The file is still in its folder, yet mode 0 must make ExisteArchivo say no: being there is not
  // enough.
  EXPECT_FALSE(ExisteArchivo(sinPermiso));
  EXPECT_FALSE(ArchivoAccesible(sinPermiso));
}

TEST(FileHelpers, CopiesEveryByteAtAnySize) {
  testsupport::TempDir dir;
  // destino.bin stays between rounds, so from the second size on the copy also replaces an
  // existing file.
  for (qsizetype n :
       {qsizetype(0), qsizetype(1), qsizetype(32767), qsizetype(32768), qsizetype(49152), qsizetype(5 * 1024 * 1024 + 3)}) {
    const QByteArray datos = bytes(n);
    const QString origen = dir.write("origen.bin", datos);
    const QString destino = dir.file("destino.bin");
    ASSERT_TRUE(CopiarArchivo("\"" + origen + "\"", destino)) << n;
    EXPECT_EQ(dir.read("destino.bin"), datos) << n;
  }
  // A longer destination is replaced, not overwritten in place.
  dir.write("largo.bin", bytes(100000));
  ASSERT_TRUE(CopiarArchivo(dir.write("corto.bin", "abc"), dir.file("largo.bin")));
  EXPECT_EQ(dir.read("largo.bin"), "abc");
}

TEST(FileHelpers, AFailedCopyLeavesNothingBehind) {
  if (!testsupport::runsHere(testsupport::Child::UnprivilegedAccount)) return;
  testsupport::TempDir dir;
  const QString origen = dir.write("origen.bin", bytes(1000));
  // Missing source: the destination is not touched.
  dir.write("destino.bin", "previo");
  EXPECT_FALSE(CopiarArchivo(dir.file("falta.bin"), dir.file("destino.bin")));
  EXPECT_EQ(dir.read("destino.bin"), "previo");
  // A destination that is a folder, or in a missing folder.
  EXPECT_FALSE(CopiarArchivo(origen, dir.path()));
  EXPECT_FALSE(CopiarArchivo(origen, dir.file("no/hay/destino.bin")));
  // A folder that cannot be written: no partial file appears.
  QDir().mkpath(dir.file("ro"));
  ::chmod(QFile::encodeName(dir.file("ro")).constData(), 0500);
  EXPECT_FALSE(CopiarArchivo(origen, dir.file("ro/destino.bin")));
  ::chmod(QFile::encodeName(dir.file("ro")).constData(), 0700);
  // Hidden is included so that a temporary file with a leading dot would be found too.
  EXPECT_TRUE(QDir(dir.file("ro")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
  EXPECT_EQ(QDir(dir.path()).entryList({"*.XXXXXX", "destino.bin.*"}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST(FileHelpers, FechaServidorAndItsFallbacks) {
  ConexionInstalada cn;
  testsession::ServiciosPrueba serv;
  const QDateTime local(QDate(2024, 6, 1), QTime(8, 0, 0));
  ManualClock reloj(local);
  plat::ScopedClock guardaReloj(reloj);
  QString fechaOper = "20/05/2024";
  bool usarFechaDia = true;
  serv.cfg = [&](const QString& clave) { return clave == "FECHAOPERHASTA" ? fechaOper : QString(" "); };
  serv.utilizarFechaDia = [&] { return usarFechaDia; };

  cn->valor = QVariant(QDateTime(QDate(2024, 3, 15), QTime(10, 15, 42, 870)));
  // Milliseconds are dropped, not rounded: 42.870 becomes 42.
  EXPECT_EQ(FechaServidor(), QDateTime(QDate(2024, 3, 15), QTime(10, 15, 42)));
  EXPECT_EQ(cn->ejecutadas.last(), "select  getDate() as fecha");

  // With no server value, the FECHAOPERHASTA text is read as day/month/year at midnight; an empty
  // text or an impossible date such as 31/02/2024 gives the local clock.
  cn->valor.reset();
  EXPECT_EQ(FechaServidor(), QDateTime(QDate(2024, 5, 20), QTime(0, 0)));
  fechaOper = "";
  EXPECT_EQ(FechaServidor(), local);
  fechaOper = "31/02/2024";
  EXPECT_EQ(FechaServidor(), local);
  fechaOper = "20/05/2024";
  // The date is valid again, but it is ignored once utilizarFechaDia answers false.
  usarFechaDia = false;
  EXPECT_EQ(FechaServidor(), local);
}
