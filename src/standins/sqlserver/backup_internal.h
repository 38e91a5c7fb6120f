#pragma once
// What BACKUP (backup.cpp) and RESTORE (restore.cpp) share: the message
// texts, the differential base map, the statement options, device paths and
// the durable-file helpers. Internal to the embedded server.
//
// Contract: failWith adds the statement's first error to the session and
// throws SQL Server's closing 3013; every other helper reports failure by
// its return value.

#include <sqlite3.h>

#include "standins/sqlserver/backupfile.h"
#include "standins/sqlserver/internal.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

namespace sqlsrv::detail::backupio {

constexpr qint64 kReadChunk = 1 << 20;
// The unit of change of a differential: a slice of a page. An updated row
// rewrites its cell and the page's header and pointer array, not the whole
// page, so slices keep a differential near the size of the change.
constexpr qint64 kBlock = 512;

// ---- messages ----------------------------------------------------------------

// SQL Server's text of `number` (negative: informational messages) in the
// session language, with %1, %2... replaced by `args`.
QString text(const QString& language, int number, const QStringList& args = {});

// ---- files -------------------------------------------------------------------

bool syncPath(const QString& path);
bool syncFile(QFile& f);
QString hexName(const QString& name);

// Holds SQLite's exclusive lock on a database file while it is replaced, so
// no transaction of any process is half way through it.
class ExclusiveDatabase {
 public:
  ~ExclusiveDatabase() {
    if (db_) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close_v2(db_);
    }
  }
  bool lock(const QString& path) {
    if (!QFileInfo::exists(path)) return true;
    const QByteArray p = path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(db_, 5000);
    // A file in write-ahead-log mode goes back to a rollback journal first:
    // its log folded in and gone, and nobody else with it open (they would
    // share the log of the file put in its place). A restored file in that
    // mode takes a new log.
    sqlite3_stmt* st = nullptr;
    const bool rollback = sqlite3_prepare_v2(db_, "PRAGMA main.journal_mode = DELETE", -1, &st, nullptr) == SQLITE_OK &&
                          sqlite3_step(st) == SQLITE_ROW &&
                          qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "delete") == 0;
    sqlite3_finalize(st);
    return rollback && sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  sqlite3* db_ = nullptr;
};

// ---- temporary files ---------------------------------------------------------

// A BACKUP or RESTORE holds a lock on the temporary file it writes (named
// "...-<pid>") for as long as it writes it; one that was killed leaves the
// file unlocked and its process gone, and only then may the file go.
void holdWhileWritten(int fd);
// Records where a backup of `database` writes its temporary file (the
// device's folder, anywhere), so that a later start finds it; the returned
// note is dropped with dropTempNote once the file is renamed or removed.
QString noteTemp(InstanceImpl& inst, const QString& database, const QString& temp);
void dropTempNote(const QString& note);
// Removes what killed backups of `database` (every database when empty)
// and killed restores left behind.
void removeLeftovers(const QString& instanceFolder, const QString& database);

// ---- differential base -------------------------------------------------------

struct BaseMap {
  QString baseGuid;
  qint64 baseLsn = 0;
  QString created;  // the database's creation, so a new database of the same name has no base
  int pageSize = 4096;
  QList<quint64> hashes;  // one per slice; left empty by loadBaseMap without hashes
  qint64 hashCount = 0;   // slices the map covers
  qint64 hashesAt = 0;    // where the hashes start in the file
};

bool saveBaseMap(const QString& path, const BaseMap& m);
// Reads the map; the hashes too when `withHashes` (otherwise readBaseHashes
// fetches the ones wanted).
bool loadBaseMap(const QString& path, BaseMap* m, bool withHashes = true);
bool loadBaseMap(QFile& file, BaseMap* m, bool withHashes);
// The hashes of slices [first, first + n) clipped to the map: fewer than n
// when the map ends first. False when the file cannot be read.
bool readBaseHashes(QFile& file, const BaseMap& m, qint64 first, qint64 n, QList<quint64>* out);

// ---- options -----------------------------------------------------------------

struct Options {
  bool init = false, differential = false, compression = false, copyOnly = false, checksum = false;
  bool replace = false, recovery = true;
  int file = 1;
  int stats = 0;
  QString name, description;
};

// ---- statement glue ----------------------------------------------------------

// The first error of a failed BACKUP/RESTORE, then SQL Server's closing 3013.
[[noreturn]] void failWith(SessionImpl* s, const StmtP& st, const QString& statement, int number, const QString& message);
QString databaseNamed(SessionImpl* s, const StmtP& st);
// A device path of the script as a path of this machine. A bare file name
// goes to the instance's Backup folder, as SQL Server's default backup
// directory; an existing file is found without regard to letter case.
QString devicePath(InstanceImpl& inst, const QString& given);
QString osError(const QString& language, int code);
Options parseOptions(SessionImpl* s, const StmtP& st, bool backup, const QString& statement);
QString basePathFor(InstanceImpl& inst, const QString& database);
QString pendingPathFor(InstanceImpl& inst, const QString& database, const char* ext);
// Reads exactly n bytes of payload; 0 at its clean end, -1 on error.
qint64 readPayload(sqlsrv::backupfile::SetReader& r, char* out, qint64 n);
void statsMessages(SessionImpl* s, int stats, qint64 done, qint64 total, int* lastShown);
void doneMessages(SessionImpl* s, const QString& statement, const QString& db, const QString& logical, int position,
                  qint64 pages, qint64 bytes, qint64 ms);
// True when any session of any process has the database as its current one.
bool databaseInUse(InstanceImpl& inst, const QString& database);

}  // namespace sqlsrv::detail::backupio
