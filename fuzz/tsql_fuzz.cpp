// Any text given to the embedded SQL Server as a batch gives rows or errors:
// never a crash, a hang or an exception escaping the engine. One instance
// and one session serve the inputs: an input that leaves a transaction open
// has it rolled back; one that changed any file of the instance (a drop, a
// new database, a committed row) has the instance put back from a pristine
// copy; one that moved the session (another database, a SET option) gets a
// new session. So no input spoils the next one, and most inputs cost only
// their own run.
#include "standins/sqlserver/engine.h"

#include <sodium.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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
    s->execute(
        QStringLiteral("USE FUZZ\nCREATE TABLE T (Id int IDENTITY(1,1) PRIMARY KEY, Nombre varchar(20), Alta datetime, "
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
  if (sqlite3_open_v2(QFile::encodeName(scratchFolder() + QStringLiteral("/master.mdf")).constData(), &master,
                      SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(master, "UPDATE __zq_logins SET password_hash = ?1 WHERE name = 'sa'", -1, &update, nullptr) !=
          SQLITE_OK)
    abort();
  sqlite3_bind_text(update, 1, cheap, -1, SQLITE_TRANSIENT);
  if (sqlite3_step(update) != SQLITE_DONE || sqlite3_changes(master) != 1) abort();
  sqlite3_finalize(update);
  sqlite3_close(master);
  copyFolder(scratchFolder(), pristineFolder());
}

}  // namespace

namespace {

// Size and modification time of every file of the instance: what any
// committed change moves.
QByteArray fingerprint() {
  QByteArray f;
  for (const QFileInfo& i : QDir(scratchFolder()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (i.fileName().endsWith(QLatin1String("-shm"))) continue;  // touched by readers too
    f += i.fileName().toUtf8() + ':' + QByteArray::number(i.size()) + ':' +
         QByteArray::number(i.lastModified().toMSecsSinceEpoch()) + ';';
  }
  return f;
}

struct Shared {
  std::shared_ptr<sqlsrv::Instance> instance;
  std::unique_ptr<sqlsrv::Session> session;
  QByteArray clean;
};

Shared& shared() {
  static Shared s;
  return s;
}

void newSession() {
  Shared& sh = shared();
  sh.session.reset();
  sqlsrv::Error err;
  sh.session = sh.instance->connect(QStringLiteral("sa"), kPassword, QStringLiteral("FUZZ"), &err);
  if (!sh.session) abort();
  sh.session->setCommandTimeout(2);
}

void reopen() {
  Shared& sh = shared();
  sh.session.reset();
  sh.instance.reset();
  copyFolder(pristineFolder(), scratchFolder());
  sqlsrv::InstanceSettings st;
  st.folder = scratchFolder();
  st.saPassword = kPassword;
  sh.instance = sqlsrv::Instance::open(st);
  if (!sh.instance) abort();
  sh.clean = fingerprint();
  newSession();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  makePristine();
  Shared& sh = shared();
  if (!sh.instance) reopen();
  const QString batch = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const sqlsrv::BatchResult r = sh.session->execute(batch);
  for (const auto& e : r.errors)
    if (e.message.isNull() || e.number == 0) abort();
  for (const auto& ev : r.events) {
    if (ev.kind == sqlsrv::BatchResult::Event::Kind::Error && (ev.index < 0 || ev.index >= r.errors.size())) abort();
    if (ev.kind == sqlsrv::BatchResult::Event::Kind::Message && (ev.index < 0 || ev.index >= r.messages.size())) abort();
  }
  sqlsrv::Session& s = *sh.session;
  if (s.isAlive() && s.inTransaction()) s.execute(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK"));
  if (fingerprint() != sh.clean) {
    reopen();
  } else if (!s.isAlive() || s.inTransaction() ||
             s.currentDatabase().compare(QLatin1String("FUZZ"), Qt::CaseInsensitive) != 0 ||
             batch.contains(QLatin1String("SET"), Qt::CaseInsensitive)) {
    // What a session keeps (its database, SET options) starts afresh.
    newSession();
  }
  return 0;
}
