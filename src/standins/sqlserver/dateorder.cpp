// Which order the numbers of a written date are read in: SET DATEFORMAT,
// CONVERT's style, and the rule that datetime and smalldatetime let
// DATEFORMAT reorder even a year-first date ("2024-02-03" under dmy is
// 2 March), where date, datetime2 and the engine's own stored values never
// do.
#include "standins/sqlserver/internal.h"

namespace sqlsrv::detail {

DateReading dateReadingFor(const TypeSpec& to, Hint from) {
  // Only a text is read by the rules of datetime: a value already held as
  // a date (stored as ISO text) keeps its year, month and day.
  if (from != Hint::Text) return DateReading::YearMonthDay;
  const QString name = to.name.toLower();
  // A date of no declared type (GETDATE(), a date function's result) is a datetime.
  if (name.isEmpty() || name == QLatin1String("datetime") || name == QLatin1String("smalldatetime"))
    return DateReading::Datetime;
  return DateReading::YearMonthDay;
}

QString numericDateOrder(const QString& dateFormat, int style, bool yearFirst, DateReading reading) {
  const QString order = dateFormat.isEmpty() ? QStringLiteral("mdy") : dateFormat.toLower();
  if (yearFirst) {
    // A year-first date reads its day and month in DATEFORMAT's order only
    // as a datetime and with no style that names the order itself.
    const bool byDateFormat = reading == DateReading::Datetime && (style <= 0 || style == 100);
    return byDateFormat && order.indexOf(u'd') < order.indexOf(u'm') ? QStringLiteral("ydm") : QStringLiteral("ymd");
  }
  switch (style) {
    case 3:
    case 103:
    case 4:
    case 104:
    case 5:
    case 105: return QStringLiteral("dmy");
    case 1:
    case 101:
    case 10:
    case 110: return QStringLiteral("mdy");
    case 2:
    case 102:
    case 11:
    case 111: return QStringLiteral("ymd");
    default: return order;
  }
}

}  // namespace sqlsrv::detail
