/*
 * Turns dates, times and numbers into text, and text into dates and times, under one fixed set of
 * Spanish settings. For reading, parseDateTime splits the text at its first blank and hands the
 * pieces to parseDate and parseTime, which step through them with readNumber and refuse anything
 * left over. For writing by pattern, formatDateTime and formatNumber first separate literal text
 * from codes and only then print the value. No state is kept between calls, and the clock matters
 * only for a date given without a year.
 */
#include "platform/regional.h"

#include "platform/clock.h"

#include "platform/detail/decimal.h"

#include <array>
#include <cmath>

namespace plat::regional {
namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Stored as UTF-16 because of the accented names; the month names are plain ASCII and go through
// fromLatin1. Both tables start at 0, so callers subtract 1 after checking the range.
constexpr std::array<const char16_t*, 7> kWeekdays = {u"lunes",   u"martes", u"miércoles", u"jueves",
                                                      u"viernes", u"sábado", u"domingo"};

constexpr std::array<const char*, 12> kMonths = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                                 "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads up to `maxDigits` digits at *i; -1 when there is none.
int readNumber(QStringView s, qsizetype* i, int maxDigits, int* digitCount) {
  int v = 0, n = 0;
  // Stops at maxDigits even when more digits follow; the caller then finds a digit where it wants
  // a separator or the end, and refuses the text. Callers ask for at most four digits, so v can't
  // overflow.
  while (*i < s.size() && isDigit(s.at(*i)) && n < maxDigits) {
    v = v * 10 + (s.at(*i).unicode() - u'0');
    ++*i;
    ++n;
  }
  if (digitCount) *digitCount = n;
  return n == 0 ? -1 : v;
}

bool isDateSep(QChar c) { return c == u'/' || c == u'-' || c == u'.'; }

// "d/m[/y]" (or "y/m/d" when the first number has three or four digits)
// filling the whole of s.
std::optional<QDate> parseDate(QStringView s) {
  qsizetype i = 0;
  int firstDigits = 0;
  const int first = readNumber(s, &i, 4, &firstDigits);
  if (first < 0 || i >= s.size() || !isDateSep(s.at(i))) return std::nullopt;
  // Remembered because the second separator must equal the first: "5/3-2024" is refused.
  const QChar sep = s.at(i++);
  const int m = readNumber(s, &i, 2, nullptr);
  if (m < 0) return std::nullopt;
  // The count of digits picks the order of the fields, not the value: "0099/1/1" is read as year
  // first and then refused because 99 is below 100.
  if (firstDigits >= 3) {
    if (i >= s.size() || s.at(i) != sep || first < 100) return std::nullopt;
    ++i;
    const int d = readNumber(s, &i, 2, nullptr);
    if (d < 0 || i != s.size()) return std::nullopt;
    const QDate date(first, m, d);
    if (!date.isValid()) return std::nullopt;
    return date;
  }
  const int d = first;
  // Stands only when the text ends after the month. "29/02" is therefore accepted or refused
  // according to whether the clock's year is a leap year.
  int y = now().date().year();
  if (i < s.size()) {
    if (s.at(i) != sep) return std::nullopt;
    ++i;
    int yDigits = 0;
    y = readNumber(s, &i, 4, &yDigits);
    if (y < 0) return std::nullopt;
    // Again the digits typed decide: "29" gives 2029 and "30" gives 1930, while "0029" has four
    // digits, gets no century and is refused by the next test.
    if (yDigits <= 2) y += (y < 30) ? 2000 : 1900;
    else if (y < 100) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // readNumber checks no ranges, so month 0 or 13 and days such as 31/02 are caught only by the
  // validity test on the finished date.
  const QDate date(y, m, d);
  if (!date.isValid()) return std::nullopt;
  return date;
}

// "h:n[:s]" filling the whole of s.
std::optional<QTime> parseTime(QStringView s) {
  qsizetype i = 0;
  const int h = readNumber(s, &i, 2, nullptr);
  if (h < 0 || i >= s.size() || s.at(i) != u':') return std::nullopt;
  ++i;
  const int n = readNumber(s, &i, 2, nullptr);
  if (n < 0) return std::nullopt;
  int sec = 0;
  if (i < s.size()) {
    if (s.at(i) != u':') return std::nullopt;
    ++i;
    sec = readNumber(s, &i, 2, nullptr);
    if (sec < 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  // QTime sets the ranges: "24:00" and "7:60" are refused, while "7:5" is read as 07:05:00.
  const QTime t(h, n, sec);
  if (!t.isValid()) return std::nullopt;
  return t;
}

// None is never produced by the tokenizer; formatDateTime uses it for "no date-time token on this
// side".
enum class Tok { None, Day, Month, Year, Hour, Minute, Second, Literal };

struct Token {
  Tok kind = Tok::Literal;
  int width = 0;    // letters in the token
  QString literal;  // for Tok::Literal
};

// A run of one letter, in either case, becomes one token with the run's length: "yyyy-mm" gives
// Year 4, the literal "-" and Month 2. An "m" is always a Month here, since telling minutes apart
// needs the neighbouring tokens, which formatDateTime looks at afterwards.
QList<Token> tokenizeDatePattern(QStringView p) {
  QList<Token> out;
  qsizetype i = 0;
  while (i < p.size()) {
    const QChar c = p.at(i);
    const QChar lc = c.toLower();
    if (c == u'"') {
      const qsizetype end = p.indexOf(u'"', i + 1);
      // A quote that is never closed makes the rest of the pattern literal.
      const qsizetype stop = end < 0 ? p.size() : end;
      out.append({Tok::Literal, 0, p.mid(i + 1, stop - i - 1).toString()});
      i = end < 0 ? p.size() : end + 1;
      continue;
    }
    // A backslash at the very end prints nothing; i then steps past the end, which the loop's "<"
    // test allows for.
    if (c == u'\\') {
      if (i + 1 < p.size()) out.append({Tok::Literal, 0, QString(p.at(i + 1))});
      i += 2;
      continue;
    }
    Tok kind = Tok::Literal;
    switch (lc.unicode()) {
      case u'd': kind = Tok::Day; break;
      case u'm': kind = Tok::Month; break;
      case u'y': kind = Tok::Year; break;
      case u'h': kind = Tok::Hour; break;
      case u'n': kind = Tok::Minute; break;
      case u's': kind = Tok::Second; break;
      default: break;
    }
    if (kind == Tok::Literal) {
      QString lit(c);
      if (c == u'/') lit = QString(kDateSeparator);
      if (c == u':') lit = QString(kTimeSeparator);
      out.append({Tok::Literal, 0, lit});
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < p.size() && p.at(j).toLower() == lc) ++j;
    out.append({kind, static_cast<int>(j - i), {}});
    i = j;
  }
  return out;
}

QString fromBytes(const QByteArray& b) { return QString::fromLatin1(b); }

// Takes bare digits without a sign. A separator goes in where the digits still to come are a
// multiple of three: "1234567" gets one at i = 1 (6 left) and i = 4 (3 left), giving "1,234,567".
// The i > 0 test keeps "123" from starting with a comma.
QString groupDigits(const QString& digits) {
  QString out;
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.append(kGroupSeparator);
    out.append(digits.at(i));
  }
  return out;
}

bool isPlaceholder(QChar c) { return c == u'0' || c == u'#'; }

}  // namespace

QString shortDate(QDate date) {
  if (!date.isValid()) return {};
  return twoDigits(date.day()) + kDateSeparator + twoDigits(date.month()) + kDateSeparator +
         QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString longTime(QTime time) {
  if (!time.isValid()) return {};
  return twoDigits(time.hour()) + kTimeSeparator + twoDigits(time.minute()) + kTimeSeparator + twoDigits(time.second());
}

QString shortTime(QTime time) {
  if (!time.isValid()) return {};
  return twoDigits(time.hour()) + kTimeSeparator + twoDigits(time.minute());
}

QDate zeroDate() { return QDate(1899, 12, 30); }

QString generalDate(const QDateTime& value) {
  if (!value.isValid()) return {};
  const QDate d = value.date();
  const QTime t = value.time();
  // Must come before the midnight test: the zero date at midnight prints as "00:00:00", not as a
  // date.
  if (d == zeroDate()) return longTime(t);
  if (t == QTime(0, 0)) return shortDate(d);
  return shortDate(d) + u' ' + longTime(t);
}

QString weekdayName(int dayOfWeek) {
  if (dayOfWeek < 1 || dayOfWeek > 7) return {};
  return QString::fromUtf16(kWeekdays[static_cast<size_t>(dayOfWeek - 1)]);
}

QString weekdayKey(int dayOfWeek) { return upperWithoutAccents(weekdayName(dayOfWeek)); }

QString monthName(int month) {
  if (month < 1 || month > 12) return {};
  return QString::fromLatin1(kMonths[static_cast<size_t>(month - 1)]);
}

// Accented capitals may map to small letters because toUpper raises everything at the end. Letters
// not listed keep their marks, so "ñ" becomes "Ñ".
QString upperWithoutAccents(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    switch (c.unicode()) {
      case u'á':
      case u'Á': c = u'a'; break;
      case u'é':
      case u'É': c = u'e'; break;
      case u'í':
      case u'Í': c = u'i'; break;
      case u'ó':
      case u'Ó': c = u'o'; break;
      case u'ú':
      case u'Ú': c = u'u'; break;
      default: break;
    }
  }
  return out.toUpper();
}

std::optional<QDateTime> parseDateTime(QStringView text) {
  const QStringView s = text.trimmed();
  if (s.isEmpty()) return std::nullopt;
  // The date has to come first: "07:15 05/03/2024" is refused because its left piece is no date.
  // Further blanks before the time are trimmed away below.
  const qsizetype blank = s.indexOf(u' ');
  if (blank >= 0) {
    const auto d = parseDate(s.left(blank));
    const auto t = parseTime(s.mid(blank).trimmed());
    if (!d || !t) return std::nullopt;
    return QDateTime(*d, *t);
  }
  // The order of these two tries doesn't matter, as a time needs ":" after its first number and a
  // date needs "/", "-" or ".".
  if (const auto t = parseTime(s)) return QDateTime(zeroDate(), *t);
  if (const auto d = parseDate(s)) return QDateTime(*d, QTime(0, 0));
  return std::nullopt;
}

bool isDate(QStringView text) { return parseDateTime(text).has_value(); }

QString formatDateTime(const QDateTime& value, QStringView pattern) {
  QList<Token> toks = tokenizeDatePattern(pattern);
  // "m"/"mm" is the minute when the nearest date-time token before it is an
  // hour, or the nearest one after it is a second.
  for (qsizetype k = 0; k < toks.size(); ++k) {
    // Three or more letters ask for a month name and are never minutes. In "dd/mm/yy hh:mm" the
    // first "mm" stands between a day and a year and stays a month; the second follows an hour and
    // changes. Kinds change in place from left to right, so in "h:m:m" the last "m" sees a minute
    // before it and stays a month.
    if (toks[k].kind != Tok::Month || toks[k].width > 2) continue;
    Tok prev = Tok::None, next = Tok::None;
    for (qsizetype b = k - 1; b >= 0; --b)
      if (toks[b].kind != Tok::Literal) {
        prev = toks[b].kind;
        break;
      }
    for (qsizetype a = k + 1; a < toks.size(); ++a)
      if (toks[a].kind != Tok::Literal) {
        next = toks[a].kind;
        break;
      }
    if (prev == Tok::Hour || next == Tok::Second) toks[k].kind = Tok::Minute;
  }
  const QDate d = value.date();
  const QTime t = value.time();
  QString out;
  auto num = [&](int v, int width) { out += width >= 2 ? twoDigits(v) : QString::number(v); };
  for (const Token& tok : toks) {
    switch (tok.kind) {
      case Tok::Literal: out += tok.literal; break;
      case Tok::Day:
        if (tok.width >= 4) out += weekdayName(d.dayOfWeek());
        else if (tok.width == 3) out += weekdayName(d.dayOfWeek()).left(3);
        else num(d.day(), tok.width);
        break;
      case Tok::Month:
        if (tok.width >= 4) out += monthName(d.month());
        else if (tok.width == 3) out += monthName(d.month()).left(3);
        else num(d.month(), tok.width);
        break;
      case Tok::Year:
        // For 5 March 2024 "y" prints 65 (31 + 29 + 5), "yy" prints "24", and three or more
        // letters print "2024".
        if (tok.width == 1) out += QString::number(d.dayOfYear());
        else if (tok.width >= 3) out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
        else out += twoDigits(d.year() % 100);
        break;
      case Tok::Hour: num(t.hour(), tok.width); break;
      case Tok::Minute: num(t.minute(), tok.width); break;
      case Tok::Second: num(t.second(), tok.width); break;
      case Tok::None: break;
    }
  }
  return out;
}

// Drops the quoting marks, finds the span from the first to the last placeholder, counts the
// digits wanted on each side of the point, rounds, then pads and joins. With 1234.5 and
// "#,##0.00", minInt is 1, minFrac and maxFrac are 2, and the result is "1,234.50".
QString formatNumber(double value, QStringView pattern) {
  if (pattern.compare(u"Fixed", Qt::CaseInsensitive) == 0) return formatNumber(value, u"0.00");
  if (pattern.compare(u"Standard", Qt::CaseInsensitive) == 0) return formatNumber(value, u"#,##0.00");
  if (pattern.compare(u"General Number", Qt::CaseInsensitive) == 0 || pattern.isEmpty()) return numberToText(value);

  // Literal text: double-quoted runs and characters after "\" print as they
  // stand and are never placeholders.
  QString chars;
  // Runs parallel to chars, so the two must always be appended to together; isCode relies on it to
  // tell a quoted "0" from a placeholder.
  QList<bool> literal;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern.at(i);
    if (c == u'"') {
      qsizetype j = i + 1;
      for (; j < pattern.size() && pattern.at(j) != u'"'; ++j) {
        chars.append(pattern.at(j));
        literal.append(true);
      }
      // j rests on the closing quote, or past the end when there is none, and the loop's own ++i
      // moves on from there.
      i = j;
    } else if (c == u'\\') {
      if (i + 1 < pattern.size()) {
        chars.append(pattern.at(++i));
        literal.append(true);
      }
    } else {
      chars.append(c);
      literal.append(false);
    }
  }
  auto isCode = [&](qsizetype i, QChar what) { return !literal[i] && chars.at(i) == what; };
  auto isHolder = [&](qsizetype i) { return isCode(i, u'0') || isCode(i, u'#'); };

  qsizetype first = -1, last = -1;
  for (qsizetype i = 0; i < chars.size(); ++i)
    if (isHolder(i)) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) return chars;  // no placeholder: the literal text
  // A point right after the last placeholder still belongs to the number.
  if (last + 1 < chars.size() && isCode(last + 1, u'.')) ++last;
  // ... and so does one right before the first ("#.00" starts with "#").
  if (first > 0 && isCode(first - 1, u'.')) --first;
  const QString prefix = chars.left(first);
  const QString suffix = chars.mid(last + 1);
  // The number part: placeholders, the point and grouping commas; literal
  // characters inside it are dropped.
  QString body;
  for (qsizetype i = first; i <= last; ++i)
    if (isHolder(i) || isCode(i, u'.') || isCode(i, u',')) body.append(chars.at(i));

