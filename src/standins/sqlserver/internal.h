#pragma once
// Inside of the embedded SQL Server stand-in: the instance with its
// catalogue, the session with its batch interpreter, and the translator of
// T-SQL into SQLite SQL. Not for use outside src/standins/sqlserver.

#include "standins/sqlserver/ast.h"
#include "standins/sqlserver/dbuse.h"
#include "standins/sqlserver/engine.h"
#include "standins/sqlserver/parser.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <functional>
#include <limits>
#include <optional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace sqlsrv::detail {

// The collation of every text column and comparison: case-insensitive,
// trailing blanks ignored (SQL Server's default).
inline constexpr const char* kCollation = "NOCASE_RTRIM";
// The instance's collation as SQL Server names it (what kCollation orders by).
inline constexpr const char* kCollationName = "Modern_Spanish_CI_AS";

// An error raised while a statement runs. abortsBatch: the rest of the batch
// does not run (SQL Server's batch-aborting errors); otherwise only the
// statement fails and @@ERROR carries the number.
struct EngineError {
  int number = 0;
  QString message;
  int severity = 16;
  bool abortsBatch = false;
  int state = 1;
  // Where it was raised, filled in by the first block that sees it (for a
  // CATCH block's ERROR_LINE and ERROR_PROCEDURE): the statement's line,
  // the nesting level and the procedure running there.
  int line = -1;
  int level = -1;
  QString procedure;
};

EngineError makeError(int number, const QString& message, bool abortsBatch = false, int severity = 16);

// The parts of an object's name written as text ("db.dbo.[T]"): empty when
// the text is no name.
QStringList objectNameParts(const QString& nameText);

// Whether an insert failing with this error had its row numbered already
// (a key, check, foreign key or NOT NULL violation): SQL Server's identity
// value is then used up.
bool failedInsertUsesIdentity(int number);

// Whether an identity value lies past `last` in the direction the column
// counts (downwards for a negative increment).
bool identityBeyond(qint64 value, qint64 last, qint64 increment);

// The values an identity column of this type can hold; false when the
// column holds every value SQLite numbers with (bigint).
bool identityLimits(const TypeSpec& type, qint64* lowest, qint64* highest);

// A table's identity counter as kept in its database file.
struct IdentityCounter {
  bool found = false;  // an identity column whose counter is known
  bool rowid = false;  // SQLite's AUTOINCREMENT numbers it (sqlite_sequence)
  qint64 seed = 1;
  qint64 increment = 1;
  qint64 last = 0;  // the last value handed out; seed - increment when none yet
};

// The last-rowid mark an insert starts from: no row of the statement has
// been inserted while SQLite's last rowid still reads it.
inline constexpr qint64 kNoRowid = std::numeric_limits<qint64>::min();

// A message of SQL Server in the session's language (English or Spanish);
// %1.. are filled from args.
QString serverMessage(int number, const QString& language, const QStringList& args);

enum class Hint { Unknown, Text, Int, Float, Date, Binary, Bool };

Hint hintOf(const TypeSpec& t);

struct Variable {
  TypeSpec type;
  QVariant value;  // datetimes are kept as ISO text
};

// How a text becomes a date: as datetime and smalldatetime read it (SET
// DATEFORMAT orders the day and month of a year-first date with separators
// too: "2024-02-03" is 2 March under dmy) or as date and datetime2 read it
// (year first is always year, month, day; the engine's stored values are
// read this way).
enum class DateReading { YearMonthDay, Datetime };
// The reading of a value of kind `from` converted to the date type `to`.
DateReading dateReadingFor(const TypeSpec& to, Hint from);
// The order ("mdy", "ydm", ...) of the three numbers of a date written with
// separators; yearFirst when the first is four digits long.
QString numericDateOrder(const QString& dateFormat, int style, bool yearFirst, DateReading reading);

// Dates and times are plain calendar values, as SQL Server's are: no time
// zone, no daylight-saving change, arithmetic on the calendar alone. Inside
// the engine they are QDateTimes in UTC (so Qt never converts them) and
// they are kept as ISO text "yyyy-MM-dd HH:mm:ss.zzz".
QDateTime civilDateTime(const QDate& date, const QTime& time);
// The value's own fields as ISO text (empty when invalid).
QString isoDateTime(const QDateTime& dt);
// The engine's ISO text as a calendar value; invalid when it is none.
QDateTime parseIsoDateTime(QStringView text);
// A value handed to a caller: the same fields, as a local time where this
// machine's clock has it.
QVariant dateTimeForCaller(const QDateTime& civil);

