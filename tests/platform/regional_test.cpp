/*
 * Checks that the texts for dates, times and numbers do not depend on the locale of the process,
 * and that date texts are read by fixed rules. ForeignLocale switches the C locale, Qt's default
 * and the environment variables to German, and the first test builds its texts while one is alive.
 * The later tests run in the ambient locale and walk tables of inputs against the expected text or
 * value. Names are Spanish, dates are written day first and the decimal separator is a point.
 */
#include "platform/regional.h"
#include "support/entorno.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>

using namespace plat;
using namespace plat::regional;

namespace {

// Points the process at foreign regional settings while it lives, so a result
// that leaked from the environment shows.
class ForeignLocale {
 public:
  // A null locale only asks setlocale for the current name, so the old values are taken before the
  // body changes anything. Qt keeps its default locale apart from the C one, hence two switches.
  ForeignLocale()
      : oldC_(std::setlocale(LC_ALL, nullptr)),
        old_(QLocale()),
        entorno_{{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "de_DE.UTF-8"}} {
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // may be missing; the variables still differ
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  }
  // The C locale is set back by name, so the result does not depend on the variables, which
  // entorno_ holds until this body has ended.
  ~ForeignLocale() {
    std::setlocale(LC_ALL, oldC_.constData());
    QLocale::setDefault(old_);
  }

 private:
  // A copy, since a later setlocale call may overwrite the string that the earlier one returned.
  QByteArray oldC_;
  QLocale old_;
  testsupport::ScopedEnvs entorno_;
};

}  // namespace