  const qsizetype point = body.indexOf(u'.');
  // Both parts are views into body, which must not change while they are in use.
  const QStringView intPat = point < 0 ? QStringView(body) : QStringView(body).left(point);
  const QStringView fracPat = point < 0 ? QStringView() : QStringView(body).mid(point + 1);
  int minInt = 0, minFrac = 0, maxFrac = 0;
  bool group = false;
  for (QChar c : intPat) {
    if (c == u'0') ++minInt;
    if (c == u',') group = true;
  }
  for (QChar c : fracPat) {
    // Commas and further points after the first one add no decimal places.
    if (!isPlaceholder(c)) continue;
    ++maxFrac;
    // The position of the last "0", not the number of zeros: "0.0#" gives minFrac 1 and maxFrac 2,
    // and "0.#0" gives 2 and 2.
    if (c == u'0') minFrac = maxFrac;
  }

  // Rounding goes by the decimal digits and not the binary value: 1.005 is stored slightly low,
  // yet prints as "1.01" under "0.00".
  const detail::Decimal dec = detail::roundDecimals(detail::toDecimal(value, 15), maxFrac);
  QByteArray ip, fp;
  detail::splitDigits(dec, maxFrac, &ip, &fp);
  while (fp.size() > minFrac && fp.endsWith('0')) fp.chop(1);
  QString intText = fromBytes(ip);
  while (intText.size() < minInt) intText.prepend(u'0');
  // Grouping follows the zero padding, so added zeros are grouped too: 12 under "0,000" becomes
  // "0012" and then "0,012".
  if (group) intText = groupDigits(intText);

