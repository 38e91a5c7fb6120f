#pragma once
// The parsed form of a T-SQL batch: expressions, queries and statements.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace sqlsrv::detail {

struct Expr;
struct Select;
struct Stmt;
using ExprP = std::shared_ptr<Expr>;
using SelectP = std::shared_ptr<Select>;
using StmtP = std::shared_ptr<Stmt>;

// A declared type: "varchar" with length 50, "decimal" with 18,2, "nvarchar"
// with max (-2). Names are lower case.
struct TypeSpec {
  QString name;
  int length = -1;  // -1 none given, -2 max
  int scale = -1;
  bool isText() const;
  bool isUnicode() const;
  bool isDate() const;
  bool isInteger() const;
  bool isNumeric() const;  // any number kind
  bool isBinary() const;
  bool isBit() const { return name == QLatin1String("bit"); }
  // The text as SQL Server writes it: varchar(50), decimal(18,2), nvarchar(max).
  QString text() const;
  // Characters (or bytes) a value of this type can hold; 0 when unlimited or
  // not a length-bound type.
  int maxLength() const;
};

enum class EK {
  Literal,   // value (invalid QVariant: NULL)
  Column,    // name: [db, schema,] [table,] column
  Star,      // name: qualifier parts (empty for a bare *)
  Var,       // text: "@name"
  Global,    // text: "@@NAME"
  Unary,     // op: "-", "+", "~", "NOT"; args[0]
  Binary,    // op; args[0], args[1]
  Func,      // text: function name upper-cased; args; distinct
  Case,      // caseOperand ? args[0] is the operand; then WHEN/THEN pairs; elseExpr
  Cast,      // args[0], type; style (CONVERT) in args[1] when given
  In,        // args[0] IN (args[1..]) or sub
  Between,   // args[0] BETWEEN args[1] AND args[2]
  Like,      // args[0] LIKE args[1] [ESCAPE args[2]]
  IsNull,    // args[0] IS [NOT] NULL
  Exists,    // EXISTS (sub)
  Subquery,  // (sub)
};

struct Expr {
  EK kind = EK::Literal;
  QVariant value;
  bool unicode = false;  // N'' literal
  QString text;          // operator, function name, variable name
  QStringList name;      // column or star qualifier parts
  QList<ExprP> args;
  bool negated = false;   // NOT IN / NOT LIKE / NOT BETWEEN / IS NOT NULL / NOT EXISTS
  bool distinct = false;  // COUNT(DISTINCT x)
  bool caseOperand = false;
  ExprP elseExpr;
  SelectP sub;
  TypeSpec type;
  // A ranking function's OVER ([PARTITION BY ...] [ORDER BY ...]).
  bool over = false;
  QList<ExprP> partitionBy;
  QList<ExprP> overOrder;
  QList<bool> overDesc;
};

struct TableRef {
  QStringList name;  // [db, schema,] table
  SelectP sub;       // a derived table
  QString alias;
  QString join;  // "" (first or comma), "INNER", "LEFT", "RIGHT", "FULL", "CROSS"
  ExprP on;
};

struct SelectItem {
  ExprP expr;
  QString alias;
  QString assignVar;  // SELECT @v = expr
};

struct OrderItem {
  ExprP expr;
  bool desc = false;
};

struct Select {
  bool distinct = false;
  ExprP top;
  bool topPercent = false;
  bool withTies = false;  // TOP (n) WITH TIES: the rows tied with the last one too
  QList<SelectItem> items;
  QStringList into;  // SELECT ... INTO table
  QList<TableRef> from;
  ExprP where;
  QList<ExprP> groupBy;
  ExprP having;
  QList<OrderItem> orderBy;
  // ORDER BY ... OFFSET n ROWS [FETCH NEXT m ROWS ONLY].
  ExprP offset;
  ExprP fetch;
  // Further members of a UNION / EXCEPT / INTERSECT chain; the ORDER BY of
  // the first member then applies to the whole.
  QList<QPair<QString, SelectP>> compound;
};

struct ColumnDef {
  QString name;
  TypeSpec type;
  bool nullable = true;
  bool notNullGiven = false;
  bool identity = false;
  qint64 seed = 1, increment = 1;
  ExprP defaultExpr;
  bool primaryKey = false;
  bool unique = false;
  QStringList refTable;  // REFERENCES t(col)
  QStringList refColumns;
  QString onDelete, onUpdate;
  ExprP check;  // CHECK (...) written beside the column
};

struct TableConstraint {
  QString name;
  QString kind;  // "PRIMARY KEY", "UNIQUE", "FOREIGN KEY", "CHECK", "DEFAULT"
  QStringList columns;
  QStringList refTable;
  QStringList refColumns;
  QString onDelete, onUpdate;
  ExprP expr;         // CHECK or DEFAULT expression
  QString forColumn;  // DEFAULT ... FOR column
};

struct ProcParam {
  QString name;  // "@x"
  TypeSpec type;
  ExprP defaultExpr;
  bool output = false;
};

struct ExecArg {
  QString name;  // "@x" or empty for positional
  ExprP value;   // null for DEFAULT
  bool output = false;
};

