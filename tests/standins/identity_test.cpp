// Identity values on the embedded server as SQL Server hands them out: a
// value once given is never given again (after a rollback, a failed insert,
// or deleting the newest row) whatever the increment and whatever keys the
// table has; IDENTITY_INSERT moves the counter past a value written beyond
// it; TRUNCATE TABLE starts again from the seed; files written by the
// earlier version, which numbered from the table's highest value, go on
// from there.
#include "standins/sqlserver/engine.h"

#include "support/embedded_fixture.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QRegularExpression>

#include <memory>
#include <tuple>

using sqlsrv::BatchResult;
using sqlsrv::Session;

namespace {

class Identity : public testsupport::EmbeddedDb {
 protected:
  void SetUp() override { open(QStringLiteral("IDENT")); }

  // The first error's number (0 for none) and the first cell of the last
  // result set as text ("" for none).
  struct Outcome {
    int error = 0;
    QString value;
  };
  static Outcome run(Session& s, const QString& batch) {
    const BatchResult r = s.execute(QStringLiteral("SET NOCOUNT ON ") + batch);
    Outcome o;
    if (!r.errors.isEmpty()) o.error = r.errors.first().number;
    if (!r.resultSets.isEmpty() && !r.resultSets.last().rows.isEmpty()) {
      const QVariant v = r.resultSets.last().rows.first().first();
      o.value = v.isNull() ? QStringLiteral("NULL") : v.toString();
    }
    return o;
  }
  void ok(Session& s, const QString& batch) {
    const BatchResult r = s.execute(batch);
    ASSERT_TRUE(r.ok()) << batch.toStdString() << " -> " << r.errors.first().message.toStdString();
  }
  std::unique_ptr<Session> connect(const QString& database) {
    sqlsrv::Error err;
    auto s = instance_->connect(QStringLiteral("sa"), QStringLiteral("S3cret-sa"), database, &err);
    EXPECT_TRUE(s) << err.message.toStdString();
    return s;
  }
};

struct Shape {
  const char* name;
  const char* columns;  // %1 seed, %2 increment
};

struct Counting {
  qint64 seed;
  qint64 increment;
};

// One after another on the same table; {vN} is the N-th value the column
// hands out (seed + (N-1) * increment).
struct Step {
  const char* batch;
  int error;      // the first error expected, 0 for none
  int handedOut;  // the value shown last is {v<handedOut>}; 0: nothing shown
};

const Step kSteps[] = {
    {"INSERT INTO T (X) VALUES (1) SELECT ID FROM T WHERE X = 1", 0, 1},
    {"SELECT IDENT_CURRENT('T')", 0, 1},
    // A rolled-back insert leaves its values used; @@IDENTITY still names the last.
    {"BEGIN TRAN INSERT INTO T (X) VALUES (2) INSERT INTO T (X) VALUES (3) ROLLBACK SELECT @@IDENTITY", 0, 3},
    {"SELECT IDENT_CURRENT('T')", 0, 3},
    {"INSERT INTO T (X) VALUES (4) SELECT SCOPE_IDENTITY()", 0, 4},
    // A failing insert uses its value up: check, NOT NULL, foreign key, unique key.
    {"INSERT INTO T (X) VALUES (-1)", 547, 0},
    {"INSERT INTO T (X) VALUES (5) SELECT ID FROM T WHERE X = 5", 0, 6},
    {"INSERT INTO T (X, N) VALUES (6, NULL)", 515, 0},
    {"INSERT INTO T (X, R) VALUES (7, 99)", 547, 0},
    {"INSERT INTO T (X) VALUES (8) SELECT ID FROM T WHERE X = 8", 0, 9},
    {"INSERT INTO T (X, U) VALUES (9, 1), (10, 1)", 2627, 0},
    {"INSERT INTO T (X) VALUES (11) SELECT ID FROM T WHERE X = 11", 0, 12},
    // ... and inside a transaction rolled back after it.
    {"BEGIN TRAN INSERT INTO T (X) VALUES (-1) INSERT INTO T (X) VALUES (12) SELECT ID FROM T WHERE X = 12 ROLLBACK", 547,
     14},
    {"INSERT INTO T (X) VALUES (13) SELECT ID FROM T WHERE X = 13", 0, 15},
    // The newest row deleted: its value does not come back.
    {"DELETE FROM T WHERE X = 13 INSERT INTO T (X) VALUES (14) SELECT ID FROM T WHERE X = 14", 0, 16},
    // A value written beyond the counter moves it there; one behind leaves it.
    {"SET IDENTITY_INSERT T ON INSERT INTO T (ID, X) VALUES ({v30}, 15) SET IDENTITY_INSERT T OFF "
     "INSERT INTO T (X) VALUES (16) SELECT ID FROM T WHERE X = 16",
     0, 31},
    {"SELECT IDENT_CURRENT('T')", 0, 31},
    {"SET IDENTITY_INSERT T ON INSERT INTO T (ID, X) VALUES ({v2}, 17) SET IDENTITY_INSERT T OFF "
     "INSERT INTO T (X) VALUES (18) SELECT ID FROM T WHERE X = 18",
     0, 32},
    // An explicit value that fails to go in uses nothing up and moves nothing.
    {"SET IDENTITY_INSERT T ON INSERT INTO T (ID, X) VALUES ({v40}, -1)", 547, 0},
    {"SET IDENTITY_INSERT T OFF INSERT INTO T (X) VALUES (19) SELECT ID FROM T WHERE X = 19", 0, 33},
    // A query's rows that fail at the first use its value up.
    {"INSERT INTO T (X) SELECT -1", 547, 0},
    // A TRUNCATE rolled back takes its new start back with it.
    {"BEGIN TRAN TRUNCATE TABLE T INSERT INTO T (X) VALUES (20) ROLLBACK "
     "INSERT INTO T (X) VALUES (21) SELECT ID FROM T WHERE X = 21",
     0, 35},
    // Emptied by TRUNCATE, the table numbers from its seed again.
    {"TRUNCATE TABLE T SELECT IDENT_CURRENT('T')", 0, 1},
    {"INSERT INTO T (X) VALUES (22) SELECT ID FROM T WHERE X = 22", 0, 1},
    {"INSERT INTO T (X) VALUES (23) SELECT ID FROM T WHERE X = 23", 0, 2},
};

TEST_F(Identity, NoValueIsHandedOutTwiceWhateverTheIncrementAndTheKeys) {
  ok(*s_, QStringLiteral("CREATE TABLE P (ID int PRIMARY KEY) INSERT INTO P VALUES (1)"));
  const QString rest = QStringLiteral(
      "N int NOT NULL DEFAULT 0, U int NULL UNIQUE, R int NULL REFERENCES P(ID), CHECK (X > 0)");
  const Shape shapes[] = {
      {"the only key", "ID int IDENTITY(%1,%2) PRIMARY KEY, X int NOT NULL"},
      {"part of the key", "ID int IDENTITY(%1,%2), K int NOT NULL DEFAULT 1, X int NOT NULL, PRIMARY KEY (ID, K)"},
      {"beside another key", "ID int IDENTITY(%1,%2), X int NOT NULL PRIMARY KEY"},
      {"no key", "ID int IDENTITY(%1,%2), X int NOT NULL"},
  };
  const Counting countings[] = {{1, 1}, {10, 5}, {-1, -1}};
  static const QRegularExpression valueRef(QStringLiteral("\\{v(\\d+)\\}"));
  for (const Shape& shape : shapes) {
    for (const Counting& c : countings) {
      SCOPED_TRACE(std::string(shape.name) + " IDENTITY(" + std::to_string(c.seed) + "," + std::to_string(c.increment) +
                   ")");
      auto v = [&](int n) { return c.seed + (n - 1) * c.increment; };
      ok(*s_, QStringLiteral("IF OBJECT_ID('T') IS NOT NULL DROP TABLE T"));
      ok(*s_, QStringLiteral("CREATE TABLE T (%1, %2)")
                  .arg(QString::fromLatin1(shape.columns).arg(c.seed).arg(c.increment), rest));
      for (const Step& st : kSteps) {
        QString batch = QString::fromLatin1(st.batch);
        for (QRegularExpressionMatch m = valueRef.match(batch); m.hasMatch(); m = valueRef.match(batch))
          batch.replace(m.capturedStart(), m.capturedLength(), QString::number(v(m.captured(1).toInt())));
        SCOPED_TRACE(batch.toStdString());
        const Outcome o = run(*s_, batch);
        EXPECT_EQ(o.error, st.error);
        if (st.handedOut) {
          EXPECT_EQ(o.value, QString::number(v(st.handedOut)));
        }
      }
    }
  }
}

// Another session and a later connection go on from the same counter.
TEST_F(Identity, TheCounterIsSharedAndKeptInTheFile) {
  ok(*s_, QStringLiteral("CREATE TABLE T (ID int IDENTITY(100,-10), X int)"));
  auto other = connect(QStringLiteral("IDENT"));
  ASSERT_TRUE(other);
  EXPECT_EQ(run(*s_, QStringLiteral("BEGIN TRAN INSERT INTO T (X) VALUES (1) ROLLBACK")).error, 0);
  EXPECT_EQ(run(*other, QStringLiteral("INSERT INTO T (X) VALUES (2) SELECT ID FROM T")).value, QStringLiteral("90"));
  EXPECT_EQ(run(*s_, QStringLiteral("SELECT IDENT_CURRENT('T')")).value, QStringLiteral("90"));
  // A session closed inside its transaction rolls it back; the value stays used.
  EXPECT_EQ(run(*other, QStringLiteral("BEGIN TRAN INSERT INTO T (X) VALUES (3)")).error, 0);
  other.reset();
  EXPECT_EQ(run(*s_, QStringLiteral("INSERT INTO T (X) VALUES (4) SELECT ID FROM T WHERE X = 4")).value,
            QStringLiteral("70"));
}

// A temporary table's identity counts in the session as a table's does.
TEST_F(Identity, ATemporaryTableNeverHandsOutAValueTwice) {
  ok(*s_, QStringLiteral("CREATE TABLE #T (ID int IDENTITY(5,5), X int CHECK (X > 0))"));
  EXPECT_EQ(run(*s_, QStringLiteral("BEGIN TRAN INSERT INTO #T (X) VALUES (1) ROLLBACK")).error, 0);
  EXPECT_EQ(run(*s_, QStringLiteral("INSERT INTO #T (X) VALUES (-1)")).error, 547);
  EXPECT_EQ(run(*s_, QStringLiteral("INSERT INTO #T VALUES (2) SELECT ID FROM #T")).value, QStringLiteral("15"));
  EXPECT_EQ(run(*s_, QStringLiteral("INSERT INTO #T (ID, X) VALUES (1, 3)")).error, 544);
  ok(*s_, QStringLiteral("DROP TABLE #T"));
  ok(*s_, QStringLiteral("CREATE TABLE #T (ID int IDENTITY(1,1), X int)"));
  EXPECT_EQ(run(*s_, QStringLiteral("INSERT INTO #T (X) VALUES (1) SELECT ID FROM #T")).value, QStringLiteral("1"));
}

// The earlier version numbered a column that is not the table's rowid with
// a trigger taking the table's highest value plus the increment, and kept no
// counter for it. Such a file, opened again, goes on from what its tables
// hold and from then on never hands out a value twice.
TEST_F(Identity, AFileOfTheEarlierVersionGoesOnFromWhatItsTablesHold) {
  ok(*s_, QStringLiteral("CREATE DATABASE OLDF"));
  ok(*s_, QStringLiteral(
              "USE OLDF "
              "CREATE TABLE A (ID int IDENTITY(10,5), X int) "
              "CREATE TABLE B (ID int IDENTITY(-1,-1), X int, PRIMARY KEY (ID, X)) "
              "CREATE TABLE C (ID int IDENTITY(1,1) PRIMARY KEY, X int) "
              "CREATE TABLE E (ID int IDENTITY(1,3), X int PRIMARY KEY) "
              "INSERT INTO A (X) VALUES (1), (2), (3) INSERT INTO B (X) VALUES (1), (2) INSERT INTO C (X) VALUES (1), (2) "
              "USE IDENT"));
  s_.reset();
  // Written back in the earlier shape: no counter column, numbering triggers
  // that read the table's highest value.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(instance_->databaseFile(QStringLiteral("OLDF")).toUtf8().constData(), &db), SQLITE_OK);
  QString old = QStringLiteral("BEGIN;");
  for (const auto& [table, seed, increment] : {std::tuple{"A", 10, 5}, std::tuple{"B", -1, -1}, std::tuple{"E", 1, 3}}) {
    old += QStringLiteral(
               "DROP TRIGGER \"__zq_ident_%1\"; DROP TRIGGER \"__zq_identins_%1\"; "
               "CREATE TRIGGER \"__zq_ident_%1\" AFTER INSERT ON \"%1\" FOR EACH ROW WHEN NEW.\"ID\" IS NULL BEGIN "
               "UPDATE \"%1\" SET \"ID\" = (SELECT ifnull(max(\"ID\"), %2) + %3 FROM \"%1\") WHERE rowid = NEW.rowid; END;")
               .arg(QLatin1String(table))
               .arg(seed - increment)
               .arg(increment);
  }
  old += QStringLiteral("ALTER TABLE __zq_identity DROP COLUMN seq; COMMIT;");
  char* err = nullptr;
  const int rc = sqlite3_exec(db, old.toUtf8().constData(), nullptr, nullptr, &err);
  const std::string why = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;

  auto s = connect(QStringLiteral("OLDF"));
  ASSERT_TRUE(s);
  struct Case {
    const char* batch;
    const char* shown;
  };
  const Case cases[] = {
      {"SELECT IDENT_CURRENT('A')", "20"},
      {"SELECT IDENT_CURRENT('E')", "1"},
      {"BEGIN TRAN INSERT INTO A (X) VALUES (4) ROLLBACK INSERT INTO A (X) VALUES (5) SELECT ID FROM A WHERE X = 5", "30"},
      {"DELETE FROM A WHERE X = 5 INSERT INTO A (X) VALUES (6) SELECT ID FROM A WHERE X = 6", "35"},
      // The earlier trigger's highest-plus-increment went back up for a negative increment.
      {"BEGIN TRAN INSERT INTO B (X) VALUES (3) ROLLBACK INSERT INTO B (X) VALUES (4) SELECT ID FROM B WHERE X = 4", "-4"},
      {"INSERT INTO B (X) VALUES (5) SELECT ID FROM B WHERE X = 5", "-5"},
      {"INSERT INTO C (X) VALUES (3) SELECT ID FROM C WHERE X = 3", "3"},
      {"INSERT INTO E (X) VALUES (1) INSERT INTO E (X) VALUES (1) SELECT MAX(ID) FROM E", "1"},
      {"INSERT INTO E (X) VALUES (2) SELECT ID FROM E WHERE X = 2", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    EXPECT_EQ(run(*s, QString::fromLatin1(c.batch)).value, QString::fromLatin1(c.shown));
  }
  // Opened again, an upgraded file is left as it is.
  s.reset();
  auto again = connect(QStringLiteral("OLDF"));
  ASSERT_TRUE(again);
  EXPECT_EQ(run(*again, QStringLiteral("SELECT IDENT_CURRENT('A')")).value, QStringLiteral("35"));
  EXPECT_EQ(run(*again, QStringLiteral("INSERT INTO B (X) VALUES (6) SELECT ID FROM B WHERE X = 6")).value,
            QStringLiteral("-6"));
}

}  // namespace
