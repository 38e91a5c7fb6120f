// The layer over the embedded SQL Server stand-in, opened from the ADO
// connection string the program builds.

#include <gtest/gtest.h>

#include <QFile>

#include <ctime>

#include "ado/ado.h"
#include "standins/sqlserver/engine.h"
#include "support/entorno.h"
#include "support/server_fixtures.h"
#include "support/temp_dir.h"

namespace {

// Runs the ado layer end to end against the embedded engine: connection strings, field types,
// exact arithmetic, editing through recordsets, procedures, transactions and error reporting. The
// suite setup makes one instance folder and one set of environment variables that the tests share,
// and it has to run before the first Open. SetUp then creates a database for the single test
// through a connection to master, opens cnn_ on it and fills TA_CONFIGURACION with two rows.
// Statements that must succeed can go through exec; those expected to fail go straight to
// cnn_.Execute, after which the test reads Errors() and lastError().
class AdoEmbedded : public ::testing::Test {
 protected:
  // gtest calls this once, before the first test of the suite. The temporary folder has to exist
  // first, because its path goes into the environment. The password set here must match the
  // default of connString, or no test gets past SetUp.
  static void SetUpTestSuite() {
    tmp_ = new testsupport::TempDir();
    entorno_ = new testsupport::ScopedEnvs{{"ZQ_SQLSERVER_DIR", tmp_->file(QStringLiteral("instance")).toUtf8()},
                                           {"ZQ_SQLSERVER_SA_PASSWORD", "S3cret-sa"},
                                           {"ZQ_SQLSERVER_ODBC_DRIVER", QByteArray()},
                                           {"ZQ_ODBC_DSN", QByteArray()}};
  }
  // Reverse order of creation: the environment object goes first, while the folder that one of its
  // values points into is still there.
  static void TearDownTestSuite() {
    delete entorno_;
    delete tmp_;
  }

  // The two-argument arg() fills %1 and %2 in a single pass, so a percent sign inside a name or
  // password is not expanded again. The space in "Database =" is part of the test: the parser has
  // to accept it, which the DefaultDatabase() check in the first test confirms.
  static QString connString(const QString& db, const QString& pwd = QStringLiteral("S3cret-sa")) {
    return QStringLiteral("PROVIDER=SQLOLEDB;Server=PC1\\MARVIK;Database =%1;UId=sa;Pwd=%2;Connect Timeout=5;").arg(db, pwd);
  }

  void SetUp() override {
    // Static, so it goes on counting while gtest builds a new fixture object for each test:
    // ADO_T1, ADO_T2 and so on. The databases stay in the shared instance folder, and a repeated
    // name would make CREATE DATABASE fail.
    static int counter = 0;
    db_ = QStringLiteral("ADO_T%1").arg(++counter);
    ado::Connection admin;
    ASSERT_TRUE(admin.Open(connString(QStringLiteral("master")))) << admin.lastError().description.toStdString();
    // The database has to exist before cnn_ can name it in its connection string, hence the
    // separate connection to master.
    admin.Execute(QStringLiteral("CREATE DATABASE ") + db_);
    ASSERT_EQ(admin.Errors().Count(), 0);
    ASSERT_TRUE(cnn_.Open(connString(db_))) << cnn_.lastError().description.toStdString();
    exec("CREATE TABLE TA_CONFIGURACION (CLAVE varchar(50) NOT NULL PRIMARY KEY, GRUPO varchar(20) NULL,"
         " VALOR varchar(255) NULL, VALORAUX varchar(255) NULL, PoliticaNegocio bit NULL, FECHA datetime NULL,"
         " N int NULL)");
    // This row has a value in each column, with an empty text in VALORAUX. The next one leaves
    // VALORAUX, PoliticaNegocio, FECHA and N out, so they are NULL. Several tests depend on that
    // contrast and on the count of two.
    exec("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio, FECHA, N)"
         " VALUES ('THEME', 'DATOS', '2', '', 0, '2024-03-05T10:20:30', 7)");
    exec("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR) VALUES ('DESTINO_BCK', 'DATOS', '/bck')");
  }

  // Checks lastError() and not the length of Errors(), since a successful batch may still list
  // messages. A failed ASSERT returns from exec alone: the test is marked as failed but its body
  // goes on. When exec fails inside SetUp, gtest skips the body.
  void exec(const QString& sql) {
    cnn_.Execute(sql);
    ASSERT_EQ(cnn_.lastError().number, 0) << sql.toStdString() << ": " << cnn_.lastError().description.toStdString();
  }
  // Lets tests pass plain literals. They are read as UTF-8, which the accented names inserted
  // further down need.
  void exec(const char* sql) { exec(QString::fromUtf8(sql)); }

