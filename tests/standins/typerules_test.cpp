// SQL Server's type rules and its Spanish order, as a script meets them
// through the command-line client and a program through the server's own
// sessions: a text meeting a number becomes that number (245 when it is
// none) in comparisons, IN, BETWEEN, CASE, COALESCE and compounds, for
// literals, variables, expressions and columns alike; texts sort, compare
// and match by Modern_Spanish_CI_AS.
#include "standins/sqlserver/engine.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace {

// One batch and the single answer expected of it. The conversion cases are run both through the
// client and in a session, so an answer is written the way both can be compared with it: a null is
// the word NULL and an error is "Msg" and its number.
struct Case {
  const char* batch;
  const char* shown;  // the first value line, trimmed; or "Msg <n>"
};

// All tests here share one server folder and one database, REGLAS, built once, since every batch
// sent through the client costs a process. What a test leaves in the database is seen by the tests
// after it, so the shared tables must not be changed: the expected counts rest on their rows.
class TypeRules : public ::testing::Test {
 protected:
  // Runs once, before the first test. The database has to be created from master in a client run
  // of its own, because the second run already connects to REGLAS.
  static void SetUpTestSuite() {
    // Must come first: run() takes the server's folder from dir_.
    dir_ = new testsupport::TempDir();
    const QString setup = run(QStringLiteral("master"), QStringLiteral("CREATE DATABASE REGLAS"));
    // The client's exit status is not looked at; an error is recognised by the "Msg " in its
    // output.
    ASSERT_FALSE(setup.contains(QLatin1String("Msg "))) << setup.toStdString();
    // The rows are chosen for the cases. Txt holds 'A', so comparing K with a number raises 245;
    // Num holds only number texts, and both '1' and '01' equal 1, giving a count of 2. Ties has
    // the value 2 twice, for WITH TIES and the ranking functions. A row added here changes several
    // expected counts.
    const QString tables = run(
        QStringLiteral("REGLAS"),
        QStringLiteral(
            "CREATE TABLE Txt (K varchar(10) NOT NULL PRIMARY KEY) INSERT INTO Txt VALUES ('A'), ('1'), ('2') "
            "CREATE TABLE Num (K varchar(10) NOT NULL) INSERT INTO Num VALUES ('1'), ('01'), ('2') "
            "CREATE TABLE Ints (N int NOT NULL PRIMARY KEY) INSERT INTO Ints VALUES (1), (2), (3) "
            "CREATE TABLE Cfg (CLAVE varchar(50) NOT NULL PRIMARY KEY, VALOR varchar(255) NULL) "
            "INSERT INTO Cfg VALUES ('COPIAS', '7'), ('DESTINO', '/bck') "
            "CREATE TABLE Nombres (Nombre nvarchar(40) NOT NULL) CREATE INDEX IX_Nombre ON Nombres (Nombre) "
            "INSERT INTO Nombres VALUES (N'b'), (N'n'), (N'o'), (N'z'), (N'á'), (N'ñ'), (N'a'), (N'Álvarez'), "
            "(N'Ángel'), (N'nz'), (N'ña'), (N'Ñu'), (N'oa'), (N'ALBA') "
            "CREATE TABLE Ties (V int NOT NULL, W varchar(5) NULL) INSERT INTO Ties VALUES (1, 'a'), (2, 'b'), (2, 'c'), (3, 'd')"));
    ASSERT_FALSE(tables.contains(QLatin1String("Msg "))) << tables.toStdString();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Runs one query in a new client process and returns all it printed. The process ends with the
  // query, so variables and settings do not carry over to the next call, while tables do.
  static QString run(const QString& db, const QString& query) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The same folder that session() opens, which is how the client and the sessions come to work
    // on the same tables.
    env.insert(QStringLiteral("ZQ_SQLSERVER_DIR"), dir_->file(QStringLiteral("sqlserver")));
    env.insert(QStringLiteral("ZQ_SQLSERVER_SA_PASSWORD"), QStringLiteral("S3cret-sa"));
    p.setProcessEnvironment(env);
    // Error text arrives in the same output as the results, whichever stream the client writes it
    // to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments go to the program as a list, without a shell, so quotes and blanks in the
    // query need no escaping.
    p.start(QStringLiteral(ZQSQLCMD_EXE), {QStringLiteral("-E"), QStringLiteral("-d"), db, QStringLiteral("-Q"), query});
    // Waits up to 60 seconds. A client that does not start or finish is recorded as a failure, and
    // the caller still gets whatever was printed.
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAll());
  }

  // Each batch through the client: its first value (or its error).
  static void check(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.batch);
      // NOCOUNT keeps the messages about affected rows out of the output, where they could shift
      // the line that is read below.
      const QString out = run(QStringLiteral("REGLAS"), QStringLiteral("SET NOCOUNT ON ") + QString::fromUtf8(c.batch));
      const QString expected = QString::fromUtf8(c.shown);
      if (expected.startsWith(QLatin1String("Msg "))) {
        // The error must be the very first thing printed. The comma closes the number, so that
        // "Msg 245" does not accept a longer number that starts with the same digits.
        EXPECT_TRUE(out.startsWith(expected + u',')) << out.toStdString();
        continue;
      }
      // The first line is the column heading and the second its underline, so the value is at
      // index 2. With shorter output value() gives an empty text instead of failing. Trimming
      // removes the padding, which is why the char(3) case puts its result between brackets.
      EXPECT_EQ(out.split(u'\n').value(2).trimmed(), expected) << out.toStdString();
    }
  }

  // The same batches in a session of the server, as the data layer runs them.
  static std::unique_ptr<sqlsrv::Session> session() {
    sqlsrv::InstanceSettings st;
    st.folder = dir_->file(QStringLiteral("sqlserver"));
    st.saPassword = QStringLiteral("S3cret-sa");
    QString why;
    // The instance is kept in a static member, so it outlives this call; the caller owns only the
    // session.
    instance_ = sqlsrv::Instance::open(st, &why);
    EXPECT_TRUE(instance_) << why.toStdString();
    sqlsrv::Error err;
    // The EXPECT above does not stop the function, so a failed open must be caught here before it
    // is used. The caller then gets null and has to check for it.
    auto s = instance_ ? instance_->connect(QStringLiteral("sa"), st.saPassword, QStringLiteral("REGLAS"), &err) : nullptr;
    EXPECT_TRUE(s) << err.message.toStdString();
    return s;
  }

  // A plain pointer, so that the folder is made and removed at the edges of the suite rather than
  // with the program's other statics.
  static testsupport::TempDir* dir_;
  static std::shared_ptr<sqlsrv::Instance> instance_;
};

