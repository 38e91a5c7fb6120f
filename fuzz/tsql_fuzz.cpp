// Any text given to the embedded SQL Server as a batch gives rows or errors:
// never a crash, a hang or an exception escaping the engine. Every input
// runs on a scratch instance made afresh from a pristine copy, so inputs that
// drop, switch databases or leave transactions open are fuzzed too and
// cannot spoil the next one.
#include "standins/sqlserver/engine.h"

#include <sodium.h>
#include <sqlite3.h>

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
  // Every input opens the instance afresh and logs in. With the login's
  // hash remade at the cheapest cost the check takes microseconds instead
  // of the interactive cost, so the time goes to the engine, not to hashing.
  const QByteArray password = kPassword.toUtf8();
  char cheap[crypto_pwhash_STRBYTES];
  if (sodium_init() < 0 || crypto_pwhash_str(cheap, password.constData(), static_cast<unsigned long long>(password.size()),
                                             crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0)
    abort();
  sqlite3* master = nullptr;
  sqlite3_stmt* update = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(scratchFolder() + QStringLiteral("/master.mdf")).constData(), &master, SQLITE_OPEN_READWRITE,
                      nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(master, "UPDATE __zq_logins SET password_hash = ?1 WHERE name = 'sa'", -1, &update, nullptr) != SQLITE_OK)
    abort();
  sqlite3_bind_text(update, 1, cheap, -1, SQLITE_TRANSIENT);
  if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(master) != 1) abort();
  sqlite3_finalize(update);
  sqlite3_close(master);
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