  // Static because the suite setup has no fixture object, and each test runs on a new one.
  static testsupport::TempDir* tmp_;
  static testsupport::ScopedEnvs* entorno_;
  QString db_;
  ado::Connection cnn_;
};

testsupport::TempDir* AdoEmbedded::tmp_ = nullptr;
testsupport::ScopedEnvs* AdoEmbedded::entorno_ = nullptr;

TEST_F(AdoEmbedded, OpensFromTheProgramsConnectionString) {
  EXPECT_EQ(cnn_.State(), ado::adStateOpen);
  EXPECT_EQ(cnn_.backend(), "embedded");
  EXPECT_EQ(cnn_.Provider(), "SQLOLEDB");
  // Compared in upper case, as db_ is written, so the test does not fix the letter case in which
  // the layer returns the name.
  EXPECT_EQ(cnn_.DefaultDatabase().toUpper(), db_);
  EXPECT_TRUE(cnn_.setDefaultDatabase(QStringLiteral("master")));
  EXPECT_EQ(cnn_.DefaultDatabase().toLower(), "master");

  struct Case {
    QString db, pwd;
    long native;
    long number;
  };
  // The first case has a database that exists and a wrong password, the second a good password and
  // an unknown database. The login is thus refused for a different reason each time, with its own
  // native number.
  const Case cases[] = {
      {db_, QStringLiteral("wrong"), 18456, ado::kErrLoginFailed},
      {QStringLiteral("NO_SUCH_DB"), QStringLiteral("S3cret-sa"), 4060, ado::kErrUnspecified},
  };
  for (const Case& c : cases) {
    // A new object for each case, so the error list read below can hold nothing from the case
    // before.
    ado::Connection bad;
    EXPECT_FALSE(bad.Open(connString(c.db, c.pwd)));
    EXPECT_EQ(bad.State(), ado::adStateClosed);
    // ASSERT rather than EXPECT, because the next lines index the first error.
    ASSERT_EQ(bad.Errors().Count(), 1);
    EXPECT_EQ(bad.Errors()[0].NativeError, c.native);
    EXPECT_EQ(bad.Errors()[0].Number, c.number);
    EXPECT_EQ(bad.lastError().number, c.number);
    // The connection string of the second case contains this text, so the check fails if the layer
    // echoes the string in its message.
    EXPECT_FALSE(bad.lastError().description.contains("S3cret"));
  }
}

TEST_F(AdoEmbedded, RecordsetFieldsCarryAdoTypesAndNulls) {
  long n = 0;
  // Both rows already hold 'DATOS', and the count is still 2: it gives the rows matched, not the
  // rows whose value changed.
  cnn_.Execute(QStringLiteral("UPDATE TA_CONFIGURACION SET GRUPO = 'DATOS'"), &n);
  EXPECT_EQ(n, 2);
  ado::Recordset rs;
  // DESTINO_BCK sorts before THEME, so the checks meet the row with NULLs first and the filled row
  // after MoveNext.
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM TA_CONFIGURACION with(nolock) ORDER BY CLAVE"), cnn_));
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs["clave"].Value().toString(), "DESTINO_BCK");
  EXPECT_EQ(rs["CLAVE"].Type(), ado::adVarChar);
  // The declared length of the column, not the 11 characters of the value in this row.
  EXPECT_EQ(rs["CLAVE"].DefinedSize(), 50);
  EXPECT_EQ(rs["N"].Type(), ado::adInteger);
  EXPECT_EQ(rs["FECHA"].Type(), ado::adDBTimeStamp);
  EXPECT_EQ(rs["PoliticaNegocio"].Type(), ado::adBoolean);
  EXPECT_TRUE(ado::isNull(rs["VALORAUX"].Value()));
  EXPECT_TRUE(ado::isNull(rs["N"].Value()));
  ASSERT_TRUE(rs.MoveNext());
  EXPECT_EQ(rs["VALORAUX"].Value().toString(), "");
  // Needed beside the line above, since a null QVariant also turns into an empty string and would
  // pass that comparison.
  EXPECT_FALSE(ado::isNull(rs["VALORAUX"].Value()));
  EXPECT_EQ(rs["N"].Value().toInt(), 7);
  EXPECT_EQ(rs["FECHA"].Value().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), "2024-03-05 10:20:30");
  EXPECT_FALSE(rs["PoliticaNegocio"].Value().toBool());
}

