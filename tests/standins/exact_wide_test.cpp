// Exact results past a double's digits: decimal and money values computed in
// expressions, aggregates, casts and variables come out with every digit of
// their type (money as decimal(19,4) up to 922337203685477.5807, decimals up
// to 38 digits), compare, sort and group as the exact values, and overflow
// only past the type's true range. Stored in a table column such a value
// keeps every digit too. Values a double carries come out as before. The
// values themselves are data-file cases (sql/exactosanchos.test); here, what
// a data file cannot say: types, scales, messages, and stores checked row by
// row.
#include "standins/sqlserver/engine.h"

#include "support/embedded_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <string>

using sqlsrv::BatchResult;

namespace {

class WideExact : public testsupport::EmbeddedDb {
 protected:
  void SetUp() override {
    open(QStringLiteral("ANCHOS"));
    // Every stored value carries in a double (at most 15 digits); their sums
    // and products do not.
    //   A:   SUM(X) 900000000000000.0003, AVG(X) 300000000000000.0001,
    //        SUM(D) 233333333333333.32,   AVG(D) 77777777777777.773333
    //   Mov: sums by group a 450000000000000.0001, b 450000000000000.0002,
    //        c -4.2500, d 12.5000; in all 900000000000008.2503
    //   R:   Q * P  1: 900003000000030.0001  2: 900003000000000.0000
    //                3: -3.0000               4: -900003000000030.0001
    //   W:   X + Y  1 and 2: 450000000000000.0001  3: 450000000000000.0002  4: 3.0000
    ok(QStringLiteral(
        "CREATE TABLE A (K int, X money, D decimal(18,2)) "
        "INSERT INTO A VALUES (1, 450000000000000, 77777777777777.77), (2, 450000000000000, 77777777777777.77), "
        "(3, 0.0003, 77777777777777.78) "
        "CREATE TABLE Mov (K int, Grp char(1), X money) "
        "INSERT INTO Mov VALUES (1, 'a', 450000000000000), (2, 'a', 0.0001), (3, 'b', 450000000000000), (4, 'b', 0.0002), "
        "(5, 'c', -5.25), (6, 'c', 1), (7, 'd', 12.5) "
        "CREATE TABLE R (K int, Q int, P money) "
        "INSERT INTO R VALUES (1, 300001, 3000000000.0001), (2, 300001, 3000000000), (3, 2, -1.5), (4, -300001, 3000000000.0001) "
        "CREATE TABLE W (K int, X money, Y money) "
        "INSERT INTO W VALUES (1, 450000000000000, 0.0001), (2, 450000000000000, 0.0001), (3, 450000000000000, 0.0002), (4, 1, 2)"));
  }

  BatchResult run(const QString& batch) { return s_->execute(batch); }

  BatchResult ok(const QString& batch) {
    BatchResult r = run(batch);
    EXPECT_TRUE(r.ok()) << batch.toStdString() << " -> "
                        << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
    return r;
  }

