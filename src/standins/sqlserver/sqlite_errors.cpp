// SQLite's failures as SQL Server's errors: by SQLite's result codes where
// it has them, else by the words of its compiler's diagnostics (unknown
// names), the only account it gives of those.
#include <sqlite3.h>

#include "standins/sqlserver/internal.h"

namespace sqlsrv::detail {

EngineError mapSqliteError(int code, const QString& message, const QString& language) {
  auto after = [&](const char* prefix) { return message.mid(static_cast<qsizetype>(qstrlen(prefix))).trimmed(); };
  auto shortName = [](QString n) {
    const qsizetype dot = n.lastIndexOf(u'.');
    if (dot >= 0) n = n.mid(dot + 1);
    return n;
  };
  // Failures SQLite names with a code: the code decides the number.
  switch (code) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: {
      // "UNIQUE constraint failed: t.a, t.b": the object is the table.
      const QString object = after("UNIQUE constraint failed:").section(u',', 0, 0).section(u'.', 0, 0);
      // Severity 14, as SQL Server raises a key violation (a CATCH block reads it).
      return makeError(2627, serverMessage(2627, language, {QStringLiteral("PRIMARY KEY"), QStringLiteral("dbo.") + object}),
                       false, 14);
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY:
      return makeError(547, serverMessage(547, language,
                                          {QStringLiteral("INSERT, UPDATE or DELETE"), QStringLiteral("FOREIGN KEY"),
                                           QString()}));
    case SQLITE_CONSTRAINT_CHECK:
      return makeError(547, serverMessage(547, language,
                                          {QStringLiteral("INSERT or UPDATE"), QStringLiteral("CHECK"), QString()}));
    case SQLITE_IOERR_DATA:  // a page that does not match its checksum
      return makeError(824, serverMessage(824, language, {message, QString(), QString()}), true, 24);
    case SQLITE_CONSTRAINT_NOTNULL: {
      const QString what = after("NOT NULL constraint failed:");
      return makeError(515, serverMessage(515, language,
                                          {what.section(u'.', -1), what.section(u'.', 0, 0), QStringLiteral("INSERT")}));
    }
    default: break;
  }
  switch (code & 0xff) {
    case SQLITE_INTERRUPT: return makeError(kTimeoutError, QStringLiteral("Query timeout expired"), true);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return makeError(1222, serverMessage(1222, language, {}));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return makeError(824, serverMessage(824, language, {message, QString(), QString()}), true, 24);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: return makeError(823, serverMessage(823, language, {message}), true, 24);
    case SQLITE_FULL: return makeError(1105, serverMessage(1105, language, {}), false, 17);
    case SQLITE_TOOBIG:
    case SQLITE_NOMEM: return makeError(701, serverMessage(701, language, {}), true, 17);
    default: break;
  }
  // SQLite's compiler reports unknown names and shapes with a generic code
  // and its own words; those are the only source of what went wrong.
  if (message.startsWith(QLatin1String("no such table:")) || message.startsWith(QLatin1String("no such view:"))) {
    const QString n = shortName(
        after(message.startsWith(QLatin1String("no such table:")) ? "no such table:" : "no such view:"));
    return makeError(208, serverMessage(208, language, {n}), true);
  }
  if (message.startsWith(QLatin1String("no such column:"))) {
    return makeError(207, serverMessage(207, language, {shortName(after("no such column:"))}), true);
  }
  if (message.startsWith(QLatin1String("ambiguous column name:"))) {
    return makeError(209, serverMessage(209, language, {shortName(after("ambiguous column name:"))}), true);
  }
  if (message.contains(QLatin1String("already exists"))) {
    QString n = message.section(u' ', 1, 1);
    n = shortName(n);
    return makeError(2714, serverMessage(2714, language, {n}));
  }
  if (message.startsWith(QLatin1String("Cannot add a NOT NULL column"))) {
    return makeError(4901, serverMessage(4901, language, {}));
  }
  if (message.startsWith(QLatin1String("no such function:"))) {
    return makeError(195, serverMessage(195, language, {after("no such function:")}), true);
  }
  if (message.contains(QLatin1String("too many terms in compound SELECT")) ||
      message.contains(QLatin1String("Expression tree is too large")) || message.contains(QLatin1String("too many"))) {
    return makeError(191, QStringLiteral("Some part of your SQL statement is nested too deeply."), true);
  }
  if (message.contains(QLatin1String("SELECTs to the left and right of UNION do not have the same number")))
    return makeError(
        205,
        QStringLiteral(
            "All queries combined using a UNION, INTERSECT or EXCEPT operator must have an equal number of expressions in their target lists."),
        true);
  if (message.contains(QLatin1String("misuse of aggregate")))
    return makeError(
        8120,
        QStringLiteral(
            "Column is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause."),
        true);
  return makeError(102, QStringLiteral("Incorrect syntax: %1").arg(message), true);
}

}  // namespace sqlsrv::detail