testsupport::TempDir* TypeRules::dir_ = nullptr;
std::shared_ptr<sqlsrv::Instance> TypeRules::instance_;

// 10 > '9' compares numbers and holds; '10' > '9' compares texts and does not, as '1' sorts before
// '9'. The number's type decides how the text is read: 1 = '1.0' fails because '1.0' is no int,
// while 1.5 = '1.5' is read as a decimal. In a CASE the result type counts even for a branch not
// taken: THEN 'x' ELSE 1 is an int, so 'x' raises 245.
const Case kConversions[] = {
    // Literals: the text becomes the number it meets.
    {"SELECT CASE WHEN 1 = '1' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 1 = ' 1 ' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 10 > '9' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN '10' > '9' THEN 1 ELSE 0 END", "0"},
    {"SELECT CASE WHEN 2 IN ('1', '2') THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN '2' IN (1, 2) THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 3 BETWEEN '1' AND '5' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN '3' BETWEEN 1 AND 5 THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 1.5 = '1.5' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 1 = '1.0' THEN 1 ELSE 0 END", "Msg 245"},
    {"SELECT CASE WHEN 1 = 'x' THEN 1 ELSE 0 END", "Msg 245"},
    {"SELECT CASE 1 WHEN '1' THEN 'si' ELSE 'no' END", "si"},
    {"SELECT CASE '1' WHEN 1 THEN 'si' ELSE 'no' END", "si"},
    {"SELECT NULLIF(1, '1')", "NULL"},
    // A result made of several: the type highest in precedence.
    {"SELECT CASE WHEN 1 = 0 THEN 1 ELSE 'x' END", "Msg 245"},
    {"SELECT CASE WHEN 1 = 1 THEN 'x' ELSE 1 END", "Msg 245"},
    {"SELECT CASE WHEN 1 = 1 THEN '7' ELSE 1 END + 1", "8"},
    {"SELECT CASE WHEN 1 = 1 THEN 'x' ELSE 'y' END", "x"},
    {"SELECT COALESCE(NULL, '5', 1) + 1", "6"},
    {"SELECT ISNULL(CAST(NULL AS int), '12') + 1", "13"},
    {"SELECT IIF(1 = 1, '3', 4) * 2", "6"},
    {"SELECT MAX(x) FROM (SELECT '9' AS x UNION ALL SELECT 10) t", "10"},
    {"SELECT x FROM (SELECT '9' AS x UNION ALL SELECT 10) t ORDER BY x DESC", "10"},
    {"SELECT COUNT(*) FROM (SELECT 'a' AS x UNION ALL SELECT 1) t", "Msg 245"},
    {"SELECT 'a' AS x UNION ALL SELECT 'b'", "a"},
    // ...at the longest length of them (a shorter first one cuts nothing).
    {"SELECT CASE WHEN 1 = 0 THEN 'ab' ELSE 'a-c' END", "a-c"},
    {"SELECT IIF(1 = 0, 'lo', 'longer text')", "longer text"},
    {"SELECT COALESCE(CAST(NULL AS varchar(2)), 'longer text')", "longer text"},
    {"SELECT 'ab' UNION ALL SELECT 'a-c' ORDER BY 1 DESC", "a-c"},
    // Variables.
    {"DECLARE @v varchar(10) = '1' SELECT CASE WHEN @v = 1 THEN 1 ELSE 0 END", "1"},
    {"DECLARE @v varchar(10) = '10' IF @v > 9 SELECT 'si' ELSE SELECT 'no'", "si"},
    {"DECLARE @v varchar(10) = 'abc' IF @v > 0 SELECT 'si' ELSE SELECT 'no'", "Msg 245"},
    {"DECLARE @n int = 2 SELECT CASE WHEN @n IN ('1', '2') THEN 1 ELSE 0 END", "1"},
    // Columns.
    {"SELECT COUNT(*) FROM Txt WHERE K = 1", "Msg 245"},
    {"SELECT COUNT(*) FROM Num WHERE K = 1", "2"},
    {"SELECT COUNT(*) FROM Ints WHERE N = '2'", "1"},
    {"SELECT COUNT(*) FROM Ints WHERE N IN ('1', '2')", "2"},
    {"SELECT COUNT(*) FROM Ints WHERE N = 'x'", "Msg 245"},
    {"SELECT COUNT(*) FROM Ints WHERE N IN (SELECT K FROM Num)", "2"},
    {"SELECT COUNT(*) FROM Num WHERE K IN (SELECT N FROM Ints)", "3"},
    {"SELECT CASE WHEN (SELECT VALOR FROM Cfg WHERE CLAVE = 'COPIAS') = 7 THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN (SELECT VALOR FROM Cfg WHERE CLAVE = 'COPIAS') > 10 THEN 1 ELSE 0 END", "0"},
};

