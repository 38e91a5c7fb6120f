// A session: one SQLite connection with the session's databases attached,
// and the interpreter of T-SQL batches.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/lexer.h"
#include "standins/sqlserver/parser.h"

#include <QDateTime>
#include <QFileInfo>

#include <cmath>

namespace sqlsrv::detail {

namespace {

constexpr qint64 kMaxSteps = 2000000;  // statements a batch may run: a guard against endless GOTO/WHILE loops

QString quoteId(QString n) { return u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"'; }

QString quoteLit(QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; }

const QString kCollate = QStringLiteral(" COLLATE ") + QLatin1String(kCollation);

int progressHandler(void* p) {
  auto* s = static_cast<SessionImpl*>(p);
  try {
    s->checkTime();
  } catch (const EngineError&) {
    return 1;
  }
  return 0;
}

QMetaType::Type metaTypeOf(const TypeSpec& t, Hint hint) {
  if (!t.name.isEmpty()) {
    if (t.isBit()) return QMetaType::Bool;
    if (t.name == QLatin1String("bigint")) return QMetaType::LongLong;
    if (t.isInteger()) return QMetaType::Int;
    if (t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric")) {
      if (t.scale <= 0 && t.length > 0 && t.length <= 9) return QMetaType::Int;
      if (t.scale <= 0 && t.length > 9 && t.length <= 18) return QMetaType::LongLong;
      return QMetaType::Double;
    }
    if (t.isNumeric()) return QMetaType::Double;
    if (t.isDate()) return QMetaType::QDateTime;
    if (t.isBinary()) return QMetaType::QByteArray;
    return QMetaType::QString;
  }
  switch (hint) {
    case Hint::Int: return QMetaType::Int;
    case Hint::Float: return QMetaType::Double;
    case Hint::Date: return QMetaType::QDateTime;
    case Hint::Binary: return QMetaType::QByteArray;
    case Hint::Bool: return QMetaType::Int;
    case Hint::Text: return QMetaType::QString;
    default: return QMetaType::UnknownType;
  }
}

int sizeOf(const TypeSpec& t) {
  if (t.name.isEmpty()) return 0;
  if (t.isText() || t.isBinary()) {
    if (t.length == -2 || t.name == QLatin1String("text") || t.name == QLatin1String("image")) return 2147483647;
    if (t.name == QLatin1String("ntext")) return 1073741823;
    if (t.name == QLatin1String("uniqueidentifier")) return 16;
    return t.maxLength();
  }
  if (t.name == QLatin1String("bigint")) return 8;
  if (t.name == QLatin1String("int")) return 4;
  if (t.name == QLatin1String("smallint")) return 2;
  if (t.name == QLatin1String("tinyint") || t.isBit()) return 1;
  if (t.name == QLatin1String("real")) return 4;
  if (t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric")) return t.length > 0 ? t.length : 18;
  return 8;
}

QVariant columnValue(sqlite3_stmt* st, int i, QMetaType::Type type) {
  const int t = sqlite3_column_type(st, i);
  if (t == SQLITE_NULL) return QVariant(QMetaType(type == QMetaType::UnknownType ? QMetaType::QString : type));
  switch (type) {
    case QMetaType::Bool:
      return sqlite3_column_int64(st, i) != 0;
    case QMetaType::Int: {
      if (t == SQLITE_FLOAT) return static_cast<int>(sqlite3_column_double(st, i));
      const qint64 v = sqlite3_column_int64(st, i);
      if (t == SQLITE_TEXT) {
        bool ok = false;
        const qint64 parsed = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))).toLongLong(&ok);
        if (ok) return static_cast<int>(parsed);
      }
      if (v > 2147483647LL || v < -2147483648LL) return QVariant::fromValue<qlonglong>(v);
      return static_cast<int>(v);
    }
    case QMetaType::LongLong:
      return QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, i));
    case QMetaType::Double:
      return sqlite3_column_double(st, i);
    case QMetaType::QDateTime: {
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
      if (!dt.isValid()) dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      if (!dt.isValid()) return text;
      return dt;
    }
    case QMetaType::QByteArray: {
      const void* p = sqlite3_column_blob(st, i);
      return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i));
    }
    case QMetaType::QString:
      if (t == SQLITE_FLOAT) return valueText(sqlite3_column_double(st, i));
      if (t == SQLITE_BLOB) {
        const void* p = sqlite3_column_blob(st, i);
        return QString::fromLatin1(QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i)));
      }
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    default:
      break;
  }
  switch (t) {
    case SQLITE_INTEGER: {
      const qint64 v = sqlite3_column_int64(st, i);
      if (v > 2147483647LL || v < -2147483648LL) return QVariant::fromValue<qlonglong>(v);
      return static_cast<int>(v);
    }
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, i);
    case SQLITE_BLOB: {
      const void* p = sqlite3_column_blob(st, i);
      return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i));
    }
    default:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
  }
}

// Length in UTF-16 units of UTF-8 text, as QString::fromUtf8 would make it.
qsizetype utf16Length(const char* text, int bytes) {
  for (int k = 0; k < bytes; ++k)
    if (static_cast<unsigned char>(text[k]) >= 0x80) return QString::fromUtf8(text, bytes).size();
  return bytes;
}

// One row for a sink: plain values as SQLite holds them, anything that needs
// converting as the QVariant columnValue() makes of it, so that a sink sees
// the same values as BatchResult::rows would hold.
void readCells(sqlite3_stmt* st, int n, QList<QMetaType::Type>* types, QList<Column>* columns, QList<int>* maxLen,
               RowSink::Cell* cells, QVariant* others) {
  using Cell = RowSink::Cell;
  for (int i = 0; i < n; ++i) {
    Cell& c = cells[i];
    const int t = sqlite3_column_type(st, i);
    QMetaType::Type mt = (*types)[i];
    if (mt == QMetaType::UnknownType) {
      // The first value fixes the type of a column of unknown kind.
      switch (t) {
        case SQLITE_INTEGER: mt = QMetaType::Int; break;
        case SQLITE_FLOAT: mt = QMetaType::Double; break;
        case SQLITE_BLOB: mt = QMetaType::QByteArray; break;
        case SQLITE_TEXT: mt = QMetaType::QString; break;
        default: break;
      }
      if (mt != QMetaType::UnknownType) {
        (*types)[i] = mt;
        (*columns)[i].type = mt;
        if (mt == QMetaType::Int) (*columns)[i].definedSize = 4;
        if (mt == QMetaType::Double) (*columns)[i].definedSize = 8;
      }
    }
    if (t == SQLITE_NULL) {
      c.kind = Cell::Null;
      continue;
    }
    switch (mt) {
      case QMetaType::Bool:
        c.kind = Cell::Bool;
        c.i = sqlite3_column_int64(st, i) != 0 ? 1 : 0;
        continue;
      case QMetaType::Int:
        if (t != SQLITE_INTEGER) break;
        c.i = sqlite3_column_int64(st, i);
        c.kind = c.i > 2147483647LL || c.i < -2147483648LL ? Cell::LongLong : Cell::Int;
        continue;
      case QMetaType::LongLong:
        c.kind = Cell::LongLong;
        c.i = sqlite3_column_int64(st, i);
        continue;
      case QMetaType::Double:
        c.kind = Cell::Double;
        c.d = sqlite3_column_double(st, i);
        continue;
      case QMetaType::QString:
        if (t != SQLITE_TEXT && t != SQLITE_INTEGER) break;
        c.kind = Cell::Utf8;
        c.text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        c.size = sqlite3_column_bytes(st, i);
        if ((*columns)[i].definedSize == 0)
          (*maxLen)[i] = qMax((*maxLen)[i], static_cast<int>(utf16Length(c.text, c.size)));
        continue;
      default:
        break;
    }
    others[i] = columnValue(st, i, mt);
    c.kind = Cell::Other;
    c.other = &others[i];
    if (mt == QMetaType::QString && (*columns)[i].definedSize == 0)
      (*maxLen)[i] = qMax((*maxLen)[i], static_cast<int>(others[i].toString().size()));
  }
}

}  // namespace

// Hands a result set already built to a sink.
void feedSink(RowSink* sink, const ResultSet& rs) {
  sink->begin(rs.columns);
  std::vector<RowSink::Cell> cells;
  for (const QList<Value>& row : rs.rows) {
    cells.assign(size_t(row.size()), RowSink::Cell());
    for (qsizetype i = 0; i < row.size(); ++i) {
      const Value& v = row.at(i);
      if (v.isValid() && !v.isNull()) {
        cells[size_t(i)].kind = RowSink::Cell::Other;
        cells[size_t(i)].other = &v;
      }
    }
    sink->row(cells.data(), int(cells.size()));
  }
  sink->end(rs.columns);
}