TEST(Regional, NamesIndependentOfEnvironment) {
  ForeignLocale foreign;
  const char* keys[] = {"LUNES", "MARTES", "MIERCOLES", "JUEVES", "VIERNES", "SABADO", "DOMINGO"};
  const char16_t* names[] = {u"lunes", u"martes", u"miércoles", u"jueves", u"viernes", u"sábado", u"domingo"};
  // Days count from 1 for Monday to 7 for Sunday, as in QDate::dayOfWeek, while the arrays start
  // at 0. Keys drop the accents that names keep.
  for (int d = 1; d <= 7; ++d) {
    EXPECT_EQ(weekdayKey(d), QString::fromLatin1(keys[d - 1]));
    EXPECT_EQ(weekdayName(d), QString::fromUtf16(names[d - 1]));
  }
  EXPECT_EQ(weekdayKey(QDate(2024, 3, 6)), QStringLiteral("MIERCOLES"));  // a Wednesday
  EXPECT_EQ(weekdayKey(QDate(2024, 3, 10)), QStringLiteral("DOMINGO"));
  // One below the valid days, as 13 below is one above the valid months: the answer is empty, not
  // a wrapped name.
  EXPECT_EQ(weekdayName(0), QString());
  EXPECT_EQ(monthName(3), QStringLiteral("marzo"));
  EXPECT_EQ(monthName(12), QStringLiteral("diciembre"));
  EXPECT_EQ(monthName(13), QString());
  EXPECT_EQ(upperWithoutAccents(QStringLiteral(" Sábado ÉxÍtÓÚ")), QStringLiteral(" SABADO EXITOU"));

  EXPECT_EQ(shortDate(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
  // German rules would give 1234,5 here.
  EXPECT_EQ(numberToText(1234.5), QStringLiteral("1234.5"));
  EXPECT_EQ(formatNumber(1536.0 / 1024, u"0.00"), QStringLiteral("1.50"));
}

TEST(Regional, DateAndTimeTexts) {
  const QDateTime t(QDate(2024, 3, 5), QTime(7, 15, 2));
  EXPECT_EQ(longTime(t.time()), QStringLiteral("07:15:02"));
  EXPECT_EQ(shortTime(t.time()), QStringLiteral("07:15"));
  EXPECT_EQ(generalDate(t), QStringLiteral("05/03/2024 07:15:02"));
  // Midnight drops the time from the text, and zeroDate() on the next line drops the date.
  EXPECT_EQ(generalDate(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QStringLiteral("05/03/2024"));
  EXPECT_EQ(generalDate(QDateTime(zeroDate(), QTime(9, 5))), QStringLiteral("09:05:00"));
}

TEST(Regional, FormatDateTimeTable) {
  // Day, month, hour, minute and second all differ, so a field taken for another shows in the
  // text.
  const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9));
  struct Case {
    const char16_t* pattern;
    const char* text;
  };
  // "mm" is the month unless it follows the hours or precedes the seconds: "hh:mm" gives minute
  // 08, "mm-dd-yyyy" month 03. A backslash makes the next character literal, so \hh is an "h" and
  // then hour 7. "y" is the day of the year: 31 + 29 + 5 = 65.
  const Case cases[] = {
      {u"yyyy-mm-dd hh:nn:ss", "2024-03-05 07:08:09"},
      {u"dd/mm/yy hh:mm", "05/03/24 07:08"},
      {u"dd/mm/yy", "05/03/24"},
      {u"hh:mm", "07:08"},
      {u"mm-dd-yyyy", "03-05-2024"},
      {u"dd/MM/YYYY", "05/03/2024"},
      {u"yyyymmdd", "20240305"},
      {u"ddmmyyyyhhnnss", "05032024070809"},
      {u"d/m/yy h:n:s", "5/3/24 7:8:9"},
      {u"mm:ss", "08:09"},
      {u"dddd d \"de\" mmmm", "martes 5 de marzo"},
      {u"ddd mmm", "mar mar"},
      {u"\\hh", "h7"},
      {u"y", "65"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatDateTime(t, c.pattern), QString::fromUtf8(c.text)) << QString::fromUtf16(c.pattern).toStdString();
  EXPECT_EQ(formatDate(QDate(1999, 12, 31), u"dd/mm/yy"), QStringLiteral("31/12/99"));
}

TEST(Regional, ParseDateTimeTable) {
  struct Case {
    const char* text;
    QDateTime value;  // invalid: not a date
  };
  // The date that a text with only a time gets.
  const QDate z = zeroDate();
  // Two-digit years turn at 30: 29 is 2029 and 30 is 1930. A four-digit first number means year,
  // month, day. Mixed separators, three-digit years, trailing characters and a number alone are
  // refused.
  const Case cases[] = {
      {"05/03/2024", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
      {" 5/3/2024 ", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
      {"01/3/2025", QDateTime(QDate(2025, 3, 1), QTime(0, 0))},
      {"5-3-24", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
      {"5.3.30", QDateTime(QDate(1930, 3, 5), QTime(0, 0))},
      {"5/3/29", QDateTime(QDate(2029, 3, 5), QTime(0, 0))},
      {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
      {"05/03/2024 07:15:02", QDateTime(QDate(2024, 3, 5), QTime(7, 15, 2))},
      {"05/03/2024   7:15", QDateTime(QDate(2024, 3, 5), QTime(7, 15))},
      {"9:5", QDateTime(z, QTime(9, 5))},
      {"23:59:59", QDateTime(z, QTime(23, 59, 59))},
      {"31/02/2024", {}},
      {"13/13/2024", {}},
      {"25:00", {}},
      {"5/3-2024", {}},
      {"", {}},
      {"abc", {}},
      {"5/3/2024x", {}},
      {"12", {}},
      {"1/1/099", {}},
  };
  for (const auto& c : cases) {
    const auto v = parseDateTime(QString::fromLatin1(c.text));
    if (c.value.isValid()) {
      // Stops the test before the next line dereferences an empty optional.
      ASSERT_TRUE(v.has_value()) << c.text;
      EXPECT_EQ(*v, c.value) << c.text;
    } else {
      EXPECT_FALSE(v.has_value()) << c.text;
      EXPECT_FALSE(isDate(QString::fromLatin1(c.text))) << c.text;
    }
  }
  // "d/m" reads in the current year.
  EXPECT_EQ(parseDateTime(u"05/03")->date(), QDate(QDate::currentDate().year(), 3, 5));
}

TEST(Regional, FormatNumberTable) {
  struct Case {
    double value;
    const char16_t* pattern;
    const char* text;
  };
  // "0" forces a digit and "#" does not, so 0.5 with "#.##" is ".5", and 1 keeps its point as
  // "1.". Rounding can carry into a new digit (999.995 gives 1000.00), and a negative that rounds
  // to zero loses its sign. 0.125 is exact in binary, so it is a true half.
  const Case cases[] = {
      {1.5, u"0.00", "1.50"},
      {0.125, u"0.00", "0.13"},  // half away from zero
      {1.005, u"0.00", "1.01"},  // on 15 significant digits, not the binary value
      {-2.5, u"0", "-3"},
      {-0.001, u"0.00", "0.00"},
      {5, u"00", "05"},
      {123, u"00", "123"},
      {1234567.891, u"###,##0.00", "1,234,567.89"},
      {0.5, u"###,##0.00", "0.50"},
      {12.3456, u"########0.00", "12.35"},
      {1.23456, u"0.000", "1.235"},
      {0.5, u"#.##", ".5"},
      {1, u"#.##", "1."},
      {1.5, u"0.0#", "1.5"},
      {1.567, u"0.0#", "1.57"},
      {1.5, u"0.00 \"GB\"", "1.50 GB"},
      {7, u"\\#0", "#7"},
      {2, u"\"0\"0", "02"},
      {6.02, u"Fixed", "6.02"},
      {10, u"Fixed", "10.00"},
      {1234.5, u"Standard", "1,234.50"},
      {0.1, u"General Number", "0.1"},
      {999.995, u"0.00", "1000.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatNumber(c.value, c.pattern), QString::fromLatin1(c.text))
        << c.value << " " << QString::fromUtf16(c.pattern).toStdString();
}

TEST(Regional, NumberToText) {
  EXPECT_EQ(numberToText(0.5), QStringLiteral("0.5"));
  EXPECT_EQ(numberToText(-0.25), QStringLiteral("-0.25"));
  EXPECT_EQ(numberToText(1023), QStringLiteral("1023"));
  // Large and small values turn to an exponent with a sign and at least two digits.
  EXPECT_EQ(numberToText(1e15), QStringLiteral("1E+15"));
  EXPECT_EQ(numberToText(0.000015), QStringLiteral("1.5E-05"));
  EXPECT_EQ(numberToSqlText(1234.5), QStringLiteral("1234.5"));
  EXPECT_EQ(numberToSqlText(0), QStringLiteral("0"));
}
