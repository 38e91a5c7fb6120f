// A session: one SQLite connection with the session's databases attached,
// its variables and options, and the entry point of T-SQL batches.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"
#include "standins/sqlserver/lexer.h"
#include "standins/sqlserver/parser.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

namespace sqlsrv::detail {

namespace {

// SQLite calls this when a lock it needs is held by another connection. p is the session that
// open() registered, attempt counts the earlier calls for the same lock, and 0 makes SQLite give
// up and return SQLITE_BUSY.
int busyHandler(void* p, int attempt) { return static_cast<SessionImpl*>(p)->waitForLock(attempt) ? 1 : 0; }

// Runs about every 5000 virtual machine steps of a statement, so a long query can be stopped
// part-way; a non-zero answer interrupts it. The exception is caught here because it must not
// unwind through SQLite's C code. checkTime has set timedOut_ by then, so the next call to it
// throws the time-out error again.
int progressHandler(void* p) {
  auto* s = static_cast<SessionImpl*>(p);
  try {
    s->checkTime();
  } catch (const EngineError&) {
    return 1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

SessionImpl::SessionImpl(std::shared_ptr<InstanceImpl> instance, const QString& login)
    : instance_(std::move(instance)), login_(login) {
  // Throws when the instance is set to a language that setLanguage doesn't know, so such a session
  // can't be constructed.
  setLanguage(instance_->settings().language);
  // variable() and resolveTable() read frames_.last(), so one frame has to exist before the first
  // batch; execute() then replaces it at the start of each batch it runs.
  frames_.append(Frame{});
}

// Statements go first, while the connection they belong to is still open. sqlite3_close_v2 accepts
// a null-free handle even after a failed open, which is why open() can return early without
// closing db_ itself.
SessionImpl::~SessionImpl() {
  dropStatements();
  if (db_) {
    if (tranCount_ > 0) {
      // A connection closed inside a transaction rolls it back; the
      // identity values it handed out stay used.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      keepHandedOut();
    }
    sqlite3_close_v2(db_);
  }
}

// The main database is an empty in-memory one; the real files are attached to it under aliases. On
// failure this returns false with *error filled when the caller passed one, and db_ is left for
// the destructor to close.
bool SessionImpl::open(const QString& database, Error* error) {
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    if (error) *error = Error{11, 16, 1, 1, serverMessage(11, language_, {})};
    return false;
  }
  // With both DQS settings off, a double-quoted name that matches no column is an error. SQLite
  // would otherwise quietly read it as a string literal.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_handler(db_, busyHandler, this);
  // Raises the number of databases one session can attach. SQLite silently lowers the request to
  // the maximum it was built with.
  sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 125);
  // A session that closes last leaves msdb's write-ahead log as it is,
  // rather than fold it into the file with flushes of its own: the next
  // one opened goes on with it (a checkpoint folds it in as it fills).
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  // Done before the first aliasFor, which sets up views whose SQL calls tsql_ functions.
  registerFunctions(db_, this);
  registerValueRows(db_);
  sqlite3_progress_handler(db_, 5000, progressHandler, this);
  // Lock waits and checkTime measure against this clock, so the attaching below counts too when a
  // command time-out is set. execute() restarts it for each batch.
  clock_.start();
  try {
    // master and msdb are attached up front because aliasFor refuses to attach a database once a
    // transaction is open. Attached here, both stay reachable inside transactions.
    aliasFor(QStringLiteral("master"));
    aliasFor(QStringLiteral("msdb"));
    DatabaseInfo info;
    if (!instance_->findDatabase(database, &info)) {
      if (error) *error = Error{4060, 11, 1, 1, serverMessage(4060, language_, {database})};
      return false;
    }
    aliasFor(info.name);
    // The name as the instance spells it, not as the caller typed it.
    current_ = info.name;
    use_.set(instance_->folder(), current_);
  } catch (const EngineError& e) {
    if (error) {
      // Error 208 speaks of an object name, which means little to someone opening a session, so it
      // is told as 4060 with the database asked for. Other errors keep their number, severity and
      // state, with 1 as the line.
      if (e.number == 208) *error = Error{4060, 11, 1, 1, serverMessage(4060, language_, {database})};
      else *error = Error{e.number, e.severity, e.state, 1, e.message};
    }
    return false;
  }
  return true;
}

// Sets the language name, the order of day and month, and the first day of the week (1 is Monday,
// 7 is Sunday) together, so they can't disagree. An empty name means us_english. An unknown one
// throws before anything is changed.
void SessionImpl::setLanguage(const QString& language) {
  const QString l = language.trimmed();
  if (l.compare(QLatin1String("Spanish"), Qt::CaseInsensitive) == 0 ||
      l.compare(QString::fromUtf8("Español"), Qt::CaseInsensitive) == 0 ||
      l.compare(QLatin1String("Espanol"), Qt::CaseInsensitive) == 0) {
    language_ = QString::fromUtf8("Español");
    dateFormat_ = QStringLiteral("dmy");
    dateFirst_ = 1;
  } else if (l.compare(QLatin1String("british"), Qt::CaseInsensitive) == 0) {
    language_ = QStringLiteral("British");
    dateFormat_ = QStringLiteral("dmy");
    dateFirst_ = 1;
  } else if (l.compare(QLatin1String("us_english"), Qt::CaseInsensitive) == 0 ||
             l.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0 || l.isEmpty()) {
    language_ = QStringLiteral("us_english");
    dateFormat_ = QStringLiteral("mdy");
    dateFirst_ = 7;
  } else {
    throw makeError(2737, QStringLiteral("Language '%1' is not supported by the embedded server.").arg(language));
  }
}

// Answers whether SQLite should try the lock again. A lockTimeoutMs_ of 0 gives up at once, a
// positive one after that many milliseconds, and a negative one waits until the command time-out,
// if there is one.
bool SessionImpl::waitForLock(int attempt) {
  // A writer waits for the other session's transaction to end, as SQL
  // Server's writers wait for locks: up to SET LOCK_TIMEOUT (unlimited by
  // default) and never past the command time-out.
  if (timeoutSeconds_ > 0 && clock_.isValid() && clock_.elapsed() > static_cast<qint64>(timeoutSeconds_) * 1000)
    return false;
  if (lockTimeoutMs_ == 0) return false;
  // The first attempt of each wait restarts the lock clock, so the limit applies to each wait
  // separately and not to the whole batch.
  if (attempt == 0) lockClock_.start();
  if (lockTimeoutMs_ > 0 && lockClock_.elapsed() >= lockTimeoutMs_) return false;
  // The pauses grow so that short locks are picked up quickly and long ones cost little: ten of
  // 0.2 ms (2 ms in all), then ninety of 1 ms, so from about 92 ms of waiting on it sleeps 5 ms at
  // a time.
  QThread::usleep(attempt < 10 ? 200 : (attempt < 100 ? 1000 : 5000));
  return true;
}

// Looks only at whether the current database's file still exists, without running a query. The
// path recorded when the database was attached is preferred; the instance is asked only when there
// is none.
bool SessionImpl::isAlive() {
  if (!db_) return false;
  const DatabaseInfo* info = attachedInfo(current_);
  const QString file = info ? info->dataFile : instance_->databaseFile(current_);
  return !file.isEmpty() && QFileInfo::exists(file);
}

// Once the time-out has been hit, timedOut_ makes every later call throw as well, whatever the
// clock says, until execute() clears it for the next batch. A timeoutSeconds_ of 0 means no limit.
void SessionImpl::checkTime() {
  if (timedOut_) throw makeError(kTimeoutError, QStringLiteral("Query timeout expired"), true);
  if (timeoutSeconds_ > 0 && clock_.isValid() && clock_.elapsed() > static_cast<qint64>(timeoutSeconds_) * 1000) {
    timedOut_ = true;
    throw makeError(kTimeoutError, QStringLiteral("Query timeout expired"), true);
  }
}

// Messages and errors are kept in separate lists, and events records the order in which they came.
// result_ has to point at a batch's result, which execute() sees to.
void SessionImpl::addMessage(const QString& m) {
  BatchResult::Event ev;
  ev.kind = BatchResult::Event::Kind::Message;
  // Taken before the append, so it is the position the new message is about to get: 0 for the
  // first.
  ev.index = result_->messages.size();
  result_->messages.append(m);
  result_->events.append(ev);
}

// Works as addMessage does, with the index pointing into the errors list.
void SessionImpl::addError(const Error& e) {
  BatchResult::Event ev;
  ev.kind = BatchResult::Event::Kind::Error;
  ev.index = result_->errors.size();
  result_->errors.append(e);
  result_->events.append(ev);
}

void SessionImpl::raise(int number, const QString& message, bool abortsBatch, int severity) {
  throw makeError(number, message, abortsBatch, severity);
}

// ---------------------------------------------------------------- databases

QString SessionImpl::aliasFor(const QString& database) {
  // Trimmed and lower-cased, so different spellings of one name share an alias and the file is
  // attached once per session.
  const QString key = database.trimmed().toLower();
  auto it = aliases_.constFind(key);
  if (it != aliases_.constEnd()) return it.value();
  DatabaseInfo info;
  // Everything from here to the attach is a check that throws before the session has changed, so a
  // refused database can be asked for again later.
  if (!instance_->findDatabase(database.trimmed(), &info)) throw makeError(911, serverMessage(911, language_, {database}));
  if (!QFileInfo::exists(info.dataFile))  // never made again, empty, over a file that went away
    throw makeError(
        5120,
        QStringLiteral(
            "Unable to open the physical file \"%1\". Operating system error 2: \"2(The system cannot find the file specified.)\".")
            .arg(info.dataFile),
        true);
  // Comes before the look at the file, so a database already marked is refused without examining
  // it again.
  if (instance_->isSuspect(info.name)) throw makeError(926, serverMessage(926, language_, {info.name}), true, 14);
  // An empty string means no damage was found. Otherwise the database is marked on the instance,
  // and a later attempt to attach it stops at the check above with error 926.
  if (const QString damage = fileDamage(info.dataFile); !damage.isEmpty()) {
    instance_->markSuspect(info.name);
    throw makeError(5172, serverMessage(5172, language_, {info.dataFile, damage}), true);
  }
  // beginTran takes the write lock on the databases attached at that moment. One attached
  // afterwards would stand outside that lock, so it is refused.
  if (tranCount_ > 0)
    throw makeError(
        226,
        QStringLiteral(
            "The database '%1' cannot be reached inside a transaction that began before it was first used in this session.")
            .arg(info.name));
  // master has a fixed alias because the view over sysdatabases names it. The others are numbered
  // in order of first use: msdb, attached second in open(), becomes db1 and the next database db2.
  const QString alias = info.name.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("master_db")
                            : QStringLiteral("db%1").arg(++aliasCounter_);
  attach(info.dataFile, alias);
  // A commit is kept once reported: msdb's log is flushed at every commit
  // (whatever SQLite was built to do by default in that mode), and the
  // rollback journal of every other database is gone from its folder for
  // good before the commit returns (a removal the folder never got flushed
  // with comes back after a power cut as a hot journal and undoes the
  // commit). tempdb starts empty anyway.
  if (info.name.compare(QLatin1String("msdb"), Qt::CaseInsensitive) == 0)
    runSql(QStringLiteral("PRAGMA %1.synchronous = FULL").arg(quoteId(alias)), {}, false);
  else if (info.name.compare(QLatin1String("tempdb"), Qt::CaseInsensitive) != 0)
    runSql(QStringLiteral("PRAGMA %1.synchronous = EXTRA").arg(quoteId(alias)), {}, false);
  // Recorded only after the attach has succeeded, so a file that failed to attach leaves no alias
  // behind.
  aliases_.insert(key, alias);
  attached_.insert(key, info);
  reindexOldCollation(alias);
  upgradeIdentityNumbering(alias);
  createSystemViews(info, alias);
  return alias;
}

// Returns null for a database this session hasn't attached. The pointer leads into attached_, so
// don't hold it across an aliasFor call that may add an entry.
const DatabaseInfo* SessionImpl::attachedInfo(const QString& database) const {
  const QString key = database.trimmed().toLower();
  if (!aliases_.contains(key)) return nullptr;
  const auto it = attached_.constFind(key);
  return it == attached_.constEnd() ? nullptr : &it.value();
}

// Files whose text indexes were ordered by an earlier order of the
// collation (case folding alone; hyphens and apostrophes among the symbols)
// are re-sorted once (user_version 3 marks them done), so an index lookup
// finds what a scan finds.
void SessionImpl::reindexOldCollation(const QString& alias) {
  try {
    const Rows v = runSql(QStringLiteral("PRAGMA %1.user_version").arg(quoteId(alias)));
    // SQLite gives a new file user_version 0, so anything below 3 goes through the re-sort, and a
    // file at 3 or above is left alone.
    if (!v.rows.isEmpty() && v.rows.first().value(0).toInt() >= 3) return;
    // REINDEX with a collation's name rebuilds the indexes that use it in all attached databases,
    // not only in the one just added.
    runSql(QStringLiteral("REINDEX %1").arg(QLatin1String(kCollation)), {}, false);
    // Written after the REINDEX, so if that fails the file isn't marked and the next session to
    // attach it tries again.
    runSql(QStringLiteral("PRAGMA %1.user_version = 3").arg(quoteId(alias)), {}, false);
  } catch (const EngineError&) {
    // A read-only file keeps its order; reading it still works.
  }
}

// File name and alias are bound as parameters, so quotes in a path need no escaping. If the
// prepare fails, st stays null, sqlite3_step answers SQLITE_MISUSE, and the error is thrown all
// the same.
void SessionImpl::attach(const QString& file, const QString& alias) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db_, "ATTACH DATABASE ?1 AS ?2", -1, &st, nullptr);
  const QByteArray f = file.toUtf8(), a = alias.toUtf8();
  sqlite3_bind_text(st, 1, f.constData(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, a.constData(), -1, SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  // Finalized before the check, so the throw can't leak the statement.
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw failure(rc);
}

// Builds the catalog views that resolveTable sends names such as sysobjects or
// INFORMATION_SCHEMA.TABLES to. They are temporary views, so nothing is written to the database's
// own file, and the alias in their names gives each attached database a set of its own.
void SessionImpl::createSystemViews(const DatabaseInfo& info, const QString& alias) {
  const QString a = quoteId(alias);
  const QString db = quoteLit(info.name);
  // Hides SQLite's tables and the engine's own. substr compares the prefix literally, whereas in a
  // LIKE pattern each underscore would match any character.
  const QString notInternal = QStringLiteral("substr(m.name, 1, 7) <> 'sqlite_' AND substr(m.name, 1, 5) <> '__zq_'");
  QStringList sql;
  // One row for the data file and one for the log. tsql_filesize is called when the view is read,
  // so the size isn't fixed at the time of attaching.
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_sysfiles_%1\" AS "
             "SELECT 1 AS fileid, 1 AS groupid, tsql_filesize(%2) AS size, -1 AS maxsize, 128 AS growth, 2 AS status, 0 AS perf, "
             "%3 AS name, %2 AS filename "
             "UNION ALL SELECT 2, 0, tsql_filesize(%4), 268435456, 10, 1048642, 0, %5, %4")
             .arg(alias, quoteLit(info.dataFile), quoteLit(info.dataLogical), quoteLit(info.logFile),
                  quoteLit(info.logLogical));
  // Reads sqlite_master at query time, so tables and views made later show up without creating
  // this view again.
  sql << QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS \"__zq_ist_%1\" AS "
                        "SELECT %2 AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, m.name AS TABLE_NAME, "
                        "CASE m.type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE "
                        "FROM %3.sqlite_master m WHERE m.type IN ('table','view') AND %4")
             .arg(alias, db, a, notInternal);
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_isc_%1\" AS "
             "SELECT %2 AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, m.name AS TABLE_NAME, p.name AS COLUMN_NAME, "
             "p.cid + 1 AS ORDINAL_POSITION, p.dflt_value AS COLUMN_DEFAULT, "
             "CASE WHEN p.\"notnull\" THEN 'NO' ELSE 'YES' END AS IS_NULLABLE, tsql_typename(p.type) AS DATA_TYPE, "
             "tsql_typelen(p.type) AS CHARACTER_MAXIMUM_LENGTH "
             "FROM %3.sqlite_master m JOIN pragma_table_info(m.name, %4) p "
             "WHERE m.type IN ('table','view') AND %5")
             .arg(alias, db, a, quoteLit(alias), notInternal);
  // The id is the object's rowid in sqlite_master. Procedures live in a separate table with rowids
  // of their own, so 1000000000 is added to keep the two ranges apart: procedure row 5 gets id
  // 1000000005. Whether the procedure half is included is settled when the view is created.
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_sysobjects_%1\" AS "
             "SELECT m.name AS name, m.rowid AS id, CASE m.type WHEN 'view' THEN 'V ' ELSE 'U ' END AS xtype, "
             "CASE m.type WHEN 'view' THEN 'V ' ELSE 'U ' END AS type, "
             "CASE m.type WHEN 'view' THEN 'VIEW' ELSE 'USER_TABLE' END AS type_desc, m.rowid AS object_id, 1 AS uid, 1 AS schema_id "
             "FROM %2.sqlite_master m WHERE m.type IN ('table','view') AND %3%4")
             .arg(alias, a, notInternal,
                  // Stored procedures are objects too (numbered as OBJECT_ID numbers them).
                  hasTableInDb(alias, QStringLiteral("__zq_procs"))
                      ? QStringLiteral(" UNION ALL SELECT p.name, p.rowid + 1000000000, 'P ', 'P ', 'SQL_STORED_PROCEDURE', "
                                       "p.rowid + 1000000000, 1, 1 FROM %1.__zq_procs p")
                            .arg(a)
                      : QString());
  // object_id is the same sqlite_master rowid that the sysobjects view shows, so the two can be
  // joined. The second argument of tsql_coltype picks the type id, length, precision or scale.
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_syscolumns_%1\" AS "
             "SELECT m.rowid AS object_id, p.name AS name, p.cid + 1 AS column_id, tsql_coltype(p.type, 0) AS system_type_id, "
             "tsql_coltype(p.type, 0) AS user_type_id, tsql_coltype(p.type, 1) AS max_length, tsql_coltype(p.type, 2) AS precision, "
             "tsql_coltype(p.type, 3) AS scale, CASE WHEN p.\"notnull\" THEN 0 ELSE 1 END AS is_nullable, "
             "tsql_isidentity(%4, m.name, p.name) AS is_identity, 0 AS is_computed "
             "FROM %2.sqlite_master m JOIN pragma_table_info(m.name, %4) p WHERE m.type IN ('table','view') AND %3")
             .arg(alias, a, notInternal, quoteLit(alias));
  // Only master holds sysdatabases, so this view is made once, when master is attached.
  if (alias == QLatin1String("master_db"))
    sql << QStringLiteral(
        "CREATE TEMP VIEW IF NOT EXISTS \"__zq_sysdatabases\" AS "
        "SELECT name, dbid, database_id, filename, crdate, create_date, tsql_dbstate(name, filename) AS state_desc, "
        "recovery_model_desc, cmptlevel, compatibility_level FROM master_db.sysdatabases");
  // The blank in 'U ' matters: SQLite's default comparison counts trailing spaces, and the
  // sysobjects view writes the type with one.
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_systables_%1\" AS "
             "SELECT name, object_id, 1 AS schema_id, type, type_desc FROM \"__zq_sysobjects_%1\" WHERE type = 'U '")
             .arg(alias);
  // Stops at the first statement that fails. The message is copied into a QString before
  // sqlite3_free releases the buffer it came from.
  for (const QString& s : sql) {
    char* err = nullptr;
    const QByteArray u = s.toUtf8();
    if (sqlite3_exec(db_, u.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
      const QString m = QString::fromUtf8(err ? err : "");
      sqlite3_free(err);
      EngineError e = mapSqliteError(sqlite3_extended_errcode(db_), m, language_);
      // Running a statement can make SQLite load an attached file's schema, so a damaged file may
      // show itself only here. The database is marked suspect and the message is rewritten to name
      // it and its file.
      if (e.number == 824) {
        instance_->markSuspect(info.name);
        e.message = serverMessage(824, language_, {m, info.name, info.dataFile});
      }
      throw e;
    }
  }
  // The per-database user and procedure tables exist in databases made by
  // this engine; older files get them on first use.
}

