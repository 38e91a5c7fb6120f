// The layer over its ODBC back end: unixODBC with the SQLite ODBC driver on
// a scratch database file.

#include <gtest/gtest.h>

#include <QDateTime>

#include "ado/ado.h"
#include "support/temp_dir.h"

namespace {

// Runs the same ado interface over ODBC, from opening and closing a connection to recordsets,
// commands, transactions and schema queries. Each test has its own folder and SQLite file, so
// tests share no state and may change the table freely. SetUp opens cnn_ and inserts three rows
// whose order and NULLs the tests rely on. Failures are read from lastError() of the object that
// was called, and from Errors() of the connection for provider errors, where the native numbers
// are those of SQL Server although the engine is SQLite.
class AdoOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    // SQLite does not enforce foreign keys unless told to; FKSupport=1 turns that on, and the test
    // for error 547 depends on it.
    connString_ = QStringLiteral("Driver=SQLite3;Database=%1;FKSupport=1;").arg(dir_.file(QStringLiteral("t.db")));
    ASSERT_TRUE(cnn_.Open(connString_)) << cnn_.lastError().description.toStdString();
    // ID is an INTEGER PRIMARY KEY, so SQLite numbers the rows itself when an INSERT leaves it
    // out: THEME 1, DESTINO_BCK 2, ULTIMO_BCK 3. ORDER BY ID therefore gives the order of
    // insertion.
    exec("CREATE TABLE TA_CONFIGURACION (ID INTEGER PRIMARY KEY, CLAVE VARCHAR(50) NOT NULL UNIQUE,"
         " GRUPO VARCHAR(20), VALOR VARCHAR(255), VALORAUX VARCHAR(255), PoliticaNegocio BIT,"
         " FECHA DATETIME, IMPORTE FLOAT)");
    exec("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio, IMPORTE)"
         " VALUES ('THEME','DATOS','2','',0, 1.5)");
    // VALORAUX is NULL here and an empty text in the row before, the pair that the recordset test
    // compares.
    exec("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio)"
         " VALUES ('DESTINO_BCK','DATOS','/bck',NULL,1)");
    exec("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR) VALUES ('ULTIMO_BCK','BASE','x')");
  }

  // A failed ASSERT leaves this helper but not the test that called it; the message carries the
  // SQL so the statement can be found.
  void exec(const char* sql) {
    long n = 0;
    cnn_.Execute(QString::fromUtf8(sql), &n);
    ASSERT_EQ(cnn_.lastError().number, 0) << sql << ": " << cnn_.lastError().description.toStdString();
  }

  // Declared before cnn_ and so destroyed after it: the connection is gone before the folder that
  // holds its file.
  testsupport::TempDir dir_;
  QString connString_;
  ado::Connection cnn_;
};

TEST_F(AdoOdbc, ConnectionStateAndClosedObjectErrors) {
  EXPECT_EQ(cnn_.State(), ado::adStateOpen);
  EXPECT_EQ(cnn_.backend(), "odbc");
  // Open on an open connection is refused and leaves it as it was; the Close below still succeeds.
  EXPECT_FALSE(cnn_.Open(connString_));
  EXPECT_EQ(cnn_.lastError().number, ado::adErrObjectOpen);

  EXPECT_TRUE(cnn_.Close());
  EXPECT_EQ(cnn_.State(), ado::adStateClosed);
  EXPECT_FALSE(cnn_.Close());
  EXPECT_EQ(cnn_.lastError().number, ado::adErrObjectClosed);
  // Execute on a closed connection returns a closed recordset. The error differs from that of a
  // second Close: the connection is not valid for the request, rather than the object being
  // closed.
  const ado::Recordset rs = cnn_.Execute(QStringLiteral("SELECT 1"));
  EXPECT_EQ(rs.State(), ado::adStateClosed);
  EXPECT_EQ(cnn_.lastError().number, ado::adErrInvalidConnection);

  ado::Recordset r2;
  EXPECT_FALSE(r2.Open(QStringLiteral("SELECT 1"), cnn_));
  // The recordset was the object called, so the error is read from it and not from the connection.
  EXPECT_EQ(r2.lastError().number, ado::adErrInvalidConnection);

  // Reopens with the string it kept.
  EXPECT_TRUE(cnn_.Open());
  EXPECT_EQ(cnn_.State(), ado::adStateOpen);
}

