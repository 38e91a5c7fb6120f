// Exact numbers of the embedded server: the scaled arithmetic with SQL
// Server's result types, rounding and overflow.
#include "standins/sqlserver/exact.h"

#include <gtest/gtest.h>

using sqlsrv::detail::ExactType;
using sqlsrv::detail::Scaled;

namespace {

using namespace sqlsrv::detail;

// Sets kind, precision and scale directly and checks nothing, so the caller must pass a sensible
// pair, with scale no larger than precision.
ExactType dec(int p, int s) {
  ExactType t;
  t.kind = ExactType::Decimal;
  t.precision = p;
  t.scale = s;
  return t;
}

// The name alone picks the type here, as both numbers are passed as -1. The tables below rely on
// money coming out as 19,4 and smallmoney as 10,4.
ExactType typeNamed(const char* name) { return exactTypeOf(TypeSpec{QString::fromLatin1(name), -1, -1}); }

QString text(Scaled v, int scale) { return scaledText(v, scale); }

TEST(ExactNumbers, DecimalTextReadsRoundedHalfAwayFromZero) {
  struct Case {
    const char* text;
    int scale;
    const char* value;  // nullptr: refused
  };
  // Each text is read at the given scale, and a tie moves away from zero: 1.005 at scale 2 drops a
  // final 5, so 100 hundredths become 101, and -1.005 mirrors it. Digits too small for the scale
  // vanish, so 1e-400 is a valid zero, while 1e999999 is refused because it cannot fit. The
  // 38-digit row passes and the one with 42 nines does not.
  const Case cases[] = {
      {"1.005", 2, "1.01"},
      {"-1.005", 2, "-1.01"},
      {"1.004999", 2, "1.00"},
      {"-0.125", 2, "-0.13"},
      {"2.675", 2, "2.68"},
      {"0.1", 2, "0.10"},
      {".5", 0, "1"},
      {"-.5", 0, "-1"},
      {"0.4", 0, "0"},
      {"10.", 1, "10.0"},
      {"1.5e3", 1, "1500.0"},
      {"1e-3", 2, "0.00"},
      {"5e-3", 2, "0.01"},
      {"  +7.25  ", 1, "7.3"},
      {"99.995", 2, "100.00"},
      {"12345678901234567890123456789012345678", 0, "12345678901234567890123456789012345678"},
      {"0.00000000000000000000000000000000000000000000001", 2, "0.00"},
      {"1e-400", 2, "0.00"},
      {"1e999999", 2, nullptr},
      {"", 2, nullptr},
      {"-", 2, nullptr},
      {".", 2, nullptr},
      {"1.2.3", 2, nullptr},
      {"1e", 2, nullptr},
      {"12a", 2, nullptr},
      {"999999999999999999999999999999999999999999", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Scaled v = 0;
    const bool ok = parseScaled(c.text, qstrlen(c.text), c.scale, &v);
    // A null expected value means the parse must fail. The assertion ends the whole test on a
    // mismatch, so the text comparison below never meets a row without an expected text.
    ASSERT_EQ(ok, c.value != nullptr);
    if (ok) {
      EXPECT_EQ(text(v, c.scale), QString::fromLatin1(c.value));
    }
  }
  // A double is read on its shortest decimal text, never on its binary value.
  Scaled v = 0;
  // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
  // 1.00. Its shortest text is 1.005, a tie that rounds to 1.01.
  ASSERT_TRUE(doubleToScaled(1.005, 2, &v));
  EXPECT_EQ(text(v, 2), "1.01");
  // The sum is 0.30000000000000004 as a double; at scale 1 the stray last digit is dropped.
  ASSERT_TRUE(doubleToScaled(0.1 + 0.2, 1, &v));
  EXPECT_EQ(text(v, 1), "0.3");
  EXPECT_FALSE(doubleToScaled(std::numeric_limits<double>::infinity(), 2, &v));
}

TEST(ExactNumbers, RescaleRoundsOrCutsAndRefusesWhatDoesNotFit) {
  struct Case {
    long long value;
    int from, to;
    bool truncate;
    long long expected;
  };
  // Values are counts of units at the source scale: 12345 at scale 3 is 12.345, which becomes 1235
  // hundredths when rounded and 1234 when cut. Cutting goes toward zero, so -12349 gives -1234 and
  // not -1235. Raising the scale multiplies: 5 at scale 0 is 5000 at scale 3.
  const Case cases[] = {
      {12345, 3, 2, false, 1235},  {-12345, 3, 2, false, -1235}, {12344, 3, 2, false, 1234}, {12345, 3, 2, true, 1234},
      {-12349, 3, 2, true, -1234}, {15, 1, 0, false, 2},         {-15, 1, 0, false, -2},     {14, 1, 0, false, 1},
      {5, 0, 3, false, 5000},      {7, 2, 2, false, 7},          {999, 3, 0, false, 1},      {499, 3, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2->%3").arg(c.value).arg(c.from).arg(c.to).toStdString());
    Scaled out = 0;
    ASSERT_TRUE(rescale(c.value, c.from, c.to, c.truncate, &out));
    EXPECT_EQ(static_cast<long long>(out), c.expected);
  }
  Scaled out = 0;
  // Ten more places would turn 10^30 into 10^40, past 38 digits, so the call fails instead of
  // wrapping.
  EXPECT_FALSE(rescale(pow10(30), 0, 10, false, &out));
  // 5 * 10^37 at scale 38 is exactly 0.5 and rounds to 1. One unit less, below, must give 0, which
  // pins the tie at the largest drop of digits within 38.
  ASSERT_TRUE(rescale(pow10(37) * 5, 38, 0, false, &out));
  EXPECT_EQ(static_cast<long long>(out), 1);
  ASSERT_TRUE(rescale(pow10(37) * 5 - 1, 38, 0, false, &out));
  EXPECT_EQ(static_cast<long long>(out), 0);
  // Many digits dropped but fewer than 38: still rounded, not zeroed.
  ASSERT_TRUE(rescale(pow10(19) * 25, 30, 10, false, &out));
  // 25 * 10^19 over 10^20 is 2.5, a tie that goes up to 3.
  EXPECT_EQ(static_cast<long long>(out), 3);
  // 123 cannot gain 45 places, but zero can, since it stays zero at any scale. In the other
  // direction, 10^37 at scale 45 is 10^-8 and rounds to 0.
  ASSERT_TRUE(rescale(123, 0, 45, false, &out) == false);
  ASSERT_TRUE(rescale(0, 0, 45, false, &out));
  ASSERT_TRUE(rescale(pow10(37), 45, 0, false, &out));
  EXPECT_EQ(static_cast<long long>(out), 0);
}

TEST(ExactNumbers, ResultTypesFollowSqlServerRules) {
  struct Case {
    char op;
    ExactType a, b;
    int kind, precision, scale;
  };
  const int D = ExactType::Decimal, M = ExactType::Money, SM = ExactType::SmallMoney;
  // Adding 10,2 and 5,3 keeps 8 integer digits and 3 decimals plus one for the carry, hence 12,3.
  // Dividing 10,2 by 5,0 gives scale 2 + 5 + 1 = 8 and precision 8 + 0 + 8 = 16. Past 38 digits
  // the scale gives way: 20,10 times 20,5 would be 41,15, and its 26 integer digits leave 12
  // decimals. A product keeps at least 6 decimals if it had them (38,10 squared), while a sum can
  // fall to 0.
  const Case cases[] = {
      {'+', dec(10, 2), dec(5, 3), D, 12, 3},
      {'-', dec(3, 2), dec(4, 3), D, 5, 3},
      {'*', dec(10, 2), dec(5, 1), D, 16, 3},
      {'/', dec(10, 2), dec(5, 0), D, 16, 8},
      {'/', dec(2, 1), dec(1, 0), D, 7, 6},
      {'+', dec(38, 10), dec(38, 0), D, 38, 0},
      {'+', dec(38, 10), dec(30, 0), D, 38, 8},
      {'*', dec(38, 10), dec(38, 10), D, 38, 6},
      {'*', dec(20, 10), dec(10, 5), D, 31, 15},
      {'*', dec(20, 10), dec(20, 5), D, 38, 12},
      {'*', dec(38, 2), dec(38, 2), D, 38, 4},
      {'/', dec(38, 10), dec(10, 2), D, 38, 8},
      {'*', typeNamed("money"), typeNamed("int"), M, 19, 4},
      {'/', typeNamed("money"), typeNamed("money"), M, 19, 4},
      {'+', typeNamed("smallmoney"), typeNamed("smallmoney"), SM, 10, 4},
      {'+', typeNamed("smallmoney"), typeNamed("money"), M, 19, 4},
      {'*', typeNamed("int"), typeNamed("smallmoney"), SM, 10, 4},
      {'*', typeNamed("money"), dec(5, 2), D, 25, 6},
      {'+', typeNamed("int"), dec(5, 2), D, 13, 2},
      {'+', typeNamed("bigint"), dec(5, 2), D, 22, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2,%3 %4 %5,%6")
                     .arg(c.a.precision)
                     .arg(c.a.scale)
                     .arg(QChar::fromLatin1(c.op))
                     .arg(c.b.precision)
                     .arg(c.b.scale)
                     .toStdString());
    const ExactType r = exactResult(QChar::fromLatin1(c.op), c.a, c.b);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.precision, c.precision);
    EXPECT_EQ(r.scale, c.scale);
  }
  // A sum widens the precision to 38 and keeps the scale, so adding many rows has room to grow.
  EXPECT_EQ(sumResult(dec(10, 2)).precision, 38);
  EXPECT_EQ(sumResult(dec(10, 2)).scale, 2);
  // An average has at least 6 decimals: scale 2 is raised to 6, and scale 8 stays.
  EXPECT_EQ(avgResult(dec(10, 2)).scale, 6);
  EXPECT_EQ(avgResult(dec(10, 8)).scale, 8);
  EXPECT_EQ(sumResult(typeNamed("smallmoney")).kind, ExactType::Money);
  EXPECT_EQ(avgResult(typeNamed("money")).scale, 4);
  // None marks a type outside this exact arithmetic; a sum of int is not treated as a decimal.
  EXPECT_EQ(sumResult(typeNamed("int")).kind, ExactType::None);
}

TEST(ExactNumbers, OperationsAreExactToTheResultScale) {
  struct Case {
    const char* a;
    int sa;
    char op;
    const char* b;
    int sb;
    const char* result;  // as text at the result scale
    int error;
  };
  // Decimal division cuts instead of rounding: 2.0 / 3 ends in 6, not 7, with either sign. The
  // errors are SQL Server's numbers, 8134 for division by zero and 8115 for overflow. 99.99 + 0.01
  // overflows because 100.00 needs five digits and its result type below has four.
  const Case cases[] = {
      {"0.10", 2, '+', "0.20", 2, "0.30", 0},
      {"1.10", 2, '+', "2.205", 3, "3.305", 0},
      {"1.10", 2, '-', "2.205", 3, "-1.105", 0},
      {"1.25", 2, '*', "1.5", 1, "1.875", 0},
      {"-1.25", 2, '*', "1.5", 1, "-1.875", 0},
      {"2.0", 1, '/', "3", 0, "0.666666", 0},
      {"-2.0", 1, '/', "3", 0, "-0.666666", 0},
      {"1", 0, '/', "0", 0, nullptr, 8134},
      {"99.99", 2, '+', "0.01", 2, nullptr, 8115},
      {"12345678901234567890123456789012345678", 0, '*', "10", 0, nullptr, 8115},
      {"12345678901234567890", 0, '/', "0.000000000000000001", 18, nullptr, 8115},
  };
  // Paired with the cases by position. The loop runs to the length of the cases, so a row added
  // there needs its type here at the same index, or the read goes past the end.
  const ExactType results[] = {dec(3, 2), dec(5, 3), dec(5, 3), dec(8, 3),  dec(8, 3), dec(8, 6),
                               dec(8, 6), dec(8, 6), dec(4, 2), dec(38, 0), dec(38, 6)};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(
        QStringLiteral("%1 %2 %3").arg(QLatin1String(c.a), QChar::fromLatin1(c.op), QLatin1String(c.b)).toStdString());
    Scaled a = 0, b = 0, out = 0;
    ASSERT_TRUE(parseScaled(c.a, qstrlen(c.a), c.sa, &a));
    ASSERT_TRUE(parseScaled(c.b, qstrlen(c.b), c.sb, &b));
    const int error = exactOp(QChar::fromLatin1(c.op), a, c.sa, b, c.sb, results[i], &out);
    EXPECT_EQ(error, c.error);
    if (!c.error) {
      EXPECT_EQ(text(out, results[i].scale), QString::fromLatin1(c.result));
    }
  }
  // Money divides and multiplies rounding on its fourth decimal.
  const ExactType money = typeNamed("money");
  Scaled out = 0;
  // 20000 at scale 4 is 2.0000; a third of it is 0.66666..., which money rounds up to 0.6667 where
  // a decimal would be cut.
  ASSERT_EQ(exactOp(u'/', 20000, 4, 3, 0, money, &out), 0);
  EXPECT_EQ(text(out, 4), "0.6667");
  ASSERT_EQ(exactOp(u'*', 1000, 4, 3, 0, money, &out), 0);
  EXPECT_EQ(text(out, 4), "0.3000");
  // 0.0015 * 0.0005 is 0.00000075, under half of the last place, so it becomes zero. The next
  // product, 0.0050 * 0.0100, is 0.00005, exactly half, and rounds up to 0.0001.
  ASSERT_EQ(exactOp(u'*', 15, 4, 5, 4, money, &out), 0);
  EXPECT_EQ(text(out, 4), "0.0000");
  ASSERT_EQ(exactOp(u'*', 50, 4, 100, 4, money, &out), 0);
  EXPECT_EQ(text(out, 4), "0.0001");
  // Money's range is bigint's in ten-thousandths.
  EXPECT_EQ(exactOp(u'+', std::numeric_limits<qint64>::max(), 4, 1, 4, money, &out), 8115);
  // The lowest 64-bit value is itself within money's range, so subtracting zero from it must
  // succeed.
  EXPECT_EQ(exactOp(u'-', std::numeric_limits<qint64>::min(), 4, 0, 4, money, &out), 0);
  EXPECT_EQ(exactOp(u'+', 2147483647, 4, 1, 4, typeNamed("smallmoney"), &out), 8115);
  // A value read back as a double and shown again keeps its digits.
  EXPECT_EQ(scaledToDouble(100, 3), 0.1);
  EXPECT_EQ(scaledToDouble(-3, 1), -0.3);
  // Near 10^18 doubles lie more than a hundred apart, so the extra hundredth is lost and the
  // nearest double is 1e18.
  EXPECT_EQ(scaledToDouble(pow10(20) + 1, 2), 1e18);
  EXPECT_EQ(text(-5, 3), "-0.005");
  EXPECT_EQ(text(0, 2), "0.00");
  EXPECT_EQ(text(42, 0), "42");
}

}  // namespace