TEST_F(AdoEmbedded, MoneyAndDecimalsComeAsCurrencyAndNumericRoundedToTheirScale) {
  cnn_.Execute(QStringLiteral("CREATE TABLE IMPORTES (ID int NOT NULL, PRECIO money NULL, CANTIDAD decimal(10,2) NULL, "
                              "TASA numeric(5,3) NULL, POCO smallmoney NULL)"));
  // Most of these literals have one digit more than their column keeps, and that digit is a 5.
  // Rounding has to work on the decimal digits: as a double, 1.005 lies slightly below its written
  // value and would round to 1.00, not 1.01.
  cnn_.Execute(QStringLiteral("INSERT INTO IMPORTES VALUES (1, 10.12345, 1.005, 1.0005, 2.5)"));
  ado::Recordset rs;
  ASSERT_TRUE(
      rs.Open(QStringLiteral("SELECT PRECIO, CANTIDAD, TASA, POCO, CAST(2.675 AS decimal(10,2)) AS CALC FROM IMPORTES"),
              cnn_));
  struct Case {
    const char* field;
    int type, precision, scale;
    double value;
  };
  // money and smallmoney share the type adCurrency and the scale 4, and differ here in precision,
  // 19 against 10. CALC has no column behind it, so its precision and scale come from the CAST;
  // 2.675 becomes 2.68.
  const Case cases[] = {
      {"PRECIO", ado::adCurrency, 19, 4, 10.1235}, {"CANTIDAD", ado::adNumeric, 10, 2, 1.01},
      {"TASA", ado::adNumeric, 5, 3, 1.001},       {"POCO", ado::adCurrency, 10, 4, 2.5},
      {"CALC", ado::adNumeric, 10, 2, 2.68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const ado::Field f = rs[QString::fromLatin1(c.field)];
    EXPECT_EQ(f.Type(), c.type);
    EXPECT_EQ(f.Precision(), c.precision);
    EXPECT_EQ(f.NumericScale(), c.scale);
    EXPECT_DOUBLE_EQ(f.Value().toDouble(), c.value);
  }
  // Too many digits before the point is an overflow, not a silent store.
  cnn_.Execute(QStringLiteral("INSERT INTO IMPORTES (ID, CANTIDAD) VALUES (2, 123456789.5)"));
  // decimal(10,2) leaves 10 - 2 = 8 digits before the point, and 123456789.5 has nine.
  ASSERT_GT(cnn_.Errors().Count(), 0);
  EXPECT_EQ(cnn_.Errors().Item(0).NativeError, 8115);
}

// Sums, averages and products of exact numbers come exact, with the type,
// precision and scale SQL Server gives them.
TEST_F(AdoEmbedded, ExactSumsAndProductsKeepTheirTypeAndAddUpExactly) {
  exec("CREATE TABLE PARTIDAS (V decimal(10,2) NOT NULL, M money NOT NULL)");
  // Ten times 0.1 is the classic case where adding doubles gives 0.9999999999999999, so a sum done
  // in binary would fail the checks below.
  for (int i = 0; i < 10; ++i) exec("INSERT INTO PARTIDAS VALUES (0.10, 0.1)");
  ado::Recordset rs;
  // The ten rows are identical, so grouping by V and M gives one group, and V * M may stand beside
  // the sums without an aggregate. IGUAL makes the comparison with 1.0 inside the engine, before
  // any conversion to double.
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT SUM(V) AS S, AVG(V) AS A, SUM(M) AS SM, CAST(0.1 AS money) * 3 AS P, "
                                     "V * M AS VM, CASE WHEN SUM(V) = 1.0 THEN 1 ELSE 0 END AS IGUAL "
                                     "FROM PARTIDAS GROUP BY V, M"),
                      cnn_));
  struct Case {
    const char* field;
    int type, precision, scale;
    double value;
  };
  // SUM of a decimal widens the precision to 38 and keeps the scale 2, while AVG raises the scale
  // to 6. For V * M, money counts as (19,4): precision 10 + 19 + 1 = 30 and scale 2 + 4 = 6. A sum
  // of money, or money times an integer, stays money.
  const Case cases[] = {
      {"S", ado::adNumeric, 38, 2, 1.0},  {"A", ado::adNumeric, 38, 6, 0.1},   {"SM", ado::adCurrency, 19, 4, 1.0},
      {"P", ado::adCurrency, 19, 4, 0.3}, {"VM", ado::adNumeric, 30, 6, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const ado::Field f = rs[QString::fromLatin1(c.field)];
    EXPECT_EQ(f.Type(), c.type);
    EXPECT_EQ(f.Precision(), c.precision);
    EXPECT_EQ(f.NumericScale(), c.scale);
    EXPECT_EQ(f.Value().toDouble(), c.value);  // the double nearest the exact value, not a neighbour
  }
  // This is 0 if the engine adds the ten values as doubles.
  EXPECT_EQ(rs["IGUAL"].Value().toInt(), 1);
}

