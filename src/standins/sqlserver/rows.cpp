// Running SQLite statements for a session and reading their rows into
// result sets or a sink, with the column types SQL Server would report.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/changedpages.h"
#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"
#include "standins/sqlserver/parser.h"

#include <QDateTime>
#include <QScopeGuard>

#include <cmath>
#include <utility>

namespace sqlsrv::detail {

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
    if (t.name == QLatin1String("date")) return QMetaType::QDate;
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

void describeExactNumber(const TypeSpec& t, Column* c) {
  if (t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric")) {
    c->precision = t.length > 0 ? t.length : 18;
    c->scale = t.scale > 0 ? t.scale : 0;
  } else if (t.name == QLatin1String("money") || t.name == QLatin1String("smallmoney")) {
    c->precision = t.name == QLatin1String("money") ? 19 : 10;
    c->scale = 4;
    c->money = true;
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

namespace {

// Whether a double holds this integer exactly. A whole number of a
// decimal(p,0) past 18 digits is stored as an integer; beyond 2^53 it goes
// on as one rather than as a double that would change its last digits.
bool fitsDouble(qint64 v) {
  constexpr qint64 kExact = qint64(1) << 53;
  return v >= -kExact && v <= kExact;
}

QVariant columnValue(sqlite3_stmt* st, int i, QMetaType::Type type) {
  const int t = sqlite3_column_type(st, i);
  if (t == SQLITE_NULL) return QVariant(QMetaType(type == QMetaType::UnknownType ? QMetaType::QString : type));
  switch (type) {
    case QMetaType::Bool: return sqlite3_column_int64(st, i) != 0;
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
    case QMetaType::LongLong: return QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, i));
    case QMetaType::Double:
      if (t == SQLITE_INTEGER && !fitsDouble(sqlite3_column_int64(st, i)))
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, i));
      if (t == SQLITE_TEXT || t == SQLITE_BLOB) {
        // An exact value longer than a double is handed over as its digits
        // (a table keeps it as a blob of them).
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const int bytes = sqlite3_column_bytes(st, i);
        if (longerThanDouble(text, bytes)) return QString::fromLatin1(text, bytes);
      }
      return sqlite3_column_double(st, i);
    case QMetaType::QDateTime: {
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      const QDateTime dt = parseIsoDateTime(text);
      if (!dt.isValid()) return text;
      return dateTimeForCaller(dt);
    }
    case QMetaType::QDate: {
      // A date alone: its day, no time.
      const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      const QDateTime dt = parseIsoDateTime(text);
      if (!dt.isValid()) return text;
      return dt.date();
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
    default: break;
  }
  switch (t) {
    case SQLITE_INTEGER: {
      const qint64 v = sqlite3_column_int64(st, i);
      if (v > 2147483647LL || v < -2147483648LL) return QVariant::fromValue<qlonglong>(v);
      return static_cast<int>(v);
    }
    case SQLITE_FLOAT: return sqlite3_column_double(st, i);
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

// The first value fixes the type of a column of unknown kind: true when
// this value did.
bool typeFromFirstValue(sqlite3_stmt* st, int i, QList<QMetaType::Type>* types, QList<Column>* columns) {
  QMetaType::Type mt = QMetaType::UnknownType;
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: mt = QMetaType::Int; break;
    case SQLITE_FLOAT: mt = QMetaType::Double; break;
    case SQLITE_BLOB: mt = QMetaType::QByteArray; break;
    case SQLITE_TEXT: mt = QMetaType::QString; break;
    default: return false;
  }
  (*types)[i] = mt;
  (*columns)[i].type = mt;
  if (mt == QMetaType::Int) (*columns)[i].definedSize = 4;
  if (mt == QMetaType::Double) (*columns)[i].definedSize = 8;
  return true;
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
    if ((*types)[i] == QMetaType::UnknownType) typeFromFirstValue(st, i, types, columns);
    const QMetaType::Type mt = (*types)[i];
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
        if (t == SQLITE_INTEGER && !fitsDouble(sqlite3_column_int64(st, i))) {
          c.kind = Cell::LongLong;
          c.i = sqlite3_column_int64(st, i);
          continue;
        }
        if (t == SQLITE_TEXT || t == SQLITE_BLOB) break;
        c.kind = Cell::Double;
        c.d = sqlite3_column_double(st, i);
        continue;
      case QMetaType::QString:
        if (t != SQLITE_TEXT && t != SQLITE_INTEGER) break;
        c.kind = Cell::Utf8;
        c.text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        c.size = sqlite3_column_bytes(st, i);
        if ((*columns)[i].definedSize == 0) (*maxLen)[i] = qMax((*maxLen)[i], static_cast<int>(utf16Length(c.text, c.size)));
        continue;
      default: break;
    }
    others[i] = columnValue(st, i, mt);
    c.kind = Cell::Other;
    c.other = &others[i];
    if (mt == QMetaType::QString && (*columns)[i].definedSize == 0)
      (*maxLen)[i] = qMax((*maxLen)[i], static_cast<int>(others[i].toString().size()));
  }
}

