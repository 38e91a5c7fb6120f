// Stored decimals and money: a value is stored and read back as it was
// written, every digit, or refused past its type's range with the arithmetic
// overflow error (8115), never altered; what is stored sorts, compares and is
// found by an index as the exact values do. Results of exact arithmetic
// read back as text, and stored values compared through a view or a
// subquery, are data-file cases (sql/exactosanchos.test,
// sql/exactosguardados.test).
#include "standins/sqlserver/engine.h"
#include "standins/sqlserver/exact.h"

#include "support/embedded_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>

using sqlsrv::BatchResult;
using sqlsrv::Param;
using sqlsrv::Session;
using namespace sqlsrv::detail;

namespace {

class StoredExact : public testsupport::EmbeddedDb {
 protected:
  void SetUp() override { open(QStringLiteral("EXACTOS")); }

  BatchResult run(const QString& batch, const QList<Param>& params = {}) { return s_->execute(batch, params); }

  BatchResult ok(const QString& batch, const QList<Param>& params = {}) {
    BatchResult r = run(batch, params);
    EXPECT_TRUE(r.ok()) << batch.toStdString() << " -> "
                        << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
    return r;
  }

  // The first cell of the last result set, as text.
  QString cell(const QString& batch) {
    const BatchResult r = ok(QStringLiteral("SET NOCOUNT ON ") + batch);
    if (r.resultSets.isEmpty() || r.resultSets.last().rows.isEmpty()) return QStringLiteral("<no row>");
    const QVariant v = r.resultSets.last().rows.first().first();
    return v.isNull() ? QStringLiteral("NULL") : v.toString();
  }
};

// Each way a value reaches a decimal or money column: what it holds after,
// as text with the column's scale ("" when the row must not be there). A
// value longer than a double carries is kept with every digit; only one past
// the type's own range is refused.
TEST_F(StoredExact, ValuesAreStoredWithEveryDigitOrRefusedPastTheirType) {
  ok(QStringLiteral("CREATE TABLE T (K int, M money, D decimal(38,2), Z decimal(38,0))"));
  struct Case {
    const char* batch;  // %1: the row's key
    const char* column;
    int error;         // 0: stored
    const char* held;  // the column as text after the batch
  };
  const Case cases[] = {
      // Digits a double carries.
      {"INSERT INTO T (K, M) VALUES (%1, 92233720368.5477)", "M", 0, "92233720368.5477"},
      {"INSERT INTO T (K, M) VALUES (%1, -99999999999.9999)", "M", 0, "-99999999999.9999"},
      {"INSERT INTO T (K, D) VALUES (%1, 9999999999999.99)", "D", 0, "9999999999999.99"},
      {"INSERT INTO T (K, D) VALUES (%1, '-0.01')", "D", 0, "-0.01"},
      {"INSERT INTO T (K, Z) VALUES (%1, 1234567890123456789)", "Z", 0, "1234567890123456789"},
      {"INSERT INTO T (K, Z) VALUES (%1, -9223372036854775808)", "Z", 0, "-9223372036854775808"},
      {"INSERT INTO T (K, D) VALUES (%1, 88888888888888.88)", "D", 0, "88888888888888.88"},
      // More than a double carries, whichever way they come.
      {"INSERT INTO T (K, Z) VALUES (%1, 9223372036854775808)", "Z", 0, "9223372036854775808"},
      {"INSERT INTO T (K, Z) VALUES (%1, '9223372036854775807')", "Z", 0, "9223372036854775807"},
      {"INSERT INTO T (K, M) VALUES (%1, 123456789012345.6789)", "M", 0, "123456789012345.6789"},
      {"INSERT INTO T (K, M) VALUES (%1, -922337203685477.5808)", "M", 0, "-922337203685477.5808"},
      {"INSERT INTO T (K, M) VALUES (%1, 922337203685477.5807)", "M", 0, "922337203685477.5807"},
      {"INSERT INTO T (K, D) VALUES (%1, 1234567890123456789.12)", "D", 0, "1234567890123456789.12"},
      {"INSERT INTO T (K, D) VALUES (%1, '-1234567890123456789.12')", "D", 0, "-1234567890123456789.12"},
      {"INSERT INTO T (K, D) SELECT %1, CAST('99999999999999.99' AS decimal(38,2))", "D", 0, "99999999999999.99"},
      {"INSERT INTO T (K, D) SELECT %1, CAST(88888888888888.88 AS decimal(38,2)) + 11111111111111.11", "D", 0,
       "99999999999999.99"},
      {"INSERT INTO T (K, Z) VALUES (%1, 12345678901234567890)", "Z", 0, "12345678901234567890"},
      {"DECLARE @d decimal(38,2) = 1234567890123456789.12 INSERT INTO T (K, D) VALUES (%1, @d)", "D", 0,
       "1234567890123456789.12"},
      {"INSERT INTO T (K, D) VALUES (%1, 999999999999999999999999999999999999.99)", "D", 0,
       "999999999999999999999999999999999999.99"},
      // Past the type: refused.
      {"INSERT INTO T (K, M) VALUES (%1, 922337203685477.5808)", "M", 8115, ""},
      {"INSERT INTO T (K, M) VALUES (%1, -922337203685477.5809)", "M", 8115, ""},
      {"INSERT INTO T (K, D) VALUES (%1, CAST(1234567890123456789012345678901234567 AS decimal(38,0)))", "D", 8115, ""},
      {"INSERT INTO T (K, D) VALUES (%1, '1234567890123456789012345678901234567.12')", "D", 8115, ""},
  };
  int key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    ++key;
    const BatchResult r = run(QString::fromLatin1(c.batch).arg(key));
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.errors.first().number, c.error) << r.errors.first().message.toStdString();
      EXPECT_TRUE(r.errors.first().message.startsWith(QLatin1String("Arithmetic overflow error converting")) ||
                  r.errors.first().message.startsWith(QLatin1String("Error de desbordamiento aritm")))
          << r.errors.first().message.toStdString();
      EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(%1) FROM T WHERE K = %2").arg(QLatin1String(c.column)).arg(key)),
                QStringLiteral("0"));
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.errors.first().message.toStdString();
    // (Money as text shows two decimals: read as a decimal of its scale.)
    const QString column = QString::fromLatin1(c.column);
    const QString read = column == QLatin1String("M") ? QStringLiteral("CAST(M AS decimal(19,4))") : column;
    EXPECT_EQ(cell(QStringLiteral("SELECT CAST(%1 AS varchar(60)) FROM T WHERE K = %2").arg(read).arg(key)),
              QString::fromLatin1(c.held));
    // Read as it is, as the data layer and the client get it: the digits
    // themselves, or a double that stands for exactly this value.
    const BatchResult raw = ok(QStringLiteral("SET NOCOUNT ON SELECT %1 FROM T WHERE K = %2").arg(column).arg(key));
    const QVariant v = raw.resultSets.last().rows.first().first();
    if (v.typeId() == QMetaType::Double) EXPECT_EQ(v.toDouble(), QString::fromLatin1(c.held).toDouble());
    else EXPECT_EQ(v.toString(), QString::fromLatin1(c.held));
  }
  // SQL Server's text, naming what was converted; the batch goes on.
  const BatchResult text = run(QStringLiteral(
      "SET LANGUAGE us_english INSERT INTO T (K, D) VALUES (200, '1234567890123456789012345678901234567.12') "
      "INSERT INTO T (K, D) VALUES (201, CAST(1234567890123456789012345678901234567 AS decimal(38,0))) SELECT 1"));
  ASSERT_EQ(text.errors.size(), 2);
  EXPECT_EQ(text.errors.at(0).message, QStringLiteral("Arithmetic overflow error converting varchar to data type numeric."));
  EXPECT_EQ(text.errors.at(1).message, QStringLiteral("Arithmetic overflow error converting numeric to data type numeric."));
  EXPECT_EQ(text.resultSets.size(), 1);
  // Other variables take a long literal as the number it is.
  EXPECT_EQ(cell(QStringLiteral("DECLARE @b bigint = 1234567890123456.789 SELECT @b")), QStringLiteral("1234567890123456"));
  EXPECT_EQ(cell(QStringLiteral(
                "DECLARE @f float SET @f = -0.12345678901234567891 SELECT CASE WHEN @f < -0.1234 THEN 1 END")),
            QStringLiteral("1"));
  // A parameter's text and an UPDATE go the same way.
  ok(QStringLiteral("INSERT INTO T (K, D) VALUES (100, @v)"),
     {Param{QStringLiteral("@v"), QStringLiteral("1234567890123456789.12"), false}});
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(D AS varchar(30)) FROM T WHERE K = 100")),
            QStringLiteral("1234567890123456789.12"));
  ok(QStringLiteral("INSERT INTO T (K, M) VALUES (101, 10.5)"));
  ok(QStringLiteral("UPDATE T SET M = 123456789012345.6789 WHERE K = 101"));
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(M AS decimal(19,4)) FROM T WHERE K = 101")),
            QStringLiteral("123456789012345.6789"));
  ok(QStringLiteral("UPDATE T SET M = M - 123456789012335.1789 WHERE K = 101"));
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(M AS varchar(30)) FROM T WHERE K = 101")), QStringLiteral("10.50"));
}

