// The embedded SQL Server stand-in as a back end (sqlsrv::Instance/Session).

#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include "ado/ado_internal.h"
#include "platform/instalacion.h"
#include "standins/sqlserver/engine.h"

namespace ado::detail {

namespace {

const QString kSource = QStringLiteral("Microsoft OLE DB Provider for SQL Server");

// Unnamed parameters are named by position in the request, so index 0 gives "@P1", and "id"
// becomes "@id". execute() calls this once to build the command and again to find the outputs, so
// both calls must get the same index.
QString paramName(const BoundParam& p, int index) {
  if (p.name.isEmpty()) return QStringLiteral("@P%1").arg(index + 1);
  return p.name.startsWith(u'@') ? p.name : u'@' + p.name;
}

// Replaces the "?" markers of a text command by @P1, @P2, ... outside
// quoted texts, bracketed names and comments.
QString namedMarkers(const QString& text) {
  // One pass copies the text and numbers the markers it meets: "a = ? AND b = '?'" becomes "a =
  // @P1 AND b = '?'". The numbers start at 1 to match the names execute() gives the parameters of
  // a text command.
  QString out;
  out.reserve(text.size() + 16);
  int n = 0;
  const qsizetype len = text.size();
  for (qsizetype i = 0; i < len; ++i) {
    const QChar c = text[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
      const QChar close = c == u'[' ? QChar(u']') : c;
      out += c;
      for (++i; i < len; ++i) {
        out += text[i];
        if (text[i] == close) {
          // A doubled closing character is an escape, so the quoted part goes on: in 'it''s ?' the
          // marker stays text. Without this test the second quote would open a new quoted part. An
          // unclosed quote copies the rest of the text as it is.
          if (i + 1 < len && text[i + 1] == close) {
            out += text[++i];
            continue;
          }
          break;
        }
      }
    } else if (c == u'-' && i + 1 < len && text[i + 1] == u'-') {
      const qsizetype end = text.indexOf(u'\n', i);
      const qsizetype stop = end < 0 ? len : end;
      out += QStringView(text).mid(i, stop - i);
      // Stops one short because the loop's own ++i follows; the line break is then copied as an
      // ordinary character.
      i = stop - 1;
    } else if (c == u'/' && i + 1 < len && text[i + 1] == u'*') {
      const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
      const qsizetype stop = end < 0 ? len : end + 2;
      out += QStringView(text).mid(i, stop - i);
      i = stop - 1;
    } else if (c == u'?') {
      out += QStringLiteral("@P%1").arg(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// The table name of "dbo.T", "[dbo].[T]", "db..T": its last part, unbracketed.
QString lastNamePart(const QString& table) {
  // Group 1 takes a bracketed part in which "]]" stands for one "]"; group 2 takes a bare run
  // without dots, blanks or brackets. Each match overwrites the one before, so "[dbo].[a]]b]" ends
  // as "a]b". A text with no match gives an empty name, which primaryKey() tests for.
  static const QRegularExpression part(QStringLiteral(R"(\[((?:[^\]]|\]\])*)\]|([^.\s\[\]]+))"));
  QString last;
  auto it = part.globalMatch(table);
  while (it.hasNext()) {
    const auto m = it.next();
    last = m.captured(1).isNull() ? m.captured(2) : m.captured(1).replace(QStringLiteral("]]"), QStringLiteral("]"));
  }
  return last;
}

// The engine gives NULL as an invalid or a typed null value (a null QString
// for a text column; '' comes as an empty, non-null QString).
QVariant fromEngine(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return Null();
  return v;
}

// Both tests are needed, since ado::isNull() answers false for an invalid variant. Null() and an
// invalid value therefore both reach the engine as a default Value, while an empty string goes
// through as a string.
sqlsrv::Value toEngine(const QVariant& v) {
  if (!v.isValid() || isNull(v)) return sqlsrv::Value();
  return v;
}

int columnType(const sqlsrv::Column& c) {
  // Precision is tested first, so an exact numeric column is typed by it whatever Qt type carries
  // the value. For text, a size of 50 gives adVarChar, while 0 or 9000 gives adLongVarChar.
  if (c.precision > 0) return c.money ? adCurrency : adNumeric;
  if (c.type == QMetaType::QString) return c.definedSize <= 0 || c.definedSize > 8000 ? adLongVarChar : adVarChar;
  return adoTypeFromMeta(c.type, c.definedSize);
}

// Keeps the result sets of a batch as the engine reads them, straight into
// the layer's row storage (no value of the result becomes a QVariant until
// it is read).
class ResultCollector final : public sqlsrv::RowSink {
 public:
  explicit ResultCollector(bool keep) : keep_(keep) {}

  // Finished sets in the order the batch produced them; execute() moves them out once the session
  // has returned.
  std::vector<ResultData> sets;

  // Starts a set by dropping whatever was being built and fixing the number of cells in a row.
  // Just the column count is used here; the descriptions are taken in end().
  void begin(const QList<sqlsrv::Column>& columns) override {
    if (!keep_) return;
    current_ = ResultData();
    current_.data.reset(int(columns.size()));
  }

  void row(const Cell* cells, int count) override {
    if (!keep_) return;
    RowStore& d = current_.data;
    for (int i = 0; i < count; ++i) {
      const Cell& c = cells[i];
      // Bool, Int and LongLong cells all carry their value in c.i, so the kind alone decides how
      // it is stored. Each case pushes exactly one cell, which keeps the rows aligned with the
      // column count given to reset().
      switch (c.kind) {
        case Cell::Null: d.pushNull(); break;
        case Cell::Bool: d.pushBool(c.i != 0); break;
        case Cell::Int: d.pushInt(int(c.i)); break;
        case Cell::LongLong: d.pushLongLong(c.i); break;
        case Cell::Double: d.pushDouble(c.d); break;
        case Cell::Utf8: d.pushUtf8(c.text, c.size); break;
        case Cell::Other: d.push(*c.other); break;
      }
    }
  }

  // Completes the set: the column descriptions are added beside the rows already stored, and the
  // whole is moved into sets. A set that does not reach end() is not reported.
  void end(const QList<sqlsrv::Column>& columns) override {
    if (!keep_) return;
    current_.columns.reserve(columns.size());
    for (const sqlsrv::Column& c : columns)
      current_.columns.append(ColumnInfo{c.name, columnType(c), long(c.definedSize), c.nullable, c.precision, c.scale});
    sets.push_back(std::move(current_));
    // The moved-from object is replaced at once, so that nothing depends on what the move left in
    // it.
    current_ = ResultData();
  }

  // Drops just the set under construction; those already in sets stay.
  void discard() override { current_ = ResultData(); }

 private:
  // When false, begin(), row() and end() return at once and sets stays empty, though the batch
  // itself still runs.
  bool keep_;
  ResultData current_;
};

// Runs everything through one session. Transactions and the change of database are plain SQL sent
// through simple() and execute(), the table and column lists come straight from the session, and
// primaryKey() opens the database file by itself with SQLite.
class EmbeddedProvider final : public Provider {
 public:
  EmbeddedProvider(std::shared_ptr<sqlsrv::Instance> instance, std::unique_ptr<sqlsrv::Session> session)
      : instance_(std::move(instance)), session_(std::move(session)) {}

  QString backend() const override { return QStringLiteral("embedded"); }

  // Works in three steps: write the command text with its named parameters, run it with a
  // ResultCollector as the sink, then translate errors, messages and outputs. A procedure p with
  // input id and output total is sent as "EXEC p @id = @id, @total = @total OUTPUT".
  ExecOutcome execute(const ExecRequest& r) override {
    ExecOutcome out;
    QList<sqlsrv::Param> params;
    QString text;
    int returnIndex = -1;
    if (r.commandType == adCmdStoredProc) {
      QStringList args;
      for (int i = 0; i < r.params.size(); ++i) {
        const BoundParam& p = r.params[i];
        // The return value is neither an argument nor a parameter of the batch; its position is
        // remembered and filled from br.returnValue later. Should there be several, the last one
        // gets it.
        if (p.direction == adParamReturnValue) {
          returnIndex = i;
          continue;
        }
        const QString name = paramName(p, i);
        const bool output = p.direction == adParamOutput || p.direction == adParamInputOutput;
        args << name + QStringLiteral(" = ") + name + (output ? QStringLiteral(" OUTPUT") : QString());
        params.append(sqlsrv::Param{name, toEngine(p.value), output});
      }
      text = QStringLiteral("EXEC ") + r.text.trimmed();
      if (!args.isEmpty()) text += u' ' + args.join(QStringLiteral(", "));
    } else {
      // Text without parameters is sent untouched, so a "?" in it stays. Otherwise the first
      // marker pairs with the first parameter and so on; the parameters' own names play no part
      // here.
      text = r.params.isEmpty() ? r.text : namedMarkers(r.text);
      for (int i = 0; i < r.params.size(); ++i) {
        const BoundParam& p = r.params[i];
        const bool output = p.direction == adParamOutput || p.direction == adParamInputOutput;
        params.append(sqlsrv::Param{QStringLiteral("@P%1").arg(i + 1), toEngine(p.value), output});
      }
    }
    session_->setCommandTimeout(r.timeout);
    ResultCollector results(r.wantRows);
    sqlsrv::BatchResult br = session_->execute(text, params, &results);

    for (const sqlsrv::Error& e : br.errors) {
      // A time-out gets its own number and state instead of going through errorFromNative(), which
      // would file an unlisted number under kErrInCommand.
      if (e.number == sqlsrv::kTimeoutError) {
        Error t;
        t.Number = kErrTimeout;
        t.SQLState = QStringLiteral("HYT00");
        t.Description = e.message;
        t.Source = kSource;
        out.errors.append(t);
      } else if (e.number == 11) {
        out.errors.append(lostConnectionError());
        out.connectionLost = true;
      } else {
        out.errors.append(errorFromNative(e.number, e.message));
      }
    }
    for (const QString& m : br.messages) {
      Error info;
      // Class "01" is the SQL state class of warnings. These entries go to out.messages and do not
      // mix with out.errors.
      info.SQLState = QStringLiteral("01000");
      info.Description = m;
      info.Source = kSource;
      out.messages.append(info);
    }
    out.rowsAffected = br.rowsAffected;
    out.sets = std::move(results.sets);
    // One slot for each request parameter, at the same index. Slots of plain inputs, and of
    // outputs the engine did not return, stay invalid variants.
    out.outputs.resize(r.params.size());
    for (int i = 0; i < r.params.size(); ++i) {
      const BoundParam& p = r.params[i];
      if (i == returnIndex) {
        out.outputs[i] = br.returnValue;
        continue;
      }
      if (p.direction == adParamInput) continue;
      // Must rebuild the very name used when the parameter was sent: paramName() for a procedure,
      // the numbered form for text. The comparison ignores case.
      const QString name = r.commandType == adCmdStoredProc ? paramName(p, i) : QStringLiteral("@P%1").arg(i + 1);
      for (const sqlsrv::Param& o : br.outputs)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0) out.outputs[i] = fromEngine(o.value);
    }
    return out;
  }

  bool isAlive() override { return session_->isAlive(); }

  bool begin(QList<Error>* errors) override { return simple(QStringLiteral("BEGIN TRANSACTION"), errors); }
  bool commit(QList<Error>* errors) override { return simple(QStringLiteral("COMMIT TRANSACTION"), errors); }
  bool rollback(QList<Error>* errors) override { return simple(QStringLiteral("ROLLBACK TRANSACTION"), errors); }

  QString currentDatabase() override { return session_->currentDatabase(); }

  bool setCurrentDatabase(const QString& database, QList<Error>* errors) override {
    QString n = database;
    // Doubling "]" keeps the name inside its brackets: "a]b" is sent as "USE [a]]b]".
    n.replace(u']', QStringLiteral("]]"));
    return simple(QStringLiteral("USE [") + n + u']', errors);
  }

  QList<TableRow> tables(QList<Error>* errors) override {
    QList<TableRow> out;
    // Tested first so that a lost connection is reported as an error and not mistaken for a
    // database without tables.
    if (!session_->isAlive()) {
      errors->append(lostConnectionError());
      return out;
    }
    for (const sqlsrv::TableInfo& t : session_->tables()) out.append(TableRow{t.catalog, t.schema, t.name, t.type});
    return out;
  }

  QList<ColumnRow> columns(const QString& table, QList<Error>* errors) override {
    QList<ColumnRow> out;
    if (!session_->isAlive()) {
      errors->append(lostConnectionError());
      return out;
    }
    const QString catalog = session_->currentDatabase();
    const QString name = lastNamePart(table);
    int ordinal = 0;
    // The session gets the table name as the caller wrote it, while the rows returned carry just
    // its last part. Ordinals count from 1, and maxLength is filled for text columns and is 0 for
    // the others.
    for (const sqlsrv::Column& c : session_->columns(table)) {
      ColumnRow row;
      row.catalog = catalog;
      row.schema = QStringLiteral("dbo");
      row.table = name;
      row.name = c.name;
      row.ordinal = ++ordinal;
      row.nullable = c.nullable;
      row.type = columnType(c);
      row.maxLength = c.type == QMetaType::QString ? c.definedSize : 0;
      out.append(row);
    }
    return out;
  }

  // The key columns, read from the database file's own table description.
  QStringList primaryKey(const QString& table) override {
    QStringList out;
    const QString file = instance_->databaseFile(session_->currentDatabase());
    const QString name = lastNamePart(table);
    // There is no error list here, so an empty result can mean no key, an unknown table or a file
    // that could not be read.
    if (file.isEmpty() || name.isEmpty() || !QFileInfo::exists(file)) return out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails, and it has to be closed too;
      // closing a null one does nothing.
      sqlite3_close(db);
      return out;
    }
    // Waits up to two seconds for a lock held by another connection, such as one writing to the
    // same file, before the query gives up.
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    // pk is the column's place in the key, counted from 1, and 0 for columns outside it. The
    // filter and the sort thus give a composite key in key order, which may differ from column
    // order.
    if (sqlite3_prepare_v2(db, "SELECT name, pk FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", -1, &st, nullptr) ==
        SQLITE_OK) {
      const QByteArray n = name.toUtf8();
      sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    // The statement has to go before the connection, since sqlite3_close() refuses while one is
    // open. Finalizing the null statement of a failed prepare does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  // Agrees with the names execute() gives text parameters when i counts from 1.
  QString placeholder(int i) const override { return QStringLiteral("@P%1").arg(i); }

  QString quoteIdentifier(const QString& name) const override {
    QString n = name;
    n.replace(u']', QStringLiteral("]]"));
    return u'[' + n + u']';
  }

 private:
  // Runs a statement without parameters or rows. The caller's error list is replaced, not added
  // to, so a success also clears what it held.
  bool simple(const QString& sql, QList<Error>* errors) {
    ExecRequest req;
    req.text = sql;
    req.wantRows = false;
    const ExecOutcome out = execute(req);
    *errors = out.errors;
    return out.ok();
  }

  // Declared before session_ on purpose of order: members are destroyed in reverse, so the session
  // goes while its instance is still held.
  std::shared_ptr<sqlsrv::Instance> instance_;
  std::unique_ptr<sqlsrv::Session> session_;
};

}  // namespace

std::unique_ptr<Provider> openEmbeddedProvider(const OpenRequest& request, QList<Error>* errors) {
  sqlsrv::InstanceSettings settings;
  settings.folder = plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor);
  // The installation's server folder wins; the engine's default is the fallback when that one is
  // empty.
  if (settings.folder.isEmpty()) settings.folder = sqlsrv::Instance::defaultFolder();
  settings.saPassword = qEnvironmentVariable("ZQ_SQLSERVER_SA_PASSWORD");
  QString why;
  std::shared_ptr<sqlsrv::Instance> instance = sqlsrv::Instance::open(settings, &why);
  if (!instance) {
    // 17 is SQL Server's number for a server that cannot be reached, so a failed start looks to
    // callers like a failed connection.
    Error e = errorFromNative(17, QStringLiteral("The embedded SQL Server could not be started: ") + why,
                              QStringLiteral("08001"));
    errors->append(e);
    return nullptr;
  }
  sqlsrv::Error err;
  std::unique_ptr<sqlsrv::Session> session = instance->connect(request.parts.user, request.parts.password,
                                                               request.parts.database, &err);
  if (!session) {
    // A refusal without a number is reported as 18456, the login failure, which errorFromNative()
    // turns into kErrLoginFailed with state 28000.
    errors->append(errorFromNative(err.number != 0 ? err.number : 18456, err.message));
    return nullptr;
  }
  return std::make_unique<EmbeddedProvider>(std::move(instance), std::move(session));
}

}  // namespace ado::detail
