/*
 * Table-driven checks of the vb helpers, which turn text into numbers and back, trim, compare and
 * search text, and convert twips, colours and error numbers. Number parsing comes in two
 * strengths: val takes the leading number it can read and falls back to 0, while toInt16, toInt32
 * and isNumeric want the whole text to be a number. The tests share no state, so each can run
 * alone and in any order.
 */
#include "platform/vb.h"

#include "platform/cp1252.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

#include <cmath>
#include <limits>

using namespace plat;

// A blank here is U+0020 alone: tabs, line ends and the no-break space U+00A0 stay, and they also
// shield the blanks behind them. The all-blank row compares equal for a null or an empty string.
TEST(Vb, TrimRemovesBlanksOnly) {
  EXPECT_EQ(vb::trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
  EXPECT_EQ(vb::trim(QStringLiteral("\t a \r\n")), QStringLiteral("\t a \r\n"));
  EXPECT_EQ(vb::ltrim(QStringLiteral("  a  ")), QStringLiteral("a  "));
  EXPECT_EQ(vb::rtrim(QStringLiteral("  a  ")), QStringLiteral("  a"));
  EXPECT_EQ(vb::trim(QStringLiteral("   ")), QString());
  EXPECT_EQ(vb::trim(QString(QChar(0xA0)) + "x"), QString(QChar(0xA0)) + "x");
}

// A letter changes only if its capital also exists in Windows-1252. So ÿ (byte 0xFF) becomes Ÿ
// (byte 0x9F), while µ stays because its capital is U+039C.
TEST(Vb, UpperCaseStaysInsideTheCodePage) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"straße", "STRAßE"},  // ß has no one-letter capital
      {"µsrv", "µSRV"},      // the micro sign's capital is Greek
      {"ÿšœž", "ŸŠŒŽ"},      // the code page's own capitals, in its 0x80 row
      {"àéíóúñçøþ÷", "ÀÉÍÓÚÑÇØÞ÷"},
      {"srv01\\inst_a-1", "SRV01\\INST_A-1"},
      {"ÀBC", "ÀBC"},
      {"αω", "αω"},  // beyond the code page: left as it is
  };
  for (const auto& c : cases) EXPECT_EQ(vb::ucase(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  // Whatever the code page stores, its upper case stores too.
  QString all;
  // Joins the characters of all 224 bytes from 0x20 to 0xFF, so the single check below covers the
  // whole range.
  for (int b = 0x20; b < 0x100; ++b) all += fromCp1252(QByteArray(1, char(b)));
  EXPECT_TRUE(isCp1252(vb::ucase(all)));
}

// Positions count from 0 and -1 means not found. An empty needle is also -1, unlike inStr, which
// returns the start position for it.
TEST(Vb, TextSearchFoldsCaseWithinTheCodePageOnly) {
  struct Case {
    const char* haystack;
    const char* needle;
    qsizetype at;
  } cases[] = {
      {"x; @server=S1;", "@Server", 3},
      {"@ſerver=S1", "@Server", -1},  // the long s is no s
      {"@\u212Aey=1", "@key", -1},    // nor the Kelvin sign a K
      {"ÑANDÚ ÿ", "ñandú Ÿ", 0},
      {"abc", "", -1},
      {"ab", "abc", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vb::indexOfCp1252Text(QString::fromUtf8(c.haystack), QString::fromUtf8(c.needle)), c.at) << c.haystack;
  }
  // The third argument is the index where the search begins: from 2 the X at index 1 is passed
  // over and the x at 3 is found.
  EXPECT_EQ(vb::indexOfCp1252Text(u"aXbx", u"x", 2), 3);
}

// Blanks, tabs and line feeds are skipped even between digits, and reading stops at the first
// character that cannot continue the number. Hexadecimal and octal values that fit 16 bits are
// signed 16-bit, larger ones signed 32-bit: &HFFFF is -1, &H10000 is 65536 and &HFFFFFFFF is -1
// again.
TEST(Vb, ValTable) {
  struct Case {
    const char* text;
    double value;
  };
  // An exponent without digits is dropped, so "2e+" is 2. D works as E does, and a comma ends the
  // number: "1,5" is 1.
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"  12 34", 1234},
      {"12\t3\n4", 1234},
      {"&HFF", 255},
      {"&hff", 255},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&H7FFFFFFF", 2147483647},
      {"&O17", 15},
      {"&O177777", -1},
      {"&H", 0},
      {"&HG1", 0},
      {"&X1", 0},
      {"1.5e2x", 150},
      {"1e3", 1000},
      {"1D2", 100},
      {"2e", 2},
      {"2e+", 2},
      {"1 e 2", 100},
      {"-", 0},
      {"-.5", -0.5},
      {".5", 0.5},
      {"+7", 7},
      {"--5", 0},
      {"1.2.3", 1.2},
      {"1,5", 1},
      {"  -3.25abc", -3.25},
      {"12abc34", 12},
      {"1e-2", 0.01},
      {".", 0},
      {"e5", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(vb::val(QString::fromLatin1(c.text)), c.value) << c.text;
  // A number too large for a double becomes infinity instead of an error, and one too small
  // becomes 0.
  EXPECT_TRUE(std::isinf(vb::val(u"1e999")));
  EXPECT_EQ(vb::val(u"1e-999"), 0.0);
}

// Halves go to the even neighbour, and the range is judged after rounding: -32768.5 rounds to
// -32768 and fits 16 bits, while 32767.5 rounds to 32768 and does not.
TEST(Vb, RoundingAndOverflowTable) {
  struct Case {
    double value;
    std::optional<qint16> i16;
    std::optional<qint32> i32;
  };
  // The lowest 32-bit value is written as -2147483647 - 1 because the literal 2147483648 does not
  // fit an int.
  const Case cases[] = {
      {0.5, 0, 0},
      {1.5, 2, 2},
      {2.5, 2, 2},
      {-2.5, -2, -2},
      {-1.5, -2, -2},
      {2.4999, 2, 2},
      {2.5001, 3, 3},
      {-0.5, 0, 0},
      {32767.4, 32767, 32767},
      {32767.5, std::nullopt, 32768},
      {-32768.5, -32768, -32768},
      {-32768.6, std::nullopt, -32769},
      {2147483647.5, std::nullopt, std::nullopt},
      {-2147483648.5, std::nullopt, -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vb::toInt16(c.value), c.i16) << c.value;
    EXPECT_EQ(vb::toInt32(c.value), c.i32) << c.value;
  }
}

// Outer blanks are allowed and halves still round to even, so "-3.5" gives -4. A number out of
// range reports overflow, and text that is no number reports a type mismatch.
TEST(Vb, TextConversions) {
  long err = 0;
  EXPECT_EQ(vb::toInt16(u" 12.5 ", &err), qint16(12));
  EXPECT_EQ(vb::toInt16(u"-3.5"), qint16(-4));
  EXPECT_EQ(vb::toInt16(u"&HFFFF"), qint16(-1));
  EXPECT_FALSE(vb::toInt16(u"40000", &err));
  EXPECT_EQ(err, vb::kErrOverflow);
  EXPECT_EQ(vb::toInt32(u"40000"), 40000);
  for (const char16_t* bad : {u"", u"  ", u"12a", u"1,5", u"1 2", u"&H", u".", u"e5", u"1e"}) {
    // Cleared for each row, so a code left by the previous one cannot satisfy the check.
    err = 0;
    EXPECT_FALSE(vb::toInt16(bad, &err)) << QString::fromUtf16(bad).toStdString();
    EXPECT_EQ(err, vb::kErrTypeMismatch);
    EXPECT_FALSE(vb::isNumeric(bad));
  }
  for (const char16_t* good : {u"0", u" 1.5 ", u"-.5", u"1e3", u"+2", u"5.", u"&O7"})
    EXPECT_TRUE(vb::isNumeric(good)) << QString::fromUtf16(good).toStdString();

  EXPECT_EQ(vb::toBool(u"True"), true);
  EXPECT_EQ(vb::toBool(u" falso "), false);
  EXPECT_EQ(vb::toBool(u"-1"), true);
  EXPECT_EQ(vb::toBool(u"0"), false);
  EXPECT_FALSE(vb::toBool(u"si"));
}

// A number that is not negative gets a blank where the minus would stand, and the zero before the
// decimal point is dropped. At most 15 significant digits are kept, which turns 0.1 + 0.2 into .3.
// 1E+15 would need 16 digits and so takes the exponent form.
TEST(Vb, StrTable) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0, " 0"},
      {120, " 120"},
      {-120, "-120"},
      {0.5, " .5"},
      {-0.25, "-.25"},
      {57.1234, " 57.1234"},
      {1234.5, " 1234.5"},
      {0.1 + 0.2, " .3"},
      {123456789012345.0, " 123456789012345"},
      {1e15, " 1E+15"},
      {1234567890123456.0, " 1.23456789012346E+15"},
      {0.0001, " .0001"},
      {0.000015, " 1.5E-05"},
      {-1e-10, "-1E-10"},
      {2.0 / 3.0, " .666666666666667"},
  };
  for (const auto& c : cases) EXPECT_EQ(vb::str(c.value), QString::fromLatin1(c.text)) << c.text;
}