TEST_F(AdoOdbc, ExecuteReportsRecordsAffected) {
  // A start value that no row count can have, so the check proves that Execute wrote to it.
  long n = -5;
  cnn_.Execute(QStringLiteral("UPDATE TA_CONFIGURACION SET GRUPO = 'DATOS'"), &n);
  EXPECT_EQ(n, 3);
  cnn_.Execute(QStringLiteral("DELETE FROM TA_CONFIGURACION WHERE CLAVE = 'nada'"), &n);
  // n still held 3 from the update, so 0 has to be written too. Matching no row is a normal result
  // and adds nothing to Errors().
  EXPECT_EQ(n, 0);
  EXPECT_EQ(cnn_.Errors().Count(), 0);
}

TEST_F(AdoOdbc, RecordsetWalksFieldsAndKeepsNullApartFromEmpty) {
  ado::Recordset rs;
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM TA_CONFIGURACION ORDER BY ID"), cnn_));
  EXPECT_EQ(rs.State(), ado::adStateOpen);
  EXPECT_EQ(rs.RecordCount(), 3);
  EXPECT_FALSE(rs.Bof());
  EXPECT_FALSE(rs.Eof());
  // Positions count from 1, while the field index used below counts from 0: Fields(1) is CLAVE,
  // the second column.
  EXPECT_EQ(rs.AbsolutePosition(), 1);

  ASSERT_EQ(rs.Fields().Count(), 8);
  EXPECT_EQ(rs.Fields(1).Name(), "CLAVE");
  EXPECT_EQ(rs.Fields("clave").Value().toString(), "THEME");  // any letter case
  EXPECT_EQ(rs.Fields("CLAVE").Type(), ado::adVarChar);
  EXPECT_EQ(rs.Fields("CLAVE").DefinedSize(), 50);
  // The length of the value "THEME", against the declared 50 of the line above.
  EXPECT_EQ(rs.Fields("CLAVE").ActualSize(), 5);
  EXPECT_EQ(rs.Fields("ID").Type(), ado::adInteger);
  EXPECT_EQ(rs.Fields("IMPORTE").Type(), ado::adDouble);
  EXPECT_DOUBLE_EQ(rs["IMPORTE"].Value().toDouble(), 1.5);

  // '' is an empty text, not Null; a NULL column is Null, not Empty.
  const QVariant aux = rs["VALORAUX"].Value();
  EXPECT_FALSE(ado::isNull(aux));
  EXPECT_FALSE(ado::isEmpty(aux));
  EXPECT_EQ(aux.toString(), "");
  ASSERT_TRUE(rs.MoveNext());
  EXPECT_TRUE(ado::isNull(rs["VALORAUX"].Value()));
  EXPECT_FALSE(ado::isEmpty(rs["VALORAUX"].Value()));
  // -1 marks a Null; no real length is negative.
  EXPECT_EQ(rs["VALORAUX"].ActualSize(), -1);

  // Unknown field: Empty and 3265.
  EXPECT_FALSE(rs.Fields("NOPE").exists());
  EXPECT_TRUE(ado::isEmpty(rs.Fields("NOPE").Value()));
  EXPECT_EQ(rs.lastError().number, ado::adErrItemNotFound);

  ASSERT_TRUE(rs.MoveLast());
  EXPECT_EQ(rs["CLAVE"].Value().toString(), "ULTIMO_BCK");
  // Moving past the last row succeeds once and lands on Eof. There is no row to read there, and
  // one more MoveNext fails.
  ASSERT_TRUE(rs.MoveNext());
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(rs.AbsolutePosition(), ado::adPosEOF);
  EXPECT_TRUE(ado::isEmpty(rs["CLAVE"].Value()));
  EXPECT_EQ(rs.lastError().number, ado::adErrNoCurrentRecord);
  EXPECT_FALSE(rs.MoveNext());
  EXPECT_EQ(rs.lastError().number, ado::adErrNoCurrentRecord);

  ASSERT_TRUE(rs.MoveFirst());
  // The same rule at the other end: the first step back from row one reaches Bof, the second is an
  // error.
  ASSERT_TRUE(rs.MovePrevious());
  EXPECT_TRUE(rs.Bof());
  EXPECT_FALSE(rs.MovePrevious());

  ASSERT_TRUE(rs.MoveFirst());
  // The result is indexed by field first and row second: 8 fields of 3 rows, and rows[1][2] is
  // CLAVE in the third row. Reading the rows also moves the cursor to Eof.
  const auto rows = rs.GetRows();
  ASSERT_EQ(rows.size(), 8);
  ASSERT_EQ(rows[1].size(), 3);
  EXPECT_EQ(rows[1][2].toString(), "ULTIMO_BCK");
  EXPECT_TRUE(rs.Eof());

  EXPECT_TRUE(rs.Close());
  EXPECT_EQ(rs.State(), ado::adStateClosed);
  EXPECT_FALSE(rs.Close());
  EXPECT_EQ(rs.lastError().number, ado::adErrObjectClosed);
  // A closed recordset has no count, so the call gives -1 and also sets the error.
  EXPECT_EQ(rs.RecordCount(), -1);
  EXPECT_EQ(rs.lastError().number, ado::adErrObjectClosed);
}