TEST_F(TypeRules, ATextMeetingANumberBecomesThatNumberThroughTheClient) {
  // check() receives a bare pointer, which does not know its length, so the count is worked out
  // here where the array type is still known.
  check(kConversions, sizeof(kConversions) / sizeof(kConversions[0]));
}

// Takes the same cases as the test above, but reads typed values and error numbers from the result
// instead of printed text. The two routes must agree on every row.
TEST_F(TypeRules, ATextMeetingANumberBecomesThatNumberInASession) {
  const auto s = session();
  ASSERT_TRUE(s);
  for (const Case& c : kConversions) {
    SCOPED_TRACE(c.batch);
    const sqlsrv::BatchResult r = s->execute(QString::fromUtf8(c.batch));
    const QString expected = QString::fromUtf8(c.shown);
    if (expected.startsWith(QLatin1String("Msg "))) {
      ASSERT_FALSE(r.errors.isEmpty());
      // Skips the four characters of "Msg ", which leaves the number: "Msg 245" gives 245. Only
      // the first error of the batch is compared.
      EXPECT_EQ(r.errors.first().number, expected.mid(4).toInt());
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
    ASSERT_FALSE(r.resultSets.isEmpty());
    const QVariant v = r.resultSets.first().rows.value(0).value(0);
    // A null value becomes the word the client prints for it, as in the NULLIF(1, '1') case; other
    // values are compared by their text.
    EXPECT_EQ(v.isNull() ? QStringLiteral("NULL") : v.toString(), expected);
  }
  // A configuration value read into a variable decides the branch.
  const sqlsrv::BatchResult r =
      s->execute(QStringLiteral("DECLARE @copias varchar(255) SELECT @copias = VALOR FROM Cfg WHERE CLAVE = @clave "
                                "IF @copias >= 5 SELECT 'muchas' ELSE SELECT 'pocas'"),
                 {{QStringLiteral("@clave"), QStringLiteral("COPIAS"), false}});
  ASSERT_TRUE(r.ok());
  // COPIAS holds the text '7', which meets 5 as a number: 7 >= 5, so the first branch runs. The
  // SELECT that assigns @copias returns no result set, so the first one is the branch's.
  EXPECT_EQ(r.resultSets.value(0).rows.value(0).value(0).toString(), QStringLiteral("muchas"));
}

// Case is ignored but accents count, and ñ is a letter of its own between n and o. An accent
// decides only when the letters are otherwise equal: 'áb' comes after 'ab', yet 'áa' before it. So
// the range from 'A' up to 'B' holds a, á, ALBA, Álvarez and Ángel, five names, and '[ñ-o]%'
// matches ñ, ña, Ñu, o and oa. UPPER leaves ß alone, hence length 6, although ß compares equal to
// SS.
const Case kSpanishOrder[] = {
    {"SELECT CASE WHEN 'a' = 'A' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 'a' = 'á' THEN 1 ELSE 0 END", "0"},
    {"SELECT CASE WHEN 'n' = 'ñ' THEN 1 ELSE 0 END", "0"},
    {"SELECT CASE WHEN N'ñ' = N'Ñ' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 'nz' < 'ña' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 'ñz' < 'oa' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 'áb' > 'ab' AND 'áa' < 'ab' THEN 1 ELSE 0 END", "1"},
    {"SELECT CASE WHEN 'straße' = 'STRASSE' THEN 1 ELSE 0 END", "1"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre >= 'A' AND Nombre < 'B'", "5"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre = N'ÁLVAREZ'", "1"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre = N'alvarez'", "0"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre LIKE N'ñ%'", "3"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre LIKE N'n%'", "2"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre LIKE N'Á%'", "3"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre LIKE N'[a-b]%'", "6"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre LIKE N'[m-n]'", "1"},
    {"SELECT COUNT(*) FROM Nombres WHERE Nombre LIKE N'[ñ-o]%'", "5"},
    {"SELECT COUNT(DISTINCT x) FROM (SELECT 'a' AS x UNION ALL SELECT 'A' UNION ALL SELECT 'á') t", "2"},
    {"SELECT MAX(Nombre) FROM Nombres WHERE Nombre < N'o'", "Ñu"},
    {"SELECT MIN(Nombre) FROM Nombres WHERE Nombre > N'n'", "nz"},
    {"SELECT TOP 1 Nombre FROM Nombres WHERE Nombre < N'b' ORDER BY Nombre DESC", "Ángel"},
    {"SELECT UPPER('straße')", "STRAßE"},
    {"SELECT LEN(UPPER(N'straße'))", "6"},
    {"SELECT LOWER(N'ÑANDÚ')", "ñandú"},
};

TEST_F(TypeRules, TextsCompareSortAndMatchInTheSpanishOrderThroughTheClient) {
  check(kSpanishOrder, sizeof(kSpanishOrder) / sizeof(kSpanishOrder[0]));
}

// Sorting, comparing through the index and comparing row by row could each follow an order of
// their own; this test holds them to a single one. A difference would make a query's answer depend
// on the plan chosen for it.
TEST_F(TypeRules, OneSpanishOrderForIndexScanAndSort) {
  const auto s = session();
  ASSERT_TRUE(s);
  // Every name in Nombres, each once and in ascending order. No two of them compare equal, so this
  // is the only right order. A name added to the table must be put in its place here too.
  const QString sorted = QStringLiteral("a,á,ALBA,Álvarez,Ángel,b,n,nz,ñ,ña,Ñu,o,oa,z");
  // Through the index, and over an expression no index holds.
  for (const char* from : {"Nombres", "(SELECT Nombre + N'' AS Nombre FROM Nombres) t"}) {
    SCOPED_TRACE(from);
    for (const char* dir : {"", " DESC"}) {
      const sqlsrv::BatchResult r = s->execute(
          QStringLiteral("SELECT Nombre FROM %1 ORDER BY Nombre%2").arg(QLatin1String(from), QLatin1String(dir)));
      ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
      QStringList names;
      for (const auto& row : r.resultSets.first().rows) names << row.first().toString();
      QStringList expected = sorted.split(u',');
      // With no equal names, descending order is the exact reverse of ascending.
      if (*dir) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
    }
  }
  // Every name is found through the index as a scan finds it.
  const sqlsrv::BatchResult all = s->execute(QStringLiteral("SELECT Nombre FROM Nombres"));
  ASSERT_TRUE(all.ok());
  for (const auto& row : all.resultSets.first().rows) {
    // Counts the names equal to @n and those below it, each twice: on the bare column, which the
    // index can serve, and on the column with an empty text added, which it cannot.
    const sqlsrv::BatchResult r = s->execute(
        QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM Nombres WHERE Nombre = @n), (SELECT COUNT(*) FROM Nombres WHERE Nombre + N'' = @n), "
            "(SELECT COUNT(*) FROM Nombres WHERE Nombre < @n), (SELECT COUNT(*) FROM Nombres WHERE Nombre + N'' < @n)"),
        {{QStringLiteral("@n"), row.first(), false}});
    ASSERT_TRUE(r.ok());
    const auto& v = r.resultSets.first().rows.first();
    SCOPED_TRACE(row.first().toString().toStdString());
    // Each name equals itself alone, so 'a' must not find 'á', nor 'n' find 'ñ'.
    EXPECT_EQ(v.at(0).toInt(), 1);
    EXPECT_EQ(v.at(0), v.at(1));
    EXPECT_EQ(v.at(2), v.at(3));
    // The number of names below one is its position in the sorted list, counted from zero: five
    // names come before b, which is at index 5.
    EXPECT_EQ(v.at(2).toInt(), sorted.split(u',').indexOf(row.first().toString()));
  }
}