namespace {

void bindValue(sqlite3_stmt* st, int index, const QVariant& v) {
  if (!v.isValid() || v.isNull()) {
    sqlite3_bind_null(st, index);
    return;
  }
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
      sqlite3_bind_int64(st, index, v.toLongLong());
      return;
    case QMetaType::Bool:
      sqlite3_bind_int(st, index, v.toBool() ? 1 : 0);
      return;
    case QMetaType::Double:
    case QMetaType::Float:
      sqlite3_bind_double(st, index, v.toDouble());
      return;
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      sqlite3_bind_blob(st, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      return;
    }
    case QMetaType::QDateTime: {
      const QByteArray u = isoDateTime(v.toDateTime()).toUtf8();
      sqlite3_bind_text(st, index, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      return;
    }
    case QMetaType::QDate: {
      const QByteArray u = isoDateTime(QDateTime(v.toDate(), QTime(0, 0))).toUtf8();
      sqlite3_bind_text(st, index, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      return;
    }
    default: {
      const QByteArray u = v.toString().toUtf8();
      sqlite3_bind_text(st, index, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

// The SQLite type declared for a T-SQL column type.
QString sqliteDecl(const TypeSpec& t) {
  if (t.isDate()) return t.text() + QStringLiteral("_text");
  if (t.length == -2) return t.name + QStringLiteral("_max");
  if (t.name == QLatin1String("sysname")) return QStringLiteral("nvarchar(128)");
  if (t.name == QLatin1String("xml")) return QStringLiteral("ntext");
  if (t.name == QLatin1String("sql_variant")) return QStringLiteral("sql_variant");
  return t.text();
}

bool needsStore(const TypeSpec& t) {
  if (t.name.isEmpty()) return false;
  if (t.isText()) return t.maxLength() > 0;
  return true;
}

QVariant literalValue(const ExprP& e) {
  if (!e) return QVariant();
  if (e->kind == EK::Literal) return e->value;
  return QVariant();
}

}  // namespace

// ---------------------------------------------------------------- lifecycle

SessionImpl::SessionImpl(std::shared_ptr<InstanceImpl> instance, const QString& login)
    : instance_(std::move(instance)), login_(login) {
  setLanguage(instance_->settings().language);
  frames_.append(Frame{});
}

SessionImpl::~SessionImpl() {
  if (db_) {
    if (tranCount_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
}

bool SessionImpl::open(const QString& database, Error* error) {
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    if (error) *error = Error{11, 16, 1, 1, serverMessage(11, language_, {})};
    return false;
  }
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_limit(db_, SQLITE_LIMIT_ATTACHED, 125);
  sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  registerFunctions(db_, this);
  sqlite3_progress_handler(db_, 5000, progressHandler, this);
  clock_.start();
  try {
    aliasFor(QStringLiteral("master"));
    aliasFor(QStringLiteral("msdb"));
    DatabaseInfo info;
    if (!instance_->findDatabase(database, &info)) {
      if (error) *error = Error{4060, 11, 1, 1, serverMessage(4060, language_, {database})};
      return false;
    }
    aliasFor(info.name);
    current_ = info.name;
  } catch (const EngineError& e) {
    if (error) *error = Error{e.number == 208 ? 4060 : e.number, 11, 1, 1, e.number == 208 ? serverMessage(4060, language_, {database}) : e.message};
    return false;
  }
  return true;
}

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

bool SessionImpl::isAlive() {
  if (!db_) return false;
  const QString file = instance_->databaseFile(current_);
  return !file.isEmpty() && QFileInfo::exists(file);
}

void SessionImpl::checkTime() {
  if (timedOut_) throw makeError(-2147217871, QStringLiteral("Query timeout expired"), true);
  if (timeoutSeconds_ > 0 && clock_.isValid() && clock_.elapsed() > static_cast<qint64>(timeoutSeconds_) * 1000) {
    timedOut_ = true;
    throw makeError(-2147217871, QStringLiteral("Query timeout expired"), true);
  }
}

void SessionImpl::raise(int number, const QString& message, bool abortsBatch, int severity) {
  throw makeError(number, message, abortsBatch, severity);
}

// ---------------------------------------------------------------- databases

QString SessionImpl::aliasFor(const QString& database) {
  const QString key = database.trimmed().toLower();
  auto it = aliases_.constFind(key);
  if (it != aliases_.constEnd()) return it.value();
  DatabaseInfo info;
  if (!instance_->findDatabase(database.trimmed(), &info))
    throw makeError(911, serverMessage(911, language_, {database}));
  if (tranCount_ > 0)
    throw makeError(226, QStringLiteral("The database '%1' cannot be reached inside a transaction that began before it was first used in this session.").arg(info.name));
  const QString alias = info.name.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("master_db")
                            : QStringLiteral("db%1").arg(++aliasCounter_);
  attach(info.dataFile, alias);
  aliases_.insert(key, alias);
  createSystemViews(info, alias);
  return alias;
}

void SessionImpl::attach(const QString& file, const QString& alias) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db_, "ATTACH DATABASE ?1 AS ?2", -1, &st, nullptr);
  const QByteArray f = file.toUtf8(), a = alias.toUtf8();
  sqlite3_bind_text(st, 1, f.constData(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, a.constData(), -1, SQLITE_TRANSIENT);
  const int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw makeError(11, serverMessage(11, language_, {}), true);
}

void SessionImpl::createSystemViews(const DatabaseInfo& info, const QString& alias) {
  const QString a = quoteId(alias);
  const QString db = quoteLit(info.name);
  const QString notInternal = QStringLiteral("substr(m.name, 1, 7) <> 'sqlite_' AND substr(m.name, 1, 5) <> '__zq_'");
  QStringList sql;
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_sysfiles_%1\" AS "
             "SELECT 1 AS fileid, 1 AS groupid, tsql_filesize(%2) AS size, -1 AS maxsize, 128 AS growth, 2 AS status, 0 AS perf, "
             "%3 AS name, %2 AS filename "
             "UNION ALL SELECT 2, 0, tsql_filesize(%4), 268435456, 10, 1048642, 0, %5, %4")
             .arg(alias, quoteLit(info.dataFile), quoteLit(info.dataLogical), quoteLit(info.logFile),
                  quoteLit(info.logLogical));
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_ist_%1\" AS "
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
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_sysobjects_%1\" AS "
             "SELECT m.name AS name, m.rowid AS id, CASE m.type WHEN 'view' THEN 'V ' ELSE 'U ' END AS xtype, "
             "CASE m.type WHEN 'view' THEN 'V ' ELSE 'U ' END AS type, "
             "CASE m.type WHEN 'view' THEN 'VIEW' ELSE 'USER_TABLE' END AS type_desc, m.rowid AS object_id, 1 AS uid, 1 AS schema_id "
             "FROM %2.sqlite_master m WHERE m.type IN ('table','view') AND %3")
             .arg(alias, a, notInternal);
  sql << QStringLiteral(
             "CREATE TEMP VIEW IF NOT EXISTS \"__zq_systables_%1\" AS "
             "SELECT name, object_id, 1 AS schema_id, type, type_desc FROM \"__zq_sysobjects_%1\" WHERE type = 'U '")
             .arg(alias);
  for (const QString& s : sql) {
    char* err = nullptr;
    const QByteArray u = s.toUtf8();
    if (sqlite3_exec(db_, u.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
      const QString m = QString::fromUtf8(err ? err : "");
      sqlite3_free(err);
      throw makeError(11, QStringLiteral("System view of database '%1' could not be made: %2").arg(info.name, m), true);
    }
  }
  // The per-database user and procedure tables exist in databases made by
  // this engine; older files get them on first use.
}

bool SessionImpl::hasTableInDb(const QString& alias, const QString& table) {
  const Rows r = runSql(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE")
                            .arg(quoteId(alias)),
                        {table});
  return !r.rows.isEmpty();
}

void SessionImpl::ensureInternalTables(const QString& alias) {
  if (hasTableInDb(alias, QStringLiteral("__zq_procs"))) return;
  const QString a = quoteId(alias);
  const QStringList ddl = {
      QStringLiteral("CREATE TABLE IF NOT EXISTS %1.__zq_identity (tbl TEXT NOT NULL COLLATE NOCASE, col TEXT NOT NULL, "
                     "type TEXT NOT NULL, seed INTEGER NOT NULL, incr INTEGER NOT NULL, PRIMARY KEY (tbl))"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS %1.__zq_procs (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, definition TEXT NOT NULL, "
                     "created TEXT)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS %1.__zq_users (name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, login TEXT COLLATE NOCASE, "
                     "created TEXT)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS %1.__zq_role_members (role TEXT NOT NULL COLLATE NOCASE, member TEXT NOT NULL COLLATE NOCASE, "
                     "PRIMARY KEY (role, member))"),
  };
  for (const QString& s : ddl) runSql(s.arg(a), {}, false);
}

TableTarget SessionImpl::resolveTable(const QStringList& nameIn, bool forWrite) {
  QStringList name = nameIn;
  TableTarget t;
  if (name.isEmpty()) throw makeError(102, QStringLiteral("Incorrect syntax near the object name."), true);
  if (name.size() > 3)
    throw makeError(7202, QStringLiteral("Could not find server '%1' in sys.servers.").arg(name.first()), true);
  const QString table = name.last();
  const QString schema = name.size() >= 2 ? name.at(name.size() - 2).toLower() : QString();
  const QString database = name.size() >= 3 && !name.first().isEmpty() ? name.first() : current_;
  t.display = name.join(u'.');
  if (table.startsWith(u'#')) {
    t.schema = QStringLiteral("temp");
    t.table = table;
    t.sql = QStringLiteral("temp.") + quoteId(table);
    t.database = QStringLiteral("tempdb");
    return t;
  }
  QString alias;
  try {
    alias = aliasFor(database);
  } catch (const EngineError& e) {
    if (e.number == 911) throw makeError(208, serverMessage(208, language_, {t.display}), true);
    throw;
  }
  DatabaseInfo info;
  instance_->findDatabase(database, &info);
  t.database = info.name;
  t.schema = alias;
  t.table = table;
  const QString lt = table.toLower();
  auto system = [&](const QString& view, bool temp) {
    t.system = true;
    t.table = view;
    t.sql = temp ? QStringLiteral("temp.") + quoteId(view) : quoteId(aliasFor(QStringLiteral("master"))) + u'.' + quoteId(view);
    if (!temp) t.schema = aliasFor(QStringLiteral("master"));
    else t.schema = QStringLiteral("temp");
    if (forWrite) throw makeError(259, QStringLiteral("Ad hoc updates to system catalogs are not allowed."));
    return t;
  };
  if (schema == QLatin1String("information_schema")) {
    if (lt == QLatin1String("tables")) return system(QStringLiteral("__zq_ist_") + alias, true);
    if (lt == QLatin1String("columns")) return system(QStringLiteral("__zq_isc_") + alias, true);
    throw makeError(208, serverMessage(208, language_, {t.display}), true);
  }
  if (schema == QLatin1String("sys") || schema.isEmpty() || schema == QLatin1String("dbo")) {
    if (lt == QLatin1String("sysfiles") || (schema == QLatin1String("sys") && lt == QLatin1String("database_files")))
      return system(QStringLiteral("__zq_sysfiles_") + alias, true);
    if (lt == QLatin1String("sysdatabases") || (schema == QLatin1String("sys") && lt == QLatin1String("databases")))
      return system(QStringLiteral("sysdatabases"), false);
    if (lt == QLatin1String("syslogins") ||
        (schema == QLatin1String("sys") && (lt == QLatin1String("server_principals") || lt == QLatin1String("sql_logins"))))
      return system(QStringLiteral("syslogins"), false);
    if (lt == QLatin1String("sysobjects") || (schema == QLatin1String("sys") && lt == QLatin1String("objects")))
      return system(QStringLiteral("__zq_sysobjects_") + alias, true);
    if (schema == QLatin1String("sys") && lt == QLatin1String("tables"))
      return system(QStringLiteral("__zq_systables_") + alias, true);
    if (schema == QLatin1String("sys")) throw makeError(208, serverMessage(208, language_, {t.display}), true);
  }
  if (lt.startsWith(QLatin1String("__zq_")) || lt.startsWith(QLatin1String("sqlite_")))
    throw makeError(208, serverMessage(208, language_, {t.display}), true);
  t.sql = quoteId(alias) + u'.' + quoteId(table);
  return t;
}

QList<ColumnInfo> SessionImpl::tableColumns(const TableTarget& t) {
  const QString key = t.sql.toLower();
  auto it = columnCache_.constFind(key);
  if (it != columnCache_.constEnd()) return it.value();
  QList<ColumnInfo> cols;
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteId(t.schema), quoteId(t.table)).toUtf8();
  if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      ColumnInfo c;
      c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      const QString decl = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
      c.type = decl.isEmpty() ? TypeSpec{} : parseTypeText(decl);
      if (decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) c.type.name = QStringLiteral("int");
      c.notNull = sqlite3_column_int(st, 3) != 0;
      if (sqlite3_column_type(st, 4) != SQLITE_NULL)
        c.defaultSql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 4)));
      c.primaryKey = sqlite3_column_int(st, 5) != 0;
      cols << c;
    }
  }
  sqlite3_finalize(st);
  if (!cols.isEmpty() && !t.system && t.schema != QLatin1String("temp")) {
    sqlite3_stmt* id = nullptr;
    const QByteArray q = QStringLiteral("SELECT col, type FROM %1.__zq_identity WHERE tbl = ?1").arg(quoteId(t.schema)).toUtf8();
    if (sqlite3_prepare_v2(db_, q.constData(), -1, &id, nullptr) == SQLITE_OK) {
      const QByteArray tb = t.table.toUtf8();
      sqlite3_bind_text(id, 1, tb.constData(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(id) == SQLITE_ROW) {
        const QString col = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(id, 0)));
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(id, 1)));
        for (ColumnInfo& c : cols) {
          if (c.name.compare(col, Qt::CaseInsensitive) == 0) {
            c.identity = true;
            c.type = parseTypeText(type);
            c.notNull = true;
          }
        }
      }
    }
    sqlite3_finalize(id);
  }
  if (!cols.isEmpty()) columnCache_.insert(key, cols);
  return cols;
}