TEST_F(AdoOdbc, EmptyRecordsetIsAtBofAndEof) {
  ado::Recordset rs;
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE CLAVE = 'none'"), cnn_));
  // Bof and Eof true together is how an empty result is recognised; a result with rows starts with
  // both false.
  EXPECT_TRUE(rs.Bof());
  EXPECT_TRUE(rs.Eof());
  EXPECT_EQ(rs.RecordCount(), 0);
  // With no first row to go to, the move fails instead of staying quietly at Eof.
  EXPECT_FALSE(rs.MoveFirst());
  EXPECT_EQ(rs.lastError().number, ado::adErrNoCurrentRecord);
  // An action statement leaves the recordset closed without an error.
  ado::Recordset action;
  EXPECT_TRUE(action.Open(QStringLiteral("UPDATE TA_CONFIGURACION SET VALOR = VALOR"), cnn_));
  // Open returned true, so a caller has to look at State before it reads fields.
  EXPECT_EQ(action.State(), ado::adStateClosed);
}

TEST_F(AdoOdbc, ProviderErrorsCarryTheNativeNumbersCallersTest) {
  struct Case {
    const char* sql;
    long native;
    long number;
  };
  // The layer has to translate what the SQLite driver reports into these numbers, which are SQL
  // Server's for an unknown table, a duplicate key and a table that already exists. CLAVE is
  // UNIQUE and not the primary key here, and its violation still gives 2627.
  const Case cases[] = {
      {"SELECT * FROM NO_SUCH_TABLE", 208, ado::kErrNoTable},
      {"INSERT INTO TA_CONFIGURACION (CLAVE) VALUES ('THEME')", 2627, ado::kErrIntegrity},
      {"CREATE TABLE TA_CONFIGURACION (X INT)", 2714, ado::kErrInCommand},
  };
  for (const Case& c : cases) {
    long n = 0;
    // A failed Execute does not throw: it returns a closed recordset and leaves the reason in the
    // connection.
    const ado::Recordset rs = cnn_.Execute(QString::fromUtf8(c.sql), &n);
    EXPECT_EQ(rs.State(), ado::adStateClosed) << c.sql;
    ASSERT_GE(cnn_.Errors().Count(), 1) << c.sql;
    EXPECT_EQ(cnn_.Errors()[0].NativeError, c.native) << c.sql;
    EXPECT_EQ(cnn_.Errors()[0].Number, c.number) << c.sql;
    EXPECT_EQ(cnn_.lastError().number, c.number) << c.sql;
    EXPECT_FALSE(cnn_.Errors()[0].Description.isEmpty());
  }
  // The next successful statement clears the list.
  cnn_.Execute(QStringLiteral("SELECT 1"));
  EXPECT_EQ(cnn_.Errors().Count(), 0);
  EXPECT_EQ(cnn_.lastError().number, 0);
  cnn_.Execute(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
  cnn_.Errors().Clear();
  // Clear empties the list by hand, without waiting for another statement.
  EXPECT_EQ(cnn_.Errors().Count(), 0);
}

TEST_F(AdoOdbc, ForeignKeyViolationIs547) {
  exec("CREATE TABLE PADRE (ID INTEGER PRIMARY KEY)");
  exec("CREATE TABLE HIJO (ID INTEGER PRIMARY KEY, PADRE INTEGER REFERENCES PADRE(ID))");
  // No row of PADRE has ID 99, so the reference fails.
  cnn_.Execute(QStringLiteral("INSERT INTO HIJO (ID, PADRE) VALUES (1, 99)"));
  ASSERT_GE(cnn_.Errors().Count(), 1);
  EXPECT_EQ(cnn_.Errors()[0].NativeError, 547);
  EXPECT_EQ(cnn_.Errors()[0].Number, ado::kErrIntegrity);
}

TEST_F(AdoOdbc, UpdatableRecordsetWritesBackByKey) {
  // Edit the found row (the configuration writer's path).
  ado::Recordset rs;
  // The replace() strips the table hint before the text is sent, since SQLite has no such syntax.
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM TA_CONFIGURACION with(nolock) WHERE CLAVE = 'THEME'")
                          .replace(QStringLiteral(" with(nolock)"), QString()),
                      cnn_, ado::adOpenDynamic, ado::adLockOptimistic));
  ASSERT_FALSE(rs.Eof());
  EXPECT_TRUE(rs["VALOR"].setValue(QStringLiteral("3")));
  // The assignment itself starts the edit, and the recordset shows the new value before the table
  // has it.
  EXPECT_EQ(rs.EditMode(), ado::adEditInProgress);
  EXPECT_EQ(rs["VALOR"].Value().toString(), "3");
  // Closing with a pending edit is refused with 3219, as callers expect.
  EXPECT_FALSE(rs.Close());
  EXPECT_EQ(rs.lastError().number, ado::adErrIllegalOperation);
  // The refused Close did not discard the edit: Update can still write it, and after that Close
  // succeeds.
  ASSERT_TRUE(rs.Update()) << rs.lastError().description.toStdString();
  EXPECT_TRUE(rs.Close());

  // Add a row.
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE CLAVE = 'NUEVA'"), cnn_, ado::adOpenDynamic,
                      ado::adLockOptimistic));
  // The query finds nothing, yet the open recordset supplies the columns for the new row.
  EXPECT_TRUE(rs.Eof());
  ASSERT_TRUE(rs.AddNew());
  rs["CLAVE"].setValue(QStringLiteral("NUEVA"));
  rs["GRUPO"].setValue(QStringLiteral("DATOS"));
  rs["VALOR"].setValue(QStringLiteral("v'1"));
  rs["PoliticaNegocio"].setValue(false);
  ASSERT_TRUE(rs.Update()) << rs.lastError().description.toStdString();
  // The added row joins the recordset, although the query ran before it existed, and becomes the
  // current one, so VALOR can be read back at once.
  EXPECT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs["VALOR"].Value().toString(), "v'1");
  rs.Close();

  // Delete one.
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK'"), cnn_, ado::adOpenDynamic,
                      ado::adLockOptimistic));
  ASSERT_TRUE(rs.Delete()) << rs.lastError().description.toStdString();
  rs.Close();

  ado::Recordset check;
  ASSERT_TRUE(check.Open(QStringLiteral("SELECT CLAVE, VALOR FROM TA_CONFIGURACION ORDER BY CLAVE"), cnn_));
  QStringList seen;
  for (; !check.Eof(); check.MoveNext()) seen << check[0].Value().toString() + u'=' + check[1].Value().toString();
  // A separate query confirms the three changes in the table: THEME edited, NUEVA added with its
  // apostrophe, ULTIMO_BCK gone.
  EXPECT_EQ(seen, QStringList({"DESTINO_BCK=/bck", "NUEVA=v'1", "THEME=3"}));
}

