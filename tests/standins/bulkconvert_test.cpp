// The conversions every row of a bulk statement makes (a double or an
// integer into decimal or money, a date text into datetime or date) take a
// short way for the common values; whichever way a value goes, it comes out
// as the general conversion gives it: the same digits, the same rounding,
// the same errors at the same boundaries.
#include "standins/sqlserver/engine.h"
#include "standins/sqlserver/exact.h"

#include "support/embedded_fixture.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using sqlsrv::BatchResult;
using namespace sqlsrv::detail;

namespace {

// The double read at a scale as its shortest text reads: the reference the
// short way must match.
bool throughText(double d, int scale, Scaled* out) {
  const QByteArray t = shortestText(d);
  return parseScaled(t.constData(), t.size(), scale, out);
}

TEST(BulkConversion, ADoubleReadsAtAScaleAsItsShortestText) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.005,
                                -1.005,
                                2.675,
                                0.125,
                                -0.125,
                                0.00005,
                                -0.00005,
                                0.000049999999,
                                1e-5,
                                5e-5,
                                0.1,
                                0.3,
                                1.1,
                                1.2345,
                                922337203685477.5807,
                                999.995,
                                1e15,
                                123456789.123456789,
                                9007199254740993.0,
                                4503599627370495.5,
                                1125899906842623.75,
                                0.5,
                                1.5,
                                2.5,
                                -2.5};
  std::mt19937_64 random(20241215);
  // Values of a few decimals (as typed, as money holds them), their halves,
  // and their next doubles either way.
  for (int i = 0; i < 20000; ++i) {
    const int places = static_cast<int>(random() % 9);
    const double whole = static_cast<double>(static_cast<qint64>(random() % 2000000000000LL) - 1000000000000LL);
    const double v = whole / std::pow(10.0, places);
    const double half = (whole + 0.5) / std::pow(10.0, places);
    for (const double d : {v, half}) {
      values.push_back(d);
      values.push_back(std::nextafter(d, HUGE_VAL));
      values.push_back(std::nextafter(d, -HUGE_VAL));
    }
  }
  // Any double at all, over a wide range of sizes.
  for (int i = 0; i < 20000; ++i) {
    const double mantissa = static_cast<double>(random() >> 11) / 9007199254740992.0;
    const int exponent = static_cast<int>(random() % 80) - 40;
    values.push_back((random() & 1 ? -1 : 1) * std::ldexp(mantissa, exponent));
  }
  for (const double d : values) {
    for (const int scale : {0, 1, 2, 4, 6, 10, 15, 20, 22, 23, 30}) {
      Scaled expected = 0, got = 0;
      const bool want = throughText(d, scale, &expected);
      const bool have = doubleToScaled(d, scale, &got);
      ASSERT_EQ(have, want) << shortestText(d).constData() << " at scale " << scale;
      if (want) {
        ASSERT_EQ(scaledText(got, scale), scaledText(expected, scale))
            << shortestText(d).constData() << " at scale " << scale;
      }
    }
  }
}

class BulkConversionDb : public testsupport::EmbeddedDb {
 protected:
  void SetUp() override {
    open(QStringLiteral("CONVERSIONES"));
    // (The session's language orders a date's day and month otherwise.)
    ASSERT_TRUE(s_->execute(QStringLiteral("SET DATEFORMAT mdy")).ok());
  }

  // The value of the last result set's first cell as text ("NULL"), or
  // "error N".
  QString outcome(const QString& batch) {
    const BatchResult r = s_->execute(QStringLiteral("SET NOCOUNT ON ") + batch);
    if (!r.ok()) return QStringLiteral("error %1").arg(r.errors.first().number);
    if (r.resultSets.isEmpty() || r.resultSets.last().rows.isEmpty()) return QStringLiteral("<no row>");
    const QVariant v = r.resultSets.last().rows.first().first();
    return v.isNull() ? QStringLiteral("NULL") : v.toString();
  }

