// DATEADD and ISDATE read a text as CAST(text AS datetime) does: under SET
// DATEFORMAT dmy or ydm a year-first text gives day before month, while the
// unseparated form and ISO 8601 with its T never change; a date already
// held as one keeps its day and month.
#include "standins/sqlserver/engine.h"

#include "support/embedded_fixture.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

using sqlsrv::BatchResult;

namespace {

class DateOrder : public testsupport::EmbeddedDb {
 protected:
  void SetUp() override { open(QStringLiteral("FECHAS")); }

  // The first cell as text, or "Msg <n>" for the first error.
  QString shown(const QString& batch) {
    const BatchResult r = s_->execute(QStringLiteral("SET NOCOUNT ON ") + batch);
    if (!r.errors.isEmpty()) return QStringLiteral("Msg %1").arg(r.errors.first().number);
    if (r.resultSets.isEmpty() || r.resultSets.last().rows.isEmpty()) return QStringLiteral("<no row>");
    const QVariant v = r.resultSets.last().rows.first().first();
    if (v.isNull()) return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
  }
};

TEST_F(DateOrder, DateaddAndIsdateReadTextAsCastToDatetimeDoes) {
  struct Case {
    const char* order;
    const char* expr;
    const char* shown;
  };
  const Case cases[] = {
      {"ymd", "DATEADD(day, 1, '2024-02-03')", "2024-02-04 00:00:00.000"},
      {"mdy", "DATEADD(day, 1, '2024-02-03')", "2024-02-04 00:00:00.000"},
      {"dmy", "DATEADD(day, 1, '2024-02-03')", "2024-03-03 00:00:00.000"},
      {"dmy", "DATEADD(month, 1, '2024/02/03 10:30')", "2024-04-02 10:30:00.000"},
      {"dmy", "DATEADD(day, 1, '2024-02-13')", "Msg 242"},
      {"dmy", "DATEADD(day, 1, '20240203')", "2024-02-04 00:00:00.000"},
      {"dmy", "DATEADD(day, 1, '2024-02-03T10:00:00')", "2024-02-04 10:00:00.000"},
      {"dmy", "DATEADD(day, 1, '03/02/2024')", "2024-02-04 00:00:00.000"},
      {"mdy", "DATEADD(day, 1, '03/02/2024')", "2024-03-03 00:00:00.000"},
      {"dmy", "DATEADD(day, 1, CAST('2024-02-03' AS date))", "2024-02-04"},
      {"dmy", "DATEADD(day, 1, D) FROM (SELECT CAST('20240203' AS datetime) AS D) x", "2024-02-04 00:00:00.000"},
      {"dmy", "DATEADD(day, 1, @t)", "2024-03-03 00:00:00.000"},
      {"ymd", "ISDATE('2024-13-02')", "0"},
      {"mdy", "ISDATE('2024-13-02')", "0"},
      {"dmy", "ISDATE('2024-13-02')", "1"},
      {"dmy", "ISDATE('2024-02-13')", "0"},
      {"ymd", "ISDATE('2024-02-13')", "1"},
      {"dmy", "ISDATE('20241302')", "0"},
      {"dmy", "ISDATE('2024-02-13T00:00:00')", "1"},
      {"dmy", "ISDATE('13/02/2024')", "1"},
      {"mdy", "ISDATE('13/02/2024')", "0"},
      {"dmy", "ISDATE(@t)", "1"},
      {"dmy", "ISDATE('no date')", "0"},
      {"dmy", "ISDATE(NULL)", "0"},
      // A date held as one is no text to read again.
      {"dmy", "ISDATE(CAST('20240213' AS datetime))", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + ": " + c.expr);
    const QString batch = QStringLiteral("SET DATEFORMAT %1 DECLARE @t varchar(20) = '2024-02-03' SELECT %2")
                              .arg(QLatin1String(c.order), QLatin1String(c.expr));
    EXPECT_EQ(shown(batch), QString::fromLatin1(c.shown));
    // ISDATE says 1 exactly when the cast gives a date.
    if (QByteArray(c.expr).startsWith("ISDATE(")) {
      const QString arg = QString::fromLatin1(c.expr).mid(7).chopped(1);
      const QString cast = shown(
          QStringLiteral("SET DATEFORMAT %1 DECLARE @t varchar(20) = '2024-02-03' SELECT CAST(%2 AS datetime)")
              .arg(QLatin1String(c.order), arg));
      const bool isDate = !cast.startsWith(QLatin1String("Msg ")) && cast != QLatin1String("NULL");
      EXPECT_EQ(isDate, QLatin1String(c.shown) == QLatin1String("1")) << cast.toStdString();
    }
  }
}

// Unseparated digits are year, month, day in any order setting (eight or
// six digits, the six with a two-digit year) or a year alone (four). ISDATE
// takes its argument as a text: a whole number as its digits.
TEST_F(DateOrder, UnseparatedDigitsAndWholeNumbers) {
  const struct {
    const char* expr;
    const char* shown;
  } cases[] = {
      {"ISDATE(20240213)", "1"},
      {"ISDATE(20241302)", "0"},
      {"ISDATE(2024)", "1"},
      {"ISDATE(CAST(20240213 AS bigint))", "1"},
      {"ISDATE(1.5)", "0"},
      {"ISDATE(-20240213)", "0"},
      {"CAST('2024' AS datetime)", "2024-01-01 00:00:00.000"},
      {"CAST('240213' AS datetime)", "2024-02-13 00:00:00.000"},
      {"CAST('991231 10:30' AS datetime)", "1999-12-31 10:30:00.000"},
      {"CAST('24021' AS datetime)", "Msg 241"},
      {"CAST('241302' AS datetime)", "Msg 242"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(shown(QStringLiteral("SET DATEFORMAT dmy SELECT %1").arg(QLatin1String(c.expr))),
              QString::fromLatin1(c.shown));
  }
}

}  // namespace
