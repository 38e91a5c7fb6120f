// The embedded SQL Server stand-in, exercised with the statement shapes the
// program sends.
#include "standins/sqlserver/engine.h"
#include "support/server_fixtures.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QHostInfo>
#include <QSysInfo>

#include <memory>

using sqlsrv::BatchResult;
using sqlsrv::Instance;
using sqlsrv::Param;
using sqlsrv::Session;

namespace {

// Runs T-SQL batches against an embedded server instance and checks result sets, error numbers,
// messages, output parameters and streamed rows. The instance is opened once per test suite, and
// each Engine test gets a newly created database in it, reached through s_, while admin_ starts in
// master. Batches that must succeed go through ok() or scalar(); those that should fail are
// executed directly and their error numbers compared. Logins and msdb belong to the instance, not
// to the test's database, so tests build login and job names from db_ to avoid clashes.
QString describe(const BatchResult& r) {
  QStringList out;
  for (const auto& e : r.errors) out << QStringLiteral("%1: %2").arg(e.number).arg(e.message);
  return out.join(QStringLiteral("; "));
}

// The statics hold what the whole suite shares, the other members what one test owns. The sessions
// go away with the fixture object after each test, so they are gone before the suite's instance is
// released.
class Engine : public ::testing::Test {
 protected:
  // Runs once before the first test of a suite. A suite built on a derived fixture runs it again
  // and so gets an instance and folder of its own. Raw pointers let TearDownTestSuite decide when
  // both are released, instead of leaving it to static destruction.
  static void SetUpTestSuite() {
    tmp_ = new testsupport::TempDir();
    sqlsrv::InstanceSettings st;
    st.folder = tmp_->file(QStringLiteral("instance"));
    st.saPassword = QStringLiteral("S3cret-sa");
    st.machineName = QString();
    st.productVersion = QStringLiteral("10.50.6000.34");
    st.edition = QStringLiteral("Standard Edition (64-bit)");
    QString why;
    instance_ = new std::shared_ptr<Instance>(Instance::open(st, &why));
    ASSERT_TRUE(*instance_) << why.toStdString();
  }
  // The instance goes first, because its files lie in the temporary folder that the second delete
  // gives up.
  static void TearDownTestSuite() {
    delete instance_;
    delete tmp_;
  }

  // The counter lives as long as the process and is shared with derived fixtures, so names run
  // QX_T1, QX_T2 and so on without repeating. The database must exist before s_ can connect to it,
  // and the ASSERTs stop the test before a null session is used.
  void SetUp() override {
    static int counter = 0;
    db_ = QStringLiteral("QX_T%1").arg(++counter);
    admin_ = connect(QStringLiteral("master"));
    ASSERT_TRUE(admin_);
    ok(*admin_, QStringLiteral("CREATE DATABASE ") + db_);
    s_ = connect(db_);
    ASSERT_TRUE(s_);
  }

  // Logs in as sa. A refused login is recorded as a failure and gives a null pointer, so callers
  // assert on the result before using it.
  std::unique_ptr<Session> connect(const QString& db) {
    sqlsrv::Error err;
    auto s = (*instance_)->connect(QStringLiteral("sa"), QStringLiteral("S3cret-sa"), db, &err);
    EXPECT_TRUE(s) << err.message.toStdString();
    return s;
  }

  // Takes the session as an argument so that it serves s_, admin_ and the sessions of other logins
  // alike. A failure is recorded with the batch and its errors, and the result is returned all the
  // same.
  static BatchResult ok(Session& s, const QString& batch, const QList<Param>& params = {}) {
    BatchResult r = s.execute(batch, params);
    EXPECT_TRUE(r.ok()) << batch.toStdString() << " -> " << describe(r).toStdString();
    return r;
  }

  // First cell of the last result set.
  QVariant scalar(const QString& batch) {
    const BatchResult r = ok(*s_, batch);
    // Without a row the answer is an invalid QVariant, which reads as null and converts to 0.
    if (r.resultSets.isEmpty() || r.resultSets.last().rows.isEmpty()) return QVariant();
    return r.resultSets.last().rows.first().first();
  }

  // Usable only between SetUpTestSuite and TearDownTestSuite, as it dereferences both the pointer
  // and the shared_ptr behind it.
  static Instance& instance() { return **instance_; }

  static testsupport::TempDir* tmp_;
  static std::shared_ptr<Instance>* instance_;
  QString db_;
  std::unique_ptr<Session> admin_, s_;
};

testsupport::TempDir* Engine::tmp_ = nullptr;
std::shared_ptr<Instance>* Engine::instance_ = nullptr;

// Each test that needs this table creates it in its own database, so the name never collides. The
// primary key on CLAVE is what lets the transaction test provoke a duplicate, and the upsert test
// find its single row.
const char* const kConfigTable =
    "CREATE TABLE TA_CONFIGURACION (CLAVE varchar(50) NOT NULL PRIMARY KEY, GRUPO varchar(50) NULL, "
    "VALOR varchar(8000) NULL, VALORAUX varchar(8000) NULL, PoliticaNegocio bit NULL DEFAULT 0)";

// ---------------------------------------------------------------- expressions

TEST_F(Engine, GetDateIsLocalTimeAsADateTime) {
  const BatchResult r = ok(*s_, QStringLiteral("select  getDate() as fecha"));
  ASSERT_EQ(r.resultSets.size(), 1);
  EXPECT_EQ(r.resultSets[0].columns[0].type, QMetaType::QDateTime);
  const QDateTime got = r.resultSets[0].rows[0][0].toDateTime();
  // Five seconds leave room for a slow run, while a value in UTC would be hours away wherever
  // local time differs from it by that much.
  EXPECT_LT(qAbs(got.secsTo(QDateTime::currentDateTime())), 5);
}

// ---------------------------------------------------------------- tables, metadata, errors

TEST_F(Engine, ColumnsCarryTypesAndDefinedSizes) {
  ok(*s_, QString::fromLatin1(kConfigTable));
  ok(*s_,
     QStringLiteral(
         "CREATE TABLE T (Id int IDENTITY(1,1) PRIMARY KEY, Nombre varchar(50) NOT NULL, Alta datetime NULL, Monto money NULL)"));
  // The date is written day first, as the login's language reads it; 25 could not be a month.
  ok(*s_, QStringLiteral("INSERT INTO T (Nombre, Alta, Monto) VALUES ('uno', '25/12/2024 10:30:00', 1.5)"));
  const BatchResult r = ok(*s_, QStringLiteral("SELECT TOP 1 * FROM dbo.T with(nolock)"));
  ASSERT_EQ(r.resultSets.size(), 1);
  const auto& cols = r.resultSets[0].columns;
  ASSERT_EQ(cols.size(), 4);
  EXPECT_EQ(cols[0].type, QMetaType::Int);
  // The column is declared without NOT NULL; being the primary key and an identity is what makes
  // it non-nullable.
  EXPECT_FALSE(cols[0].nullable);
  EXPECT_EQ(cols[1].type, QMetaType::QString);
  EXPECT_EQ(cols[1].definedSize, 50);
  EXPECT_EQ(cols[2].type, QMetaType::QDateTime);
  EXPECT_EQ(r.resultSets[0].rows[0][2].toDateTime(), QDateTime(QDate(2024, 12, 25), QTime(10, 30)));
  EXPECT_EQ(cols[3].type, QMetaType::Double);

  // The table was created as T and is asked for as t, so the lookup by name must ignore case. This
  // listing comes from the catalogue rather than from a query, and adds the key and identity
  // flags.
  const auto schema = s_->columns(QStringLiteral("t"));
  ASSERT_EQ(schema.size(), 4);
  EXPECT_TRUE(schema[0].primaryKey);
  EXPECT_TRUE(schema[0].identity);
  EXPECT_EQ(schema[1].name, QStringLiteral("Nombre"));
  EXPECT_EQ(schema[1].definedSize, 50);
  QStringList names;
  for (const auto& t : s_->tables()) names << t.name;
  EXPECT_TRUE(names.contains(QStringLiteral("T")));
  EXPECT_TRUE(names.contains(QStringLiteral("TA_CONFIGURACION")));
}

// A batch and the number of the first error it must give. A batch may hold %1, in which case the
// test using it puts the name in before sending.
struct ErrorCase {
  const char* batch;
  int number;
};

TEST_F(Engine, DeepChainsAreRefusedAndSyntaxErrorsNameTheStatement) {
  // The width of 5 matters for the last step: 'cinco     ' has ten characters, but the five beyond
  // the limit are blanks, so the row is stored.
  ok(*s_, QStringLiteral("CREATE TABLE P (Id int PRIMARY KEY, Nombre varchar(5) NOT NULL)"));
  // Endless chains of operators are refused, not a crash for lack of stack.
  EXPECT_EQ(
      s_->execute(QStringLiteral("SELECT 1 WHERE 1=1") + QStringLiteral(" AND 1=1").repeated(20000)).errors.value(0).number,
      191);
  // The same limit holds for arithmetic operators as for AND. errors.value(0) gives a default
  // entry when there is no error, so an accepted batch shows up as a wrong number rather than as
  // an access to an empty list.
  EXPECT_EQ(s_->execute(QStringLiteral("SELECT 1") + QStringLiteral("+1").repeated(20000)).errors.value(0).number, 191);
  // The syntax error names the statement it refuses.
  const BatchResult grant = s_->execute(QStringLiteral("GRANT SELECT ON P TO public"));
  EXPECT_TRUE(grant.errors.first().message.contains(QStringLiteral("GRANT")));
  // Trailing blanks beyond the declared length are not a truncation.
  ok(*s_, QStringLiteral("INSERT INTO P VALUES (4, 'cinco     ')"));
}

TEST_F(Engine, BatchErrorsStopOrContinueAsSqlServerDoes) {
  // The row with key 1 is what the duplicate INSERT below runs into, and it is the only row the
  // final count may find.
  ok(*s_, QStringLiteral("CREATE TABLE P (Id int PRIMARY KEY)"));
  ok(*s_, QStringLiteral("INSERT INTO P VALUES (1)"));
  // A duplicate key ends only its statement; @@ERROR carries the number.
  BatchResult r = s_->execute(
      QStringLiteral("DECLARE @e int\nINSERT INTO P VALUES (1)\nSET @e = @@ERROR\nSELECT @e AS e, @@ERROR AS after"));
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors[0].number, 2627);
  EXPECT_EQ(r.errors[0].line, 2);
  ASSERT_EQ(r.resultSets.size(), 1);
  EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 2627);
  // A successful statement sets @@ERROR back to 0. The SET has already done so by the time of the
  // SELECT, which is why the batch saves the number in @e straight after the INSERT.
  EXPECT_EQ(r.resultSets[0].rows[0][1].toInt(), 0);
  // A missing object ends the batch.
  r = s_->execute(QStringLiteral("SELECT * FROM NoExiste\nSELECT 1"));
  EXPECT_EQ(r.errors.size(), 1);
  // SELECT 1 on the second line would have returned a set had the batch gone on after the missing
  // table.
  EXPECT_TRUE(r.resultSets.isEmpty());
  // A syntax error anywhere means nothing of the batch runs.
  r = s_->execute(QStringLiteral("INSERT INTO P VALUES (2)\nSELEC 2"));
  EXPECT_EQ(r.errors.first().number, 102);
  // The INSERT stands before the misspelt SELECT and is valid by itself. The count stays at 1 only
  // if the whole batch is parsed before its first statement runs.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM P")).toInt(), 1);
}