// A result larger than one storage block, with texts of every shape (empty,
// non-ASCII, longer than a storage chunk), reads back value for value, also
// after an edit and a deletion in the middle of it.
TEST_F(AdoEmbedded, LargeResultsReadBackValueForValue) {
  exec("CREATE TABLE R (ID int NOT NULL PRIMARY KEY, T varchar(max) NULL, B bigint NULL, D float NULL, F bit NULL)");
  // 70001 characters, with the non-ASCII one at the very end: a cut text, or a character split
  // between chunks, shows up in the comparison.
  const QString big = QString(70000, u'x') + QString::fromUtf8("ñ");
  // Gives the expected text for a row from its number, so the insert loop and the later checks
  // agree without storing 1200 values. i % 5 picks the shape: 5 has accents, 6 is empty, 7 is
  // Null, 8 is "t8" and 9 is "9". Row 3 alone gets the long text.
  auto text = [&](int i) -> QVariant {
    switch (i % 5) {
      case 0: return QString::fromUtf8("fila ñandú €%1").arg(i);
      // An empty string that is not a null QString; check() demands the same distinction on the
      // way back.
      case 1: return QString(QLatin1String(""));
      case 2: return ado::Null();
      case 3: return i == 3 ? big : QStringLiteral("t%1").arg(i);
      default: return QStringLiteral("%1").arg(i);
    }
  };
  constexpr int kRows = 1200;
  // Puts the 1200 inserts in one transaction, where each would otherwise be committed by itself.
  exec("BEGIN TRANSACTION");
  for (int i = 0; i < kRows; ++i) {
    // A new command for each row, because Append adds to the list: a reused one would carry ten
    // parameters on the second row for five markers.
    ado::Command cmd;
    cmd.setActiveConnection(cnn_);
    cmd.setCommandText(QStringLiteral("INSERT INTO R VALUES (?, ?, ?, ?, ?)"));
    cmd.Parameters().Append(cmd.CreateParameter(QString(), ado::adInteger, ado::adParamInput, 0, i));
    // The declared size has to exceed the 70001 characters of the long text.
    cmd.Parameters().Append(cmd.CreateParameter(QString(), ado::adVarChar, ado::adParamInput, 100000, text(i)));
    // Rows whose number is a multiple of 7 store Null, row 0 included. The others need more than
    // 32 bits: row 1 stores 8589934592, so a value narrowed to int cannot pass.
    cmd.Parameters().Append(cmd.CreateParameter(QString(), ado::adBigInt, ado::adParamInput, 0,
                                                i % 7 == 0 ? ado::Null() : QVariant(qlonglong(i) << 33)));
    cmd.Parameters().Append(cmd.CreateParameter(QString(), ado::adDouble, ado::adParamInput, 0, i * 0.5));
    cmd.Parameters().Append(cmd.CreateParameter(QString(), ado::adBoolean, ado::adParamInput, 0, i % 2 == 0));
    cmd.Execute();
    ASSERT_EQ(cnn_.lastError().number, 0) << cnn_.lastError().description.toStdString();
  }
  exec("COMMIT TRANSACTION");

  ado::Recordset rs;
  // adLockOptimistic is there for the edit and the deletion further down, which go through this
  // same recordset.
  ASSERT_TRUE(rs.Open(QStringLiteral("SELECT * FROM R ORDER BY ID"), cnn_, ado::adOpenStatic, ado::adLockOptimistic));
  ASSERT_EQ(rs.RecordCount(), kRows);
  // Compares the current row with the values computed for row i and does not move. The expected
  // text is a parameter because one row is edited later and no longer matches text(i).
  auto check = [&](int i, const QVariant& t) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rs["ID"].Value(), QVariant(i));
    const QVariant got = rs["T"].Value();
    if (ado::isNull(t)) {
      EXPECT_TRUE(ado::isNull(got));
    } else {
      // Empty texts have to come back as strings that are empty but not null, otherwise they could
      // be confused with Null.
      EXPECT_EQ(got.typeId(), QMetaType::QString);
      EXPECT_FALSE(got.toString().isNull());
      EXPECT_EQ(got.toString(), t.toString());
    }
    if (i % 7 == 0) EXPECT_TRUE(ado::isNull(rs["B"].Value()));
    else EXPECT_EQ(rs["B"].Value(), QVariant(qlonglong(i) << 33));
    EXPECT_EQ(rs["D"].Value(), QVariant(i * 0.5));
    EXPECT_EQ(rs["F"].Value(), QVariant(i % 2 == 0));
  };
  for (int i = 0; i < kRows; ++i, rs.MoveNext()) check(i, text(i));
  EXPECT_TRUE(rs.Eof());

  // Positions count from 1 while ID starts at 0, so position 601 is the row with ID 600 and
  // position 600, deleted next, is the one with ID 599.
  ASSERT_TRUE(rs.setAbsolutePosition(601));
  rs["T"].setValue(QString::fromUtf8("cambiado ñ"));
  ASSERT_TRUE(rs.Update()) << rs.lastError().description.toStdString();
  ASSERT_TRUE(rs.setAbsolutePosition(600));
  ASSERT_TRUE(rs.Delete()) << rs.lastError().description.toStdString();
  ASSERT_EQ(rs.RecordCount(), kRows - 1);
  ASSERT_TRUE(rs.MoveFirst());
  // i runs over the original IDs. At 599 the loop skips MoveNext too, because the deleted row has
  // no place in the recordset any more and the cursor already stands on ID 600.
  for (int i = 0; i < kRows; ++i) {
    if (i == 599) continue;  // the deleted one
    check(i, i == 600 ? QVariant(QString::fromUtf8("cambiado ñ")) : text(i));
    rs.MoveNext();
  }
  EXPECT_TRUE(rs.Eof());
}

