// ado::Connection: opening through the chosen back end, statements,
// transactions, schema rowsets.

#include "ado/ado_internal.h"

namespace ado {

using namespace detail;

namespace {

const QString kConnSource = QStringLiteral("ADODB.Connection");
constexpr long kErrTransactionExists = -2147168237;  // 0x8004D013

// The command kind of Execute's options (-1: unspecified, read as text).
int commandKind(long options) {
  if (options < 0) return adCmdText;
  const long kind = options & ~long(adExecuteNoRecords);
  if (kind == adCmdStoredProc) return adCmdStoredProc;
  // Both table kinds become adCmdTable, so Execute has one value to test before it puts SELECT in
  // front of the name.
  if (kind == adCmdTable || kind == adCmdTableDirect) return adCmdTable;
  return adCmdText;
}

// A criterion that is absent, Null or empty lets every value through; another must equal the
// value, ignoring case. With {Null, "dbo"}, any catalog passes, the schema must be dbo, and
// indexes 2 and 3 lie past the end and pass.
bool matches(const QVariantList& criteria, int index, const QString& value) {
  if (index >= criteria.size()) return true;
  const QVariant& c = criteria[index];
  if (!c.isValid() || isNull(c)) return true;
  const QString want = c.toString();
  return want.isEmpty() || want.compare(value, Qt::CaseInsensitive) == 0;
}

}  // namespace

// The connection must be open: provider is used without a test, so callers check isOpen() first.
bool ConnectionData::run(const ExecRequest& request, ExecOutcome* outcome) {
  errors.Clear();
  lastError.clear();
  *outcome = provider->execute(request);
  // Errors go before messages, so the first entry of a failed run is the one lastError is made
  // from. Messages alone fill Errors but do not make the run fail.
  QList<Error> all = outcome->errors;
  all += outcome->messages;
  errors.set(std::move(all));
  if (!outcome->errors.isEmpty()) {
    lastError = toVbError(outcome->errors.first());
    return false;
  }
  return true;
}

Connection::Connection() : d_(std::make_shared<ConnectionData>()) {}

bool Connection::Open(const QString& connectionString, const QString& user, const QString& password, long /*options*/) {
  d_->lastError.clear();
  if (d_->isOpen()) {
    d_->lastError = adoError(adErrObjectOpen, kConnSource);
    return false;
  }
  // An empty argument falls back to the ConnectionString property. The string used is stored at
  // once, so it stays readable there even when opening fails.
  const QString s = connectionString.isEmpty() ? d_->connectionString : connectionString;
  d_->connectionString = s;
  d_->errors.Clear();
  ConnectionStringParts parts = parseConnectionString(s);
  if (!user.isEmpty()) parts.user = user;
  if (!password.isEmpty()) parts.password = password;
  // A provider named in the string replaces the Provider property; otherwise the property stands,
  // and MSDASQL is filled in if it is empty too.
  if (!parts.provider.isEmpty()) d_->providerName = parts.provider;
  else if (d_->providerName.isEmpty()) d_->providerName = QStringLiteral("MSDASQL");
  // A blank string is answered here without trying a back end, with the same error placed in
  // Errors and in lastError.
  if (s.trimmed().isEmpty()) {
    Error e;
    e.Number = kErrUnspecified;
    e.SQLState = QStringLiteral("IM002");
    e.Description = QStringLiteral("Data source name not found and no default driver specified");
    e.Source = QStringLiteral("Microsoft OLE DB Provider for ODBC Drivers");
    d_->errors.set({e});
    d_->lastError = toVbError(e);
    return false;
  }
  // connectTimeout is negative when the string gave none. "Connect Timeout=5" beats a property of
  // 15, and so does an explicit 0.
  const int timeout = parts.connectTimeout >= 0 ? parts.connectTimeout : d_->connectionTimeout;
  const BackendChoice choice = chooseBackend(parts);
  QList<Error> errs;
  std::unique_ptr<detail::Provider> provider;
  switch (choice.backend) {
    // This is ADO's own error, not a provider's, so it goes to lastError and Errors stays empty.
    case Backend::Unavailable: d_->lastError = plat::VbError{adErrProviderNotFound, choice.why, kConnSource}; return false;
    case Backend::Odbc: provider = openOdbcProvider(choice.odbcConnectString, choice.sqlServer, timeout, &errs); break;
    case Backend::Embedded: {
      OpenRequest req;
      req.parts = parts;
      req.connectionString = s;
      req.connectTimeout = timeout;
      provider = openEmbeddedProvider(req, &errs);
      break;
    }
  }
  if (!provider) {
    // A back end may fail without giving a reason. This entry keeps the errs.first() below from
    // being called on an empty list.
    if (errs.isEmpty()) {
      Error e;
      e.Number = kErrUnspecified;
      e.SQLState = QStringLiteral("08001");
      e.Description = QStringLiteral("The connection could not be opened.");
      e.Source = kConnSource;
      errs.append(e);
    }
    d_->errors.set(errs);
    d_->lastError = toVbError(errs.first());
    return false;
  }
  // Stored only after success: isOpen() tests this pointer, so a failed Open leaves the connection
  // closed and ready for another try.
  d_->provider = std::move(provider);
  d_->transactionLevel = 0;
  return true;
}

bool Connection::Close() {
  d_->lastError.clear();
  if (!d_->isOpen()) {
    d_->lastError = adoError(adErrObjectClosed, kConnSource);
    return false;
  }
  // An open transaction is undone before the provider goes, since the rollback needs it. Its
  // errors are dropped and Close still succeeds.
  if (d_->transactionLevel > 0) {
    QList<Error> ignored;
    d_->provider->rollback(&ignored);
    d_->transactionLevel = 0;
  }
  d_->provider.reset();
  return true;
}

int Connection::State() const { return d_->isOpen() ? adStateOpen : adStateClosed; }

Recordset Connection::Execute(const QString& commandText, long* recordsAffected, long options) {
  d_->lastError.clear();
  if (recordsAffected) *recordsAffected = 0;
  if (!d_->isOpen()) {
    d_->lastError = adoError(adErrInvalidConnection, kConnSource);
    return Recordset();
  }
  ExecRequest req;
  const int kind = commandKind(options);
  req.text = kind == adCmdTable ? QStringLiteral("SELECT * FROM ") + commandText : commandText;
  req.commandType = kind == adCmdStoredProc ? adCmdStoredProc : adCmdText;
  req.timeout = d_->commandTimeout;
  // The sign is tested first because -1 would otherwise show the no-records bit as set.
  req.wantRows = options < 0 || !(options & adExecuteNoRecords);
  ExecOutcome out;
  const bool ok = d_->run(req, &out);
  if (recordsAffected) *recordsAffected = long(out.rowsAffected);
  if (!ok || out.sets.empty() || !req.wantRows) return Recordset();
  auto rs = std::make_shared<RecordsetData>();
  rs->setResult(std::move(out.sets.front()));
  rs->connection = *this;
  // For a table command this is the full SELECT text, not the bare table name.
  rs->source = req.text;
  return Recordset::fromData(rs);
}

// Returns the transaction level, which is 1 on success as transactions do not nest here, or -1 on
// failure with lastError set.
long Connection::BeginTrans() {
  d_->lastError.clear();
  if (!d_->isOpen()) {
    d_->lastError = adoError(adErrInvalidConnection, kConnSource);
    return -1;
  }
  // Refused before Errors is cleared and without calling the back end, so the running transaction
  // is untouched.
  if (d_->transactionLevel > 0) {
    d_->lastError = plat::VbError{kErrTransactionExists,
                                  QStringLiteral("Only one transaction can be active on this session."), kConnSource};
    return -1;
  }
  QList<Error> errs;
  d_->errors.Clear();
  if (!d_->provider->begin(&errs)) {
    d_->errors.set(errs);
    // The back end can report failure with an empty list; a general error then stands in, so
    // lastError is set on every failure.
    d_->lastError = errs.isEmpty() ? adoError(kErrUnspecified, kConnSource) : toVbError(errs.first());
    return -1;
  }
  d_->transactionLevel = 1;
  return 1;
}

namespace {
// Shared body of CommitTrans and RollbackTrans. It needs an open connection and a transaction
// started by BeginTrans, and sets lastError when either is lacking.
bool endTransaction(ConnectionData* d, bool commit) {
  d->lastError.clear();
  if (!d->isOpen()) {
    d->lastError = adoError(adErrInvalidConnection, kConnSource);
    return false;
  }
  if (d->transactionLevel == 0) {
    d->lastError = adoError(kErrNoTransaction, kConnSource);
    return false;
  }
  QList<Error> errs;
  d->errors.Clear();
  const bool ok = commit ? d->provider->commit(&errs) : d->provider->rollback(&errs);
  // The level drops to 0 even if the call failed, so a later BeginTrans is let through and Close
  // sends no second rollback.
  d->transactionLevel = 0;
  if (!ok) {
    d->errors.set(errs);
    d->lastError = errs.isEmpty() ? adoError(kErrUnspecified, kConnSource) : toVbError(errs.first());
  }
  return ok;
}
}  // namespace

bool Connection::CommitTrans() { return endTransaction(d_.get(), true); }
bool Connection::RollbackTrans() { return endTransaction(d_.get(), false); }

// Builds the rowset in memory from the provider's lists and returns it the way Execute returns a
// result. The criteria follow the order of the first four columns: catalog, schema, table, then
// table type or column name.
Recordset Connection::OpenSchema(int schema, const QVariantList& criteria) {
  d_->lastError.clear();
  if (!d_->isOpen()) {
    d_->lastError = adoError(adErrInvalidConnection, kConnSource);
    return Recordset();
  }
  d_->errors.Clear();
  QList<Error> errs;
  ResultData r;
  auto col = [&r](const char* name, int type, long size) {
    r.columns.append(ColumnInfo{QString::fromLatin1(name), type, size, true});
  };
  // A null QString becomes a database NULL, while an empty but non-null one stays an empty text.
  auto str = [](const QString& s) { return s.isNull() ? Null() : QVariant(s); };
  if (schema == adSchemaTables) {
    col("TABLE_CATALOG", adVarWChar, 128);
    col("TABLE_SCHEMA", adVarWChar, 128);
    col("TABLE_NAME", adVarWChar, 128);
    col("TABLE_TYPE", adVarWChar, 32);
    // Must come after the last col() call, as it takes the number of columns. From here values are
    // pushed one by one in column order, so each row needs exactly one push per column.
    r.data.reset(int(r.columns.size()));
    const QList<TableRow> tables = d_->provider->tables(&errs);
    for (const TableRow& t : tables) {
      // Filtered before the first push: a row left half filled would shift every value after it
      // into the wrong column.
      if (!matches(criteria, 0, t.catalog) || !matches(criteria, 1, t.schema) || !matches(criteria, 2, t.name) ||
          !matches(criteria, 3, t.type))
        continue;
      r.data.push(str(t.catalog));
      r.data.push(str(t.schema));
      r.data.push(str(t.name));
      r.data.push(str(t.type));
    }
  } else if (schema == adSchemaColumns) {
    col("TABLE_CATALOG", adVarWChar, 128);
    col("TABLE_SCHEMA", adVarWChar, 128);
    col("TABLE_NAME", adVarWChar, 128);
    col("COLUMN_NAME", adVarWChar, 128);
    col("ORDINAL_POSITION", adInteger, 4);
    col("IS_NULLABLE", adBoolean, 2);
    col("DATA_TYPE", adSmallInt, 2);
    col("CHARACTER_MAXIMUM_LENGTH", adInteger, 4);
    r.data.reset(int(r.columns.size()));
    QStringList tableNames;
    // A named table is asked for directly, which saves listing all tables and reading the columns
    // of each. Without one, every table the provider lists is visited.
    const QVariant tableCrit = criteria.size() > 2 ? criteria[2] : QVariant();
    if (tableCrit.isValid() && !isNull(tableCrit) && !tableCrit.toString().isEmpty()) {
      tableNames << tableCrit.toString();
    } else {
      for (const TableRow& t : d_->provider->tables(&errs)) tableNames << t.name;
    }
    for (const QString& table : tableNames) {
      for (const ColumnRow& c : d_->provider->columns(table, &errs)) {
        // Still needed when a table was named, because the catalog, schema and column criteria
        // have not been applied yet.
        if (!matches(criteria, 0, c.catalog) || !matches(criteria, 1, c.schema) || !matches(criteria, 2, c.table) ||
            !matches(criteria, 3, c.name))
          continue;
        r.data.push(str(c.catalog));
        r.data.push(str(c.schema));
        r.data.push(str(c.table));
        r.data.push(str(c.name));
        r.data.push(QVariant(c.ordinal));
        r.data.push(QVariant(c.nullable));
        r.data.push(QVariant(c.type));
        // A length of 0 or less is shown as NULL. The cast gives the 32-bit value that the
        // adInteger column declares.
        r.data.push(c.maxLength > 0 ? QVariant(qint32(c.maxLength)) : Null());
      }
    }
  } else {
    d_->lastError = adoError(adErrInvalidArgument, kConnSource);
    return Recordset();
  }
  // The list is shared by all provider calls above, so one error discards the rows gathered so far
  // instead of returning a partial list.
  if (!errs.isEmpty()) {
    d_->errors.set(errs);
    d_->lastError = toVbError(errs.first());
    return Recordset();
  }
  auto rs = std::make_shared<RecordsetData>();
  rs->setResult(std::move(r));
  rs->connection = *this;
  return Recordset::fromData(rs);
}

QString Connection::ConnectionString() const { return d_->connectionString; }
void Connection::setConnectionString(const QString& s) { d_->connectionString = s; }
int Connection::ConnectionTimeout() const { return d_->connectionTimeout; }
void Connection::setConnectionTimeout(int seconds) { d_->connectionTimeout = qMax(0, seconds); }
int Connection::CommandTimeout() const { return d_->commandTimeout; }
void Connection::setCommandTimeout(int seconds) { d_->commandTimeout = qMax(0, seconds); }
int Connection::CursorLocation() const { return d_->cursorLocation; }
void Connection::setCursorLocation(int location) { d_->cursorLocation = location; }

// Asks the back end on each call rather than keeping a copy; a closed connection gives a null
// string.
QString Connection::DefaultDatabase() const { return d_->isOpen() ? d_->provider->currentDatabase() : QString(); }

bool Connection::setDefaultDatabase(const QString& database) {
  d_->lastError.clear();
  if (!d_->isOpen()) {
    d_->lastError = adoError(adErrInvalidConnection, kConnSource);
    return false;
  }
  QList<Error> errs;
  d_->errors.Clear();
  if (!d_->provider->setCurrentDatabase(database, &errs)) {
    d_->errors.set(errs);
    d_->lastError = errs.isEmpty() ? adoError(kErrUnspecified, kConnSource) : toVbError(errs.first());
    return false;
  }
  return true;
}

QString Connection::Provider() const { return d_->providerName; }
// Open overwrites this when its connection string names a provider.
void Connection::setProvider(const QString& provider) { d_->providerName = provider; }
QString Connection::backend() const { return d_->isOpen() ? d_->provider->backend() : QString(); }
Errors& Connection::Errors() { return d_->errors; }
const Errors& Connection::Errors() const { return d_->errors; }
const plat::VbError& Connection::lastError() const { return d_->lastError; }

}  // namespace ado