// The shapes a date and time text is most often written in, read without
// the general parser: "yyyy-mm-dd[ hh:mm[:ss[.f[f[f]]]]]" and
// "yyyymmdd[ hh:mm[:ss[.f[f[f]]]]]" (dayFirst: the first form's day and
// month in DATEFORMAT's ydm order). The value as the engine keeps it
// ("yyyy-mm-dd hh:mm:ss.fff", 23 characters) goes to out. False for any
// other shape and for a value that is no date or time of the calendar's
// range: the general reading then decides (and names the error).
bool plainDateTimeText(const char* text, qsizetype size, bool dayFirst, char* out);

// Value conversions with SQL Server's rules. Throw EngineError on failure.
QVariant toDateTimeText(const QVariant& v, const QString& dateFormat, int style = -1,
                        DateReading reading = DateReading::YearMonthDay);  // ISO text or null
// The range of an integer type (int, integer, bigint, smallint, tinyint);
// false, with int's range, for any other type.
bool integerRange(const TypeSpec& t, qint64* lo, qint64* hi);
QVariant convertValue(const QVariant& v, const TypeSpec& to, int style, const QString& dateFormat, bool storing,
                      const QString& column = QString(), Hint from = Hint::Unknown);
QString valueText(const QVariant& v);

// The language whose month names the date-to-text conversions of the running
// batch use, and the conversions' messages (the session's, while a batch
// runs on this thread).
class LanguageScope {
 public:
  explicit LanguageScope(const QString* language);
  ~LanguageScope();
  static bool spanish();

 private:
  const QString* saved_;
};

struct DatabaseInfo {
  QString name;
  int dbid = 0;
  QString dataLogical, dataFile, logLogical, logFile;
  QString created;
  QString recovery = QStringLiteral("FULL");
};

class InstanceImpl;

// A table reference resolved for SQLite.
struct TableTarget {
  QString sql;       // "d1"."T" or temp."#x" or temp."__zq_sysfiles_d1"
  QString schema;    // SQLite schema alias
  QString table;     // table name in that schema
  QString database;  // SQL Server database name
  QString display;   // name for messages
  bool system = false;
};

struct ColumnInfo {
  QString name;
  TypeSpec type;
  bool notNull = false;
  bool identity = false;
  bool primaryKey = false;
  // An int primary key kept as SQLite's row id: SQLite would number a NULL
  // stored there, so the value is checked before it is stored.
  bool rowidKey = false;
  QString defaultSql;
  // A view's expression, or a column marked as holding long values: its
  // decimal and money values may be longer than a double carries.
  bool computed = false;
};

class SessionImpl;

// The rows of a VALUES list of literals as zq_rows (valuerows.cpp) gives
// them to SQLite: each row's values in turn, and each value's hint.
struct ValueRows {
  int columns = 0;
  QVariantList values;
  QList<Hint> hints;
  qsizetype count() const { return columns > 0 ? values.size() / columns : 0; }
};
// The most values a row of zq_rows carries (wider rows take the general
// way: every column is declared each time a session first reads it).
constexpr int kValueRowsMaxColumns = 128;
void registerValueRows(sqlite3* db);
// `rows` bound as parameter `index`, for zq_rows(?index) to read while the
// statement runs.
void bindValueRows(sqlite3_stmt* st, int index, const ValueRows* rows);

// Translates parsed statements to SQLite SQL for one session.
class Translator {
 public:
  explicit Translator(SessionImpl* session, bool inView = false) : s_(session), inView_(inView) {}

  struct Out {
    QString sql;
    Hint hint = Hint::Unknown;
    TypeSpec type;  // when known (column of a table, CAST target, variable)
    // A decimal literal with more digits than its double carries: its exact
    // text as a SQL string, used where it becomes an exact number (exact
    // arithmetic, CAST to decimal or money, a stored decimal or money), so
    // there it is computed exactly or refused, never altered.
    QString exactSql;
    // A column of a table or view: its decimal and money values are what
    // SQLite carries (never longer than a double holds), so SQLite's own
    // comparison and order are exact for them and an index can serve them.
    bool stored = false;
  };