  // Every way a value reaches a column of the type (a CAST, a single-row and
  // a multi-row VALUES, INSERT ... SELECT from a staging column, UPDATE),
  // each read back with `read` (%1: the column): all must give `expected`.
  void expectEveryWay(const QString& type, const QString& stagingType, const QString& value, const QString& read,
                      const QString& expected, const QString& prefix = QString()) {
    SCOPED_TRACE((type + QStringLiteral(" <- ") + value).toStdString());
    ASSERT_EQ(outcome(QStringLiteral("IF OBJECT_ID('T') IS NOT NULL DROP TABLE T "
                                     "IF OBJECT_ID('S') IS NOT NULL DROP TABLE S "
                                     "CREATE TABLE T (K int NOT NULL, V %1 NULL) CREATE TABLE S (K int NOT NULL, F %2 NULL) "
                                     "SELECT 1")
                          .arg(type, stagingType)),
              QStringLiteral("1"));
    ASSERT_EQ(outcome(QStringLiteral("INSERT INTO S (K, F) VALUES (1, %1), (2, %1) SELECT COUNT(*) FROM S").arg(value)),
              QStringLiteral("2"));
    const QString column = read.arg(QStringLiteral("V"));
    auto stored = [&](const QString& batch, int key) {
      const QString r = outcome(prefix + batch + QStringLiteral(" SELECT %1 FROM T WHERE K = %2").arg(column).arg(key));
      // A refused value leaves no row.
      if (r.startsWith(QLatin1String("error"))) {
        EXPECT_EQ(outcome(QStringLiteral("SELECT COUNT(*) FROM T WHERE K = %1").arg(key)), QStringLiteral("0"));
      }
      return r;
    };
    EXPECT_EQ(outcome(
                  prefix +
                  QStringLiteral("SELECT %1 FROM (SELECT CAST(F AS %2) AS V FROM S WHERE K = 1) AS x").arg(column, type)),
              expected)
        << "CAST";
    EXPECT_EQ(stored(QStringLiteral("INSERT INTO T (K, V) SELECT 10, F FROM S WHERE K = 1"), 10), expected)
        << "INSERT ... SELECT";
    EXPECT_EQ(stored(QStringLiteral("INSERT INTO T (K, V) SELECT K + 20, F FROM S"), 21), expected)
        << "INSERT ... SELECT of rows";
    EXPECT_EQ(stored(QStringLiteral("INSERT INTO T (K, V) VALUES (30, CAST(%1 AS %2))").arg(value, stagingType), 30),
              expected)
        << "VALUES";
    EXPECT_EQ(stored(QStringLiteral("INSERT INTO T (K, V) VALUES (40, CAST(%1 AS %2)), (41, CAST(%1 AS %2))")
                         .arg(value, stagingType),
                     41),
              expected)
        << "multi-row VALUES";
    ASSERT_EQ(outcome(QStringLiteral("INSERT INTO T (K, V) VALUES (50, NULL) SELECT COUNT(*) FROM T WHERE K = 50")),
              QStringLiteral("1"));
    const QString updated = outcome(
        prefix + QStringLiteral("UPDATE T SET V = (SELECT F FROM S WHERE K = 1) WHERE K = 50 SELECT %1 FROM T WHERE K = 50")
                     .arg(column));
    EXPECT_EQ(updated, expected) << "UPDATE";
  }
};