// ---------------------------------------------------------------- running SQL

SessionImpl::Rows SessionImpl::runSql(const QString& sql, const QVariantList& values, bool wantRows,
                                      const QList<Translator::Out>& hints, RowSink* sink) {
  if (!wantRows) sink = nullptr;
  checkTime();
  Rows out;
  sqlite3_stmt* st = nullptr;
  const QByteArray u = sql.toUtf8();
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &st, &tail);
  if (rc != SQLITE_OK) {
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    if (timedOut_) throw makeError(-2147217871, QStringLiteral("Query timeout expired"), true);
    throw mapSqliteError(rc, msg, language_);
  }
  if (!st) return out;
  for (int i = 0; i < values.size() && i < sqlite3_bind_parameter_count(st); ++i) bindValue(st, i + 1, values.at(i));
  const int n = sqlite3_column_count(st);
  QList<QMetaType::Type> types;
  QList<TypeSpec> specs;
  QList<int> maxLen;
  if (wantRows) {
    for (int i = 0; i < n; ++i) {
      Column c;
      c.name = QString::fromUtf8(sqlite3_column_name(st, i));
      const char* decl = sqlite3_column_decltype(st, i);
      TypeSpec spec;
      if (decl) {
        spec = parseTypeText(QString::fromUtf8(decl));
        if (qstricmp(decl, "INTEGER") == 0) spec.name = QStringLiteral("int");
      }
      const Hint hint = i < hints.size() ? hints.at(i).hint : Hint::Unknown;
      if (spec.name.isEmpty() && i < hints.size()) spec = hints.at(i).type;
      QMetaType::Type mt = metaTypeOf(spec, hint);
      c.type = mt;
      c.definedSize = sizeOf(spec);
      const char* table = sqlite3_column_table_name(st, i);
      const char* origin = sqlite3_column_origin_name(st, i);
      const char* dbname = sqlite3_column_database_name(st, i);
      if (table && origin) {
        int notNull = 0, pk = 0, autoinc = 0;
        if (sqlite3_table_column_metadata(db_, dbname, table, origin, nullptr, nullptr, &notNull, &pk, &autoinc) == SQLITE_OK) {
          c.nullable = notNull == 0 && pk == 0;
          c.primaryKey = pk != 0;
          c.identity = autoinc != 0;
        }
      }
      out.columns << c;
      types << mt;
      specs << spec;
      maxLen << 0;
    }
  }
  // A result set given to a sink is forgotten by it when the statement fails.
  struct SinkGuard {
    RowSink* sink;
    ~SinkGuard() {
      if (sink) sink->discard();
    }
  } guard{sink};
  std::vector<RowSink::Cell> cells;
  std::vector<QVariant> others;
  if (sink) {
    sink->begin(out.columns);
    cells.resize(size_t(n));
    others.resize(size_t(n));
  }
  while (true) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      ++out.count;
      if (!wantRows) continue;
      if (sink) {
        readCells(st, n, &types, &out.columns, &maxLen, cells.data(), others.data());
        sink->row(cells.data(), n);
        continue;
      }
      QList<Value> row;
      row.reserve(n);
      for (int i = 0; i < n; ++i) {
        QMetaType::Type mt = types.at(i);
        if (mt == QMetaType::UnknownType) {
          // The first value fixes the type of a column of unknown kind.
          switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER: mt = QMetaType::Int; break;
            case SQLITE_FLOAT: mt = QMetaType::Double; break;
            case SQLITE_BLOB: mt = QMetaType::QByteArray; break;
            case SQLITE_TEXT: mt = QMetaType::QString; break;
            default: break;
          }
          if (mt != QMetaType::UnknownType) {
            types[i] = mt;
            out.columns[i].type = mt;
            if (mt == QMetaType::Int) out.columns[i].definedSize = 4;
            if (mt == QMetaType::Double) out.columns[i].definedSize = 8;
            for (auto& earlier : out.rows) earlier[i] = QVariant(QMetaType(mt));
          }
        }
        QVariant v = columnValue(st, i, mt);
        if (mt == QMetaType::QString && out.columns.at(i).definedSize == 0) maxLen[i] = qMax(maxLen.at(i), static_cast<int>(v.toString().size()));
        row.append(std::move(v));
      }
      out.rows.append(std::move(row));
      continue;
    }
    break;
  }
  if (rc != SQLITE_DONE) {
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    if (sqlite3_get_autocommit(db_) && tranCount_ > 0) tranCount_ = 0;
    if (timedOut_ || rc == SQLITE_INTERRUPT) throw makeError(-2147217871, QStringLiteral("Query timeout expired"), true);
    throw mapSqliteError(rc, msg, language_);
  }
  out.changes = sqlite3_changes64(db_);
  sqlite3_finalize(st);
  for (int i = 0; i < out.columns.size(); ++i) {
    if (out.columns.at(i).type == QMetaType::UnknownType) out.columns[i].type = QMetaType::QString;
    if (out.columns.at(i).definedSize == 0) out.columns[i].definedSize = qMax(1, maxLen.value(i));
  }
  if (sink) {
    guard.sink = nullptr;
    sink->end(out.columns);
  }
  return out;
}


// ---------------------------------------------------------------- variables

Variable* SessionImpl::variable(const QString& name) {
  auto& vars = frames_.last().vars;
  auto it = vars.find(name.toLower());
  if (it == vars.end()) return nullptr;
  return &it.value();
}

QVariant SessionImpl::globalValue(const QString& name) {
  const QString g = name.toUpper();
  if (g == QLatin1String("@@ERROR")) return lastError_;
  if (g == QLatin1String("@@ROWCOUNT")) return QVariant::fromValue<qlonglong>(rowCount_);
  if (g == QLatin1String("@@IDENTITY")) return identity_ ? QVariant::fromValue<qlonglong>(identity_) : QVariant();
  if (g == QLatin1String("@@TRANCOUNT")) return tranCount_;
  if (g == QLatin1String("@@VERSION")) {
    const InstanceSettings& st = instance_->settings();
    return QStringLiteral("Microsoft SQL Server - %1 (X64)\n\tCopyright (C) Microsoft Corporation\n\t%2 on Linux (embedded stand-in)")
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
  throw makeError(137, serverMessage(137, language_, {name}), true);
}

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
  if (v->type.name.isEmpty()) {
    v->value = value;
    return;
  }
  QVariant converted = convertValue(value, v->type, -1, dateFormat_, false, QString(), hint);
  if (v->type.isDate() && converted.isValid() && !converted.isNull())
    converted = toDateTimeText(converted, dateFormat_);
  v->value = converted;
}

QVariant SessionImpl::scalar(const ExprP& e, Hint* hint) {
  Translator tr(this);
  const Translator::Out o = tr.expr(e);
  if (hint) *hint = o.hint;
  const Rows r = runSql(QStringLiteral("SELECT ") + o.sql, bindValues(tr.binds()), true, {o});
  if (r.rows.isEmpty()) return QVariant();
  return r.rows.first().first();
}

bool SessionImpl::condition(const ExprP& e) {
  Translator tr(this);
  const Translator::Out o = tr.expr(e);
  const Rows r = runSql(QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(o.sql), bindValues(tr.binds()));
  return !r.rows.isEmpty() && r.rows.first().first().toInt() == 1;
}

// ---------------------------------------------------------------- the batch

BatchResult SessionImpl::execute(const QString& batch, const QList<Param>& params) {
  return execute(batch, params, nullptr);
}

BatchResult SessionImpl::execute(const QString& batch, const QList<Param>& params, RowSink* sink) {
  BatchResult r;
  LanguageScope languageScope(&language_);
  struct Restore {
    SessionImpl* s;
    BatchResult* outer;
    RowSink* outerSink;
    ~Restore() {
      s->result_ = outer;
      s->sink_ = outerSink;
    }
  } restore{this, result_, sink_};
  result_ = &r;
  sink_ = sink;
  if (!isAlive()) {
    r.errors << Error{11, 16, 1, 1, serverMessage(11, language_, {})};
    return r;
  }
  clock_.restart();
  timedOut_ = false;
  steps_ = 0;
  const ParseOutcome po = parseBatch(batch);
  if (!po.ok) {
    r.errors << Error{po.errorNumber, 15, 1, po.line, po.error};
    return r;
  }
  frames_.clear();
  frames_.append(Frame{});
  for (const Param& p : params) {
    QString n = p.name.startsWith(u'@') ? p.name : u'@' + p.name;
    Variable v;
    QVariant value = p.value;
    if (value.typeId() == QMetaType::QDateTime) value = isoDateTime(value.toDateTime());
    v.value = value;
    frames_.last().vars.insert(n.toLower(), v);
  }
  int rv = 0;
  try {
    const QList<Instr> program = compile(po.statements);
    runProgram(program, &rv);
  } catch (const EngineError& e) {
    if (e.number != -1) r.errors << Error{e.number, e.severity, 1, 1, e.message};
  }
  for (const Param& p : params) {
    if (!p.output) continue;
    QString n = p.name.startsWith(u'@') ? p.name : u'@' + p.name;
    Param out = p;
    if (Variable* v = variable(n)) out.value = v->value;
    r.outputs << out;
  }
  r.returnValue = rv;
  if (sqlite3_get_autocommit(db_) && tranCount_ > 0) tranCount_ = 0;
  return r;
}

QList<SessionImpl::Instr> SessionImpl::compile(const QList<StmtP>& statements) {
  QList<Instr> program;
  QHash<QString, int> labels;
  QList<QPair<int, QString>> gotos;
  QList<int> breaks, continues;
  QList<ProcParam> declares;
  for (const StmtP& s : statements) compileInto(s, &program, &labels, &gotos, &breaks, &continues, &declares);
  for (const auto& g : gotos) {
    auto it = labels.constFind(g.second);
    if (it == labels.constEnd())
      throw makeError(133, QStringLiteral("A GOTO statement references the label '%1' but the label has not been declared.").arg(g.second), true);
    program[g.first].target = it.value();
  }
  QSet<QString> seen;
  for (const ProcParam& d : declares) {
    const QString key = d.name.toLower();
    if (seen.contains(key)) throw makeError(134, serverMessage(134, language_, {d.name}), true);
    seen.insert(key);
    if (!frames_.last().vars.contains(key)) {
      Variable v;
      v.type = d.type;
      frames_.last().vars.insert(key, v);
    }
  }
  return program;
}