// The name is matched without regard to ASCII case, and a view counts as well as a table.
bool SessionImpl::hasTableInDb(const QString& alias, const QString& table) {
  const Rows r = runSql(QStringLiteral(
                            "SELECT 1 FROM %1.sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE")
                            .arg(quoteId(alias)),
                        {table});
  return !r.rows.isEmpty();
}

// The presence of __zq_procs stands for the whole set. A table added to this list later would
// therefore not reach a database that already has __zq_procs.
void SessionImpl::ensureInternalTables(const QString& alias) {
  if (hasTableInDb(alias, QStringLiteral("__zq_procs"))) return;
  const QString a = quoteId(alias);
  const QStringList ddl = {
      QStringLiteral("CREATE TABLE IF NOT EXISTS %1.__zq_identity (tbl TEXT NOT NULL COLLATE NOCASE, col TEXT NOT NULL, "
                     "type TEXT NOT NULL, seed INTEGER NOT NULL, incr INTEGER NOT NULL, seq INTEGER, PRIMARY KEY (tbl))"),
      QStringLiteral(
          "CREATE TABLE IF NOT EXISTS %1.__zq_procs (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, definition TEXT NOT NULL, "
          "created TEXT)"),
      QStringLiteral(
          "CREATE TABLE IF NOT EXISTS %1.__zq_users (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, login TEXT COLLATE NOCASE, "
          "created TEXT)"),
      QStringLiteral(
          "CREATE TABLE IF NOT EXISTS %1.__zq_role_members (role TEXT NOT NULL COLLATE NOCASE, member TEXT NOT NULL COLLATE NOCASE, "
          "PRIMARY KEY (role, member))"),
  };
  for (const QString& s : ddl) runSql(s.arg(a), {}, false);
}

