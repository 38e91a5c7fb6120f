#pragma once
// The program's data-access objects, shaped like ADO: a connection opened from
// an ADO connection string, static client-side recordsets, commands with
// parameters, the provider error collection and schema rowsets.
//
// Providers behind it:
//  - the embedded SQL Server stand-in (sqlsrv::Instance) when no real server
//    driver is configured;
//  - a real SQL Server through ODBC when ZQ_SQLSERVER_ODBC_DRIVER (a driver
//    name such as "FreeTDS") or ZQ_ODBC_DSN (a data source) is set, or the
//    installation settings that they override ("Servidor/DriverODBC",
//    "Servidor/OrigenODBC", platform/instalacion.h);
//  - any ODBC data source named by the string itself ("DSN=..." or
//    "Driver=..."), and Oracle / Jet strings through the data sources named
//    by ZQ_ORACLE_DSN / ZQ_JET_DSN.
//
// Errors. ADO raises errors; here every operation that can fail returns a
// result the caller can test (bool, or a Recordset whose State() tells) and
// leaves the raised error in lastError() of the object it was called on:
// number, description and source as VB's Err object would hold them
// (ADO numbers 3021, 3219, 3251, 3265, 3704, 3705, 3709, ... or the
// provider's HRESULT such as -2147217900 / -2147467259). A successful call
// clears lastError(). Errors the provider reports are also listed, with
// SQL state and native number, in Connection::Errors(), which every
// statement on the connection clears first (so it is empty after a
// successful statement). Informational messages of a statement (PRINT and
// the like) are listed there too, with number 0, after any errors.
//
// Values are QVariants. SQL NULL is ado::Null() (a QVariant holding
// nullptr); an unassigned value is Empty (an invalid QVariant). A QString
// value, even a null QString, is never Null. Use isNull()/isEmpty() below.
//
// Objects have reference semantics like ADO's: copying a Connection,
// Recordset, Command or Parameter copies a handle to the same object.
// Objects are not thread-safe; use them on one thread.
//
// Passwords never appear in error texts: connection strings quoted in errors
// have their password values masked (maskPassword()).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

#include "platform/vberror.h"

namespace ado {

// ---- enumerations (ADO's numbers) ----------------------------------------

enum ObjectState { adStateClosed = 0, adStateOpen = 1 };

enum CursorType { adOpenUnspecified = -1, adOpenForwardOnly = 0, adOpenKeyset = 1, adOpenDynamic = 2, adOpenStatic = 3 };

enum LockType {
  adLockUnspecified = -1,
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4
};

enum CursorLocation { adUseServer = 2, adUseClient = 3 };

enum CommandType {
  adCmdUnspecified = -1,
  adCmdText = 1,
  adCmdTable = 2,
  adCmdStoredProc = 4,
  adCmdUnknown = 8,
  adCmdTableDirect = 512
};

enum ExecuteOption { adExecuteNoRecords = 0x80 };

enum ParameterDirection {
  adParamUnknown = 0,
  adParamInput = 1,
  adParamOutput = 2,
  adParamInputOutput = 3,
  adParamReturnValue = 4
};

enum Schema { adSchemaColumns = 4, adSchemaTables = 20 };

enum EditMode { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2 };

enum Position { adPosUnknown = -1, adPosBOF = -2, adPosEOF = -3 };

enum DataType {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBSTR = 8,
  adBoolean = 11,
  adVariant = 12,
  adDecimal = 14,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adBigInt = 20,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205
};

// Error numbers (lastError().number and Error::Number).
enum ErrorNumber : long {
  adErrInvalidArgument = 3001,
  adErrNoCurrentRecord = 3021,
  adErrIllegalOperation = 3219,     // "Operation is not allowed in this context."
  adErrFeatureNotAvailable = 3251,  // recordset not updatable
  adErrItemNotFound = 3265,
  adErrDataConversion = 3421,
  adErrObjectClosed = 3704,
  adErrObjectOpen = 3705,
  adErrProviderNotFound = 3706,
  adErrInvalidConnection = 3709,
  kErrUnspecified = -2147467259,   // 0x80004005, unspecified provider failure / lost connection
  kErrNoConnection = -2147221503,  // 0x80040001, vbObjectError + 1 (raised by the data class)
  kErrInCommand = -2147217900,     // 0x80040E14, the server refused the statement
  kErrIntegrity = -2147217873,     // 0x80040E2F, duplicate key / constraint
  kErrNoTable = -2147217865,       // 0x80040E37, object does not exist
  kErrRowNotFound = -2147217864,   // 0x80040E38, row cannot be located for updating
  kErrTimeout = -2147217871,       // 0x80040E31, query time-out expired
  kErrLoginFailed = -2147217843,   // 0x80040E4D, login failed
  kErrNoTransaction = -2147168242  // 0x8004D00E, no transaction is active
};

// ---- values ----------------------------------------------------------------

QVariant Null();
inline QVariant Empty() { return QVariant(); }
// True for ado::Null() and for typed null values other than texts.
bool isNull(const QVariant& v);
inline bool isEmpty(const QVariant& v) { return !v.isValid(); }

// ---- errors ----------------------------------------------------------------

struct Error {
  long Number = 0;       // ADO/OLE DB number (HRESULT for provider errors, 0 for messages)
  long NativeError = 0;  // SQL Server's number: 208, 547, 2627, 2714, 8152, 11, 18456, ...
  QString SQLState;      // five characters ("42S02", "23000", "08S01", "01000", ...)
  QString Description;
  QString Source;
};

class Errors {
 public:
  int Count() const { return int(list_.size()); }
  // Item(i) for 0 <= i < Count(); outside that range an empty Error.
  const Error& Item(int index) const;
  const Error& operator[](int index) const { return Item(index); }
  void Clear() { list_.clear(); }
  const QList<Error>& list() const { return list_; }