void SessionImpl::compileInto(const StmtP& s, QList<Instr>* out, QHash<QString, int>* labels,
                              QList<QPair<int, QString>>* gotos, QList<int>* breaks, QList<int>* continues,
                              QList<ProcParam>* declares) {
  switch (s->kind) {
    case SK::Block:
      for (const StmtP& c : s->body2) compileInto(c, out, labels, gotos, breaks, continues, declares);
      return;
    case SK::If: {
      const int jf = static_cast<int>(out->size());
      out->append(Instr{Instr::JumpIfFalse, s, s->expr, -1});
      compileInto(s->thenStmt, out, labels, gotos, breaks, continues, declares);
      if (s->elseStmt) {
        const int j = static_cast<int>(out->size());
        out->append(Instr{Instr::Jump, s, nullptr, -1});
        (*out)[jf].target = static_cast<int>(out->size());
        compileInto(s->elseStmt, out, labels, gotos, breaks, continues, declares);
        (*out)[j].target = static_cast<int>(out->size());
      } else {
        (*out)[jf].target = static_cast<int>(out->size());
      }
      return;
    }
    case SK::While: {
      const int top = static_cast<int>(out->size());
      out->append(Instr{Instr::JumpIfFalse, s, s->expr, -1});
      QList<int> innerBreaks, innerContinues;
      compileInto(s->thenStmt, out, labels, gotos, &innerBreaks, &innerContinues, declares);
      out->append(Instr{Instr::Jump, s, nullptr, top});
      const int end = static_cast<int>(out->size());
      (*out)[top].target = end;
      for (int b : innerBreaks) (*out)[b].target = end;
      for (int c : innerContinues) (*out)[c].target = top;
      return;
    }
    case SK::Break:
    case SK::Continue: {
      (s->kind == SK::Break ? breaks : continues)->append(static_cast<int>(out->size()));
      out->append(Instr{Instr::Jump, s, nullptr, -1});
      return;
    }
    case SK::Label:
      if (labels->contains(s->label))
        throw makeError(132, QStringLiteral("The label '%1' has already been declared. Label names must be unique within a query batch or stored procedure.").arg(s->label), true);
      labels->insert(s->label, static_cast<int>(out->size()));
      return;
    case SK::Goto:
      gotos->append({static_cast<int>(out->size()), s->label});
      out->append(Instr{Instr::Jump, s, nullptr, -1});
      return;
    case SK::Declare:
      for (const ProcParam& p : s->params) declares->append(p);
      out->append(Instr{Instr::Run, s, nullptr, -1});
      return;
    default:
      out->append(Instr{Instr::Run, s, nullptr, -1});
      return;
  }
}

bool SessionImpl::runProgram(const QList<Instr>& program, int* returnValue) {
  int pc = 0;
  const int size = static_cast<int>(program.size());
  while (pc >= 0 && pc < size) {
    if (++steps_ > kMaxSteps) {
      EngineError e = makeError(50000, QStringLiteral("The batch ran more than %1 statements and was stopped (endless loop).").arg(kMaxSteps), true);
      result_->errors << Error{e.number, 16, 1, program.at(pc).stmt ? program.at(pc).stmt->line : 1, e.message};
      throw makeError(-1, QString(), true);
    }
    const Instr& in = program.at(pc);
    if (in.op == Instr::Jump) {
      if (in.target < 0) {
        // BREAK or CONTINUE outside a loop.
        result_->errors << Error{135, 15, 1, in.stmt->line,
                                 QStringLiteral("Cannot use a BREAK statement outside the scope of a WHILE statement.")};
        throw makeError(-1, QString(), true);
      }
      pc = in.target;
      continue;
    }
    try {
      checkTime();
      if (in.op == Instr::JumpIfFalse) {
        const bool c = condition(in.cond);
        lastError_ = 0;
        rowCount_ = 0;
        pc = c ? pc + 1 : in.target;
        continue;
      }
      bool returned = false;
      runStatement(in.stmt, returnValue, &returned);
      lastError_ = 0;
      if (returned) return true;
    } catch (const EngineError& e) {
      if (e.number == -1) throw;
      if (e.severity <= 10) {
        result_->messages << e.message;
      } else {
        result_->errors << Error{e.number, e.severity, 1, in.stmt ? in.stmt->line : 1, e.message};
        lastError_ = e.number;
      }
      if (sqlite3_get_autocommit(db_) && tranCount_ > 0) tranCount_ = 0;
      if (e.abortsBatch) throw makeError(-1, QString(), true);
      if (in.op == Instr::JumpIfFalse) {
        pc = in.target;
        continue;
      }
    }
    ++pc;
  }
  return true;
}

void SessionImpl::runNested(const QList<StmtP>& statements, Frame frame, int* returnValue) {
  if (frames_.size() > 32) throw makeError(217, serverMessage(217, language_, {}), true);
  frames_.append(std::move(frame));
  try {
    const QList<Instr> program = compile(statements);
    runProgram(program, returnValue);
  } catch (...) {
    frames_.removeLast();
    throw;
  }
}

// ---------------------------------------------------------------- statements

void SessionImpl::runStatement(const StmtP& s, int* returnValue, bool* returned) {
  switch (s->kind) {
    case SK::Select:
      if (!s->select->into.isEmpty()) doSelectInto(s);
      else doSelect(s);
      break;
    case SK::Insert: doInsert(s); break;
    case SK::Update: doUpdate(s); break;
    case SK::Delete: doDelete(s); break;
    case SK::CreateTable: doCreateTable(s); break;
    case SK::CreateView: doCreateView(s); break;
    case SK::CreateProc: doCreateProc(s); break;
    case SK::CreateIndex: doCreateIndex(s); break;
    case SK::CreateDatabase: doCreateDatabase(s); break;
    case SK::Drop: doDrop(s); break;
    case SK::AlterTable: doAlterTable(s); break;
    case SK::AlterDatabase: doAlterDatabase(s); break;
    case SK::Truncate: doTruncate(s); break;
    case SK::Declare:
      for (const ProcParam& p : s->params) {
        if (!p.defaultExpr) continue;
        Hint h = Hint::Unknown;
        const QVariant v = scalar(p.defaultExpr, &h);
        assign(p.name, v, h);
      }
      rowCount_ = 0;
      break;
    case SK::SetVar: {
      const SetAssign& a = s->sets.first();
      Hint h = Hint::Unknown;
      QVariant v;
      if (a.op == QLatin1String("=")) {
        v = scalar(a.value, &h);
      } else {
        auto var = std::make_shared<Expr>();
        var->kind = EK::Var;
        var->text = a.var;
        auto b = std::make_shared<Expr>();
        b->kind = EK::Binary;
        b->text = a.op.left(1);
        b->args = {var, a.value};
        v = scalar(b, &h);
      }
      assign(a.var, v, h);
      rowCount_ = 1;
      break;
    }
    case SK::SetOption: doSetOption(s); break;
    case SK::Return:
      if (s->expr) {
        const QVariant v = scalar(s->expr);
        if (returnValue) *returnValue = v.toInt();
      }
      *returned = true;
      break;
    case SK::Print: {
      const QVariant v = scalar(s->expr);
      result_->messages << valueText(v);
      break;
    }
    case SK::Exec: callProcedure(s); break;
    case SK::ExecString: {
      const QVariant text = scalar(s->expr);
      const ParseOutcome po = parseBatch(valueText(text));
      if (!po.ok) throw makeError(po.errorNumber, po.error);
      Frame f;
      f.nestLevel = nestLevel() + 1;
      int rv = 0;
      runNested(po.statements, f, &rv);
      frames_.removeLast();
      break;
    }
    case SK::BeginTran: beginTran(); break;
    case SK::Commit: commitTran(); break;
    case SK::Rollback: rollbackTran(); break;
    case SK::Use: doUse(s); break;
    case SK::Raiserror: doRaiserror(s); break;
    case SK::Backup: doBackup(s); break;
    case SK::Restore: doRestore(s); break;
    case SK::Dbcc: doDbcc(s); break;
    case SK::Noop:
    case SK::Label:
      break;
    default:
      throw makeError(102, QStringLiteral("Incorrect syntax near '%1'.").arg(s->sourceText.left(30)), true);
  }
}

void SessionImpl::doSelect(const StmtP& s) {
  const SelectP& q = s->select;
  bool assigning = false, retrieving = false;
  for (const SelectItem& it : q->items) (it.assignVar.isEmpty() ? retrieving : assigning) = true;
  if (assigning && retrieving) throw makeError(141, serverMessage(141, language_, {}), true);
  Translator tr(this);
  QList<Translator::Out> items;
  const QString sql = tr.select(q, &items);
  Rows r = runSql(sql, bindValues(tr.binds()), true, items, assigning ? nullptr : sink_);
  rowCount_ = r.count;
  if (sink_ && !assigning) return;  // the rows went to the caller's sink
  if (assigning) {
    for (const auto& row : r.rows) {
      for (qsizetype i = 0; i < q->items.size() && i < row.size(); ++i)
        assign(q->items.at(i).assignVar, row.at(i), i < items.size() ? items.at(i).hint : Hint::Unknown);
    }
    return;
  }
  ResultSet rs;
  rs.columns = std::move(r.columns);
  rs.rows = std::move(r.rows);
  result_->resultSets << std::move(rs);
}

void SessionImpl::addResultSet(const ResultSet& rs) {
  if (sink_)
    feedSink(sink_, rs);
  else
    result_->resultSets.append(rs);
}

void SessionImpl::doSelectInto(const StmtP& s) {
  const SelectP& q = s->select;
  TableTarget t = resolveTable(q->into, true);
  if (t.system) throw makeError(259, QStringLiteral("Ad hoc updates to system catalogs are not allowed."));
  // Types of the new table come from a first look at the query.
  SelectP copy = std::make_shared<Select>(*q);
  copy->into.clear();
  Translator tr(this);
  QList<Translator::Out> items;
  const QString sql = tr.select(copy, &items);
  const QVariantList values = bindValues(tr.binds());
  sqlite3_stmt* st = nullptr;
  const QByteArray u = sql.toUtf8();
  if (sqlite3_prepare_v2(db_, u.constData(), -1, &st, nullptr) != SQLITE_OK) {
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    throw mapSqliteError(SQLITE_ERROR, msg, language_);
  }
  QStringList defs, names;
  const int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) {
    QString name = QString::fromUtf8(sqlite3_column_name(st, i));
    if (name.isEmpty()) {
      sqlite3_finalize(st);
      throw makeError(1038, QStringLiteral("An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name."), true);
    }
    const char* decl = sqlite3_column_decltype(st, i);
    TypeSpec spec;
    if (decl) spec = parseTypeText(QString::fromUtf8(decl));
    if (spec.name.isEmpty() && i < items.size()) spec = items.at(i).type;
    if (spec.name.isEmpty()) {
      switch (i < items.size() ? items.at(i).hint : Hint::Unknown) {
        case Hint::Int: spec.name = QStringLiteral("int"); break;
        case Hint::Float: spec.name = QStringLiteral("float"); break;
        case Hint::Date: spec.name = QStringLiteral("datetime"); break;
        default: spec.name = QStringLiteral("nvarchar"); spec.length = -2; break;
      }
    }
    if (decl && qstricmp(decl, "INTEGER") == 0) spec.name = QStringLiteral("int");
    QString def = quoteId(name) + u' ' + sqliteDecl(spec);
    if (spec.isText()) def += kCollate;
    defs << def;
    names << quoteId(name);
  }
  sqlite3_finalize(st);
  runSql(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.sql, defs.join(QStringLiteral(", "))), {}, false);
  clearCaches();
  const Rows r = runSql(QStringLiteral("INSERT INTO %1 (%2) %3").arg(t.sql, names.join(QStringLiteral(", ")), sql), values, false);
  afterChange(r.changes);
}

