// Identity counters as SQL Server keeps them: outside transactions. A value
// handed out stays used when the insert's transaction rolls back or the
// insert fails on a constraint, deleting the newest row does not bring its
// value back, and IDENT_CURRENT() reads the counter any session moved.
//
// Every counter is kept in the database file. An identity column with
// increment 1 that is its table's only key is SQLite's rowid, numbered by
// AUTOINCREMENT: its counter is the table's row of sqlite_sequence. Any
// other identity column is numbered by a trigger from the `seq` column of
// its row in __zq_identity (the last value handed out; seed - increment
// when none was yet), and a second trigger moves that counter past an
// explicit value written under IDENTITY_INSERT. Files of the earlier
// version numbered those columns from the table's highest value; they are
// upgraded when first attached.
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
    default: return false;
  }
}

bool identityBeyond(qint64 value, qint64 last, qint64 increment) { return increment < 0 ? value < last : value > last; }

bool identityLimits(const TypeSpec& type, qint64* lowest, qint64* highest) {
  if (type.name == QLatin1String("tinyint")) {
    *lowest = 0;
    *highest = 255;
  } else if (type.name == QLatin1String("smallint")) {
    *lowest = std::numeric_limits<qint16>::min();
    *highest = std::numeric_limits<qint16>::max();
  } else if (type.name == QLatin1String("int")) {
    *lowest = std::numeric_limits<qint32>::min();
    *highest = std::numeric_limits<qint32>::max();
  } else if ((type.name == QLatin1String("decimal") || type.name == QLatin1String("numeric")) && type.length > 0 &&
             type.length < 19) {
    qint64 top = 1;
    for (int i = 0; i < type.length; ++i) top *= 10;
    *highest = top - 1;
    *lowest = -*highest;
  } else {
    return false;
  }
  return true;
}

void SessionImpl::checkIdentityRoom(const ColumnInfo& column, const IdentityCounter& counter, qint64 rows) {
  qint64 lowest = 0, highest = 0;
  if (!identityLimits(column.type, &lowest, &highest)) return;
  const qint64 last = counter.found ? counter.last : counter.seed - counter.increment;
  qint64 step = 0, reached = 0;
  const bool overflow = __builtin_mul_overflow(rows, counter.increment, &step) || __builtin_add_overflow(last, step, &reached);
  if (overflow || reached < lowest || reached > highest)
    throw makeError(8115, serverMessage(8115, language_, {QStringLiteral("IDENTITY"), column.type.name}));
}

IdentityCounter SessionImpl::identityCounter(const QString& schema, const QString& table) {
  IdentityCounter c;
  if (!hasTableInDb(schema, QStringLiteral("__zq_identity"))) return c;
  Rows id;
  try {
    id = runSql(QStringLiteral("SELECT seed, incr, seq FROM %1.__zq_identity WHERE tbl = ?1").arg(quoteId(schema)), {table});
  } catch (const EngineError&) {
    // A file of the earlier version left as it was (read-only): no counter
    // column, its rowid-numbered tables still count in sqlite_sequence.
    id = runSql(QStringLiteral("SELECT seed, incr, NULL FROM %1.__zq_identity WHERE tbl = ?1").arg(quoteId(schema)),
                {table});
  }
  if (id.rows.isEmpty()) return c;
  c.seed = id.rows.first().at(0).toLongLong();
  c.increment = id.rows.first().at(1).toLongLong();
  if (!id.rows.first().at(2).isNull()) {
    c.found = true;
    c.last = id.rows.first().at(2).toLongLong();
    return c;
  }
  if (!hasTableInDb(schema, QStringLiteral("sqlite_sequence"))) return c;
  const Rows seq = runSql(
      QStringLiteral("SELECT seq FROM %1.sqlite_sequence WHERE name = ?1 COLLATE NOCASE").arg(quoteId(schema)), {table});
  if (seq.rows.isEmpty()) return c;
  c.found = true;
  c.rowid = true;
  c.last = seq.rows.first().first().toLongLong();
  return c;
}

