// The ODBC back end: Qt's QODBC driver over unixODBC (FreeTDS for a real SQL
// Server, or any data source). The ODBC API itself is used only to read the
// SQL state of a failure and to set the statement time-out, which Qt's
// driver does not expose.

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

#include "ado/ado_internal.h"

namespace ado::detail {

namespace {

// Source of the connection names. Qt keeps connections in one table by name, and adding a second
// under the same name would replace the first.
QAtomicInt connectionCounter;

struct DiagRecord {
  QString state;
  long native = 0;
  QString message;
};

// "[unixODBC][FreeTDS][SQL Server]Invalid object name 'x'." -> the message.
QString stripVendorPrefixes(QString m) {
  // Removes the whole run of bracketed prefixes at the start and nothing after it, so
  // "[A][B]Invalid column [x]" keeps its "[x]".
  static const QRegularExpression prefix(QStringLiteral("^(\\s*\\[[^\\]]*\\])+\\s*"));
  m.remove(prefix);
  return m.trimmed();
}

QList<DiagRecord> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  QList<DiagRecord> out;
  if (handle == SQL_NULL_HANDLE) return out;
  // ODBC numbers diagnostic records from 1 and answers SQL_NO_DATA past the last, which ends the
  // loop; the bound stops it after 49 records in any case.
  for (SQLSMALLINT i = 1; i < 50; ++i) {
    SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native = 0;
    SQLWCHAR text[SQL_MAX_MESSAGE_LENGTH] = {};
    SQLSMALLINT len = 0;
    const SQLRETURN r = SQLGetDiagRecW(handleType, handle, i, state, &native, text, SQL_MAX_MESSAGE_LENGTH, &len);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
    // The casts to char16_t below hold just for this size, so a build with wider characters stops
    // here.
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC uses 16-bit SQLWCHAR");
    DiagRecord d;
    d.state = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
    d.native = native;
    // ODBC reports the full length of the message even when the buffer cut it short. The limit
    // keeps the read inside the buffer and leaves out its terminator: with room for 512
    // characters, a length of 600 becomes 511.
    const qsizetype n = qMin<qsizetype>(len, SQL_MAX_MESSAGE_LENGTH - 1);
    d.message = stripVendorPrefixes(QString::fromUtf16(reinterpret_cast<const char16_t*>(text), n));
    out.append(d);
  }
  return out;
}

SQLHANDLE statementHandle(const QSqlQuery& q) {
  if (!q.result()) return SQL_NULL_HANDLE;
  const QVariant h = q.result()->handle();
  // The type name is checked before the cast, because the handle's type depends on the Qt driver.
  // A query without a result, or with another kind of handle, gives the null handle, which callers
  // take as "not available".
  if (!h.isValid() || qstrcmp(h.typeName(), "SQLHANDLE") != 0) return SQL_NULL_HANDLE;
  return *static_cast<const SQLHANDLE*>(h.constData());
}

// ADO type of an ODBC column: from the SQL type when the driver gives it.
int adoTypeOfField(const QSqlField& f) {
  // 0 stands for an unknown length, which the sized text types below treat as long text.
  const long size = f.length() > 0 ? long(f.length()) : 0;
  switch (f.typeID()) {
    case SQL_CHAR: return adChar;
    case SQL_VARCHAR: return size <= 0 || size > 8000 ? adLongVarChar : adVarChar;
    case SQL_LONGVARCHAR: return adLongVarChar;
    case SQL_WCHAR: return adWChar;
    // The limit is 4000 here against 8000 above because a wide character takes two bytes.
    case SQL_WVARCHAR: return size <= 0 || size > 4000 ? adLongVarWChar : adVarWChar;
    case SQL_WLONGVARCHAR: return adLongVarWChar;
    case SQL_INTEGER: return adInteger;
    case SQL_SMALLINT: return adSmallInt;
    case SQL_TINYINT: return adTinyInt;
    case SQL_BIGINT: return adBigInt;
    case SQL_DECIMAL: return adNumeric;
    case SQL_NUMERIC: return adNumeric;
    case SQL_REAL: return adSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return adDouble;
    case SQL_BIT: return adBoolean;
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME: return adDBTimeStamp;
    case SQL_TYPE_DATE: return adDBDate;
    case SQL_TYPE_TIME: return adDBTime;
    case SQL_BINARY: return adBinary;
    case SQL_VARBINARY: return adVarBinary;
    case SQL_LONGVARBINARY: return adLongVarBinary;
    case SQL_GUID: return adGUID;
    // For a type code not listed, the Qt type of the field decides.
    default: return adoTypeFromMeta(f.metaType().id(), size);
  }
}

QSql::ParamType paramType(int direction) {
  switch (direction) {
    case adParamOutput:
    case adParamReturnValue: return QSql::Out;
    case adParamInputOutput: return QSql::InOut;
    default: return QSql::In;
  }
}

// The constructor just stores its arguments; open() has to succeed before anything else is called.
// alive_ becomes true there and false when an error of class "08" or a closed database is seen,
// and nothing sets it back, so a lost connection needs a new provider.
class OdbcProvider final : public Provider {
 public:
  OdbcProvider(const QString& name, bool sqlServer) : name_(name), sqlServer_(sqlServer) {}
  ~OdbcProvider() override {
    if (db_.isValid()) db_.close();
    // Qt wants no QSqlDatabase object left on a connection when it is removed, so the member is
    // emptied first. The validity test above covers an open() that ended before the connection was
    // added.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }

  bool open(const QString& connectString, int timeout, QList<Error>* errors) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC"))) {
      Error e;
      e.Number = adErrProviderNotFound;
      e.SQLState = QStringLiteral("IM003");
      e.Description = QStringLiteral("The ODBC driver of Qt (QODBC) is not installed.");
      e.Source = QStringLiteral("ADODB.Connection");
      errors->append(e);
      return false;
    }
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
    db_.setDatabaseName(connectString);
    // Options count just when set before open(). A time-out of 0 leaves the driver's default.
    if (timeout > 0) db_.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(timeout));
    if (!db_.open()) {
      const QSqlError err = db_.lastError();
      long native = err.nativeErrorCode().toLong();
      QString text = stripVendorPrefixes(err.databaseText());
      if (text.isEmpty()) text = err.text();
      Error e;
      // A refused login keeps its own number. Every other failure is reported as 17 with state
      // 08001, and the real native number is put back afterwards: 4060 ends as kErrUnspecified,
      // 08001 and NativeError 4060.
      if (sqlServer_ && native == 18456) {
        e = errorFromNative(18456, text);
      } else {
        if (sqlServer_ && native == 0) native = 17;
        e = errorFromNative(17, text, QStringLiteral("08001"));
        e.NativeError = native;
      }
      errors->append(e);
      return false;
    }
    alive_ = true;
    return true;
  }

  QString backend() const override { return QStringLiteral("odbc"); }

  ExecOutcome execute(const ExecRequest& r) override {
    ExecOutcome out;
    QSqlQuery q(db_);
    // Set before prepare(), as Qt requires. Rows are then read once from first to last, without
    // the driver keeping them, which is all readSet() needs.
    q.setForwardOnly(true);
    QString text = r.text;
    QList<int> order;  // index into r.params in binding order
    if (r.commandType == adCmdStoredProc) {
      int ret = -1;
      QStringList marks;
      for (int i = 0; i < r.params.size(); ++i) {
        if (r.params[i].direction == adParamReturnValue) {
          // The first return value parameter is the one bound; later ones are left out of the
          // call.
          if (ret < 0) ret = i;
          continue;
        }
        order.append(i);
        marks << QStringLiteral("?");
      }
      // The return value's marker leads the call, so it has to be bound first wherever it stands
      // in the request. For the parameters input, return value, output the order is 1, 0, 2 and
      // the text "{? = CALL p(?,?)}".
      if (ret >= 0) order.prepend(ret);
      text = QStringLiteral("{%1CALL %2%3}")
                 .arg(ret >= 0 ? QStringLiteral("? = ") : QString(), r.text.trimmed(),
                      marks.isEmpty() ? QString() : u'(' + marks.join(u',') + u')');
    } else {
      for (int i = 0; i < r.params.size(); ++i) order.append(i);
    }
    if (!q.prepare(text)) {
      fail(q, &out);
      return out;
    }
    if (r.timeout > 0) {
      // Done between prepare() and exec(), when the statement has its handle but has not run yet.
      // Without a handle the command runs with no limit set here.
      const SQLHANDLE h = statementHandle(q);
      if (h != SQL_NULL_HANDLE)
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(r.timeout)), SQL_IS_UINTEGER);
    }
    for (int i : order) {
      const BoundParam& p = r.params[i];
      QVariant v = p.value;
      // A bare null has no type to bind, so it is replaced by a null of the parameter's declared
      // type.
      if (!v.isValid() || isNull(v)) v = QVariant(metaTypeForAdo(p.type));
      q.addBindValue(v, paramType(p.direction));
    }
    if (!q.exec()) {
      fail(q, &out);
      return out;
    }
    // exec() already stands on the first result, so the body runs before nextResult() is asked for
    // more.
    do {
      if (q.isSelect()) {
        // Without wantRows just the first set of the batch is read; later ones are passed over.
        if (r.wantRows || out.sets.empty()) out.sets.push_back(readSet(q, &out.errors));
      } else {
        const int n = q.numRowsAffected();
        // A count of -1 means unknown and is skipped, so the last known count of the batch
        // remains.
        if (n >= 0) out.rowsAffected = n;
      }
    } while (q.nextResult());
    // Read after all results, since SQL Server delivers output parameters and the return value
    // behind the rows.
    out.outputs.resize(r.params.size());
    for (int k = 0; k < order.size(); ++k) {
      const BoundParam& p = r.params[order[k]];
      if (p.direction == adParamInput) continue;
      // Bound values are numbered in binding order and stored back at the request's index. With
      // the order 1, 0, 2, bound value 0 goes to slot 1. A null string is passed on as it is;
      // other nulls become Null().
      QVariant v = q.boundValue(k);
      out.outputs[order[k]] = v.isNull() && v.metaType().id() != QMetaType::QString ? Null() : v;
    }
    return out;
  }

  bool isAlive() override { return alive_ && db_.isOpen(); }

  bool begin(QList<Error>* errors) override { return check(db_.transaction(), errors); }
  bool commit(QList<Error>* errors) override { return check(db_.commit(), errors); }
  bool rollback(QList<Error>* errors) override { return check(db_.rollback(), errors); }

  QString currentDatabase() override {
    // The server is asked each time because a "USE" may have changed the answer. For other sources
    // the name given to Qt may be a whole connection string, which the ";" shows, and then no name
    // is known.
    if (sqlServer_) {
      QSqlQuery q(db_);
      if (q.exec(QStringLiteral("SELECT DB_NAME()")) && q.next()) return q.value(0).toString();
      return QString();
    }
    return db_.databaseName().contains(u';') ? QString() : db_.databaseName();
  }

  bool setCurrentDatabase(const QString& database, QList<Error>* errors) override {
    if (!sqlServer_) {
      // Asking for the database already in use succeeds without any statement; any other is
      // refused with an error.
      if (database.compare(currentDatabase(), Qt::CaseInsensitive) == 0) return true;
      errors->append(errorFromNative(0, QStringLiteral("This data source cannot change its database.")));
      return false;
    }
    ExecRequest req;
    req.text = QStringLiteral("USE ") + quoteIdentifier(database);
    ExecOutcome out = execute(req);
    *errors = out.errors;
    return out.ok();
  }

  QList<TableRow> tables(QList<Error>* errors) override {
    QList<TableRow> out;
    const QString catalog = currentDatabase();
    for (const QString& t : db_.tables(QSql::Tables)) out.append(TableRow{catalog, QString(), t, QStringLiteral("TABLE")});
    for (const QString& t : db_.tables(QSql::Views)) out.append(TableRow{catalog, QString(), t, QStringLiteral("VIEW")});
    // The Qt lists carry no error of their own, so a closed connection is looked for afterwards;
    // otherwise it would look like an empty database.
    noteLost(errors);
    return out;
  }

  QList<ColumnRow> columns(const QString& table, QList<Error>* errors) override {
    QList<ColumnRow> out;
    const QSqlRecord rec = db_.record(table);
    const QString catalog = currentDatabase();
    for (int i = 0; i < rec.count(); ++i) {
      const QSqlField f = rec.field(i);
      ColumnRow c;
      c.catalog = catalog;
      c.table = table;
      c.name = f.name();
      c.ordinal = i + 1;
      // Just a field known to be required counts as not nullable; one of unknown status is
      // reported as nullable.
      c.nullable = f.requiredStatus() != QSqlField::Required;
      c.type = adoTypeOfField(f);
      c.maxLength = f.length() > 0 ? f.length() : 0;
      out.append(c);
    }
    noteLost(errors);
    return out;
  }

  QStringList primaryKey(const QString& table) override {
    QStringList out;
    const QSqlIndex idx = db_.primaryIndex(table);
    for (int i = 0; i < idx.count(); ++i) out << idx.fieldName(i);
    return out;
  }

  // ODBC markers have no number, so the order of the parameters alone ties them to the text.
  QString placeholder(int) const override { return QStringLiteral("?"); }

  // Brackets for SQL Server and double quotes for the rest, with the closing character doubled
  // inside the name: a]b gives [a]]b], and a"b gives "a""b".
  QString quoteIdentifier(const QString& name) const override {
    if (sqlServer_) {
      QString n = name;
      n.replace(u']', QStringLiteral("]]"));
      return u'[' + n + u']';
    }
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
  }

 private:
  // Reads the current result from its first row to its last. The columns are described first,
  // because their count fixes the width of the row storage.
  ResultData readSet(QSqlQuery& q, QList<Error>* errors) {
    ResultData rd;
    const QSqlRecord rec = q.record();
    const int cols = rec.count();
    rd.columns.reserve(cols);
    for (int i = 0; i < cols; ++i) {
      const QSqlField f = rec.field(i);
      ColumnInfo c;
      c.name = f.name();
      c.type = adoTypeOfField(f);
      c.definedSize = f.length() > 0 ? long(f.length()) : 0;
      c.nullable = f.requiredStatus() != QSqlField::Required;
      rd.columns.append(c);
    }
    rd.data.reset(cols);
    while (q.next()) {
      for (int i = 0; i < cols; ++i) {
        QVariant v = q.value(i);
        // A typed null of the driver becomes the layer's own Null(), so that readers meet one form
        // of null.
        if (v.isNull() && q.isNull(i)) v = Null();
        rd.data.push(std::move(v));
      }
    }
    // next() answers false both at the end and on a failure; the last error tells which it was.
    if (q.lastError().isValid()) {
      // A failure in the middle of the rows: keep what came and report it.
      appendError(q, errors);
    }
    return rd;
  }

  void appendError(const QSqlQuery& q, QList<Error>* errors) {
    const QList<DiagRecord> diag = diagnostics(SQL_HANDLE_STMT, statementHandle(q));
    if (!diag.isEmpty()) {
      for (const DiagRecord& d : diag) {
        if (d.state.startsWith(QLatin1String("01"))) continue;  // warnings
        errors->append(errorFromOdbc(d.state, d.native, d.message, sqlServer_));
      }
    }
    // Holds when the handle gave no records or nothing but warnings. Qt's own error is used then,
    // without a state, so errorFromOdbc() has to judge by the native number and the message.
    if (errors->isEmpty()) {
      const QSqlError err = q.lastError();
      QString text = stripVendorPrefixes(err.databaseText());
      if (text.isEmpty()) text = err.text();
      errors->append(errorFromOdbc(QString(), err.nativeErrorCode().toLong(), text, sqlServer_));
    }
    for (const Error& e : *errors)
      if (e.SQLState.startsWith(QLatin1String("08"))) alive_ = false;
  }

  void fail(const QSqlQuery& q, ExecOutcome* out) {
    appendError(q, &out->errors);
    // Has to come after appendError(), which clears alive_ when it meets an error of class "08".
    out->connectionLost = !alive_;
  }

  // For calls on the connection itself, where there is no statement handle to read diagnostics
  // from; the state is left empty.
  bool check(bool ok, QList<Error>* errors) {
    if (ok) return true;
    const QSqlError err = db_.lastError();
    QString text = stripVendorPrefixes(err.databaseText());
    if (text.isEmpty()) text = err.text();
    errors->append(errorFromOdbc(QString(), err.nativeErrorCode().toLong(), text, sqlServer_));
    return false;
  }

  void noteLost(QList<Error>* errors) {
    if (!db_.isOpen()) {
      alive_ = false;
      errors->append(lostConnectionError());
    }
  }

  // The key under which Qt holds the connection, needed again in the destructor to remove it.
  QString name_;
  // Decides whether native numbers are taken as SQL Server's, how names are quoted, and whether
  // "USE" and DB_NAME() may be sent.
  bool sqlServer_;
  bool alive_ = false;
  QSqlDatabase db_;
};

}  // namespace

std::unique_ptr<Provider> openOdbcProvider(const QString& odbcConnectString, bool sqlServer, int connectTimeout,
                                           QList<Error>* errors) {
  // Relaxed order is enough, as the number has to be unique but orders no other data between
  // threads.
  const QString name = QStringLiteral("ado-odbc-%1").arg(connectionCounter.fetchAndAddRelaxed(1));
  auto p = std::make_unique<OdbcProvider>(name, sqlServer);
  // On failure the provider is destroyed here, which also removes its connection from Qt; the
  // reason is already in errors.
  if (!p->open(odbcConnectString, connectTimeout, errors)) return nullptr;
  return p;
}

}  // namespace ado::detail
