/*
 * Answers questions about T-SQL column types and reserved words, and gives the entry points that
 * turn text into parsed results. A batch or a type text is handed to a Parser made for that one
 * call. Type texts first have their storage suffixes undone, and the result is then kept in a
 * per-thread cache. The type tests compare the name exactly, so they rely on it being in lower
 * case.
 */
#include "standins/sqlserver/parser.h"

#include "standins/sqlserver/lexer.h"
#include "standins/sqlserver/parser_impl.h"

#include <QHash>
#include <QSet>

namespace sqlsrv::detail {

// ---------------------------------------------------------------- TypeSpec

bool TypeSpec::isText() const {
  static const QSet<QString> names = {"char",    "varchar",          "nchar", "nvarchar", "text", "ntext",
                                      "sysname", "uniqueidentifier", "xml"};
  return names.contains(name);
}

bool TypeSpec::isUnicode() const {
  // sysname counts as Unicode although its name has no leading n.
  return name == QLatin1String("nchar") || name == QLatin1String("nvarchar") || name == QLatin1String("ntext") ||
         name == QLatin1String("sysname");
}

bool TypeSpec::isDate() const {
  static const QSet<QString> names = {"datetime", "smalldatetime", "date", "datetime2", "datetimeoffset", "time"};
  return names.contains(name);
}

bool TypeSpec::isInteger() const {
  static const QSet<QString> names = {"int", "integer", "smallint", "tinyint", "bigint", "bit"};
  return names.contains(name);
}

bool TypeSpec::isNumeric() const {
  static const QSet<QString> names = {"decimal", "numeric", "float", "real", "money", "smallmoney", "double"};
  // Integers are numeric too, so code that treats the two differently has to ask isInteger()
  // first.
  return isInteger() || names.contains(name);
}

bool TypeSpec::isBinary() const {
  // timestamp is a binary row version here, not a date, which is why isDate() leaves it out.
  return name == QLatin1String("binary") || name == QLatin1String("varbinary") || name == QLatin1String("image") ||
         name == QLatin1String("timestamp") || name == QLatin1String("rowversion");
}

QString TypeSpec::text() const {
  // A length of -2 stands for (max); other negative lengths mean that none was given, and the bare
  // name is returned. Length 10 with scale 2 gives "decimal(10,2)", while length 50 with a
  // negative scale gives "varchar(50)".
  if (length == -2) return name + QStringLiteral("(max)");
  if (length >= 0 && scale >= 0) return QStringLiteral("%1(%2,%3)").arg(name).arg(length).arg(scale);
  if (length >= 0) return QStringLiteral("%1(%2)").arg(name).arg(length);
  return name;
}

int TypeSpec::maxLength() const {
  if (name == QLatin1String("char") || name == QLatin1String("varchar") || name == QLatin1String("nchar") ||
      name == QLatin1String("nvarchar") || name == QLatin1String("binary") || name == QLatin1String("varbinary")) {
    // 0 means that no limit is known: (max) gives it, and so do types without a length, such as
    // int.
    if (length == -2) return 0;
    if (length < 0) return 1;  // char without a length holds one character
    return length;
  }
  if (name == QLatin1String("sysname")) return 128;
  return 0;
}

const QSet<QString>& reservedWords() {
  static const QSet<QString> words = {
      "ADD",         "ALL",      "ALTER",      "AND",       "ANY",        "AS",         "ASC",       "BACKUP",    "BEGIN",
      "BETWEEN",     "BREAK",    "BY",         "CASE",      "CHECK",      "CHECKPOINT", "CLOSE",     "CLUSTERED", "COLLATE",
      "COLUMN",      "COMMIT",   "CONSTRAINT", "CONTINUE",  "CONVERT",    "CREATE",     "CROSS",     "CURRENT",   "CURSOR",
      "DATABASE",    "DBCC",     "DEALLOCATE", "DECLARE",   "DEFAULT",    "DELETE",     "DENY",      "DESC",      "DISTINCT",
      "DROP",        "ELSE",     "END",        "ESCAPE",    "EXCEPT",     "EXEC",       "EXECUTE",   "EXISTS",    "FETCH",
      "FOR",         "FOREIGN",  "FROM",       "FULL",      "FUNCTION",   "GOTO",       "GRANT",     "GROUP",     "HAVING",
      "IDENTITY",    "IF",       "IN",         "INDEX",     "INNER",      "INSERT",     "INTERSECT", "INTO",      "IS",
      "JOIN",        "KEY",      "KILL",       "LEFT",      "LIKE",       "NOT",        "NULL",      "OF",        "OFF",
      "ON",          "OPEN",     "OPTION",     "OR",        "ORDER",      "OUTER",      "OVER",      "PERCENT",   "PRIMARY",
      "PRINT",       "PROC",     "PROCEDURE",  "RAISERROR", "REFERENCES", "RESTORE",    "RETURN",    "REVOKE",    "RIGHT",
      "ROLLBACK",    "SAVE",     "SELECT",     "SET",       "TABLE",      "THEN",       "TO",        "TOP",       "TRAN",
      "TRANSACTION", "TRUNCATE", "UNION",      "UNIQUE",    "UPDATE",     "USE",        "VALUES",    "VIEW",      "WHEN",
      "WHERE",       "WHILE",    "WITH"};
  return words;
}

// The set holds upper-case words only, so the argument is raised first and a word added to the set
// must be in upper case.
bool isReservedWord(const QString& word) { return reservedWords().contains(word.toUpper()); }

ParseOutcome parseBatch(const QString& text) {
  Parser p(text);
  return p.run();
}

namespace {

TypeSpec readTypeText(const QString& textIn) {
  TypeSpec t;
  QString text = textIn.trimmed();
  // Date columns are declared with a "_text" suffix so that SQLite keeps
  // their values as text.
  const qsizetype paren = text.indexOf(u'(');
  QString head = paren < 0 ? text : text.left(paren);
  // "datetime2_text(7)" becomes "datetime2(7)". Both head and text are updated, because the next
  // test reads head and the parser reads text.
  if (head.endsWith(QLatin1String("_text"), Qt::CaseInsensitive)) {
    head.chop(5);
    text = head + (paren < 0 ? QString() : text.mid(paren));
  }
  // "nvarchar_max" becomes "nvarchar(max)"; anything that stood in parentheses after the suffix is
  // dropped.
  if (head.endsWith(QLatin1String("_max"), Qt::CaseInsensitive)) {
    head.chop(4);
    text = head + QStringLiteral("(max)");
  }
  Parser p(text);
  p.standaloneType(&t);
  // When the parser yields no name, the part before the parenthesis serves, lower-cased to suit
  // the type tests. Empty text still gives an empty name.
  if (t.name.isEmpty()) {
    t.name = text.section(QLatin1Char('('), 0, 0).trimmed().toLower();
  }
  return t;
}

}  // namespace

TypeSpec parseTypeText(const QString& text) {
  // The same few declarations are read over and over (every stored value
  // names its column's type): each is parsed once per thread.
  thread_local QHash<QString, TypeSpec> known;
  // The key is the text exactly as passed, so "INT" and "int" are separate entries. Being per
  // thread, the cache needs no lock.
  if (const auto it = known.constFind(text); it != known.constEnd()) return it.value();
  const TypeSpec t = readTypeText(text);
  // At 4096 entries the whole cache is dropped, which bounds its memory; t is a separate value, so
  // clearing does not affect it.
  if (known.size() >= 4096) known.clear();
  known.insert(text, t);
  return t;
}

}  // namespace sqlsrv::detail