// Positions count from 1 in the whole text, whatever the start, and 0 means not found: from 4, the
// c of "abcabc" is at 6. A start past the end gives 0.
TEST(Vb, InStrAndTextCompare) {
  EXPECT_EQ(vb::inStr(1, u"abcabc", u"c"), 3);
  EXPECT_EQ(vb::inStr(4, u"abcabc", u"c"), 6);
  EXPECT_EQ(vb::inStr(1, u"abc", u"C"), 0);
  EXPECT_EQ(vb::inStr(1, u"abc", u"C", Qt::CaseInsensitive), 3);
  EXPECT_EQ(vb::inStr(8, u"abc", u"a"), 0);
  EXPECT_EQ(vb::inStr(2, u"abc", u""), 2);
  EXPECT_EQ(vb::inStrText(u"xx drop TABLE t", u"DROP table"), 4);
  EXPECT_TRUE(vb::textEquals(u"Domingo", u"DOMINGO"));
  // Ignoring case does not ignore accents: é and E differ, while ñ and Ñ are equal.
  EXPECT_FALSE(vb::textEquals(u"miércoles", u"MIERCOLES"));
  EXPECT_LT(vb::textCompare(u"abc", u"ABD"), 0);
  EXPECT_EQ(vb::textCompare(u"Ñandú", u"ñANDÚ"), 0);
}