void SessionImpl::afterChange(qint64 changes) {
  rowCount_ = changes;
  result_->rowsAffected = changes;
}

void SessionImpl::noteIdentity(const TableTarget& t) {
  for (const ColumnInfo& c : tableColumns(t)) {
    if (!c.identity) continue;
    const Rows r = runSql(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = last_insert_rowid()").arg(quoteId(c.name), t.sql));
    if (!r.rows.isEmpty()) identity_ = r.rows.first().first().toLongLong();
    return;
  }
}

void SessionImpl::doInsert(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  const QList<ColumnInfo> all = tableColumns(t);
  if (all.isEmpty()) throw makeError(208, serverMessage(208, language_, {s->target.join(u'.')}), true);
  const bool identityInsert = identityInsert_ == t.sql.toLower();
  QList<ColumnInfo> cols;
  if (s->columns.isEmpty()) {
    for (const ColumnInfo& c : all)
      if (!c.identity) cols << c;
  } else {
    for (const QString& n : s->columns) {
      bool found = false;
      for (const ColumnInfo& c : all) {
        if (c.name.compare(n, Qt::CaseInsensitive) == 0) {
          if (c.identity && !identityInsert) throw makeError(544, serverMessage(544, language_, {t.table}));
          cols << c;
          found = true;
          break;
        }
      }
      if (!found) throw makeError(207, serverMessage(207, language_, {n}), true);
    }
  }
  QStringList colSql;
  for (const ColumnInfo& c : cols) colSql << quoteId(c.name);
  auto store = [&](const QString& valueSql, const ColumnInfo& c, Hint hint) {
    if (!needsStore(c.type) && !(hint == Hint::Date && c.type.isText())) return valueSql;
    return QStringLiteral("tsql_store(%1, %2, %3, %4)").arg(valueSql, quoteLit(c.type.text()), quoteLit(c.name), QString::number(static_cast<int>(hint)));
  };
  Translator tr(this);
  QString sql;
  if (s->defaultValues) {
    sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t.sql);
  } else if (!s->rows.isEmpty()) {
    QStringList rows;
    for (const auto& row : s->rows) {
      if (row.size() != cols.size())
        throw makeError(row.size() > cols.size() ? 110 : 109,
                        row.size() > cols.size()
                            ? QStringLiteral("There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.")
                            : QStringLiteral("There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."),
                        true);
      QStringList vals;
      for (qsizetype i = 0; i < row.size(); ++i) {
        if (!row.at(i)) {
          vals << (cols.at(i).defaultSql.isEmpty() ? QStringLiteral("NULL") : cols.at(i).defaultSql);
          continue;
        }
        const Translator::Out v = tr.expr(row.at(i));
        vals << store(v.sql, cols.at(i), v.hint);
      }
      rows << u'(' + vals.join(QStringLiteral(", ")) + u')';
    }
    sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(t.sql, colSql.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
  } else {
    QList<Translator::Out> items;
    const QString inner = tr.select(s->select, &items);
    bool star = false;
    for (const SelectItem& it : s->select->items)
      if (it.expr->kind == EK::Star) star = true;
    if (!star && s->select->items.size() != cols.size())
      throw makeError(121, QStringLiteral("The select list for the INSERT statement contains %1 items than the insert list. The number of SELECT values must match the number of INSERT columns.")
                               .arg(s->select->items.size() > cols.size() ? QStringLiteral("more") : QStringLiteral("fewer")),
                      true);
    if (!star) {
      QStringList outer;
      for (qsizetype i = 0; i < cols.size(); ++i)
        outer << store(QStringLiteral("column%1").arg(i + 1), cols.at(i), i < items.size() ? items.at(i).hint : Hint::Unknown);
      // Values of the query pass through the column conversions in order,
      // named by position.
      QStringList renamed;
      for (qsizetype i = 0; i < cols.size(); ++i) renamed << QStringLiteral("column%1").arg(i + 1);
      sql = QStringLiteral("WITH src(%1) AS (%2) INSERT INTO %3 (%4) SELECT %5 FROM src")
                .arg(renamed.join(QStringLiteral(", ")), inner, t.sql, colSql.join(QStringLiteral(", ")),
                     outer.join(QStringLiteral(", ")));
    } else {
      sql = QStringLiteral("INSERT INTO %1 (%2) %3").arg(t.sql, colSql.join(QStringLiteral(", ")), inner);
    }
  }
  const Rows r = runSql(sql, bindValues(tr.binds()), false);
  afterChange(r.changes);
  if (r.changes > 0) noteIdentity(t);
}

void SessionImpl::doUpdate(const StmtP& s) {
  QList<TableRef> from = s->from;
  QStringList targetName = s->target;
  QString alias;
  ExprP extraWhere;
  if (!from.isEmpty()) {
    int found = -1;
    for (int i = 0; i < from.size(); ++i) {
      const TableRef& r = from.at(i);
      if (r.sub) continue;
      if ((!r.alias.isEmpty() && s->target.size() == 1 && r.alias.compare(s->target.last(), Qt::CaseInsensitive) == 0) ||
          r.name.last().compare(s->target.last(), Qt::CaseInsensitive) == 0) {
        found = i;
        break;
      }
    }
    if (found >= 0) {
      targetName = from.at(found).name;
      alias = from.at(found).alias;
      if (from.at(found).on) extraWhere = from.at(found).on;
      from.removeAt(found);
      if (!from.isEmpty()) {
        if (from.first().on) {
          extraWhere = extraWhere ? [&] {
            auto b = std::make_shared<Expr>();
            b->kind = EK::Binary;
            b->text = QStringLiteral("AND");
            b->args = {extraWhere, from.first().on};
            return b;
          }()
                                  : from.first().on;
        }
        if (from.first().join != QLatin1String("INNER") && !from.first().join.isEmpty() && from.first().join != QLatin1String("CROSS"))
          throw makeError(102, QStringLiteral("Incorrect syntax near 'JOIN'. The UPDATE ... FROM with an outer join is not supported by the embedded server."), true);
        from.first().join.clear();
        from.first().on.reset();
      }
    }
  }
  const TableTarget t = resolveTable(targetName, true);
  const QList<ColumnInfo> cols = tableColumns(t);
  if (cols.isEmpty()) throw makeError(208, serverMessage(208, language_, {targetName.join(u'.')}), true);
  if (s->topExpr) throw makeError(102, QStringLiteral("Incorrect syntax near 'TOP'. UPDATE TOP is not supported by the embedded server."), true);
  Translator tr(this);
  Translator::ScopeTable self;
  self.alias = (alias.isEmpty() ? targetName.last() : alias).toLower();
  self.target = t;
  self.columns = cols;
  tr.pushScope({self});
  QString fromSql;
  if (!from.isEmpty()) fromSql = tr.fromClause(from, nullptr);
  QStringList sets;
  for (const SetAssign& a : s->sets) {
    if (!a.var.isEmpty())
      throw makeError(102, QStringLiteral("Incorrect syntax near '%1'. Assigning a variable in UPDATE is not supported by the embedded server.").arg(a.var), true);
    const QString colName = a.column.last();
    const ColumnInfo* c = nullptr;
    for (const ColumnInfo& ci : cols)
      if (ci.name.compare(colName, Qt::CaseInsensitive) == 0) c = &ci;
    if (!c) throw makeError(207, serverMessage(207, language_, {colName}), true);
    if (c->identity) throw makeError(8102, QStringLiteral("Cannot update identity column '%1'.").arg(c->name));
    QString value;
    Hint hint = Hint::Unknown;
    if (!a.value) {
      value = c->defaultSql.isEmpty() ? QStringLiteral("NULL") : c->defaultSql;
    } else if (a.op == QLatin1String("=")) {
      const Translator::Out v = tr.expr(a.value);
      value = v.sql;
      hint = v.hint;
    } else {
      auto col = std::make_shared<Expr>();
      col->kind = EK::Column;
      col->name = {colName};
      auto b = std::make_shared<Expr>();
      b->kind = EK::Binary;
      b->text = a.op.left(1);
      b->args = {col, a.value};
      value = tr.expr(b).sql;
    }
    if (needsStore(c->type) || (hint == Hint::Date && c->type.isText()))
      value = QStringLiteral("tsql_store(%1, %2, %3, %4)").arg(value, quoteLit(c->type.text()), quoteLit(c->name), QString::number(static_cast<int>(hint)));
    sets << quoteId(c->name) + QStringLiteral(" = ") + value;
  }
  QString sql = QStringLiteral("UPDATE %1%2 SET %3")
                    .arg(t.sql, alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoteId(alias), sets.join(QStringLiteral(", ")));
  if (!fromSql.isEmpty()) sql += QStringLiteral(" FROM ") + fromSql;
  QStringList where;
  if (extraWhere) where << tr.expr(extraWhere).sql;
  if (s->where) where << tr.expr(s->where).sql;
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
  const Rows r = runSql(sql, bindValues(tr.binds()), false);
  afterChange(r.changes);
}

void SessionImpl::doDelete(const StmtP& s) {
  QStringList targetName = s->target;
  QString alias;
  if (!s->from.isEmpty()) {
    for (const TableRef& r : s->from) {
      if (r.sub) continue;
      if ((!r.alias.isEmpty() && s->target.size() == 1 && r.alias.compare(s->target.last(), Qt::CaseInsensitive) == 0) ||
          r.name.last().compare(s->target.last(), Qt::CaseInsensitive) == 0) {
        targetName = r.name;
        alias = r.alias.isEmpty() ? r.name.last() : r.alias;
        break;
      }
    }
  }
  if (s->topExpr) throw makeError(102, QStringLiteral("Incorrect syntax near 'TOP'. DELETE TOP is not supported by the embedded server."), true);
  const TableTarget t = resolveTable(targetName, true);
  const QList<ColumnInfo> cols = tableColumns(t);
  if (cols.isEmpty()) throw makeError(208, serverMessage(208, language_, {targetName.join(u'.')}), true);
  Translator tr(this);
  QString sql;
  if (s->from.isEmpty()) {
    Translator::ScopeTable self;
    self.alias = targetName.last().toLower();
    self.target = t;
    self.columns = cols;
    tr.pushScope({self});
    sql = QStringLiteral("DELETE FROM %1").arg(t.sql);
    if (s->where) sql += QStringLiteral(" WHERE ") + tr.expr(s->where).sql;
  } else {
    const QString fromSql = tr.fromClause(s->from, nullptr);
    QString inner = QStringLiteral("SELECT %1.rowid FROM %2").arg(quoteId(alias.isEmpty() ? targetName.last() : alias), fromSql);
    if (s->where) inner += QStringLiteral(" WHERE ") + tr.expr(s->where).sql;
    sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(t.sql, inner);
  }
  const Rows r = runSql(sql, bindValues(tr.binds()), false);
  afterChange(r.changes);
}

QString SessionImpl::columnDefinition(const ColumnDef& c, const QString& tableAlias, bool inAlter, bool* rowidIdentity) {
  QString def = quoteId(c.name) + u' ';
  if (rowidIdentity && *rowidIdentity) {
    def += QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    return def;
  }
  def += sqliteDecl(c.type);
  if (c.type.isText()) def += kCollate;
  if (!c.nullable && !c.identity) def += QStringLiteral(" NOT NULL");
  if (c.defaultExpr) {
    Translator tr(this, true);
    const QString d = tr.expr(c.defaultExpr).sql;
    if (inAlter && c.defaultExpr->kind == EK::Literal) def += QStringLiteral(" DEFAULT ") + d;
    else def += QStringLiteral(" DEFAULT (") + d + u')';
  }
  if (c.primaryKey && !inAlter) def += QStringLiteral(" PRIMARY KEY");
  if (c.unique && !inAlter) def += QStringLiteral(" UNIQUE");
  if (!c.refTable.isEmpty() && !inAlter) {
    const TableTarget ref = resolveTable(c.refTable);
    if (ref.schema != tableAlias)
      throw makeError(1763, QStringLiteral("Cross-database foreign key references are not supported. Foreign key '%1'.").arg(c.refTable.join(u'.')));
    def += QStringLiteral(" REFERENCES ") + quoteId(ref.table);
    if (!c.refColumns.isEmpty()) {
      QStringList rc;
      for (const QString& n : c.refColumns) rc << quoteId(n);
      def += u'(' + rc.join(QStringLiteral(", ")) + u')';
    }
    if (!c.onDelete.isEmpty()) def += QStringLiteral(" ON DELETE ") + c.onDelete;
    if (!c.onUpdate.isEmpty()) def += QStringLiteral(" ON UPDATE ") + c.onUpdate;
  }
  return def;
}

void SessionImpl::doCreateTable(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  if (t.schema != QLatin1String("temp")) ensureInternalTables(t.schema);
  if (hasTableInDb(t.schema, t.table)) throw makeError(2714, serverMessage(2714, language_, {t.table}));
  // Which identity column (at most one) becomes SQLite's rowid.
  QStringList pkCols;
  for (const ColumnDef& c : s->columnDefs)
    if (c.primaryKey) pkCols << c.name.toLower();
  for (const TableConstraint& k : s->constraints)
    if (k.kind == QLatin1String("PRIMARY KEY"))
      for (const QString& n : k.columns) pkCols << n.toLower();
  int identityCount = 0;
  for (const ColumnDef& c : s->columnDefs)
    if (c.identity) ++identityCount;
  if (identityCount > 1)
    throw makeError(2744, QStringLiteral("Multiple identity columns specified for table '%1'. Only one identity column per table is allowed.").arg(t.table));
  QStringList defs;
  QString identityCol, identityType;
  qint64 seed = 1, incr = 1;
  bool rowidIdentity = false;
  for (const ColumnDef& c : s->columnDefs) {
    bool rowid = false;
    if (c.identity) {
      if (!c.type.isInteger() && !(c.type.name == QLatin1String("decimal") || c.type.name == QLatin1String("numeric")))
        throw makeError(2749, QStringLiteral("Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable.").arg(c.name));
      identityCol = c.name;
      identityType = c.type.text();
      seed = c.seed;
      incr = c.increment;
      rowid = incr == 1 && (pkCols.isEmpty() || (pkCols.size() == 1 && pkCols.first() == c.name.toLower()));
      rowidIdentity = rowid;
    }
    defs << columnDefinition(c, t.schema, false, &rowid);
  }
  for (const TableConstraint& k : s->constraints) {
    QStringList cols;
    for (const QString& n : k.columns) cols << quoteId(n);
    if (k.kind == QLatin1String("PRIMARY KEY")) {
      if (rowidIdentity && k.columns.size() == 1 && k.columns.first().compare(identityCol, Qt::CaseInsensitive) == 0) continue;
      defs << QStringLiteral("PRIMARY KEY (%1)").arg(cols.join(QStringLiteral(", ")));
    } else if (k.kind == QLatin1String("UNIQUE")) {
      defs << QStringLiteral("UNIQUE (%1)").arg(cols.join(QStringLiteral(", ")));
    } else if (k.kind == QLatin1String("FOREIGN KEY")) {
      const TableTarget ref = resolveTable(k.refTable);
      if (ref.schema != t.schema)
        throw makeError(1763, QStringLiteral("Cross-database foreign key references are not supported. Foreign key '%1'.").arg(k.refTable.join(u'.')));
      QString fk = QStringLiteral("FOREIGN KEY (%1) REFERENCES %2").arg(cols.join(QStringLiteral(", ")), quoteId(ref.table));
      if (!k.refColumns.isEmpty()) {
        QStringList rc;
        for (const QString& n : k.refColumns) rc << quoteId(n);
        fk += u'(' + rc.join(QStringLiteral(", ")) + u')';
      }
      if (!k.onDelete.isEmpty()) fk += QStringLiteral(" ON DELETE ") + k.onDelete;
      if (!k.onUpdate.isEmpty()) fk += QStringLiteral(" ON UPDATE ") + k.onUpdate;
      defs << fk;
    } else if (k.kind == QLatin1String("CHECK")) {
      Translator tr(this, true);
      defs << QStringLiteral("CHECK (%1)").arg(tr.expr(k.expr).sql);
    }
  }
  runSql(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.sql, defs.join(QStringLiteral(", "))), {}, false);
  if (!identityCol.isEmpty() && t.schema != QLatin1String("temp")) {
    runSql(QStringLiteral("INSERT OR REPLACE INTO %1.__zq_identity (tbl, col, type, seed, incr) VALUES (?1, ?2, ?3, ?4, ?5)")
               .arg(quoteId(t.schema)),
           {t.table, identityCol, identityType, seed, incr}, false);
    if (rowidIdentity) {
      runSql(QStringLiteral("INSERT INTO %1.sqlite_sequence (name, seq) VALUES (?1, ?2)").arg(quoteId(t.schema)), {t.table, seed - 1},
             false);
    } else {
      runSql(QStringLiteral("CREATE TRIGGER %1.%2 AFTER INSERT ON %3 FOR EACH ROW WHEN NEW.%4 IS NULL BEGIN "
                            "UPDATE %3 SET %4 = (SELECT ifnull(max(%4), %5) + %6 FROM %3) WHERE rowid = NEW.rowid; END")
                 .arg(quoteId(t.schema), quoteId(QStringLiteral("__zq_ident_") + t.table), quoteId(t.table), quoteId(identityCol))
                 .arg(seed - incr)
                 .arg(incr),
             {}, false);
    }
  }
  clearCaches();
  rowCount_ = 0;
}