// Whole numbers of a decimal(p,0) past 2^53 come out as their digits, not as
// the nearest double, whether the rows are read whole or handed to a sink.
TEST_F(StoredExact, WholeNumbersPastADoublesDigitsComeOutAsWritten) {
  ok(QStringLiteral(
      "CREATE TABLE W (K int, Z decimal(38,0)) INSERT INTO W VALUES (1, 99999999999999999), (2, -9007199254740993), (3, 42)"));
  const QString query = QStringLiteral(
      "SELECT Z, 99999999999999999, CAST('9007199254740993' AS decimal(38,0)) FROM W ORDER BY K");
  const std::vector<std::vector<qint64>> expected = {{99999999999999999LL, 99999999999999999LL, 9007199254740993LL},
                                                     {-9007199254740993LL, 99999999999999999LL, 9007199254740993LL},
                                                     {42, 99999999999999999LL, 9007199254740993LL}};
  const BatchResult whole = ok(query);
  ASSERT_EQ(whole.resultSets.size(), 1);
  ASSERT_EQ(whole.resultSets.first().rows.size(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const QVariant v = whole.resultSets.first().rows.at(r).at(c);
      EXPECT_EQ(v.toString(), QString::number(expected[r][c])) << r << "," << c;
    }

  struct Collect : sqlsrv::RowSink {
    QList<QStringList> rows;
    void begin(const QList<sqlsrv::Column>&) override {}
    void row(const Cell* cells, int count) override {
      QStringList r;
      for (int i = 0; i < count; ++i) {
        const Cell& c = cells[i];
        r << (c.kind == Cell::LongLong || c.kind == Cell::Int ? QString::number(c.i)
              : c.kind == Cell::Double                        ? QString::number(c.d, 'f', 0)
                                                              : QStringLiteral("?"));
      }
      rows << r;
    }
    void end(const QList<sqlsrv::Column>&) override {}
    void discard() override {}
  } sink;
  const BatchResult handed = s_->execute(query, {}, &sink);
  ASSERT_TRUE(handed.ok());
  ASSERT_EQ(sink.rows.size(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(sink.rows.at(r).at(c), QString::number(expected[r][c])) << r << "," << c;
}

// Values an earlier version stored as the double nearest to more digits than
// a double carries are still read, sorted and added up as that double.
TEST_F(StoredExact, LongValuesStoredByAnEarlierVersionStayReadable) {
  ok(QStringLiteral("CREATE TABLE V (K int, M money) INSERT INTO V VALUES (1, 10.5)"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(instance_->databaseFile(QStringLiteral("EXACTOS")).toUtf8().constData(), &db), SQLITE_OK);
  // (What 123456789012345.6789 became.)
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO V VALUES (2, 123456789012345.6789)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(CAST(M AS decimal(19,4)) AS varchar(40)) FROM V WHERE K = 2")),
            QStringLiteral("123456789012345.6700"));
  EXPECT_EQ(cell(QStringLiteral("SELECT TOP 1 K FROM V ORDER BY M DESC")), QStringLiteral("2"));
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(CAST(SUM(M) AS decimal(19,4)) AS varchar(40)) FROM V")),
            QStringLiteral("123456789012356.1700"));
  EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM V WHERE M > 1000")), QStringLiteral("1"));
}

// Random exact values of several types, many past what a double carries:
// each is stored exactly, sorts as the exact values do, and an index lookup
// finds what a scan and the exact comparison find.
TEST_F(StoredExact, StoredValuesSortCompareAndAreFoundAsTheExactValues) {
  struct Kind {
    const char* type;
    int precision;
    int scale;
  };
  const Kind kinds[] = {{"decimal(9,2)", 9, 2},   {"decimal(18,4)", 18, 4}, {"decimal(38,10)", 38, 10},
                        {"decimal(28,0)", 28, 0}, {"money", 19, 4},         {"smallmoney", 10, 4}};
  std::mt19937_64 random(20261217);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.type);
    ok(QStringLiteral("CREATE TABLE I (V %1) CREATE INDEX IX ON I (V) CREATE TABLE N (V %1)").arg(QLatin1String(k.type)));
    QList<Scaled> stored;
    int longOnes = 0;
    for (int n = 0; n < 200; ++n) {
      // 1 to `precision` digits, some of them zeros, the point at the scale.
      const int digits = 1 + static_cast<int>(random() % static_cast<unsigned>(k.precision));
      QString text;
      for (int d = 0; d < digits; ++d) text += QChar(u'0' + static_cast<int>(random() % (random() % 3 == 0 ? 2 : 10)));
      if (k.scale > 0) {
        text = text.rightJustified(k.scale + 1, u'0');
        text.insert(text.size() - k.scale, u'.');
      }
      if (random() % 2) text.prepend(u'-');
      const QByteArray latin = text.toLatin1();
      Scaled exact = 0;
      ASSERT_TRUE(parseScaled(latin.constData(), latin.size(), k.scale, &exact));
      if (k.precision == 19 && !fitsType(exact, exactTypeOf(TypeSpec{QStringLiteral("money"), -1, -1}))) continue;
      if (k.precision == 10 && !fitsType(exact, exactTypeOf(TypeSpec{QStringLiteral("smallmoney"), -1, -1}))) continue;
      const BatchResult r = run(QStringLiteral("INSERT INTO I VALUES (%1) INSERT INTO N VALUES (%1)").arg(text));
      ASSERT_TRUE(r.ok()) << text.toStdString() << ": " << r.errors.first().message.toStdString();
      stored << exact;
      int significant = 0;
      for (const QChar c : scaledText(exact < 0 ? -exact : exact, k.scale)) significant += c.isDigit() ? 1 : 0;
      if (significant > 17) ++longOnes;
    }
    EXPECT_GT(stored.size(), 40);
    // Types wide enough get values no double carries, kept as their digits.
    if (k.precision > 17) {
      EXPECT_GT(longOnes, 0);
    }
    // Read back exactly, in the exact order, the index and the scan alike.
    std::sort(stored.begin(), stored.end());
    for (const char* table : {"I", "N"}) {
      const BatchResult r = ok(
          QStringLiteral("SET NOCOUNT ON SELECT CAST(CAST(V AS decimal(38,%1)) AS varchar(60)) FROM %2 ORDER BY V")
              .arg(k.scale)
              .arg(QLatin1String(table)));
      ASSERT_EQ(r.resultSets.last().rows.size(), stored.size());
      for (qsizetype i = 0; i < stored.size(); ++i)
        ASSERT_EQ(r.resultSets.last().rows.at(i).first().toString(), scaledText(stored.at(i), k.scale))
            << table << " row " << i;
    }
    // Every stored value and its neighbours, as literals: = and < count the
    // same rows through the index, by a scan, and on the exact values.
    for (qsizetype i = 0; i < stored.size(); i += 3) {
      for (const Scaled probe : {stored.at(i), stored.at(i) + 1, stored.at(i) - 1}) {
        const QString literal = scaledText(probe, k.scale);
        const QByteArray latin = literal.toLatin1();
        if (!literalTravels(literal, k.scale)) continue;  // (no such value can be stored)
        const auto equal = std::count(stored.begin(), stored.end(), probe);
        const auto below = std::count_if(stored.begin(), stored.end(), [&](Scaled v) { return v < probe; });
        for (const char* table : {"I", "N"}) {
          SCOPED_TRACE(std::string(table) + " " + latin.toStdString());
          EXPECT_EQ(
              cell(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE V = %2").arg(QLatin1String(table), literal)).toLongLong(),
              equal);
          EXPECT_EQ(
              cell(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE V < %2").arg(QLatin1String(table), literal)).toLongLong(),
              below);
        }
      }
    }
    ok(QStringLiteral("DROP TABLE I DROP TABLE N"));
  }
}

}  // namespace

// A default longer than a double is stored with every digit (made with the
// table or added with a column), a literal default takes the column's
// scale, and a check compares long values exactly.
TEST_F(StoredExact, LongDefaultsAndChecksKeepEveryDigit) {
  ok(QStringLiteral("CREATE TABLE D (K int, A money DEFAULT 123456789012345.6789, B decimal(10,2) DEFAULT 0.125, "
                    "C decimal(38,4) CHECK (C >= -1))"));
  ok(QStringLiteral("INSERT INTO D (K) VALUES (1)"));
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(A AS decimal(19,4)) FROM D")), QStringLiteral("123456789012345.6789"));
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(B AS varchar(20)) FROM D")), QStringLiteral("0.13"));
  EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM D WHERE A = 123456789012345.6789")), QStringLiteral("1"));
  EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM D WHERE A = 123456789012345.6788")), QStringLiteral("0"));
  // The check: a long negative value below the bound is refused, one above kept.
  const BatchResult below = run(QStringLiteral("INSERT INTO D (K, C) VALUES (2, -123456789012345.6789)"));
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.errors.first().number, 547);
  ok(QStringLiteral("INSERT INTO D (K, C) VALUES (3, 123456789012345678901.2345)"));
  // A column added later with a long default fills the rows already there.
  ok(QStringLiteral("ALTER TABLE D ADD E money NOT NULL DEFAULT -922337203685477.5808"));
  EXPECT_EQ(cell(QStringLiteral("SELECT COUNT(*) FROM D WHERE E = -922337203685477.5808")), QStringLiteral("2"));
  // Read by name, the column keeps its name.
  const BatchResult named = ok(QStringLiteral("SELECT C FROM D WHERE K = 3"));
  EXPECT_EQ(named.resultSets.last().columns.first().name, QStringLiteral("C"));
  EXPECT_EQ(named.resultSets.last().rows.first().first().toString(), QStringLiteral("123456789012345678901.2345"));
}