// One pixel is 15 twips, rounded to the nearest: 4080 / 15 = 272.
TEST(Vb, TwipsAndColours) {
  EXPECT_EQ(vb::twipsToPixels(4080), 272);
  EXPECT_EQ(vb::twipsToPixels(1350), 90);
  EXPECT_EQ(vb::twipsToPixels(22), 1);  // 1.47
  EXPECT_EQ(vb::twipsToPixels(23), 2);  // 1.53
  EXPECT_EQ(vb::pixelsToTwips(3), 45);

  constexpr vb::Color c = vb::rgb(46, 160, 67);
  // Red is in the lowest byte: 46, 160 and 67 are 0x2E, 0xA0 and 0x43, read from right to left.
  // Checking at compile time also requires rgb to stay constexpr.
  static_assert(c == 0x0043A02Eu);
  EXPECT_EQ(vb::toQColor(c), QColor(46, 160, 67));
  EXPECT_EQ(vb::fromQColor(QColor(196, 57, 57)), vb::rgb(196, 57, 57));
  // The alpha of 10 is dropped and leaves no trace in the top byte.
  EXPECT_EQ(vb::fromQColor(QColor(1, 2, 3, 10)), 0x00030201u);
  EXPECT_TRUE(vb::isSystemColor(0x8000000Fu));
  EXPECT_EQ(vb::toQColor(0x8000000Fu), QGuiApplication::palette().color(QPalette::Button));
  EXPECT_TRUE(vb::toQColor(0x800000FFu).isValid());
}

TEST(Vb, ErrorsCarryStandardDescriptions) {
  const VbError e = vb::error(vb::kErrOverflow, QStringLiteral("EjecutarFTP"));
  EXPECT_EQ(e.number, 6);
  EXPECT_EQ(e.description, QStringLiteral("Overflow"));
  EXPECT_EQ(e.source, QStringLiteral("EjecutarFTP"));
  EXPECT_EQ(vb::errorDescription(13), QStringLiteral("Type mismatch"));
  // A number without a standard text must still yield some description.
  EXPECT_FALSE(vb::errorDescription(99999).isEmpty());
}