TEST_F(AdoOdbc, UpdateOfAChangedRowIsRefused) {
  // This table has no key, so the old values are all there is to find the row by.
  exec("CREATE TABLE SINCLAVE (A VARCHAR(10), B INTEGER)");
  exec("INSERT INTO SINCLAVE VALUES ('x', 1)");
  ado::Recordset rs;
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM SINCLAVE"), cnn_, ado::adOpenDynamic, ado::adLockOptimistic));
  // Someone else changes the row in between: located by its old values, it is gone.
  exec("UPDATE SINCLAVE SET B = 2");
  rs["A"].setValue(QStringLiteral("y"));
  // The recordset read B = 1 and the table now has 2, so no row matches and the update is refused
  // instead of overwriting the other change.
  EXPECT_FALSE(rs.Update());
  EXPECT_EQ(rs.lastError().number, ado::kErrRowNotFound);
  // Drops the pending "y"; the field shows the value that was read, "x".
  EXPECT_TRUE(rs.CancelUpdate());
  EXPECT_EQ(rs["A"].Value().toString(), "x");

  // A read-only recordset refuses edits.
  ado::Recordset ro;
  // Opened without cursor and lock arguments, which gives a read-only recordset: setValue is
  // refused at once and no edit begins.
  ASSERT_TRUE(ro.Open(QStringLiteral("SELECT * FROM SINCLAVE"), cnn_));
  EXPECT_FALSE(ro["A"].setValue(QStringLiteral("z")));
  EXPECT_EQ(ro.lastError().number, ado::adErrFeatureNotAvailable);
}

