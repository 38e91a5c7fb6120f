#pragma once
// Helpers shared by the files that execute the statement families of a
// session (session.cpp, control.cpp, select.cpp, dml.cpp, ddl.cpp, rows.cpp,
// backup.cpp): quoting of SQLite names and literals, the SQLite declaration of
// a T-SQL type, and the column types reported for result sets. Not for use
// outside src/standins/sqlserver.

#include "standins/sqlserver/internal.h"

namespace sqlsrv::detail {

// A name quoted for SQLite ("a""b").
inline QString quoteId(QString n) { return u'"' + n.replace(u'"', QStringLiteral("\"\"")) + u'"'; }

// A text literal quoted for SQLite ('it''s').
inline QString quoteLit(QString s) { return u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\''; }

// The COLLATE clause every text column gets.
inline const QString kCollate = QStringLiteral(" COLLATE ") + QLatin1String(kCollation);

// The type a result column reports for a declared T-SQL type (or, without
// one, for the translator's hint), and its defined size.
QMetaType::Type metaTypeOf(const TypeSpec& t, Hint hint);
int sizeOf(const TypeSpec& t);
// Precision, scale and kind of an exact-number type (left as they are for
// any other type).
void describeExactNumber(const TypeSpec& t, Column* c);

// Hands a result set already built to a sink.
void feedSink(RowSink* sink, const ResultSet& rs);

// Whether a column of this type is decimal, numeric, money or smallmoney.
bool holdsExact(const TypeSpec& type);
// The text type of a result made of two texts (CASE branches, COALESCE, IIF,
// a compound's members): the higher in precedence (nvarchar over varchar,
// varchar over char) at the longer length (max over any, unknown over a
// known one). `a` itself when either is not a text.
TypeSpec longerText(const TypeSpec& a, const TypeSpec& b);
// tsql_store(value, type, column, hint[, schema, table]) for a value stored
// in column c of the table: a decimal or money column also names its table,
// where a value longer than a double marks it; a row id key carries the 515
// a NULL raises there (`verb`: INSERT or UPDATE).
QString storeCall(const QString& valueSql, const ColumnInfo& c, Hint hint, const TableTarget& table,
                  const QString& verb = QStringLiteral("INSERT"), const QString& language = QString());
// The same with the hint as SQL (a column of the rows stored).
QString storeCall(const QString& valueSql, const ColumnInfo& c, const QString& hintSql, const TableTarget& table,
                  const QString& verb, const QString& language);
// The 515 of a NULL stored in column c of the table.
EngineError nullInto(const ColumnInfo& c, const TableTarget& table, const QString& verb, const QString& language);

// The SQLite column declaration of a T-SQL type.
QString sqliteDecl(const TypeSpec& t);

// Whether a value written to a column of this type goes through tsql_store
// (conversion, length and range checks).
bool needsStore(const TypeSpec& t);

// The value of a literal expression; null for anything else.
QVariant literalValue(const ExprP& e);

}  // namespace sqlsrv::detail