// Another session that already read the table sees a long value stored
// after it did, from its next read of the database on, and compares and
// sorts it exactly.
TEST_F(StoredExact, AnotherSessionSeesALongValueStoredAfterItReadTheTable) {
  ok(QStringLiteral("CREATE TABLE L (K int, M money) INSERT INTO L VALUES (1, 450000000000000), (2, 450000000000001)"));
  sqlsrv::Error err;
  std::unique_ptr<Session> other = instance_->connect(QStringLiteral("sa"), QStringLiteral("S3cret-sa"),
                                                      QStringLiteral("EXACTOS"), &err);
  ASSERT_TRUE(other) << err.message.toStdString();
  auto otherCell = [&](const QString& q) {
    const BatchResult r = other->execute(QStringLiteral("SET NOCOUNT ON ") + q);
    EXPECT_TRUE(r.ok()) << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
    QStringList out;
    if (!r.resultSets.isEmpty())
      for (const auto& row : r.resultSets.last().rows) out << row.first().toString();
    return out.join(u',');
  };
  EXPECT_EQ(otherCell(QStringLiteral("SELECT K FROM L WHERE M > 450000000000000 ORDER BY M")), QStringLiteral("2"));
  ok(QStringLiteral("INSERT INTO L VALUES (3, 450000000000000.0001)"));
  // (A session learns of another's commit when it next reads the file.)
  otherCell(QStringLiteral("SELECT COUNT(*) FROM L"));
  EXPECT_EQ(otherCell(QStringLiteral("SELECT K FROM L WHERE M > 450000000000000 ORDER BY M")), QStringLiteral("3,2"));
  EXPECT_EQ(otherCell(QStringLiteral("SELECT K FROM L ORDER BY M DESC")), QStringLiteral("2,3,1"));
}