  // The rows of the last result set, each as its cells' texts joined by
  // "|", rows joined by "; ". An exact number that comes as a double is shown
  // with its column's scale, as the client shows it ("-4.2500").
  std::string rows(const QString& batch) {
    const BatchResult r = run(QStringLiteral("SET NOCOUNT ON ") + batch);
    if (!r.ok()) return "<error " + std::to_string(r.errors.first().number) + ">";
    if (r.resultSets.isEmpty()) return "<no result>";
    const auto& columns = r.resultSets.last().columns;
    QStringList out;
    for (const auto& row : r.resultSets.last().rows) {
      QStringList cells;
      for (qsizetype c = 0; c < row.size(); ++c) {
        const QVariant& v = row.at(c);
        const bool exact = c < columns.size() && columns.at(c).precision > 0;
        cells << (v.isNull()                                 ? QStringLiteral("NULL")
                  : exact && v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', columns.at(c).scale)
                                                             : v.toString());
      }
      out << cells.join(u'|');
    }
    return out.join(QStringLiteral("; ")).toStdString();
  }
};

// Aggregates read straight from the table come with their types: SUM(money)
// and AVG(money) are money, SUM(decimal(18,2)) decimal(38,2), AVG of it
// decimal(38,6). (The values such results take are the cases of
// sql/exactosanchos.test.)
TEST_F(WideExact, AggregatesOfExactColumnsTakeSqlServersTypes) {
  const BatchResult agg = ok(QStringLiteral("SET NOCOUNT ON SELECT SUM(X), AVG(X), SUM(D), AVG(D) FROM A"));
  ASSERT_EQ(agg.resultSets.size(), 1);
  ASSERT_EQ(agg.resultSets.first().rows.size(), 1);
  const auto& row = agg.resultSets.first().rows.first();
  ASSERT_EQ(row.size(), 4);
  EXPECT_EQ(row.at(0).toString().toStdString(), "900000000000000.0003");
  EXPECT_EQ(row.at(1).toString().toStdString(), "300000000000000.0001");
  EXPECT_EQ(row.at(2).toString().toStdString(), "233333333333333.32");
  EXPECT_EQ(row.at(3).toString().toStdString(), "77777777777777.773333");
  const auto& cols = agg.resultSets.first().columns;
  ASSERT_EQ(cols.size(), 4);
  EXPECT_TRUE(cols.at(0).money);
  EXPECT_EQ(cols.at(0).scale, 4);
  EXPECT_TRUE(cols.at(1).money);
  EXPECT_EQ(cols.at(2).precision, 38);
  EXPECT_EQ(cols.at(2).scale, 2);
  EXPECT_EQ(cols.at(3).precision, 38);
  EXPECT_EQ(cols.at(3).scale, 6);
}

// What a double carries comes out as before: a double, or a whole number past
// 2^53 at scale 0 as a 64-bit integer; never text.
TEST_F(WideExact, ValuesADoubleCarriesComeOutAsBefore) {
  struct Case {
    const char* expr;
    QMetaType::Type type;
    double value;  // Double
    qint64 whole;  // LongLong
  };
  const Case cases[] = {
      {"CAST(10.5 AS money)", QMetaType::Double, 10.5, 0},
      {"CAST(99999999999.9999 AS money)", QMetaType::Double, 99999999999.9999, 0},
      {"(SELECT SUM(X) FROM Mov WHERE Grp = 'c')", QMetaType::Double, -4.25, 0},
      {"(SELECT MAX(Q * P) FROM R WHERE K IN (2, 3))", QMetaType::Double, 900003000000000.0, 0},
      {"(SELECT SUM(D) FROM A WHERE K = 1)", QMetaType::Double, 77777777777777.77, 0},
      {"CAST(1 AS decimal(38,20)) / 4", QMetaType::Double, 0.25, 0},
      {"CAST(1.25 AS decimal(5,2)) * CAST(1.5 AS decimal(5,1))", QMetaType::Double, 1.875, 0},
      {"CAST(42 AS decimal(38,0))", QMetaType::Double, 42, 0},
      {"CAST(9007199254740993 AS decimal(38,0))", QMetaType::LongLong, 0, 9007199254740993LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    const BatchResult r = ok(QStringLiteral("SET NOCOUNT ON SELECT %1").arg(QLatin1String(c.expr)));
    ASSERT_EQ(r.resultSets.size(), 1);
    const QVariant v = r.resultSets.first().rows.first().first();
    EXPECT_EQ(v.typeId(), c.type) << v.typeName();
    if (c.type == QMetaType::Double) {
      EXPECT_EQ(v.toDouble(), c.value);
    } else {
      EXPECT_EQ(v.toLongLong(), c.whole);
    }
  }
}

// A compound's column of decimals and money takes a type that holds every
// member's values (money with a decimal(38,6) is decimal(38,6)), also in the
// table SELECT INTO makes of it.
TEST_F(WideExact, ACompoundsColumnHoldsEveryMembersValues) {
  struct Case {
    const char* query;
    int precision, scale;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT X FROM W WHERE K = 4 UNION ALL SELECT CAST('-12345678901234567890.123456' AS decimal(38,6)) ORDER BY 1", 38,
       6, "-12345678901234567890.123456; 1.000000"},
      {"SELECT CAST(1.5 AS decimal(5,1)) UNION SELECT SUM(X) FROM Mov", 19, 4, "1.5000; 900000000000008.2503"},
      {"SELECT 7 UNION ALL SELECT CAST(0.25 AS decimal(3,2))", 12, 2, "7.00; 0.25"},
      {"SELECT SUM(X) FROM Mov UNION ALL SELECT 7", 19, 4, "900000000000008.2503; 7.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(rows(QString::fromLatin1(c.query)), c.expected);
    const BatchResult r = ok(QStringLiteral("SET NOCOUNT ON ") + QLatin1String(c.query));
    ASSERT_FALSE(r.resultSets.isEmpty());
    EXPECT_EQ(r.resultSets.last().columns.first().precision, c.precision);
    EXPECT_EQ(r.resultSets.last().columns.first().scale, c.scale);
  }
  ok(QStringLiteral(
      "SELECT X AS V INTO U1 FROM W WHERE K = 4 UNION ALL SELECT CAST('-12345678901234567890.123456' AS decimal(38,6))"));
  EXPECT_EQ(rows(QStringLiteral("SELECT CAST(V AS varchar(40)) FROM U1 ORDER BY V")),
            "-12345678901234567890.123456; 1.000000");
}

// CASE, IIF and COALESCE over money and a wide decimal take a type that
// holds both branches (decimal outranks money), so neither is cut.
TEST_F(WideExact, BranchesOfMoneyAndAWideDecimalTakeATypeHoldingBoth) {
  struct Case {
    const char* expr;  // over W, rows K = 1 and 4
    int precision, scale;
    const char* expected;
  };
  const Case cases[] = {
      {"CASE WHEN K = 1 THEN X ELSE CAST('-12345678901234567890.123456' AS decimal(38,6)) END", 38, 6,
       "450000000000000.000000; -12345678901234567890.123456"},
      {"IIF(K = 4, CAST('-12345678901234567890.123456' AS decimal(38,6)), X + Y)", 38, 6,
       "450000000000000.0001; -12345678901234567890.123456"},
      {"COALESCE(CASE WHEN K = 4 THEN NULL ELSE X END, CAST('12345678901234567890.123456' AS decimal(38,6)))", 38, 6,
       "450000000000000.000000; 12345678901234567890.123456"},
      {"CASE WHEN K = 1 THEN X + Y ELSE 0 END", 19, 4, "450000000000000.0001; 0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    const QString query = QStringLiteral("SELECT %1 FROM W WHERE K IN (1, 4) ORDER BY K").arg(QLatin1String(c.expr));
    EXPECT_EQ(rows(query), c.expected);
    const BatchResult r = ok(QStringLiteral("SET NOCOUNT ON ") + query);
    ASSERT_FALSE(r.resultSets.isEmpty());
    EXPECT_EQ(r.resultSets.last().columns.first().precision, c.precision);
    EXPECT_EQ(r.resultSets.last().columns.first().scale, c.scale);
  }
}

// A money variable set from a wide sum keeps it: read back, added to,
// compared, and shown as text with two decimals.
TEST_F(WideExact, VariablesHoldWideValues) {
  struct Case {
    const char* batch;  // after: DECLARE @t money SELECT @t = SUM(X) FROM Mov WHERE Grp = 'b'
    const char* value;  // the first cell, or the first message when the batch prints
  };
  const Case cases[] = {
      {"SELECT @t", "450000000000000.0002"},
      {"SELECT @t + 1", "450000000000001.0002"},
      {"SELECT @t - CAST(0.0001 AS money)", "450000000000000.0001"},
      {"SET @t = @t * 2 SELECT @t", "900000000000000.0004"},
      {"PRINT CAST(@t AS varchar(40))", "450000000000000.00"},
      {"IF @t > 450000000000000.0001 PRINT 'mayor' ELSE PRINT 'no mayor'", "mayor"},
      {"IF @t = 450000000000000.0001 PRINT 'igual' ELSE PRINT 'distinto'", "distinto"},
      {"SELECT K FROM Mov WHERE @t - X = 450000000000000", "4"},
      {"DECLARE @u money = (SELECT SUM(X) FROM Mov) PRINT CAST(@u AS varchar(40))", "900000000000008.25"},
      {"DECLARE @u money = (SELECT SUM(X) FROM Mov) SELECT @u", "900000000000008.2503"},
      {"DECLARE @d decimal(38,20) = CAST(10 AS decimal(38,20)) / 3 SELECT @d + 1", "4.33333333333333333333"},
      {"DECLARE @d decimal(38,6) SET @d = CAST('12345678901234567890.123456' AS decimal(38,6)) SELECT @d",
       "12345678901234567890.123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    const BatchResult r = run(
        QStringLiteral("SET NOCOUNT ON DECLARE @t money SELECT @t = SUM(X) FROM Mov WHERE Grp = 'b' ") +
        QLatin1String(c.batch));
    QString got;
    if (!r.ok()) got = QStringLiteral("<error %1>").arg(r.errors.first().number);
    else if (!r.resultSets.isEmpty())
      got = r.resultSets.last().rows.isEmpty() ? QStringLiteral("<no row>")
                                               : r.resultSets.last().rows.first().first().toString();
    else got = r.messages.value(0, QStringLiteral("<no message>"));
    EXPECT_EQ(got.toStdString(), c.value);
  }
}

// A wide value stored in a money or decimal column keeps every digit, by
// every way of storing one, and is read, compared and sorted as stored.
TEST_F(WideExact, StoringAWideValueKeepsEveryDigit) {
  struct Case {
    const char* batch;
    const char* table;  // K|M|N after it, rows by K
  };
  const Case cases[] = {
      {"INSERT INTO Dest (K, M) SELECT 2, SUM(X) FROM Mov", "1|10.5000|1.5000; 2|900000000000008.2503|NULL"},
      {"INSERT INTO Dest (K, N) SELECT 2, SUM(X) FROM Mov", "1|10.5000|1.5000; 2|NULL|900000000000008.2503"},
      {"INSERT INTO Dest (K, M) SELECT 2, Q * P FROM R WHERE K = 1", "1|10.5000|1.5000; 2|900003000000030.0001|NULL"},
      {"INSERT INTO Dest (K, N) VALUES (2, CAST(1234567890123.4567 AS money))",
       "1|10.5000|1.5000; 2|NULL|1234567890123.4567"},
      {"UPDATE Dest SET M = (SELECT SUM(X) FROM Mov) WHERE K = 1", "1|900000000000008.2503|1.5000"},
      {"UPDATE Dest SET M = M + 450000000000000.0001", "1|450000000000010.5001|1.5000"},
      {"UPDATE Dest SET N = (SELECT SUM(X) FROM A)", "1|10.5000|900000000000000.0003"},
      {"DECLARE @t money SELECT @t = SUM(X) FROM Mov INSERT INTO Dest (K, M) VALUES (3, @t)",
       "1|10.5000|1.5000; 3|900000000000008.2503|NULL"},
      {"DECLARE @t money SELECT @t = SUM(X) FROM Mov UPDATE Dest SET M = @t", "1|900000000000008.2503|1.5000"},
      // Paths that take the query's values without naming the columns.
      {"INSERT INTO Dest SELECT * FROM (SELECT 4 AS K, CAST(1 AS money) AS M, SUM(X) * 1 AS N FROM Mov) d",
       "1|10.5000|1.5000; 4|1.0000|900000000000008.2503"},
      {"INSERT INTO Dest SELECT 4, SUM(X), 1 FROM Mov", "1|10.5000|1.5000; 4|900000000000008.2503|1.0000"},
      // Past the type's range it is refused and the table keeps what it had.
      {"UPDATE Dest SET M = (SELECT SUM(X) FROM Mov) * 2", "1|10.5000|1.5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    run(QStringLiteral("DROP TABLE IF EXISTS Dest"));
    ok(QStringLiteral("CREATE TABLE Dest (K int, M money, N decimal(38,4)) INSERT INTO Dest VALUES (1, 10.5, 1.5)"));
    const BatchResult r = run(QString::fromLatin1(c.batch));
    const bool past = QByteArray(c.batch).contains("* 2");
    EXPECT_EQ(r.errors.size(), past ? 1 : 0) << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
    EXPECT_EQ(rows(QStringLiteral("SELECT K, CAST(M AS decimal(19,4)), CAST(N AS varchar(30)) FROM Dest ORDER BY K")),
              c.table);
  }
  // SELECT ... INTO keeps them too, and the new table sorts and compares them.
  ok(QStringLiteral("SELECT Grp, SUM(X) AS S INTO Copia FROM Mov GROUP BY Grp"));
  EXPECT_EQ(rows(QStringLiteral("SELECT Grp, S FROM Copia ORDER BY S DESC")),
            "b|450000000000000.0002; a|450000000000000.0001; d|12.5000; c|-4.2500");
  EXPECT_EQ(rows(QStringLiteral("SELECT Grp FROM Copia WHERE S > 450000000000000.0001")), "b");
  EXPECT_EQ(rows(QStringLiteral("SELECT Grp FROM Copia WHERE S = 450000000000000.0001")), "a");
  EXPECT_EQ(rows(QStringLiteral("SELECT MAX(S), MIN(S), SUM(S) FROM Copia")),
            "450000000000000.0002|-4.2500|900000000000008.2503");
  // An index on the column, a join on it, and a key over it.
  ok(QStringLiteral("CREATE INDEX IXS ON Copia (S) CREATE TABLE Otra (S money PRIMARY KEY, Nota varchar(5)) "
                    "INSERT INTO Otra SELECT S, Grp FROM Copia"));
  EXPECT_EQ(rows(QStringLiteral("SELECT Grp FROM Copia WHERE S >= 450000000000000.0001 ORDER BY S")), "a; b");
  EXPECT_EQ(rows(QStringLiteral("SELECT c.Grp, o.Nota FROM Copia c JOIN Otra o ON o.S = c.S ORDER BY c.S")),
            "c|c; d|d; a|a; b|b");
  const BatchResult dup = run(QStringLiteral("INSERT INTO Otra VALUES (450000000000000.0002, 'x')"));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.errors.first().number, 2627);
  ok(QStringLiteral("INSERT INTO Otra VALUES (450000000000000.0003, 'y')"));
  EXPECT_EQ(rows(QStringLiteral("SELECT TOP 2 Nota FROM Otra ORDER BY S DESC")), "y; b");
}

// The command-line client shows a wide money and a long quotient with every
// digit of their scale.
TEST(WideExactThroughClient, TheClientShowsEveryDigit) {
  testsupport::TempDir dir;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ZQ_SQLSERVER_DIR"), dir.file(QStringLiteral("sqlserver")));
  env.insert(QStringLiteral("ZQ_SQLSERVER_SA_PASSWORD"), QStringLiteral("S3cret-sa"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(ZQSQLCMD_EXE),
          {QStringLiteral("-E"), QStringLiteral("-Q"),
           QStringLiteral("SET NOCOUNT ON SELECT CAST(1234567890123.4567 AS money) AS m, CAST(10 AS decimal(38,20))/3 AS q, "
                          "CAST(10.5 AS money) AS s")});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString out = QString::fromUtf8(p.readAll());
  EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
  const QStringList lines = out.split(u'\n');
  ASSERT_GE(lines.size(), 3) << out.toStdString();
  EXPECT_EQ(lines.at(2).simplified().toStdString(), "1234567890123.4567 3.33333333333333333333 10.5000")
      << out.toStdString();
}

}  // namespace