  Out expr(const ExprP& e);
  // A literal as the value bound in place of the SQL expr writes for it:
  // SQLite reads that SQL as this value, with this hint. False for what is
  // not a literal, or a literal best left written out.
  static bool literalBinding(const LiteralValue& e, QVariant* value, Hint* hint);
  // A whole SELECT; itemHints receives one entry per result column when known
  // (star items expand to Unknown).
  QString select(const SelectP& q, QList<Out>* items = nullptr);
  // The names bound as ?1..?n, in order: variable names or @@globals.
  const QStringList& binds() const { return binds_; }

  // Columns of the tables in the FROM scope being translated.
  struct ScopeTable {
    QString alias;  // lower case
    TableTarget target;
    QList<ColumnInfo> columns;
    QList<Out> subColumns;
    QStringList subNames;
  };
  QString fromClause(const QList<TableRef>& from, QList<ScopeTable>* scope);
  void pushScope(const QList<ScopeTable>& s) { scopes_.append(s); }

 private:
  SessionImpl* s_;
  bool inView_;
  QStringList binds_;
  QList<QList<ScopeTable>> scopes_;
  // The types the next selectCore converts its items to (a compound's
  // column types); empty: as they come.
  QList<TypeSpec> itemTypes_;

  QString bind(const QString& name);
  QString comparison(const QString& op, const ExprP& a, const ExprP& b);
  Out func(const ExprP& e);
  Out column(const ExprP& e);
  // One kind of expression each, as expr dispatches them.
  Out literal(const ExprP& e);
  Out variable(const ExprP& e);
  Out global(const ExprP& e);
  Out unary(const ExprP& e);
  Out binary(const ExprP& e);
  Out caseWhen(const ExprP& e);
  Out cast(const ExprP& e);
  Out inList(const ExprP& e);
  Out between(const ExprP& e);
  Out like(const ExprP& e);
  Out subquery(const ExprP& e);
  // The families of function calls, as func dispatches them; the bool ones
  // fill `out` and say whether the call was theirs.
  bool sessionState(const QString& f, Out* out);
  Out ranking(const ExprP& e, const QList<Out>& a);
  Out aggregateCall(const ExprP& e, const QList<Out>& a);
  bool conditional(const ExprP& e, QList<Out>& a, Out* out);
  bool exactMath(const ExprP& e, const QList<Out>& a, Out* out);
  Out builtin(const ExprP& e, QList<Out>& a);
  QString selectCore(const SelectP& q, QList<Out>* items, bool wrapLimit);
  bool findColumn(const QStringList& name, ColumnInfo* info, bool* stored = nullptr) const;
  QString exactComparison(const QString& op, const Out& l, const Out& r);
};

struct Frame {
  QHash<QString, Variable> vars;  // key: lower-case name with "@"
  int nestLevel = 0;
  QString procName;
  qint64 scopeIdentity = 0;  // the identity this scope (batch, procedure) inserted last
  // Table variables declared in this scope: lower "@name" -> the temp table
  // that holds their rows.
  QHash<QString, QString> tableVars;
};

// Hands a result set already built to a sink (begin, rows, end).
void feedSink(RowSink* sink, const ResultSet& rs);

class SessionImpl : public Session {
 public:
  SessionImpl(std::shared_ptr<InstanceImpl> instance, const QString& login);
  ~SessionImpl() override;

  bool open(const QString& database, Error* error);

  BatchResult execute(const QString& batch, const QList<Param>& params) override;
  BatchResult execute(const QString& batch, const QList<Param>& params, RowSink* sink) override;
  QString currentDatabase() const override { return current_; }
  QString login() const override { return login_; }
  bool inTransaction() const override { return tranCount_ > 0; }
  bool isAlive() override;
  QList<TableInfo> tables(Error* error) override;
  QList<Column> columns(const QString& table, Error* error) override;
  void setCommandTimeout(int seconds) override { timeoutSeconds_ = seconds; }

