// Identity counters as SQL Server keeps them: outside transactions. A value
// handed out stays used when the insert's transaction rolls back or the
// insert fails on a constraint, and IDENT_CURRENT() reads the counter any
// session moved. The counter of a table numbered by SQLite's AUTOINCREMENT
// is its row of sqlite_sequence, kept in the database file.
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"

namespace sqlsrv::detail {

bool failedInsertUsesIdentity(int number) {
  switch (number) {
    case 515:   // NULL into a NOT NULL column
    case 547:   // check or foreign key
    case 2601:  // unique index
    case 2627:  // primary key or unique constraint
      return true;
    default:
      return false;
  }
}

namespace {

// The counter of an AUTOINCREMENT table; false when it has none.
bool sequenceOf(sqlite3* db, const QString& schema, const QString& table, qint64* value) {
  const QByteArray sql =
      QStringLiteral("SELECT seq FROM %1.sqlite_sequence WHERE name = ?1 COLLATE NOCASE").arg(quoteId(schema)).toUtf8();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);  // no sqlite_sequence: no AUTOINCREMENT table in that database
    return false;
  }
  const QByteArray name = table.toUtf8();
  sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
  const bool found = sqlite3_step(st) == SQLITE_ROW;
  if (found) *value = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return found;
}

// Moves the counter up to `value` (never down).
void raiseSequence(sqlite3* db, const QString& schema, const QString& table, qint64 value) {
  const QByteArray sql = QStringLiteral("UPDATE %1.sqlite_sequence SET seq = ?1 WHERE name = ?2 COLLATE NOCASE AND seq < ?1")
                             .arg(quoteId(schema))
                             .toUtf8();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
    const QByteArray name = table.toUtf8();
    sqlite3_bind_int64(st, 1, value);
    sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st);
  }
  sqlite3_finalize(st);
}

}  // namespace

void SessionImpl::keepHandedOut() {
  for (auto it = handedOut_.constBegin(); it != handedOut_.constEnd(); ++it)
    raiseSequence(db_, it.key().first, it.key().second, it.value());
  handedOut_.clear();
}

void SessionImpl::keepFailedInsertIdentity(const TableTarget& t, qint64 lastRowidBefore) {
  qint64 seq = 0;
  if (!sequenceOf(db_, t.schema, t.table, &seq)) return;
  // The rows the statement inserted before the failing one moved SQLite's
  // last rowid (the statement's undoing leaves it); the failing row had the
  // next value.
  const qint64 last = sqlite3_last_insert_rowid(db_);
  const qint64 used = (last != lastRowidBefore && last > seq ? last : seq) + 1;
  raiseSequence(db_, t.schema, t.table, used);
  if (tranCount_ > 0) {
    qint64& kept = handedOut_[{t.schema, t.table}];
    kept = qMax(kept, used);
  }
}

QVariant SessionImpl::identCurrent(const QString& nameText) {
  const QStringList parts = objectNameParts(nameText);
  if (parts.isEmpty()) return QVariant();
  TableTarget t;
  try {
    t = resolveTable(parts);
  } catch (const EngineError&) {
    return QVariant();
  }
  if (t.system || t.schema == QLatin1String("temp") || !hasTableInDb(t.schema, QStringLiteral("__zq_identity")))
    return QVariant();
  const Rows id = runSql(QStringLiteral("SELECT col, seed FROM %1.__zq_identity WHERE tbl = ?1").arg(quoteId(t.schema)), {t.table});
  if (id.rows.isEmpty()) return QVariant();
  const QString column = id.rows.first().at(0).toString();
  const qint64 seed = id.rows.first().at(1).toLongLong();
  qint64 seq = 0;
  if (sequenceOf(db_, t.schema, t.table, &seq)) {
    // Below the seed: nothing numbered since the table was made or emptied.
    return QVariant::fromValue<qlonglong>(seq < seed ? seed : seq);
  }
  // Numbered by its trigger from the highest value in the table.
  const Rows top = runSql(QStringLiteral("SELECT max(%1) FROM %2").arg(quoteId(column), t.sql));
  if (top.rows.isEmpty() || top.rows.first().first().isNull()) return QVariant::fromValue<qlonglong>(seed);
  return QVariant::fromValue<qlonglong>(top.rows.first().first().toLongLong());
}

}  // namespace sqlsrv::detail