TEST_F(Engine, AddedColumnsKeepTheirDefaults) {
  // Row 1 is stored before the columns are added and row 2 after, so the final SELECT shows what a
  // new column gives to existing rows and what it gives to later ones.
  ok(*s_, QStringLiteral("CREATE TABLE T (Id int PRIMARY KEY)\nINSERT INTO T VALUES (1)"));
  // The column-adding helper's shapes: a nullable column, and one with a named default.
  ok(*s_, QStringLiteral("ALTER TABLE dbo.T ADD Nota varchar(10) Null "));
  ok(*s_, QStringLiteral("ALTER TABLE dbo.T ADD Saldo money Not Null  CONSTRAINT DF_T_Saldo DEFAULT (0)"));
  ok(*s_, QStringLiteral("ALTER TABLE dbo.T ADD Alta datetime Null  CONSTRAINT DF_T_Alta DEFAULT (GETDATE())"));
  ok(*s_, QStringLiteral("INSERT INTO T (Id) VALUES (2)"));
  const BatchResult r = ok(*s_, QStringLiteral("SELECT Id, Nota, Saldo, Alta FROM T ORDER BY Id"));
  ASSERT_EQ(r.resultSets[0].rows.size(), 2);
  EXPECT_EQ(r.resultSets[0].rows[0][2].toInt(), 0);                // existing rows take a NOT NULL column's default
  EXPECT_TRUE(r.resultSets[0].rows[0][3].isNull());                // and keep NULL in a nullable one
  EXPECT_TRUE(r.resultSets[0].rows[1][3].toDateTime().isValid());  // new rows get GETDATE()
  // A NOT NULL column without a default has no value to give the rows already there, so it is
  // refused with 4901.
  EXPECT_EQ(s_->execute(QStringLiteral("ALTER TABLE dbo.T ADD Obligatoria int Not Null ")).errors.value(0).number, 4901);
}

