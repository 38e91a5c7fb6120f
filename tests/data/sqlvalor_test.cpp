/*
 * Checks how SQLValue turns a QVariant into SQL text, with the type mark choosing the form: a
 * quote gives a quoted literal, "@" a number, and the other marks tried leave the text bare. Each
 * row also goes through SQLValue2, which must give the same answer.
 */
#include "data/sqltexto.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

using namespace data;

TEST(SQLValue, Tabla) {
  // A variant holding nullptr is a database null, unlike an unset QVariant: under the quote mark
  // they give NULL and ''.
  const QVariant nulo = QVariant::fromValue(nullptr);
  struct Caso {
    QVariant valor;
    QString tipo;
    const char* esperado;
  };
  // A tie goes to the even digit, so .34565 ends in .3456 but .34575 in .3458. Under "@" both null
  // and blank text become 0.
  const Caso casos[] = {
      {QString("O'Brien"), "'", "'O''Brien'"},
      {QString("abc"), "'", "'abc'"},
      {12, "'", "'12'"},
      {1234.5, "'", "'1234.5'"},
      {QDate(2024, 2, 1), "'", "'01/02/2024'"},
      {QDateTime(QDate(2024, 2, 1), QTime(13, 4, 5)), "'", "'01/02/2024 13:04:05'"},
      {true, "'", "'True'"},
      {nulo, "'", "NULL"},
      {QVariant(), "'", "''"},  // never assigned
      {1234.5, "@", "1234.5"},
      {QString("1234,5"), "@", "1234.5"},
      {QString(" 12.34567 "), "@", "12.3457"},
      {nulo, "@", "0"},
      {QString("   "), "@", "0"},
      {-3, "@", "-3"},
      // Currency's whole range, digit for digit, four decimals rounded half to even.
      {QString("922337203685477.5807"), "@", "922337203685477.5807"},
      {QString("-922337203685477.5808"), "@", "-922337203685477.5808"},
      {QString("100000000000.0001"), "@", "100000000000.0001"},
      {QString("123456789012.34565"), "@", "123456789012.3456"},
      {QString("123456789012.34575"), "@", "123456789012.3458"},
      {QString("0.00005"), "@", "0"},
      {QString("0.000051"), "@", "0.0001"},
      {QString("-0,5"), "@", "-0.5"},
      {Q_INT64_C(922337203685477), "@", "922337203685477"},
      {100000000000.0001, "@", "100000000000.0001"},
      {0.00016, "@", "0.0002"},
      // Beyond currency's range only the double's digits remain.
      {QString("922337203685478"), "@", "922337203685478"},
      {Q_INT64_C(1000000000000000), "@", "1E+15"},
      {5, "", "5"},
      {QString("a'b"), "x", "a'b"},
      {nulo, "", "NULL"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(SQLValue(c.valor, c.tipo), QString::fromUtf8(c.esperado)) << c.esperado;
    EXPECT_EQ(SQLValue2(c.valor, c.tipo), QString::fromUtf8(c.esperado)) << c.esperado;
  }
  // Without a mark the quoted form is used.
  EXPECT_EQ(SQLValue(QString("x")), "'x'");
}