// Turns a written name into a schema, a table and quoted SQL. It tries table variables, then
// common table expressions, then # tables, then the catalog names, and last an ordinary table,
// which isn't checked for existence here: that shows when the SQL runs.
TableTarget SessionImpl::resolveTable(const QStringList& nameIn, bool forWrite) {
  QStringList name = nameIn;
  TableTarget t;
  if (name.isEmpty()) throw makeError(102, QStringLiteral("Incorrect syntax near the object name."), true);
  // Up to three parts are understood: database, schema and table. A fourth would name a linked
  // server.
  if (name.size() > 3)
    throw makeError(7202, QStringLiteral("Could not find server '%1' in sys.servers.").arg(name.first()), true);
  const QString table = name.last();
  // A table variable or a common table expression: a table of the session's
  // temporary schema, shown by the name written.
  auto inTemp = [&](const QString& real) {
    // t is captured by reference, so this fills the outer target and returns a copy. display keeps
    // the name as written, so a message shows @items and not the temp table behind it.
    t.schema = QStringLiteral("temp");
    t.table = real;
    t.sql = QStringLiteral("temp.") + quoteId(real);
    t.database = QStringLiteral("tempdb");
    t.display = table;
    return t;
  };
  // Only the innermost frame is searched, so code running in a newer frame doesn't see the table
  // variables of the frame that called it.
  if (name.size() == 1 && table.startsWith(u'@')) {
    // A table variable: its scope's temp table.
    const auto it = frames_.last().tableVars.constFind(table.toLower());
    if (it == frames_.last().tableVars.constEnd())
      throw makeError(1087, QStringLiteral("Must declare the table variable \"%1\".").arg(table), true, 15);
    return inTemp(it.value());
  }
  // Looked up before real tables, so an expression hides a table of the same name, but only where
  // the name is written without a schema.
  if (name.size() == 1 && !ctes_.isEmpty()) {
    const auto it = ctes_.constFind(table.toLower());
    if (it != ctes_.constEnd()) {
      if (forWrite)
        throw makeError(
            102,
            QStringLiteral(
                "Incorrect syntax near '%1'. Changing rows through a common table expression is not supported by the embedded server.")
                .arg(table),
            true);
      return inTemp(it.value());
    }
  }
  // The schema is the part before the last, and may be empty: the parts msdb, an empty one and
  // jobs give database msdb and schema "". An empty database part means the current database.
  const QString schema = name.size() >= 2 ? name.at(name.size() - 2).toLower() : QString();
  const QString database = name.size() >= 3 && !name.first().isEmpty() ? name.first() : current_;
  t.display = name.join(u'.');
  // Temporary tables belong to the session, so any database or schema written before the name is
  // ignored.
  if (table.startsWith(u'#')) {
    t.schema = QStringLiteral("temp");
    t.table = table;
    t.sql = QStringLiteral("temp.") + quoteId(table);
    t.database = QStringLiteral("tempdb");
    return t;
  }
  QString alias;
  try {
    // May attach the database on first use, and so may throw for a missing, damaged or suspect
    // file. Only error 911 is turned into 208, because the statement asked for an object; the rest
    // pass through as they are.
    alias = aliasFor(database);
  } catch (const EngineError& e) {
    if (e.number == 911) throw makeError(208, serverMessage(208, language_, {t.display}), true);
    throw;
  }
  // Takes the name as the instance spells it, since database holds what the statement wrote.
  if (const DatabaseInfo* known = attachedInfo(database)) {
    t.database = known->name;
  } else {
    DatabaseInfo found;
    instance_->findDatabase(database, &found);
    t.database = found.name;
  }
  t.schema = alias;
  t.table = table;
  const QString lt = table.toLower();
  // Fills t for a catalog name: a temporary view of this session when temp is true, otherwise a
  // table in master. Writing to either is refused with error 259.
  auto system = [&](const QString& view, bool temp) {
    t.system = true;
    t.table = view;
    t.sql = temp ? QStringLiteral("temp.") + quoteId(view)
                 : quoteId(aliasFor(QStringLiteral("master"))) + u'.' + quoteId(view);
    if (!temp) t.schema = aliasFor(QStringLiteral("master"));
    else t.schema = QStringLiteral("temp");
    if (forWrite) throw makeError(259, QStringLiteral("Ad hoc updates to system catalogs are not allowed."));
    return t;
  };
  // Only TABLES and COLUMNS exist in this schema; anything else is an unknown object rather than a
  // user table.
  if (schema == QLatin1String("information_schema")) {
    if (lt == QLatin1String("tables")) return system(QStringLiteral("__zq_ist_") + alias, true);
    if (lt == QLatin1String("columns")) return system(QStringLiteral("__zq_isc_") + alias, true);
    throw makeError(208, serverMessage(208, language_, {t.display}), true);
  }
  // The old names such as sysobjects are recognised bare, under dbo and under sys, so they win
  // over a user table with that name. tables, columns, objects and databases count only under sys,
  // which leaves dbo.tables free for users.
  if (schema == QLatin1String("sys") || schema.isEmpty() || schema == QLatin1String("dbo")) {
    if (lt == QLatin1String("sysfiles") || (schema == QLatin1String("sys") && lt == QLatin1String("database_files")))
      return system(QStringLiteral("__zq_sysfiles_") + alias, true);
    if (lt == QLatin1String("sysdatabases") || (schema == QLatin1String("sys") && lt == QLatin1String("databases")))
    {
      aliasFor(QStringLiteral("master"));  // its views come with it
      return system(QStringLiteral("__zq_sysdatabases"), true);
    }
    if (lt == QLatin1String("syslogins") ||
        (schema == QLatin1String("sys") && (lt == QLatin1String("server_principals") || lt == QLatin1String("sql_logins"))))
      return system(QStringLiteral("syslogins"), false);
    if (lt == QLatin1String("sysobjects") || (schema == QLatin1String("sys") && lt == QLatin1String("objects")))
      return system(QStringLiteral("__zq_sysobjects_") + alias, true);
    if (schema == QLatin1String("sys") && lt == QLatin1String("tables"))
      return system(QStringLiteral("__zq_systables_") + alias, true);
    if (schema == QLatin1String("sys") && lt == QLatin1String("columns"))
      return system(QStringLiteral("__zq_syscolumns_") + alias, true);
    // Nothing under sys falls through to the user's tables, so sys.Orders isn't mistaken for
    // dbo.Orders.
    if (schema == QLatin1String("sys")) throw makeError(208, serverMessage(208, language_, {t.display}), true);
  }
  // The engine's own tables give the same error as a name that doesn't exist.
  if (lt.startsWith(QLatin1String("__zq_")) || lt.startsWith(QLatin1String("sqlite_")))
    throw makeError(208, serverMessage(208, language_, {t.display}), true);
  t.sql = quoteId(alias) + u'.' + quoteId(table);
  return t;
}