struct SetAssign {
  QStringList column;  // column (possibly qualified) or empty for a variable
  QString var;         // "@v" when assigning a variable
  QString op = QStringLiteral("=");
  ExprP value;
};

enum class SK {
  Select,
  Insert,
  Update,
  Delete,
  CreateTable,
  CreateView,
  CreateProc,
  CreateIndex,
  CreateDatabase,
  Drop,
  AlterTable,
  AlterDatabase,
  Truncate,
  Declare,
  SetVar,
  SetOption,
  If,
  While,
  Block,
  Break,
  Continue,
  Goto,
  Label,
  Return,
  Print,
  Exec,
  ExecString,
  BeginTran,
  Commit,
  Rollback,
  Use,
  Raiserror,
  Backup,
  Restore,
  Dbcc,
  Try,           // body2: the TRY block; catchBody: the CATCH block
  Throw,         // exprs: number, message, state; none: rethrow in CATCH
  SaveTran,      // words: the savepoint name
  DeclareTable,  // target: {"@t"}; columnDefs, constraints
  Noop,
};

// A plain literal of a VALUES list (a number, negative or not, a text or
// NULL) as it is read into a literal expression: its value, its text as
// written (a number's, for its precision and scale) and whether it was N''.
struct LiteralValue {
  QVariant value;
  QString text;
  bool unicode = false;
};

}  // namespace sqlsrv::detail

// (Moved as bytes when a long list of them grows.)
Q_DECLARE_TYPEINFO(sqlsrv::detail::LiteralValue, Q_RELOCATABLE_TYPE);

namespace sqlsrv::detail {

// WITH name [(columns)] AS (query) before a statement.
struct Cte {
  QString name;
  QStringList columns;
  SelectP select;
};

struct Stmt {
  SK kind = SK::Noop;
  int line = 1;
  QString sourceText;  // the statement's own text, for messages and stored definitions

  SelectP select;      // Select, Insert ... SELECT, CreateView
  QStringList target;  // table, view, procedure, index table, database (one part)
  QString targetAlias;
  QStringList columns;       // Insert column list, CreateIndex columns
  QList<QList<ExprP>> rows;  // Insert VALUES
  // Insert VALUES whose values are all plain literals, every row as wide as
  // the first: row after row in one list, with no expression each (a long
  // list of them is a bulk load, and an expression per value cost more than
  // the insert). rows is empty then; valueRows() gives them as expressions.
  QList<LiteralValue> literalValues;
  int literalColumns = 0;
  bool defaultValues = false;
  QList<SetAssign> sets;  // Update SET, SetVar
  QList<TableRef> from;   // Update/Delete FROM
  ExprP where;
  ExprP topExpr;  // UPDATE TOP / DELETE TOP

  QList<ColumnDef> columnDefs;  // CreateTable, AlterTable ADD
  QList<TableConstraint> constraints;
  QStringList dropColumns;   // AlterTable DROP COLUMN
  QString objectType;        // Drop: TABLE, VIEW, PROCEDURE, INDEX, DATABASE
  QList<QStringList> names;  // Drop: the objects
  bool ifExists = false;
  bool unique = false;  // CreateIndex

  QList<ProcParam> params;  // CreateProc, Declare (name/type/default as initial value)
  QString body;             // CreateProc/CreateView: text after AS

  QStringList words;         // SetOption words, Dbcc command, Backup/Restore kind, Begin/Commit names
  ExprP expr;                // If/While condition, Return, Print, SetOption value, ExecString
  QList<ExprP> exprs;        // Raiserror args, Dbcc args
  StmtP thenStmt, elseStmt;  // If/While
  QList<StmtP> body2;        // Block, Try
  QList<StmtP> catchBody;    // Try
  QList<Cte> ctes;           // WITH ... before Select, Insert, Update, Delete
  int maxRecursion = -1;     // OPTION (MAXRECURSION n); -1 when not given
  // OUTPUT inserted.x, deleted.y [INTO @t [(cols)]] of Insert, Update, Delete.
  QList<SelectItem> output;
  QStringList outputInto;
  QStringList outputIntoColumns;
  QString label;        // Goto, Label
  QString returnVar;    // EXEC @rc = proc
  QList<ExecArg> args;  // Exec

  // Backup/Restore
  QList<ExprP> disks;                    // TO DISK = / FROM DISK =
  QList<QPair<QString, ExprP>> options;  // WITH options; MOVE has value "logical|physical" in two exprs
  QList<QPair<ExprP, ExprP>> moves;
  // CREATE DATABASE file specifications (NAME, FILENAME) for data and log
  QList<QPair<QString, ExprP>> dataFile, logFile;
};

// A literal value as the expression the parser reads it into.
ExprP literalExpr(const LiteralValue& v);
// The rows of an INSERT ... VALUES as expressions, however they were kept.
QList<QList<ExprP>> valueRows(const Stmt& s);
// How many rows an INSERT ... VALUES has.
qsizetype valueRowCount(const Stmt& s);

}  // namespace sqlsrv::detail