void SessionImpl::doCreateView(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  if (t.schema == QLatin1String("temp")) throw makeError(4103, QStringLiteral("\"%1\": Temporary views are not allowed.").arg(t.table));
  if (hasTableInDb(t.schema, t.table)) throw makeError(2714, serverMessage(2714, language_, {t.table}));
  // View bodies resolve in the view's own database.
  const QString saved = current_;
  current_ = t.database;
  QString body;
  try {
    Translator tr(this, true);
    body = tr.select(s->select);
  } catch (...) {
    current_ = saved;
    throw;
  }
  current_ = saved;
  QString cols;
  if (!s->columns.isEmpty()) {
    QStringList c;
    for (const QString& n : s->columns) c << quoteId(n);
    cols = u'(' + c.join(QStringLiteral(", ")) + u')';
  }
  runSql(QStringLiteral("CREATE VIEW %1%2 AS %3").arg(t.sql, cols, body), {}, false);
  try {
    runSql(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(t.sql));
  } catch (const EngineError&) {
    runSql(QStringLiteral("DROP VIEW %1").arg(t.sql), {}, false);
    throw;
  }
  clearCaches();
}

void SessionImpl::doCreateProc(const StmtP& s) {
  const QString database = s->target.size() >= 3 && !s->target.first().isEmpty() ? s->target.first() : current_;
  const QString alias = aliasFor(database);
  ensureInternalTables(alias);
  const QString name = s->target.last();
  if (!runSql(QStringLiteral("SELECT 1 FROM %1.__zq_procs WHERE name = ?1").arg(quoteId(alias)), {name}).rows.isEmpty() ||
      hasTableInDb(alias, name))
    throw makeError(2714, serverMessage(2714, language_, {name}));
  runSql(QStringLiteral("INSERT INTO %1.__zq_procs (name, definition, created) VALUES (?1, ?2, ?3)").arg(quoteId(alias)),
         {name, s->sourceText, isoDateTime(QDateTime::currentDateTime())}, false);
}

void SessionImpl::doCreateIndex(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  if (tableColumns(t).isEmpty()) throw makeError(208, serverMessage(208, language_, {s->target.join(u'.')}), true);
  QStringList cols;
  for (const QString& n : s->columns) cols << quoteId(n);
  const QString indexName = t.table + QStringLiteral("__") + s->label;
  const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
  const Rows exists = runSql(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE").arg(schema),
                             {indexName});
  if (!exists.rows.isEmpty())
    throw makeError(1913, QStringLiteral("The operation failed because an index or statistics with name '%1' already exists on table '%2'.")
                              .arg(s->label, t.table));
  runSql(QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
             .arg(s->unique ? QStringLiteral("UNIQUE ") : QString(), schema, quoteId(indexName), quoteId(t.table),
                  cols.join(QStringLiteral(", "))),
         {}, false);
}

