#pragma once
// The regional settings the suite runs under, fixed in the program so that
// nothing depends on LANG or LC_*: Spanish names, day-first dates
// ("dd/MM/yyyy"), 24-hour times ("HH:mm:ss"), "/" and ":" as separators, "."
// as the decimal separator and "," as the digit-grouping separator.
//
// Where the suite's code says "the system's short date format", "long time
// format", "general date format", "the regional decimal separator" or asks
// for a weekday or month name, these functions give the answer.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

namespace plat::regional {

inline constexpr QChar kDateSeparator = u'/';
inline constexpr QChar kTimeSeparator = u':';
inline constexpr QChar kDecimalSeparator = u'.';
inline constexpr QChar kGroupSeparator = u',';

// Short date "dd/MM/yyyy": "05/03/2024". Invalid values give "" here and
// in the three functions below.
QString shortDate(QDate date);
// Long time "HH:mm:ss": "07:15:02".
QString longTime(QTime time);
// Short time "HH:mm": "07:15".
QString shortTime(QTime time);
// General date, as a date-and-time value turns into text: short date, a
// blank and long time; only the short date when the time is exactly
// midnight; only the long time when the date is the zero date 30/12/1899
// (a time without a date).
QString generalDate(const QDateTime& value);

// The zero date of the language's date values, which time-only values carry.
QDate zeroDate();

// Weekday names as the Spanish settings give them, lower case with accents:
// "lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo".
// dayOfWeek is Qt's: 1 = Monday .. 7 = Sunday; anything else gives "".
QString weekdayName(int dayOfWeek);
// The same name in upper case without accents, as the suite compares and
// uses it in file names: "LUNES" .. "MIERCOLES" .. "SABADO", "DOMINGO".
QString weekdayKey(int dayOfWeek);
inline QString weekdayKey(QDate date) { return weekdayKey(date.dayOfWeek()); }

// Month names as the Spanish settings give them, lower case: "enero" ..
// "diciembre". month 1..12; anything else gives "".
QString monthName(int month);

// Upper case without the accents of á é í ó ú (any case), as the suite
// normalises names: "Miércoles " -> "MIERCOLES " (no trimming).
QString upperWithoutAccents(const QString& text);

// Reads a date and/or time as the language's date conversion does under
// day-first settings. Accepted, with blanks around: a date "d/m/y" (also
// with "-" or "." between the numbers), "d/m" in the current year, or
// "y/m/d" when the first number has four digits; a time "h:n" or "h:n:s"
// (24-hour); or a date, blanks and a time. One- and two-digit years fall in
// 1930..2029; years of three or four digits are taken as written and must be
// 100 or more. A text with only a time gets the zero date; one with only a
// date gets midnight. Anything else, an empty text or an impossible date
// ("31/02/2024", "25:00") is nullopt. Month names and month-first reading
// are not accepted.
std::optional<QDateTime> parseDateTime(QStringView text);
// True when parseDateTime reads it (the language's IsDate).
bool isDate(QStringView text);

// The language's Format of a date-and-time value with a user pattern. Tokens,
// without regard to case: d dd (day), ddd dddd (weekday name, short and
// full), m mm (month, or minutes right after an hour token or right before
// a seconds token, with only separators and literals between), mmm mmmm
// (month name, short and full), y (day of the year), yy yyyy, h hh
// (24-hour), n nn (minutes), s ss. "/" and ":" print the regional
// separators; text in double quotes and a character after "\" print as
// they stand; any other character prints itself.
// Examples: "yyyy-mm-dd hh:nn:ss", "dd/mm/yy hh:mm", "yyyymmdd", "hh:nn".
QString formatDateTime(const QDateTime& value, QStringView pattern);
inline QString formatDate(QDate date, QStringView pattern) { return formatDateTime(QDateTime(date, QTime(0, 0)), pattern); }

// The language's Format of a number with a user pattern of digit
// placeholders: "0" (a digit, zero-padded), "#" (a digit when there is one),
// one "." (the decimal separator; printed even when no decimals follow, as
// the language does: Format(1, "#.##") is "1."), and "," in the integer part
// (digit grouping by threes). Characters before the first placeholder and
// after the last print as they stand, double-quoted text and a character
// after "\" without their marks. Rounds half away from zero on the
// value's 15 significant digits; a value that rounds to zero prints without
// a sign. Sections separated by ";" are not supported. Named formats:
// "Fixed" (as "0.00"), "Standard" (as "#,##0.00"), "General Number"
// (numberToText).
// Examples: "0.00", "0.000", "00", "###,##0.00", "########0.00".
QString formatNumber(double value, QStringView pattern);

// A number as the language turns it into text (CStr): up to 15 significant
// digits, the regional decimal separator, no grouping, "0" before the point
// of a value between -1 and 1 ("0.5", "-0.25"), exponent form from 1E+15 up
// and below 1E-04 ("1E+15", "1.5E-05").
QString numberToText(double value);

// The same with "." always, whatever the regional separator, for numbers
// placed in SQL text.
QString numberToSqlText(double value);

// A currency value (a count of ten-thousandths) as SQL text, exactly: its
// whole part in full, "." and the decimals it has (at most four, trailing
// zeros dropped), no grouping, no exponent.
QString currencyToSqlText(qint64 tenThousandths);

}  // namespace plat::regional
