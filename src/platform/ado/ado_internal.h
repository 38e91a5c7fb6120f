#pragma once
// Internals of the data-access layer shared by its source files: the back-end
// (provider) interface and the data behind the public handles.

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include "platform/ado/ado.h"
#include "platform/vberror.h"

namespace ado::detail {

struct ColumnInfo {
  QString name;
  int type = adVarChar;
  long definedSize = 0;
  bool nullable = true;
};

// One result set: rows stored flat, row-major, NULL as ado::Null().
struct ResultData {
  QList<ColumnInfo> columns;
  std::vector<QVariant> data;
  qsizetype rows = 0;
};

struct BoundParam {
  QString name;
  int type = adEmpty;
  int direction = adParamInput;
  long size = 0;
  QVariant value;
};

struct ExecRequest {
  QString text;
  int commandType = adCmdText;   // adCmdText or adCmdStoredProc
  QList<BoundParam> params;      // text: at "?" markers in order; procedures: by name
  int timeout = 30;
  bool wantRows = true;
};

struct ExecOutcome {
  QList<ResultData> sets;
  qint64 rowsAffected = -1;
  QList<Error> errors;
  QList<Error> messages;
  QList<QVariant> outputs;       // one per parameter, in order (Empty for inputs)
  bool connectionLost = false;
  bool ok() const { return errors.isEmpty(); }
};

struct TableRow {
  QString catalog, schema, name, type;
};

struct ColumnRow {
  QString catalog, schema, table, name;
  int ordinal = 0;
  bool nullable = true;
  int type = adVarChar;
  long maxLength = 0;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual QString backend() const = 0;
  virtual ExecOutcome execute(const ExecRequest& request) = 0;
  virtual bool isAlive() = 0;
  virtual bool begin(QList<Error>* errors) = 0;
  virtual bool commit(QList<Error>* errors) = 0;
  virtual bool rollback(QList<Error>* errors) = 0;
  virtual QString currentDatabase() = 0;
  virtual bool setCurrentDatabase(const QString& database, QList<Error>* errors) = 0;
  virtual QList<TableRow> tables(QList<Error>* errors) = 0;
  virtual QList<ColumnRow> columns(const QString& table, QList<Error>* errors) = 0;
  virtual QStringList primaryKey(const QString& table) = 0;
  // Placeholder of the i-th (1-based) parameter in a text the layer builds.
  virtual QString placeholder(int i) const = 0;
  virtual QString quoteIdentifier(const QString& name) const = 0;
};

struct OpenRequest {
  ConnectionStringParts parts;
  QString connectionString;
  int connectTimeout = 15;
};

// Each sets *errors (provider errors) and returns null on failure.
std::unique_ptr<Provider> openOdbcProvider(const QString& odbcConnectString, bool sqlServer,
                                           int connectTimeout, QList<Error>* errors);
std::unique_ptr<Provider> openEmbeddedProvider(const OpenRequest& request, QList<Error>* errors);

// ---- data behind the handles ----

struct ConnectionData {
  std::unique_ptr<Provider> provider;
  ado::Errors errors;
  plat::VbError lastError;
  QString connectionString;
  QString providerName;
  int connectionTimeout = 15;
  int commandTimeout = 30;
  int cursorLocation = adUseServer;
  int transactionLevel = 0;

  bool isOpen() const { return provider != nullptr; }
  // Runs a request on the open connection: clears and refills Errors, sets
  // lastError to the first provider error. Returns false on failure.
  bool run(const ExecRequest& request, ExecOutcome* outcome);
};

struct RecordsetData {
  bool open = false;
  QList<ColumnInfo> columns;
  QHash<QString, int> byName;        // exact names
  std::vector<QVariant> data;
  qsizetype rows = 0;
  int cols = 0;
  qsizetype pos = 0;                 // -1: BOF; rows: EOF
  bool currentDeleted = false;
  int lockType = adLockReadOnly;
  int editMode = adEditNone;
  std::vector<QVariant> editRow;
  std::vector<char> changed;
  qsizetype posBeforeAdd = 0;
  Connection connection;
  QString source;
  QString table;                     // source table for updates ("" when not one table)
  mutable plat::VbError lastError;

  void setResult(ResultData&& r);
  int indexOf(const QString& name) const;
  bool hasCurrent() const { return pos >= 0 && pos < rows && !currentDeleted; }
};

// ADO's own error (not a provider error) with its standard description.
plat::VbError adoError(long number, const QString& source);
// Provider errors from SQL Server native numbers (the embedded engine and FreeTDS).
Error errorFromNative(long native, const QString& message, const QString& sqlState = QString());
// Provider error from an ODBC diagnostic; sqlServer: the native number is SQL Server's.
Error errorFromOdbc(const QString& sqlState, long native, const QString& message, bool sqlServer);
Error lostConnectionError(const QString& detail = QString());
plat::VbError toVbError(const Error& e);

int adoTypeFromMeta(int metaTypeId, long definedSize);
QMetaType metaTypeForAdo(int adoType);

}  // namespace ado::detail