// Doubles and integers into decimal and money, about every boundary the
// short way decides on: the rounding digit, the precision, money's range,
// the sign of a value that rounds to zero, a value past a double's digits.
TEST_F(BulkConversionDb, NumbersBecomeDecimalAndMoneyAsTheGeneralConversionMakesThem) {
  struct Case {
    const char* type;
    const char* staging;
    const char* value;
    const char* expected;  // as text, or "error N"
  };
  const Case cases[] = {
      {"decimal(5,2)", "float", "1.005", "1.01"},
      {"decimal(5,2)", "float", "-1.005", "-1.01"},
      {"decimal(5,2)", "float", "2.675", "2.68"},
      {"decimal(5,2)", "float", "999.994", "999.99"},
      {"decimal(5,2)", "float", "999.995", "error 8115"},
      {"decimal(5,2)", "float", "-999.995", "error 8115"},
      {"decimal(5,2)", "float", "-0.004", "0.00"},
      {"decimal(5,2)", "float", "1e-5", "0.00"},
      {"decimal(5,2)", "int", "999", "999.00"},
      {"decimal(5,2)", "int", "-1000", "error 8115"},
      {"decimal(5,2)", "float", "NULL", "NULL"},
      {"decimal(18,0)", "float", "2.5", "3"},
      {"decimal(18,0)", "float", "-2.5", "-3"},
      {"decimal(19,0)", "float", "9223372036854775807", "9223372036854775808"},
      {"decimal(38,10)", "float", "123.456", "123.4560000000"},
      {"decimal(38,20)", "float", "0.1", "0.10000000000000000000"},
      {"decimal(18,4)", "bigint", "99999999999999", "99999999999999.0000"},
      {"decimal(18,4)", "bigint", "100000000000000", "error 8115"},
      {"money", "float", "0.00005", "0.0001"},
      {"money", "float", "-0.00005", "-0.0001"},
      {"money", "float", "0.000049999", "0.0000"},
      {"money", "float", "1.2345", "1.2345"},
      {"money", "float", "922337203685477.5", "922337203685477.5000"},
      {"money", "float", "922337203685477.6", "error 8115"},
      {"money", "float", "-922337203685477.6", "error 8115"},
      {"money", "bigint", "922337203685477", "922337203685477.0000"},
      {"money", "bigint", "922337203685478", "error 8115"},
      {"smallmoney", "float", "214748.3647", "214748.3647"},
      {"smallmoney", "float", "214748.3648", "error 8115"},
      {"smallmoney", "float", "-214748.3648", "-214748.3648"},
  };
  for (const Case& c : cases) {
    const QString type = QString::fromLatin1(c.type);
    // (Money as text shows two decimals: its four with style 2.)
    const QString read = type.endsWith(QLatin1String("money")) ? QStringLiteral("CONVERT(varchar(40), %1, 2)")
                                                               : QStringLiteral("CAST(%1 AS varchar(60))");
    expectEveryWay(type, QString::fromLatin1(c.staging), QString::fromLatin1(c.value), read,
                   QString::fromLatin1(c.expected));
  }
}

// Date texts into datetime and date: the shapes read the short way, and
// those next to them that only the general reading takes (rounding to
// datetime's 1/300 s, out of range, no time of day), under the session's
// DATEFORMAT where datetime follows it.
TEST_F(BulkConversionDb, DateTextsBecomeDatetimeAndDateAsTheGeneralReadingMakesThem) {
  struct Case {
    const char* type;
    const char* value;
    const char* expected;
    const char* prefix = "";
  };
  const Case cases[] = {
      {"datetime", "'20240315 10:05:00'", "2024-03-15 10:05:00.000"},
      {"datetime", "'20240315'", "2024-03-15 00:00:00.000"},
      {"datetime", "'2024-03-15 10:05'", "2024-03-15 10:05:00.000"},
      {"datetime", "'2024-03-15 10:05:07.5'", "2024-03-15 10:05:07.500"},
      {"datetime", "'2024-03-15 10:05:07.997'", "2024-03-15 10:05:07.997"},
      {"datetime", "'2024-03-15 10:05:07.998'", "2024-03-15 10:05:07.997"},
      {"datetime", "'2024-12-31 23:59:59.999'", "2025-01-01 00:00:00.000"},
      {"datetime", "'2024-02-29'", "2024-02-29 00:00:00.000"},
      {"datetime", "'2023-02-29'", "error 242"},
      {"datetime", "'17521231'", "error 242"},
      {"datetime", "'1753-01-01 00:00:00.000'", "1753-01-01 00:00:00.000"},
      {"datetime", "'20240315 24:00'", "error 241"},
      {"datetime", "'2024-03-15T10:05:00'", "2024-03-15 10:05:00.000"},
      {"datetime", "' 2024-03-15 10:05 '", "2024-03-15 10:05:00.000"},
      {"datetime", "'2024-03-04 10:05'", "2024-04-03 10:05:00.000", "SET DATEFORMAT dmy "},
      {"datetime", "'20240304 10:05'", "2024-03-04 10:05:00.000", "SET DATEFORMAT dmy "},
      {"date", "'2024-03-04'", "2024-03-04", "SET DATEFORMAT dmy "},
      {"date", "'2024-03-15 10:05:07.997'", "2024-03-15", "SET DATEFORMAT mdy "},
      {"datetime", "NULL", "NULL"},
  };
  for (const Case& c : cases) {
    const QString type = QString::fromLatin1(c.type);
    const QString read = type == QLatin1String("date") ? QStringLiteral("CONVERT(varchar(10), %1, 23)")
                                                       : QStringLiteral("CONVERT(varchar(23), %1, 121)");
    expectEveryWay(type, QStringLiteral("varchar(40)"), QString::fromLatin1(c.value), read, QString::fromLatin1(c.expected),
                   QString::fromLatin1(c.prefix));
  }
}

}  // namespace