  // ---- used by the translator, the functions and the system procedures
  InstanceImpl& instance() { return *instance_; }
  sqlite3* db() const { return db_; }
  QString aliasFor(const QString& database);  // attaches on demand
  TableTarget resolveTable(const QStringList& name, bool forWrite = false);
  QList<ColumnInfo> tableColumns(const TableTarget& t);
  Variable* variable(const QString& name);
  QVariant globalValue(const QString& name);
  const QString& dateFormat() const { return dateFormat_; }
  int dateFirst() const { return dateFirst_; }
  const QString& language() const { return language_; }
  // SCOPE_IDENTITY(): the running scope's last identity, not a called procedure's.
  qint64 lastIdentity() const { return frames_.isEmpty() ? 0 : frames_.last().scopeIdentity; }
  QVariant objectId(const QString& name, const QString& type);
  // IDENT_CURRENT(): the last identity value handed out for the table by
  // any session, the seed when none was yet; null for a table without an
  // identity or no table.
  QVariant identCurrent(const QString& name);
  QVariant serverProperty(const QString& name);
  void raise(int number, const QString& message, bool abortsBatch = false, int severity = 16);

  // Runs SQLite SQL with bound values; rows come back when wanted.
  // With a sink, the rows go to it instead of Rows::rows (count still says
  // how many there were).
  struct Rows {
    QList<Column> columns;
    QList<QList<Value>> rows;
    qint64 count = 0;
    qint64 changes = 0;
  };
  Rows runSql(const QString& sql, const QVariantList& values = {}, bool wantRows = true,
              const QList<Translator::Out>& hints = {}, RowSink* sink = nullptr);
  // A statement runSql has done with: reset and kept for its next run.
  void giveBack(const QByteArray& sql, sqlite3_stmt* st);
  // Runs one T-SQL batch text inside this session as a nested call (stored
  // procedures, dynamic SQL). Errors go to the current result.
  void runNested(const QList<StmtP>& statements, Frame frame, int* returnValue);
  BatchResult& result() { return *result_; }
  Frame& frame() { return frames_.last(); }
  // What the running batch produces, recorded in BatchResult in order.
  void addResultSet(ResultSet rs);
  void addMessage(const QString& m);
  void addError(const Error& e);
  // An error raised inside a SQLite function call: the statement that runs
  // it fails with this error (number, severity, state and text as raised).
  void setPendingError(const EngineError& e) { pendingError_ = e; }
  int nestLevel() const { return static_cast<int>(frames_.size()) - 1; }
  void checkTime();

 private:
  friend class Translator;
  std::shared_ptr<InstanceImpl> instance_;
  QString login_;
  QString current_;
  sqlite3* db_ = nullptr;
  QHash<QString, QString> aliases_;  // lower database name -> schema alias
  // The catalogue row of each database as it was attached (same keys as
  // aliases_): what the session reads is that file, so statements need not
  // ask the catalogue again.
  QHash<QString, DatabaseInfo> attached_;
  const DatabaseInfo* attachedInfo(const QString& database) const;
  int aliasCounter_ = 0;
  // Where this session's backups write their history into msdb (see
  // historySession).
  std::unique_ptr<SessionImpl> history_;
  QHash<QString, QList<ColumnInfo>> columnCache_;
  // The INSERT of rows of literals read from zq_rows, by table, columns and
  // language: a script's many statements into one table share it. Kept as
  // long as the columns are (cleared with columnCache_).
  QHash<QString, QString> literalInsertSql_;
  // Statements compiled by runSql, kept by their SQL text for the next run
  // (SQLite compiles a kept one again by itself after a schema change).
  // A statement being run is out of the cache, so nested runs never share.
  static constexpr int kKeptStatements = 64;
  QHash<QByteArray, sqlite3_stmt*> statements_;
  sqlite3_stmt* takeStatement(const QByteArray& sql);
  void dropStatements();
  // Batches parsed, by their text (short ones only).
  static constexpr int kKeptBatches = 32;
  static constexpr int kKeptBatchChars = 4096;
  QHash<QString, ParseOutcome> parsed_;
  ParseOutcome parsed(const QString& batch);
  QList<Frame> frames_;
  BatchResult* result_ = nullptr;
  RowSink* sink_ = nullptr;  // where result sets go, when the caller gave one
  int tranCount_ = 0;
  qint64 identity_ = 0;
  qint64 rowCount_ = 0;
  int lastError_ = 0;
  bool nocount_ = false;
  QString dateFormat_;
  int dateFirst_ = 7;
  QString language_;
  QString identityInsert_;  // lower "alias.table" with IDENTITY_INSERT ON
  int timeoutSeconds_ = 0;
  QElapsedTimer clock_;
  qint64 steps_ = 0;
  bool timedOut_ = false;
  DatabaseUse use_;  // the shared lock on the current database (see dbuse.h)
  std::optional<EngineError> pendingError_;
  // SET LOCK_TIMEOUT: how long a statement waits for another session's lock
  // (milliseconds; -1 waits as long as it takes, SQL Server's default).
  int lockTimeoutMs_ = -1;
  QElapsedTimer lockClock_;