// Where SQL Server raises an error or answers otherwise than a plain
// reading would.
const Case kSqlServerAnswers[] = {
    {"SELECT COUNT(*) FROM (SELECT TOP (2) WITH TIES V FROM Ties ORDER BY V) t", "3"},
    {"SELECT COUNT(*) FROM (SELECT TOP (1) WITH TIES V FROM Ties ORDER BY V DESC) t", "1"},
    {"SELECT COUNT(*) FROM (SELECT TOP (2) V FROM Ties ORDER BY V) t", "2"},
    {"SELECT TOP (3) WITH TIES W AS Letra FROM Ties ORDER BY V DESC, Letra", "d"},
    {"SELECT TOP (1) WITH TIES V FROM Ties", "Msg 1062"},
    {"SELECT (SELECT V FROM Ties)", "Msg 512"},
    {"SELECT COUNT(*) FROM Ints WHERE N = (SELECT V FROM Ties WHERE V = 2)", "Msg 512"},
    {"SELECT (SELECT V FROM Ties WHERE W = 'd')", "3"},
    {"SELECT (SELECT V FROM Ties WHERE V > 5)", "NULL"},
    {"SELECT (SELECT MAX(V) FROM Ties)", "3"},
    {"SELECT CAST('2024-02-01' AS date)", "2024-02-01"},
    {"SELECT CONVERT(varchar(20), CAST('2024-02-01' AS date))", "2024-02-01"},
    {"SELECT CONVERT(varchar(10), CAST('2024-02-01' AS date), 103)", "01/02/2024"},
    {"SELECT CAST(CAST('2024-02-01T10:30:00' AS datetime) AS date)", "2024-02-01"},
    {"SELECT DATEADD(day, 1, CAST('2024-02-29' AS date))", "2024-03-01"},
    {"SELECT DATEADD(hour, 1, CAST('2024-02-29' AS date))", "Msg 9810"},
    {"DECLARE @d date = '2024-02-01' SELECT @d", "2024-02-01"},
    {"SELECT CONVERT(varchar(5), 12345678)", "*"},
    {"SELECT '[' + CONVERT(char(3), 12345) + ']'", "[*  ]"},
    {"SELECT CONVERT(varchar(10), 12345678)", "12345678"},
    {"SELECT CONVERT(nvarchar(5), 12345678)", "Msg 8115"},
    {"SELECT CAST(1.5 AS decimal(38,20)) * CAST(2 AS decimal(38,20))", "3.000000"},
    {"SELECT CAST(1.5 AS decimal(38,19)) * CAST(-2.25 AS decimal(38,19))", "-3.375000"},
    {"SELECT CAST(0.0000005 AS decimal(38,20)) * CAST(1 AS decimal(38,20))", "0.000001"},
    {"SELECT DATEADD(ms, 2, CAST('2024-01-01 00:00:00.000' AS datetime))", "2024-01-01 00:00:00.003"},
    {"SELECT DATEADD(ms, 1, CAST('2024-01-01 00:00:00.000' AS datetime))", "2024-01-01 00:00:00.000"},
    {"SELECT DATEADD(millisecond, 5, '2024-01-01 00:00:00.000')", "2024-01-01 00:00:00.007"},
    {"SELECT DATEADD(ms, 999, '2024-01-01 00:00:00.000')", "2024-01-01 00:00:01.000"},
    {"SELECT CONVERT(varchar(20), CAST('2024-01-01 10:00:29.998' AS smalldatetime), 120)", "2024-01-01 10:00:00"},
    {"SELECT CONVERT(varchar(20), CAST('2024-01-01 10:00:29.999' AS smalldatetime), 120)", "2024-01-01 10:01:00"},
    {"SELECT CONVERT(varchar(20), DATEADD(second, 40, CAST('2024-01-01 10:00' AS smalldatetime)), 120)",
     "2024-01-01 10:01:00"},
    // (One digit per text.)
    {"SELECT ISNUMERIC('-') * 100000 + ISNUMERIC('1,000') * 10000 + ISNUMERIC('$') * 1000 + ISNUMERIC('.') * 100 "
     "+ ISNUMERIC('+1e5') * 10 + ISNUMERIC('12')",
     "111111"},
    {"SELECT ISNUMERIC('abc') * 10000 + ISNUMERIC('') * 1000 + ISNUMERIC('e5') * 100 + ISNUMERIC('1-') * 10 + ISNUMERIC(NULL)",
     "0"},
};

