// The single-instance lock.

#include "session/instancia.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>

namespace {

class InstanciaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session::LiberarInstancia();
    lock_ = dir_.file("instance.lock");
    qputenv("ZQ_INSTANCE_LOCK", lock_.toLocal8Bit());
  }
  void TearDown() override {
    session::LiberarInstancia();
    qunsetenv("ZQ_INSTANCE_LOCK");
  }
  testsupport::TempDir dir_;
  QString lock_;
};

TEST_F(InstanciaTest, PrimeraCopiaTomaElBloqueoYAgregaExe) {
  QString nombre = "ZQ_BACKUP";
  EXPECT_FALSE(session::InstanciaPrevia(nombre));
  EXPECT_EQ(nombre, "ZQ_BACKUP.exe");
  QString conExe = "zq_backup.EXE";
  EXPECT_FALSE(session::InstanciaPrevia(conExe));
  EXPECT_EQ(conExe, "zq_backup.EXE");
  // Held for the run: another holder is refused.
  QLockFile otro(lock_);
  EXPECT_FALSE(otro.tryLock(0));
}

TEST_F(InstanciaTest, OtraCopiaEnEjecucionSeDetecta) {
  QLockFile otro(lock_);
  ASSERT_TRUE(otro.tryLock(0));
  QString nombre = "ZQ_BACKUP.EXE";
  EXPECT_TRUE(session::InstanciaPrevia(nombre));
}

TEST_F(InstanciaTest, BloqueoDeUnProcesoTerminadoSeRecupera) {
  // A lock file left by a process that has ended.
  QProcess p;
  p.start("sleep", {"0.05"});
  ASSERT_TRUE(p.waitForStarted());
  const qint64 pidMuerto = p.processId();
  ASSERT_TRUE(p.waitForFinished());
  QFile f(lock_);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::number(pidMuerto) + "\nsession_tests\n" +
          QSysInfo::machineHostName().toUtf8() + "\n");
  f.close();
  QString nombre = "ZQ_BACKUP.EXE";
  EXPECT_FALSE(session::InstanciaPrevia(nombre));
}

}  // namespace