 public:
  // Called by SQLite while another connection holds a lock: true to wait
  // again (up to the lock time-out and the command time-out).
  bool waitForLock(int attempt);

 private:
  // The error of a failed SQLite call on this connection: a pending error
  // raised inside a T-SQL function, else SQLite's failure as SQL Server's.
  EngineError failure(int code);

  void setLanguage(const QString& language);
  void attach(const QString& database, const QString& alias);
  void reindexOldCollation(const QString& alias);
  void createSystemViews(const DatabaseInfo& info, const QString& alias);
  void clearCaches() {
    columnCache_.clear();
    literalInsertSql_.clear();
    longMarks_.clear();
  }
  // The decimal and money columns of a database marked as holding values
  // longer than a double ("table\ncolumn", lower case), read again only
  // when another connection changed the database since (its data version).
  struct LongMarks {
    unsigned version = 0;
    bool exists = false;
    QSet<QString> columns;
  };
  QHash<QString, LongMarks> longMarks_;
  const LongMarks& longMarks(const QString& schema);
  // The table that marks decimal and money columns holding values longer
  // than a double (kept as their digits), made in a database before a
  // statement can store into such a column there.
  void ensureLongValueMarks(const QString& schema);
  // Columns whose default (just declared) is longer than a double: marked
  // once their table exists.
  QStringList longDefaults_;
  void markLongDefaults(const TableTarget& t);

  // interpreter
  struct Instr {
    // Try: a TRY block starts at the next instruction; target is where its
    // CATCH block starts and end where that block ends.
    enum Op { Run, Jump, JumpIfFalse, Try } op = Run;
    StmtP stmt;
    ExprP cond;
    int target = -1;
    int end = -1;
  };
  // The error a CATCH block handles (ERROR_NUMBER() and the others).
  struct CaughtError {
    int number = 0;
    int severity = 16;
    int state = 1;
    int line = 1;
    QString message;
    QString procedure;
  };
  const CaughtError* errorNow_ = nullptr;  // null outside CATCH blocks
  int tryDepth_ = 0;                       // TRY blocks of callers around the statement running
  bool xactAbort_ = false;
  // The open transaction cannot commit (an error in TRY under XACT_ABORT):
  // it can only be rolled back.
  bool doomed_ = false;
  QString tranName_;          // BEGIN TRAN name of the outermost transaction
  QStringList savepoints_;    // SAVE TRAN names, oldest first
  qint64 rowcountLimit_ = 0;  // SET ROWCOUNT; 0: none
  bool rowLimitOn_ = false;   // the running statement's rows are being counted
  // Rows the next runSql reads at most (SET ROWCOUNT on a query); 0: all.
  qint64 rowCap_ = 0;
  // INSERT, UPDATE or DELETE touching at most SET ROWCOUNT rows.
  void runLimited(const StmtP& s, int* returnValue, bool* returned);
  TableTarget dmlTarget(const StmtP& s);
  // Table variables of the batch (temp tables dropped when it ends) and the
  // common table expressions of the running statement (lower name -> temp table).
  QStringList tableVarTables_;
  int tempCounter_ = 0;
  QHash<QString, QString> ctes_;
  void declareTable(const StmtP& s);
  void dropTableVars();
  // Runs a statement whose WITH clause names common table expressions.
  void runWithCtes(const StmtP& s, int* returnValue, bool* returned);
  void materializeCte(const Cte& c, int maxRecursion, QStringList* made);
  SelectP namedCteAnchor(const Cte& c, const SelectP& anchor, QStringList* starNames);
  void checkRecursiveTexts(const Cte& c, const QList<QPair<QString, SelectP>>& recursive, const QString& table);
  // The UPDATE or DELETE of a common table expression made one of its base table.
  StmtP throughCte(const StmtP& s, const Cte& c, int maxRecursion, QStringList* made);
  // Runs INSERT, UPDATE or DELETE with an OUTPUT clause.
  void runWithOutput(const StmtP& s);
  void runOutputSteps(const StmtP& s);
  void saveTran(const StmtP& s);
  void rollbackTo(const QString& name);
  // Table variables keep their rows through a rollback: read before, written back after.
  struct KeptTable {
    QString table;
    QStringList ddl;
    QList<QList<sqlite3_value*>> rows;
  };
  QList<KeptTable> keepTableVars();
  void restoreTableVars(QList<KeptTable>& kept);
  QVariant errorValue(const QString& what);
  QList<Instr> compile(const QList<StmtP>& statements);
  void compileInto(const StmtP& s, QList<Instr>* out, QHash<QString, int>* labels, QList<QPair<int, QString>>* gotos,
                   QList<int>* breaks, QList<int>* continues, QList<ProcParam>* declares);
  // Returns false when the batch (or procedure) must stop; *returned set by RETURN.
  bool runProgram(const QList<Instr>& program, int* returnValue);
  void runStatement(const StmtP& s, int* returnValue, bool* returned);
  bool condition(const ExprP& e);
  QVariant scalar(const ExprP& e, Hint* hint = nullptr);
  QVariantList bindValues(const QStringList& names);
  void assign(const QString& var, const QVariant& value, Hint hint = Hint::Unknown);