void SessionImpl::advanceIdentity(const QString& schema, const QString& table, qint64 value) {
  const IdentityCounter c = identityCounter(schema, table);
  if (!c.found || !identityBeyond(value, c.last, c.increment)) return;
  if (c.rowid)
    runSql(QStringLiteral("UPDATE %1.sqlite_sequence SET seq = ?1 WHERE name = ?2 COLLATE NOCASE").arg(quoteId(schema)),
           {value, table}, false);
  else
    runSql(QStringLiteral("UPDATE %1.__zq_identity SET seq = ?1 WHERE tbl = ?2").arg(quoteId(schema)), {value, table},
           false);
}

void SessionImpl::resetIdentity(const QString& schema, const QString& table) {
  const IdentityCounter c = identityCounter(schema, table);
  if (!c.found) return;
  const qint64 none = c.seed - c.increment;
  if (c.rowid)
    runSql(QStringLiteral("UPDATE %1.sqlite_sequence SET seq = ?1 WHERE name = ?2 COLLATE NOCASE").arg(quoteId(schema)),
           {none, table}, false);
  else
    runSql(QStringLiteral("UPDATE %1.__zq_identity SET seq = ?1 WHERE tbl = ?2").arg(quoteId(schema)), {none, table}, false);
}

void SessionImpl::createIdentityNumbering(const QString& schema, const QString& table, const QString& column) {
  const QString key = quoteLit(table);
  // A row written without its value takes the next one from the counter.
  runSql(QStringLiteral("CREATE TRIGGER %1.%2 AFTER INSERT ON %3 FOR EACH ROW WHEN NEW.%4 IS NULL BEGIN "
                        "UPDATE __zq_identity SET seq = seq + incr WHERE tbl = %5; "
                        "UPDATE %3 SET %4 = (SELECT seq FROM __zq_identity WHERE tbl = %5) WHERE rowid = NEW.rowid; END")
             .arg(quoteId(schema), quoteId(QStringLiteral("__zq_ident_") + table), quoteId(table), quoteId(column), key),
         {}, false);
  // A value written under IDENTITY_INSERT past the counter moves it there.
  runSql(QStringLiteral("CREATE TRIGGER %1.%2 AFTER INSERT ON %3 FOR EACH ROW WHEN NEW.%4 IS NOT NULL BEGIN "
                        "UPDATE __zq_identity SET seq = NEW.%4 WHERE tbl = %5 "
                        "AND CASE WHEN incr < 0 THEN NEW.%4 < seq ELSE NEW.%4 > seq END; END")
             .arg(quoteId(schema), quoteId(QStringLiteral("__zq_identins_") + table), quoteId(table), quoteId(column), key),
         {}, false);
}

void SessionImpl::upgradeIdentityNumbering(const QString& alias) {
  const QString a = quoteId(alias);
  auto hasCounterColumn = [&] {
    return !runSql(QStringLiteral("SELECT 1 FROM pragma_table_info('__zq_identity', %1) WHERE name = 'seq'")
                       .arg(quoteLit(alias)))
                .rows.isEmpty();
  };
  try {
    if (!hasTableInDb(alias, QStringLiteral("__zq_identity")) || hasCounterColumn()) return;
    // One session upgrades; another attaching meanwhile waits and finds it done.
    runSql(QStringLiteral("BEGIN IMMEDIATE"), {}, false);
    if (!hasCounterColumn()) {
      runSql(QStringLiteral("ALTER TABLE %1.__zq_identity ADD COLUMN seq INTEGER").arg(a), {}, false);
      const Rows ids = runSql(QStringLiteral("SELECT tbl, col, seed, incr FROM %1.__zq_identity").arg(a));
      for (const auto& row : ids.rows) {
        const QString table = row.at(0).toString(), column = row.at(1).toString();
        const qint64 seed = row.at(2).toLongLong(), increment = row.at(3).toLongLong();
        const QString trigger = QStringLiteral("__zq_ident_") + table;
        if (runSql(
                QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'trigger' AND name = ?1 COLLATE NOCASE").arg(a),
                {trigger})
                .rows.isEmpty())
          continue;  // numbered by AUTOINCREMENT, whose counter already is in the file
        // The counter goes on from the furthest value the table holds, so
        // no value already given is given again.
        const Rows top = runSql(
            QStringLiteral("SELECT %1(%2) FROM %3.%4")
                .arg(increment < 0 ? QStringLiteral("min") : QStringLiteral("max"), quoteId(column), a, quoteId(table)));
        qint64 last = seed - increment;
        if (!top.rows.isEmpty() && !top.rows.first().first().isNull()) {
          const qint64 held = top.rows.first().first().toLongLong();
          if (identityBeyond(held, last, increment)) last = held;
        }
        runSql(QStringLiteral("UPDATE %1.__zq_identity SET seq = ?1 WHERE tbl = ?2").arg(a), {last, table}, false);
        runSql(QStringLiteral("DROP TRIGGER %1.%2").arg(a, quoteId(trigger)), {}, false);
        createIdentityNumbering(alias, table, column);
      }
    }
    runSql(QStringLiteral("COMMIT"), {}, false);
  } catch (const EngineError&) {
    // A read-only file keeps its numbering; reading it still works.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  clearCaches();
}

void SessionImpl::noteHandedOut(const QString& schema, const QString& table, qint64 last, qint64 increment) {
  const QPair<QString, QString> key{schema, table};
  auto it = handedOut_.find(key);
  if (it == handedOut_.end()) handedOut_.insert(key, last);
  else if (identityBeyond(last, it.value(), increment)) it.value() = last;
}

void SessionImpl::keepHandedOut() {
  const auto kept = handedOut_;
  handedOut_.clear();
  for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
    try {
      advanceIdentity(it.key().first, it.key().second, it.value());
    } catch (const EngineError&) {
      // The table went with the rollback (made inside the transaction).
    }
  }
}

