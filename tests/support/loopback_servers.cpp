/*
 * Runs the HTTP and FTP test servers as child processes and learns from their output where they
 * listen. Each fixture builds its arguments with port 0 and passes them to
 * LoopbackServer::start(), which waits for a LISTENING line and keeps the port. The process lives
 * until the base destructor kills it, also when start() failed after launching it.
 */
#include "support/loopback_servers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

namespace testsupport {

LoopbackServer::~LoopbackServer() {
  if (proc_.state() != QProcess::NotRunning) {
    proc_.kill();
    proc_.waitForFinished(5000);
  }
}

// Reading drains the buffer, so a second call returns just what arrived since the first.
QString LoopbackServer::errors() { return QString::fromUtf8(proc_.readAllStandardError()); }

bool LoopbackServer::start(const QString& program, const QStringList& args) {
  proc_.start(program, args);
  if (!proc_.waitForStarted(10000)) return false;
  QByteArray salida;
  // Output may come in pieces, so they are gathered until a line end arrives, for at most 100
  // waits of 200 ms, about 20 seconds. A process that exits early ends the wait at once.
  for (int i = 0; i < 100 && !salida.contains('\n'); ++i) {
    if (!proc_.waitForReadyRead(200) && proc_.state() == QProcess::NotRunning) return false;
    salida += proc_.readAllStandardOutput();
  }
  const qsizetype i = salida.indexOf("LISTENING ");
  if (i < 0) return false;
  // Skips the 10 characters of "LISTENING ", so "LISTENING 40123" gives 40123; text that is no
  // number gives 0 and start() fails.
  port_ = salida.mid(i + 10).trimmed().split('\n').first().trimmed().toInt();
  return port_ > 0;
}

bool HttpFixture::start(const QString& folder, const QStringList& extra) {
  storage_ = QDir(folder).filePath(QStringLiteral("almacen"));
  log_ = QDir(folder).filePath(QStringLiteral("peticiones.log"));
  QStringList args = {QStringLiteral("--port"),
                      QStringLiteral("0"),
                      QStringLiteral("--storage"),
                      storage_,
                      QStringLiteral("--log"),
                      log_,
                      QStringLiteral("--exit-with-parent")};
  args += extra;
  return LoopbackServer::start(QStringLiteral(ZQ_HTTP_FIXTURE_EXE), args);
}

QByteArray HttpFixture::log() const {
  QFile f(log_);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the log lines that begin with "== ", without that mark, in the order logged.
QStringList HttpFixture::requests() const {
  QStringList r;
  for (const QByteArray& l : log().split('\n'))
    if (l.startsWith("== ")) r << QString::fromUtf8(l.mid(3));
  return r;
}

bool FtpFixture::start(const QString& root, const QString& user, const QString& password, const QStringList& extra) {
  QDir().mkpath(root);
  const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                               : QStringLiteral("python3");
  QStringList args = {QStringLiteral(ZQ_FTP_FIXTURE_PY),
                      QStringLiteral("--port"),
                      QStringLiteral("0"),
                      QStringLiteral("--root"),
                      root,
                      QStringLiteral("--user"),
                      user,
                      QStringLiteral("--pass"),
                      password,
                      QStringLiteral("--exit-with-parent")};
  args += extra;
  return LoopbackServer::start(python, args);
}

// The system picks the port, which is released again before returning so the caller can bind it;
// nothing reserves it meanwhile. 0 means that listening failed.
int FreePort() {
  QTcpServer s;
  if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
  const int p = s.serverPort();
  s.close();
  return p;
}

}  // namespace testsupport