// Gives the set of marked columns for one database, read again only when its data version has
// moved. The reference leads into longMarks_, so use it before anything else changes that cache.
const SessionImpl::LongMarks& SessionImpl::longMarks(const QString& schema) {
  // Another connection's commit changes the database's data version (seen
  // from this session's next read of the file on); this session's own marks
  // clear the cache when they are written.
  unsigned version = 0;
  const QByteArray name = schema.toUtf8();
  sqlite3_file_control(db_, name.constData(), SQLITE_FCNTL_DATA_VERSION, &version);
  const QString key = schema.toLower();
  auto it = longMarks_.find(key);
  if (it != longMarks_.end() && it->version == version) return *it;
  LongMarks marks;
  marks.version = version;
  sqlite3_stmt* st = nullptr;
  const QByteArray q = QStringLiteral("SELECT tbl, col FROM %1.__zq_longvalues").arg(quoteId(schema)).toUtf8();
  // If the table is missing, the prepare fails. An empty set with exists false is then cached, so
  // databases without marks don't pay for the lookup again while the version stands.
  if (sqlite3_prepare_v2(db_, q.constData(), -1, &st, nullptr) == SQLITE_OK) {
    marks.exists = true;
    while (sqlite3_step(st) == SQLITE_ROW)
      marks.columns.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).toLower() + u'\n' +
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).toLower());
  }
  sqlite3_finalize(st);
  return *longMarks_.insert(key, marks);
}

namespace {

// Marks the decimal and money columns of a table that hold values longer
// than a double (another session may have stored one: see longMarks).
void markLongValueColumns(const QSet<QString>& marked, const TableTarget& t, QList<ColumnInfo>* cols) {
  // Only ever turns computed on, so a flag set for another reason is kept.
  if (t.system || marked.isEmpty()) return;
  // Matches how longMarks builds its entries: table and column in lower case with a line feed
  // between them, as orders, line feed, total. The separator keeps the two names from running
  // together.
  const QString prefix = t.table.toLower() + u'\n';
  for (ColumnInfo& c : *cols)
    if (marked.contains(prefix + c.name.toLower())) c.computed = true;
}

}  // namespace

void SessionImpl::ensureLongValueMarks(const QString& schema) {
  if (longMarks(schema).exists) return;
  runSql(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.__zq_longvalues (tbl TEXT NOT NULL COLLATE NOCASE, "
                        "col TEXT NOT NULL COLLATE NOCASE, PRIMARY KEY (tbl, col))")
             .arg(quoteId(schema)),
         {}, false);
  // The check at the top has just cached an entry with exists false, which would be wrong now that
  // the table is there.
  clearCaches();
}

