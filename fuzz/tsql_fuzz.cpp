// Any text given to the embedded SQL Server as a batch gives rows or errors:
// never a crash, a hang or an exception escaping the engine. Every input
// runs on a scratch instance made afresh from a pristine copy, so inputs that
// drop, switch databases or leave transactions open are fuzzed too and
// cannot spoil the next one.
#include "standins/sqlserver/engine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const QString kPassword = QStringLiteral("fuzz-password");

QTemporaryDir& root() {
  static QTemporaryDir dir;
  return dir;
}

QString pristineFolder() { return root().filePath(QStringLiteral("pristine")); }
QString scratchFolder() { return root().filePath(QStringLiteral("instance")); }

void copyFolder(const QString& from, const QString& to) {
  QDir(to).removeRecursively();
  QDir().mkpath(to);
  for (const QString& f : QDir(from).entryList(QDir::Files | QDir::Hidden))
    if (!QFile::copy(from + u'/' + f, to + u'/' + f)) abort();
}

// The instance as it was made once, with a database and a table; the files
// are kept aside and copied back before every input.
void makePristine() {
  static bool made = false;
  if (made) return;
  made = true;
  sqlsrv::InstanceSettings st;
  st.folder = scratchFolder();
  st.saPassword = kPassword;
  {
    std::shared_ptr<sqlsrv::Instance> instance = sqlsrv::Instance::open(st);
    if (!instance) abort();
    sqlsrv::Error err;
    auto s = instance->connect(QStringLiteral("sa"), kPassword, QString(), &err);
    if (!s) abort();
    s->execute(QStringLiteral("CREATE DATABASE FUZZ"));
    s->execute(QStringLiteral("USE FUZZ\nCREATE TABLE T (Id int IDENTITY(1,1) PRIMARY KEY, Nombre varchar(20), Alta datetime, "
                              "Importe money, Cantidad decimal(10,2))\n"
                              "INSERT INTO T (Nombre, Alta, Importe, Cantidad) VALUES ('uno', GETDATE(), 1.5, 2.25)"));
  }
  copyFolder(scratchFolder(), pristineFolder());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  makePristine();
  copyFolder(pristineFolder(), scratchFolder());
  sqlsrv::InstanceSettings st;
  st.folder = scratchFolder();
  st.saPassword = kPassword;
  std::shared_ptr<sqlsrv::Instance> instance = sqlsrv::Instance::open(st);
  if (!instance) abort();
  sqlsrv::Error err;
  std::unique_ptr<sqlsrv::Session> s = instance->connect(QStringLiteral("sa"), kPassword, QStringLiteral("FUZZ"), &err);
  if (!s) abort();
  s->setCommandTimeout(2);
  const QString batch = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const sqlsrv::BatchResult r = s->execute(batch);
  for (const auto& e : r.errors)
    if (e.message.isNull() || e.number == 0) abort();
  for (const auto& ev : r.events) {
    if (ev.kind == sqlsrv::BatchResult::Event::Kind::Error && (ev.index < 0 || ev.index >= r.errors.size())) abort();
    if (ev.kind == sqlsrv::BatchResult::Event::Kind::Message && (ev.index < 0 || ev.index >= r.messages.size())) abort();
  }
  return 0;
}