void SessionImpl::doDrop(const StmtP& s) {
  const QString& type = s->objectType;
  for (const QStringList& nameIn : s->names) {
    if (type == QLatin1String("DATABASE")) {
      if (tranCount_ > 0) throw makeError(226, serverMessage(226, language_, {QStringLiteral("DROP DATABASE")}));
      if (!instance_->isSysadmin(login_)) throw makeError(262, QStringLiteral("DROP DATABASE permission denied in database 'master'."));
      const QString name = nameIn.last();
      DatabaseInfo info;
      if (!instance_->findDatabase(name, &info)) {
        if (s->ifExists) continue;
        throw makeError(3701, serverMessage(3701, language_, {QStringLiteral("database"), name}));
      }
      if (info.name.compare(current_, Qt::CaseInsensitive) == 0)
        throw makeError(3702, serverMessage(3702, language_, {info.name}));
      const QString key = info.name.toLower();
      if (aliases_.contains(key)) {
        const QByteArray d = QStringLiteral("DETACH DATABASE %1").arg(quoteId(aliases_.value(key))).toUtf8();
        sqlite3_exec(db_, d.constData(), nullptr, nullptr, nullptr);
        aliases_.remove(key);
      }
      const EngineError e = instance_->dropDatabase(info.name);
      if (e.number != 0) throw e;
      clearCaches();
      continue;
    }
    if (type == QLatin1String("PROCEDURE")) {
      const QString database = nameIn.size() >= 3 && !nameIn.first().isEmpty() ? nameIn.first() : current_;
      const QString alias = aliasFor(database);
      ensureInternalTables(alias);
      const Rows r = runSql(QStringLiteral("DELETE FROM %1.__zq_procs WHERE name = ?1").arg(quoteId(alias)), {nameIn.last()}, false);
      if (r.changes == 0 && !s->ifExists)
        throw makeError(3701, serverMessage(3701, language_, {QStringLiteral("procedure"), nameIn.last()}));
      continue;
    }
    if (type == QLatin1String("INDEX")) {
      QStringList tableName;
      QString index;
      if (!nameIn.isEmpty() && nameIn.first() == QLatin1String("#ON")) {
        tableName = nameIn.mid(1, nameIn.size() - 2);
        index = nameIn.last();
      } else {
        if (nameIn.size() < 2) throw makeError(159, QStringLiteral("Must specify the table name and index name for the DROP INDEX statement."), true);
        tableName = nameIn.mid(0, nameIn.size() - 1);
        index = nameIn.last();
      }
      const TableTarget t = resolveTable(tableName, true);
      const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
      const QString indexName = t.table + QStringLiteral("__") + index;
      const Rows exists = runSql(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE").arg(schema),
                                 {indexName});
      if (exists.rows.isEmpty()) {
        if (s->ifExists) continue;
        throw makeError(3701, serverMessage(3701, language_, {QStringLiteral("index"), nameIn.join(u'.')}));
      }
      runSql(QStringLiteral("DROP INDEX %1.%2").arg(schema, quoteId(exists.rows.first().first().toString())), {}, false);
      continue;
    }
    const TableTarget t = resolveTable(nameIn, true);
    const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
    const QString kind = type == QLatin1String("VIEW") ? QStringLiteral("view") : QStringLiteral("table");
    const Rows exists = runSql(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE").arg(schema),
                               {kind, t.table});
    if (exists.rows.isEmpty()) {
      if (s->ifExists) continue;
      throw makeError(3701, serverMessage(3701, language_, {kind, nameIn.last()}));
    }
    const QString real = exists.rows.first().first().toString();
    runSql(QStringLiteral("DROP %1 %2.%3").arg(kind.toUpper(), schema, quoteId(real)), {}, false);
    if (kind == QLatin1String("table") && t.schema != QLatin1String("temp")) {
      if (hasTableInDb(t.schema, QStringLiteral("__zq_identity")))
        runSql(QStringLiteral("DELETE FROM %1.__zq_identity WHERE tbl = ?1").arg(schema), {real}, false);
    }
    clearCaches();
  }
  rowCount_ = 0;
}

void SessionImpl::doAlterTable(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  const QList<ColumnInfo> cols = tableColumns(t);
  if (cols.isEmpty()) throw makeError(4902, QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have permissions.").arg(s->target.join(u'.')));
  for (const ColumnDef& c : s->columnDefs) {
    for (const ColumnInfo& existing : cols)
      if (existing.name.compare(c.name, Qt::CaseInsensitive) == 0)
        throw makeError(2705, QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(c.name, t.table));
    if (c.identity || c.primaryKey || c.unique)
      throw makeError(102, QStringLiteral("Incorrect syntax near '%1'. Adding an identity, primary key or unique column is not supported by the embedded server.").arg(c.name), true);
    if (!c.nullable && !c.defaultExpr) {
      const Rows any = runSql(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(t.sql));
      if (!any.rows.isEmpty()) throw makeError(4901, serverMessage(4901, language_, {}));
    }
    const QString def = columnDefinition(c, t.schema, true, nullptr);
    try {
      runSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.sql, def), {}, false);
    } catch (const EngineError&) {
      // A default that SQLite cannot evaluate for the rows already there (a
      // function such as GETDATE()): add the column plainly, fill it as SQL
      // Server would, then write the default into the stored definition
      // (a change SQLite allows since it leaves the stored rows as they are).
      ColumnDef plain = c;
      plain.defaultExpr.reset();
      plain.nullable = true;
      const QString plainDef = columnDefinition(plain, t.schema, true, nullptr);
      runSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.sql, plainDef), {}, false);
      if (!c.nullable && c.defaultExpr) {
        Translator tr(this);
        runSql(QStringLiteral("UPDATE %1 SET %2 = %3").arg(t.sql, quoteId(c.name), tr.expr(c.defaultExpr).sql),
               bindValues(tr.binds()), false);
      }
      ColumnDef withDefault = c;
      withDefault.nullable = true;
      const QString fullDef = columnDefinition(withDefault, t.schema, false, nullptr);
      const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
      const Rows stored = runSql(QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(schema), {t.table});
      QString text = stored.rows.isEmpty() ? QString() : stored.rows.first().first().toString();
      const qsizetype at = text.lastIndexOf(plainDef);
      if (at > 0) {
        text.replace(at, plainDef.size(), fullDef);
        const Rows version = runSql(QStringLiteral("PRAGMA %1.schema_version").arg(schema));
        const qint64 v = version.rows.isEmpty() ? 0 : version.rows.first().first().toLongLong();
        sqlite3_exec(db_, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
        try {
          runSql(QStringLiteral("UPDATE %1.sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2").arg(schema), {text, t.table}, false);
          runSql(QStringLiteral("PRAGMA %1.schema_version = %2").arg(schema).arg(v + 1), {}, false);
        } catch (...) {
          sqlite3_exec(db_, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
          throw;
        }
        sqlite3_exec(db_, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
      }
    }
  }
  for (const TableConstraint& k : s->constraints) {
    if (k.kind == QLatin1String("PRIMARY KEY") || k.kind == QLatin1String("UNIQUE")) {
      QStringList c;
      for (const QString& n : k.columns) c << quoteId(n);
      const QString name = k.name.isEmpty() ? QStringLiteral("%1_%2").arg(k.kind == QLatin1String("UNIQUE") ? "UQ" : "PK", t.table) : k.name;
      const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
      runSql(QStringLiteral("CREATE UNIQUE INDEX %1.%2 ON %3 (%4)")
                 .arg(schema, quoteId(t.table + QStringLiteral("__") + name), quoteId(t.table), c.join(QStringLiteral(", "))),
             {}, false);
    } else {
      throw makeError(102, QStringLiteral("Incorrect syntax near '%1'. ALTER TABLE ADD %2 is not supported by the embedded server.")
                               .arg(k.name, k.kind),
                      true);
    }
  }
  for (const QString& c : s->dropColumns) {
    bool found = false;
    for (const ColumnInfo& existing : cols)
      if (existing.name.compare(c, Qt::CaseInsensitive) == 0) found = true;
    if (!found) throw makeError(4924, QStringLiteral("ALTER TABLE DROP COLUMN failed because column '%1' does not exist in table '%2'.").arg(c, t.table));
    runSql(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(t.sql, quoteId(c)), {}, false);
  }
  clearCaches();
}

void SessionImpl::doTruncate(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  if (tableColumns(t).isEmpty()) throw makeError(4701, serverMessage(4701, language_, {s->target.join(u'.')}));
  runSql(QStringLiteral("DELETE FROM %1").arg(t.sql), {}, false);
  if (t.schema != QLatin1String("temp") && hasTableInDb(t.schema, QStringLiteral("__zq_identity"))) {
    const Rows id = runSql(QStringLiteral("SELECT seed FROM %1.__zq_identity WHERE tbl = ?1").arg(quoteId(t.schema)), {t.table});
    if (!id.rows.isEmpty() && hasTableInDb(t.schema, QStringLiteral("sqlite_sequence")))
      runSql(QStringLiteral("UPDATE %1.sqlite_sequence SET seq = ?1 WHERE name = ?2").arg(quoteId(t.schema)),
             {id.rows.first().first().toLongLong() - 1, t.table}, false);
  }
  rowCount_ = 0;
}