  void doSelect(const StmtP& s);
  // SELECT ... INTO: the new table's columns named by `names` when given
  // (as many as the query's), else by the query's own; at most `rowCap`
  // rows go in when it is above 0 (SET ROWCOUNT).
  void doSelectInto(const StmtP& s, const QStringList& names = {}, qint64 rowCap = 0);
  // The names of a query's columns as it gives them (empty for a column
  // without one), its stars expanded.
  QStringList queryColumnNames(const SelectP& q);
  void doInsert(const StmtP& s);
  void doUpdate(const StmtP& s);
  void doDelete(const StmtP& s);
  void doCreateTable(const StmtP& s);
  void doCreateView(const StmtP& s);
  void doCreateProc(const StmtP& s);
  void doCreateIndex(const StmtP& s);
  void doDrop(const StmtP& s);
  void doAlterTable(const StmtP& s);
  void doTruncate(const StmtP& s);
  void doDeclare(const StmtP& s);
  void doSetVar(const StmtP& s);
  void doExecString(const StmtP& s);
  void doRollback(const StmtP& s);
  void doThrow(const StmtP& s);
  void doSetOption(const StmtP& s);
  void doUse(const StmtP& s);
  void doRaiserror(const StmtP& s);
  void doDbcc(const StmtP& s);
  void doCreateDatabase(const StmtP& s);
  void doAlterDatabase(const StmtP& s);
  void doBackup(const StmtP& s);
  void doRestore(const StmtP& s);
  void beginTran();
  void commitTran();
  void rollbackTran();
  void afterChange(qint64 changes);
  void noteIdentity(const TableTarget& t);
  // Identity values are not transactional in SQL Server: what an insert
  // handed out stays used when its transaction rolls back or the statement
  // fails. handedOut_ holds, by SQLite schema and table, the furthest
  // counter the open transaction reached; keepHandedOut() writes them back
  // into the counters after the rollback.
  QHash<QPair<QString, QString>, qint64> handedOut_;
  void noteHandedOut(const QString& schema, const QString& table, qint64 last, qint64 increment);
  void keepHandedOut();
  // After an insert that failed on a constraint: the counter moves past the
  // rows the statement numbered and the failing row's own value.
  // rowsWritten: how many rows the statement writes, -1 when not known.
  void keepFailedInsertIdentity(const TableTarget& t, qint64 rowsWritten);
  IdentityCounter identityCounter(const QString& schema, const QString& table);
  // SQL Server's 8115 when the counter of `column` (as `counter` has it) has
  // gone past what the column's type holds.
  void checkIdentityRoom(const ColumnInfo& column, const IdentityCounter& counter, qint64 rows);
  // Moves the counter to `value` when that lies past it (never back).
  void advanceIdentity(const QString& schema, const QString& table, qint64 value);
  // TRUNCATE TABLE: the next value is the seed again.
  void resetIdentity(const QString& schema, const QString& table);
  // The triggers that number a column that is not SQLite's rowid.
  void createIdentityNumbering(const QString& schema, const QString& table, const QString& column);
  // A file written by the earlier version: its trigger-numbered columns get
  // their counter, carried on from the furthest value each table holds.
  void upgradeIdentityNumbering(const QString& alias);