TEST_F(AdoEmbedded, ServerErrorsKeepTheirNativeNumbersAndMessagesAreListed) {
  // PADRE has to be created first, since HIJO refers to it.
  exec("CREATE TABLE PADRE (ID int NOT NULL PRIMARY KEY)");
  exec("CREATE TABLE HIJO (ID int NOT NULL PRIMARY KEY, PADRE int NULL REFERENCES PADRE(ID))");
  struct Case {
    const char* sql;
    long native;
    long number;
  };
  // In order: unknown table, duplicate key, table that already exists, foreign key without a
  // parent, and text too long (26 letters for the varchar(20) of GRUPO). Different native numbers
  // may share one ADO number, as 2627 and 547 do.
  const Case cases[] = {
      {"SELECT * FROM NO_SUCH_TABLE", 208, ado::kErrNoTable},
      {"INSERT INTO TA_CONFIGURACION (CLAVE) VALUES ('THEME')", 2627, ado::kErrIntegrity},
      {"CREATE TABLE TA_CONFIGURACION (X int)", 2714, ado::kErrInCommand},
      {"INSERT INTO HIJO (ID, PADRE) VALUES (1, 99)", 547, ado::kErrIntegrity},
      {"INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO) VALUES ('K', 'abcdefghijklmnopqrstuvwxyz')", 8152, ado::kErrInCommand},
  };
  // The cases share one connection, so reading index 0 also requires each Execute to drop the
  // errors of the one before.
  for (const Case& c : cases) {
    cnn_.Execute(QString::fromUtf8(c.sql));
    ASSERT_GE(cnn_.Errors().Count(), 1) << c.sql;
    EXPECT_EQ(cnn_.Errors()[0].NativeError, c.native) << c.sql;
    EXPECT_EQ(cnn_.Errors()[0].Number, c.number) << c.sql;
    EXPECT_EQ(cnn_.lastError().number, c.number) << c.sql;
  }
  // A PRINT is listed with number 0 after a successful batch.
  cnn_.Execute(QStringLiteral("PRINT 'hola'"));
  EXPECT_EQ(cnn_.lastError().number, 0);
  // Exactly one entry: the error of the last failing case is gone and the printed text took its
  // place.
  ASSERT_EQ(cnn_.Errors().Count(), 1);
  EXPECT_EQ(cnn_.Errors()[0].Number, 0);
  EXPECT_EQ(cnn_.Errors()[0].Description, "hola");
}

