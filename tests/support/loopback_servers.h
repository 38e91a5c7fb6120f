#pragma once
// The loopback peers of the tests, started on free ports and stopped with
// the object: the HTTP fixture program (tests/fixtures/http, the maker's web
// services) and a real FTP server (pyftpdlib, tests/fixtures/ftp).

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class LoopbackServer {
 public:
  ~LoopbackServer();
  bool running() const { return port_ > 0; }
  int port() const { return port_; }
  // What the program wrote on stderr (for failure messages).
  QString errors();

 protected:
  bool start(const QString& program, const QStringList& args);

 private:
  QProcess proc_;
  int port_ = 0;
};

class HttpFixture : public LoopbackServer {
 public:
  // Starts zq_http_fixture with its storage and log in `folder` and the
  // given extra switches ("--force", "upload=500", "--no-token"...).
  bool start(const QString& folder, const QStringList& extra = {});
  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
  QString storage() const { return storage_; }
  QString logPath() const { return log_; }
  QByteArray log() const;
  // The request lines of the log ("POST /Login", ...), in order.
  QStringList requests() const;

 private:
  QString storage_, log_;
};

class FtpFixture : public LoopbackServer {
 public:
  bool start(const QString& root, const QString& user, const QString& password, const QStringList& extra = {});
};

// A TCP port on 127.0.0.1 where nothing listens (bound, then released).
int FreePort();

}  // namespace testsupport