// Functions and conversions the suite's scripts use.
const Case kScriptFunctions[] = {
    {"SELECT EOMONTH('2024-02-10')", "2024-02-29"},
    {"SELECT EOMONTH('2024-01-31', 1)", "2024-02-29"},
    {"SELECT EOMONTH(CAST('20240315' AS datetime), -1)", "2024-02-29"},
    {"SELECT DATEFROMPARTS(2024, 2, 29)", "2024-02-29"},
    {"SELECT DATEFROMPARTS(2023, 2, 29)", "Msg 289"},
    {"SELECT DATEFROMPARTS(2024, NULL, 1)", "NULL"},
    {"SELECT DATEADD(day, 1, DATEFROMPARTS(2024, 2, 29))", "2024-03-01"},
    {"SELECT TRY_CAST('abc' AS int)", "NULL"},
    {"SELECT TRY_CAST(' 12 ' AS int) + 1", "13"},
    {"SELECT TRY_CAST(300 AS tinyint)", "NULL"},
    {"SELECT TRY_CAST('12345.6' AS decimal(5,2))", "NULL"},
    {"SELECT TRY_CONVERT(datetime, '31/02/2024', 103)", "NULL"},
    {"SELECT TRY_CONVERT(int, '7')", "7"},
    {"SELECT CONVERT(varchar(30), CAST(1234567.891 AS money), 1)", "1,234,567.89"},
    {"SELECT CONVERT(varchar(30), CAST(-1234.5 AS money), 1)", "-1,234.50"},
    {"SELECT CONVERT(varchar(30), CAST(123.5 AS money), 1)", "123.50"},
    {"SELECT CONVERT(varchar(30), CAST(1234567.891 AS money), 2)", "1234567.8910"},
    {"SELECT CONVERT(varchar(30), CAST(1234567.891 AS money), 0)", "1234567.89"},
    {"SELECT CONVERT(varchar(30), CAST(1234567.891 AS money))", "1234567.89"},
    {"SELECT N FROM Ints ORDER BY N OFFSET 1 ROWS FETCH NEXT 1 ROWS ONLY", "2"},
    {"SELECT N FROM Ints ORDER BY N DESC OFFSET 2 ROW", "1"},
    {"SELECT COUNT(*) FROM (SELECT N FROM Ints ORDER BY N OFFSET 1 ROWS) t", "2"},
    {"DECLARE @desde int = 1, @filas int = 5 SELECT COUNT(*) FROM (SELECT N FROM Ints ORDER BY N OFFSET @desde ROWS "
     "FETCH FIRST @filas ROWS ONLY) t",
     "2"},
    {"SELECT TOP 1 N FROM Ints ORDER BY N OFFSET 1 ROWS", "Msg 10741"},
    {"SELECT N FROM Ints ORDER BY N OFFSET -1 ROWS", "Msg 10742"},
    {"SELECT N FROM Ints ORDER BY N OFFSET 0 ROWS FETCH NEXT 0 ROWS ONLY", "Msg 10744"},
    {"SELECT W FROM (SELECT ROW_NUMBER() OVER (ORDER BY V DESC, W) AS R, W FROM Ties) t WHERE R = 2", "b"},
    {"SELECT MAX(R) FROM (SELECT RANK() OVER (ORDER BY V) AS R FROM Ties) t", "4"},
    {"SELECT MAX(R) FROM (SELECT DENSE_RANK() OVER (ORDER BY V) AS R FROM Ties) t", "3"},
    {"SELECT COUNT(*) FROM (SELECT ROW_NUMBER() OVER (PARTITION BY V ORDER BY W DESC) AS R FROM Ties) t WHERE R = 1", "3"},
    {"SELECT ROW_NUMBER() OVER (PARTITION BY V) FROM Ties", "Msg 4112"},
    {"SELECT name FROM sys.columns WHERE object_id = OBJECT_ID('Cfg') AND column_id = 2", "VALOR"},
    {"SELECT max_length FROM sys.columns WHERE object_id = OBJECT_ID('Nombres')", "80"},
    {"SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID('Ties')", "2"},
    {"SELECT is_nullable * 10 + system_type_id FROM sys.columns WHERE object_id = OBJECT_ID('Cfg') AND name = 'CLAVE'",
     "167"},
};