  QString out;
  // dec is already rounded, so -0.004 under "0.00" prints "0.00". The sign goes before the prefix:
  // -5 under "$0" prints "-$5".
  if (dec.negative && !dec.isZero()) out += u'-';
  out += prefix;
  out += intText;
  if (point >= 0) out += kDecimalSeparator;
  out += fromBytes(fp);
  out += suffix;
  return out;
}

QString numberToText(double value) {
  return fromBytes(detail::generalText(value, static_cast<char>(kDecimalSeparator.unicode()), true));
}

QString numberToSqlText(double value) { return fromBytes(detail::generalText(value, '.', true)); }

QString currencyToSqlText(qint64 tenThousandths) {
  const bool negative = tenThousandths < 0;
  // In unsigned arithmetic the most negative value has a magnitude too.
  const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(tenThousandths)
                                                : static_cast<unsigned long long>(tenThousandths);
  QString text = QString::number(magnitude / 10000ULL);
  // The padding to four digits keeps the place value: 500 leaves "0500", which is trimmed to "05"
  // and gives "0.05". For -12500 the parts are 1 and "2500", giving "-1.25"; for 20000 all four
  // zeros go and the text is "2", without a point.
  QString decimals = QStringLiteral("%1").arg(magnitude % 10000ULL, 4, 10, QLatin1Char('0'));
  while (decimals.endsWith(QLatin1Char('0'))) decimals.chop(1);
  if (!decimals.isEmpty()) text += QLatin1Char('.') + decimals;
  return negative ? QLatin1Char('-') + text : text;
}

}  // namespace plat::regional
