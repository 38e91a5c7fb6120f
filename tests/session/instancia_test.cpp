// The single-instance lock.

#include "session/instancia.h"

#include "support/child_run.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another copy's hold on the lock: its own open file with the lock taken.
class OtraCopia {
 public:
  explicit OtraCopia(const QString& ruta)
      : fd_(::open(QFile::encodeName(ruta).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
  ~OtraCopia() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool tomar() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

class InstanciaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session::LiberarInstancia();
    lock_ = dir_.file("instance.lock");
    candado_.emplace("ZQ_INSTANCE_LOCK", lock_);
  }
  void TearDown() override {
    session::LiberarInstancia();
    candado_.reset();
  }
  static bool Previa() {
    QString nombre = "ZQ_BACKUP";
    return session::InstanciaPrevia(nombre);
  }
  testsupport::TempDir dir_;
  QString lock_;
  std::optional<testsupport::ScopedEnv> candado_;
};

TEST_F(InstanciaTest, PrimeraCopiaTomaElBloqueoYAgregaExe) {
  QString nombre = "ZQ_BACKUP";
  EXPECT_FALSE(session::InstanciaPrevia(nombre));
  EXPECT_EQ(nombre, "ZQ_BACKUP.exe");
  QString conExe = "zq_backup.EXE";
  EXPECT_FALSE(session::InstanciaPrevia(conExe));
  EXPECT_EQ(conExe, "zq_backup.EXE");
  // Held for the run: another holder is refused.
  OtraCopia otra(lock_);
  EXPECT_FALSE(otra.tomar());
  session::LiberarInstancia();
  EXPECT_TRUE(otra.tomar());
}

TEST_F(InstanciaTest, OtraCopiaEnEjecucionSeDetecta) {
  OtraCopia otra(lock_);
  ASSERT_TRUE(otra.tomar());
  EXPECT_TRUE(Previa());
}

TEST_F(InstanciaTest, ElContenidoDelArchivoNoCuentaSoloElBloqueo) {
  // Empty, garbage, or the pid of a copy that has ended: none blocks a start.
  for (const QByteArray& contenido : {QByteArray(), QByteArray("basura\xff\x01\n", 9), QByteArray("1\nx\ny\n")}) {
    dir_.write("instance.lock", contenido);
    EXPECT_FALSE(Previa()) << contenido.toStdString();
    session::LiberarInstancia();
  }
}

TEST_F(InstanciaTest, EnlacesYArchivosAjenosNoBloqueanNiSeSiguen) {
  if (!testsupport::runsHere(testsupport::Child::OtherAccounts)) return;
  // A link planted as the lock: never followed (its target is not created
  // or touched) and never a reason not to run.
  const QString destino = dir_.file("destino");
  ASSERT_TRUE(QFile::link(destino, lock_));
  EXPECT_FALSE(Previa());
  EXPECT_FALSE(QFile::exists(destino));
  session::LiberarInstancia();
  QFile::remove(lock_);
  // A FIFO: refused without waiting.
  ASSERT_EQ(::mkfifo(QFile::encodeName(lock_).constData(), 0600), 0);
  EXPECT_FALSE(Previa());
  session::LiberarInstancia();
  QFile::remove(lock_);
  // Another account's file, even one it holds locked.
  if (::geteuid() != 0) GTEST_SKIP() << "no other account's file can be made here (no subordinate ids)";
  dir_.write("instance.lock", "");
  ASSERT_EQ(::chown(QFile::encodeName(lock_).constData(), 65534, 65534), 0);
  OtraCopia ajena(lock_);
  ASSERT_TRUE(ajena.tomar());
  EXPECT_FALSE(Previa());
}

TEST(InstanciaRuta, PorDefectoEnLaCarpetaTemporalPrivadaDelUsuario) {
  testsupport::TempDir dir(true);
  const QString ruta = session::RutaBloqueoInstancia();
  EXPECT_TRUE(ruta.startsWith(dir.tempFolder() + "/zq-backup-")) << ruta.toStdString();
  EXPECT_TRUE(ruta.endsWith("/zq-backup-instance.lock"));
}

}  // namespace