void SessionImpl::doSetOption(const StmtP& s) {
  const QString opt = s->words.value(0);
  const QString value = s->words.value(1);
  if (opt == QLatin1String("NOCOUNT")) {
    nocount_ = value == QLatin1String("ON");
  } else if (opt == QLatin1String("LANGUAGE")) {
    setLanguage(valueText(scalar(s->expr)));
  } else if (opt == QLatin1String("DATEFORMAT")) {
    const QString f = valueText(scalar(s->expr)).trimmed().toLower();
    static const QSet<QString> formats = {"mdy", "dmy", "ymd", "ydm", "myd", "dym"};
    if (!formats.contains(f)) throw makeError(2741, QStringLiteral("SET DATEFORMAT date order '%1' is invalid.").arg(f));
    dateFormat_ = f;
  } else if (opt == QLatin1String("DATEFIRST")) {
    const int n = scalar(s->expr).toInt();
    if (n < 1 || n > 7) throw makeError(2742, QStringLiteral("SET DATEFIRST %1 is out of range.").arg(n));
    dateFirst_ = n;
  } else if (opt == QLatin1String("TRANSACTION")) {
    isolation_ = value;
  } else if (opt == QLatin1String("IDENTITY_INSERT")) {
    const TableTarget t = resolveTable(s->target, true);
    bool has = false;
    for (const ColumnInfo& c : tableColumns(t))
      if (c.identity) has = true;
    if (!has) throw makeError(8106, QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.").arg(t.table));
    if (value == QLatin1String("ON")) identityInsert_ = t.sql.toLower();
    else if (identityInsert_ == t.sql.toLower()) identityInsert_.clear();
  } else if (opt == QLatin1String("ROWCOUNT")) {
    if (scalar(s->expr).toLongLong() != 0)
      throw makeError(102, QStringLiteral("Incorrect syntax near 'ROWCOUNT'. SET ROWCOUNT other than 0 is not supported by the embedded server."), true);
  } else if (opt == QLatin1String("IMPLICIT_TRANSACTIONS") || opt == QLatin1String("XACT_ABORT") ||
             opt == QLatin1String("FMTONLY") || opt == QLatin1String("NOEXEC")) {
    if (value == QLatin1String("ON"))
      throw makeError(102, QStringLiteral("Incorrect syntax near '%1'. SET %1 ON is not supported by the embedded server.").arg(opt), true);
  }
  // ANSI_NULLS, QUOTED_IDENTIFIER, ANSI_WARNINGS and the other switches keep
  // SQL Server's default behaviour here.
}

void SessionImpl::doUse(const StmtP& s) {
  const QString name = s->target.value(0);
  DatabaseInfo info;
  if (!instance_->findDatabase(name, &info)) throw makeError(911, serverMessage(911, language_, {name}));
  if (!instance_->isSysadmin(login_)) {
    const QString alias = aliasFor(info.name);
    ensureInternalTables(alias);
    const Rows r = runSql(QStringLiteral("SELECT 1 FROM %1.__zq_users WHERE login = ?1").arg(quoteId(alias)), {login_});
    if (r.rows.isEmpty())
      throw makeError(916, QStringLiteral("The server principal \"%1\" is not able to access the database \"%2\" under the current security context.")
                               .arg(login_, info.name));
  }
  aliasFor(info.name);
  current_ = info.name;
  clearCaches();
}

void SessionImpl::doRaiserror(const StmtP& s) {
  const QVariant msg = scalar(s->exprs.at(0));
  const int severity = scalar(s->exprs.at(1)).toInt();
  QString text;
  int number = 50000;
  if (msg.typeId() == QMetaType::QString) {
    const QString format = msg.toString();
    int argIndex = 3;
    for (qsizetype i = 0; i < format.size(); ++i) {
      const QChar c = format.at(i);
      if (c != u'%' || i + 1 >= format.size()) {
        text += c;
        continue;
      }
      if (format.at(i + 1) == u'%') {
        text += u'%';
        ++i;
        continue;
      }
      qsizetype j = i + 1;
      while (j < format.size() && QStringLiteral("-+0# .*0123456789lhI").contains(format.at(j))) ++j;
      if (j >= format.size()) {
        text += format.mid(i);
        break;
      }
      const QChar conv = format.at(j);
      const QVariant arg = argIndex < s->exprs.size() ? scalar(s->exprs.at(argIndex)) : QVariant();
      ++argIndex;
      if (conv == u's' || conv == u'd' || conv == u'i' || conv == u'u') text += arg.isValid() ? valueText(arg) : QStringLiteral("(null)");
      else if (conv == u'x' || conv == u'X') text += QString::number(arg.toLongLong(), 16);
      else text += format.mid(i, j - i + 1);
      i = j;
    }
  } else {
    number = msg.toInt();
    text = QStringLiteral("Error %1 raised by the batch.").arg(number);
  }
  if (severity <= 10) {
    result_->messages << text;
    return;
  }
  throw makeError(number, text, severity >= 20, severity);
}

void SessionImpl::doDbcc(const StmtP& s) {
  const QString cmd = s->words.value(0);
  if (cmd == QLatin1String("SHRINKFILE")) {
    if (s->exprs.isEmpty()) throw makeError(102, QStringLiteral("Incorrect syntax near 'SHRINKFILE'."), true);
    const QVariant target = scalar(s->exprs.first());
    DatabaseInfo info;
    instance_->findDatabase(current_, &info);
    int fileId = 0;
    if (target.typeId() == QMetaType::QString) {
      const QString n = target.toString().trimmed();
      if (n.compare(info.dataLogical, Qt::CaseInsensitive) == 0) fileId = 1;
      if (n.compare(info.logLogical, Qt::CaseInsensitive) == 0) fileId = 2;
      if (fileId == 0) throw makeError(8985, serverMessage(8985, language_, {n, info.name}));
    } else {
      fileId = target.toInt();
      if (fileId != 1 && fileId != 2) throw makeError(8985, serverMessage(8985, language_, {valueText(target), info.name}));
    }
    ResultSet rs;
    const QStringList names = {"DbId", "FileId", "CurrentSize", "MinimumSize", "UsedPages", "EstimatedPages"};
    for (const QString& n : names) rs.columns << Column{n, QMetaType::Int, 4, false};
    const qint64 pages = qMax<qint64>(1, (QFileInfo(fileId == 1 ? info.dataFile : info.logFile).size() + 8191) / 8192);
    rs.rows << QList<Value>{info.dbid, fileId, static_cast<int>(pages), 1, static_cast<int>(pages), static_cast<int>(pages)};
    addResultSet(rs);
    result_->messages << QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator.");
    return;
  }
  if (cmd == QLatin1String("SHRINKDATABASE") || cmd == QLatin1String("CHECKDB")) {
    result_->messages << QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator.");
    return;
  }
  throw makeError(2526, QStringLiteral("Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options. DBCC %1 is not supported by the embedded server.").arg(cmd));
}

void SessionImpl::doCreateDatabase(const StmtP& s) {
  if (tranCount_ > 0) throw makeError(226, serverMessage(226, language_, {QStringLiteral("CREATE DATABASE")}));
  if (!instance_->isSysadmin(login_))
    throw makeError(262, QStringLiteral("CREATE DATABASE permission denied in database 'master'."));
  const QString name = s->target.value(0);
  QString dataLogical = name, logLogical = name + QStringLiteral("_log");
  for (const auto& kv : s->dataFile)
    if (kv.first == QLatin1String("NAME")) dataLogical = valueText(literalValue(kv.second)).isEmpty() ? kv.second->name.value(0) : valueText(literalValue(kv.second));
  for (const auto& kv : s->logFile)
    if (kv.first == QLatin1String("NAME")) logLogical = valueText(literalValue(kv.second)).isEmpty() ? kv.second->name.value(0) : valueText(literalValue(kv.second));
  const EngineError e = instance_->createDatabase(name, dataLogical, QString(), logLogical, QString());
  if (e.number != 0) throw e;
}

void SessionImpl::doAlterDatabase(const StmtP& s) {
  const QString name = s->target.value(0);
  DatabaseInfo info;
  if (!instance_->findDatabase(name, &info)) throw makeError(5011, QStringLiteral("User does not have permission to alter database '%1', the database does not exist, or the database is not in a state that allows access checks.").arg(name));
  if (s->words.value(0) == QLatin1String("RECOVERY")) {
    const QString master = aliasFor(QStringLiteral("master"));
    runSql(QStringLiteral("UPDATE %1.__zq_databases SET recovery = ?1 WHERE name = ?2").arg(quoteId(master)),
           {s->words.value(1), info.name}, false);
  }
}

void SessionImpl::beginTran() {
  if (tranCount_ == 0) runSql(QStringLiteral("BEGIN"), {}, false);
  ++tranCount_;
  rowCount_ = 0;
}

void SessionImpl::commitTran() {
  if (tranCount_ == 0) throw makeError(3902, serverMessage(3902, language_, {}));
  if (tranCount_ == 1) runSql(QStringLiteral("COMMIT"), {}, false);
  --tranCount_;
}

void SessionImpl::rollbackTran() {
  if (tranCount_ == 0) throw makeError(3903, serverMessage(3903, language_, {}));
  tranCount_ = 0;
  if (!sqlite3_get_autocommit(db_)) runSql(QStringLiteral("ROLLBACK"), {}, false);
  clearCaches();
}

// ---------------------------------------------------------------- catalogue answers

QVariant SessionImpl::serverProperty(const QString& nameIn) {
  const QString name = nameIn.trimmed().toLower();
  const InstanceSettings& st = instance_->settings();
  if (name == QLatin1String("machinename") || name == QLatin1String("servername") ||
      name == QLatin1String("computernamephysicalnetbios"))
    return instance_->machineName();
  if (name == QLatin1String("productversion")) return st.productVersion;
  if (name == QLatin1String("productlevel")) return QStringLiteral("RTM");
  if (name == QLatin1String("edition")) return st.edition;
  if (name == QLatin1String("engineedition")) return st.edition.contains(QLatin1String("Express"), Qt::CaseInsensitive) ? 4 : 3;
  if (name == QLatin1String("productmajorversion")) return st.productVersion.section(u'.', 0, 0);
  if (name == QLatin1String("productminorversion")) return st.productVersion.section(u'.', 1, 1);
  if (name == QLatin1String("collation")) return QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
  if (name == QLatin1String("isintegratedsecurityonly") || name == QLatin1String("isclustered") ||
      name == QLatin1String("issingleuser") || name == QLatin1String("isfulltextinstalled"))
    return 0;
  return QVariant();
}

QVariant SessionImpl::objectId(const QString& nameText, const QString& typeIn) {
  const LexResult lex = tokenize(nameText);
  QStringList parts;
  for (const Token& tk : lex.tokens) {
    if (tk.type == Tok::End) break;
    if (tk.isOp(".")) {
      if (parts.isEmpty() || parts.last() == QLatin1String("\x01")) parts << QString();
      parts << QStringLiteral("\x01");
      continue;
    }
    if (!tk.isName()) return QVariant();
    if (!parts.isEmpty() && parts.last() == QLatin1String("\x01")) parts.last() = tk.text;
    else parts << tk.text;
  }
  if (parts.isEmpty() || parts.last() == QLatin1String("\x01")) return QVariant();
  if (parts.size() >= 3 && parts.first().compare(QLatin1String("tempdb"), Qt::CaseInsensitive) == 0 &&
      parts.last().startsWith(u'#'))
    parts = {parts.last()};
  const QString type = typeIn.trimmed().toUpper();
  TableTarget t;
  try {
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
    const Rows r = runSql(QStringLiteral("SELECT rowid FROM %1.sqlite_master WHERE type IN (%2) AND name = ?1 COLLATE NOCASE").arg(schema, kinds),
                          {t.table});
    if (!r.rows.isEmpty()) return r.rows.first().first().toLongLong() + (t.schema == QLatin1String("temp") ? -1000000000LL : 0);
    if (!type.isEmpty()) return QVariant();
  }
  if ((type.isEmpty() || type == QLatin1String("P")) && t.schema != QLatin1String("temp") &&
      hasTableInDb(t.schema, QStringLiteral("__zq_procs"))) {
    const Rows r = runSql(QStringLiteral("SELECT rowid FROM %1.__zq_procs WHERE name = ?1").arg(schema), {t.table});
    if (!r.rows.isEmpty()) return r.rows.first().first().toLongLong() + 1000000000LL;
  }
  return QVariant();
}

QList<TableInfo> SessionImpl::tables() {
  QList<TableInfo> list;
  try {
    const QString alias = aliasFor(current_);
    const Rows r = runSql(QStringLiteral("SELECT name, type FROM %1.sqlite_master WHERE type IN ('table','view') "
                                         "AND substr(name, 1, 7) <> 'sqlite_' AND substr(name, 1, 5) <> '__zq_' ORDER BY name")
                              .arg(quoteId(alias)));
    for (const auto& row : r.rows)
      list << TableInfo{current_, QStringLiteral("dbo"), row.at(0).toString(),
                        row.at(1).toString() == QLatin1String("view") ? QStringLiteral("VIEW") : QStringLiteral("TABLE")};
  } catch (const EngineError&) {
  }
  return list;
}

QList<Column> SessionImpl::columns(const QString& table) {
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
      if (col.type == QMetaType::UnknownType) col.type = QMetaType::QString;
      col.definedSize = sizeOf(c.type);
      col.nullable = !c.notNull && !c.primaryKey;
      col.primaryKey = c.primaryKey;
      col.identity = c.identity;
      list << col;
    }
  } catch (const EngineError&) {
  }
  return list;
}

}  // namespace sqlsrv::detail

namespace sqlsrv {

// For a session that has no way of its own: the rows built, then handed on.
BatchResult Session::execute(const QString& batch, const QList<Param>& params, RowSink* sink) {
  BatchResult r = execute(batch, params);
  if (sink) {
    for (const ResultSet& rs : std::as_const(r.resultSets)) detail::feedSink(sink, rs);
    r.resultSets.clear();
  }
  return r;
}

}  // namespace sqlsrv