TEST_F(AdoEmbedded, ConfigurationWriterEditsAddsAndDeletesThroughARecordset) {
  // Opens an updatable recordset on one key; CLAVE is the primary key, so it holds one row or
  // none. It uses EXPECT because a fatal ASSERT returns without a value, which does not compile in
  // a lambda that returns a recordset.
  auto openKey = [this](const char* key) {
    ado::Recordset rs;
    EXPECT_TRUE(
        rs.Open(QStringLiteral("SELECT * FROM TA_CONFIGURACION with(nolock) WHERE CLAVE = '%1'").arg(QString::fromUtf8(key)),
                cnn_, ado::adOpenDynamic, ado::adLockOptimistic))
        << rs.lastError().description.toStdString();
    return rs;
  };
  ado::Recordset rs = openKey("THEME");
  ASSERT_FALSE(rs.Eof());
  rs["VALOR"].setValue(QStringLiteral("5"));
  rs["PoliticaNegocio"].setValue(true);
  // The assignments above are pending in the recordset until Update sends them to the table.
  ASSERT_TRUE(rs.Update()) << rs.lastError().description.toStdString();
  rs.Close();

  // No row matches, but the recordset is open and knows its columns, which is what AddNew needs.
  rs = openKey("NUEVA");
  ASSERT_TRUE(rs.Eof());
  ASSERT_TRUE(rs.AddNew());
  rs["GRUPO"].setValue(QStringLiteral("DATOS"));
  rs["CLAVE"].setValue(QStringLiteral("NUEVA"));
  // The apostrophe must reach the table as part of the value, whatever way the layer builds its
  // INSERT.
  rs["VALOR"].setValue(QStringLiteral("it's"));
  ASSERT_TRUE(rs.Update()) << rs.lastError().description.toStdString();
  rs.Close();

  rs = openKey("DESTINO_BCK");
  // Delete takes effect at once; no Update follows it.
  ASSERT_TRUE(rs.Delete()) << rs.lastError().description.toStdString();
  rs.Close();

  // Read with a separate query, so the result shows what is in the table and not what the
  // recordsets above remember.
  ado::Recordset check = cnn_.Execute(
      QStringLiteral("SELECT CLAVE, VALOR, PoliticaNegocio FROM TA_CONFIGURACION ORDER BY CLAVE"));
  QStringList seen;
  for (; !check.Eof(); check.MoveNext())
    seen << check[0].Value().toString() + u'=' + check[1].Value().toString() + u'/' +
                (ado::isNull(check[2].Value()) ? QStringLiteral("null") : check[2].Value().toString());
  // NUEVA shows null because PoliticaNegocio was not assigned before Update, and DESTINO_BCK is
  // gone.
  EXPECT_EQ(seen, QStringList({"NUEVA=it's/null", "THEME=5/true"}));
}