// One row kept in `out`. A column whose type its first value fixes turns
// the NULLs of earlier rows into NULLs of that type.
void readRow(sqlite3_stmt* st, int n, QList<QMetaType::Type>* types, QList<int>* maxLen, SessionImpl::Rows* out) {
  QList<Value> row;
  row.reserve(n);
  for (int i = 0; i < n; ++i) {
    if ((*types)[i] == QMetaType::UnknownType && typeFromFirstValue(st, i, types, &out->columns))
      for (auto& earlier : out->rows) earlier[i] = QVariant(QMetaType((*types)[i]));
    const QMetaType::Type mt = (*types)[i];
    QVariant v = columnValue(st, i, mt);
    if (mt == QMetaType::QString && out->columns.at(i).definedSize == 0)
      (*maxLen)[i] = qMax(maxLen->at(i), static_cast<int>(v.toString().size()));
    row.append(std::move(v));
  }
  out->rows.append(std::move(row));
}

// A result column as the statement declares it: its type from the
// declaration (else from what the query's translation says of it), and
// nullability, key and identity from the table it comes from.
Column describeColumn(sqlite3* db, sqlite3_stmt* st, int i, const QList<Translator::Out>& hints) {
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
  // A compound's column is declared as its first member's: its text
  // is as long as the longest member's.
  else if (i < hints.size() && spec.isText()) spec = longerText(spec, hints.at(i).type);
  c.type = metaTypeOf(spec, hint);
  c.definedSize = sizeOf(spec);
  describeExactNumber(spec, &c);
  const char* table = sqlite3_column_table_name(st, i);
  const char* origin = sqlite3_column_origin_name(st, i);
  const char* dbname = sqlite3_column_database_name(st, i);
  if (table && origin) {
    int notNull = 0, pk = 0, autoinc = 0;
    if (sqlite3_table_column_metadata(db, dbname, table, origin, nullptr, nullptr, &notNull, &pk, &autoinc) == SQLITE_OK) {
      c.nullable = notNull == 0 && pk == 0;
      c.primaryKey = pk != 0;
      c.identity = autoinc != 0;
    }
  }
  return c;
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
  if (v.metaType() == QMetaType::fromType<const ValueRows*>()) {
    bindValueRows(st, index, v.value<const ValueRows*>());
    return;
  }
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
    case QMetaType::UChar: sqlite3_bind_int64(st, index, v.toLongLong()); return;
    case QMetaType::Bool: sqlite3_bind_int(st, index, v.toBool() ? 1 : 0); return;
    case QMetaType::Double:
    case QMetaType::Float: sqlite3_bind_double(st, index, v.toDouble()); return;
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
      const QByteArray u = isoDateTime(civilDateTime(v.toDate(), QTime(0, 0))).toUtf8();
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
}  // namespace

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

// ---------------------------------------------------------------- running SQL

EngineError SessionImpl::failure(int code) {
  if (pendingError_) {
    EngineError e = *pendingError_;
    pendingError_.reset();
    return e;
  }
  const int extended = sqlite3_extended_errcode(db_);
  EngineError e = mapSqliteError(extended != 0 ? extended : code, QString::fromUtf8(sqlite3_errmsg(db_)), language_);
  if (e.number == 824) {
    // A damaged page: named with the database and its file, and the
    // database is not used again until it is repaired.
    QString database = current_, file = instance_->databaseFile(current_);
    QString what = QString::fromUtf8(sqlite3_errmsg(db_));
    if (const std::optional<changedpages::PageDamage> d = changedpages::takeDamage()) {
      // The page that failed its checksum, in whichever database it is.
      file = d->file;
      for (const DatabaseInfo& info : instance_->allDatabases())
        if (info.dataFile == d->file) database = info.name;
      what = QStringLiteral("incorrect checksum (expected: 0x%1; actual: 0x%2) on page (1:%3)")
                 .arg(d->expected, 16, 16, QLatin1Char('0'))
                 .arg(d->actual, 16, 16, QLatin1Char('0'))
                 .arg(d->page);
    }
    e.message = serverMessage(824, language_, {what, database, file});
    instance_->markSuspect(database);
  }
  return e;
}