// Ties holds V = 1, 2, 2, 3: RANK gives 1, 2, 2, 4 and DENSE_RANK 1, 2, 2, 3, so their highest
// values are 4 and 3. Partitioned by V there are three groups, hence three rows numbered 1. The
// max_length of an nvarchar(40) is 80 because it counts bytes, two per character. CLAVE is NOT
// NULL, so 0 * 10 + 167 leaves just the type's number.
TEST_F(TypeRules, FunctionsTheSuitesScriptsUse) {
  // The paging cases work on the three rows of Ints: skipping one and asking for five leaves two,
  // so a FETCH larger than the rest is no error. A FETCH of 0 rows or a negative OFFSET is one.
  check(kScriptFunctions, sizeof(kScriptFunctions) / sizeof(kScriptFunctions[0]));
}

// TOP (2) WITH TIES over V = 1, 2, 2, 3 gives three rows, since the third equals the last one
// taken; in descending order TOP (1) gives only the 3. A subquery used as a value raises 512 when
// it finds several rows but is NULL when it finds none. Multiplying two decimal(38,20) values
// leaves six decimals, so 0.0000005 is rounded to 0.000001.
TEST_F(TypeRules, AnswersAndErrorsAsSqlServerGivesThem) {
  // The datetime cases follow its ticks of 1/300 second: adding 2 ms lands on .003, adding 1 ms
  // falls back to .000, and 999 ms reaches the next second. For smalldatetime, 29.998 seconds
  // rounds down to the minute and 29.999 rounds up. The ISNUMERIC rows put one answer in each
  // decimal digit, so a wrong digit tells which text failed.
  check(kSqlServerAnswers, sizeof(kSqlServerAnswers) / sizeof(kSqlServerAnswers[0]));
}

