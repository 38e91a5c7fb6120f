// INSERT, UPDATE, DELETE and TRUNCATE TABLE.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"
#include "standins/sqlserver/parser.h"

#include <optional>

namespace sqlsrv::detail {

namespace {

// The SQL of a value stored in a column: a decimal or money column takes a
// literal by its exact text (see Translator::Out::exactSql).
QString storedSql(const Translator::Out& v, const TypeSpec& column) {
  const ExactType t = exactTypeOf(column);
  return t.kind != ExactType::None && !t.isInteger && !v.exactSql.isEmpty() ? v.exactSql : v.sql;
}

// The rows of a VALUES list kept as literal values, each row as many as the
// columns: each value as bound in place of its SQL, with its hint. False
// when a value must be written out (see Translator::literalBinding).
bool literalRows(const Stmt& s, ValueRows* out) {
  out->columns = s.literalColumns;
  out->values.reserve(s.literalValues.size());
  out->hints.reserve(s.literalValues.size());
  for (const LiteralValue& e : s.literalValues) {
    QVariant v;
    Hint hint = Hint::Unknown;
    if (!Translator::literalBinding(e, &v, &hint)) return false;
    out->values.append(std::move(v));
    out->hints.append(hint);
  }
  return true;
}

}  // namespace

bool holdsExact(const TypeSpec& type) {
  const ExactType t = exactTypeOf(type);
  return t.kind != ExactType::None && !t.isInteger;
}

EngineError nullInto(const ColumnInfo& c, const TableTarget& table, const QString& verb, const QString& language) {
  return makeError(515,
                   serverMessage(515, language, {c.name, table.database + QStringLiteral(".dbo.") + table.table, verb}));
}

QString storeCall(const QString& valueSql, const ColumnInfo& c, Hint hint, const TableTarget& table, const QString& verb,
                  const QString& language) {
  return storeCall(valueSql, c, QString::number(static_cast<int>(hint)), table, verb, language);
}

QString storeCall(const QString& valueSql, const ColumnInfo& c, const QString& hintSql, const TableTarget& table,
                  const QString& verb, const QString& language) {
  QString call =
      QStringLiteral("tsql_store(%1, %2, %3, %4").arg(valueSql, quoteLit(c.type.text()), quoteLit(c.name), hintSql);
  // A decimal or money column may keep a value longer than a double: the
  // table's database and name let it be marked.
  if (holdsExact(c.type)) call += QStringLiteral(", %1, %2").arg(quoteLit(table.schema), quoteLit(table.table));
  else if (c.rowidKey) call += QStringLiteral(", %1").arg(quoteLit(nullInto(c, table, verb, language).message));
  return call + u')';
}

void SessionImpl::afterChange(qint64 changes) {
  rowCount_ = changes;
  result_->rowsAffected = changes;
  BatchResult::Event ev;
  ev.kind = BatchResult::Event::Kind::RowsAffected;
  ev.rows = changes;
  ev.counted = !nocount_;
  result_->events.append(ev);
}

void SessionImpl::noteIdentity(const TableTarget& t) {
  for (const ColumnInfo& c : tableColumns(t)) {
    if (!c.identity) continue;
    const Rows r = runSql(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = last_insert_rowid()").arg(quoteId(c.name), t.sql));
    if (r.rows.isEmpty()) return;
    frames_.last().scopeIdentity = identity_ = r.rows.first().first().toLongLong();
    if (tranCount_ > 0) {
      // What a rollback must not take back: the counter as the insert left it.
      const IdentityCounter counter = identityCounter(t.schema, t.table);
      if (counter.found) noteHandedOut(t.schema, t.table, counter.last, counter.increment);
    }
    return;
  }
}

namespace {

// The rows an INSERT ... VALUES writes: each value converted for its
// column, by a call per value or, when the rows share their hints, once
// per column over all of them.
QString valuesInsertSql(const Stmt& st, const TableTarget& t, const QList<ColumnInfo>& cols, const QStringList& colSql,
                        Translator& tr, const QString& language) {
  auto store = [&](const QString& valueSql, const ColumnInfo& c, Hint hint) {
    if (!needsStore(c.type) && !(hint == Hint::Date && c.type.isText())) return valueSql;
    return storeCall(valueSql, c, hint, t, QStringLiteral("INSERT"), language);
  };
  const QList<QList<ExprP>> valueList = valueRows(st);
  // Each row's values as written, and the hint each column's values share
  // (none when they differ or a DEFAULT is among them). The conversion
  // calls of each value are written only when the rows cannot share them
  // (building them for every value cost more than the insert itself).
  struct Written {
    QString sql;
    Hint hint = Hint::Unknown;
    bool isDefault = false;
  };
  QList<QList<Written>> written;
  written.reserve(valueList.size());
  QList<std::optional<Hint>> shared(cols.size());
  bool columnwise = valueList.size() > 1;
  for (const auto& row : valueList) {
    if (row.size() != cols.size())
      throw makeError(
          row.size() > cols.size() ? 110 : 109,
          row.size() > cols.size()
              ? QStringLiteral(
                    "There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.")
              : QStringLiteral(
                    "There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement."),
          true);
    QList<Written> values;
    values.reserve(row.size());
    for (qsizetype i = 0; i < row.size(); ++i) {
      if (!row.at(i)) {
        values.append({QString(), Hint::Unknown, true});
        columnwise = false;
        continue;
      }
      const Translator::Out v = tr.expr(row.at(i));
      values.append({storedSql(v, cols.at(i).type), v.hint, false});
      if (!shared[i]) shared[i] = v.hint;
      else if (*shared[i] != v.hint) columnwise = false;
    }
    written.append(std::move(values));
  }
  if (columnwise) {
    // Many rows: each column's conversion written once over all of them.
    // (A call per value is a function site per value, and SQLite looks up
    // each site's kept data among all the others: the cost grew with the
    // square of the rows.)
    QString plainRows;
    for (const auto& values : written) {
      if (!plainRows.isEmpty()) plainRows += QStringLiteral(", ");
      plainRows += u'(';
      for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0) plainRows += QStringLiteral(", ");
        plainRows += values.at(i).sql;
      }
      plainRows += u')';
    }
    QStringList renamed, outer;
    for (qsizetype i = 0; i < cols.size(); ++i) {
      renamed << QStringLiteral("column%1").arg(i + 1);
      outer << store(renamed.last(), cols.at(i), *shared[i]);
    }
    return QStringLiteral("WITH src(%1) AS (VALUES %2) INSERT INTO %3 (%4) SELECT %5 FROM src")
        .arg(renamed.join(QStringLiteral(", ")), plainRows, t.sql, colSql.join(QStringLiteral(", ")),
             outer.join(QStringLiteral(", ")));
  } else {
    QStringList rows;
    for (const auto& values : written) {
      QStringList vals;
      for (qsizetype i = 0; i < values.size(); ++i) {
        const ColumnInfo& c = cols.at(i);
        if (values.at(i).isDefault) {
          const QString d = c.defaultSql.isEmpty() ? QStringLiteral("NULL") : c.defaultSql;
          vals << (c.rowidKey ? store(d, c, Hint::Unknown) : d);
        } else {
          vals << store(values.at(i).sql, c, values.at(i).hint);
        }
      }
      rows << u'(' + vals.join(QStringLiteral(", ")) + u')';
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(t.sql, colSql.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
  }
}

// The rows an INSERT ... SELECT writes, through the columns' conversions
// unless a star takes them as they come.
QString queryInsertSql(const Stmt& st, const TableTarget& t, const QList<ColumnInfo>& cols, const QStringList& colSql,
                       Translator& tr, bool rowidKey, const QString& language) {
  auto store = [&](const QString& valueSql, const ColumnInfo& c, Hint hint) {
    if (!needsStore(c.type) && !(hint == Hint::Date && c.type.isText())) return valueSql;
    return storeCall(valueSql, c, hint, t, QStringLiteral("INSERT"), language);
  };
  QList<Translator::Out> items;
  const QString inner = tr.select(st.select, &items);
  bool star = false;
  for (const SelectItem& it : st.select->items)
    if (it.expr->kind == EK::Star) star = true;
  if (!star && st.select->items.size() != cols.size())
    throw makeError(
        121,
        QStringLiteral(
            "The select list for the INSERT statement contains %1 items than the insert list. The number of SELECT values must match the number of INSERT columns.")
            .arg(st.select->items.size() > cols.size() ? QStringLiteral("more") : QStringLiteral("fewer")),
        true);
  // A star takes the source's values as they come, unless a decimal or
  // money column must see them first (a long exact value is kept there
  // as its digits and the column marked).
  bool exactColumn = false;
  for (const ColumnInfo& c : cols) exactColumn = exactColumn || holdsExact(c.type);
  if (!star || exactColumn || rowidKey) {
    QStringList outer;
    for (qsizetype i = 0; i < cols.size(); ++i)
      outer << store(QStringLiteral("column%1").arg(i + 1), cols.at(i), i < items.size() ? items.at(i).hint : Hint::Unknown);
    // Values of the query pass through the column conversions in order,
    // named by position.
    QStringList renamed;
    for (qsizetype i = 0; i < cols.size(); ++i) renamed << QStringLiteral("column%1").arg(i + 1);
    return QStringLiteral("WITH src(%1) AS (%2) INSERT INTO %3 (%4) SELECT %5 FROM src")
        .arg(renamed.join(QStringLiteral(", ")), inner, t.sql, colSql.join(QStringLiteral(", ")),
             outer.join(QStringLiteral(", ")));
  } else {
    return QStringLiteral("INSERT INTO %1 (%2) %3").arg(t.sql, colSql.join(QStringLiteral(", ")), inner);
  }
}

}  // namespace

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
  // A row id key left out takes no number from SQLite: without a default,
  // it is the NULL SQL Server refuses.
  bool rowidKey = false;
  for (const ColumnInfo& c : all) {
    if (!c.rowidKey || c.identity) continue;
    rowidKey = true;
    bool given = false;
    for (const ColumnInfo& k : cols) given = given || k.name.compare(c.name, Qt::CaseInsensitive) == 0;
    if ((!given || s->defaultValues) && c.defaultSql.isEmpty()) throw nullInto(c, t, QStringLiteral("INSERT"), language_);
  }
  for (const ColumnInfo& c : cols)
    if (holdsExact(c.type)) {
      ensureLongValueMarks(t.schema);
      break;
    }
  Translator tr(this);
  QString sql;
  // Many rows of literals: read by SQLite from zq_rows (see valuerows.cpp)
  // as the rows of a table, in one statement compiled once for the table's
  // columns. (Written out, the literals cost more to write, for SQLite to
  // read back and to compile, than the rows cost to insert.)
  ValueRows literals;
  const qsizetype rowCount = valueRowCount(*s);
  const bool fromLiterals = !s->defaultValues && rowCount > 1 && cols.size() <= kValueRowsMaxColumns &&
                            s->literalColumns == cols.size() && literalRows(*s, &literals);
  if (s->defaultValues) {
    sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t.sql);
  } else if (fromLiterals) {
    // A literal's hint is never a date's: which columns convert their
    // values depends on the column alone.
    const QString key = t.sql + u'\n' + colSql.join(u',') + u'\n' + language_;
    sql = literalInsertSql_.value(key);
    if (sql.isEmpty()) {
      QStringList outer;
      for (qsizetype i = 0; i < cols.size(); ++i) {
        const ColumnInfo& c = cols.at(i);
        const QString value = QStringLiteral("v%1").arg(i);
        outer << (needsStore(c.type)
                      ? storeCall(value, c, QStringLiteral("h%1").arg(i), t, QStringLiteral("INSERT"), language_)
                      : value);
      }
      sql = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM zq_rows(?1)")
                .arg(t.sql, colSql.join(QStringLiteral(", ")), outer.join(QStringLiteral(", ")));
      literalInsertSql_.insert(key, sql);
    }
  } else if (rowCount > 0) {
    sql = valuesInsertSql(*s, t, cols, colSql, tr, language_);
  } else {
    sql = queryInsertSql(*s, t, cols, colSql, tr, rowidKey, language_);
  }
  // An explicit identity value numbers nothing: a failing row written
  // under IDENTITY_INSERT uses no value up.
  bool explicitIdentity = false;
  for (const ColumnInfo& c : cols)
    if (c.identity) explicitIdentity = true;
  // Numbers past what the identity column's type holds are refused (8115)
  // and the statement stores nothing: checked before it runs when the
  // rows are counted, and after it (undone to a savepoint) when a query
  // gives them.
  const ColumnInfo* identity = nullptr;
  for (const ColumnInfo& c : all)
    if (c.identity && !explicitIdentity) identity = &c;
  qint64 lowest = 0, highest = 0;
  if (identity && !identityLimits(identity->type, &lowest, &highest)) identity = nullptr;
  const qint64 numbered = s->defaultValues ? 1 : rowCount;
  if (identity && numbered > 0) checkIdentityRoom(*identity, identityCounter(t.schema, t.table), numbered);
  bool savepoint = identity && numbered <= 0;
  if (savepoint) runSql(QStringLiteral("SAVEPOINT zq_identity_room"), {}, false);
  auto closeSavepoint = [&](bool undo) {
    if (!savepoint) return;
    savepoint = false;
    // A failure that ended the whole transaction took the savepoint with it.
    if (sqlite3_get_autocommit(db_)) return;
    if (undo) sqlite3_exec(db_, "ROLLBACK TO zq_identity_room", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE zq_identity_room", nullptr, nullptr, nullptr);
  };
  const qint64 lastRowidBefore = sqlite3_last_insert_rowid(db_);
  sqlite3_set_last_insert_rowid(db_, kNoRowid);
  Rows r;
  try {
    r = runSql(sql, fromLiterals ? QVariantList{QVariant::fromValue<const ValueRows*>(&literals)} : bindValues(tr.binds()),
               false);
    if (savepoint && r.changes > 0) checkIdentityRoom(*identity, identityCounter(t.schema, t.table), 0);
    closeSavepoint(false);
  } catch (const EngineError& e) {
    closeSavepoint(true);
    if (failedInsertUsesIdentity(e.number) && !explicitIdentity)
      keepFailedInsertIdentity(t, s->defaultValues ? 1 : (rowCount == 0 ? -1 : rowCount));
    sqlite3_set_last_insert_rowid(db_, lastRowidBefore);
    throw;
  }
  if (r.changes == 0) sqlite3_set_last_insert_rowid(db_, lastRowidBefore);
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
        if (from.first().join != QLatin1String("INNER") && !from.first().join.isEmpty() &&
            from.first().join != QLatin1String("CROSS"))
          throw makeError(
              102,
              QStringLiteral(
                  "Incorrect syntax near 'JOIN'. The UPDATE ... FROM with an outer join is not supported by the embedded server."),
              true);
        from.first().join.clear();
        from.first().on.reset();
      }
    }
  }
  const TableTarget t = resolveTable(targetName, true);
  const QList<ColumnInfo> cols = tableColumns(t);
  if (cols.isEmpty()) throw makeError(208, serverMessage(208, language_, {targetName.join(u'.')}), true);
  if (s->topExpr)
    throw makeError(102, QStringLiteral("Incorrect syntax near 'TOP'. UPDATE TOP is not supported by the embedded server."),
                    true);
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
      throw makeError(
          102,
          QStringLiteral(
              "Incorrect syntax near '%1'. Assigning a variable in UPDATE is not supported by the embedded server.")
              .arg(a.var),
          true);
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
      value = storedSql(v, c->type);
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
    if (needsStore(c->type) || (hint == Hint::Date && c->type.isText()) || c->rowidKey) {
      if (holdsExact(c->type)) ensureLongValueMarks(t.schema);
      value = storeCall(value, *c, hint, t, QStringLiteral("UPDATE"), language_);
    }
    sets << quoteId(c->name) + QStringLiteral(" = ") + value;
  }
  QString sql = QStringLiteral("UPDATE %1%2 SET %3")
                    .arg(t.sql, alias.isEmpty() ? QString() : QStringLiteral(" AS ") + quoteId(alias),
                         sets.join(QStringLiteral(", ")));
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
  if (s->topExpr)
    throw makeError(102, QStringLiteral("Incorrect syntax near 'TOP'. DELETE TOP is not supported by the embedded server."),
                    true);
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
    QString inner =
        QStringLiteral("SELECT %1.rowid FROM %2").arg(quoteId(alias.isEmpty() ? targetName.last() : alias), fromSql);
    if (s->where) inner += QStringLiteral(" WHERE ") + tr.expr(s->where).sql;
    sql = QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(t.sql, inner);
  }
  const Rows r = runSql(sql, bindValues(tr.binds()), false);
  afterChange(r.changes);
}

void SessionImpl::doTruncate(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  if (tableColumns(t).isEmpty()) throw makeError(4701, serverMessage(4701, language_, {s->target.join(u'.')}));
  runSql(QStringLiteral("DELETE FROM %1").arg(t.sql), {}, false);
  resetIdentity(t.schema, t.table);
  rowCount_ = 0;
}

}  // namespace sqlsrv::detail
