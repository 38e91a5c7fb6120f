// A multi-row INSERT ... VALUES of literals only takes a short way (the rows
// go to SQLite as bound values); a list with anything else in it takes the
// general way. Both must leave the same rows, the same identity values and
// the same errors: each case runs its list both ways (a variable standing
// for the first value sends it the general way) on a fresh table.
#include "standins/sqlserver/engine.h"

#include "support/embedded_fixture.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using sqlsrv::BatchResult;

namespace {

class ValuesList : public testsupport::EmbeddedDb {
 protected:
  void SetUp() override { open(QStringLiteral("FILAS")); }

  // Every row of the table, each value with its type, in key order; then
  // what the insert left in @@ROWCOUNT, SCOPE_IDENTITY() and IDENT_CURRENT.
  QString contents(const QString& table, const QString& order) {
    const BatchResult r = s_->execute(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
    if (!r.ok()) return QStringLiteral("error ") + r.errors.first().message;
    QString out;
    for (const auto& row : r.resultSets.first().rows) {
      for (const QVariant& v : row)
        out += v.isNull() ? QStringLiteral("NULL|") : QString::fromLatin1(v.typeName()) + u':' + v.toString() + u'|';
      out += u'\n';
    }
    return out;
  }

  struct Outcome {
    QString error;  // "number: message", empty when it went in
    QString rows;
    QString counters;
  };

  // Creates the table afresh and runs `insert` (%1: the first value, %2 the
  // rest of the statement after it).
  Outcome run(const QString& create, const QString& table, const QString& order, const QString& insert) {
    Outcome o;
    const BatchResult made = s_->execute(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP TABLE %1\n").arg(table) +
                                         create);
    EXPECT_TRUE(made.ok()) << made.errors.value(0).message.toStdString();
    const BatchResult r = s_->execute(
        insert + QStringLiteral("\nSELECT @@ROWCOUNT, SCOPE_IDENTITY(), IDENT_CURRENT('%1')").arg(table));
    if (!r.errors.isEmpty())
      o.error = QString::number(r.errors.first().number) + QStringLiteral(": ") + r.errors.first().message;
    if (!r.resultSets.isEmpty()) {
      for (const QVariant& v : r.resultSets.last().rows.value(0))
        o.counters += v.isNull() ? QStringLiteral("NULL ") : v.toString() + u' ';
    }
    o.rows = contents(table, order);
    // What the identity counter hands out next.
    const BatchResult next = s_->execute(QStringLiteral("SELECT IDENT_CURRENT('%1')").arg(table));
    if (next.ok() && !next.resultSets.isEmpty())
      o.counters += u'/' + next.resultSets.first().rows.value(0).value(0).toString();
    return o;
  }

  // The list both ways: as written, and with its first value (`first`, of
  // type `firstType`) in a variable.
  void expectSameBothWays(const QString& create, const QString& table, const QString& order, const QString& head,
                          const QString& firstType, const QString& first, const QString& rest, bool expectError) {
    const Outcome literal = run(create, table, order, head + first + rest);
    const Outcome general = run(create, table, order,
                                QStringLiteral("DECLARE @first %1 = %2\n").arg(firstType, first) + head +
                                    QStringLiteral("@first") + rest);
    EXPECT_EQ(literal.error, general.error);
    EXPECT_EQ(literal.rows, general.rows);
    EXPECT_EQ(literal.counters, general.counters);
    EXPECT_EQ(!literal.error.isEmpty(), expectError) << literal.error.toStdString();
    if (expectError) {
      EXPECT_EQ(literal.rows, QString()) << "a failing row leaves none of the statement's rows";
    }
  }
};

// Values of every kind, mixed in a column from row to row: numbers as text
// and text as numbers, NULLs, N'' texts, empty texts and binaries, signed
// numbers, decimals longer than a double carries, exponents.
TEST_F(ValuesList, RowsOfLiteralsAreStoredAsTheGeneralWayStoresThem) {
  const QString create = QStringLiteral(
      "CREATE TABLE T (K int NOT NULL PRIMARY KEY, I int NULL, D decimal(38,6) NULL, F float NULL, M money NULL, "
      "S varchar(12) NULL, N nvarchar(max) NULL, DT datetime NULL, B varbinary(8) NULL, BT bit NULL, BI bigint NULL)");
  const QString head = QStringLiteral("INSERT INTO T (K, I, D, F, M, S, N, DT, B, BT, BI) VALUES (");
  const QString rest = QStringLiteral(
      ", 1, 1.5, 2.25, 3.125, 'abc', N'ñandú', '20240315 10:20:30', 0x0102, 1, 9223372036854775807), "
      "(2, '42', '7.25', '1e3', '12.5', 42, 17, '2024-03-15T08:00:00', 0x, 0, -9223372036854775807), "
      "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
      "(4, -7, -0.000001, -1.5e-3, -922337203685477.5808, '', N'', '20240229', 0xFF, '1', 0), "
      "(5, 2147483647, 12345678901234567890.123456, 1.7976931348623157e308, 922337203685477.5807, 'it''s', "
      "'dos''s', '19000101 00:00:00.997', 0x00, 'true', 12345678901234), "
      "(6, 0, 0.1, 0.1, 0.1, N'x', 12.75, NULL, 0xABCDEF, 0, -1)");
  expectSameBothWays(create, QStringLiteral("T"), QStringLiteral("K"), head, QStringLiteral("int"), QStringLiteral("1"),
                     rest, false);
}

// An identity column and columns with defaults left out of the column list;
// rows numbered in turn, SCOPE_IDENTITY() the last one.
TEST_F(ValuesList, IdentityAndDefaultsAsTheGeneralWayGivesThem) {
  const QString create = QStringLiteral(
      "CREATE TABLE C (ID int IDENTITY(10,5) NOT NULL PRIMARY KEY, K int NOT NULL, NOMBRE varchar(20) NOT NULL DEFAULT 'sin', "
      "ALTA datetime NULL DEFAULT '20240101', V decimal(10,2) NULL)");
  expectSameBothWays(create, QStringLiteral("C"), QStringLiteral("ID"), QStringLiteral("INSERT INTO C (K, V) VALUES ("),
                     QStringLiteral("int"), QStringLiteral("1"), QStringLiteral(", 1.25), (2, NULL), (3, 3), (4, '4.5')"),
                     false);
  // A second identity column kind: not the table's only key.
  const QString create2 = QStringLiteral(
      "CREATE TABLE C2 (ID bigint IDENTITY(1,2) NOT NULL, K int NOT NULL PRIMARY KEY, NOMBRE nvarchar(20) NULL)");
  expectSameBothWays(create2, QStringLiteral("C2"), QStringLiteral("K"),
                     QStringLiteral("INSERT INTO C2 (K, NOMBRE) VALUES ("), QStringLiteral("int"), QStringLiteral("5"),
                     QStringLiteral(", N'a'), (6, 'b'), (7, NULL)"), false);
}

// A bad value in row 500 of 1000 fails the whole statement with the error
// the general way raises, no row in, and the identity counter moved as it
// moves there.
TEST_F(ValuesList, ABadRowFailsTheWholeListWithTheSameError) {
  struct Case {
    const char* what;
    const char* badRow;  // %1: its key
  };
  const Case cases[] = {
      {"text that is no number", "(%1, 'abc', 'x', 1.5)"},
      {"too long a text", "(%1, 1, 'far too long for it', 1.5)"},
      {"NULL into NOT NULL", "(%1, NULL, 'x', 1.5)"},
      {"a decimal past its precision", "(%1, 1, 'x', 123456789.5)"},
      {"a repeated key", "(1, 1, 'x', 1.5)"},
      {"a number past int", "(%1, 2147483648, 'x', 1.5)"},
  };
  const QString create = QStringLiteral(
      "CREATE TABLE E (ID int IDENTITY(1,1) NOT NULL, K int NOT NULL PRIMARY KEY, I int NOT NULL, S varchar(5) NULL, "
      "D decimal(8,2) NULL)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString rest;
    for (int k = 2; k <= 1000; ++k) {
      rest += QStringLiteral(", ");
      rest += k == 500 ? QString::fromLatin1(c.badRow).replace(QStringLiteral("%1"), QString::number(k))
                       : QStringLiteral("(%1, %1, 'v%2', %3.25)").arg(k).arg(k % 100).arg(k % 1000);
    }
    expectSameBothWays(create, QStringLiteral("E"), QStringLiteral("K"),
                       QStringLiteral("INSERT INTO E (K, I, S, D) VALUES ("), QStringLiteral("int"), QStringLiteral("1"),
                       QStringLiteral(", 1, 'a', 1.5)") + rest, true);
  }
}

// Inside a transaction the failed list is undone alone: the rows before it
// stay, and the transaction goes on.
TEST_F(ValuesList, AFailedListInATransactionUndoesOnlyItself) {
  ASSERT_TRUE(s_->execute(QStringLiteral("CREATE TABLE X (K int NOT NULL PRIMARY KEY, S varchar(3) NULL)")).ok());
  const BatchResult r = s_->execute(QStringLiteral(
      "BEGIN TRAN\nINSERT INTO X VALUES (1, 'a'), (2, 'b')\nINSERT INTO X VALUES (3, 'c'), (4, 'long'), (5, 'e')\n"
      "SELECT @@TRANCOUNT\nCOMMIT"));
  ASSERT_EQ(r.errors.size(), 1);
  EXPECT_EQ(r.errors.first().number, 8152);
  EXPECT_EQ(contents(QStringLiteral("X"), QStringLiteral("K")), QStringLiteral("int:1|QString:a|\nint:2|QString:b|\n"));
}

// A row referring to a later row of the same list: the foreign key is
// checked when the whole list is in.
TEST_F(ValuesList, AForeignKeyIsCheckedWhenTheListIsIn) {
  ASSERT_TRUE(
      s_->execute(QStringLiteral("CREATE TABLE P (K int NOT NULL PRIMARY KEY, PADRE int NULL REFERENCES P (K))")).ok());
  const BatchResult ok = s_->execute(QStringLiteral("INSERT INTO P VALUES (1, 2), (2, NULL), (3, 1)"));
  EXPECT_TRUE(ok.ok()) << ok.errors.value(0).message.toStdString();
  const BatchResult bad = s_->execute(QStringLiteral("INSERT INTO P VALUES (4, 9), (5, 4)"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.errors.first().number, 547);
  EXPECT_EQ(contents(QStringLiteral("P"), QStringLiteral("K")), QStringLiteral("int:1|int:2|\nint:2|NULL|\nint:3|int:1|\n"));
}

// A list that starts with rows of literals and has something else further
// on (an expression, a DEFAULT, a row of another width) is read as if it
// had been read the general way from its start: the rows before it keep
// their values and order, and a row of the wrong width fails as it would.
TEST_F(ValuesList, ALaterRowThatIsNotLiteralsTakesTheWholeListTheGeneralWay) {
  const QString create = QStringLiteral(
      "CREATE TABLE G (K int NOT NULL PRIMARY KEY, S varchar(10) NOT NULL DEFAULT 'def', V decimal(9,2) NULL)");
  const QString head = QStringLiteral("INSERT INTO G (K, S, V) VALUES (");
  struct Case {
    const char* rest;  // after the first value of the first row
    bool error;
  };
  const Case cases[] = {
      {", 'a', 1.5), (2, 'b', -2), (1 + 2, 'c', 3), (4, 'd', NULL)", false},  // an expression leads row 3
      {", 'a', 1.5), (2, DEFAULT, 2.25), (3, 'c', 3)", false},                // a DEFAULT inside row 2
      {", 'a', 1.5), (2, 'b', 2), (3, 'c', 1.5 * 2)", false},                 // the last value of the last row
      {", 'a', 1.5), (2, 'b', 2), (3, UPPER('c'), - 3)", false},
      {", 'a', 1.5), (2, 'b', 2, 9), (3, 'c', 3)", true},  // a wider row
      {", 'a', 1.5), (2, 'b'), (3, 'c', 3)", true},        // a narrower row
      {", 'a', 1.5), (2, 'b', 2), (3, 'c', 3), (4)", true},
      {", 'a'), (2, 'b'), (3, 'c')", true},  // every row too narrow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    expectSameBothWays(create, QStringLiteral("G"), QStringLiteral("K"), head, QStringLiteral("int"), QStringLiteral("1"),
                       QString::fromUtf8(c.rest), c.error);
  }
}

}  // namespace
