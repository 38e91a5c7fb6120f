// The embedded server as the command-line client shows it, against what
// SQL Server answers: exact numbers with their scale, one text order for
// literals and variables too, and the smaller rules a script meets (integer
// overflow, date formats and languages, grouping, identities).
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Runs SQL batches through the command-line client and compares the text it prints with the
// expected text. Suite setup creates one temporary directory, the database EXACTO and the table D;
// each call to run then starts a new client process on that same directory. Tables and identity
// counters therefore last from one call to the next, while SET options, variables, temporary
// tables and open transactions end with their process. The tests treat D as read-only and create
// further tables under names of their own, because they all share the one database.
class ThroughClient : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, not before each test. The order matters: the
  // directory comes first because run reads its path, then the database, then the table inside it.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir();
    // Connects to master, since EXACTO cannot be named as the current database before it exists.
    const Shown setup = run(QStringLiteral("master"), QStringLiteral("CREATE DATABASE EXACTO"));
    ASSERT_EQ(setup.code, 0) << setup.out.toStdString();
    QString rows;
    // Builds ten equal tuples, with a comma before all but the first. Ten is chosen well for
    // exactness: adding 0.1 ten times in binary doubles gives 0.9999999999999999, so a sum that
    // prints 1.00 and equals 1.0 was not computed in doubles.
    for (int i = 0; i < 10; ++i) rows += QStringLiteral("%1(0.10, 0.1, 1)").arg(i ? QStringLiteral(",") : QString());
    // N is 1 in all ten rows. So a filter on N = 2 leaves SUM no rows and gives NULL, and GROUP BY
    // N gives a single group with a count of 10.
    const Shown table = run(QStringLiteral("EXACTO"), QStringLiteral("CREATE TABLE D (V decimal(10,2), M money, N int) "
                                                                     "INSERT INTO D VALUES ") +
                                                          rows);
    ASSERT_EQ(table.code, 0) << table.out.toStdString();
  }
  static void TearDownTestSuite() {
    delete dir_;
    // Cleared so that no stale pointer remains after the delete; running the suite again assigns a
    // new directory.
    dir_ = nullptr;
  }

  // The outcome of one client process. The code stays -1 only until run fills it in; out holds
  // standard output and standard error together.
  struct Shown {
    int code = -1;
    QString out;
  };
  // Static, so that suite setup can call it before any test object exists. It blocks until the
  // client exits or 60 seconds pass. After a timeout it records a failure and still returns
  // whatever was printed, so a caller's own checks run as well.
  static Shown run(const QString& db, const QString& query) {
    QProcess p;
    // Starts from the inherited environment and only adds to it, so the client keeps settings such
    // as its search path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZQ_SQLSERVER_DIR"), dir_->file(QStringLiteral("sqlserver")));
    env.insert(QStringLiteral("ZQ_SQLSERVER_SA_PASSWORD"), QStringLiteral("S3cret-sa"));
    p.setProcessEnvironment(env);
    // Puts error messages and result tables into one text. The checks for a leading "Msg" depend
    // on this whichever channel the client writes errors to, and it has to be set before start.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Arguments go as a list, without a shell, so a query full of quotes, blanks and percent signs
    // arrives as a single argument.
    p.start(QStringLiteral(ZQSQLCMD_EXE), {QStringLiteral("-E"), QStringLiteral("-d"), db, QStringLiteral("-Q"), query});
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns Shown.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
  }

  static testsupport::TempDir* dir_;
};

testsupport::TempDir* ThroughClient::dir_ = nullptr;

