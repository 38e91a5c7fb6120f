#pragma once
// The embedded SQL Server stand-in: a folder-based instance whose databases
// are SQLite files, speaking the T-SQL this program sends. Used by the data
// access layer (when no real server driver is configured) and by the
// command-line client stand-in.
//
// It supports what this program sends and refuses anything else with SQL
// Server's syntax-error number (102) and a message naming the statement; it
// is not a general SQL engine.

#include "platform/clock.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace sqlsrv {

// A value: an invalid QVariant is SQL NULL.
using Value = QVariant;

struct Column {
  QString name;
  QMetaType::Type type = QMetaType::QString;  // Int, LongLong, Double, QString, QDateTime, QByteArray, Bool
  int definedSize = 0;                        // characters for text, bytes otherwise
  bool nullable = true;
  bool primaryKey = false;  // part of its table's primary key (when it comes from a table)
  bool identity = false;    // an IDENTITY column
  // Exact numbers (decimal/numeric, money/smallmoney): digits in all and
  // after the point; their values come as doubles already rounded to that
  // scale. precision 0: not an exact number.
  int precision = 0;
  int scale = 0;
  bool money = false;
};

struct ResultSet {
  QList<Column> columns;
  QList<QList<Value>> rows;
};

// Error number of a statement stopped by the command time-out (ADO's
// "Query timeout expired").
inline constexpr int kTimeoutError = -2147217871;

struct Error {
  int number = 0;  // SQL Server native number: 102, 208, 547, 2627, 2714, 8152, 18456, 4060, ...
  int severity = 16;
  int state = 1;
  int line = 1;
  QString message;
};

struct Param {
  QString name;  // "@x"
  Value value;
  bool output = false;
};

struct BatchResult {
  QList<ResultSet> resultSets;
  // Rows touched by the last INSERT/UPDATE/DELETE of the batch; -1 when none
  // ran. Counted whatever SET NOCOUNT says (the caller decides what to show).
  qint64 rowsAffected = -1;
  QList<Error> errors;   // in the order they were raised
  QStringList messages;  // PRINT and informational messages
  QList<Param> outputs;  // output parameters after the call
  int returnValue = 0;   // RETURN of a called procedure
  // What the batch produced, in the order it happened: a command-line client
  // writes its output from this (messages, result sets and errors as they
  // came, with the row count of every statement that touched rows).
  struct Event {
    enum class Kind { Message, ResultSet, Error, RowsAffected };
    Kind kind = Kind::Message;
    qsizetype index = -1;  // into messages, resultSets or errors; -1 for a result set handed to a sink
    qint64 rows = 0;       // ResultSet and RowsAffected: rows returned or touched
    bool counted = true;   // SET NOCOUNT was OFF when it happened (a client shows the count)
  };
  QList<Event> events;
  bool ok() const { return errors.isEmpty(); }
};

// Receives the result sets of a batch as their rows are read, for a caller
// that keeps rows in its own storage: with a sink, BatchResult::resultSets
// stays empty and every result set of the batch comes here, in order.
class RowSink {
 public:
  // One value of a row. Plain values come as they are stored (texts as the
  // UTF-8 bytes of the database, valid until the next call); anything else
  // comes as a QVariant in `other`. NULL is NULL whatever the column type.
  struct Cell {
    enum Kind : int { Null, Bool, Int, LongLong, Double, Utf8, Other };
    Kind kind = Null;
    int size = 0;  // Utf8: bytes
    union {
      qint64 i;               // Bool (0/1), Int, LongLong
      double d;               // Double
      const char* text;       // Utf8
      const QVariant* other;  // Other
    };
    Cell() : i(0) {}
  };

  virtual ~RowSink() = default;
  // A result set starts; `columns` may still change until end() (a column of
  // unknown kind takes the type of its first value; text sizes are known at
  // the end).
  virtual void begin(const QList<Column>& columns) = 0;
  virtual void row(const Cell* cells, int count) = 0;
  // The result set is complete with these (final) columns.
  virtual void end(const QList<Column>& columns) = 0;
  // The statement failed after begin(): forget the result set.
  virtual void discard() = 0;
};

struct InstanceSettings {
  QString folder;  // created on first use
  QString productVersion = QStringLiteral("15.0.2000.5");
  QString edition = QStringLiteral("Developer Edition (64-bit)");
  QString machineName;  // empty: the upper-case short host name
  QString saPassword;   // password of the "sa" login created with the instance
  // Default language of the logins: "Spanish" (day-first dates, Monday as the
  // first day of the week, Spanish messages) or "us_english".
  QString language = QStringLiteral("Spanish");
  // The clock GETDATE(), backup and job times read; null: the program's
  // clock (plat::clock()), so a test that moves that clock moves the server's.
  plat::Clock* clock = nullptr;
};

class Session;

class Instance {
 public:
  // The instance in the folder of the settings (an empty folder means
  // defaultFolder()), created on first use with master, tempdb, model and
  // msdb and the "sa" login. One object per folder per process. Null when the
  // folder cannot be made or read; *error then says why. A second open of
  // the same folder returns the object already open (with its settings).
  static std::shared_ptr<Instance> open(const InstanceSettings& settings, QString* error = nullptr);
  // ZQ_SQLSERVER_DIR, else "<data location>/zq-backup/sqlserver".
  static QString defaultFolder();
  // Whether the folder holds an instance already (its master database).
  static bool existsIn(const QString& folder);

  virtual ~Instance() = default;
  virtual const InstanceSettings& settings() const = 0;
  // SQL authentication; a wrong login or password gives 18456, an unknown
  // database 4060. An empty database means the login's default (master).
  virtual std::unique_ptr<Session> connect(const QString& user, const QString& password, const QString& database,
                                           Error* error) = 0;
  // The database names the catalogue knows.
  virtual QStringList databases() const = 0;
  // The SQLite file of a database ("" when unknown).
  virtual QString databaseFile(const QString& database) const = 0;
};

struct TableInfo {
  QString catalog, schema, name;
  QString type;  // "TABLE" or "VIEW"
};

class Session {
 public:
  virtual ~Session() = default;
  // Runs one batch (one or more statements, no "GO"). Parameters are bound
  // by name (`@x`) as variables of the batch that take the type of their
  // value; output parameters come back in BatchResult::outputs. Stored
  // procedures are called with "EXEC name @p = @x OUTPUT, ..." (or the bare
  // name as the first statement). A syntax error means nothing of the batch
  // runs; errors SQL Server treats as statement-level let the batch go on.
  virtual BatchResult execute(const QString& batch, const QList<Param>& params = {}) = 0;
  // The same, handing the rows of every result set to `sink` (see RowSink).
  virtual BatchResult execute(const QString& batch, const QList<Param>& params, RowSink* sink);
  virtual QString currentDatabase() const = 0;
  virtual QString login() const = 0;
  virtual bool inTransaction() const = 0;
  // False once the session's database file is gone or unreadable: the
  // connection has dropped (the data layer reports it as a lost connection).
  virtual bool isAlive() = 0;
  // The current database's tables and views, and one table's columns. A
  // failure (the file unreadable, the table not found) gives an empty list
  // and, when `error` is given, says why there.
  virtual QList<TableInfo> tables(Error* error = nullptr) = 0;
  virtual QList<Column> columns(const QString& table, Error* error = nullptr) = 0;
  // Statement time-out in seconds (0: none); an over-long statement stops
  // with an error.
  virtual void setCommandTimeout(int seconds) = 0;
};

}  // namespace sqlsrv
