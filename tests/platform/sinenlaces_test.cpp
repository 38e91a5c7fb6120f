#include "platform/sinenlaces.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modo(const QString& ruta) {
  struct stat st {};
  ::lstat(QFile::encodeName(ruta).constData(), &st);
  return st.st_mode & 07777;
}

void chmodA(const QString& ruta, mode_t m) { ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), m), 0); }

// Another account than the one the check runs for. As root a folder is
// given to "nobody"; an ordinary account cannot give a folder away, so the
// check runs for a made-up account instead, and everything of ours is
// another account's (the refusal then names the first folder from the top).
struct OtraCuenta {
  uid_t cuenta = ::geteuid() == 0 ? 0 : ::geteuid() + 4242;
  void ceder(const QString& ruta) const {
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(QFile::encodeName(ruta).constData(), 65534, 65534), 0);
    }
  }
};

struct Caso {
  const char* que;
  std::function<QString(testsupport::TempDir&, const OtraCuenta&)> preparar;  // the folder to check
  const char* motivo;  // in the refusal; nullptr: accepted
  bool otraCuenta = false;  // checked for the other account
};

// Each shape of the folder and of the folders above it that someone else
// could change, against the tightest one that passes.
TEST(CarpetaConfiable, OnlyFoldersNobodyElseCanChangeAreAccepted) {
  const std::vector<Caso> casos = {
      {"propia 0700", [](testsupport::TempDir& d, const OtraCuenta&) { return d.file("a/b"); }, nullptr},
      {"propia 0755 bajo /tmp (raiz, fija)",
       [](testsupport::TempDir& d, const OtraCuenta&) {
         QDir().mkpath(d.file("a/b"));
         chmodA(d.file("a/b"), 0755);
         return d.file("a/b");
       },
       nullptr},
      {"escribible por otros",
       [](testsupport::TempDir& d, const OtraCuenta&) {
         QDir().mkpath(d.file("a/b"));
         chmodA(d.file("a/b"), 0777);
         return d.file("a/b");
       },
       "otras cuentas pueden escribir en la carpeta"},
      {"escribible por el grupo",
       [](testsupport::TempDir& d, const OtraCuenta&) {
         QDir().mkpath(d.file("a/b"));
         chmodA(d.file("a/b"), 0770);
         return d.file("a/b");
       },
       "otras cuentas pueden escribir en la carpeta"},
      {"propia pero fija y abierta: la del backup no tiene excepcion",
       [](testsupport::TempDir& d, const OtraCuenta&) {
         QDir().mkpath(d.file("a/b"));
         chmodA(d.file("a/b"), 01777);
         return d.file("a/b");
       },
       "otras cuentas pueden escribir en la carpeta"},
      {"una carpeta de arriba escribible por otros",
       [](testsupport::TempDir& d, const OtraCuenta&) {
         QDir().mkpath(d.file("a/b"));
         chmodA(d.file("a"), 0777);
         return d.file("a/b");
       },
       "otras cuentas pueden escribir en la carpeta"},
      {"una carpeta de arriba fija pero no de root",
       [](testsupport::TempDir& d, const OtraCuenta& o) {
         QDir().mkpath(d.file("a/b"));
         chmodA(d.file("a"), 01777);
         o.ceder(d.file("a"));
         return d.file("a/b");
       },
       ::geteuid() == 0 ? "pertenece a otra cuenta" : "otras cuentas pueden escribir en la carpeta"},
      {"de otra cuenta",
       [](testsupport::TempDir& d, const OtraCuenta& o) {
         QDir().mkpath(d.file("a/b"));
         o.ceder(d.file("a/b"));
         return d.file("a/b");
       },
       "pertenece a otra cuenta", true},
      {"la carpeta es un enlace",
       [](testsupport::TempDir& d, const OtraCuenta&) {
         QDir().mkpath(d.file("a/real"));
         QFile::link(d.file("a/real"), d.file("a/b"));
         return d.file("a/b");
       },
       "es un enlace"},
      {"un enlace arriba que lleva a una carpeta abierta",
       [](testsupport::TempDir& d, const OtraCuenta&) {
         QDir().mkpath(d.file("abierta/b"));
         chmodA(d.file("abierta"), 0777);
         QFile::link(d.file("abierta"), d.file("a"));
         return d.file("a/b");
       },
       "abierta (permisos 0777)"},
      {"un enlace arriba que lleva a una carpeta propia",
       [](testsupport::TempDir& d, const OtraCuenta&) {
         QDir().mkpath(d.file("real/b"));
         QFile::link(d.file("real"), d.file("a"));
         return d.file("a/b");
       },
       nullptr},
      {"relativa", [](testsupport::TempDir&, const OtraCuenta&) { return QStringLiteral("backups/VENTAS"); },
       "no es una ruta absoluta"},
      {"la raiz", [](testsupport::TempDir&, const OtraCuenta&) { return QStringLiteral("/"); }, "raiz del sistema"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    testsupport::TempDir d;
    const OtraCuenta otra;
    const QString carpeta = c.preparar(d, otra);
    const uid_t cuenta = c.otraCuenta || ::geteuid() == 0 ? otra.cuenta : ::geteuid();
    const mode_t antes = modo(carpeta);
    const plat::CarpetaConfiable r = plat::PrepararCarpetaConfiable(carpeta, cuenta);
    const std::optional<QString> solo = plat::ProblemaCarpetaConfiable(carpeta, cuenta);
    if (!c.motivo) {
      EXPECT_FALSE(r.problema) << r.problema->toStdString();
      EXPECT_FALSE(solo);
      EXPECT_EQ(r.ruta, QFileInfo(carpeta).canonicalFilePath());
      continue;
    }
    ASSERT_TRUE(r.problema);
    EXPECT_TRUE(r.problema->contains(QString::fromUtf8(c.motivo))) << r.problema->toStdString();
    EXPECT_TRUE(r.ruta.isEmpty());
    ASSERT_TRUE(solo);
    EXPECT_EQ(*solo, *r.problema);
    // Refused as it stood: not tightened.
    EXPECT_EQ(modo(carpeta), antes);
  }
}

TEST(CarpetaConfiable, WhatItMakesIs0700AndWhatIsOpenToOthersIsTightened) {
  testsupport::TempDir d;
  const mode_t antes = ::umask(022);
  const plat::CarpetaConfiable nueva = plat::PrepararCarpetaConfiable(d.file("x/y/z"));
  ASSERT_FALSE(nueva.problema) << nueva.problema->toStdString();
  for (const char* f : {"x", "x/y", "x/y/z"}) EXPECT_EQ(modo(d.file(f)), 0700u) << f;
  EXPECT_TRUE(nueva.ajustadas.isEmpty());

  QDir().mkpath(d.file("leible"));
  chmodA(d.file("leible"), 0755);
  const plat::CarpetaConfiable leible = plat::PrepararCarpetaConfiable(d.file("leible/"));
  ::umask(antes);
  ASSERT_FALSE(leible.problema);
  EXPECT_EQ(modo(d.file("leible")), 0700u);
  EXPECT_EQ(leible.ajustadas, QStringList{QFileInfo(d.file("leible")).canonicalFilePath()});
  // An account other than root: its own folder under root's is accepted
  // (as root, a folder given to "nobody", checked for "nobody").
  if (::geteuid() == 0) {
    QDir().mkpath(d.file("suya/b"));
    for (const char* f : {"suya", "suya/b"}) ASSERT_EQ(::chown(QFile::encodeName(d.file(f)).constData(), 65534, 65534), 0);
    ::chmod(QFile::encodeName(d.path()).constData(), 0755);
    const plat::CarpetaConfiable suya = plat::PrepararCarpetaConfiable(d.file("suya/b"), 65534);
    EXPECT_FALSE(suya.problema) << suya.problema->toStdString();
  }
  // Nothing is made below a folder that is refused.
  QDir().mkpath(d.file("abierta"));
  chmodA(d.file("abierta"), 0777);
  EXPECT_TRUE(plat::PrepararCarpetaConfiable(d.file("abierta/nueva")).problema);
  EXPECT_FALSE(QFileInfo::exists(d.file("abierta/nueva")));
}

// A name of the run that is a link, or a second name of another file, is
// refused and left as it is, and what it points to is never touched.
TEST(ArchivosSinEnlaces, LinksAndSecondNamesAreNeverWrittenThroughOrDeleted) {
  testsupport::TempDir d;
  const QString ajeno = d.write("fuera/ajeno", "de otro");
  chmodA(ajeno, 0644);
  QFile::link(ajeno, d.file("enlace"));
  QFile::link(d.file("no-existe"), d.file("colgante"));
  ASSERT_EQ(::link(QFile::encodeName(ajeno).constData(), QFile::encodeName(d.file("duro")).constData()), 0);
  for (const char* n : {"enlace", "colgante", "duro"}) {
    SCOPED_TRACE(n);
    QString por;
    EXPECT_FALSE(plat::EscribirSinEnlaces(d.file(n), "nuevo", &por));
    EXPECT_FALSE(por.isEmpty());
    for (bool anadir : {false, true}) EXPECT_LT(plat::AbrirParaEscribirSinEnlaces(d.file(n), anadir), 0);
  }
  EXPECT_FALSE(plat::BorrarArchivoComun(d.file("enlace")));
  EXPECT_FALSE(plat::BorrarArchivoComun(d.file("colgante")));
  EXPECT_TRUE(QFileInfo(d.file("enlace")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(d.file("no-existe")));
  EXPECT_EQ(d.read("fuera/ajeno"), "de otro");
  EXPECT_EQ(modo(ajeno), 0644u);

  // A regular file of ours is replaced, 0600, and can be handed on open.
  d.write("propio", "viejo contenido largo");
  chmodA(d.file("propio"), 0644);
  int fd = -1;
  ASSERT_TRUE(plat::EscribirSinEnlaces(d.file("propio"), "nuevo", nullptr, &fd));
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  EXPECT_EQ(::read(fd, buf, sizeof buf), 5);
  ::close(fd);
  EXPECT_EQ(d.read("propio"), "nuevo");
  EXPECT_EQ(modo(d.file("propio")), 0600u);
  // A device is written as it is: nothing to flush is no failure.
  QString porDispositivo;
  EXPECT_TRUE(plat::EscribirSinEnlaces(QStringLiteral("/dev/null"), "x", &porDispositivo))
      << porDispositivo.toStdString();
  EXPECT_TRUE(plat::BorrarArchivoComun(d.file("propio")));
  EXPECT_FALSE(QFileInfo::exists(d.file("propio")));
}

}  // namespace