TEST_F(AdoOdbc, TransactionsCommitAndRollBack) {
  // The returned level is 1 here and again after the rollback, which shows that the first
  // transaction really ended.
  EXPECT_EQ(cnn_.BeginTrans(), 1);
  exec("DELETE FROM TA_CONFIGURACION");
  EXPECT_TRUE(cnn_.RollbackTrans());
  ado::Recordset rs = cnn_.Execute(QStringLiteral("SELECT COUNT(*) AS N FROM TA_CONFIGURACION"));
  EXPECT_EQ(rs["N"].Value().toInt(), 3);

  EXPECT_EQ(cnn_.BeginTrans(), 1);
  exec("DELETE FROM TA_CONFIGURACION WHERE CLAVE = 'THEME'");
  EXPECT_TRUE(cnn_.CommitTrans());
  rs = cnn_.Execute(QStringLiteral("SELECT COUNT(*) AS N FROM TA_CONFIGURACION"));
  EXPECT_EQ(rs["N"].Value().toInt(), 2);

  // The transaction was closed by the commit above, so there is nothing left to commit.
  EXPECT_FALSE(cnn_.CommitTrans());
  EXPECT_EQ(cnn_.lastError().number, ado::kErrNoTransaction);
}

TEST_F(AdoOdbc, SchemaRowsetsListTablesAndColumns) {
  exec("CREATE VIEW V_CFG AS SELECT CLAVE FROM TA_CONFIGURACION");
  ado::Recordset t = cnn_.OpenSchema(ado::adSchemaTables);
  ASSERT_EQ(t.State(), ado::adStateOpen) << cnn_.lastError().description.toStdString();
  QStringList names;
  // Joins name and type, so the checks below also tell a view from a table.
  for (; !t.Eof(); t.MoveNext()) names << t["TABLE_NAME"].Value().toString() + u':' + t["TABLE_TYPE"].Value().toString();
  EXPECT_TRUE(names.contains("TA_CONFIGURACION:TABLE"));
  EXPECT_TRUE(names.contains("V_CFG:VIEW"));

  // The four places are catalog, schema, table and column, and empty ones do not restrict. Lower
  // case still finds the table.
  ado::Recordset c = cnn_.OpenSchema(ado::adSchemaColumns,
                                     {QVariant(), QVariant(), QStringLiteral("ta_configuracion"), QVariant()});
  ASSERT_EQ(c.State(), ado::adStateOpen);
  QStringList cols;
  for (; !c.Eof(); c.MoveNext()) cols << c["COLUMN_NAME"].Value().toString();
  // The eight columns SetUp declares.
  EXPECT_EQ(cols.size(), 8);
  EXPECT_TRUE(cols.contains("VALORAUX"));

  c = cnn_.OpenSchema(ado::adSchemaColumns,
                      {QVariant(), QVariant(), QStringLiteral("TA_CONFIGURACION"), QStringLiteral("direccion")});
  // An unknown column or table gives a rowset without rows, which lets a caller test whether
  // something exists.
  EXPECT_TRUE(c.Eof());
  c = cnn_.OpenSchema(ado::adSchemaColumns, {QVariant(), QVariant(), QStringLiteral("NO_TABLE"), QVariant()});
  EXPECT_TRUE(c.Eof());
}