// The procedure is created in the shared database and not dropped, so no other test of this suite
// can create one named pr_copias.
TEST_F(TypeRules, SysObjectsListsStoredProcedures) {
  const auto s = session();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->execute(QStringLiteral("CREATE PROCEDURE pr_copias AS SELECT 1")).ok());
  const sqlsrv::BatchResult r = s->execute(
      QStringLiteral("SELECT type, type_desc, CASE WHEN object_id = OBJECT_ID('pr_copias') THEN 1 ELSE 0 END "
                     "FROM sys.objects WHERE name = 'pr_copias'"));
  ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
  // Stops the test if the procedure is missing or listed twice, before first() is used on the
  // rows.
  ASSERT_EQ(r.resultSets.first().rows.size(), 1);
  const auto& row = r.resultSets.first().rows.first();
  // The type code fills two characters, so the blank belongs to the expected value.
  EXPECT_EQ(row.at(0).toString(), QStringLiteral("P "));
  EXPECT_EQ(row.at(1).toString(), QStringLiteral("SQL_STORED_PROCEDURE"));
  // OBJECT_ID and sys.objects must give the procedure the same number, or scripts that join the
  // two would find nothing.
  EXPECT_EQ(row.at(2).toInt(), 1);
  const sqlsrv::BatchResult tables = s->execute(QStringLiteral("SELECT COUNT(*) FROM sys.tables WHERE name = 'pr_copias'"));
  ASSERT_TRUE(tables.ok());
  // The count comes back as one row even when nothing matches, so the value can be read directly.
  // Zero shows that a procedure listed in sys.objects does not turn up among the tables.
  EXPECT_EQ(tables.resultSets.first().rows.first().first().toInt(), 0);
}

}  // namespace