TEST_F(AdoEmbedded, StoredProceduresTakeInputAndReturnOutput) {
  // SQL Server wants CREATE PROCEDURE alone in its batch, so the fixture script comes in pieces
  // that are run one by one.
  for (const QString& b : sqlsrv::fixtureBatches(QStringLiteral("sp_insertaControl"))) exec(b);
  for (const QString& b : sqlsrv::fixtureBatches(QStringLiteral("sp1_getCfg"))) exec(b);

  ado::Command cmd;
  cmd.setActiveConnection(cnn_);
  cmd.setCommandType(ado::adCmdStoredProc);
  cmd.setCommandText(QStringLiteral("sp_insertaControl"));
  auto add = [&cmd](const char* name, int type, int dir, long size, const QVariant& v) {
    cmd.Parameters().Append(cmd.CreateParameter(QString::fromUtf8(name), type, dir, size, v));
  };
  add("@Tipo", ado::adVarChar, ado::adParamInput, 1, QStringLiteral("I"));
  add("@IdCliente", ado::adVarChar, ado::adParamInput, 15, QStringLiteral("C1"));
  add("@NombrePC", ado::adVarChar, ado::adParamInput, 150, QStringLiteral("PC"));
  add("@Usuario", ado::adVarChar, ado::adParamInput, 150, QStringLiteral("u"));
  add("@BaseDatos", ado::adVarChar, ado::adParamInput, 150, QStringLiteral("ERP( )"));
  add("@NroError", ado::adInteger, ado::adParamInput, 0, 0);
  // A quote followed by a statement: it has to travel as a plain value, and the MAX(MensajeError)
  // check below reads it back unchanged.
  add("@MensajeError", ado::adVarChar, ado::adParamInput, 255, QStringLiteral("'; DROP TABLE x --"));
  add("@ServidorSQL", ado::adVarChar, ado::adParamInput, 150, QStringLiteral("S"));
  add("@Proceso", ado::adVarChar, ado::adParamInput, 150, QStringLiteral("ZQ_BACKUP"));
  add("@Secuencia", ado::adInteger, ado::adParamInput, 0, 0);
  // Input and output at once: 0 goes in, and after Execute the parameter holds the value the
  // procedure gave it.
  add("@IdControl", ado::adInteger, ado::adParamInputOutput, 0, 0);
  cmd.Execute();
  ASSERT_EQ(cmd.lastError().number, 0) << cmd.lastError().description.toStdString();
  // The parameter was added as "@IdControl"; the lookup works with and without the sign.
  EXPECT_EQ(cmd.Parameters()["IdControl"].Value().toInt(), 1);
  // Runs again with the same parameter list, so IdControl now goes in as 1 and not 0.
  cmd.Execute();
  EXPECT_EQ(cmd.Parameters()["@IdControl"].Value().toInt(), 1);  // sent back unchanged
  ado::Recordset rs = cnn_.Execute(QStringLiteral("SELECT COUNT(*) AS N, MAX(MensajeError) AS M FROM CONTROL_BACKUP"));
  // One row for each of the two executions.
  EXPECT_EQ(rs["N"].Value().toInt(), 2);
  EXPECT_EQ(rs["M"].Value().toString(), "'; DROP TABLE x --");

  // A fixed-length character parameter (char(50)) finds the key.
  ado::Command cfg;
  cfg.setActiveConnection(cnn_);
  cfg.setCommandType(ado::adCmdStoredProc);
  cfg.setCommandText(QStringLiteral("sp1_getCfg"));
  cfg.Parameters().Append(
      cfg.CreateParameter(QStringLiteral("@Campo"), ado::adChar, ado::adParamInput, 50, QStringLiteral("THEME")));
  rs = cfg.Execute();
  ASSERT_EQ(rs.State(), ado::adStateOpen) << cfg.lastError().description.toStdString();
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs["Valor"].Value().toString(), "2");

  // A text command with "?" markers.
  ado::Command text;
  text.setActiveConnection(cnn_);
  // Only the first question mark is a marker. The two inside quotes are text, so one parameter is
  // enough; counting them would leave two markers without a value.
  text.setCommandText(QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = ? AND '?' = '?'"));
  text.Parameters().Append(
      text.CreateParameter(QString(), ado::adVarChar, ado::adParamInput, 50, QStringLiteral("DESTINO_BCK")));
  rs = text.Execute();
  ASSERT_EQ(rs.State(), ado::adStateOpen) << text.lastError().description.toStdString();
  EXPECT_EQ(rs[0].Value().toString(), "/bck");
}