// A long value bound as a parameter (as the data layer binds text) is kept
// and compared with every digit.
TEST_F(StoredExact, LongParametersKeepEveryDigit) {
  ok(QStringLiteral("CREATE TABLE P (K int, M money, D decimal(38,6))"));
  ok(QStringLiteral("INSERT INTO P VALUES (1, @P1, @P2), (2, 450000000000000, 12345678901234567890)"),
     {Param{QStringLiteral("@P1"), QStringLiteral("450000000000000.0001")},
      Param{QStringLiteral("@P2"), QStringLiteral("-12345678901234567890.123456")}});
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(M AS varchar(30)) + '|' + CAST(D AS varchar(40)) FROM P WHERE K = 1")),
            QStringLiteral("450000000000000.00|-12345678901234567890.123456"));
  EXPECT_EQ(cell(QStringLiteral("SELECT CAST(CAST(M AS decimal(19,4)) AS varchar(30)) FROM P WHERE K = 1")),
            QStringLiteral("450000000000000.0001"));
  struct Case {
    const char* where;
    const char* value;
    const char* count;
  };
  const Case cases[] = {
      {"M = @P1", "450000000000000.0001", "1"},
      {"M = @P1", "450000000000000.0002", "0"},
      {"M > @P1", "450000000000000", "1"},
      {"D = @P1", "-12345678901234567890.123456", "1"},
      {"D < @P1", "-12345678901234567890.123455", "1"},
      {"D = @P1", "12345678901234567890", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " " + c.value);
    const BatchResult r = ok(QStringLiteral("SET NOCOUNT ON SELECT COUNT(*) FROM P WHERE ") + QLatin1String(c.where),
                             {Param{QStringLiteral("@P1"), QString::fromLatin1(c.value)}});
    ASSERT_FALSE(r.resultSets.isEmpty());
    EXPECT_EQ(r.resultSets.last().rows.first().first().toString().toStdString(), c.count);
  }
}
