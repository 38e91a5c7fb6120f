// The instance: its folder, the master catalogue (databases, logins, server
// roles) and the system databases.
#include <sqlite3.h>
#include <sodium.h>

#include "platform/instalacion.h"
#include "standins/sqlserver/backup_internal.h"
#include "standins/sqlserver/changedpages.h"
#include "standins/sqlserver/internal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

namespace sqlsrv {

using namespace detail;

namespace {

// A function-local static is built at its first use, so the order in which source files are
// initialised does not matter. Instance::open holds this mutex from the lookup to the insert, so
// two threads opening one folder cannot both build an instance for it.
QMutex& registryMutex() {
  static QMutex m;
  return m;
}

// Keyed by the folder's canonical path. The pointers are weak so that the registry does not keep
// an instance alive: once its last owner lets go, lock() gives null and open builds a new one,
// whose insert replaces the dead entry.
QHash<QString, std::weak_ptr<InstanceImpl>>& registry() {
  static QHash<QString, std::weak_ptr<InstanceImpl>> r;
  return r;
}

// Runs a script of several statements and stops at the first that fails. What ran before it stays
// done, and a BEGIN inside the script stays open, so the caller must roll back. The message is
// SQLite's memory and is freed here; error may be null.
bool execAll(sqlite3* db, const QString& sql, QString* error) {
  char* err = nullptr;
  const QByteArray u = sql.toUtf8();
  if (sqlite3_exec(db, u.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
    if (error) *error = QString::fromUtf8(err ? err : "unknown error");
    sqlite3_free(err);
    return false;
  }
  return true;
}

// Run on master, on the other system databases and on each new database. IF NOT EXISTS and OR
// IGNORE let it run again over a half-made file without touching what is there. seq is the one
// identity column left nullable: NULL sends identityCounter to sqlite_sequence instead.
const char* const kInternalTables =
    "CREATE TABLE IF NOT EXISTS __zq_identity (tbl TEXT NOT NULL COLLATE NOCASE, col TEXT NOT NULL, type TEXT NOT NULL, "
    "seed INTEGER NOT NULL, incr INTEGER NOT NULL, seq INTEGER, PRIMARY KEY (tbl));"
    "CREATE TABLE IF NOT EXISTS __zq_procs (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, definition TEXT NOT NULL, created TEXT);"
    "CREATE TABLE IF NOT EXISTS __zq_users (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, login TEXT COLLATE NOCASE, created TEXT);"
    "CREATE TABLE IF NOT EXISTS __zq_role_members (role TEXT NOT NULL COLLATE NOCASE, member TEXT NOT NULL COLLATE NOCASE, "
    "PRIMARY KEY (role, member));"
    "INSERT OR IGNORE INTO __zq_users (name, login) VALUES ('dbo', 'sa');";

// Turns a database name into a file name: "Sales 2024" gives "Sales_2024" and ".x" gives "_.x".
// Different names can meet in one file name ("a b" and "a_b" both give "a_b"); createDatabase then
// refuses the second because the file exists.
QString fileNameFor(const QString& name) {
  QString n = name;
  static const QRegularExpression bad(QStringLiteral("[^A-Za-z0-9_$#@.-]"));
  n.replace(bad, QStringLiteral("_"));
  if (n.startsWith(u'.')) n.prepend(u'_');
  return n;
}

}  // namespace

// Gives the process one shared instance per folder. When a live one is found it is returned as it
// is, with the settings it was first opened with, and those passed now are not used. Null means
// failure, with the reason in error if the caller gave one.
std::shared_ptr<Instance> Instance::open(const InstanceSettings& settingsIn, QString* error) {
  InstanceSettings settings = settingsIn;
  if (settings.folder.trimmed().isEmpty()) settings.folder = defaultFolder();
  QDir().mkpath(settings.folder);
  // The canonical path resolves links and relative parts, so two spellings of a folder share one
  // key. It is empty for a folder that does not exist, which is why mkpath comes first.
  const QString key = QFileInfo(settings.folder).canonicalFilePath();
  QMutexLocker lock(&registryMutex());
  if (!key.isEmpty()) {
    if (auto existing = registry().value(key).lock()) return existing;
  }
  changedpages::install();  // every database file written from here on keeps its changed-page map
  auto inst = std::make_shared<InstanceImpl>(settings);
  QString why;
  if (!inst->init(&why)) {
    if (error) *error = why;
    return nullptr;
  }
  // The path is asked for again because init makes the folder too, so it may have a canonical path
  // now where key was empty. Only an instance whose init succeeded is registered.
  registry().insert(QFileInfo(settings.folder).canonicalFilePath(), inst);
  return inst;
}

// The environment variable wins over the platform's default place unless it is unset or blank. It
// is decoded as a file name, not as UTF-8 text.
QString Instance::defaultFolder() {
  const QByteArray env = qgetenv("ZQ_SQLSERVER_DIR");
  if (!env.trimmed().isEmpty()) return QFile::decodeName(env);
  return plat::UbicacionPredeterminada(plat::Ubicacion::CarpetaServidor);
}

// Only looks for the master file; it neither opens nor creates anything.
bool Instance::existsIn(const QString& folder) { return QFileInfo(folder + QStringLiteral("/master.mdf")).isFile(); }

namespace detail {

InstanceImpl::InstanceImpl(const InstanceSettings& settings) : settings_(settings) {}

// sqlite3_close_v2 puts off the real closing until statements still open on the connection are
// finalised, where sqlite3_close would refuse.
InstanceImpl::~InstanceImpl() {
  if (catalog_) sqlite3_close_v2(catalog_);
}

QString InstanceImpl::masterFile() const { return settings_.folder + QStringLiteral("/master.mdf"); }

// A configured name wins; otherwise the first label of the host name is taken, so
// "pc01.example.lan" becomes "PC01".
QString InstanceImpl::machineName() const {
  if (!settings_.machineName.trimmed().isEmpty()) return settings_.machineName.trimmed().toUpper();
  return QSysInfo::machineHostName().section(u'.', 0, 0).toUpper();
}

QString fileDamage(const QString& path) {
  // Looked at through a file handle of SQLite's own, never a descriptor of
  // our own: closing any other descriptor of the file would drop every lock
  // this process holds on it (POSIX record locks belong to the process),
  // the locks by which other processes see a transaction of this one under
  // way, or a connection still using a write-ahead log. SQLite keeps its
  // descriptor open while other connections of the process hold locks.
  if (!QFileInfo::exists(path)) return QString();  // a missing file is not a damaged one
  // Percent-encoding keeps a ?, # or % in the folder name from being read as part of the URI,
  // while slashes stay as they are. mode=ro also keeps the open from creating the file.
  const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro&" + changedpages::kRawParameter + "=1";
  sqlite3* db = nullptr;
  sqlite3_file* file = nullptr;
  sqlite3_int64 size = 0;
  QByteArray h(100, '\0');
  // Opening alone does not read the file, so a damaged header does not fail here. The file pointer
  // belongs to the connection: everything read through it must come before the close below.
  const bool opened = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
                      sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
                      file->pMethods && file->pMethods->xFileSize(file, &size) == SQLITE_OK;
  const bool read = opened && size >= 100 && file->pMethods->xRead(file, h.data(), 100, 0) == SQLITE_OK;
  sqlite3_close_v2(db);
  if (!opened) return QString();  // unreadable is not damaged
  // SQLite would take an empty file for a new, empty database; here it counts as damage, so a file
  // that lost its content is not quietly filled again.
  if (size == 0) return QStringLiteral("FILE SIZE");
  // The signature is 16 bytes with its closing zero, hence the explicit length. A file of 1 to 99
  // bytes ends here too, because its header was not read.
  if (!read || !h.startsWith(QByteArray("SQLite format 3\0", 16))) return QStringLiteral("PageAudit");
  // Header numbers are big-endian: bytes 00 00 01 02 give 258. Going through quint8 first stops a
  // byte above 127 from being sign-extended into the higher bits.
  auto be32 = [&](int at) {
    return (quint32(quint8(h[at])) << 24) | (quint32(quint8(h[at + 1])) << 16) | (quint32(quint8(h[at + 2])) << 8) |
           quint32(quint8(h[at + 3]));
  };
  // The page size is two bytes at offset 16: 10 00 in hexadecimal is 4096. The largest size,
  // 65536, does not fit in two bytes and is stored as 1.
  quint32 pageSize = (quint32(quint8(h[16])) << 8) | quint32(quint8(h[17]));
  if (pageSize == 1) pageSize = 65536;
  // A power of two has a single bit set, so it shares none with the number below it: 4096 & 4095
  // is 0, while 5000 & 4999 is not.
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return QStringLiteral("PageAudit");
  // A database file is a whole number of pages. With 4096-byte pages a file of 10000 bytes leaves
  // 1808 over and is reported.
  if (size % pageSize != 0) return QStringLiteral("FILE SIZE");
  // The page count in the header is kept at every commit (valid when the
  // "version valid for" number equals the change counter); a file shorter
  // than that was cut. A journal left by a crash may still mend the file.
  const quint32 pages = be32(28);
  // With 10 pages of 4096 bytes the header promises 40960, so a file of 32768 is reported; a
  // longer file passes. The product is taken in 64 bits because large files exceed 32.
  if (pages > 0 && be32(92) == be32(24) && qint64(pages) * pageSize > size &&
      !QFileInfo::exists(path + QStringLiteral("-journal")) && !QFileInfo::exists(path + QStringLiteral("-wal")))
    return QStringLiteral("FILE SIZE");
  // An empty answer means the header and the size agree. Pages past the header were not looked at.
  return QString();
}

// The mark lives in this object's memory, under the lower-case name so that spelling does not
// matter. connect sets it on finding damage: that caller gets error 5172, and later ones get 926
// from isSuspect without the file being looked at again, until clearSuspect.
void InstanceImpl::markSuspect(const QString& database) {
  QMutexLocker lock(&mutex_);
  suspect_.insert(database.toLower());
}

void InstanceImpl::clearSuspect(const QString& database) {
  QMutexLocker lock(&mutex_);
  suspect_.remove(database.toLower());
}

bool InstanceImpl::isSuspect(const QString& database) const {
  QMutexLocker lock(&mutex_);
  return suspect_.contains(database.toLower());
}

// Brings the instance up in a fixed order: password library, folder, start-up lock, damage check,
// catalogue, then the system databases if their set-up never finished. error is written without a
// test, so it must not be null. On failure the destructor closes the catalogue.
bool InstanceImpl::init(QString* error) {
  if (sodium_init() < 0) {
    *error = QStringLiteral("The password library could not start.");
    return false;
  }
  // A random key made at each start and kept only in memory. The digests that checkPassword
  // remembers are computed under it, so it must not change while verified_ holds any.
  digestKey_.resize(crypto_generichash_KEYBYTES);
  randombytes_buf(digestKey_.data(), static_cast<size_t>(digestKey_.size()));
  if (!QDir().mkpath(settings_.folder)) {
    *error = QStringLiteral("The instance folder %1 cannot be made.").arg(settings_.folder);
    return false;
  }
  // Owner-only access is asked for at every start, so it also covers a folder that existed before.
  QFile::setPermissions(settings_.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Held only until init returns: it keeps two processes from creating the system databases at
  // once, and does not claim the folder for the instance's lifetime. A second process waits up to
  // 30 seconds for its turn.
  QLockFile lock(settings_.folder + QStringLiteral("/.instance.lock"));
  lock.setStaleLockTime(60000);
  if (!lock.tryLock(30000)) {
    *error = QStringLiteral("The instance folder %1 is locked by another process.").arg(settings_.folder);
    return false;
  }
  // A damaged master is refused, never made again over the old one.
  if (const QString damage = fileDamage(masterFile()); !damage.isEmpty()) {
    *error = serverMessage(5172, settings_.language, {masterFile(), damage});
    return false;
  }
  const QByteArray path = masterFile().toUtf8();
  // The one catalogue connection serves every thread that uses the instance, hence the full mutex.
  // The damage check above has to come first, because this call creates a missing file.
  if (sqlite3_open_v2(path.constData(), &catalog_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    *error = QStringLiteral("The master database of %1 cannot be opened.").arg(settings_.folder);
    return false;
  }
  sqlite3_busy_timeout(catalog_, 10000);
  // A commit into master is kept only once its journal is gone from the
  // folder too: a power cut must not bring the journal back and undo it.
  sqlite3_exec(catalog_, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr);
  registerCollation(catalog_);
  changedpages::enablePageSums(catalog_);  // a new master only
  // The 'created' row is the last thing createSystemDatabases writes, so its absence means set-up
  // never ran or stopped half way. In a new file the table itself is missing; the statement then
  // fails to compile and catalogQuery gives the same empty list.
  const auto created = catalogQuery(QStringLiteral("SELECT value FROM __zq_instance WHERE key = 'created'"));
  if (created.isEmpty()) {
    if (!createSystemDatabases(error)) return false;
  }
  // What killed backups and restores left behind goes at the start.
  backupio::removeLeftovers(settings_.folder, QString());
  useWriteAheadLog(QStringLiteral("msdb"));
  return true;
}

// msdb takes a row of history at every backup. In write-ahead-log mode its
// commit is one flush of the log, where a rollback journal takes four (and
// a journal whose removal is not flushed with its folder can come back
// after a power cut and undo the commit). The mode is kept in the file; a
// file busy now is switched at a later start, and either mode keeps every
// commit.
void InstanceImpl::useWriteAheadLog(const QString& database) {
  DatabaseInfo info;
  if (!findDatabase(database, &info) || !QFileInfo::exists(info.dataFile)) return;
  sqlite3* db = nullptr;
  const QByteArray f = QFile::encodeName(info.dataFile);
  if (sqlite3_open_v2(f.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // Closing the last connection to a write-ahead-log file normally copies the log back and
    // deletes it. This connection exists only to switch the mode and leaves that work alone.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, 2000);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  }
  // Closed whether or not the open succeeded, since a failed open usually still leaves a handle to
  // release.
  sqlite3_close_v2(db);
}

// Fills master in one transaction, then makes the other three files, then msdb's job tables
// through a session, and writes the 'created' mark last. A failure on the way leaves the mark out
// and the next start runs it all again, so the steps on master and the files must bear repeating.
bool InstanceImpl::createSystemDatabases(QString* error) {
  const QString now = isoDateTime(this->now());
  QString sql = QStringLiteral(
      "BEGIN;"
      "CREATE TABLE IF NOT EXISTS __zq_instance (key TEXT PRIMARY KEY, value TEXT);"
      "CREATE TABLE IF NOT EXISTS __zq_databases (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, dbid INTEGER NOT NULL UNIQUE, "
      "data_logical TEXT, data_file TEXT, log_logical TEXT, log_file TEXT, created TEXT, recovery TEXT);"
      "CREATE TABLE IF NOT EXISTS __zq_logins (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, password_hash TEXT, "
      "default_db TEXT, language TEXT, created TEXT);"
      "CREATE TABLE IF NOT EXISTS __zq_server_roles (role TEXT NOT NULL COLLATE NOCASE, login TEXT NOT NULL COLLATE NOCASE, "
      "PRIMARY KEY (role, login));"
      "CREATE VIEW IF NOT EXISTS sysdatabases AS SELECT name, dbid, dbid AS database_id, data_file AS filename, "
      "created AS crdate, created AS create_date, 'ONLINE' AS state_desc, recovery AS recovery_model_desc, "
      "150 AS cmptlevel, 150 AS compatibility_level FROM __zq_databases;"
      "CREATE VIEW IF NOT EXISTS syslogins AS SELECT l.name AS name, l.name AS loginname, l.default_db AS dbname, "
      "l.default_db AS default_database_name, l.language AS language, l.created AS createdate, "
      "CASE WHEN EXISTS (SELECT 1 FROM __zq_server_roles r WHERE r.login = l.name AND r.role = 'sysadmin') THEN 1 ELSE 0 END AS sysadmin, "
      "'S' AS type, 'SQL_LOGIN' AS type_desc, 0 AS is_disabled FROM __zq_logins l;");
  sql += QString::fromUtf8(kInternalTables);
  // The numbers 1 to 4 carry meaning elsewhere: dropDatabase refuses a dbid up to 4, and connect
  // asks for a mapped user only above 4.
  struct SysDb {
    const char* name;
    int id;
    const char* data;
    const char* dataLogical;
    const char* log;
    const char* logLogical;
  };
  const SysDb sys[] = {{"master", 1, "master.mdf", "master", "mastlog.ldf", "mastlog"},
                       {"tempdb", 2, "tempdb.mdf", "tempdev", "templog.ldf", "templog"},
                       {"model", 3, "model.mdf", "modeldev", "modellog.ldf", "modellog"},
                       {"msdb", 4, "MSDBData.mdf", "MSDBData", "MSDBLog.ldf", "MSDBLog"}};
  for (const SysDb& d : sys) {
    // The values follow the column order, logical name before file: tempdb gives 'tempdb', 2,
    // 'tempdev', 'tempdb.mdf', 'templog', 'templog.ldf'. Files are stored without their folder,
    // which findDatabase puts in front, so the paths follow the instance folder.
    sql += QStringLiteral("INSERT OR IGNORE INTO __zq_databases VALUES ('%1', %2, '%3', '%4', '%5', '%6', '%7', 'SIMPLE');")
               .arg(QLatin1String(d.name))
               .arg(d.id)
               .arg(QLatin1String(d.dataLogical), QLatin1String(d.data), QLatin1String(d.logLogical), QLatin1String(d.log),
                    now);
  }
  // Without a configured password the administrator login is created
  // disabled (an empty stored hash never verifies): no instance ever has an
  // "sa" that anyone can enter with an empty password.
  const bool saEnabled = !settings_.saPassword.isEmpty();
  const QString hash = saEnabled ? hashPassword(settings_.saPassword) : QString();
  // An empty hash is how a disabled login is stored. Without this test a failed hashing would
  // create "sa" disabled although a password was configured.
  if (saEnabled && hash.isEmpty()) {
    *error = QStringLiteral("The sa password could not be hashed.");
    return false;
  }
  // OR IGNORE keeps an "sa" that a previous, unfinished set-up already stored, along with its
  // hash.
  sql += QStringLiteral("INSERT OR IGNORE INTO __zq_logins VALUES ('sa', '%1', 'master', NULL, '%2');").arg(hash, now);
  sql += QStringLiteral("INSERT OR IGNORE INTO __zq_server_roles VALUES ('sysadmin', 'sa');");
  sql += QStringLiteral("COMMIT;");
  if (!execAll(catalog_, sql, error)) {
    // The script stops at the failing statement with its transaction still open; the catalogue
    // connection must not stay inside it.
    execAll(catalog_, QStringLiteral("ROLLBACK"), nullptr);
    return false;
  }
  for (const SysDb& d : sys) {
    // master is already open as the catalogue, and its tables were made in the transaction above.
    if (qstrcmp(d.name, "master") == 0) continue;
    sqlite3* db = nullptr;
    const QByteArray f = (settings_.folder + u'/' + QLatin1String(d.data)).toUtf8();
    if (sqlite3_open_v2(f.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(db);
      *error = QStringLiteral("The system database %1 cannot be created.").arg(QLatin1String(d.name));
      return false;
    }
    registerCollation(db);
    changedpages::enablePageSums(db);
    execAll(db, QString::fromUtf8(kInternalTables), nullptr);
    sqlite3_close_v2(db);
    QFile log(settings_.folder + u'/' + QLatin1String(d.log));
    // Append creates a missing log file and leaves the content of an existing one, where WriteOnly
    // alone would empty it.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) log.close();
  }
  QFile masterLog(settings_.folder + QStringLiteral("/mastlog.ldf"));
  if (masterLog.open(QIODevice::WriteOnly | QIODevice::Append)) masterLog.close();
  // msdb's job tables are made with the engine itself.
  {
    // The session is built directly, not through connect, so it works even when "sa" has just been
    // created disabled. shared_from_this needs the instance to be owned by a shared_ptr already,
    // which open arranges before calling init.
    auto session = std::make_unique<SessionImpl>(shared_from_this(), QStringLiteral("sa"));
    Error err;
    if (!session->open(QStringLiteral("msdb"), &err)) {
      *error = err.message;
      return false;
    }
    const BatchResult r = session->execute(msdbSetupScript(), {});
    if (!r.ok()) {
      *error = QStringLiteral("msdb could not be set up: %1").arg(r.errors.first().message);
      return false;
    }
  }
  // Written only once everything above succeeded, because init takes this row as proof of a
  // finished set-up.
  return execAll(catalog_, QStringLiteral("INSERT OR REPLACE INTO __zq_instance VALUES ('created', '%1')").arg(now), error);
}

// Runs one statement with values bound to ?1, ?2 and so on, and gives back NULL, integers and
// otherwise text. There is no error channel: a statement that does not compile gives an empty
// list, just like one that finds nothing. It takes mutex_ itself for the whole read.
QList<QVariantList> InstanceImpl::catalogQuery(const QString& sql, const QVariantList& values) const {
  QMutexLocker lock(&mutex_);
  QList<QVariantList> rows;
  sqlite3_stmt* st = nullptr;
  const QByteArray u = sql.toUtf8();
  if (sqlite3_prepare_v2(catalog_, u.constData(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return rows;
  }
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& v = values.at(i);
    if (!v.isValid() || v.isNull()) sqlite3_bind_null(st, i + 1);
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
      sqlite3_bind_int64(st, i + 1, v.toLongLong());
    else {
      const QByteArray b = v.toString().toUtf8();
      // b is gone at the end of this block, before the statement runs, so SQLite has to make its
      // own copy.
      sqlite3_bind_text(st, i + 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
  }
  // The loop ends at any result other than a row, so an error half way leaves the rows read so
  // far.
  while (sqlite3_step(st) == SQLITE_ROW) {
    QVariantList row;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: row << QVariant(); break;
        case SQLITE_INTEGER: row << QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, c)); break;
        default: row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))); break;
      }
    }
    rows << row;
  }
  sqlite3_finalize(st);
  return rows;
}

// For statements whose rows are not wanted: only the first statement in the text is compiled, and
// it is stepped once. True means it ran, not that it changed anything; a DELETE that matches no
// row also succeeds.
bool InstanceImpl::catalogExec(const QString& sql, const QVariantList& values, QString* error) {
  QMutexLocker lock(&mutex_);
  sqlite3_stmt* st = nullptr;
  const QByteArray u = sql.toUtf8();
  if (sqlite3_prepare_v2(catalog_, u.constData(), -1, &st, nullptr) != SQLITE_OK) {
    if (error) *error = QString::fromUtf8(sqlite3_errmsg(catalog_));
    sqlite3_finalize(st);
    return false;
  }
  for (int i = 0; i < values.size(); ++i) {
    const QVariant& v = values.at(i);
    if (!v.isValid() || v.isNull()) sqlite3_bind_null(st, i + 1);
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
      sqlite3_bind_int64(st, i + 1, v.toLongLong());
    else {
      const QByteArray b = v.toString().toUtf8();
      sqlite3_bind_text(st, i + 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
  }
  const int rc = sqlite3_step(st);
  // The message has to be read while mutex_ is held, before another call on the shared connection
  // replaces it.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW && error) *error = QString::fromUtf8(sqlite3_errmsg(catalog_));
  sqlite3_finalize(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// The name column ignores ASCII case, so "MSDB" finds msdb and info->name carries the catalogue's
// spelling. info may be null when only existence matters. Finding the entry says nothing about the
// file being on disk.
bool InstanceImpl::findDatabase(const QString& name, DatabaseInfo* info) const {
  const auto rows = catalogQuery(QStringLiteral(
                                     "SELECT name, dbid, data_logical, data_file, log_logical, log_file, created, recovery "
                                     "FROM __zq_databases WHERE name = ?1"),
                                 {name.trimmed()});
  if (rows.isEmpty()) return false;
  const QVariantList& r = rows.first();
  if (info) {
    info->name = r.at(0).toString();
    info->dbid = r.at(1).toInt();
    info->dataLogical = r.at(2).toString();
    info->dataFile = settings_.folder + u'/' + r.at(3).toString();
    info->logLogical = r.at(4).toString();
    info->logFile = settings_.folder + u'/' + r.at(5).toString();
    info->created = r.at(6).toString();
    info->recovery = r.at(7).toString();
  }
  return true;
}

QList<DatabaseInfo> InstanceImpl::allDatabases() const {
  QList<DatabaseInfo> list;
  for (const auto& r : catalogQuery(QStringLiteral("SELECT name FROM __zq_databases ORDER BY dbid"))) {
    DatabaseInfo info;
    // Each database is read by its own query, so one dropped after the list was taken is simply
    // left out.
    if (findDatabase(r.at(0).toString(), &info)) list << info;
  }
  return list;
}

QStringList InstanceImpl::databases() const {
  QStringList names;
  for (const auto& r : catalogQuery(QStringLiteral("SELECT name FROM __zq_databases ORDER BY dbid")))
    names << r.at(0).toString();
  return names;
}

QString InstanceImpl::databaseFile(const QString& database) const {
  DatabaseInfo info;
  if (!findDatabase(database, &info)) return QString();
  return info.dataFile;
}

// Makes the file first and the catalogue row last, so a database is not listed before its internal
// tables exist. The two path parameters are unnamed and unused: files go into the instance folder
// under names derived from the database's. A default EngineError means success.
EngineError InstanceImpl::createDatabase(const QString& nameIn, const QString& dataLogical, const QString&,
                                         const QString& logLogical, const QString&) {
  const QString name = nameIn.trimmed();
  if (name.isEmpty() || name.size() > 128 || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
    return makeError(102, QStringLiteral("Incorrect syntax near '%1'. The database name is not valid.").arg(name));
  if (findDatabase(name, nullptr)) return makeError(1801, serverMessage(1801, settings_.language, {name}));
  const QString base = fileNameFor(name);
  const QString dataName = base + QStringLiteral(".mdf");
  const QString logName = base + QStringLiteral("_log.ldf");
  const QString dataPath = settings_.folder + u'/' + dataName;
  // Besides a leftover file, this catches two names that fileNameFor maps to one file, such as "a
  // b" after "a_b". Opening the file instead would put the new database on top of the other's
  // data.
  if (QFileInfo::exists(dataPath))
    return makeError(
        5170,
        QStringLiteral(
            "Cannot create file '%1' because it already exists. Change the file path or the file name, and retry the operation.")
            .arg(dataPath));
  sqlite3* db = nullptr;
  const QByteArray f = dataPath.toUtf8();
  if (sqlite3_open_v2(f.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return makeError(
        5123,
        QStringLiteral(
            "CREATE FILE encountered operating system error while attempting to open or create the physical file '%1'.")
            .arg(dataPath));
  }
  registerCollation(db);
  changedpages::enablePageSums(db);
  // Its first commit flushes the folder, new file and all, before the
  // catalogue names it.
  sqlite3_exec(db, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr);
  QString why;
  const bool ok = execAll(db, QString::fromUtf8(kInternalTables), &why);
  sqlite3_close_v2(db);
  if (!ok) {
    // The connection is closed before this, since some platforms will not delete an open file.
    QFile::remove(dataPath);
    return makeError(5123, QStringLiteral("CREATE DATABASE failed: %1").arg(why));
  }
  QFile log(settings_.folder + u'/' + logName);
  if (log.open(QIODevice::WriteOnly)) log.close();
  const auto maxId = catalogQuery(QStringLiteral("SELECT ifnull(max(dbid), 4) FROM __zq_databases"));
  // Numbers up to 4 belong to the system databases, so the first user database gets 5. With 5 and
  // 7 in use the next is 8: gaps are not filled, but dropping the highest frees its number.
  const int dbid = qMax(5, maxId.isEmpty() ? 5 : maxId.first().first().toInt() + 1);
  if (!catalogExec(QStringLiteral("INSERT INTO __zq_databases VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'FULL')"),
                   {name, dbid, dataLogical.isEmpty() ? name : dataLogical, dataName,
                    logLogical.isEmpty() ? name + QStringLiteral("_log") : logLogical, logName, isoDateTime(now())},
                   &why)) {
    // Without a catalogue row the new files would belong to nothing, and the existence check above
    // would block the name from then on.
    QFile::remove(dataPath);
    QFile::remove(settings_.folder + u'/' + logName);
    if (why.contains(QLatin1String("UNIQUE"))) return makeError(1801, serverMessage(1801, settings_.language, {name}));
    return makeError(5123, QStringLiteral("CREATE DATABASE failed: %1").arg(why));
  }
  return EngineError{};
}

// Removes the catalogue row first and the files after it. Stopping in between leaves stray files,
// not a listed database without its data.
EngineError InstanceImpl::dropDatabase(const QString& name) {
  DatabaseInfo info;
  if (!findDatabase(name, &info))
    return makeError(3701, serverMessage(3701, settings_.language, {QStringLiteral("database"), name}));
  if (info.dbid <= 4)
    return makeError(3708, QStringLiteral("Cannot drop the database '%1' because it is a system database.").arg(info.name));
  QString why;
  if (!catalogExec(QStringLiteral("DELETE FROM __zq_databases WHERE name = ?1"), {info.name}, &why))
    return makeError(3702, serverMessage(3702, settings_.language, {info.name}));
  // Only what is this database's alone goes: a file another database still
  // names (or keeps beside its data file) stays.
  QStringList others;
  // Read after the row was deleted, so the database being dropped is no longer among the others
  // and does not protect its own files.
  for (const DatabaseInfo& other : allDatabases()) {
    others << other.dataFile << other.logFile << changedpages::mapPathFor(other.dataFile)
           << other.dataFile + QStringLiteral("-journal") << other.dataFile + QStringLiteral("-wal")
           << other.dataFile + QStringLiteral("-shm");
  }
  auto removeOwn = [&](const QString& path) {
    // Comparing without case leans towards keeping: on a file system that ignores case, two
    // spellings are the same file.
    if (!others.contains(path, Qt::CaseInsensitive)) QFile::remove(path);
  };
  removeOwn(info.dataFile);
  // A log left beside a file of the same name made later would be read
  // into it.
  for (const char* beside : {"-journal", "-wal", "-shm"}) removeOwn(info.dataFile + QLatin1String(beside));
  removeOwn(changedpages::mapPathFor(info.dataFile));
  removeOwn(info.logFile);
  // A later database of this name starts sound.
  clearSuspect(info.name);
  return EngineError{};
}

// The resulting string carries its own random salt and cost settings, so hashing one password
// twice gives two different strings; compare through crypto_pwhash_str_verify, not by equality. An
// empty result means the hashing failed, for instance for lack of memory.
QString InstanceImpl::hashPassword(const QString& password) const {
  char out[crypto_pwhash_STRBYTES];
  const QByteArray p = password.toUtf8();
  if (crypto_pwhash_str(out, p.constData(), static_cast<unsigned long long>(p.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return QString();
  return QString::fromLatin1(out);
}

// A fast keyed hash of login and password. The zero byte between them keeps the pairs "ab", "c"
// and "a", "bc" from giving the same input.
QByteArray InstanceImpl::digest(const QString& login, const QString& password) const {
  QByteArray out(crypto_generichash_BYTES, '\0');
  const QByteArray in = login.toLower().toUtf8() + '\0' + password.toUtf8();
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), static_cast<size_t>(out.size()),
                     reinterpret_cast<const unsigned char*>(in.constData()), static_cast<unsigned long long>(in.size()),
                     reinterpret_cast<const unsigned char*>(digestKey_.constData()), static_cast<size_t>(digestKey_.size()));
  return out;
}

// The slow password hash runs at the first success and the remembered digest answers after that.
// The stored hash is read from the catalogue on every call and is part of the digest, so after a
// password change the old digest no longer matches and the slow check decides again.
bool InstanceImpl::checkPassword(const QString& login, const QString& password) const {
  const auto rows = catalogQuery(QStringLiteral("SELECT password_hash FROM __zq_logins WHERE name = ?1"), {login.trimmed()});
  if (rows.isEmpty()) return false;
  const QString stored = rows.first().first().toString();
  if (stored.isEmpty()) return false;
  // A password verified before against the same stored hash is not hashed
  // again: the keyed digest stands for it in memory.
  const QByteArray d = digest(login + u'\x01' + stored, password);
  {
    QMutexLocker lock(&mutex_);
    const QByteArray known = verified_.value(login.toLower());
    // The length test comes first: a login with no entry gives an empty array, and comparing it
    // over the full length would read past its end. sodium_memcmp takes the same time wherever the
    // bytes differ.
    if (known.size() == d.size() && sodium_memcmp(known.constData(), d.constData(), static_cast<size_t>(d.size())) == 0)
      return true;
  }
  const QByteArray p = password.toUtf8();
  const QByteArray h = stored.toLatin1();
  // Zero means a match. mutex_ is not held here, so other threads need not wait through the slow
  // hash.
  if (crypto_pwhash_str_verify(h.constData(), p.constData(), static_cast<unsigned long long>(p.size())) != 0) return false;
  QMutexLocker lock(&mutex_);
  // One digest per login: a new success replaces the previous one.
  verified_.insert(login.toLower(), d);
  return true;
}

bool InstanceImpl::loginExists(const QString& login) const {
  return !catalogQuery(QStringLiteral("SELECT 1 FROM __zq_logins WHERE name = ?1"), {login.trimmed()}).isEmpty();
}

// Membership is read from the catalogue at each call, so a change of role counts from the next
// question on.
bool InstanceImpl::isSysadmin(const QString& login) const {
  return !catalogQuery(QStringLiteral("SELECT 1 FROM __zq_server_roles WHERE role = 'sysadmin' AND login = ?1"),
                       {login.trimmed()})
              .isEmpty();
}

// Checks in order: password, database, suspect mark, file damage, user mapping; only then is a
// session opened. Each refusal returns null and fills error if it was given. The password comes
// first so that nothing about the databases is told to a caller who has not logged in.
std::unique_ptr<Session> InstanceImpl::connect(const QString& user, const QString& password, const QString& database,
                                               Error* error) {
  // Gives severity 14 to a failed login and 11 to the rest. Errors 926 and 5172 need other
  // severities and are filled in by hand below.
  auto fail = [&](int number, const QString& message) -> std::unique_ptr<Session> {
    if (error) *error = Error{number, number == 18456 ? 14 : 11, 1, 1, message};
    return nullptr;
  };
  const QString login = user.trimmed();
  if (login.isEmpty() || !checkPassword(login, password))
    return fail(18456, serverMessage(18456, settings_.language, {user}));
  const auto rows = catalogQuery(QStringLiteral("SELECT name, default_db FROM __zq_logins WHERE name = ?1"), {login});
  // From here on the login goes by the catalogue's spelling: a user typing "SA" gets a session for
  // "sa".
  const QString canonical = rows.first().at(0).toString();
  QString db = database.trimmed();
  // The caller's choice comes first, then the login's default database, then master.
  if (db.isEmpty()) db = rows.first().at(1).toString();
  if (db.isEmpty()) db = QStringLiteral("master");
  DatabaseInfo info;
  if (!findDatabase(db, &info) || !QFileInfo::exists(info.dataFile))
    return fail(4060, serverMessage(4060, settings_.language, {db}));
  if (isSuspect(info.name)) {
    if (error) *error = Error{926, 14, 1, 1, serverMessage(926, settings_.language, {info.name})};
    return nullptr;
  }
  if (const QString damage = fileDamage(info.dataFile); !damage.isEmpty()) {
    markSuspect(info.name);
    if (error) *error = Error{5172, 16, 1, 1, serverMessage(5172, settings_.language, {info.dataFile, damage})};
    return nullptr;
  }
  if (!isSysadmin(canonical) && info.dbid > 4) {
    // A login reaches a database through a user mapped to it.
    sqlite3* probe = nullptr;
    const QByteArray f = info.dataFile.toUtf8();
    bool mapped = false;
    // Opened read-only and without the create flag, so the probe changes nothing. mapped starts
    // false and turns true only on a row found, so a file that cannot be opened or queried ends in
    // refusal.
    if (sqlite3_open_v2(f.constData(), &probe, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(probe, 5000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(probe, "SELECT 1 FROM __zq_users WHERE login = ?1 COLLATE NOCASE", -1, &st, nullptr) ==
          SQLITE_OK) {
        const QByteArray l = canonical.toUtf8();
        sqlite3_bind_text(st, 1, l.constData(), -1, SQLITE_TRANSIENT);
        mapped = sqlite3_step(st) == SQLITE_ROW;
      }
      sqlite3_finalize(st);
    }
    sqlite3_close_v2(probe);
    // The same error as for a database that does not exist, so a login without access cannot tell
    // the two apart.
    if (!mapped) return fail(4060, serverMessage(4060, settings_.language, {db}));
  }
  auto session = std::make_unique<SessionImpl>(shared_from_this(), canonical);
  Error err;
  // The catalogue's spelling of the database is passed on, not the one the caller typed.
  if (!session->open(info.name, &err)) {
    if (error) *error = err;
    return nullptr;
  }
  return session;
}

}  // namespace detail

}  // namespace sqlsrv