  // Used by the layer.
  void set(QList<Error> errors) { list_ = std::move(errors); }
  void append(const Error& e) { list_.append(e); }

 private:
  QList<Error> list_;
};

// ---- connection --------------------------------------------------------------

class Recordset;
class Command;
namespace detail {
struct ConnectionData;
struct RecordsetData;
struct CommandData;
struct ParameterData;
}  // namespace detail

class Connection {
 public:
  Connection();  // closed

  // Opens from an ADO connection string (the ConnectionString property when
  // the argument is empty). A user or password given here overrides UId/Pwd
  // of the string. Fails with 3705 when already open; a provider failure
  // fills Errors() and sets lastError() to the first provider error.
  bool Open(const QString& connectionString = QString(), const QString& user = QString(),
            const QString& password = QString(), long options = -1);
  // Closes; 3704 when already closed. An open transaction is rolled back.
  bool Close();
  int State() const;  // adStateClosed / adStateOpen

  // Runs one command text (statements, or a batch). Options may carry
  // adCmdText/adCmdTable/adCmdStoredProc and adExecuteNoRecords. Returns the
  // first result set as an open static recordset, or a closed recordset
  // when the command returns none or fails (test lastError()).
  // recordsAffected receives the rows touched by the last INSERT/UPDATE/DELETE
  // (-1 when none ran).
  Recordset Execute(const QString& commandText, long* recordsAffected = nullptr, long options = -1);

  // Transactions. BeginTrans returns the nesting level (1) or -1 on failure.
  long BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();

  // Schema rowsets as open static recordsets (closed on failure).
  // adSchemaTables: criteria {catalog, schema, table, type}; columns
  //   TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE ("TABLE"/"VIEW").
  //   Tables of every owner are listed.
  // adSchemaColumns: criteria {catalog, schema, table, column}; columns
  //   TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION,
  //   IS_NULLABLE, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH.
  // A criterion that is Empty, Null or an empty text restricts nothing;
  // names compare without regard to case.
  Recordset OpenSchema(int schema, const QVariantList& criteria = QVariantList());

  QString ConnectionString() const;  // as given (password included; never logged)
  void setConnectionString(const QString& s);
  int ConnectionTimeout() const;  // seconds, default 15 ("Connect Timeout=" of the string wins)
  void setConnectionTimeout(int seconds);
  int CommandTimeout() const;  // seconds, default 30; 0 means no limit
  void setCommandTimeout(int seconds);
  int CursorLocation() const;  // kept for callers; recordsets are always client-side
  void setCursorLocation(int location);
  QString DefaultDatabase() const;  // the current database of the open connection
  bool setDefaultDatabase(const QString& database);
  QString Provider() const;  // the Provider keyword of the string ("MSDASQL" when none)
  void setProvider(const QString& provider);
  // Which back end serves the open connection: "embedded", "odbc", or "" when closed.
  QString backend() const;