// Puts a table's columns together from table_info, the types kept for view expressions and the
// identity record. A table that doesn't exist gives an empty list, not an error.
QList<ColumnInfo> SessionImpl::tableColumns(const TableTarget& t) {
  const QString key = t.sql.toLower();
  auto it = columnCache_.constFind(key);
  if (it != columnCache_.constEnd()) {
    // A copy, so the marks are applied to what the caller gets and not to the cache. They are
    // looked up on every call because another session may have added one since the columns were
    // read.
    QList<ColumnInfo> cached = it.value();
    if (!t.system) markLongValueColumns(longMarks(t.schema).columns, t, &cached);
    return cached;
  }
  QList<ColumnInfo> cols;
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteId(t.schema), quoteId(t.table)).toUtf8();
  if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      ColumnInfo c;
      c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      const QString decl = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
      // table_info reports no type for a view column that is an expression. The type is left empty
      // so the step further down can recognise the column and fill it in.
      c.type = decl.isEmpty() ? TypeSpec{} : parseTypeText(decl);
      // INTEGER is SQLite's spelling; T-SQL callers are shown int.
      if (decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) c.type.name = QStringLiteral("int");
      c.notNull = sqlite3_column_int(st, 3) != 0;
      if (sqlite3_column_type(st, 4) != SQLITE_NULL)
        c.defaultSql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)));
      // table_info gives the column's place in the primary key counted from 1, and 0 for a column
      // outside it.
      c.primaryKey = sqlite3_column_int(st, 5) != 0;
      // SQLite makes a key column another name for the rowid only when its type is exactly
      // INTEGER; INT doesn't qualify.
      c.rowidKey = c.primaryKey && decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
      cols << c;
    }
  }
  sqlite3_finalize(st);
  if (!cols.isEmpty() && !t.system && t.schema != QLatin1String("temp")) {
    // A view's decimal and money columns may show a marked column's long
    // values: they are compared and sorted as such.
    const Rows kind =
        runSql(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'view' AND name = ?1").arg(quoteId(t.schema)),
               {t.table});
    if (!kind.rows.isEmpty())
      for (ColumnInfo& c : cols) c.computed = c.computed || holdsExact(c.type);
  }
  bool untyped = false;
  for (const ColumnInfo& c : cols) untyped = untyped || c.type.name.isEmpty();
  if (untyped && !t.system && t.schema != QLatin1String("temp")) {
    // A view's decimal and money expressions, by the types kept when it
    // was made (absent from databases that never had such a view).
    sqlite3_stmt* vt = nullptr;
    const QByteArray q =
        QStringLiteral("SELECT col, type FROM %1.__zq_viewtypes WHERE view = ?1").arg(quoteId(t.schema)).toUtf8();
    // A database without __zq_viewtypes fails the prepare, and its columns simply stay untyped.
    if (sqlite3_prepare_v2(db_, q.constData(), -1, &vt, nullptr) == SQLITE_OK) {
      const QByteArray name = t.table.toUtf8();
      sqlite3_bind_text(vt, 1, name.constData(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(vt) == SQLITE_ROW) {
        const QString col = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(vt, 0)));
        for (ColumnInfo& c : cols)
          if (c.type.name.isEmpty() && c.name.compare(col, Qt::CaseInsensitive) == 0) {
            c.type = parseTypeText(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(vt, 1))));
            c.computed = true;
          }
      }
    }
    sqlite3_finalize(vt);
  }
  if (!cols.isEmpty() && !t.system) {
    sqlite3_stmt* id = nullptr;
    const QByteArray q =
        QStringLiteral("SELECT col, type FROM %1.__zq_identity WHERE tbl = ?1").arg(quoteId(t.schema)).toUtf8();
    // Databases without __zq_identity fail the prepare and are taken to have no identity columns.
    if (sqlite3_prepare_v2(db_, q.constData(), -1, &id, nullptr) == SQLITE_OK) {
      const QByteArray tb = t.table.toUtf8();
      sqlite3_bind_text(id, 1, tb.constData(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(id) == SQLITE_ROW) {
        const QString col = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(id, 0)));
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(id, 1)));
        for (ColumnInfo& c : cols) {
          if (c.name.compare(col, Qt::CaseInsensitive) == 0) {
            c.identity = true;
            // The type kept in __zq_identity replaces the one read from the table. Without this, a
            // bigint identity stored in an INTEGER column would be shown as int.
            c.type = parseTypeText(type);
            c.notNull = true;
          }
        }
      }
    }
    sqlite3_finalize(id);
  }
  // Stored before the marks are applied, so the cache stays free of them. Empty lists aren't
  // stored, so a table created later is found.
  if (!cols.isEmpty()) columnCache_.insert(key, cols);
  if (!t.system) markLongValueColumns(longMarks(t.schema).columns, t, &cols);
  return cols;
}

// ---------------------------------------------------------------- variables

Variable* SessionImpl::variable(const QString& name) {
  // Only the innermost frame is searched, without regard to case. The result is null for an
  // undeclared name, and it points into the frame's map, so use it before another variable is
  // added.
  auto& vars = frames_.last().vars;
  auto it = vars.find(name.toLower());
  if (it == vars.end()) return nullptr;
  return &it.value();
}

QVariant SessionImpl::globalValue(const QString& name) {
  const QString g = name.toUpper();
  if (g == QLatin1String("@@ERROR")) return lastError_;
  if (g == QLatin1String("@@ROWCOUNT")) return QVariant::fromValue<qlonglong>(rowCount_);
  // An identity_ of 0 stands for no value yet and reads as NULL.
  if (g == QLatin1String("@@IDENTITY")) return identity_ ? QVariant::fromValue<qlonglong>(identity_) : QVariant();
  if (g == QLatin1String("@@TRANCOUNT")) return tranCount_;
  if (g == QLatin1String("@@VERSION")) {
    const InstanceSettings& st = instance_->settings();
    return QStringLiteral(
               "Microsoft SQL Server - %1 (X64)\n\tCopyright (C) Microsoft Corporation\n\t%2 on Linux (embedded stand-in)")
        .arg(st.productVersion, st.edition);
  }
  if (g == QLatin1String("@@SERVERNAME")) return instance_->machineName();
  if (g == QLatin1String("@@SERVICENAME")) return QStringLiteral("MSSQLSERVER");
  if (g == QLatin1String("@@SPID")) return 51;
  if (g == QLatin1String("@@LANGUAGE")) return language_;
  if (g == QLatin1String("@@DATEFIRST")) return dateFirst_;
  if (g == QLatin1String("@@NESTLEVEL")) return nestLevel();
  if (g == QLatin1String("@@PROCID")) return 0;
  if (g == QLatin1String("@@MAX_CONNECTIONS")) return 32767;
  if (g == QLatin1String("@@LOCK_TIMEOUT")) return -1;
  if (g == QLatin1String("@@TEXTSIZE")) return 2147483647;
  if (g == QLatin1String("@@OPTIONS")) return nocount_ ? 512 : 0;
  if (g == QLatin1String("@@FETCH_STATUS")) return -1;
  // Functions such as ERROR_NUMBER() arrive here as @@ERROR_NUMBER(). Dropping two characters at
  // each end leaves 12 of the 16, ERROR_NUMBER, which errorValue looks up.
  if (g.endsWith(QLatin1String("()"))) return errorValue(g.mid(2, g.size() - 4));
  throw makeError(137, serverMessage(137, language_, {name}), true);
}

// The values come out in the order of the names, which has to be the order of the parameters in
// the SQL. They are read at this moment, so @@ROWCOUNT still tells of the statement before.
QVariantList SessionImpl::bindValues(const QStringList& names) {
  QVariantList values;
  for (const QString& n : names) {
    if (n.startsWith(QLatin1String("@@"))) {
      values << globalValue(n);
      continue;
    }
    Variable* v = variable(n);
    if (!v) throw makeError(137, serverMessage(137, language_, {n}), true);
    values << v->value;
  }
  return values;
}

void SessionImpl::assign(const QString& var, const QVariant& value, Hint hint) {
  Variable* v = variable(var);
  if (!v) throw makeError(137, serverMessage(137, language_, {var}), true);
  // Variables made from a batch's parameters carry no type, so they take the value as it is, with
  // no conversion.
  if (v->type.name.isEmpty()) {
    v->value = value;
    return;
  }
  QVariant converted = convertValue(value, v->type, -1, dateFormat_, false, QString(), hint);
  // Dates are held as text in one form, whatever form the value came in. NULL is left alone.
  if (v->type.isDate() && converted.isValid() && !converted.isNull()) converted = toDateTimeText(converted, dateFormat_);
  v->value = converted;
}

// Evaluates an expression by translating it to SQL and selecting it. No row gives NULL, the same
// as a NULL value. hint, when given, receives what the translator knows of the result's type.
QVariant SessionImpl::scalar(const ExprP& e, Hint* hint) {
  Translator tr(this);
  const Translator::Out o = tr.expr(e);
  if (hint) *hint = o.hint;
  // A decimal literal with more digits than a double carries comes as its
  // text: a decimal or money variable takes it exactly (or refuses it).
  if (!o.exactSql.isEmpty()) {
    const Rows r = runSql(QStringLiteral("SELECT ") + o.exactSql);
    return r.rows.isEmpty() ? QVariant() : r.rows.first().first();
  }
  const Rows r = runSql(QStringLiteral("SELECT ") + o.sql, bindValues(tr.binds()), true, {o});
  if (r.rows.isEmpty()) return QVariant();
  return r.rows.first().first();
}

// The CASE settles SQL's three-valued logic: a test such as NULL = 1 is NULL, falls to ELSE and
// gives 0, so an unknown condition counts as false.
bool SessionImpl::condition(const ExprP& e) {
  Translator tr(this);
  const Translator::Out o = tr.expr(e);
  const Rows r = runSql(QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(o.sql), bindValues(tr.binds()));
  return !r.rows.isEmpty() && r.rows.first().first().toInt() == 1;
}

