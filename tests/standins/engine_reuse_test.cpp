// The embedded server keeps what it can between statements (compiled
// statements, parsed batches, column types of a stored value, LIKE
// patterns): what it keeps must never change an answer.
#include "standins/sqlserver/engine.h"

#include "support/embedded_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using sqlsrv::BatchResult;
using sqlsrv::Instance;
using sqlsrv::Param;
using sqlsrv::Session;

namespace {

// Sends the same batch texts to one session again and again while tables, bound values and rows
// change in between, and expects each answer to follow the present state. The tests share the
// inherited session s_, opened in SetUp: run() sends a batch that must succeed, error() gives the
// number of the first error, and first() reads a single cell. The repeated text is kept character
// for character the same, so that anything remembered under it would be met again.
class Reuse : public testsupport::EmbeddedDb {
 protected:
  void SetUp() override { open(QStringLiteral("QX_REUSE")); }

  // A failed batch is recorded with EXPECT, not ASSERT, so the test goes on and the caller still
  // gets the result, which may then hold no result set.
  BatchResult run(const QString& batch, const QList<Param>& params = {}) {
    BatchResult r = s_->execute(batch, params);
    EXPECT_TRUE(r.ok()) << batch.toStdString() << " -> " << (r.ok() ? "" : r.errors.first().message.toStdString());
    return r;
  }
  // Returns 0 when the batch succeeds, so the same helper can also assert that nothing went wrong,
  // as the UPDATE without a matching row does below.
  int error(const QString& batch) {
    const BatchResult r = s_->execute(batch);
    return r.errors.isEmpty() ? 0 : r.errors.first().number;
  }
  // Reads the last result set, so earlier statements of the batch may return rows too. A missing
  // row comes back as the text "<no row>", which is not null, so an isNull() check passes only for
  // a real NULL.
  QVariant first(const QString& batch, const QList<Param>& params = {}) {
    const BatchResult r = run(batch, params);
    if (r.resultSets.isEmpty() || r.resultSets.last().rows.isEmpty()) return QStringLiteral("<no row>");
    return r.resultSets.last().rows.first().first();
  }
};

TEST_F(Reuse, AStatementSentAgainSeesTheTableAsItIsNow) {
  const QString select = QStringLiteral("SELECT * FROM T");
  run(QStringLiteral("CREATE TABLE T (A int NOT NULL)\nINSERT INTO T VALUES (1)"));
  EXPECT_EQ(run(select).resultSets.first().columns.size(), 1);
  run(QStringLiteral("ALTER TABLE T ADD B varchar(5) NULL"));
  EXPECT_EQ(run(select).resultSets.first().columns.size(), 2);
  run(QStringLiteral("DROP TABLE T"));
  EXPECT_EQ(error(select), 208);
  run(QStringLiteral("CREATE TABLE T (X varchar(3) NOT NULL)\nINSERT INTO T VALUES ('abc')"));
  // The first table had one column as well, so the count alone would not show a stale column list;
  // the name X and the value tell the two tables apart.
  const BatchResult r = run(select);
  ASSERT_EQ(r.resultSets.first().columns.size(), 1);
  EXPECT_EQ(r.resultSets.first().columns.first().name, QStringLiteral("X"));
  EXPECT_EQ(r.resultSets.first().rows.first().first().toString(), QStringLiteral("abc"));
}

TEST_F(Reuse, ABatchSentAgainTakesItsNewValues) {
  const QString batch = QStringLiteral(
      "DECLARE @x int\nSET @x = @p\nIF @x > 1 GOTO big\nSELECT 'small', @x\nRETURN\nbig:\nSELECT 'big', @x");
  // The values alternate between the branches: 1 and 0 give 'small', 5 and 7 give 'big'. RETURN
  // keeps the small path from running on into the label, which would produce a second result set.
  for (int p : {1, 5, 0, 7}) {
    const BatchResult r = run(batch, {Param{QStringLiteral("@p"), p}});
    ASSERT_EQ(r.resultSets.size(), 1) << p;
    EXPECT_EQ(r.resultSets.first().rows.first().at(0).toString(), p > 1 ? QStringLiteral("big") : QStringLiteral("small"));
    EXPECT_EQ(r.resultSets.first().rows.first().at(1).toInt(), p);
  }
  // A value left unbound the second time is NULL, not the first time's.
  EXPECT_EQ(first(QStringLiteral("SELECT @p"), {Param{QStringLiteral("@p"), 42}}).toInt(), 42);
  EXPECT_TRUE(first(QStringLiteral("SELECT @p"), {Param{QStringLiteral("@p"), QVariant()}}).isNull());
  // A batch that does not parse says so every time.
  EXPECT_EQ(error(QStringLiteral("SELECT * FROM WHERE")), 102);
  EXPECT_EQ(error(QStringLiteral("SELECT * FROM WHERE")), 102);
}

// One value sent to one column of table S. In a refused case stored is nullptr; the loop moves on
// to the next case before reading it.
struct StoreCase {
  const char* column;
  const char* value;   // T-SQL expression
  int error;           // 0: stored
  const char* stored;  // as text, when stored
};

TEST_F(Reuse, StoredValuesKeepTheirColumnsLimits) {
  run(QStringLiteral(
      "CREATE TABLE S (K int NOT NULL PRIMARY KEY, I int NULL, T tinyint NULL, M smallint NULL, B bigint NULL, "
      "V varchar(3) NULL, N nvarchar(2) NULL)"));
  // The limits are tried from both sides, such as 255 and 256 for tinyint. 9007199254740993 is
  // 2^53 + 1, which a double cannot hold, so it comes back intact only if the bigint never passes
  // through one. 'ab   ' fits varchar(3) because only blanks are cut.
  const StoreCase cases[] = {
      {"I", "2147483647", 0, "2147483647"},
      {"I", "-2147483648", 0, "-2147483648"},
      {"I", "2147483647 + CAST(1 AS bigint)", 8115, nullptr},
      {"I", "2.7", 0, "2"},
      {"I", "'12'", 0, "12"},
      {"T", "255", 0, "255"},
      {"T", "256", 220, nullptr},
      {"T", "-1", 220, nullptr},
      {"M", "-32768", 0, "-32768"},
      {"M", "32768", 220, nullptr},
      {"B", "9007199254740993", 0, "9007199254740993"},
      {"B", "CAST(-9007199254740993 AS bigint)", 0, "-9007199254740993"},
      {"V", "'abc'", 0, "abc"},
      {"V", "'abcd'", 8152, nullptr},
      {"V", "'ab   '", 0, "ab "},
      {"V", "12", 0, "12"},
      {"N", "N'\u00f1\u00f1'", 0, "\u00f1\u00f1"},
      {"N", "N'\u00f1\u00f1a'", 8152, nullptr},
  };
  // Raised before use, so cases take the keys from 1 up and key 0 stays free for the row that the
  // UPDATE aims at.
  int key = 0;
  for (const StoreCase& c : cases) {
    ++key;
    const QString insert = QStringLiteral("INSERT INTO S (K, %1) VALUES (%2, %3)")
                               .arg(QLatin1String(c.column))
                               .arg(key)
                               .arg(QString::fromUtf8(c.value));
    // The same value through INSERT ... SELECT and UPDATE, which store row by row.
    const QString update =
        QStringLiteral("UPDATE S SET %1 = %2 WHERE K = 0").arg(QLatin1String(c.column), QString::fromUtf8(c.value));
    // The UPDATE first runs with no row of key 0 and must succeed, since nothing is stored. Once
    // that row exists, it must fail with the same number as the INSERT. Deleting the row gives the
    // next refused case the same start.
    if (c.error) {
      EXPECT_EQ(error(insert), c.error) << c.column << " " << c.value;
      EXPECT_EQ(error(update), 0) << "no row, nothing stored";
      run(QStringLiteral("INSERT INTO S (K) VALUES (0)"));
      EXPECT_EQ(error(update), c.error) << c.column << " " << c.value;
      run(QStringLiteral("DELETE FROM S WHERE K = 0"));
      continue;
    }
    run(insert);
    EXPECT_EQ(first(
                  QStringLiteral("SELECT CAST(%1 AS varchar(30)) FROM S WHERE K = %2").arg(QLatin1String(c.column)).arg(key))
                  .toString(),
              QString::fromUtf8(c.stored))
        << c.column << " " << c.value;
  }
  // Many rows at once take the same path: one bad row fails the statement, nothing is stored.
  EXPECT_EQ(error(QStringLiteral("INSERT INTO S (K, T) SELECT K + 1000, K * 20 FROM S")), 220);
  // The stored keys go up to 17. K * 20 still fits a tinyint for K = 12 (240) but not for K = 13
  // (260), so good rows are among those selected, and none of them may remain.
  EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM S WHERE K > 1000")).toInt(), 0);
}

TEST_F(Reuse, LikePatternsFromTheStatementOrFromEachRow) {
  run(QStringLiteral("CREATE TABLE L (ID int NOT NULL PRIMARY KEY, NAME varchar(20) NOT NULL, PAT varchar(20) NOT NULL)\n"
                     "INSERT INTO L VALUES (1, 'abc', 'a%'), (2, 'abc', 'b%'), (3, 'xyz', '%y%'), (4, 'ABC', 'a_c'), "
                     "(5, 'a%c', 'a!%c'), (6, 'abd', '[a-b]b[^c]')"));
  // Gives the matching IDs as one comma-separated text; ORDER BY makes that text independent of
  // the order in which rows are found.
  auto ids = [&](const QString& where) {
    const BatchResult r = run(QStringLiteral("SELECT ID FROM L WHERE ") + where + QStringLiteral(" ORDER BY ID"));
    QStringList out;
    for (const auto& row : r.resultSets.first().rows) out << row.first().toString();
    return out.join(u',');
  };
  // Each row is matched with its own pattern. Row 4 matches 'a_c' because case is ignored, and row
  // 6 because d is not c. Row 5 fails here, as '!' is an ordinary character until the next query
  // names it as the escape.
  EXPECT_EQ(ids(QStringLiteral("NAME LIKE PAT")), QStringLiteral("1,3,4,6"));
  EXPECT_EQ(ids(QStringLiteral("NAME LIKE PAT ESCAPE '!'")), QStringLiteral("1,3,4,5,6"));
  EXPECT_EQ(ids(QStringLiteral("NAME LIKE '%b%'")), QStringLiteral("1,2,4,6"));
  // The escaped '%' stands for itself and the second one is the wildcard, so only 'a%c' matches.
  EXPECT_EQ(ids(QStringLiteral("NAME LIKE 'a!%%' ESCAPE '!'")), QStringLiteral("5"));
  EXPECT_EQ(ids(QStringLiteral("NAME NOT LIKE 'A%'")), QStringLiteral("3"));
  const BatchResult r = run(QStringLiteral("SELECT COUNT(*) FROM L WHERE NAME LIKE @p"),
                            {Param{QStringLiteral("@p"), QStringLiteral("ab%")}});
  EXPECT_EQ(r.resultSets.first().rows.first().first().toInt(), 4);
}

}  // namespace