TEST_F(AdoOdbc, CommandsBindParametersAsValuesNotText) {
  ado::Command cmd;
  cmd.setActiveConnection(cnn_);
  cmd.setCommandText(QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = ?"));
  // The marker is a bare "?", so the parameter is matched by its position and the name "@Campo"
  // plays no part in the SQL.
  cmd.Parameters().Append(
      cmd.CreateParameter(QStringLiteral("@Campo"), ado::adVarChar, ado::adParamInput, 50, QStringLiteral("THEME")));
  ado::Recordset rs = cmd.Execute();
  ASSERT_EQ(rs.State(), ado::adStateOpen) << cmd.lastError().description.toStdString();
  EXPECT_EQ(rs[0].Value().toString(), "2");

  // A quote in a value stays in the value.
  cmd.Parameters()[0].setValue(QStringLiteral("x' OR '1'='1"));
  // The same command runs again with the changed value. Pasted into the SQL, this text would make
  // the condition true for every row; bound as a value it matches no key.
  rs = cmd.Execute();
  EXPECT_TRUE(rs.Eof());

  ado::Command ins;
  ins.setActiveConnection(cnn_);
  ins.setCommandText(QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, VALOR) VALUES (?, ?)"));
  ins.Parameters().Append(ins.CreateParameter(QString(), ado::adVarChar, ado::adParamInput, 50, QStringLiteral("K2")));
  // A bound Null has to be stored as NULL, not as an empty text; the query below reads it back.
  ins.Parameters().Append(ins.CreateParameter(QString(), ado::adVarChar, ado::adParamInput, 50, ado::Null()));
  long n = 0;
  ins.Execute(&n);
  EXPECT_EQ(n, 1);
  rs = cnn_.Execute(QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'K2'"));
  EXPECT_TRUE(ado::isNull(rs[0].Value()));

  ado::Command closed;
  closed.setCommandText(QStringLiteral("SELECT 1"));
  // No connection was assigned, so Execute fails before there is any provider to ask, and the
  // error is kept in the command.
  EXPECT_EQ(closed.Execute().State(), ado::adStateClosed);
  EXPECT_EQ(closed.lastError().number, ado::adErrInvalidConnection);
}

// Uses no fixture, since neither connection string leads to a database. The first failure names
// the setting that is needed; the second comes from a data source that does not exist, so the test
// asks just for a nonzero number.
TEST(AdoOpen, FailuresExplainThemselvesWithoutThePassword) {
  ado::Connection cnn;
  EXPECT_FALSE(cnn.Open(QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=X;User Id=u;Password=topsecret;")));
  EXPECT_EQ(cnn.State(), ado::adStateClosed);
  EXPECT_EQ(cnn.lastError().number, ado::adErrProviderNotFound);
  EXPECT_TRUE(cnn.lastError().description.contains("ZQ_ORACLE_DSN"));
  EXPECT_FALSE(cnn.lastError().description.contains("topsecret"));

  EXPECT_FALSE(cnn.Open(QStringLiteral("DSN=NoSuchDataSource_zq;UID=u;PWD=topsecret;")));
  ASSERT_GE(cnn.Errors().Count(), 1);
  EXPECT_NE(cnn.lastError().number, 0);
  EXPECT_FALSE(cnn.lastError().description.contains("topsecret"));
}

}  // namespace

namespace {

TEST_F(AdoOdbc, LargeResultsKeepEveryValueThroughEditsAndDeletes) {
  exec("CREATE TABLE MUCHAS (ID INTEGER PRIMARY KEY, TXT VARCHAR(50), N INTEGER)");
  // The recursive query produces 1 to 1000 in one statement. The last digit decides the text: 10
  // gets NULL, 11 an empty text, 12 "fila 12", and N is twice the ID.
  exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000)"
       " INSERT INTO MUCHAS SELECT x, CASE WHEN x % 10 = 0 THEN NULL WHEN x % 10 = 1 THEN ''"
       " ELSE 'fila ' || x END, x * 2 FROM c");
  const QString longText(40000, QChar(u'z'));  // longer than one text block
  ado::Command cmd;
  cmd.setActiveConnection(cnn_);
  cmd.setCommandText(QStringLiteral("UPDATE MUCHAS SET TXT = ? WHERE ID = 500"));
  // The size is left at 0 although the text has 40000 characters; it must not be cut to that size.
  cmd.Parameters().Append(cmd.CreateParameter(QString(), ado::adVarChar, ado::adParamInput, 0, longText));
  cmd.Execute();
  ASSERT_EQ(cmd.lastError().number, 0) << cmd.lastError().description.toStdString();

  ado::Recordset rs;
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM MUCHAS ORDER BY ID"), cnn_, ado::adOpenStatic, ado::adLockOptimistic));
  ASSERT_EQ(rs.RecordCount(), 1000);
  for (long i = 1; i <= 1000; ++i) {
    ASSERT_FALSE(rs.Eof());
    // ASSERT stops at the first wrong row; with EXPECT one shift in the data would report hundreds
    // of failures.
    ASSERT_EQ(rs[0].Value().toLongLong(), i);
    const QVariant t = rs[1].Value();
    // Has to come before the test for multiples of 10: row 500 started as NULL and then got the
    // long text.
    if (i == 500) ASSERT_EQ(t.toString(), longText);
    else if (i % 10 == 0) ASSERT_TRUE(ado::isNull(t)) << i;
    else if (i % 10 == 1) ASSERT_TRUE(!ado::isNull(t) && t.toString().isEmpty()) << i;
    else ASSERT_EQ(t.toString(), QStringLiteral("fila %1").arg(i));
    ASSERT_EQ(rs[2].Value().toLongLong(), i * 2);
    rs.MoveNext();
  }
  // Delete a row in the middle: the next move lands on the row after it.
  ASSERT_TRUE(rs.setAbsolutePosition(300));
  ASSERT_TRUE(rs.Delete()) << rs.lastError().description.toStdString();
  EXPECT_EQ(rs.RecordCount(), 999);
  ASSERT_TRUE(rs.MoveNext());
  // IDs and positions both start at 1, so the deleted row was ID 300. Skipping to 302 would mean
  // that the cursor had already advanced during the deletion.
  EXPECT_EQ(rs[0].Value().toLongLong(), 301);
  ASSERT_TRUE(rs.MoveLast());
  EXPECT_EQ(rs[0].Value().toLongLong(), 1000);
  // Edit a text in place; the new value reads back.
  ASSERT_TRUE(rs["TXT"].setValue(QStringLiteral("cambiada")));
  ASSERT_TRUE(rs.Update());
  EXPECT_EQ(rs["TXT"].Value().toString(), "cambiada");
  ado::Recordset check = cnn_.Execute(QStringLiteral("SELECT COUNT(*), MAX(TXT) FROM MUCHAS WHERE ID IN (300, 1000)"));
  // ID 300 was deleted, so of the two IDs just 1000 is left, and MAX(TXT) is its edited text.
  EXPECT_EQ(check[0].Value().toInt(), 1);
  EXPECT_EQ(check[1].Value().toString(), "cambiada");
}

}  // namespace