// ---------------------------------------------------------------- the batch

// A batch sent again (the same text, as a program's statements are) is not
// parsed again: its statements are only read while they run.
ParseOutcome SessionImpl::parsed(const QString& batch) {
  // The whole text is the key, so a batch that differs by one blank is parsed again.
  if (const auto it = parsed_.constFind(batch); it != parsed_.constEnd()) return it.value();
  ParseOutcome po = parseBatch(batch);
  // Failed parses and very long batches aren't kept. When the cache is full it is emptied at once
  // instead of tracking which entry is oldest.
  if (po.ok && batch.size() <= kKeptBatchChars) {
    if (parsed_.size() >= kKeptBatches) parsed_.clear();
    parsed_.insert(batch, po);
  }
  return po;
}

BatchResult SessionImpl::execute(const QString& batch, const QList<Param>& params) {
  return execute(batch, params, nullptr);
}

// Runs one batch: checks the database file, parses, opens a fresh frame with the parameters, runs
// the compiled program, then settles transactions, table variables and outputs. Errors are
// reported in the result; an EngineError from the program isn't passed on to the caller.
BatchResult SessionImpl::execute(const QString& batch, const QList<Param>& params, RowSink* sink) {
  BatchResult r;
  LanguageScope languageScope(&language_);
  // Puts the previous result and sink back on every way out, so a batch executed while another is
  // running doesn't leave that one writing to a result that is gone.
  const auto restore = qScopeGuard([this, outer = result_, outerSink = sink_] {
    result_ = outer;
    sink_ = outerSink;
  });
  result_ = &r;
  sink_ = sink;
  if (!isAlive()) {
    addError(Error{11, 16, 1, 1, serverMessage(11, language_, {})});
    return r;
  }
  clock_.restart();
  // Must be cleared here, or checkTime would fail this batch for the time-out of an earlier one.
  timedOut_ = false;
  steps_ = 0;
  const ParseOutcome po = parsed(batch);
  // A batch that doesn't parse runs none of its statements and leaves the previous frame as it
  // was.
  if (!po.ok) {
    addError(Error{po.errorNumber, 15, 1, po.line, po.error});
    return r;
  }
  // Variables last for one batch, so the frames start anew. tranCount_ and savepoints_ aren't
  // touched, because a transaction may stay open from one batch to the next.
  frames_.clear();
  frames_.append(Frame{});
  for (const Param& p : params) {
    // The @ is optional in a parameter's name; variables are stored with it.
    QString n = p.name.startsWith(u'@') ? p.name : u'@' + p.name;
    Variable v;
    QVariant value = p.value;
    if (value.typeId() == QMetaType::QDateTime) value = isoDateTime(value.toDateTime());
    v.value = value;
    frames_.last().vars.insert(n.toLower(), v);
  }
  int rv = 0;
  errorNow_ = nullptr;
  tryDepth_ = 0;
  ctes_.clear();
  try {
    const QList<Instr> program = compile(po.statements);
    runProgram(program, &rv);
  } catch (const EngineError& e) {
    // Number -1 ends the batch without an error being reported. A negative line means none is
    // known, and 1 is given instead.
    if (e.number != -1) addError(Error{e.number, e.severity, e.state, e.line < 0 ? 1 : e.line, e.message});
  }
  // A doomed transaction can't outlast the batch. The outputs below are still filled in
  // afterwards, since variables aren't part of what is rolled back.
  if (doomed_ && tranCount_ > 0) {
    try {
      rollbackTran();
    } catch (const EngineError& e) {
      // The rollback's own failure is told before the batch's last word.
      addError(Error{e.number, e.severity, e.state, e.line < 0 ? 1 : e.line, e.message});
    }
    addError(Error{3998, 16, 1, 1,
                   QStringLiteral(
                       "Uncommittable transaction is detected at the end of the batch. The transaction is rolled back.")});
  }
  // Has to follow the rollback above, because rollbackTran puts the table variables back when it
  // ends.
  dropTableVars();
  for (const Param& p : params) {
    if (!p.output) continue;
    QString n = p.name.startsWith(u'@') ? p.name : u'@' + p.name;
    Param out = p;
    // If the variable can't be found, the output keeps the value that was passed in.
    if (Variable* v = variable(n)) out.value = v->value;
    r.outputs << out;
  }
  r.returnValue = rv;
  // SQLite can end a transaction by itself, for example after a full disk. Autocommit being on
  // while tranCount_ is above 0 shows that this happened, so the session's own counts are brought
  // into line.
  if (sqlite3_get_autocommit(db_) && tranCount_ > 0) {
    tranCount_ = 0;
    doomed_ = false;
    savepoints_.clear();
    keepHandedOut();
  }
  return r;
}

// SQLite has one transaction at a time, so a nested BEGIN TRAN only raises the count: three of
// them make one BEGIN IMMEDIATE and a tranCount_ of 3.
void SessionImpl::beginTran() {
  // The transaction takes the write lock when it starts: two sessions that
  // read and then write inside transactions then wait for each other in
  // turn, where a read lock upgraded later would deadlock.
  if (tranCount_ == 0) {
    runSql(QStringLiteral("BEGIN IMMEDIATE"), {}, false);
    // What ROLLBACK undoes, keeping the write lock for the identity counters.
    runSql(QStringLiteral("SAVEPOINT zq_tran"), {}, false);
    handedOut_.clear();
  }
  ++tranCount_;
  rowCount_ = 0;
}

// Only the outermost commit reaches SQLite; with a tranCount_ of 2 this just lowers it to 1. The
// count drops after COMMIT has run, so if that throws, the session still counts itself inside the
// transaction.
void SessionImpl::commitTran() {
  if (tranCount_ == 0) throw makeError(3902, serverMessage(3902, language_, {}));
  if (tranCount_ == 1) {
    runSql(QStringLiteral("COMMIT"), {}, false);
    handedOut_.clear();
    savepoints_.clear();
    tranName_.clear();
  }
  --tranCount_;
}

// Ends the transaction at every nesting level. The session's own state is reset first, so it reads
// as outside a transaction even if a step below fails.
void SessionImpl::rollbackTran() {
  if (tranCount_ == 0) throw makeError(3903, serverMessage(3903, language_, {}));
  tranCount_ = 0;
  doomed_ = false;
  savepoints_.clear();
  tranName_.clear();
  // Table variables keep their contents through a T-SQL rollback, but here they are SQLite temp
  // tables, which a rollback undoes. They are copied out first, and the guard puts them back
  // however this method ends.
  QList<KeptTable> kept = keepTableVars();
  const auto restore = qScopeGuard([&] { restoreTableVars(kept); });
  // With autocommit on, SQLite has already ended the transaction, and another ROLLBACK would only
  // be an error.
  if (!sqlite3_get_autocommit(db_)) {
    if (handedOut_.isEmpty()) {
      runSql(QStringLiteral("ROLLBACK"), {}, false);
    } else {
      // Undone to the transaction's start with the write lock still held,
      // the identity counters move back up before another session can
      // insert: no value is handed out twice.
      try {
        // Rolling back to a savepoint leaves the transaction open, so the COMMIT after it stores
        // just the identity counters written in between.
        runSql(QStringLiteral("ROLLBACK TO zq_tran"), {}, false);
        keepHandedOut();
        runSql(QStringLiteral("COMMIT"), {}, false);
      } catch (const EngineError&) {
        // If that sequence fails part-way, the transaction is given up with a plain ROLLBACK whose
        // own result is ignored, and the counters are raised outside it.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        keepHandedOut();
      }
    }
  }
  keepHandedOut();
  // Cached columns may describe tables that were made or changed inside the transaction.
  clearCaches();
}