TEST_F(AdoEmbedded, SchemaRowsetsAndTransactions) {
  exec("CREATE TABLE OTRA (A int NULL)");
  ado::Recordset t = cnn_.OpenSchema(ado::adSchemaTables);
  QStringList names;
  for (; !t.Eof(); t.MoveNext()) names << t["TABLE_NAME"].Value().toString();
  EXPECT_TRUE(names.contains("TA_CONFIGURACION"));
  EXPECT_TRUE(names.contains("OTRA"));

  // The restrictions go by position: catalog, schema, table, column. An empty QVariant leaves its
  // place unrestricted. The names are given in lower case and still match.
  ado::Recordset c = cnn_.OpenSchema(ado::adSchemaColumns,
                                     {db_, QVariant(), QStringLiteral("ta_configuracion"), QStringLiteral("valoraux")});
  ASSERT_EQ(c.RecordCount(), 1);
  EXPECT_EQ(c["COLUMN_NAME"].Value().toString(), "VALORAUX");

  // BeginTrans returns the nesting level, 1 for the outermost transaction.
  EXPECT_EQ(cnn_.BeginTrans(), 1);
  exec("DELETE FROM TA_CONFIGURACION");
  EXPECT_TRUE(cnn_.RollbackTrans());
  ado::Recordset n = cnn_.Execute(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION"));
  // The two rows inserted by SetUp are back. The column has no name, so it is read by index.
  EXPECT_EQ(n[0].Value().toInt(), 2);
}

// What a program reads through the data layer: a time skipped by the
// machine's daylight-saving change keeps its fields, a configuration value
// compared with a number is that number, names come in the Spanish order.
TEST_F(AdoEmbedded, DatesNumbersInTextAndNamesReadAsSqlServerGivesThem) {
  // The zone is read again once the variable is back.
  struct ReleeZona {
    ~ReleeZona() { tzset(); }
  } releeZona;
  // Declared after releeZona and therefore destroyed before it, so the variable is restored first
  // and tzset() then reads the restored value.
  testsupport::ScopedEnv zona("TZ");
  // DATEFORMAT is set in the same batch because the dashed form depends on it for datetime: under
  // dmy this date would be read as 9 March. In Santiago clocks jumped from 00:00 to 01:00 that
  // night, so 00:30 did not exist there.
  exec("SET DATEFORMAT ymd INSERT INTO TA_CONFIGURACION (CLAVE, VALOR, FECHA) VALUES ('CAMBIO', '12', '2023-09-03 00:30')");
  exec("CREATE TABLE CLIENTES (NOMBRE nvarchar(40) NOT NULL PRIMARY KEY)");
  // The N prefix keeps the accented letters as Unicode for the nvarchar column.
  exec("INSERT INTO CLIENTES VALUES (N'Ñúñez'), (N'Nuño'), (N'Álvarez'), (N'Oliva'), (N'alba'), (N'Zapata')");
  for (const char* zone : {"America/Santiago", "Europe/Madrid", "America/Asuncion"}) {
    SCOPED_TRACE(zone);
    zona.set(zone);
    // The C library keeps the zone it has read; without this call the new value of TZ might go
    // unnoticed.
    tzset();
    ado::Recordset rs;
    ASSERT_TRUE(
        rs.Open(QStringLiteral(
                    "SELECT FECHA, DATEADD(hour, 2, FECHA) AS MAS, DATEDIFF(minute, '20230902 23:00', FECHA) AS MINUTOS, "
                    "CASE WHEN VALOR > 9 THEN 1 ELSE 0 END AS MAYOR FROM TA_CONFIGURACION WHERE CLAVE = 'CAMBIO'"),
                cnn_))
        << rs.lastError().description.toStdString();
    EXPECT_EQ(rs["FECHA"].Value().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), "2023-09-03 00:30");
    EXPECT_EQ(rs["MAS"].Value().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), "2023-09-03 02:30");
    // From 23:00 to 00:30 on the calendar is 90 minutes. Arithmetic that passed through local time
    // would lose the skipped hour in Santiago.
    EXPECT_EQ(rs["MINUTOS"].Value().toInt(), 90);
    EXPECT_EQ(rs["MAYOR"].Value().toInt(), 1);  // 12 > 9 as numbers ('12' < '9' as texts)
  }
  ado::Recordset names;
  ASSERT_TRUE(names.Open(QStringLiteral("SELECT NOMBRE FROM CLIENTES ORDER BY NOMBRE"), cnn_));
  QStringList order;
  for (; !names.Eof(); names.MoveNext()) order << names["NOMBRE"].Value().toString();
  // Case and accents do not separate the letters, so alba comes before Álvarez by b against v. Ñ
  // is a letter of its own, after every N and before O.
  EXPECT_EQ(order.join(u','), QStringLiteral("alba,Álvarez,Nuño,Ñúñez,Oliva,Zapata"));
  // A text key met by a number that it does not hold as one: 245, as SQL Server.
  cnn_.Execute(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION WHERE VALOR = 12"));
  // VALOR holds '/bck' in one row, and the number on the other side forces a conversion to int.
  // The earlier comparison with 9 was limited to the key CAMBIO, whose text is a number.
  ASSERT_GE(cnn_.Errors().Count(), 1);
  EXPECT_EQ(cnn_.Errors()[0].NativeError, 245);
}

TEST_F(AdoEmbedded, LostDatabaseReportsANetworkError) {
  // Opens the instance on the folder the suite uses, to ask it where the file of this database
  // lies.
  sqlsrv::InstanceSettings st;
  st.folder = tmp_->file(QStringLiteral("instance"));
  const auto instance = sqlsrv::Instance::open(st);
  ASSERT_TRUE(instance);
  const QString file = instance->databaseFile(db_);
  ASSERT_FALSE(file.isEmpty());
  // The file belongs to this test's own database, so the tests that run afterwards are not
  // affected.
  const bool removed = QFile::remove(file);
  ASSERT_TRUE(removed);
  ado::Recordset rs;
  EXPECT_FALSE(rs.Open(QStringLiteral("SELECT * FROM TA_CONFIGURACION"), cnn_));
  // The failure is reported twice: on the recordset that was being opened and in the error list of
  // its connection.
  EXPECT_EQ(rs.lastError().number, ado::kErrUnspecified);
  ASSERT_GE(cnn_.Errors().Count(), 1);
  EXPECT_EQ(cnn_.Errors()[0].NativeError, 11);
  EXPECT_EQ(cnn_.Errors()[0].Number, ado::kErrUnspecified);
  EXPECT_EQ(cnn_.State(), ado::adStateOpen);  // as ADO: the object stays open until closed
}

}  // namespace