  ado::Errors& Errors();
  const ado::Errors& Errors() const;
  const plat::VbError& lastError() const;

  bool isSameAs(const Connection& other) const { return d_ == other.d_; }
  std::shared_ptr<detail::ConnectionData> data() const { return d_; }

 private:
  std::shared_ptr<detail::ConnectionData> d_;
};

// ---- recordset -----------------------------------------------------------------

class Field {
 public:
  Field() = default;
  bool exists() const { return rs_ != nullptr && index_ >= 0; }
  QString Name() const;
  // The value in the current record. Outside a record (BOF/EOF, deleted) or
  // for a missing field: Empty, with lastError() of the recordset set.
  QVariant Value() const;
  // Assigns the value in the current record (updatable recordsets only);
  // starts an edit when none is pending.
  bool setValue(const QVariant& value) const;
  int Type() const;          // DataType
  long DefinedSize() const;  // characters for texts, bytes otherwise
  // adNumeric / adCurrency: digits in all and after the point (0 otherwise).
  int Precision() const;
  int NumericScale() const;
  long ActualSize() const;  // length of the current value (-1 for Null)
  bool Nullable() const;

 private:
  friend class Recordset;
  friend class Fields;
  Field(detail::RecordsetData* rs, int index) : rs_(rs), index_(index) {}
  detail::RecordsetData* rs_ = nullptr;
  int index_ = -1;
};

class Fields {
 public:
  int Count() const;
  Field Item(int index) const;
  Field Item(const QString& name) const;  // without regard to case
  Field operator[](int index) const { return Item(index); }
  Field operator[](const QString& name) const { return Item(name); }

 private:
  friend class Recordset;
  explicit Fields(detail::RecordsetData* rs) : rs_(rs) {}
  detail::RecordsetData* rs_;
};

class Recordset {
 public:
  Recordset();  // closed

  // Opens the rows of a statement (or of a table with adCmdTable) on an open
  // connection, fetching them all: a static client-side cursor whatever the
  // cursor type asked. lockType adLockPessimistic/Optimistic/BatchOptimistic
  // makes it updatable (single-table SELECT only). 3705 when already open;
  // 3709 when the connection is not open. A statement that returns no rows
  // set leaves the recordset closed without an error.
  bool Open(const QString& source, const Connection& connection, int cursorType = adOpenForwardOnly,
            int lockType = adLockReadOnly, long options = -1);
  // 3704 when closed; 3219 while an edit is pending (CancelUpdate first).
  bool Close();
  int State() const;

  bool Eof() const;  // ADO's EOF (named so because EOF is a C macro)
  bool Bof() const;
  long RecordCount() const;       // -1 (and 3704) when closed
  long AbsolutePosition() const;  // 1-based; adPosBOF / adPosEOF when outside
  bool setAbsolutePosition(long position);
  int CursorType() const;  // adOpenStatic
  int LockType() const;
  int EditMode() const;

  bool MoveFirst();
  bool MoveLast();
  bool MoveNext();      // 3021 at EOF
  bool MovePrevious();  // 3021 at BOF
  bool Move(long rows);

  ado::Fields Fields() const;
  Field Fields(int index) const;
  Field Fields(const QString& name) const;
  Field operator[](int index) const { return Fields(index); }
  Field operator[](const QString& name) const { return Fields(name); }
  // Shortcut of Fields(name).Value().
  QVariant value(const QString& name) const;
  QVariant value(int index) const;

  // Reads up to `rows` records (all when negative) from the current one, as
  // result[column][row], and moves past them.
  QList<QVariantList> GetRows(long rows = -1);

  // Editing (updatable recordsets). Update writes the pending row to the
  // source table: INSERT for AddNew; UPDATE / DELETE located by the table's
  // primary key, or by all original values when it has none. A row that can
  // no longer be found fails with -2147217864.
  bool AddNew();
  bool Update();
  bool CancelUpdate();
  bool Delete();

  Connection ActiveConnection() const;
  QString Source() const;
  const plat::VbError& lastError() const;

  // Used by the layer: wraps already fetched data (schema rowsets, commands).
  static Recordset fromData(std::shared_ptr<detail::RecordsetData> data);

