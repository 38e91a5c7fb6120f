// The error log: never through a link or into another user's file, and
// rotated at its size limit with whole lines in both files.

#include "platform/errorlog.h"

#include "support/child_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <thread>
#include <vector>

#include <unistd.h>

namespace {

TEST(ErrorLog, RotatesAtTheLimitKeepingWholeLines) {
  testsupport::TempDir tmp;
  const QString log = tmp.file("QXERR.LOG");
  const QByteArray linea = "01-02-2026 10:00:00 Rutina: - x Mensaje algo Respondio : Abortar\r\n";
  const qint64 limite = linea.size() * 10;
  for (int i = 0; i < 25; ++i) ASSERT_TRUE(plat::appendErrorLog(log, linea, nullptr, limite));
  const QByteArray actual = tmp.read("QXERR.LOG");
  const QByteArray previo = tmp.read("QXERR.LOG.1");
  EXPECT_EQ(actual, linea.repeated(5));
  EXPECT_EQ(previo, linea.repeated(10));
  // A line longer than the limit still goes in whole, alone.
  const QByteArray larga(limite * 2, 'x');
  ASSERT_TRUE(plat::appendErrorLog(log, larga + "\r\n", nullptr, limite));
  EXPECT_EQ(tmp.read("QXERR.LOG"), larga + "\r\n");
  EXPECT_EQ(tmp.read("QXERR.LOG.1"), linea.repeated(5));
}

TEST(ErrorLog, ParallelWritersLoseNoLine) {
  testsupport::TempDir tmp;
  const QString log = tmp.file("QXERR.LOG");
  const QByteArray linea(99, 'a');
  std::vector<std::thread> hilos;
  for (int t = 0; t < 8; ++t)
    hilos.emplace_back([&] {
      for (int i = 0; i < 50; ++i) plat::appendErrorLog(log, linea + "\n", nullptr, 100 * 150);
    });
  for (auto& h : hilos) h.join();
  const QByteArray todo = tmp.read("QXERR.LOG.1") + tmp.read("QXERR.LOG");
  // 400 lines written; the rotated file holds the most recent 150 or so
  // before the current one, and no line is ever cut.
  EXPECT_EQ(todo.size() % 100, 0);
  EXPECT_EQ(todo, QByteArray(linea + "\n").repeated(todo.size() / 100));
}

TEST(ErrorLog, ALinkOrAnotherUsersFileIsNeverWritten) {
  if (!testsupport::runsHere(testsupport::Child::OtherAccounts)) return;
  testsupport::TempDir tmp;
  const QString destino = tmp.write("destino", "intacto");
  ASSERT_TRUE(QFile::link(destino, tmp.file("QXERR.LOG")));
  plat::VbError e;
  EXPECT_FALSE(plat::appendErrorLog(tmp.file("QXERR.LOG"), "linea\r\n", &e));
  EXPECT_TRUE(e.description.contains("enlace")) << e.description.toStdString();
  EXPECT_EQ(tmp.read("destino"), "intacto");
  EXPECT_FALSE(plat::appendErrorLog(QString(), "linea\r\n", &e));
  if (::geteuid() != 0) GTEST_SKIP() << "no other account's file can be made here (no subordinate ids)";
  const QString ajeno = tmp.write("AJENO.LOG", "");
  ASSERT_EQ(::chown(QFile::encodeName(ajeno).constData(), 65534, 65534), 0);
  EXPECT_FALSE(plat::appendErrorLog(ajeno, "linea\r\n", &e));
  EXPECT_TRUE(e.description.contains("otro usuario"));
  EXPECT_EQ(QFileInfo(ajeno).size(), 0);
}

}  // namespace