sqlite3_stmt* SessionImpl::takeStatement(const QByteArray& sql) {
  const auto it = statements_.find(sql);
  if (it == statements_.end()) return nullptr;
  sqlite3_stmt* st = it.value();
  statements_.erase(it);
  return st;
}

void SessionImpl::giveBack(const QByteArray& sql, sqlite3_stmt* st) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (statements_.contains(sql)) {  // a nested run of the same text kept its own
    sqlite3_finalize(st);
    return;
  }
  if (statements_.size() >= kKeptStatements) dropStatements();
  statements_.insert(sql, st);
}

void SessionImpl::dropStatements() {
  for (sqlite3_stmt* st : std::as_const(statements_)) sqlite3_finalize(st);
  statements_.clear();
}

SessionImpl::Rows SessionImpl::runSql(const QString& sql, const QVariantList& values, bool wantRows,
                                      const QList<Translator::Out>& hints, RowSink* sink) {
  if (!wantRows) sink = nullptr;
  // Taken at once: a nested run (a function reading a table) has none.
  const qint64 cap = std::exchange(rowCap_, 0);
  checkTime();
  pendingError_.reset();
  Rows out;
  const QByteArray u = sql.toUtf8();
  sqlite3_stmt* st = takeStatement(u);
  int rc = SQLITE_OK;
  if (!st) {
    const char* tail = nullptr;
    rc = sqlite3_prepare_v2(db_, u.constData(), static_cast<int>(u.size()), &st, &tail);
    if (rc != SQLITE_OK) {
      const EngineError e = failure(rc);
      sqlite3_finalize(st);
      if (timedOut_) throw makeError(kTimeoutError, QStringLiteral("Query timeout expired"), true);
      throw e;
    }
    if (!st) return out;
  }
  // The statement goes back to the session's cache however this run ends.
  struct Lease {
    SessionImpl* session;
    const QByteArray& key;
    sqlite3_stmt* st;
    void end() {
      if (st) session->giveBack(key, st);
      st = nullptr;
    }
    ~Lease() { end(); }
  } lease{this, u, st};
  for (int i = 0; i < values.size() && i < sqlite3_bind_parameter_count(st); ++i) bindValue(st, i + 1, values.at(i));
  // A kept statement whose tables changed since it was compiled is compiled
  // again by its first step: its columns are read after that step.
  rc = sqlite3_step(st);
  const int n = sqlite3_column_count(st);
  QList<QMetaType::Type> types;
  QList<int> maxLen;
  // (Not after a failed step: looking the columns up would replace its error.)
  if (wantRows && (rc == SQLITE_ROW || rc == SQLITE_DONE)) {
    for (int i = 0; i < n; ++i) {
      out.columns << describeColumn(db_, st, i, hints);
      types << out.columns.last().type;
      maxLen << 0;
    }
  }
  // A result set given to a sink is forgotten by it when the statement fails.
  auto discardOnFailure = qScopeGuard([sink] {
    if (sink) sink->discard();
  });
  std::vector<RowSink::Cell> cells;
  std::vector<QVariant> others;
  if (sink) {
    sink->begin(out.columns);
    cells.resize(size_t(n));
    others.resize(size_t(n));
  }
  for (bool stepped = true;; stepped = false) {
    if (!stepped) rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      if (cap > 0 && out.count >= cap) {
        rc = SQLITE_DONE;
        break;
      }
      ++out.count;
      if (!wantRows) continue;
      if (sink) {
        readCells(st, n, &types, &out.columns, &maxLen, cells.data(), others.data());
        sink->row(cells.data(), n);
        continue;
      }
      readRow(st, n, &types, &maxLen, &out);
      continue;
    }
    break;
  }
  if (rc != SQLITE_DONE) {
    const EngineError e = failure(rc);
    lease.end();
    if (sqlite3_get_autocommit(db_) && tranCount_ > 0) tranCount_ = 0;
    if (timedOut_ || rc == SQLITE_INTERRUPT) throw makeError(kTimeoutError, QStringLiteral("Query timeout expired"), true);
    throw e;
  }
  out.changes = sqlite3_changes64(db_);
  lease.end();
  for (int i = 0; i < out.columns.size(); ++i) {
    if (out.columns.at(i).type == QMetaType::UnknownType) out.columns[i].type = QMetaType::QString;
    if (out.columns.at(i).definedSize == 0) out.columns[i].definedSize = qMax(1, maxLen.value(i));
  }
  if (sink) {
    discardOnFailure.dismiss();
    sink->end(out.columns);
  }
  return out;
}

}  // namespace sqlsrv::detail