namespace {

// Which exact values SQLite carries without a change: integers at scale 0
// within 64 bits, and values whose nearest double reads back as themselves.
TEST(ExactNumbers, ValuesTravelOnlyWhenTheyReadBackAsThemselves) {
  struct Case {
    const char* text;
    int scale;
    bool travels;
  };
  // Near 10^14 neighbouring doubles are 1/64 apart, wider than a hundredth, so 99999999999999.99
  // reads back as a different value. Above 2^63 the integer route ends and a double must match
  // exactly, which 2^63 does and 2^63 + 1 does not.
  const Case cases[] = {
      {"0", 4, true},
      {"-0.01", 2, true},
      {"99999999999999.9", 1, true},  // 15 digits: always
      {"-99999999999999.9", 1, true},
      {"0.10000000000000000000", 20, true},  // many places, one digit
      {"999999999999999.9", 1, true},        // 16 that a double happens to carry
      {"99999999999999.99", 2, false},       // 16 that it does not
      {"-99999999999999.99", 2, false},
      {"123456789012345.6700", 4, true},
      {"123456789012345.6789", 4, false},
      {"0.12345678901234567891", 20, false},
      {"9223372036854775807", 0, true},  // as an integer
      {"-9223372036854775808", 0, true},
      {"9223372036854775808", 0, true},  // 2^63: a double exactly
      {"9223372036854775809", 0, false},
      {"-9223372036854775809", 0, false},
      {"100000000000000000000", 0, true},  // 1e20
      {"99999999999999999999", 0, false},
      {"1234567890123456789", 1, false},  // an integer, but not at scale 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " scale " + std::to_string(c.scale));
    Scaled v = 0;
    ASSERT_TRUE(parseScaled(c.text, qstrlen(c.text), c.scale, &v));
    EXPECT_EQ(travelsExactly(v, c.scale), c.travels);
    // The check on the literal's text must agree with the check on the parsed value, so both run
    // on the same rows.
    EXPECT_EQ(literalTravels(QString::fromLatin1(c.text), c.scale), c.travels);
  }
  // Text that is no number, or past 38 digits, does not travel as a number.
  EXPECT_FALSE(literalTravels(QStringLiteral("12a"), 0));
  EXPECT_FALSE(literalTravels(QStringLiteral("123456789012345678901234567890123456789012"), 0));
}

}  // namespace
