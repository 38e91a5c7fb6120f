// CREATE / ALTER / DROP of tables, views, procedures, indexes and
// databases, and DBCC.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/changedpages.h"
#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/statement.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>

namespace sqlsrv::detail {

// Builds the SQLite text of one column for doCreateTable and doAlterTable. tableAlias is the
// schema of the table itself, used to refuse a reference into another database. inAlter leaves out
// the key and unique clauses, which SQLite's ADD COLUMN refuses. A default that must be kept as a
// blob also puts the column's name in longDefaults_, so a caller clears that list first and calls
// markLongDefaults() once the column exists.
QString SessionImpl::columnDefinition(const ColumnDef& c, const QString& tableAlias, bool inAlter, bool* rowidIdentity) {
  QString def = quoteId(c.name) + u' ';
  if (rowidIdentity && *rowidIdentity) {
    // SQLite takes AUTOINCREMENT on nothing but a column declared INTEGER PRIMARY KEY, so this
    // text replaces the declared type. Returning here also keeps a second PRIMARY KEY clause from
    // being added below.
    def += QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    return def;
  }
  def += sqliteDecl(c.type);
  if (c.type.isText()) def += kCollate;
  // An identity column that is not the row id gets no NOT NULL, so SQLite accepts a row that
  // arrives without its number.
  if (!c.nullable && !c.identity) def += QStringLiteral(" NOT NULL");
  if (c.defaultExpr) {
    Translator tr(this, true);
    const Translator::Out out = tr.expr(c.defaultExpr);
    const QString d = out.sql;
    QString longDefault, exactLiteral;
    // The probe below runs the translated text by itself, with no values to bind, so a default
    // that needs bound values is not tried.
    if (holdsExact(c.type) && tr.binds().isEmpty()) {
      // A decimal or money default longer than a double is kept as a blob
      // of its digits, as a stored value is, and marks its column.
      try {
        // SQLite works out the default once, and convertValue() then gives it the column's type.
        // The kind of value that comes back decides how the default is written: text becomes a
        // blob, a double or an integer a plain literal.
        const Rows probe = runSql(QStringLiteral("SELECT %1").arg(d));
        if (!probe.rows.isEmpty() && !probe.rows.first().isEmpty()) {
          const QVariant v = convertValue(probe.rows.first().first(), c.type, -1, dateFormat_, false, c.name, out.hint);
          // The blob holds the bytes of the digits, written in hex: the text 12.5 would give
          // X'31322E35'.
          if (v.typeId() == QMetaType::QString)
            longDefault = QStringLiteral("X'") + QString::fromLatin1(v.toString().toLatin1().toHex()) + u'\'';
          // A literal is kept as the column holds it: rounded to its scale.
          else if (c.defaultExpr->kind == EK::Literal && v.typeId() == QMetaType::Double)
            exactLiteral = QString::fromLatin1(shortestText(v.toDouble()));
          else if (c.defaultExpr->kind == EK::Literal && v.typeId() == QMetaType::LongLong)
            exactLiteral = QString::number(v.toLongLong());
        }
      } catch (const EngineError&) {
        // (Refused when a row takes it, as any value is.)
      }
    }
    // The order matters: a blob goes before a rounded literal, and both go before the text as it
    // was translated. With neither found, the default is written from the translation.
    if (!longDefault.isEmpty()) {
      def += QStringLiteral(" DEFAULT ") + longDefault;
      longDefaults_ << c.name;
    } else if (!exactLiteral.isEmpty()) {
      def += QStringLiteral(" DEFAULT ") + exactLiteral;
    } else if (inAlter && c.defaultExpr->kind == EK::Literal) {
      // ADD COLUMN does not take a default in parentheses when the table has rows, so a literal is
      // written bare.
      def += QStringLiteral(" DEFAULT ") + d;
    } else {
      // SQLite needs the parentheses around a default that is an expression rather than a plain
      // literal.
      def += QStringLiteral(" DEFAULT (") + d + u')';
    }
  }
  if (c.primaryKey && !inAlter) def += QStringLiteral(" PRIMARY KEY");
  if (c.unique && !inAlter) def += QStringLiteral(" UNIQUE");
  if (!c.refTable.isEmpty() && !inAlter) {
    // SQLite looks for the referenced table in the same database file as the referring one. The
    // schemas must therefore be equal, and the reference is written with the table's name alone.
    const TableTarget ref = resolveTable(c.refTable);
    if (ref.schema != tableAlias)
      throw makeError(1763, QStringLiteral("Cross-database foreign key references are not supported. Foreign key '%1'.")
                                .arg(c.refTable.join(u'.')));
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

// Records the columns whose default columnDefinition() wrote as a blob, so that they are known to
// hold values longer than a double. Call it after the statement that made the columns has
// succeeded. It empties the list, so that no mark passes to the next table, and drops the caches
// filled before the marks were there.
void SessionImpl::markLongDefaults(const TableTarget& t) {
  if (longDefaults_.isEmpty()) return;
  ensureLongValueMarks(t.schema);
  // The same column can be listed twice when doAlterTable builds its definition a second time; OR
  // IGNORE lets the repeat pass.
  for (const QString& col : std::as_const(longDefaults_))
    runSql(QStringLiteral("INSERT OR IGNORE INTO %1.__zq_longvalues (tbl, col) VALUES (?1, ?2)").arg(quoteId(t.schema)),
           {t.table, col}, false);
  longDefaults_.clear();
  clearCaches();
}

// Checks the whole definition first, then builds the column and constraint texts, creates the
// table, and last writes the bookkeeping rows (long defaults and identity). What decides the shape
// of the table is whether its identity column can be SQLite's row id, since that changes the
// column's text, the primary key clause and where the counter is kept.
void SessionImpl::doCreateTable(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  // The temp schema is left out here; the identity table it may need is made further down, when a
  // temporary table has an identity column.
  if (t.schema != QLatin1String("temp")) ensureInternalTables(t.schema);
  if (hasTableInDb(t.schema, t.table)) throw makeError(2714, serverMessage(2714, language_, {t.table}));
  // Which identity column (at most one) becomes SQLite's rowid.
  QStringList pkCols;
  // Key columns can be named beside the column or in a constraint of the table. Both are gathered
  // in lower case, because the row id choices below depend on how many there are and which.
  for (const ColumnDef& c : s->columnDefs)
    if (c.primaryKey) pkCols << c.name.toLower();
  for (const TableConstraint& k : s->constraints)
    if (k.kind == QLatin1String("PRIMARY KEY"))
      for (const QString& n : k.columns) pkCols << n.toLower();
  int identityCount = 0;
  for (const ColumnDef& c : s->columnDefs)
    if (c.identity) ++identityCount;
  if (identityCount > 1)
    throw makeError(2744,
                    QStringLiteral(
                        "Multiple identity columns specified for table '%1'. Only one identity column per table is allowed.")
                        .arg(t.table));
  // A check reads the table's own columns: a decimal or money one may hold
  // values longer than a double, so it compares them exactly.
  Translator::ScopeTable self;
  // The table does not exist yet, so its columns cannot be looked up; the scope is filled from the
  // definition instead.
  self.alias = t.table.toLower();
  self.target = t;
  for (const ColumnDef& c : s->columnDefs) {
    ColumnInfo info;
    info.name = c.name;
    info.type = c.type;
    // The flag is set here for a type that can hold exact values, not because the column is
    // computed.
    info.computed = holdsExact(c.type);
    self.columns << info;
  }
  auto checkSql = [&](const ExprP& e) {
    Translator tr(this, true);
    tr.pushScope({self});
    return tr.expr(e).sql;
  };
  // An earlier statement may have failed after columnDefinition() listed a column and before
  // markLongDefaults() emptied the list. Such a leftover would mark a column of this table.
  longDefaults_.clear();
  QStringList defs;
  QString identityCol, identityType;
  qint64 seed = 1, incr = 1;
  bool rowidIdentity = false;
  for (const ColumnDef& c : s->columnDefs) {
    bool rowid = false;
    if (c.identity) {
      if (!c.type.isInteger() && !(c.type.name == QLatin1String("decimal") || c.type.name == QLatin1String("numeric")))
        throw makeError(
            2749,
            QStringLiteral(
                "Identity column '%1' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale of 0, and constrained to be nonnullable.")
                .arg(c.name));
      identityCol = c.name;
      identityType = c.type.text();
      seed = c.seed;
      incr = c.increment;
      // The row id counts up by one and takes the table's single primary key. So IDENTITY(100,1)
      // qualifies when the table has no key or when the column is the whole key. IDENTITY(1,2)
      // does not, nor does an identity column that is one part of a key of two columns.
      rowid = incr == 1 && (pkCols.isEmpty() || (pkCols.size() == 1 && pkCols.first() == c.name.toLower()));
      rowidIdentity = rowid;
    }
    QString def = columnDefinition(c, t.schema, false, &rowid);
    // A table's only key column, of type int, is SQLite's row id: its rows
    // are kept and found by it with no separate index. (Not with a default,
    // which SQLite does not give a row id.)
    const QString intDecl = quoteId(c.name) + QStringLiteral(" int");
    // SQLite makes a key column its row id only when the declared type is exactly INTEGER; "int"
    // is not enough. The test of the next character makes sure that the whole type word was
    // matched. Quotes aside, "id int NOT NULL PRIMARY KEY" becomes "id INTEGER NOT NULL PRIMARY
    // KEY", and a key written as a constraint works the same way.
    if (!c.identity && !c.defaultExpr && c.type.name == QLatin1String("int") && pkCols.size() == 1 &&
        pkCols.first() == c.name.toLower() && def.startsWith(intDecl) &&
        (def.size() == intDecl.size() || def.at(intDecl.size()) == u' '))
      def = quoteId(c.name) + QStringLiteral(" INTEGER") + def.mid(intDecl.size());
    defs << def;
  }
  for (const TableConstraint& k : s->constraints) {
    QStringList cols;
    for (const QString& n : k.columns) cols << quoteId(n);
    if (k.kind == QLatin1String("PRIMARY KEY")) {
      // The row id column already carries PRIMARY KEY in its own text, and SQLite refuses a table
      // with two primary keys.
      if (rowidIdentity && k.columns.size() == 1 && k.columns.first().compare(identityCol, Qt::CaseInsensitive) == 0)
        continue;
      defs << QStringLiteral("PRIMARY KEY (%1)").arg(cols.join(QStringLiteral(", ")));
    } else if (k.kind == QLatin1String("UNIQUE")) {
      defs << QStringLiteral("UNIQUE (%1)").arg(cols.join(QStringLiteral(", ")));
    } else if (k.kind == QLatin1String("FOREIGN KEY")) {
      const TableTarget ref = resolveTable(k.refTable);
      if (ref.schema != t.schema)
        throw makeError(1763, QStringLiteral("Cross-database foreign key references are not supported. Foreign key '%1'.")
                                  .arg(k.refTable.join(u'.')));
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
      defs << QStringLiteral("CHECK (%1)").arg(checkSql(k.expr));
    }
  }
  // A check written beside its column holds as one written apart.
  for (const ColumnDef& c : s->columnDefs) {
    if (!c.check) continue;
    defs << QStringLiteral("CHECK (%1)").arg(checkSql(c.check));
  }
  // The bookkeeping comes after this, so a definition that SQLite refuses leaves no marks or
  // identity row behind.
  runSql(QStringLiteral("CREATE TABLE %1 (%2)").arg(t.sql, defs.join(QStringLiteral(", "))), {}, false);
  markLongDefaults(t);
  if (!identityCol.isEmpty()) {
    // A temporary table keeps its counter beside it in the session's temp schema.
    if (t.schema == QLatin1String("temp"))
      runSql(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS temp.__zq_identity (tbl TEXT NOT NULL COLLATE NOCASE, col TEXT NOT NULL, "
                 "type TEXT NOT NULL, seed INTEGER NOT NULL, incr INTEGER NOT NULL, seq INTEGER, PRIMARY KEY (tbl))"),
             {}, false);
    // A rowid column counts in sqlite_sequence; any other in its own row here.
    const QVariant counter = rowidIdentity ? QVariant() : QVariant::fromValue<qlonglong>(seed - incr);
    // For a column that is not the row id, seq starts one step before the seed: IDENTITY(10,5)
    // stores 5, and one increment more gives 10. For the row id it is null. REPLACE overwrites a
    // row left under the same table name.
    runSql(QStringLiteral(
               "INSERT OR REPLACE INTO %1.__zq_identity (tbl, col, type, seed, incr, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
               .arg(quoteId(t.schema)),
           {t.table, identityCol, identityType, seed, incr, counter}, false);
    // AUTOINCREMENT gives the number after the one in sqlite_sequence, so IDENTITY(1000,1) stores
    // 999 and the first row gets 1000. SQLite makes sqlite_sequence along with the first
    // AUTOINCREMENT table, and adds a table's row at its first insert, so this must follow CREATE
    // TABLE and come before any row.
    if (rowidIdentity)
      runSql(QStringLiteral("INSERT INTO %1.sqlite_sequence (name, seq) VALUES (?1, ?2)").arg(quoteId(t.schema)),
             {t.table, seed - 1}, false);
    else createIdentityNumbering(t.schema, t.table, identityCol);
  }
  clearCaches();
  rowCount_ = 0;
}

// Translates the SELECT, creates the view, then reads from it to prove that it works. The types
// SQLite cannot report for decimal and money expressions are noted in __zq_viewtypes. An engine
// error after the view was created removes it again.
void SessionImpl::doCreateView(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  if (t.schema == QLatin1String("temp"))
    throw makeError(4103, QStringLiteral("\"%1\": Temporary views are not allowed.").arg(t.table));
  if (hasTableInDb(t.schema, t.table)) throw makeError(2714, serverMessage(2714, language_, {t.table}));
  // View bodies resolve in the view's own database.
  const QString saved = current_;
  QString body;
  QList<Translator::Out> items;
  {
    // Names in the body with no database part are resolved against current_, so it is switched
    // while the body is translated. The guard puts it back even when the translation throws.
    current_ = t.database;
    const auto restore = qScopeGuard([&] { current_ = saved; });
    Translator tr(this, true);
    // items receives what was found out about each output column. Its types are matched by
    // position with the view's columns below.
    body = tr.select(s->select, &items);
  }
  QString cols;
  if (!s->columns.isEmpty()) {
    QStringList c;
    for (const QString& n : s->columns) c << quoteId(n);
    cols = u'(' + c.join(QStringLiteral(", ")) + u')';
  }
  runSql(QStringLiteral("CREATE VIEW %1%2 AS %3").arg(t.sql, cols, body), {}, false);
  try {
    // CREATE VIEW does not make SQLite look up the tables and columns in the body. This query
    // returns no rows but forces the lookup, so an unknown column is reported now and not at the
    // first use of the view.
    runSql(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(t.sql));
    // SQLite knows the type of a view's column only when it is a table's
    // column. A decimal or money expression keeps its type here, so that its
    // values (which may be longer than a double) are summed, compared and
    // sorted as exact numbers.
    clearCaches();
    const QList<ColumnInfo> shown = tableColumns(t);
    bool created = false;
    for (qsizetype i = 0; i < shown.size() && i < items.size(); ++i) {
      const ExactType x = exactTypeOf(items.at(i).type);
      // Nothing is noted for a column whose type SQLite already reports, or for one that is not
      // exact or is a whole number.
      if (!shown.at(i).type.name.isEmpty() || x.kind == ExactType::None || x.isInteger) continue;
      if (!created) {
        runSql(
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS %1.__zq_viewtypes (view TEXT NOT NULL COLLATE NOCASE, col TEXT NOT NULL COLLATE NOCASE, "
                "type TEXT NOT NULL, PRIMARY KEY (view, col))")
                .arg(quoteId(t.schema)),
            {}, false);
        // Runs once, before the first insert. Rows left by an earlier view of this name would
        // otherwise clash on the key (view, col) or give a column the wrong type.
        runSql(QStringLiteral("DELETE FROM %1.__zq_viewtypes WHERE view = ?1").arg(quoteId(t.schema)), {t.table}, false);
        created = true;
      }
      runSql(QStringLiteral("INSERT INTO %1.__zq_viewtypes VALUES (?1, ?2, ?3)").arg(quoteId(t.schema)),
             {t.table, shown.at(i).name, items.at(i).type.text()}, false);
    }
  } catch (const EngineError&) {
    // Dropped before the error goes on, so that the name is free for a corrected CREATE VIEW.
    runSql(QStringLiteral("DROP VIEW %1").arg(t.sql), {}, false);
    throw;
  }
  clearCaches();
}

// Keeps the procedure as its source text in the __zq_procs table of its database. The body is not
// translated or checked at this point.
void SessionImpl::doCreateProc(const StmtP& s) {
  // The first part names a database only when there are three or more: sales.dbo.p goes to sales,
  // dbo.p to the current database. An empty first part, as in ..p, also means the current one.
  const QString database = s->target.size() >= 3 && !s->target.first().isEmpty() ? s->target.first() : current_;
  const QString alias = aliasFor(database);
  ensureInternalTables(alias);
  const QString name = s->target.last();
  // Procedures share one set of names with tables and views, but are kept in a table of their own,
  // so both places are searched.
  if (!runSql(QStringLiteral("SELECT 1 FROM %1.__zq_procs WHERE name = ?1").arg(quoteId(alias)), {name}).rows.isEmpty() ||
      hasTableInDb(alias, name))
    throw makeError(2714, serverMessage(2714, language_, {name}));
  runSql(QStringLiteral("INSERT INTO %1.__zq_procs (name, definition, created) VALUES (?1, ?2, ?3)").arg(quoteId(alias)),
         {name, s->sourceText, isoDateTime(instance().now())}, false);
}

// SQL Server's index names are unique within a table, SQLite's within a whole database. The
// table's name is therefore put in front: index ix on orders is stored as orders__ix. doDrop
// builds the same name to find it again, so the two must change together.
void SessionImpl::doCreateIndex(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  // A table without columns cannot exist, so an empty list means that the name was not found.
  if (tableColumns(t).isEmpty()) throw makeError(208, serverMessage(208, language_, {s->target.join(u'.')}), true);
  QStringList cols;
  for (const QString& n : s->columns) cols << quoteId(n);
  const QString indexName = t.table + QStringLiteral("__") + s->label;
  const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
  const Rows exists =
      runSql(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE").arg(schema),
             {indexName});
  if (!exists.rows.isEmpty())
    throw makeError(1913,
                    QStringLiteral(
                        "The operation failed because an index or statistics with name '%1' already exists on table '%2'.")
                        .arg(s->label, t.table));
  // SQLite takes the schema on the index's name and refuses one on the table's name after ON.
  runSql(QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
             .arg(s->unique ? QStringLiteral("UNIQUE ") : QString(), schema, quoteId(indexName), quoteId(t.table),
                  cols.join(QStringLiteral(", "))),
         {}, false);
}

// Drops the named objects one at a time, so when a name fails, those before it have already been
// dropped. With IF EXISTS a missing name is passed over instead of raising 3701.
void SessionImpl::doDrop(const StmtP& s) {
  const QString& type = s->objectType;
  for (const QStringList& nameIn : s->names) {
    if (type == QLatin1String("DATABASE")) {
      if (tranCount_ > 0) throw makeError(226, serverMessage(226, language_, {QStringLiteral("DROP DATABASE")}));
      if (!instance_->isSysadmin(login_))
        throw makeError(262, QStringLiteral("DROP DATABASE permission denied in database 'master'."));
      const QString name = nameIn.last();
      DatabaseInfo info;
      if (!instance_->findDatabase(name, &info)) {
        if (s->ifExists) continue;
        throw makeError(3701, serverMessage(3701, language_, {QStringLiteral("database"), name}));
      }
      if (info.name.compare(current_, Qt::CaseInsensitive) == 0)
        throw makeError(3702, serverMessage(3702, language_, {info.name}));
      const QString key = info.name.toLower();
      // This session's own attachment goes first, so that its connection does not keep the file
      // open. Forgetting the alias keeps it from being used for a database that is gone.
      if (aliases_.contains(key)) {
        const QByteArray d = QStringLiteral("DETACH DATABASE %1").arg(quoteId(aliases_.value(key))).toUtf8();
        sqlite3_exec(db_, d.constData(), nullptr, nullptr, nullptr);
        aliases_.remove(key);
      }
      // The instance hands its error back as a value instead of throwing it; number 0 means
      // success.
      const EngineError e = instance_->dropDatabase(info.name);
      if (e.number != 0) throw e;
      clearCaches();
      continue;
    }
    if (type == QLatin1String("PROCEDURE")) {
      const QString database = nameIn.size() >= 3 && !nameIn.first().isEmpty() ? nameIn.first() : current_;
      const QString alias = aliasFor(database);
      ensureInternalTables(alias);
      // The count of deleted rows tells whether the procedure was there, so no search is needed
      // beforehand.
      const Rows r = runSql(QStringLiteral("DELETE FROM %1.__zq_procs WHERE name = ?1").arg(quoteId(alias)), {nameIn.last()},
                            false);
      if (r.changes == 0 && !s->ifExists)
        throw makeError(3701, serverMessage(3701, language_, {QStringLiteral("procedure"), nameIn.last()}));
      continue;
    }
    if (type == QLatin1String("INDEX")) {
      QStringList tableName;
      QString index;
      // A leading "#ON" marks the form DROP INDEX ix ON dbo.t. The list #ON, dbo, t, ix gives the
      // table dbo.t and the index ix. Without the mark the name is read as table.index, with the
      // last part being the index.
      if (!nameIn.isEmpty() && nameIn.first() == QLatin1String("#ON")) {
        tableName = nameIn.mid(1, nameIn.size() - 2);
        index = nameIn.last();
      } else {
        if (nameIn.size() < 2)
          throw makeError(159, QStringLiteral("Must specify the table name and index name for the DROP INDEX statement."),
                          true);
        tableName = nameIn.mid(0, nameIn.size() - 1);
        index = nameIn.last();
      }
      const TableTarget t = resolveTable(tableName, true);
      const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
      const QString indexName = t.table + QStringLiteral("__") + index;
      const Rows exists = runSql(
          QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'index' AND name = ?1 COLLATE NOCASE").arg(schema),
          {indexName});
      if (exists.rows.isEmpty()) {
        if (s->ifExists) continue;
        throw makeError(3701, serverMessage(3701, language_, {QStringLiteral("index"), nameIn.join(u'.')}));
      }
      // The search ignores case, so the name is taken as SQLite stored it.
      runSql(QStringLiteral("DROP INDEX %1.%2").arg(schema, quoteId(exists.rows.first().first().toString())), {}, false);
      continue;
    }
    const TableTarget t = resolveTable(nameIn, true);
    const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
    // The kind is part of the search, so DROP TABLE on a view's name finds nothing and is reported
    // as a missing table.
    const QString kind = type == QLatin1String("VIEW") ? QStringLiteral("view") : QStringLiteral("table");
    const Rows exists =
        runSql(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE").arg(schema),
               {kind, t.table});
    if (exists.rows.isEmpty()) {
      if (s->ifExists) continue;
      throw makeError(3701, serverMessage(3701, language_, {kind, nameIn.last()}));
    }
    const QString real = exists.rows.first().first().toString();
    runSql(QStringLiteral("DROP %1 %2.%3").arg(kind.toUpper(), schema, quoteId(real)), {}, false);
    if (kind == QLatin1String("table")) {
      // A later table of the same name would otherwise take over the old identity settings and
      // long value marks. The temp schema may have neither table, hence the tests. SQLite clears
      // the row in sqlite_sequence itself when it drops the table.
      if (hasTableInDb(t.schema, QStringLiteral("__zq_identity")))
        runSql(QStringLiteral("DELETE FROM %1.__zq_identity WHERE tbl = ?1").arg(schema), {real}, false);
      if (hasTableInDb(t.schema, QStringLiteral("__zq_longvalues")))
        runSql(QStringLiteral("DELETE FROM %1.__zq_longvalues WHERE tbl = ?1").arg(schema), {real}, false);
    } else if (hasTableInDb(t.schema, QStringLiteral("__zq_viewtypes"))) {
      // Left in place, the old types would be applied to a new view of this name with the same
      // column names.
      runSql(QStringLiteral("DELETE FROM %1.__zq_viewtypes WHERE view = ?1").arg(schema), {real}, false);
    }
    // Done for each name, so that the next one is not resolved from what was cached before this
    // drop.
    clearCaches();
  }
  rowCount_ = 0;
}

// Adds columns first, then constraints, then drops columns. The list of existing columns is read
// once at the start and serves both the test for duplicates and the test that a dropped column
// exists.
void SessionImpl::doAlterTable(const StmtP& s) {
  const TableTarget t = resolveTable(s->target, true);
  const QList<ColumnInfo> cols = tableColumns(t);
  if (cols.isEmpty())
    throw makeError(4902,
                    QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have permissions.")
                        .arg(s->target.join(u'.')));
  for (const ColumnDef& c : s->columnDefs) {
    for (const ColumnInfo& existing : cols)
      if (existing.name.compare(c.name, Qt::CaseInsensitive) == 0)
        throw makeError(
            2705,
            QStringLiteral(
                "Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.")
                .arg(c.name, t.table));
    if (c.identity || c.primaryKey || c.unique)
      throw makeError(
          102,
          QStringLiteral(
              "Incorrect syntax near '%1'. Adding an identity, primary key or unique column is not supported by the embedded server.")
              .arg(c.name),
          true);
    // With rows present, a column that allows no null and has no default would have no value to
    // give them. One row is enough to decide, hence LIMIT 1.
    if (!c.nullable && !c.defaultExpr) {
      const Rows any = runSql(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(t.sql));
      if (!any.rows.isEmpty()) throw makeError(4901, serverMessage(4901, language_, {}));
    }
    longDefaults_.clear();
    const QString def = columnDefinition(c, t.schema, true, nullptr);
    try {
      runSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.sql, def), {}, false);
    } catch (const EngineError&) {
      // A default that SQLite cannot evaluate for the rows already there (a
      // function such as GETDATE()): add the column plainly, fill it as SQL
      // Server would, then write the default into the stored definition
      // (a change SQLite allows since it leaves the stored rows as they are).
      ColumnDef plain = c;
      // Only the copy loses its default; c still holds the expression for the fill below. Nullable
      // and without a default, the column can be added whatever rows there are.
      plain.defaultExpr.reset();
      plain.nullable = true;
      const QString plainDef = columnDefinition(plain, t.schema, true, nullptr);
      runSql(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.sql, plainDef), {}, false);
      // As in SQL Server, the rows already there get the default only when the column allows no
      // nulls. In a nullable column they stay null, and the default applies to later rows.
      if (!c.nullable && c.defaultExpr) {
        Translator tr(this);
        runSql(QStringLiteral("UPDATE %1 SET %2 = %3").arg(t.sql, quoteId(c.name), tr.expr(c.defaultExpr).sql),
               bindValues(tr.binds()), false);
      }
      ColumnDef withDefault = c;
      withDefault.nullable = true;
      // Passing false for inAlter has the expression written in the form that a CREATE TABLE text
      // takes, with parentheses.
      const QString fullDef = columnDefinition(withDefault, t.schema, false, nullptr);
      const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
      const Rows stored = runSql(
          QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?1").arg(schema), {t.table});
      QString text = stored.rows.isEmpty() ? QString() : stored.rows.first().first().toString();
      // SQLite puts an added column at the end of the stored CREATE TABLE text, so the last match
      // is the new column. The match relies on plainDef being exactly the text given to ADD
      // COLUMN. Without a match the stored text is not touched.
      const qsizetype at = text.lastIndexOf(plainDef);
      if (at > 0) {
        text.replace(at, plainDef.size(), fullDef);
        // Read before the change and written back one higher, 41 becoming 42. The new number makes
        // SQLite read the schema again; without it, connections would go on using the definition
        // they had already parsed.
        const Rows version = runSql(QStringLiteral("PRAGMA %1.schema_version").arg(schema));
        const qint64 v = version.rows.isEmpty() ? 0 : version.rows.first().first().toLongLong();
        sqlite3_exec(db_, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
        // Turned off however this block is left, even when the update throws. Otherwise later
        // statements of the session could write to sqlite_master too.
        const auto readOnlySchema = qScopeGuard(
            [&] { sqlite3_exec(db_, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr); });
        // SQLite does not check this text when it is stored. A definition it cannot parse would
        // make the database unreadable at the next load of the schema, so the replaced part must
        // be complete and valid.
        runSql(QStringLiteral("UPDATE %1.sqlite_master SET sql = ?1 WHERE type = 'table' AND name = ?2").arg(schema),
               {text, t.table}, false);
        runSql(QStringLiteral("PRAGMA %1.schema_version = %2").arg(schema).arg(v + 1), {}, false);
      }
    }
    markLongDefaults(t);
  }
  for (const TableConstraint& k : s->constraints) {
    // SQLite cannot add a key to a table that exists, so a unique index does its work. Rows that
    // already repeat a value make the statement fail. A primary key without a name on orders
    // becomes PK_orders, stored as orders__PK_orders under the same naming rule as in
    // doCreateIndex.
    if (k.kind == QLatin1String("PRIMARY KEY") || k.kind == QLatin1String("UNIQUE")) {
      QStringList c;
      for (const QString& n : k.columns) c << quoteId(n);
      const QString name = k.name.isEmpty()
                               ? QStringLiteral("%1_%2").arg(k.kind == QLatin1String("UNIQUE") ? "UQ" : "PK", t.table)
                               : k.name;
      const QString schema = t.schema == QLatin1String("temp") ? QStringLiteral("temp") : quoteId(t.schema);
      runSql(QStringLiteral("CREATE UNIQUE INDEX %1.%2 ON %3 (%4)")
                 .arg(schema, quoteId(t.table + QStringLiteral("__") + name), quoteId(t.table),
                      c.join(QStringLiteral(", "))),
             {}, false);
    } else {
      throw makeError(102,
                      QStringLiteral(
                          "Incorrect syntax near '%1'. ALTER TABLE ADD %2 is not supported by the embedded server.")
                          .arg(k.name, k.kind),
                      true);
    }
  }
  for (const QString& c : s->dropColumns) {
    bool found = false;
    for (const ColumnInfo& existing : cols)
      if (existing.name.compare(c, Qt::CaseInsensitive) == 0) found = true;
    if (!found)
      throw makeError(4924,
                      QStringLiteral("ALTER TABLE DROP COLUMN failed because column '%1' does not exist in table '%2'.")
                          .arg(c, t.table));
    // SQLite itself refuses to drop a column that belongs to a key or an index.
    runSql(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(t.sql, quoteId(c)), {}, false);
  }
  clearCaches();
}

void SessionImpl::doDbcc(const StmtP& s) {
  const QString cmd = s->words.value(0);
  if (cmd == QLatin1String("SHRINKFILE")) {
    if (s->exprs.isEmpty()) throw makeError(102, QStringLiteral("Incorrect syntax near 'SHRINKFILE'."), true);
    // The file is given by its logical name or by number: 1 is the data file, 2 the log.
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
    // Bytes are rounded up to pages of 8192: 8192 bytes make 1 page and 8193 make 2. An empty or
    // missing file has size 0, which would give 0 pages, so the count is held at 1 or more.
    const qint64 pages = qMax<qint64>(1, (QFileInfo(fileId == 1 ? info.dataFile : info.logFile).size() + 8191) / 8192);
    rs.rows << QList<Value>{info.dbid, fileId, static_cast<int>(pages), 1, static_cast<int>(pages), static_cast<int>(pages)};
    addResultSet(rs);
    addMessage(
        QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator."));
    return;
  }
  if (cmd == QLatin1String("CHECKDB")) {
    // SQLite's own check of every page, index and row of the file.
    QString name = current_;
    if (!s->exprs.isEmpty()) {
      const ExprP& e = s->exprs.first();
      // The database can be written as a literal, as a bare name or as an expression. A literal is
      // taken as text, a bare name by its first part, and anything else is evaluated. With no
      // argument, the current database is checked.
      const QVariant lit = literalValue(e);
      name = lit.isValid() ? valueText(lit) : (e->name.isEmpty() ? valueText(scalar(e)) : e->name.value(0));
    }
    DatabaseInfo info;
    if (!instance_->findDatabase(name, &info)) throw makeError(911, serverMessage(911, language_, {name}));
    QStringList problems;
    // Every page against its checksum first: a page that fails it is named,
    // and SQLite's own check, which would stop at it, does not run.
    QString unread;
    for (const changedpages::PageDamage& d : changedpages::damagedPages(info.dataFile, &unread))
      problems << QStringLiteral(
                      "IS_OFF (BUF_IOERR, pBUF->bstat) on page (1:%1): incorrect checksum (expected: 0x%2; actual: 0x%3)")
                      .arg(d.page)
                      .arg(d.expected, 16, 16, QLatin1Char('0'))
                      .arg(d.actual, 16, 16, QLatin1Char('0'));
    if (problems.isEmpty()) {
      const QString previous = current_;
      Rows r;
      {
        current_ = info.name;  // a damaged page is named with the database checked
        const auto restore = qScopeGuard([&] { current_ = previous; });
        r = runSql(QStringLiteral("PRAGMA %1.integrity_check").arg(quoteId(aliasFor(info.name))));
      }
      // integrity_check answers with a single row "ok" when it finds nothing, and otherwise with a
      // row for each problem.
      for (const auto& row : r.rows)
        if (row.value(0).toString() != QLatin1String("ok")) problems << row.value(0).toString();
    }
    // Each problem is sent as an error of its own; the total follows in the exception below. The
    // database is marked suspect before that throw, which ends the statement.
    for (const QString& p : problems) addError(Error{8939, 16, 98, s->line, serverMessage(8939, language_, {info.name, p})});
    if (!problems.isEmpty()) {
      instance_->markSuspect(info.name);
      throw makeError(8989,
                      serverMessage(8989, language_, {QStringLiteral("0"), QString::number(problems.size()), info.name}));
    }
    // The summary text is the one used for failures, here with both counts at zero.
    addMessage(serverMessage(8989, language_, {QStringLiteral("0"), QStringLiteral("0"), info.name}));
    addMessage(
        QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator."));
    return;
  }
  if (cmd == QLatin1String("SHRINKDATABASE")) {
    addMessage(
        QStringLiteral("DBCC execution completed. If DBCC printed error messages, contact your system administrator."));
    return;
  }
  throw makeError(
      2526,
      QStringLiteral(
          "Incorrect DBCC statement. Check the documentation for the correct DBCC syntax and options. DBCC %1 is not supported by the embedded server.")
          .arg(cmd));
}

// Works out the logical names and leaves the creation to the instance, whose returned error is
// thrown when its number is not 0. As in SQL Server, the statement is refused inside a
// transaction.
void SessionImpl::doCreateDatabase(const StmtP& s) {
  if (tranCount_ > 0) throw makeError(226, serverMessage(226, language_, {QStringLiteral("CREATE DATABASE")}));
  if (!instance_->isSysadmin(login_))
    throw makeError(262, QStringLiteral("CREATE DATABASE permission denied in database 'master'."));
  const QString name = s->target.value(0);
  // Without a NAME the files are called after the database: sales gives sales and sales_log.
  QString dataLogical = name, logLogical = name + QStringLiteral("_log");
  // NAME can be written as a quoted text or as a bare word. A bare word gives no literal text, so
  // its name part is taken instead.
  for (const auto& kv : s->dataFile)
    if (kv.first == QLatin1String("NAME"))
      dataLogical = valueText(literalValue(kv.second)).isEmpty() ? kv.second->name.value(0)
                                                                 : valueText(literalValue(kv.second));
  for (const auto& kv : s->logFile)
    if (kv.first == QLatin1String("NAME"))
      logLogical = valueText(literalValue(kv.second)).isEmpty() ? kv.second->name.value(0)
                                                                : valueText(literalValue(kv.second));
  const EngineError e = instance_->createDatabase(name, dataLogical, QString(), logLogical, QString());
  if (e.number != 0) throw e;
}

void SessionImpl::doAlterDatabase(const StmtP& s) {
  const QString name = s->target.value(0);
  DatabaseInfo info;
  if (!instance_->findDatabase(name, &info))
    throw makeError(
        5011,
        QStringLiteral(
            "User does not have permission to alter database '%1', the database does not exist, or the database is not in a state that allows access checks.")
            .arg(name));
  if (s->words.value(0) == QLatin1String("RECOVERY")) {
    // The recovery model is kept in the database's row in master, so master is the schema to
    // update, whichever database is current. The row is found by the name as the instance returned
    // it, not as the statement spelt it.
    const QString master = aliasFor(QStringLiteral("master"));
    runSql(QStringLiteral("UPDATE %1.__zq_databases SET recovery = ?1 WHERE name = ?2").arg(quoteId(master)),
           {s->words.value(1), info.name}, false);
  }
}

}  // namespace sqlsrv::detail