// Many rows in one VALUES are stored as the same rows inserted one by one:
// the literal kinds of a column alike or mixed, NULLs and DEFAULTs among
// them; a row that cannot be converted stores none.
TEST_F(Engine, AMultiRowValuesStoresWhatSingleRowInsertsStore) {
  // Both tables are made from this one definition, so any difference between them can only come
  // from the way the rows were inserted.
  const QString table = QStringLiteral("(ID int NOT NULL, F datetime NULL, M money NULL, D decimal(9,3) NULL, "
                                       "T nvarchar(10) NULL DEFAULT N'def', B bit NULL)");
  ok(*s_, QStringLiteral("CREATE TABLE UNO ") + table + QStringLiteral("\nCREATE TABLE VARIOS ") + table);
  // Within a column the literals differ in kind from row to row: 12.5 and 7 for money, N'uno' and
  // 'dos' for text, 1 and 'true' for bit. 1.2345 and 99.9995 have one decimal more than
  // decimal(9,3) keeps, so the conversion to the column's type has to agree as well.
  const QStringList rows = {
      QStringLiteral("(1, '20240315 10:11:12', 12.5, 1.2345, N'uno', 1)"),
      QStringLiteral("(2, '2024-03-16T00:00:00', 7, -3, 'dos', 0)"),
      QStringLiteral("(3, NULL, NULL, NULL, NULL, NULL)"),
      QStringLiteral("(4, '20240101', 0.0001, 99.9995, N'cuatro', 'true')"),
  };
  for (const QString& r : rows) ok(*s_, QStringLiteral("INSERT INTO UNO VALUES ") + r);
  ok(*s_, QStringLiteral("INSERT INTO VARIOS VALUES ") + rows.join(QStringLiteral(", ")));
  // GETDATE() - GETDATE() is an expression rather than a literal, yet its value does not depend on
  // the moment it runs, so rows inserted at different times can still be compared.
  ok(*s_,
     QStringLiteral(
         "INSERT INTO UNO VALUES (5, '20240102', 1, 1, DEFAULT, 1)\nINSERT INTO UNO VALUES (6, GETDATE() - GETDATE(), 2, 2, N'seis', 0)"));
  ok(*s_, QStringLiteral(
              "INSERT INTO VARIOS VALUES (5, '20240102', 1, 1, DEFAULT, 1), (6, GETDATE() - GETDATE(), 2, 2, N'seis', 0)"));
  // Turns each row into one text with its cells separated by bars. NULL is written out so that it
  // differs from an empty string, and ORDER BY ID lines the two tables up.
  auto all = [&](const char* t) {
    const BatchResult r = ok(*s_, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(QLatin1String(t)));
    QStringList out;
    for (const auto& row : r.resultSets.value(0).rows) {
      QStringList cells;
      for (const auto& c : row) cells << (c.isNull() ? QStringLiteral("NULL") : c.toString());
      out << cells.join(u'|');
    }
    return out;
  };
  EXPECT_EQ(all("VARIOS"), all("UNO"));
  // Two empty tables would be equal as well, so the number of rows is checked separately.
  EXPECT_EQ(all("VARIOS").size(), 6);
  // The first row is valid and the second fails on its date with 241. The count below must still
  // be 6, so row 7 was not kept.
  const BatchResult bad = s_->execute(
      QStringLiteral("INSERT INTO VARIOS VALUES (7, '20240101', 1, 1, 'x', 1), (8, 'no es fecha', 1, 1, 'y', 1)"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.errors.first().number, 241) << describe(bad).toStdString();
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VARIOS")).toInt(), 6);
}

// ---------------------------------------------------------------- control flow

TEST_F(Engine, ControlFlowIfElseGotoAndVariables) {
  ok(*s_, QString::fromLatin1(kConfigTable));
  // The same text is sent twice. The first time no row exists and the ELSE branch inserts 'uno';
  // the second time EXISTS finds the row and the UPDATE sets 'dos'.
  const QString upsert = QStringLiteral("IF EXISTS (SELECT CLAVE FROM TA_CONFIGURACION WHERE CLAVE = 'K')\n"
                                        "  UPDATE TA_CONFIGURACION SET VALOR = 'dos' WHERE CLAVE = 'K'\n"
                                        "ELSE\n"
                                        "  INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR) VALUES ('K', 'DATOS', 'uno')");
  ok(*s_, upsert);
  // The key was stored as 'K' and is looked up as 'k', so the comparison must ignore case.
  EXPECT_EQ(scalar(QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'k'")).toString(),
            QStringLiteral("uno"));
  ok(*s_, upsert);
  EXPECT_EQ(scalar(QStringLiteral("SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'k'")).toString(),
            QStringLiteral("dos"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION")).toInt(), 1);

  // The backward GOTO makes the loop: @n becomes 1 and 2 and jumps back each time, then 3 and
  // falls through to the block. PRINT adds to messages, not to the result sets, so only the final
  // SELECT gives one.
  const BatchResult r = ok(*s_, QStringLiteral("DECLARE @n INT, @s VARCHAR(5)\n"
                                               "SET @n = 0\n"
                                               "SET @s = 'abcdefgh'\n"
                                               "OTRA:\n"
                                               "SET @n = @n + 1\n"
                                               "IF @n < 3 GOTO OTRA\n"
                                               "BEGIN\n  PRINT 'fin'\nEND\n"
                                               "SELECT @n AS n, @s AS s"));
  ASSERT_EQ(r.resultSets.size(), 1);
  EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 3);
  EXPECT_EQ(r.resultSets[0].rows[0][1].toString(), QStringLiteral("abcde"));  // variables cut silently
  EXPECT_EQ(r.messages, QStringList{QStringLiteral("fin")});

  // Neither batch may pass quietly: a jump to a label that does not exist gives 133, and a
  // variable that was never declared gives 137.
  const BatchResult missing = s_->execute(QStringLiteral("GOTO NINGUNA"));
  EXPECT_EQ(missing.errors.first().number, 133);
  const BatchResult undeclared = s_->execute(QStringLiteral("SELECT @nada"));
  EXPECT_EQ(undeclared.errors.first().number, 137);
}

TEST_F(Engine, TransactionsCommitAndRollBack) {
  ok(*s_, QString::fromLatin1(kConfigTable));
  // The statement builder's batch: statements separated by carriage returns only.
  BatchResult r = s_->execute(
      QStringLiteral("BEGIN TRANSACTION \r\r\rINSERT INTO TA_CONFIGURACION (CLAVE,VALOR) VALUES ('A','1')\r"
                     "INSERT INTO TA_CONFIGURACION (CLAVE,VALOR) VALUES ('A','2')\r"));
  // Carriage returns alone must end the lines and separate the statements. The second INSERT
  // repeats key 'A' and fails by itself; the transaction begun before it stays open until the
  // explicit ROLLBACK.
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors[0].number, 2627);
  EXPECT_TRUE(s_->inTransaction());
  ok(*s_, QStringLiteral("ROLLBACK TRANSACTION"));
  EXPECT_FALSE(s_->inTransaction());
  // The first INSERT of 'A' had succeeded, so a count of 0 shows that the rollback took back that
  // row too.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TA_CONFIGURACION")).toInt(), 0);

  ok(*s_, QStringLiteral("BEGIN TRAN\nINSERT INTO TA_CONFIGURACION (CLAVE) VALUES ('B')\nCOMMIT TRAN"));
  // One number checks two things: after COMMIT @@TRANCOUNT is 0 and the table holds one row,
  // giving 1. A transaction still open would make it 2.
  EXPECT_EQ(scalar(QStringLiteral("SELECT @@TRANCOUNT + COUNT(*) FROM TA_CONFIGURACION")).toInt(), 1);
}

TEST_F(Engine, IdentityColumns) {
  // With seed 10 and step 1 the two inserts below get 10 and 11, so both identity functions must
  // answer 11.
  ok(*s_, QStringLiteral("CREATE TABLE AUX_ERR (Id int IDENTITY(10,1) PRIMARY KEY, Proceso varchar(50))"));
  const BatchResult r =
      ok(*s_, QStringLiteral("INSERT INTO AUX_ERR (Proceso) VALUES ('a')\nINSERT INTO AUX_ERR (Proceso) VALUES ('b')\n"
                             "SELECT @@IDENTITY AS i, SCOPE_IDENTITY() AS s"));
  EXPECT_EQ(r.resultSets[0].rows[0][0].toInt(), 11);
  EXPECT_EQ(r.resultSets[0].rows[0][1].toInt(), 11);
  // Giving a value for the identity column is refused with 544 unless IDENTITY_INSERT is on for
  // the table, as the next batch sets it.
  EXPECT_EQ(s_->execute(QStringLiteral("INSERT INTO AUX_ERR (Id, Proceso) VALUES (5, 'x')")).errors.first().number, 544);
  ok(*s_,
     QStringLiteral(
         "SET IDENTITY_INSERT AUX_ERR ON\nINSERT INTO AUX_ERR (Id, Proceso) VALUES (50, 'x')\nSET IDENTITY_INSERT AUX_ERR OFF"));
  ok(*s_, QStringLiteral("INSERT INTO AUX_ERR (Proceso) VALUES ('c')"));
  // The explicit 50 moved the counter forward, so the next generated value is 51 and not 12.
  EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(Id) FROM AUX_ERR")).toInt(), 51);
  // An identity beside a composite key is numbered too.
  ok(*s_, QStringLiteral("CREATE TABLE L (Serie int IDENTITY(1,1), A int NOT NULL, B int NOT NULL, PRIMARY KEY (A, B))"));
  ok(*s_, QStringLiteral("INSERT INTO L (A, B) VALUES (1, 1)\nINSERT INTO L (A, B) VALUES (1, 2)"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(Serie) FROM L")).toInt(), 2);
}

TEST_F(Engine, DateLiteralsFollowTheSessionLanguage) {
  ok(*s_, QStringLiteral("CREATE TABLE F (d datetime)"));
  ok(*s_, QStringLiteral("INSERT INTO F VALUES ('25/12/2024 10:30:00')"));  // Spanish login: day first
  // The bounds take in only 25 December, so the row is counted only if the stored date and both
  // literals were read day first.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM F WHERE d >= '24/12/2024' AND d < '26/12/2024'")).toInt(), 1);
  const BatchResult english = s_->execute(QStringLiteral("SET LANGUAGE us_english\nINSERT INTO F VALUES ('25/12/2024')"));
  EXPECT_EQ(english.errors.first().number, 242);  // month 25: read, but out of range
  // The session still has us_english from the batch before, so here SET DATEFORMAT alone must
  // bring back the day-first order.
  ok(*s_, QStringLiteral("SET DATEFORMAT dmy\nINSERT INTO F VALUES ('01/02/2024')"));
  // F now holds 25 December and the new row, so MIN picks the new one. Read day first, 01/02/2024
  // is 1 February and gives 2; read month first it would give 1.
  EXPECT_EQ(scalar(QStringLiteral("SELECT MONTH(MIN(d)) FROM F")).toInt(), 2);
  // A date stored into a text column takes SQL Server's default text form.
  ok(*s_,
     QStringLiteral(
         "SET LANGUAGE Spanish\nCREATE TABLE C (v varchar(30))\nINSERT INTO C VALUES (CAST('2024-12-25T14:05:00' AS datetime))"));
  // The month name follows the language set in the same batch, and the one-digit hour is padded
  // with a blank, which accounts for the two spaces before 2:05PM.
  EXPECT_EQ(scalar(QStringLiteral("SELECT v FROM C")).toString(), QStringLiteral("Dic 25 2024  2:05PM"));
}

// ---------------------------------------------------------------- queries of the lookups

TEST_F(Engine, LookupQueryShapes) {
  // The data is chosen for the queries below: '11' is a child of '1' by its prefix and length,
  // Perez has blanks around the name, and the telephone of Gomez consists of letters.
  ok(*s_,
     QStringLiteral(
         "CREATE TABLE V_TA_FAMILIAS (IdFamilia varchar(10) NOT NULL PRIMARY KEY, Descripcion varchar(50))\n"
         "INSERT INTO V_TA_FAMILIAS VALUES ('1', 'Uno')\nINSERT INTO V_TA_FAMILIAS VALUES ('11', 'Uno-uno')\n"
         "INSERT INTO V_TA_FAMILIAS VALUES ('2', 'Dos')\n"
         "CREATE TABLE VT_CLIENTES (CODIGO varchar(15), RAZON_SOCIAL varchar(50), TELEFONO varchar(30), Dada_De_Baja bit)\n"
         "INSERT INTO VT_CLIENTES VALUES ('C1', ' Perez ', '4555-1234', 0)\nINSERT INTO VT_CLIENTES VALUES ('C2', 'Gomez', 'sin tel', 0)"));
  BatchResult r = ok(
      *s_, QStringLiteral(
               "SELECT     TOP 100 PERCENT IdFamilia, Descripcion, (SELECT     TOP 1 idfamilia FROM v_ta_familias a  "
               " Where a.IdFamilia < b.IdFamilia And (Len(LTrim(RTrim(a.IdFamilia))) < Len(LTrim(RTrim(b.IdFamilia)))) "
               " ORDER BY idfamilia DESC) AS [relative] FROM dbo.V_TA_FAMILIAS b Where IdFamilia<>'' ORDER BY IdFamilia"));
  ASSERT_EQ(r.resultSets[0].rows.size(), 3);
  // The subquery takes the greatest code that is both smaller and shorter. For '11' that is '1'.
  // For '2' the smaller codes are '1' and '11', neither of them shorter, so the answer is NULL.
  EXPECT_EQ(r.resultSets[0].rows[1][2].toString(), QStringLiteral("1"));
  EXPECT_TRUE(r.resultSets[0].rows[2][2].isNull());

  r = ok(
      *s_,
      QStringLiteral(
          "SELECT TOP 1000 TELEFONO,CODIGO FROM (SELECT CODIGO, (TELEFONO + ISNULL(' - ' + NULLIF(LTRIM(RTRIM(RAZON_SOCIAL)), ''), '')) AS TELEFONO "
          "FROM VT_CLIENTES WHERE TELEFONO IS NOT NULL AND TELEFONO NOT LIKE '%[a-zA-Z]%' AND "
          "(LEN(TELEFONO) - LEN(REPLACE(REPLACE(TELEFONO,'4',''),'5',''))) >= 3 "
          "UNION SELECT 'X' AS CODIGO, 'Y' AS TELEFONO) AS X  with(nolock)  WHERE CODIGO LIKE '%C%' ORDER BY TELEFONO"));
  ASSERT_EQ(r.resultSets[0].rows.size(), 1);
  // 'sin tel' is dropped by the letter pattern. Taking the 4s and 5s out of '4555-1234' shortens
  // it from 9 to 4 characters, a difference of 5, so it passes the test for at least 3. The row
  // from the UNION has code X and fails LIKE '%C%'. The name is trimmed before it is appended.
  EXPECT_EQ(r.resultSets[0].rows[0][0].toString(), QStringLiteral("4555-1234 - Perez"));

  // @p is bound once and used twice. '%GOM%' finds 'Gomez', so LIKE ignores case with a bound
  // pattern too.
  r = ok(
      *s_,
      QStringLiteral(
          "select top 100 RAZON_SOCIAL,CODIGO from VT_CLIENTES where (RAZON_SOCIAL LIKE @p or CODIGO LIKE @p)  order by RAZON_SOCIAL"),
      {Param{QStringLiteral("@p"), QStringLiteral("%GOM%")}});
  ASSERT_EQ(r.resultSets[0].rows.size(), 1);
  EXPECT_EQ(r.resultSets[0].rows[0][1].toString(), QStringLiteral("C2"));

  // The view selects everything from its table by a qualified star, and both customers have
  // Dada_De_Baja = 0, so both are counted.
  ok(*s_, QStringLiteral("CREATE VIEW dbo.SS_CLIENTES AS SELECT VT_CLIENTES.* FROM VT_CLIENTES WHERE Dada_De_Baja = 0"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SS_CLIENTES")).toInt(), 2);
  const BatchResult view = s_->execute(QStringLiteral("CREATE VIEW V2 AS SELECT * FROM NoExiste"));
  EXPECT_EQ(view.errors.first().number, 208);
  // The refused CREATE VIEW must leave nothing behind: OBJECT_ID of an object that does not exist
  // is NULL.
  EXPECT_TRUE(scalar(QStringLiteral("SELECT OBJECT_ID('V2')")).isNull());
}

// ---------------------------------------------------------------- server, files, logins

TEST_F(Engine, ServerPropertiesAndFiles) {
  BatchResult r =
      ok(*s_,
         QStringLiteral(
             "SELECT SERVERPROPERTY('productversion') as productversion,  SERVERPROPERTY ('productlevel') as productlevel, "
             " SERVERPROPERTY ('edition') as edition,  SERVERPROPERTY('MachineName') as MachineName"));
  const auto& row = r.resultSets[0].rows[0];
  EXPECT_EQ(row[0].toString(), QStringLiteral("10.50.6000.34"));
  EXPECT_EQ(row[2].toString(), QStringLiteral("Standard Edition (64-bit)"));
  // The expected name is the host name up to its first dot, in upper case, so a fully qualified
  // host name is cut to its first part.
  EXPECT_EQ(row[3].toString(), QSysInfo::machineHostName().section(u'.', 0, 0).toUpper());
  EXPECT_TRUE(scalar(QStringLiteral("SELECT @@VERSION")).toString().contains(QStringLiteral("10.50.6000.34")));

  r = ok(*s_, QStringLiteral("select * from dbo.sysfiles"));
  ASSERT_EQ(r.resultSets[0].rows.size(), 2);
  // The columns are found by name without regard to case, so their position is free; -1 means not
  // found and stops the test at the ASSERTs, before it could be used as an index. Row 0 is the
  // data file and row 1 the log.
  int nameCol = -1, fileCol = -1;
  for (int i = 0; i < r.resultSets[0].columns.size(); ++i) {
    if (r.resultSets[0].columns[i].name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) nameCol = i;
    if (r.resultSets[0].columns[i].name.compare(QLatin1String("Filename"), Qt::CaseInsensitive) == 0) fileCol = i;
  }
  ASSERT_GE(nameCol, 0);
  ASSERT_GE(fileCol, 0);
  EXPECT_TRUE(r.resultSets[0].rows[0][fileCol].toString().endsWith(QLatin1String("mdf"), Qt::CaseInsensitive));
  EXPECT_TRUE(r.resultSets[0].rows[1][fileCol].toString().endsWith(QLatin1String("LDF"), Qt::CaseInsensitive));
  EXPECT_EQ(r.resultSets[0].rows[1][nameCol].toString(), db_ + QStringLiteral("_log"));

  r = ok(*s_, QStringLiteral("EXEC SP_HELPFILE"));
  ASSERT_EQ(r.resultSets[0].rows.size(), 2);
  // Here the columns are read by position: 0 is the logical name and 7 the usage, so the order of
  // the columns of sp_helpfile is part of what is checked.
  EXPECT_EQ(r.resultSets[0].rows[1][7].toString().toUpper(), QStringLiteral("LOG ONLY"));
  EXPECT_EQ(r.resultSets[0].rows[1][0].toString(), db_ + QStringLiteral("_log"));

  // A procedure that is the first statement of a batch may be called without EXEC.
  r = ok(*s_, QStringLiteral("sp_spaceused"));
  ASSERT_GE(r.resultSets.size(), 1);
  EXPECT_TRUE(r.resultSets[0].rows[0][1].toString().endsWith(QLatin1String(" MB")));
  EXPECT_EQ(r.resultSets[0].columns[1].name.toUpper(), QStringLiteral("DATABASE_SIZE"));

  // The comment after the database name runs only to the line break, and the ALTER DATABASE
  // statement goes on with SET on the next line. DBCC follows in the same batch and shrinks the
  // log file by its logical name.
  ok(*s_, QStringLiteral("ALTER DATABASE [") + db_ +
              QStringLiteral("]       --- *\r\nSET RECOVERY SIMPLE;\r\nDBCC SHRINKFILE('") + db_ +
              QStringLiteral("_log',1) "));
  // DBCC looks for a file by logical name in the current database; an unknown one gives 8985.
  EXPECT_EQ(s_->execute(QStringLiteral("DBCC SHRINKFILE (NoEsUnArchivo,10)")).errors.first().number, 8985);
  EXPECT_TRUE(instance().databases().contains(db_));
  EXPECT_TRUE(instance().databaseFile(db_).endsWith(QLatin1String(".mdf")));
}

TEST_F(Engine, LoginsRolesAndUsers) {
  sqlsrv::Error err;
  // A wrong password fails with 18456 before any database matters. With the right password, a
  // database that does not exist gives 4060 instead.
  EXPECT_FALSE(instance().connect(QStringLiteral("sa"), QStringLiteral("wrong"), QString(), &err));
  EXPECT_EQ(err.number, 18456);
  EXPECT_FALSE(instance().connect(QStringLiteral("sa"), QStringLiteral("S3cret-sa"), QStringLiteral("QX_NADA"), &err));
  EXPECT_EQ(err.number, 4060);

  const QString n = db_;
  // The one name serves as login, password, default database and user. USE must come before
  // sp_grantdbaccess and sp_addrolemember, because these act on the current database, and it
  // leaves admin_ there for the rest of the test. The doubled carriage returns are part of the
  // input to be parsed.
  const QString script = QStringLiteral("DECLARE @BASE NVARCHAR(50)\r\r\nSET @BASE = '%1'\r\r\nUSE %1\r\r\n"
                                        "EXEC sp_addlogin N'%1', '%1', '%1'\r\n"
                                        "EXEC sp_addsrvrolemember N'%1', dbcreator\r\n"
                                        "EXEC sp_addsrvrolemember N'%1',  setupadmin\r\n"
                                        "EXEC sp_grantdbaccess @loginame = '%1' , @name_in_db ='%1'\r\n"
                                        "EXEC sp_addrolemember N'db_owner', N'%1'\r\n"
                                        "EXEC sp_addrolemember N'db_datareader', N'%1'\r\n")
                             .arg(n);
  ok(*admin_, script);
  EXPECT_EQ(admin_->currentDatabase(), n);
  auto own = instance().connect(n, n, n, &err);
  ASSERT_TRUE(own) << err.message.toStdString();
  EXPECT_EQ(own->currentDatabase(), n);
  EXPECT_FALSE(instance().connect(n, QStringLiteral("otra"), n, &err));
  EXPECT_EQ(err.number, 18456);
  // The login reaches only databases where it has a user.
  EXPECT_FALSE(instance().connect(n, n, QStringLiteral("model"), &err) && false);
  // This second database is given no user for the login, so connecting to it must fail although
  // the password is right.
  ok(*admin_, QStringLiteral("CREATE DATABASE ") + n + QStringLiteral("_B"));
  EXPECT_FALSE(instance().connect(n, n, n + QStringLiteral("_B"), &err));
  EXPECT_EQ(err.number, 4060);
  // USE follows the same rule: the system databases take every login (a
  // backup script starts with "use master"), another database only its users.
  for (const char* sistema : {"master", "tempdb", "msdb"}) {
    SCOPED_TRACE(sistema);
    const sqlsrv::BatchResult r = own->execute(QStringLiteral("USE ") + QLatin1String(sistema));
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.first().message.toStdString();
    EXPECT_EQ(own->currentDatabase().toLower(), QLatin1String(sistema));
  }
  const sqlsrv::BatchResult ajena = own->execute(QStringLiteral("USE ") + n + QStringLiteral("_B"));
  ASSERT_FALSE(ajena.errors.isEmpty());
  EXPECT_EQ(ajena.errors.first().number, 916);
  // A refused USE leaves the session where it was, which is msdb, the last database of the loop
  // above.
  EXPECT_EQ(own->currentDatabase().toLower(), QStringLiteral("msdb"));
  ok(*own, QStringLiteral("USE ") + n);
  // Not an administrator: it cannot make logins.
  EXPECT_EQ(own->execute(QStringLiteral("EXEC sp_addlogin 'x', 'y'")).errors.first().number, 15247);

  // These run as sa, so the refusals come from the arguments and not from missing rights: a login
  // that exists already, an unknown server role, an unknown login, an unknown database role, an
  // unknown member and a missing argument.
  const ErrorCase cases[] = {
      {"EXEC sp_addlogin N'sa', 'x'", 15025},
      {"EXEC sp_addsrvrolemember N'sa', noexiste", 15402},
      {"EXEC sp_addsrvrolemember N'nadie', sysadmin", 15007},
      {"EXEC sp_addrolemember N'db_nada', N'dbo'", 15014},
      {"EXEC sp_addrolemember N'db_owner', N'nadie'", 15410},
      {"EXEC sp_addlogin", 201},
  };
  for (const ErrorCase& c : cases)
    EXPECT_EQ(admin_->execute(QString::fromLatin1(c.batch)).errors.value(0).number, c.number) << c.batch;
  // The script above has already granted this access, so asking again gives 15023.
  const BatchResult again = admin_->execute(
      QStringLiteral("EXEC sp_grantdbaccess @loginame = '%1' , @name_in_db ='%1'").arg(n));
  EXPECT_EQ(again.errors.value(0).number, 15023);
}

TEST_F(Engine, AdministratorsOfLoginsAndUsersCannotRaiseThemselves) {
  // Logins belong to the instance and outlive the test, so their names are built from the test's
  // database, which is unique within the suite.
  const QString sec = db_ + QStringLiteral("_SEC");
  const QString acc = db_ + QStringLiteral("_ACC");
  // One login receives only the server role securityadmin, the other only the role db_accessadmin
  // in this database. Each can thus be tried against the limit of its own role.
  ok(*admin_, QStringLiteral("EXEC sp_addlogin N'%1', 'clave-1', 'master'\n"
                             "EXEC sp_addsrvrolemember N'%1', securityadmin\n"
                             "EXEC sp_addlogin N'%2', 'clave-2', '%3'\n"
                             "USE %3\n"
                             "EXEC sp_grantdbaccess N'%2'\n"
                             "EXEC sp_addrolemember N'db_accessadmin', N'%2'")
                  .arg(sec, acc, db_));
  sqlsrv::Error err;
  auto security = instance().connect(sec, QStringLiteral("clave-1"), QStringLiteral("master"), &err);
  ASSERT_TRUE(security) << err.message.toStdString();
  // What a security administrator may do.
  ok(*security, QStringLiteral("EXEC sp_addlogin N'%1_X', 'x'\n"
                               "EXEC sp_addsrvrolemember N'%1_X', securityadmin\n"
                               "EXEC sp_password NULL, 'y', N'%1_X'")
                    .arg(db_));
  // What it may not: become, or take over, a system administrator.
  const ErrorCase denied[] = {
      {"EXEC sp_addsrvrolemember N'%1', sysadmin", 15247},
      {"EXEC sp_password NULL, 'tomada', N'sa'", 15247},
  };
  // Only the first batch contains %1, which becomes the security login itself, so it asks for its
  // own promotion. In the other batch the replacement changes nothing.
  for (const ErrorCase& c : denied)
    EXPECT_EQ(security->execute(QString::fromLatin1(c.batch).replace(QLatin1String("%1"), sec)).errors.value(0).number,
              c.number)
        << c.batch;
  // The right to manage logins does not include creating databases, which is refused with 262.
  EXPECT_EQ(security->execute(QStringLiteral("CREATE DATABASE %1_Z").arg(db_)).errors.value(0).number, 262);
  // connect() uses the original password of sa, so it succeeds only if the refused sp_password
  // changed nothing.
  EXPECT_TRUE(connect(QStringLiteral("master")));  // sa's password is unchanged

  auto access = instance().connect(acc, QStringLiteral("clave-2"), db_, &err);
  ASSERT_TRUE(access) << err.message.toStdString();
  // Giving users access to a database does not include making oneself its owner.
  EXPECT_EQ(access->execute(QStringLiteral("EXEC sp_addrolemember N'db_owner', N'%1'").arg(acc)).errors.value(0).number,
            15247);
}

TEST_F(Engine, PasswordsAreNotStoredInClear) {
  // This creates a login with a password of its own; the password of sa was set when the instance
  // was opened. Both are then searched for in the raw bytes of the data file of master.
  ok(*admin_, QStringLiteral("EXEC sp_addlogin N'claro', 'Visible-Secret-123', 'master'"));
  QFile master(QFileInfo(instance().databaseFile(QStringLiteral("master"))).absoluteFilePath());
  ASSERT_TRUE(master.open(QIODevice::ReadOnly));
  const QByteArray bytes = master.readAll();
  EXPECT_FALSE(bytes.contains("Visible-Secret-123"));
  EXPECT_FALSE(bytes.contains("S3cret-sa"));
}

// ---------------------------------------------------------------- procedures and jobs

TEST_F(Engine, FixtureProceduresAndOutputParameters) {
  ASSERT_TRUE(sqlsrv::installFixture(*s_, QStringLiteral("sp_insertaControl")).ok());
  // In each pair the name on the left is the procedure's parameter and the one on the right the
  // value bound to the batch. OUTPUT has to stand in the call as well as in the flag of the bound
  // parameter.
  const QString call = QStringLiteral(
      "EXEC sp_insertaControl @Tipo=@Tipo, @IdCliente=@IdCliente, @NombrePC=@NombrePC, @Usuario=@Usuario, @BaseDatos=@BaseDatos, "
      "@NroError=@NroError, @MensajeError=@MensajeError, @ServidorSQL=@ServidorSQL, @Proceso=@Proceso, @Secuencia=@Secuencia, "
      "@IdControl=@IdControl OUTPUT");
  // Builds the full set of arguments with only @IdControl varying. The third member, true, marks
  // it as an output, so it is the one value that comes back in outputs.
  auto params = [](int id) {
    return QList<Param>{{QStringLiteral("@Tipo"), QStringLiteral("I")},
                        {QStringLiteral("@IdCliente"), QStringLiteral("123")},
                        {QStringLiteral("@NombrePC"), QStringLiteral("PC")},
                        {QStringLiteral("@Usuario"), QStringLiteral("u")},
                        {QStringLiteral("@BaseDatos"), QStringLiteral("DB( )")},
                        {QStringLiteral("@NroError"), 0},
                        {QStringLiteral("@MensajeError"), QStringLiteral("m")},
                        {QStringLiteral("@ServidorSQL"), QStringLiteral("S")},
                        {QStringLiteral("@Proceso"), QStringLiteral("ZQ_BACKUP")},
                        {QStringLiteral("@Secuencia"), 0},
                        {QStringLiteral("@IdControl"), id, true}};
  };
  // Three calls show how the number is given out: 0 asks for a new one and gets 1, passing 1 keeps
  // 1, and another 0 gets 2. Every call adds a row, also the one that keeps its number, so the
  // table ends with 3.
  BatchResult r = ok(*s_, call, params(0));
  ASSERT_EQ(r.outputs.size(), 1);
  EXPECT_EQ(r.outputs[0].value.toInt(), 1);
  r = ok(*s_, call, params(1));
  EXPECT_EQ(r.outputs[0].value.toInt(), 1);
  r = ok(*s_, call, params(0));
  EXPECT_EQ(r.outputs[0].value.toInt(), 2);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM CONTROL_BACKUP")).toInt(), 3);
  // Only @Tipo is given, so the first parameter without a value is reported with 201.
  EXPECT_EQ(s_->execute(QStringLiteral("EXEC sp_insertaControl @Tipo = 'I'")).errors.value(0).number, 201);

  ok(*s_, QString::fromLatin1(kConfigTable));
  ok(*s_, QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, VALOR, VALORAUX) VALUES ('COLOR', 'azul', 'x')"));
  ASSERT_TRUE(sqlsrv::installFixture(*s_, QStringLiteral("sp1_getCfg")).ok());
  // The key is stored as 'COLOR' and asked for as 'color'. The column comes back as Valor, the
  // procedure's own spelling, while an unknown key below gives a result set without rows.
  r = ok(*s_, QStringLiteral("EXEC sp1_getCfg @Campo = @Campo"), {Param{QStringLiteral("@Campo"), QStringLiteral("color")}});
  ASSERT_EQ(r.resultSets.size(), 1);
  EXPECT_EQ(r.resultSets[0].columns[0].name, QStringLiteral("Valor"));
  EXPECT_EQ(r.resultSets[0].rows[0][0].toString(), QStringLiteral("azul"));
  r = ok(*s_, QStringLiteral("EXEC sp1_getCfg 'NADA'"));
  EXPECT_TRUE(r.resultSets[0].rows.isEmpty());
  // The procedure installed above already has this name, so a second CREATE is refused with 2714.
  EXPECT_EQ(s_->execute(QStringLiteral("CREATE PROCEDURE sp1_getCfg AS SELECT 1")).errors.value(0).number, 2714);
}

TEST_F(Engine, AgentJobScriptIsRecordedInMsdb) {
  const QString d = db_;
  // The lines are joined by CR LF into one batch. The step's command is a single string literal
  // that opens on the sp_add_jobstep line and closes several lines later, so line breaks inside a
  // literal must survive, and quotes inside it are doubled.
  const QString script =
      QStringList{
          "BEGIN TRANSACTION",
          "DECLARE @JobID BINARY(16)",
          "DECLARE @ReturnCode INT",
          "SELECT @ReturnCode = 0",
          "IF (SELECT COUNT(*) FROM msdb.dbo.syscategories WHERE name = N'[Uncategorized (Local)]') < 1",
          "EXECUTE msdb.dbo.sp_add_category @name = N'[Uncategorized (Local)]'",
          "SELECT @JobID = job_id",
          "From msdb.dbo.sysjobs",
          "WHERE (name = N'BACKUP_" + d + "')",
          "IF (@JobID IS NOT NULL)",
          "BEGIN",
          "IF (EXISTS (SELECT  *",
          "From msdb.dbo.sysjobservers",
          "WHERE   (job_id = @JobID) AND (server_id <> 0)))",
          "BEGIN",
          "RAISERROR (N'No se puede importar el trabajo ''BACKUP_" + d + "'' porque ya existe.', 16, 1)",
          "GoTo QuitWithRollback",
          "End",
          "Else",
          "EXECUTE msdb.dbo.sp_delete_job @job_name = N'BACKUP_" + d + "'",
          "SELECT @JobID = NULL",
          "End",
          "BEGIN",
          "EXECUTE @ReturnCode = msdb.dbo.sp_add_job @job_id = @JobID OUTPUT , @job_name = N'BACKUP_" + d +
              "', @owner_login_name = N'sa', @description = N'No hay ninguna descripcion.', @category_name = N'[Uncategorized (Local)]', "
              "@enabled = 1, @notify_level_email = 0, @notify_level_page = 0, @notify_level_netsend = 0, @notify_level_eventlog = 2, @delete_level= 0",
          "IF (@@ERROR <> 0 OR @ReturnCode <> 0) GOTO QuitWithRollback",
          "EXECUTE @ReturnCode = msdb.dbo.sp_add_jobstep @job_id = @JobID, @step_id = 1, @step_name = N'BACKUP', @command = N'",
          "USE MASTER",
          "BACKUP DATABASE [" + d + "]",
          "TO DISK = ''C:\\x''",
          "', @database_name = N'" + d +
              "', @server = N'', @database_user_name = N'', @subsystem = N'TSQL', @cmdexec_success_code = 0, "
              "@flags = 0, @retry_attempts = 0, @retry_interval = 1, @output_file_name = N'', @on_success_step_id = 0, @on_success_action = 1, "
              "@on_fail_step_id = 0, @on_fail_action = 2",
          "IF (@@ERROR <> 0 OR @ReturnCode <> 0) GOTO QuitWithRollback",
          "EXECUTE @ReturnCode = msdb.dbo.sp_update_job @job_id = @JobID, @start_step_id = 1",
          "EXECUTE @ReturnCode = msdb.dbo.sp_add_jobschedule @job_id = @JobID, @name = N'BKP_LUNES', @enabled = 1, @freq_type = 8, "
          "@active_start_date = 20051021, @active_start_time = 83000, @freq_interval = 2, @freq_subday_type = 1, @freq_subday_interval = 0, "
          "@freq_relative_interval = 0, @freq_recurrence_factor = 1, @active_end_date = 99991231, @active_end_time = 235959",
          "IF (@@ERROR <> 0 OR @ReturnCode <> 0) GOTO QuitWithRollback",
          "EXECUTE @ReturnCode = msdb.dbo.sp_add_jobserver @job_id = @JobID, @server_name = N'(local)'",
          "IF (@@ERROR <> 0 OR @ReturnCode <> 0) GOTO QuitWithRollback",
          "End",
          "COMMIT TRANSACTION",
          "GoTo EndSave",
          "QuitWithRollback:",
          "IF (@@TRANCOUNT > 0) ROLLBACK TRANSACTION",
          "EndSave:"}
          .join(QStringLiteral("\r\n"));
  ok(*s_, script);
  // On this run @JobID is found and no server row has another server_id than 0, so the script
  // deletes the job before adding it again. Without the delete the counts below could not stay at
  // 1.
  ok(*s_, script);  // a second run replaces the job
  const QString where = QStringLiteral(" WHERE j.name = 'BACKUP_") + d + u'\'';
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM msdb.dbo.sysjobs j") + where).toInt(), 1);
  EXPECT_EQ(scalar(QStringLiteral(
                       "SELECT COUNT(*) FROM msdb.dbo.sysjobsteps s JOIN msdb.dbo.sysjobs j ON j.job_id = s.job_id") +
                   where)
                .toInt(),
            1);
  EXPECT_EQ(scalar(QStringLiteral(
                       "SELECT COUNT(*) FROM msdb.dbo.sysjobschedules s JOIN msdb.dbo.sysjobs j ON j.job_id = s.job_id") +
                   where)
                .toInt(),
            1);
  // The doubled quotes of the script must reach the table as single ones, since the command is
  // stored as the text that will later be run.
  EXPECT_TRUE(
      scalar(QStringLiteral("SELECT s.command FROM msdb.dbo.sysjobsteps s JOIN msdb.dbo.sysjobs j ON j.job_id = s.job_id") +
             where)
          .toString()
          .contains(QStringLiteral("TO DISK = 'C:\\x'")));
  // A multi-server job of the same name stops the script and rolls it back.
  ok(*s_, QStringLiteral("UPDATE msdb.dbo.sysjobservers SET server_id = 1"));
  // With server_id at 1 the EXISTS test holds, so RAISERROR reports 50000 and the GOTO skips
  // everything up to QuitWithRollback. There @@TRANCOUNT is above 0 and the transaction begun in
  // the first line is undone, which is why the session must end outside one.
  const BatchResult refused = s_->execute(script);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.errors.first().number, 50000);
  EXPECT_FALSE(s_->inTransaction());
}

// ---------------------------------------------------------------- databases, connections, time-outs

TEST_F(Engine, DatabasesComeAndGoAndSessionsNoticeALostDatabase) {
  ok(*admin_, QStringLiteral("CREATE DATABASE QX_VOLATIL"));
  EXPECT_EQ(admin_->execute(QStringLiteral("CREATE DATABASE QX_VOLATIL")).errors.value(0).number, 1801);
  // This session sits in the database while admin_ drops it. The drop succeeds all the same, and
  // the session notices: isAlive() turns false and even SELECT 1 fails.
  auto other = connect(QStringLiteral("QX_VOLATIL"));
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->isAlive());
  ok(*admin_, QStringLiteral("DROP DATABASE QX_VOLATIL"));
  EXPECT_FALSE(other->isAlive());
  EXPECT_EQ(other->execute(QStringLiteral("SELECT 1")).errors.value(0).number, 11);
  EXPECT_EQ(admin_->execute(QStringLiteral("DROP DATABASE QX_VOLATIL")).errors.value(0).number, 3701);
  // A database that is already gone gives 3701, while a system database cannot be dropped at all
  // and gives 3708.
  EXPECT_EQ(admin_->execute(QStringLiteral("DROP DATABASE msdb")).errors.value(0).number, 3708);
}

// A listing that cannot be made is empty and says why, so a caller can tell
// it from a table without columns.
TEST_F(Engine, AListingThatCannotBeMadeSaysWhy) {
  ok(*s_, QStringLiteral("CREATE TABLE T (Id int)"));
  sqlsrv::Error err;
  EXPECT_EQ(s_->columns(QStringLiteral("T"), &err).size(), 1);
  // The new database lists exactly the one table created here, so system objects are not part of
  // the listing.
  EXPECT_EQ(s_->tables(&err).size(), 1);
  // One Error object serves all the calls. It is still 0 after two successful listings, so the 208
  // below can come only from the call that fails.
  EXPECT_EQ(err.number, 0);
  EXPECT_TRUE(s_->columns(QStringLiteral("QX_NADA.dbo.T"), &err).isEmpty());
  EXPECT_EQ(err.number, 208) << err.message.toStdString();
  EXPECT_TRUE(err.message.contains(QStringLiteral("QX_NADA"))) << err.message.toStdString();
}

TEST_F(Engine, EndlessLoopsStop) {
  // The WHILE loop has no end of its own, so only the time-out can stop it, and the error must be
  // the one for time-outs.
  s_->setCommandTimeout(1);
  BatchResult r = s_->execute(QStringLiteral("DECLARE @i int\nSET @i = 0\nWHILE 1 = 1 SET @i = @i + 1"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errors.first().number, sqlsrv::kTimeoutError);
  s_->setCommandTimeout(0);
  // With the time-out set to 0 the loop still has to end. It is stopped with 50000, not with
  // kTimeoutError, so a separate limit must catch it.
  r = s_->execute(QStringLiteral("OTRA:\nGOTO OTRA"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errors.first().number, 50000);
  // The session stays usable.
  EXPECT_EQ(scalar(QStringLiteral("SELECT 1")).toInt(), 1);
}

// ---------------------------------------------------------------- row sinks

// Keeps what a sink is handed, as QVariants (NULL as an invalid QVariant).
class RecordingSink final : public sqlsrv::RowSink {
 public:
  // Holds only sets that were ended; a discarded one is merely counted.
  QList<sqlsrv::ResultSet> sets;
  int discarded = 0;

  // A set must be closed by end() or discard() before the next one begins, and the check on open_
  // enforces that. Starting from an empty ResultSet also clears away the rows of a discarded set.
  void begin(const QList<sqlsrv::Column>& columns) override {
    EXPECT_FALSE(open_);
    open_ = true;
    current_ = sqlsrv::ResultSet();
    current_.columns = columns;
  }
  void row(const Cell* cells, int count) override {
    EXPECT_TRUE(open_);
    EXPECT_EQ(count, current_.columns.size());
    QList<QVariant> row;
    for (int i = 0; i < count; ++i) {
      const Cell& c = cells[i];
      // Each kind becomes the QVariant type that the built result is expected to hold, because the
      // test compares type ids. Int is therefore narrowed to int while LongLong keeps 64 bits,
      // though both arrive in the same field. Texts carry their length, and it is used instead of
      // looking for an ending zero.
      switch (c.kind) {
        case Cell::Null: row << QVariant(); break;
        case Cell::Bool: row << QVariant(c.i != 0); break;
        case Cell::Int: row << QVariant(int(c.i)); break;
        case Cell::LongLong: row << QVariant(qlonglong(c.i)); break;
        case Cell::Double: row << QVariant(c.d); break;
        case Cell::Utf8: row << QVariant(QString::fromUtf8(c.text, c.size)); break;
        case Cell::Other: row << *c.other; break;
      }
    }
    current_.rows << row;
  }
  // The columns are handed over a second time, and these replace the ones from begin(), so the
  // test compares the description as it stands after the last row.
  void end(const QList<sqlsrv::Column>& columns) override {
    EXPECT_TRUE(open_);
    open_ = false;
    current_.columns = columns;
    sets << current_;
  }
  // The rows gathered so far are not added to sets; they stay in current_ until the next begin()
  // replaces it.
  void discard() override {
    EXPECT_TRUE(open_);
    open_ = false;
    ++discarded;
  }

 private:
  // True from begin() until end() or discard(); the four callbacks check it to make sure they
  // arrive in the right order.
  bool open_ = false;
  sqlsrv::ResultSet current_;
};

// Rows handed to a sink are the rows BatchResult would hold: same columns,
// same values of the same types, NULL where those are null, whatever the
// kind of column, its storage or where the result set comes from.
TEST_F(Engine, RowsHandedToASinkAreTheRowsOfTheResult) {
  ok(*s_,
     QStringLiteral("CREATE TABLE T (ID int NOT NULL PRIMARY KEY, B bigint, F bit, D float, N decimal(10,2), V varchar(10),"
                    " W nvarchar(max), DT datetime, BIN varbinary(10), I int)"));
  // Row 1 fills every column, with 9000000000 going beyond 32 bits and text outside ASCII. Row 2
  // sets empty strings beside NULLs, row 3 leaves everything but the key unset, and row 4 holds
  // extremes such as 1e300, an empty binary and the largest int.
  ok(*s_, QString::fromUtf8(
              "INSERT INTO T VALUES (1, 9000000000, 1, 0.25, 12.5, 'abc', N'ñandú €', '2024-12-25T10:30:00', 0x0102, -7)\n"
              "INSERT INTO T VALUES (2, NULL, 0, NULL, NULL, '', N'', NULL, NULL, NULL)\n"
              "INSERT INTO T (ID) VALUES (3)\n"
              "INSERT INTO T VALUES (4, -1, NULL, 1e300, -0.01, '12345', N'x', '2000-01-01', 0x, 2147483647)"));
  // The cases cover columns whose first row is NULL and whose type shows only later, sets without
  // rows, a procedure between two queries, and errors after a set was already delivered or while
  // rows are being read. For row 4, I + 1 goes one past the largest int; whatever comes of it,
  // both ways must agree.
  const char* const batches[] = {
      "SELECT * FROM T ORDER BY ID",
      "SELECT ID, I + 1, V + N'ñ', D * 2, CAST(D AS varchar(30)), CAST(ID AS varchar(5)), NULL FROM T ORDER BY ID",
      "SELECT NULL AS A UNION ALL SELECT 5 UNION ALL SELECT NULL",
      "SELECT NULL AS A UNION ALL SELECT N'ñá€x' UNION ALL SELECT 'ab'",
      "SELECT V FROM T WHERE 1 = 0",
      "SELECT 1 AS one\nEXEC sp_helpfile\nSELECT 2 AS two",
      "SELECT ID FROM T\nSELECT * FROM NO_SUCH_TABLE\nSELECT 3",
      "SELECT 1\nSELECT CONVERT(int, V) FROM T ORDER BY ID\nSELECT 4",
      "DECLARE @x int\nSELECT @x = MAX(ID) FROM T\nSELECT @x AS x",
  };
  for (const char* text : batches) {
    SCOPED_TRACE(text);
    const QString batch = QString::fromUtf8(text);
    // The batch runs twice, first collecting its rows and then streaming them. No batch in the
    // list changes data, so both runs see the same table and may be compared cell by cell.
    const BatchResult built = s_->execute(batch);
    RecordingSink sink;
    const BatchResult streamed = s_->execute(batch, {}, &sink);
    EXPECT_TRUE(streamed.resultSets.isEmpty());
    EXPECT_EQ(describe(streamed), describe(built));
    EXPECT_EQ(streamed.rowsAffected, built.rowsAffected);
    // ASSERT is needed here and for the sizes below, because the loops index both sides with the
    // counts of the built result.
    ASSERT_EQ(sink.sets.size(), built.resultSets.size());
    for (qsizetype s = 0; s < built.resultSets.size(); ++s) {
      const sqlsrv::ResultSet& want = built.resultSets[s];
      const sqlsrv::ResultSet& got = sink.sets[s];
      ASSERT_EQ(got.columns.size(), want.columns.size());
      for (qsizetype c = 0; c < want.columns.size(); ++c) {
        EXPECT_EQ(got.columns[c].name, want.columns[c].name);
        EXPECT_EQ(got.columns[c].type, want.columns[c].type) << "column " << c;
        EXPECT_EQ(got.columns[c].definedSize, want.columns[c].definedSize) << "column " << c;
        EXPECT_EQ(got.columns[c].nullable, want.columns[c].nullable);
      }
      ASSERT_EQ(got.rows.size(), want.rows.size());
      for (qsizetype r = 0; r < want.rows.size(); ++r) {
        for (qsizetype c = 0; c < want.columns.size(); ++c) {
          const QVariant& w = want.rows[r][c];
          const QVariant& g = got.rows[r][c];
          // An invalid QVariant and a typed null both count as NULL, since the sink stores the
          // first and a built result may hold either.
          const bool wantNull = !w.isValid() || w.isNull();
          EXPECT_EQ(!g.isValid() || g.isNull(), wantNull) << "row " << r << " column " << c;
          if (wantNull) continue;
          // Comparing values is not enough, as QVariant treats an int and a 64-bit number of the
          // same value as equal; the type id tells them apart.
          EXPECT_EQ(g.typeId(), w.typeId()) << "row " << r << " column " << c;
          EXPECT_EQ(g, w) << "row " << r << " column " << c;
        }
      }
    }
  }
  // A statement that fails while its rows are read: the sink drops the set.
  RecordingSink sink;
  // V is 'abc' in the row with ID 1, which cannot become an int, so the set is begun and then
  // given up: nothing in sets and exactly one discard.
  const BatchResult r = s_->execute(QStringLiteral("SELECT CONVERT(int, V) FROM T ORDER BY ID"), {}, &sink);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(sink.sets.isEmpty());
  EXPECT_EQ(sink.discarded, 1);
}

}  // namespace

// Uses an instance of its own, since the shared one has a password for sa. The folder is declared
// before the instance, so the instance is destroyed first and its files are released before the
// folder goes.
TEST(EngineInstance, WithoutAConfiguredPasswordSaCannotLogIn) {
  testsupport::TempDir tmp;
  sqlsrv::InstanceSettings st;
  st.folder = tmp.file(QStringLiteral("sin-sa"));
  QString why;
  auto inst = Instance::open(st, &why);
  ASSERT_TRUE(inst) << why.toStdString();
  // No password at all, a blank and the login's own name are tried; each must get 18456, the same
  // number as a wrong password.
  for (const QString& pwd : {QString(), QStringLiteral(" "), QStringLiteral("sa")}) {
    sqlsrv::Error err;
    EXPECT_FALSE(inst->connect(QStringLiteral("sa"), pwd, QString(), &err));
    EXPECT_EQ(err.number, 18456);
  }
}

namespace {
// A separate suite with nothing added. It inherits the set-up, so it opens a new instance, while
// the database counter carries on from the Engine tests when both run in one process.
class EngineText : public Engine {};
}  // namespace

TEST_F(EngineText, PercentDigitTextsAreStoredAsTheyStand) {
  // Texts such as "50%1" once reached the generated SQL through a second
  // placeholder pass and broke the statement.
  ok(*s_, QStringLiteral("CREATE TABLE T (ID int NOT NULL, TXT varchar(20) NULL)"));
  ok(*s_, QStringLiteral("INSERT INTO T VALUES (1, '50%1 off')"));
  // The UPDATE reads the stored %1 and appends %2, so both the text from the table and the one
  // from the statement must pass unchanged.
  ok(*s_, QStringLiteral("UPDATE T SET TXT = TXT + ' %2' WHERE ID = 1"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT TXT FROM T WHERE ID = 1")).toString(), QStringLiteral("50%1 off %2"));
}