void SessionImpl::keepFailedInsertIdentity(const TableTarget& t, qint64 rowsWritten) {
  const IdentityCounter c = identityCounter(t.schema, t.table);
  if (!c.found) return;
  // Rows the statement inserted before it failed moved SQLite's last rowid
  // off the mark doInsert set (the statement's undoing leaves it). They
  // were numbered in turn, each one rowid past the one before: from the
  // counter for a rowid column, from the table's highest rowid otherwise
  // (which the undone statement left as it was).
  const qint64 last = sqlite3_last_insert_rowid(db_);
  qint64 numbered = 0;
  if (last != kNoRowid) {
    qint64 before = c.last;
    if (!c.rowid) {
      const Rows top = runSql(QStringLiteral("SELECT ifnull(max(rowid), 0) FROM %1").arg(t.sql));
      before = top.rows.isEmpty() ? 0 : top.rows.first().first().toLongLong();
    }
    if (last > before) numbered = last - before;
  }
  // The row that failed had its value too, unless every row went in and the
  // statement failed after them (a foreign key is checked at its end).
  qint64 used = numbered + 1;
  if (rowsWritten > 0 && used > rowsWritten) used = rowsWritten;
  advanceIdentity(t.schema, t.table, c.last + used * c.increment);
  if (tranCount_ > 0) noteHandedOut(t.schema, t.table, c.last + used * c.increment, c.increment);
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
  const Rows id = runSql(QStringLiteral("SELECT col, seed FROM %1.__zq_identity WHERE tbl = ?1").arg(quoteId(t.schema)),
                         {t.table});
  if (id.rows.isEmpty()) return QVariant();
  const QString column = id.rows.first().at(0).toString();
  const qint64 seed = id.rows.first().at(1).toLongLong();
  const IdentityCounter c = identityCounter(t.schema, t.table);
  if (c.found) {
    // Short of the seed: nothing numbered since the table was made or emptied.
    return QVariant::fromValue<qlonglong>(identityBeyond(c.last, c.seed - c.increment, c.increment) ? c.last : c.seed);
  }
  // A file of the earlier version that could not be upgraded: its trigger
  // numbers from the highest value in the table.
  const Rows top = runSql(QStringLiteral("SELECT max(%1) FROM %2").arg(quoteId(column), t.sql));
  if (top.rows.isEmpty() || top.rows.first().first().isNull()) return QVariant::fromValue<qlonglong>(seed);
  return QVariant::fromValue<qlonglong>(top.rows.first().first().toLongLong());
}

}  // namespace sqlsrv::detail