 private:
  std::shared_ptr<detail::RecordsetData> d_;
};

// ---- commands ------------------------------------------------------------------

class Parameter {
 public:
  Parameter();
  Parameter(const QString& name, int type, int direction, long size, const QVariant& value);
  QString Name() const;
  void setName(const QString& name);
  int Type() const;
  void setType(int type);
  int Direction() const;
  void setDirection(int direction);
  long Size() const;
  void setSize(long size);
  // After Execute, output parameters hold the value the server returned.
  QVariant Value() const;
  void setValue(const QVariant& value);

  std::shared_ptr<detail::ParameterData> data() const { return d_; }

 private:
  std::shared_ptr<detail::ParameterData> d_;
};

class Parameters {
 public:
  int Count() const { return int(list_.size()); }
  void Append(const Parameter& p) { list_.append(p); }
  bool Delete(const QString& name);
  void Clear() { list_.clear(); }
  // Item(i) / Item(name) (without regard to case, "@" optional); a missing
  // one gives an unnamed Parameter.
  Parameter Item(int index) const;
  Parameter Item(const QString& name) const;
  Parameter operator[](int index) const { return Item(index); }
  Parameter operator[](const QString& name) const { return Item(name); }
  const QList<Parameter>& list() const { return list_; }

 private:
  QList<Parameter> list_;
};

class Command {
 public:
  Command();

  Connection ActiveConnection() const;
  void setActiveConnection(const Connection& connection);
  QString CommandText() const;
  void setCommandText(const QString& text);
  int CommandType() const;  // default adCmdText... adCmdUnknown treated as text
  void setCommandType(int type);
  int CommandTimeout() const;  // default: the connection's CommandTimeout at Execute
  void setCommandTimeout(int seconds);

  Parameter CreateParameter(const QString& name = QString(), int type = adEmpty, int direction = adParamInput, long size = 0,
                            const QVariant& value = QVariant()) const;
  ado::Parameters& Parameters();
  const ado::Parameters& Parameters() const;

  // Text commands take their parameters at "?" markers, in order. Stored
  // procedures are called with the parameters by name (the ODBC back end
  // binds them by position). Output and input-output parameters, and a
  // adParamReturnValue parameter, receive their values after the call.
  // Returns the first result set (open) or a closed recordset.
  Recordset Execute(long* recordsAffected = nullptr, long options = -1);

  const plat::VbError& lastError() const;

 private:
  std::shared_ptr<detail::CommandData> d_;
};

// ---- connection strings -------------------------------------------------------

// The keywords of an ADO/OLE DB connection string. Keys are matched without
// regard to case and blanks around them ("Database =" is "Database").
// Values may be quoted with " or ' (a doubled quote inside stands for one).
struct ConnectionStringParts {
  QString provider;                 // Provider
  QString server;                   // Server / Data Source / Address / Addr / Network Address
  QString database;                 // Database / Initial Catalog
  QString user;                     // UId / User Id / User / User Name
  QString password;                 // Pwd / Password
  QString dsn;                      // DSN
  QString driver;                   // Driver
  int connectTimeout = -1;          // Connect Timeout / Connection Timeout / Timeout; -1 absent
  bool integratedSecurity = false;  // Integrated Security=SSPI / Trusted_Connection=yes
  // Every pair in order, keys as written (trimmed), for pass-through to ODBC.
  QList<QPair<QString, QString>> pairs;
};
ConnectionStringParts parseConnectionString(const QString& connectionString);

// Which back end a connection string goes to, under the current settings
// (environment): "embedded", "odbc", or "" with *why set when it cannot open.
enum class Backend { Embedded, Odbc, Unavailable };
struct BackendChoice {
  Backend backend = Backend::Unavailable;
  QString odbcConnectString;  // for Backend::Odbc
  QString why;                // for Backend::Unavailable
  bool sqlServer = false;     // the other side is SQL Server (native numbers pass through)
};
BackendChoice chooseBackend(const ConnectionStringParts& parts);

// ODBC connection string for a real SQL Server through `driver` (or through
// the data source `dsn` when not empty): every value brace-quoted, "}"
// doubled; the port taken from "host,port" or "host:port".
QString sqlServerOdbcString(const ConnectionStringParts& parts, const QString& driver, const QString& dsn = QString());
// "{value}" with every "}" doubled.
QString odbcQuote(const QString& value);
// The connection string with every password value replaced by "****".
QString maskPassword(const QString& connectionString);

}  // namespace ado
