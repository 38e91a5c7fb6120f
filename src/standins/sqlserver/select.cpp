// SELECT: result sets, assignments to variables and SELECT ... INTO.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"
#include "standins/sqlserver/parser.h"

namespace sqlsrv::detail {

void SessionImpl::doSelect(const StmtP& s) {
  const SelectP& q = s->select;
  bool assigning = false, retrieving = false;
  for (const SelectItem& it : q->items) (it.assignVar.isEmpty() ? retrieving : assigning) = true;
  if (assigning && retrieving) throw makeError(141, serverMessage(141, language_, {}), true);
  Translator tr(this);
  QList<Translator::Out> items;
  const QString sql = tr.select(q, &items);
  const QVariantList values = bindValues(tr.binds());
  // SET ROWCOUNT ends any query after its n-th row, whatever TOP, OFFSET or
  // UNION it has: the smaller count wins.
  rowCap_ = rowcountLimit_;
  Rows r = runSql(sql, values, true, items, assigning ? nullptr : sink_);
  rowCount_ = r.count;
  if (sink_ && !assigning) {  // the rows went to the caller's sink
    BatchResult::Event ev;
    ev.kind = BatchResult::Event::Kind::ResultSet;
    ev.rows = r.count;
    ev.counted = !nocount_;
    result_->events.append(ev);
    return;
  }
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
  addResultSet(std::move(rs));
}

void SessionImpl::addResultSet(ResultSet rs) {
  BatchResult::Event ev;
  ev.kind = BatchResult::Event::Kind::ResultSet;
  ev.rows = rs.rows.size();
  ev.counted = !nocount_;
  if (sink_) {
    feedSink(sink_, rs);
  } else {
    ev.index = result_->resultSets.size();
    result_->resultSets.append(std::move(rs));
  }
  result_->events.append(ev);
}

QStringList SessionImpl::queryColumnNames(const SelectP& q) {
  Translator tr(this);
  const QByteArray u = tr.select(q).toUtf8();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, u.constData(), -1, &st, nullptr) != SQLITE_OK) {
    const EngineError e = failure(SQLITE_ERROR);
    sqlite3_finalize(st);
    throw e;
  }
  QStringList names;
  for (int i = 0; i < sqlite3_column_count(st); ++i) names << QString::fromUtf8(sqlite3_column_name(st, i));
  sqlite3_finalize(st);
  return names;
}

void SessionImpl::doSelectInto(const StmtP& s, const QStringList& givenNames, qint64 rowCap) {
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
    const EngineError e = failure(SQLITE_ERROR);
    sqlite3_finalize(st);
    throw e;
  }
  QStringList defs, names, sources, picked;
  bool guarded = false;
  const int n = sqlite3_column_count(st);
  // The translator gives one item for a star, however many columns it
  // stands for: one star alone is spread over the columns it became, so the
  // items after it meet their own columns.
  qsizetype starAt = -1, stars = 0;
  for (qsizetype i = 0; i < copy->items.size(); ++i)
    if (copy->items.at(i).expr->kind == EK::Star) {
      starAt = i;
      ++stars;
    }
  if (stars == 1 && items.size() == copy->items.size() && n >= items.size()) {
    QList<Translator::Out> spread = items.mid(0, starAt);
    for (qsizetype i = 0; i < n - items.size() + 1; ++i) spread << Translator::Out{};
    spread << items.mid(starAt + 1);
    items = spread;
  }
  for (int i = 0; i < n; ++i) {
    QString name = givenNames.isEmpty() ? QString::fromUtf8(sqlite3_column_name(st, i)) : givenNames.value(i);
    if (name.isEmpty()) {
      sqlite3_finalize(st);
      throw makeError(
          1038,
          QStringLiteral(
              "An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name."),
          true);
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
        default:
          spec.name = QStringLiteral("nvarchar");
          spec.length = -2;
          break;
      }
    }
    if (decl && qstricmp(decl, "INTEGER") == 0) spec.name = QStringLiteral("int");
    // A compound's decimal or money column takes the type that holds every
    // member's values, not its first member's column type.
    if (!copy->compound.isEmpty() && i < items.size()) {
      if (holdsExact(items.at(i).type)) spec = items.at(i).type;
      else if (spec.isText()) spec = longerText(spec, items.at(i).type);
    }
    QString def = quoteId(name) + u' ' + sqliteDecl(spec);
    if (spec.isText()) def += kCollate;
    defs << def;
    names << quoteId(name);
    // A decimal or money column sees each value first: one longer than a
    // double is kept as its digits and the column marked.
    const QString source = QStringLiteral("column%1").arg(i + 1);
    sources << source;
    if (holdsExact(spec)) {
      guarded = true;
      const Hint hint = i < items.size() ? items.at(i).hint : Hint::Unknown;
      ColumnInfo c;
      c.name = name;
      c.type = spec;
      picked << storeCall(source, c, hint, t);
    } else {
      picked << source;
    }
  }
  sqlite3_finalize(st);
  runSql(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.sql, defs.join(QStringLiteral(", "))), {}, false);
  if (guarded) ensureLongValueMarks(t.schema);
  clearCaches();
  // SET ROWCOUNT ends the query after its n-th row whatever its shape
  // (UNION, OFFSET, TOP WITH TIES); the rows keep the query's order.
  const QString rows = rowCap > 0 ? QStringLiteral("SELECT * FROM (%1) LIMIT %2").arg(sql).arg(rowCap) : sql;
  const QString insert = guarded
                             ? QStringLiteral("WITH src(%1) AS (%2) INSERT INTO %3 (%4) SELECT %5 FROM src")
                                   .arg(sources.join(QStringLiteral(", ")), rows, t.sql, names.join(QStringLiteral(", ")),
                                        picked.join(QStringLiteral(", ")))
                             : QStringLiteral("INSERT INTO %1 (%2) %3").arg(t.sql, names.join(QStringLiteral(", ")), rows);
  const Rows r = runSql(insert, values, false);
  afterChange(r.changes);
}

}  // namespace sqlsrv::detail