  QString columnDefinition(const ColumnDef& c, const QString& tableAlias, bool inAlter, bool* rowidIdentity);
  void ensureInternalTables(const QString& alias);

 public:
  // Stored procedures.
  void callProcedure(const StmtP& exec);
  QVariant evaluate(const ExprP& e) { return scalar(e); }
  void setVariable(const QString& name, const QVariant& value) { assign(name, value); }
  void setCurrentDatabase(const QString& name) {
    current_ = name;
    clearCaches();
  }
  void popFrame() { frames_.removeLast(); }
  bool hasTableInDb(const QString& alias, const QString& table);
  void ensureInternal(const QString& alias) { ensureInternalTables(alias); }
  void invalidateColumns() { clearCaches(); }
  // Detaches a database this session attached (a restore replaces its file).
  void forgetDatabase(const QString& database);
  // The session this one's backups write msdb's history with, kept from
  // one backup to the next: its commit then finds msdb's log open and
  // flushes the log alone (a log newly opened is flushed with its folder
  // the first time). Null when msdb cannot be opened.
  SessionImpl* historySession();
};

class InstanceImpl : public Instance, public std::enable_shared_from_this<InstanceImpl> {
 public:
  explicit InstanceImpl(const InstanceSettings& settings);
  ~InstanceImpl() override;
  bool init(QString* error);

  const InstanceSettings& settings() const override { return settings_; }
  // Local date and time by the instance's clock.
  QDateTime now() const { return settings_.clock ? settings_.clock->now() : plat::now(); }
  std::unique_ptr<Session> connect(const QString& user, const QString& password, const QString& database,
                                   Error* error) override;
  QStringList databases() const override;
  QString databaseFile(const QString& database) const override;

  // ---- catalogue
  bool findDatabase(const QString& name, DatabaseInfo* info) const;
  QList<DatabaseInfo> allDatabases() const;
  QString masterFile() const;
  QString machineName() const;
  QString folder() const { return settings_.folder; }
  // Runs SQL on the catalogue connection (master attached as main).
  bool catalogExec(const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
  QList<QVariantList> catalogQuery(const QString& sql, const QVariantList& values = {}) const;
  EngineError createDatabase(const QString& name, const QString& dataLogical, const QString& dataFile,
                             const QString& logLogical, const QString& logFile);
  EngineError dropDatabase(const QString& name);
  bool checkPassword(const QString& login, const QString& password) const;
  QString hashPassword(const QString& password) const;
  bool loginExists(const QString& login) const;
  bool isSysadmin(const QString& login) const;
  QMutex& mutex() { return mutex_; }
  // A database found damaged is SUSPECT: nobody opens it again in this
  // process (SQL Server's 926) until it is restored or dropped.
  void markSuspect(const QString& database);
  void clearSuspect(const QString& database);
  bool isSuspect(const QString& database) const;
  void useWriteAheadLog(const QString& database);

 private:
  InstanceSettings settings_;
  sqlite3* catalog_ = nullptr;  // master.mdf
  mutable QMutex mutex_;
  mutable QHash<QString, QByteArray> verified_;  // login -> keyed digest of a verified password
  QByteArray digestKey_;
  QSet<QString> suspect_;  // lower-case names

  bool createSystemDatabases(QString* error);
  QByteArray digest(const QString& login, const QString& password) const;
};

// Registers the T-SQL functions and the collation on a connection.
void registerFunctions(sqlite3* db, SessionImpl* session);
void registerCollation(sqlite3* db);
// The collation's comparison of two UTF-8 texts (<0, 0, >0).
int collateTexts(const char* a, int na, const char* b, int nb);
// The collation's order of two characters (LIKE's sets and ranges): <0, 0, >0.
int collateChars(QChar a, QChar b);

// Turns a SQLite failure (its extended result code and message) into a SQL
// Server error.
EngineError mapSqliteError(int extendedCode, const QString& message, const QString& language);

// Whether a database file is damaged: empty, not a database, or shorter
// than its header says (a file cut short). Empty when sound; otherwise the
// property SQL Server's error 5172 names ("FILE SIZE", "PageAudit").
QString fileDamage(const QString& file);

// Default T-SQL scripts that set up the msdb tables.
QString msdbSetupScript();

}  // namespace sqlsrv::detail