void SessionImpl::saveTran(const StmtP& s) {
  const QString name = s->expr ? valueText(scalar(s->expr)) : s->words.value(0);
  if (tranCount_ == 0)
    throw makeError(628, QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."));
  if (name.isEmpty()) throw makeError(102, QStringLiteral("Incorrect syntax near 'SAVE'."), true);
  // The prefix keeps a user's savepoint from clashing with zq_tran, which rollbackTran relies on.
  // A name may be used twice; the later one is then the one found.
  runSql(QStringLiteral("SAVEPOINT ") + quoteId(QStringLiteral("zq_sp_") + name), {}, false);
  savepoints_ << name;
  rowCount_ = 0;
}

// ROLLBACK TRAN name: to the latest savepoint of that name (the
// transaction stays open, @@TRANCOUNT as it was), or the whole transaction
// when it is the outermost BEGIN TRAN's name.
void SessionImpl::rollbackTo(const QString& name) {
  // The latest savepoint of that name wins, and a savepoint wins over a transaction with the same
  // name. With a, b, a, c and a rollback to a, this is 2, so the list is cut to a, b, a.
  const qsizetype at = savepoints_.lastIndexOf(name);
  if (at < 0) {
    if (name == tranName_) {
      rollbackTran();
      return;
    }
    throw makeError(6401,
                    QStringLiteral("Cannot roll back %1. No transaction or savepoint of that name was found.").arg(name));
  }
  if (doomed_)
    throw makeError(
        3931,
        QStringLiteral(
            "The current transaction cannot be committed and cannot be rolled back to a savepoint. Roll back the entire transaction."));
  // As in rollbackTran, table variables are copied out before the rollback and put back by the
  // guard.
  QList<KeptTable> kept = keepTableVars();
  const auto restore = qScopeGuard([&] { restoreTableVars(kept); });
  runSql(QStringLiteral("ROLLBACK TO ") + quoteId(QStringLiteral("zq_sp_") + name), {}, false);
  // The savepoint stays (it can be rolled back to again); later ones are gone.
  savepoints_ = savepoints_.mid(0, at + 1);
  // The rollback also lowered identity counters moved since the savepoint, so they are raised
  // again and no value is reused.
  keepHandedOut();
  clearCaches();
  rowCount_ = 0;
}

void SessionImpl::declareTable(const StmtP& s) {
  const QString key = s->target.value(0).toLower();
  // Declared once for its scope, even when the DECLARE runs again in a loop.
  if (frames_.last().tableVars.contains(key)) return;
  // With the counter at 1, @items becomes #zq_tv1_items. The number keeps variables of the same
  // name in different scopes apart.
  const QString table = QStringLiteral("#zq_tv%1_%2").arg(++tempCounter_).arg(s->target.value(0).mid(1));
  // The statement is copied because the parsed tree may be in the batch cache; changing it in
  // place would alter the next run of the same text.
  auto create = std::make_shared<Stmt>(*s);
  create->kind = SK::CreateTable;
  create->target = {table};
  doCreateTable(create);
  // Registered only once the table exists, so a failed CREATE leaves the variable undeclared.
  frames_.last().tableVars.insert(key, table);
  // Collects the tables of all scopes, so dropTableVars can remove them at the end of the batch,
  // when their frames are gone.
  tableVarTables_ << table;
  rowCount_ = 0;
}

// Called at the end of each batch that ran. Failures are ignored, and nothing is reported for a
// table already gone.
void SessionImpl::dropTableVars() {
  for (const QString& t : std::as_const(tableVarTables_)) {
    const QByteArray sql = (QStringLiteral("DROP TABLE IF EXISTS temp.") + quoteId(t)).toUtf8();
    sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
  }
  if (!tableVarTables_.isEmpty()) clearCaches();
  tableVarTables_.clear();
}

// Copies each table variable's definition and rows into memory. The rows hold values that
// restoreTableVars frees, so every call needs its matching restore.
QList<SessionImpl::KeptTable> SessionImpl::keepTableVars() {
  QList<KeptTable> kept;
  for (const QString& t : std::as_const(tableVarTables_)) {
    KeptTable k;
    k.table = t;
    sqlite3_stmt* st = nullptr;
    // The sort puts CREATE TABLE ahead of its indexes, which can't be made without it. Indexes
    // that SQLite makes for keys have no SQL and come back with the table.
    if (sqlite3_prepare_v2(
            db_, "SELECT sql FROM temp.sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL ORDER BY type = 'table' DESC",
            -1, &st, nullptr) == SQLITE_OK) {
      const QByteArray name = t.toUtf8();
      sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW)
        k.ddl << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    // No definition means the table doesn't exist at this point, so there is nothing to keep.
    if (k.ddl.isEmpty()) continue;
    const QByteArray sql = (QStringLiteral("SELECT * FROM temp.") + quoteId(t)).toUtf8();
    st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
      const int n = sqlite3_column_count(st);
      while (sqlite3_step(st) == SQLITE_ROW) {
        QList<sqlite3_value*> row;
        // A column's value lasts only until the next step, so it is duplicated. The duplicate
        // keeps the exact storage type, where a trip through text could change a number or a blob.
        for (int i = 0; i < n; ++i) row << sqlite3_value_dup(sqlite3_column_value(st, i));
        k.rows << row;
      }
    }
    sqlite3_finalize(st);
    kept << k;
  }
  return kept;
}

