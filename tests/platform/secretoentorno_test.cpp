// A secret taken from the environment leaves no trace in the process's own
// environment block (/proc/<pid>/environ) nor in what it starts.

#include "platform/secretoentorno.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace {

// Runs in a copy of this test program started with the secret in its
// environment (see the test below); elsewhere it has nothing to do.
TEST(SecretoEntorno, HijoTomaElSecreto) {
  if (!std::getenv("ZQ_PRUEBA_HIJO")) return;
  const std::optional<QString> s = plat::TomarSecretoDelEntorno("ZQ_PRUEBA_SECRETO");
  QFile env(QStringLiteral("/proc/self/environ"));
  ASSERT_TRUE(env.open(QIODevice::ReadOnly));
  const QByteArray bloque = env.readAll();
  QProcess hijo;
  hijo.start(QStringLiteral("/usr/bin/env"), {});
  hijo.waitForFinished();
  std::printf("[tomado=%s][bloque=%d][hijo=%d][var=%d]\n", s ? qPrintable(*s) : "-", int(bloque.contains("valor-secreto")),
              int(hijo.readAllStandardOutput().contains("valor-secreto")), int(std::getenv("ZQ_PRUEBA_SECRETO") != nullptr));
}

TEST(SecretoEntorno, ElSecretoTomadoNoQuedaEnElBloqueDelProceso) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("ZQ_PRUEBA_HIJO", "1");
  e.insert("ZQ_PRUEBA_SECRETO", "valor-secreto");
  p.setProcessEnvironment(e);
  p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SecretoEntorno.HijoTomaElSecreto"});
  ASSERT_TRUE(p.waitForFinished(30000));
  const QByteArray salida = p.readAllStandardOutput();
  EXPECT_TRUE(salida.contains("[tomado=valor-secreto][bloque=0][hijo=0][var=0]")) << salida.toStdString();
}

}  // namespace