// Values are compared as printed text, so the scale counts: 1.00 and 1.0000 are different answers
// though the numbers are equal.
TEST_F(ThroughClient, SumsAndArithmeticOnDecimalsAndMoneyAreExactAndShownWithTheirScale) {
  // The expression is pasted into a one-column SELECT, so it must be a single scalar value; a
  // query over D needs its own parentheses.
  struct Case {
    const char* expr;
    const char* shown;  // the value's line, trimmed; or "Msg <n>"
  };
  // A product adds the scales: 1.25 times 1.5 has 2 + 1 decimals, 1.875. A quotient such as 2.0 /
  // 3 is cut at six decimals, 0.666666, not rounded up. For the money average of 0.0001 and
  // 0.0002, 0.00015 rounds to 0.0002; for 0.0004 over three rows, 0.00013 gives 0.0001. ROUND
  // keeps its operand's type, so 999.5 as decimal(4,1) would become 1000, one digit too many, and
  // overflows. The product 65536 * 32768 is 2147483648, just one past the largest int.
  const Case cases[] = {
      {"(SELECT SUM(V) FROM D)", "1.00"},
      {"(SELECT CASE WHEN SUM(V) = 1.0 THEN 1 ELSE 0 END FROM D)", "1"},
      {"(SELECT AVG(V) FROM D)", "0.100000"},
      {"(SELECT SUM(M) FROM D)", "1.0000"},
      // A money average is cut at the fifth decimal, then rounded half away from zero.
      // (A decimal literal in a member would make the column decimal.)
      {"(SELECT AVG(M) FROM (SELECT CAST(0.0001 AS money) AS M UNION ALL SELECT 0.0002) t)", "0.000150"},
      {"(SELECT AVG(M) FROM (SELECT CAST(0.0001 AS money) AS M UNION ALL SELECT CAST(0.0002 AS money)) t)", "0.0002"},
      {"(SELECT AVG(M) FROM (SELECT CAST(-0.0001 AS money) AS M UNION ALL SELECT CAST(-0.0002 AS money)) t)", "-0.0002"},
      {"(SELECT AVG(M) FROM (SELECT CAST(1 AS money) AS M UNION ALL SELECT 2 UNION ALL SELECT 2) t)", "1.6667"},
      {"(SELECT AVG(M) FROM (SELECT CAST(0.0001 AS money) AS M UNION ALL SELECT CAST(0.0001 AS money) UNION ALL SELECT CAST(0.0002 AS money)) t)",
       "0.0001"},
      {"(SELECT SUM(V * 3) FROM D)", "3.00"},
      {"(SELECT SUM(V) FROM D WHERE N = 2)", "NULL"},
      {"CAST(0.1 AS money) * 3", "0.3000"},
      {"CAST(2 AS money) / 3", "0.6667"},
      {"CAST(10.5 AS decimal(10,2))", "10.50"},
      {"0.1 + 0.2", "0.3"},
      {"0.10 + 0.20", "0.30"},
      {"1.10 + 2.205", "3.305"},
      {"2.0 / 3", "0.666666"},
      {"CAST(1.25 AS decimal(5,2)) * CAST(1.5 AS decimal(5,1))", "1.875"},
      {"CAST(123.456 AS decimal(5,2))", "123.46"},
      {"CAST(12345.6 AS decimal(5,2))", "Msg 8115"},
      {"CAST(922337203685477 AS money) * 100", "Msg 8115"},
      {"CAST(1 AS decimal(5,2)) / 0", "Msg 8134"},
      {"2147483647 + 1", "Msg 8115"},
      {"-2147483647 - 2", "Msg 8115"},
      {"65536 * 32768", "Msg 8115"},
      {"CAST(2147483647 AS bigint) + 1", "2147483648"},
      {"99999999999999999", "99999999999999999"},  // past 2^53: shown as written, not as a double
      {"CAST('9007199254740993' AS decimal(38,0))", "9007199254740993"},
      {"(-9223372036854775807 - 1) / -1", "9223372036854775808.000000"},
      {"CAST(300 AS tinyint)", "Msg 220"},
      {"ROUND(2.675, 2)", "2.680"},
      {"ROUND(CAST(-2.675 AS decimal(10,3)), 2, 1)", "-2.670"},
      {"ROUND(CAST(1250.5 AS decimal(6,1)), -2)", "1300.0"},
      {"ROUND(CAST(2.675 AS money), 1)", "2.7000"},
      {"ROUND(CAST(999.5 AS decimal(4,1)), 0)", "Msg 8115"},
      {"'(' + CAST(CAST(10.5 AS decimal(10,2)) AS varchar(20)) + ')'", "(10.50)"},
      {"'(' + CONVERT(varchar(20), CAST(-3.14159 AS money)) + ')'", "(-3.14)"},
      {"'(' + CAST((SELECT SUM(V) FROM D) AS varchar(40)) + ')'", "(1.00)"},
      // Operands whose SQL holds what looks like a placeholder.
      {"CAST(1.5 AS decimal(5,1)) * CASE WHEN 'a%1' LIKE 'a[%]1' THEN 2 ELSE 3 END", "3.0"},
      {"'(' + CAST(CASE WHEN 'x%1' = 'x%1' THEN CAST(2.5 AS money) END AS varchar(10)) + ')'", "(2.50)"},
      {"ROUND(CASE WHEN '%2' = '%2' THEN 2.675 END, 2)", "2.680"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    // A single arg call does not scan the text it inserts, so the cases that contain %1 or %2
    // reach the server unchanged. A second chained arg would replace those marks.
    const Shown r = run(QStringLiteral("EXACTO"),
                        QStringLiteral("SET NOCOUNT ON SELECT %1 AS V").arg(QString::fromLatin1(c.expr)));
    const QStringList lines = r.out.split(u'\n');
    const QString expected = QString::fromLatin1(c.shown);
    if (expected.startsWith(QLatin1String("Msg "))) {
      // The comma ends the number, so an expected "Msg 220" cannot match a longer number that
      // begins the same way. The error must also be the first thing printed.
      EXPECT_TRUE(r.out.startsWith(expected + u',')) << r.out.toStdString();
      continue;
    }
    // Guards the at(2) below, which must not be used beyond the end of the list. Being fatal, it
    // ends the whole test, so the remaining cases do not run.
    ASSERT_GE(lines.size(), 3) << r.out.toStdString();
    // Trimming removes the column padding, and with it any blanks that belong to the value. Cases
    // where those matter wrap the value in parentheses or brackets.
    EXPECT_EQ(lines.at(2).trimmed(), expected) << r.out.toStdString();
  }
}

// Text compares without regard to case or trailing blanks, in DISTINCT, UNION and GROUP BY alike,
// also when the text has passed through UPPER, LOWER or a concatenation. Each counting case starts
// from two spellings and expects one.
TEST_F(ThroughClient, LiteralsAndVariablesCompareAsEveryTextDoes) {
  struct Case {
    const char* expr;
    const char* shown;
  };
  // LIKE is not symmetric about trailing blanks. Those of the value may be ignored, so 'abc  '
  // matches 'abc', or may be used, so the underscore in 'abc_' takes the blank of 'abc '. Those of
  // the pattern count, so 'abc' does not match 'abc '.
  const Case cases[] = {
      {"(SELECT COUNT(DISTINCT x) FROM (SELECT 'a' AS x UNION ALL SELECT 'A') t)", "1"},
      {"(SELECT COUNT(*) FROM (SELECT 'a' AS x UNION SELECT 'A ') t)", "1"},
      {"(SELECT COUNT(*) FROM (SELECT DISTINCT UPPER(x) + 'b' AS y FROM (SELECT 'a' AS x UNION ALL SELECT 'A') t) u)", "1"},
      {"(SELECT COUNT(*) FROM (SELECT x FROM (SELECT 'a' AS x UNION ALL SELECT 'A') t GROUP BY x) u)", "1"},
      {"(SELECT COUNT(*) FROM (SELECT LOWER(x) AS y FROM (SELECT 'Ab' AS x UNION ALL SELECT 'aB') t GROUP BY LOWER(x)) u)",
       "1"},
      {"CASE WHEN 'abc  ' LIKE 'abc' THEN 1 ELSE 0 END", "1"},
      {"CASE WHEN 'abc ' LIKE 'abc_' THEN 1 ELSE 0 END", "1"},
      {"CASE WHEN 'abc' LIKE 'abc ' THEN 1 ELSE 0 END", "0"},
      {"CASE WHEN 'ABC  ' LIKE 'a%c' THEN 1 ELSE 0 END", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    const Shown r = run(QStringLiteral("EXACTO"),
                        QStringLiteral("SET NOCOUNT ON SELECT %1 AS V").arg(QString::fromLatin1(c.expr)));
    const QStringList lines = r.out.split(u'\n');
    ASSERT_GE(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines.at(2).trimmed(), QString::fromLatin1(c.shown)) << r.out.toStdString();
  }
  // A variable's text is one of them too.
  const Shown v = run(QStringLiteral("EXACTO"),
                      QStringLiteral("SET NOCOUNT ON DECLARE @a varchar(5) = 'x', @b varchar(5) = 'X' "
                                     "SELECT COUNT(DISTINCT y) FROM (SELECT @a AS y UNION ALL SELECT @b) t"));
  // value(2) gives an empty string when the output is too short, so the comparison fails by itself
  // and needs no size check first.
  EXPECT_EQ(v.out.split(u'\n').value(2).trimmed(), QStringLiteral("1")) << v.out.toStdString();
}

TEST_F(ThroughClient, ScriptsMeetSqlServersSmallerRules) {
  struct Case {
    // A whole batch, run in a process of its own. SET DATEFORMAT, SET LANGUAGE and the # tables
    // therefore end with the case, and no case has to undo them.
    const char* batch;
    const char* shown;  // the first value line, trimmed; or "Msg <n>"
  };
  // Under dmy, '2024-02-03' is year, then day 2, month 3: the 2nd of March; '2024-02-13' would
  // need month 13 and is out of range. For datetime, .005 s is 1.5 ticks of 1/300 s, rounds to 2
  // ticks and shows .007; .999 is 299.7 ticks, rounds to 300 and carries into the next day. A
  // smalldatetime rounds to the minute, so 10:30:40 becomes 10:31.
  const Case cases[] = {
      // Dates: a day that is not in the calendar is out of range, not unreadable.
      {"SELECT CONVERT(datetime, '31/02/2024', 103)", "Msg 242"},
      {"SELECT CONVERT(datetime, '2024-02-30')", "Msg 242"},
      {"SELECT CONVERT(datetime, '31/xx/2024', 103)", "Msg 241"},
      {"SELECT CONVERT(datetime, '29/02/2024', 103)", "2024-02-29 00:00:00.000"},
      // SET DATEFORMAT orders a year-first date too when it becomes a datetime,
      // never the unseparated or the ISO 8601 form, nor a date or datetime2.
      {"SET DATEFORMAT dmy SELECT CAST('2024-02-03' AS datetime)", "2024-03-02 00:00:00.000"},
      {"SET DATEFORMAT dmy SELECT CONVERT(datetime, '2024-02-03 10:30:15')", "2024-03-02 10:30:15.000"},
      {"SET DATEFORMAT ydm SELECT CAST('2024/02/03' AS datetime)", "2024-03-02 00:00:00.000"},
      {"SET DATEFORMAT dmy SELECT CAST('2024.02.03 10:30:40' AS smalldatetime)", "2024-03-02 10:31:00.000"},
      {"SET DATEFORMAT dmy SELECT CAST('2024-02-13' AS datetime)", "Msg 242"},
      {"SET DATEFORMAT mdy SELECT CAST('2024-02-03' AS datetime)", "2024-02-03 00:00:00.000"},
      {"SET DATEFORMAT ymd SELECT CAST('2024/02/03' AS datetime)", "2024-02-03 00:00:00.000"},
      {"SET DATEFORMAT dmy SELECT CAST('20240203' AS datetime)", "2024-02-03 00:00:00.000"},
      {"SET DATEFORMAT dmy SELECT CAST('2024-02-03T10:00:00' AS datetime)", "2024-02-03 10:00:00.000"},
      {"SET DATEFORMAT dmy SELECT CONVERT(datetime, '2024-02-03 10:00:00', 120)", "2024-02-03 10:00:00.000"},
      {"SET DATEFORMAT dmy SELECT CONVERT(datetime, '2024-02-03', 100)", "2024-03-02 00:00:00.000"},
      {"SET DATEFORMAT dmy SELECT CAST('2024-02-03' AS date)", "2024-02-03"},
      {"SET DATEFORMAT dmy SELECT CAST('2024-02-03' AS datetime2)", "2024-02-03 00:00:00.000"},
      {"SET DATEFORMAT dmy SELECT CAST('03/02/2024' AS datetime)", "2024-02-03 00:00:00.000"},
      {"SET DATEFORMAT dmy DECLARE @d datetime = '2024-02-03' SELECT @d", "2024-03-02 00:00:00.000"},
      // Stored, the date keeps its day and month; texts compared with it are read as its type reads them.
      {"SET DATEFORMAT dmy CREATE TABLE #F (F datetime, G date) INSERT INTO #F VALUES ('2024-13-02', '2024-02-13') "
       "SELECT F, CAST(F AS datetime), G FROM #F WHERE F = '2024-13-02' AND G = '2024-02-13' AND F IN ('2024-13-02') "
       "AND F BETWEEN '2024-13-02' AND '2024-13-02'",
       "2024-02-13 00:00:00.000 2024-02-13 00:00:00.000 2024-02-13"},
      // A check written beside its column holds.
      {"CREATE TABLE #C (X int CHECK (X > 0)) INSERT INTO #C VALUES (-1)", "Msg 547"},
      // Month and day names in the language the batch set.
      {"SET LANGUAGE Spanish SELECT DATENAME(month, '20240203'), DATENAME(weekday, '20240203')", "Febrero Sábado"},
      {"SET LANGUAGE us_english SELECT DATENAME(month, '20240203'), DATENAME(weekday, '20240203')", "February Saturday"},
      // datetime keeps time in 1/300 s.
      {"SELECT CAST('2024-01-01 10:00:00.001' AS datetime)", "2024-01-01 10:00:00.000"},
      {"SELECT CAST('2024-01-01 10:00:00.005' AS datetime)", "2024-01-01 10:00:00.007"},
      {"SELECT CAST('2024-01-01 10:00:00.002' AS datetime)", "2024-01-01 10:00:00.003"},
      {"SELECT CAST('2024-01-01 23:59:59.999' AS datetime)", "2024-01-02 00:00:00.000"},
      {"SELECT CAST('2024-01-01 10:00:00.010' AS datetime)", "2024-01-01 10:00:00.010"},
      // char(n) is n characters wherever it is; a cast without a length is 30 long.
      {"SELECT '[' + CAST('q' AS char(3)) + ']'", "[q  ]"},
      {"DECLARE @c char(4) = 'z' SELECT '[' + @c + ']'", "[z   ]"},
      {"SELECT CAST(123456 AS varchar), CONVERT(varchar, 3.5)", "123456                         3.5"},
      // A grouped query names only grouped columns outside its aggregates.
      {"SELECT N, COUNT(*) FROM D GROUP BY V", "Msg 8120"},
      {"SELECT N, COUNT(*) FROM D", "Msg 8120"},
      {"SELECT N, D.V + 1, COUNT(*) FROM D GROUP BY N", "Msg 8120"},
      {"SELECT D.N + 1, COUNT(*) FROM D GROUP BY N", "2          10"},
      {"SELECT N + 1, COUNT(*) FROM D GROUP BY N + 1", "2          10"},
      {"SELECT D.N, COUNT(*) FROM D GROUP BY N", "1          10"},
      {"SELECT (SELECT COUNT(*) FROM D AS E WHERE E.N = D.N), N FROM D GROUP BY N", "10           1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    // NOCOUNT keeps the row counts of a batch's INSERT statements out of the output, where they
    // would push the value off the third line. The text is read as UTF-8 for the accented day
    // name.
    const Shown r = run(QStringLiteral("EXACTO"), QStringLiteral("SET NOCOUNT ON ") + QString::fromUtf8(c.batch));
    const QString expected = QString::fromUtf8(c.shown);
    if (expected.startsWith(QLatin1String("Msg "))) {
      EXPECT_TRUE(r.out.startsWith(expected + u',')) << r.out.toStdString();
      continue;
    }
    const QStringList lines = r.out.split(u'\n');
    ASSERT_GE(lines.size(), 3) << r.out.toStdString();
    // Only the ends are trimmed, so the blanks between columns are part of the expectation: a
    // count of 10 is right-aligned in 11 characters, which with the separator puts ten blanks
    // after the first column's 2.
    EXPECT_EQ(lines.at(2).trimmed(), expected) << r.out.toStdString();
  }
}

TEST_F(ThroughClient, ScopeIdentityIsTheBatchsOwnInsertNotTheProcedures) {
  // The seeds 1 and 100 lie far apart, so the value shown tells which table it came from.
  ASSERT_EQ(run(QStringLiteral("EXACTO"), QStringLiteral("CREATE TABLE PED (ID int IDENTITY(1,1), X int) "
                                                         "CREATE TABLE REG (ID int IDENTITY(100,1), X int)"))
                .code,
            0);
  // Sent alone, because CREATE PROCEDURE must begin its batch and its body runs to the batch's
  // end.
  ASSERT_EQ(run(QStringLiteral("EXACTO"), QStringLiteral("CREATE PROCEDURE ANOTA AS INSERT INTO REG (X) VALUES (1)")).code,
            0);
  // The batch's insert into PED gets 1, then the procedure's insert into REG gets 100.
  // SCOPE_IDENTITY ignores the inner scope and stays at 1, while @@IDENTITY follows the session's
  // last insert and gives 100.
  const Shown r = run(QStringLiteral("EXACTO"), QStringLiteral("SET NOCOUNT ON INSERT INTO PED (X) VALUES (1) EXEC ANOTA "
                                                               "SELECT SCOPE_IDENTITY() AS S, @@IDENTITY AS I"));
  const QStringList values = r.out.split(u'\n').value(2).split(u' ', Qt::SkipEmptyParts);
  EXPECT_EQ(values, (QStringList{QStringLiteral("1"), QStringLiteral("100")})) << r.out.toStdString();
  // A new batch is a new scope.
  const Shown next = run(QStringLiteral("EXACTO"), QStringLiteral("SET NOCOUNT ON SELECT SCOPE_IDENTITY() AS S"));
  EXPECT_EQ(next.out.split(u'\n').value(2).trimmed(), QStringLiteral("NULL")) << next.out.toStdString();
}

TEST_F(ThroughClient, IdentityValuesStayUsedAfterARollbackOrAFailedInsertAcrossRuns) {
  // Each run is a new client process: the counter lives in the database file.
  ASSERT_EQ(run(QStringLiteral("EXACTO"),
                QStringLiteral("CREATE TABLE GAP (ID int IDENTITY(1,1) PRIMARY KEY, X int CHECK (X > 0), "
                               "U int NULL UNIQUE, N int NOT NULL DEFAULT 0)"))
                .code,
            0);
  // Steps run in order on the one table GAP, and each expected number depends on all the inserts
  // before it. Adding, removing or moving a step that inserts shifts the numbers after it.
  struct Step {
    const char* batch;
    const char* shown;  // the first value line, trimmed, "" for none; or "Msg <n>"
  };
  // The values used up, in order: 1; 2 and 3 rolled back; 4; 5 lost to the check; 6; 7 lost and 8
  // rolled back; 9 lost; 10 and 11 lost to the duplicate U; 12. The failed conversion takes none,
  // so 13 follows; 14 goes to the NULL in N, 15 to the transaction left open, and 16 to the next
  // client. IDENT_CURRENT shows 1 both before and after the first insert, since an unused counter
  // reports its seed.
  const Step steps[] = {
      {"SELECT IDENT_CURRENT('GAP')", "1"},
      {"INSERT INTO GAP (X) VALUES (1) SELECT IDENT_CURRENT('GAP')", "1"},
      // A rolled-back insert leaves a gap; @@IDENTITY still names what it was given.
      {"BEGIN TRAN INSERT INTO GAP (X) VALUES (2) INSERT INTO GAP (X) VALUES (3) ROLLBACK "
       "SELECT @@IDENTITY, SCOPE_IDENTITY(), IDENT_CURRENT('GAP'), @@TRANCOUNT",
       "3 3 3 0"},
      {"INSERT INTO GAP (X) VALUES (4) SELECT ID FROM GAP WHERE X = 4", "4"},
      // A failing insert uses its value up, alone or inside a transaction.
      {"INSERT INTO GAP (X) VALUES (-1)", "Msg 547"},
      {"INSERT INTO GAP (X) VALUES (5) SELECT ID FROM GAP WHERE X = 5", "6"},
      {"BEGIN TRAN INSERT INTO GAP (X) VALUES (-1) INSERT INTO GAP (X) VALUES (6) "
       "SELECT ID FROM GAP WHERE X = 6 ROLLBACK",
       "8"},
      {"BEGIN TRAN INSERT INTO GAP (X) VALUES (-1) ROLLBACK", "Msg 547"},
      {"INSERT INTO GAP (X, U) SELECT 7, 1 UNION ALL SELECT 8, 1", "Msg 2627"},
      {"INSERT INTO GAP (X) VALUES (9) SELECT ID FROM GAP WHERE X = 9", "12"},
      // A value not yet converted is no row yet: nothing is used up.
      {"INSERT INTO GAP (X) VALUES ('z')", "Msg 245"},
      {"INSERT INTO GAP (X) VALUES (10) SELECT ID FROM GAP WHERE X = 10", "13"},
      {"INSERT INTO GAP (X, N) VALUES (1, NULL)", "Msg 515"},
      // A closed connection rolls its transaction back; the next client numbers on.
      {"BEGIN TRAN INSERT INTO GAP (X) VALUES (11)", ""},
      {"INSERT INTO GAP (X) VALUES (12) SELECT ID, @@TRANCOUNT FROM GAP WHERE X = 12", "16 0"},
      // Emptied, the table numbers from its seed again.
      {"TRUNCATE TABLE GAP SELECT IDENT_CURRENT('GAP')", "1"},
      {"INSERT INTO GAP (X) VALUES (13) SELECT ID, IDENT_CURRENT('GAP') FROM GAP", "1 1"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.batch);
    const Shown r = run(QStringLiteral("EXACTO"), QStringLiteral("SET NOCOUNT ON ") + QString::fromUtf8(st.batch));
    const QString expected = QString::fromUtf8(st.shown);
    if (expected.startsWith(QLatin1String("Msg "))) {
      EXPECT_TRUE(r.out.startsWith(expected + u',')) << r.out.toStdString();
      continue;
    }
    if (expected.isEmpty()) {
      // This step prints no result, so the absence of an error is all that can be checked here;
      // the following step shows that its row's value was used.
      EXPECT_FALSE(r.out.contains(QLatin1String("Msg "))) << r.out.toStdString();
      continue;
    }
    // The value line follows the first result's dashes (an error may come before).
    const QStringList lines = r.out.split(u'\n');
    // A fixed position would not do here: a failed check does not stop the batch, so "Msg 547" can
    // stand before the result of a later SELECT. If no line of dashes is found, the index ends
    // past the list and value gives an empty string, which fails the comparison.
    qsizetype dashes = 0;
    while (dashes < lines.size() && !lines.at(dashes).startsWith(u'-')) ++dashes;
    // Runs of blanks between columns shrink to one, so expectations such as "3 3 3 0" are written
    // without the padding.
    EXPECT_EQ(lines.value(dashes + 1).simplified(), expected) << r.out.toStdString();
  }
}

TEST_F(ThroughClient, IdentCurrentNamesTheTableAsObjectIdDoes) {
  // SEMBRADA stays empty, so its answer is the seed, 100. PASO hands out 5 and then 15, so its
  // answer is the last value given and not the next one.
  ASSERT_EQ(run(QStringLiteral("EXACTO"), QStringLiteral("CREATE TABLE SEMBRADA (ID int IDENTITY(100,1) PRIMARY KEY, X int) "
                                                         "CREATE TABLE PASO (ID int IDENTITY(5,10), X int) "
                                                         "INSERT INTO PASO (X) VALUES (1) INSERT INTO PASO (X) VALUES (2)"))
                .code,
            0);
  struct Case {
    // Carries its own quotes, so that the bare keyword NULL can be passed as well as a string.
    const char* name;
    const char* shown;
  };
  // The name may have brackets, a schema and the current database in front, in either case of
  // letters. A table without an identity column, a table that does not exist, another database and
  // a text that is not a proper name all give NULL, not an error.
  const Case cases[] = {
      {"'SEMBRADA'", "100"},
      {"'dbo.SEMBRADA'", "100"},
      {"'[dbo].[SEMBRADA]'", "100"},
      {"'EXACTO.dbo.SEMBRADA'", "100"},
      {"'sembrada'", "100"},
      {"'PASO'", "15"},
      {"'D'", "NULL"},
      {"'NO_EXISTE'", "NULL"},
      {"'otra.dbo.SEMBRADA'", "NULL"},
      {"'a b'", "NULL"},
      {"NULL", "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shown r = run(QStringLiteral("EXACTO"),
                        QStringLiteral("SET NOCOUNT ON SELECT IDENT_CURRENT(%1) AS V").arg(QString::fromLatin1(c.name)));
    EXPECT_EQ(r.out.split(u'\n').value(2).trimmed(), QString::fromLatin1(c.shown)) << r.out.toStdString();
  }
}

}  // namespace