// Brings each table back to the copied state: recreated if the rollback removed it, otherwise
// emptied and filled again.
void SessionImpl::restoreTableVars(QList<KeptTable>& kept) {
  for (KeptTable& k : kept) {
    const QString target = QStringLiteral("temp.") + quoteId(k.table);
    sqlite3_stmt* st = nullptr;
    bool exists = false;
    const QByteArray probe =
        (QStringLiteral("SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = ?1")).toUtf8();
    if (sqlite3_prepare_v2(db_, probe.constData(), -1, &st, nullptr) == SQLITE_OK) {
      const QByteArray name = k.table.toUtf8();
      sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
      exists = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    if (!exists) {
      // Declared inside the transaction rolled back: made again.
      for (const QString& ddl : std::as_const(k.ddl)) {
        QString sql = ddl;
        // SQLite stores the definition without the word TEMP, so running it as it stands would
        // create the table in the main database.
        sql.replace(QRegularExpression(QStringLiteral("^CREATE (TABLE|TRIGGER) ")), QStringLiteral("CREATE TEMP \\1 "));
        // CREATE INDEX has no TEMP keyword; the schema goes before the index name instead. CREATE
        // UNIQUE INDEX ix becomes CREATE UNIQUE INDEX temp.ix, and without UNIQUE the first group
        // is empty.
        sql.replace(QRegularExpression(QStringLiteral("^CREATE (UNIQUE )?INDEX ")), QStringLiteral("CREATE \\1INDEX temp."));
        const QByteArray u = sql.toUtf8();
        sqlite3_exec(db_, u.constData(), nullptr, nullptr, nullptr);
      }
    } else {
      // Only the rows go; the table and its indexes stay.
      const QByteArray del = (QStringLiteral("DELETE FROM ") + target).toUtf8();
      sqlite3_exec(db_, del.constData(), nullptr, nullptr, nullptr);
    }
    for (const auto& row : std::as_const(k.rows)) {
      QStringList marks;
      // Builds the placeholders for one row, ?1,?2,?3 for three columns, and the bind below counts
      // from 1 in the same way.
      for (int i = 0; i < row.size(); ++i) marks << QStringLiteral("?%1").arg(i + 1);
      const QByteArray ins = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(target, marks.join(u',')).toUtf8();
      st = nullptr;
      if (sqlite3_prepare_v2(db_, ins.constData(), -1, &st, nullptr) == SQLITE_OK) {
        for (int i = 0; i < row.size(); ++i) sqlite3_bind_value(st, i + 1, row.at(i));
        sqlite3_step(st);
      }
      sqlite3_finalize(st);
    }
    // Frees the duplicates made in keepTableVars, including those of rows whose insert failed. The
    // list is then cleared, so the freed pointers can't be used again.
    for (const auto& row : std::as_const(k.rows))
      for (sqlite3_value* v : row) sqlite3_value_free(v);
    k.rows.clear();
  }
  clearCaches();
}

// ERROR_NUMBER() and the others: the error the running CATCH block handles,
// NULL outside one; XACT_STATE(): 1 committable, -1 only to roll back, 0 none.
QVariant SessionImpl::errorValue(const QString& what) {
  // Answered before the errorNow_ check, because a transaction's state has a meaning outside a
  // CATCH block too.
  if (what == QLatin1String("XACT_STATE")) return tranCount_ == 0 ? 0 : (doomed_ ? -1 : 1);
  if (!errorNow_) return QVariant();
  if (what == QLatin1String("ERROR_NUMBER")) return errorNow_->number;
  if (what == QLatin1String("ERROR_MESSAGE")) return errorNow_->message;
  if (what == QLatin1String("ERROR_SEVERITY")) return errorNow_->severity;
  if (what == QLatin1String("ERROR_STATE")) return errorNow_->state;
  if (what == QLatin1String("ERROR_LINE")) return errorNow_->line;
  // An error raised outside a procedure has an empty name, which T-SQL shows as NULL.
  if (what == QLatin1String("ERROR_PROCEDURE"))
    return errorNow_->procedure.isEmpty() ? QVariant() : QVariant(errorNow_->procedure);
  return QVariant();
}

// ---------------------------------------------------------------- catalogue answers

QVariant SessionImpl::serverProperty(const QString& nameIn) {
  // Property names are matched without regard to case or surrounding blanks, and an unknown one
  // gives NULL instead of an error.
  const QString name = nameIn.trimmed().toLower();
  const InstanceSettings& st = instance_->settings();
  if (name == QLatin1String("machinename") || name == QLatin1String("servername") ||
      name == QLatin1String("computernamephysicalnetbios"))
    return instance_->machineName();
  if (name == QLatin1String("productversion")) return st.productVersion;
  if (name == QLatin1String("productlevel")) return QStringLiteral("RTM");
  if (name == QLatin1String("edition")) return st.edition;
  if (name == QLatin1String("engineedition"))
    return st.edition.contains(QLatin1String("Express"), Qt::CaseInsensitive) ? 4 : 3;
  // Cuts the version at its dots and returns text: 15.0.2000 gives 15 here and 0 for the minor
  // version.
  if (name == QLatin1String("productmajorversion")) return st.productVersion.section(u'.', 0, 0);
  if (name == QLatin1String("productminorversion")) return st.productVersion.section(u'.', 1, 1);
  if (name == QLatin1String("collation")) return QString::fromLatin1(kCollationName);
  if (name == QLatin1String("isintegratedsecurityonly") || name == QLatin1String("isclustered") ||
      name == QLatin1String("issingleuser") || name == QLatin1String("isfulltextinstalled"))
    return 0;
  return QVariant();
}

// Splits a written object name with the T-SQL lexer, so quoted names are read as in a batch. An
// empty list means the text isn't a name: it holds another kind of token, ends in a dot, or is
// empty.
QStringList objectNameParts(const QString& nameText) {
  const LexResult lex = tokenize(nameText);
  QStringList parts;
  for (const Token& tk : lex.tokens) {
    if (tk.type == Tok::End) break;
    if (tk.isOp(".")) {
      if (parts.isEmpty() || parts.last() == QLatin1String("\x01")) parts << QString();
      // A dot leaves a marker that the next name replaces. For dbo.t the list goes from dbo to dbo
      // and the marker, then to dbo and t; a marker still last at the end means the name after the
      // dot is missing.
      parts << QStringLiteral("\x01");
      continue;
    }
    if (!tk.isName()) return {};
    if (!parts.isEmpty() && parts.last() == QLatin1String("\x01")) parts.last() = tk.text;
    else parts << tk.text;
  }
  if (parts.isEmpty() || parts.last() == QLatin1String("\x01")) return {};
  // tempdb.dbo.#t is cut to #t, since a temporary table is found by its own name alone.
  if (parts.size() >= 3 && parts.first().compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0 &&
      parts.last().startsWith(u'#'))
    parts = {parts.last()};
  return parts;
}

// Ids come from three ranges: a table or view has its sqlite_master rowid, a temporary one that
// rowid less 1000000000 (row 3 gives -999999997), and a procedure its rowid plus 1000000000, as in
// the sysobjects view.
QVariant SessionImpl::objectId(const QString& nameText, const QString& typeIn) {
  const QStringList parts = objectNameParts(nameText);
  if (parts.isEmpty()) return QVariant();
  const QString type = typeIn.trimmed().toUpper();
  TableTarget t;
  try {
    // A name that can't be resolved gives NULL, as does a catalog view below. Callers test for
    // existence this way, so it mustn't be an error.
    t = resolveTable(parts);
  } catch (const EngineError&) {
    return QVariant();
  }
  if (t.system) return QVariant();
  const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
  if (type.isEmpty() || type == QLatin1String("U") || type == QLatin1String("V")) {
    QString kinds = QStringLiteral("'table','view'");
    if (type == QLatin1String("U")) kinds = QStringLiteral("'table'");
    if (type == QLatin1String("V")) kinds = QStringLiteral("'view'");
    const Rows r = runSql(QStringLiteral(
                              "SELECT rowid FROM %1.sqlite_master WHERE type IN (%2) AND name = ?1 COLLATE NOCASE")
                              .arg(schema, kinds),
                          {t.table});
    if (!r.rows.isEmpty())
      return r.rows.first().first().toLongLong() + (t.schema == QLatin1String("temp") ? -1000000000LL : 0);
    // When a table or view was asked for by type, a procedure of that name is no answer. With no
    // type given, the search goes on to procedures.
    if (!type.isEmpty()) return QVariant();
  }
  if ((type.isEmpty() || type == QLatin1String("P")) && t.schema != QLatin1String("temp") &&
      hasTableInDb(t.schema, QStringLiteral("__zq_procs"))) {
    const Rows r = runSql(QStringLiteral("SELECT rowid FROM %1.__zq_procs WHERE name = ?1").arg(schema), {t.table});
    if (!r.rows.isEmpty()) return r.rows.first().first().toLongLong() + 1000000000LL;
  }
  return QVariant();
}

// Lists the current database's tables and views in name order, without SQLite's and the engine's
// own. On failure *error is filled, when given, and the list comes back empty.
QList<TableInfo> SessionImpl::tables(Error* error) {
  QList<TableInfo> list;
  try {
    const QString alias = aliasFor(current_);
    const Rows r = runSql(
        QStringLiteral("SELECT name, type FROM %1.sqlite_master WHERE type IN ('table','view') "
                       "AND substr(name, 1, 7) <> 'sqlite_' AND substr(name, 1, 5) <> '__zq_' ORDER BY name")
            .arg(quoteId(alias)));
    for (const auto& row : r.rows)
      list << TableInfo{current_, QStringLiteral("dbo"), row.at(0).toString(),
                        row.at(1).toString() == QLatin1String("view") ? QStringLiteral("VIEW") : QStringLiteral("TABLE")};
  } catch (const EngineError& e) {
    if (error) *error = Error{e.number, e.severity, e.state, 1, e.message};
  }
  return list;
}

// Describes a table's columns for callers outside the engine. Text without a name in it, or a
// table that doesn't exist, gives an empty list and leaves *error untouched.
QList<Column> SessionImpl::columns(const QString& table, Error* error) {
  QList<Column> list;
  try {
    const LexResult lex = tokenize(table);
    QStringList parts;
    for (const Token& tk : lex.tokens)
      if (tk.isName()) parts << tk.text;
    if (parts.isEmpty()) return list;
    const TableTarget t = resolveTable(parts);
    for (const ColumnInfo& c : tableColumns(t)) {
      Column col;
      col.name = c.name;
      col.type = metaTypeOf(c.type, Hint::Unknown);
      // A type that can't be mapped is reported as text, so callers get a usable type for each
      // column.
      if (col.type == QMetaType::UnknownType) col.type = QMetaType::QString;
      col.definedSize = sizeOf(c.type);
      describeExactNumber(c.type, &col);
      // SQLite doesn't imply NOT NULL for most primary keys, so key columns are ruled out
      // separately.
      col.nullable = !c.notNull && !c.primaryKey;
      col.primaryKey = c.primaryKey;
      col.identity = c.identity;
      list << col;
    }
  } catch (const EngineError& e) {
    if (error) *error = Error{e.number, e.severity, e.state, 1, e.message};
  }
  return list;
}

}  // namespace sqlsrv::detail

namespace sqlsrv {

// For a session that has no way of its own: the rows built, then handed on.
BatchResult Session::execute(const QString& batch, const QList<Param>& params, RowSink* sink) {
  // The batch runs to its end before the sink sees a row, so all result sets are in memory at once
  // on this path.
  BatchResult r = execute(batch, params);
  if (sink) {
    for (const ResultSet& rs : std::as_const(r.resultSets)) detail::feedSink(sink, rs);
    // Cleared after being handed on, so the caller doesn't get the same rows twice. Messages,
    // errors and outputs stay in the result.
    r.resultSets.clear();
  }
  return r;
}

}  // namespace sqlsrv
