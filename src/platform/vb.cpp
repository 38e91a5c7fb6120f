/*
 * Text, number and colour helpers in which the conversions from text build on one another. Two
 * scanners, decimalPrefix and radixPrefix, report how many characters form a number; val accepts
 * whatever prefix they find, while toNumber demands that it cover the whole trimmed text.
 * isNumeric, toBool and the text forms of toInt16 and toInt32 then rest on toNumber. Letter case
 * follows two separate rules: ucase and indexOfCp1252Text share ucaseChar, the other comparisons
 * use Qt's case-insensitive matching. Nothing here keeps state between calls, though toQColor
 * reads the application's current palette.
 */
#include "platform/vb.h"

#include "platform/detail/decimal.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace plat::vb {

// ---- errors ---------------------------------------------------------------

QString errorDescription(long number) {
  // Number 0 has no entry, so it too gets the default text; test VbError::isError before showing a
  // description.
  switch (number) {
    case 3: return QStringLiteral("Return without GoSub");
    case 5: return QStringLiteral("Invalid procedure call or argument");
    case 6: return QStringLiteral("Overflow");
    case 7: return QStringLiteral("Out of memory");
    case 9: return QStringLiteral("Subscript out of range");
    case 11: return QStringLiteral("Division by zero");
    case 13: return QStringLiteral("Type mismatch");
    case 52: return QStringLiteral("Bad file name or number");
    case 53: return QStringLiteral("File not found");
    case 54: return QStringLiteral("Bad file mode");
    case 55: return QStringLiteral("File already open");
    case 57: return QStringLiteral("Device I/O error");
    case 58: return QStringLiteral("File already exists");
    case 61: return QStringLiteral("Disk full");
    case 62: return QStringLiteral("Input past end of file");
    case 67: return QStringLiteral("Too many files");
    case 68: return QStringLiteral("Device unavailable");
    case 70: return QStringLiteral("Permission denied");
    case 71: return QStringLiteral("Disk not ready");
    case 75: return QStringLiteral("Path/File access error");
    case 76: return QStringLiteral("Path not found");
    case 91: return QStringLiteral("Object variable or With block variable not set");
    case 94: return QStringLiteral("Invalid use of Null");
    default: return QStringLiteral("Application-defined or object-defined error");
  }
}

VbError error(long number, const QString& source) { return VbError{number, errorDescription(number), source}; }

// ---- text -----------------------------------------------------------------

QString ltrim(const QString& text) {
  // Only U+0020 is tested, so a leading tab stops the scan and stays in the result.
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == u' ') ++i;
  return text.mid(i);
}

QString rtrim(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1) == u' ') --n;
  return text.left(n);
}

namespace {

// One code unit in, one out, which keeps ucase the same length as its input and lets
// indexOfCp1252Text compare position by position.
char16_t ucaseChar(char16_t u) {
  // Capitals lie 0x20 below their small letters: à (0xE0) becomes À (0xC0). 0xF7 is left out
  // because ÷ would turn into × (0xD7), and ß (0xDF) lies below the range.
  if ((u >= u'a' && u <= u'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return char16_t(u - 0x20);
  switch (u) {
    case 0x0161: return 0x0160;  // š -> Š
    case 0x0153: return 0x0152;  // œ -> Œ
    case 0x017E: return 0x017D;  // ž -> Ž
    case 0x00FF: return 0x0178;  // ÿ -> Ÿ
    default: return u;
  }
}

}  // namespace

QString ucase(const QString& text) {
  QString result = text;
  // Iterating the non-const copy detaches it, so the caller's string is untouched.
  for (QChar& c : result) c = QChar(ucaseChar(c.unicode()));
  return result;
}

qsizetype indexOfCp1252Text(QStringView haystack, QStringView needle, qsizetype from) {
  if (needle.isEmpty() || from < 0) return -1;
  // The sizes are signed, so a needle longer than the rest of the haystack simply gives no
  // iteration.
  for (qsizetype i = from; i + needle.size() <= haystack.size(); ++i) {
    qsizetype k = 0;
    while (k < needle.size() && ucaseChar(haystack.at(i + k).unicode()) == ucaseChar(needle.at(k).unicode())) ++k;
    if (k == needle.size()) return i;
  }
  return -1;
}

QString trim(const QString& text) { return ltrim(rtrim(text)); }

// Qt folds case over all of Unicode here, so the result can differ from a ucaseChar match for
// characters beyond the code page.
bool textEquals(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

int textCompare(QStringView a, QStringView b) {
  const int c = a.compare(b, Qt::CaseInsensitive);
  // Reduces Qt's result, whose size is unspecified, to exactly -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int inStr(int start, QStringView haystack, QStringView needle, Qt::CaseSensitivity cs) {
  // One past the end is still a valid start: in "abc" an empty needle at 4 gives 4, while 5 gives
  // 0.
  if (start < 1 || start > haystack.size() + 1) return 0;
  if (needle.isEmpty()) return start;
  const qsizetype at = haystack.indexOf(needle, start - 1, cs);
  return at < 0 ? 0 : static_cast<int>(at + 1);
}

int inStrText(QStringView haystack, QStringView needle) { return inStr(1, haystack, needle, Qt::CaseInsensitive); }

// ---- numbers --------------------------------------------------------------

namespace {

// ASCII digits only. QChar::isDigit also accepts digits of other scripts, which decimalValue could
// not carry through Latin-1.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int hexValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// Value of digits in base 8 or 16 with the language's sizing: values that
// fit 16 bits are a signed 16-bit number, those that fit 32 bits a signed
// 32-bit number; larger values stay unsigned.
double radixValue(QStringView digits, int base) {
  // The value is built twice: exactly in v for the sizes that wrap to signed, and as a double in
  // big for anything larger.
  double big = 0;
  quint64 v = 0;
  bool overflow = false;
  for (QChar c : digits) {
    const int d = hexValue(c);
    big = big * base + d;
    if (!overflow) {
      // Beyond this bound another hexadecimal digit could pass 64 bits. Without the flag, "&H1"
      // followed by sixteen zeros would wrap v to 0 and be returned as 0. In base 8 the test fires
      // earlier than needed, which does no harm because such values are far above 32 bits and use
      // big anyway.
      if (v > (std::numeric_limits<quint64>::max() >> 4)) overflow = true;
      v = v * static_cast<quint64>(base) + static_cast<quint64>(d);
    }
  }
  if (overflow || v > 0xFFFFFFFFull) return big;
  // The value decides the size, not the number of digits: "&H8000" and "&H00008000" both give
  // -32768, "&H10000" falls through to 32 bits and "&HFFFFFFFF" gives -1.
  if (v <= 0xFFFF) return static_cast<qint16>(static_cast<quint16>(v));
  return static_cast<qint32>(static_cast<quint32>(v));
}

// Counts the digits from i that are valid in the base. For "&O78" that is 1, so val reads 7 and
// toNumber rejects the text.
qsizetype radixDigits(QStringView s, qsizetype i, int base) {
  qsizetype j = i;
  while (j < s.size()) {
    const int d = hexValue(s.at(j));
    if (d < 0 || d >= base) break;
    ++j;
  }
  return j - i;
}

// Length of the decimal number at the start of `s` (sign, digits, one point,
// exponent), 0 when there is none. *mantissaDigits counts digits read.
qsizetype decimalPrefix(QStringView s, bool allowSign, int* mantissaDigits) {
  qsizetype i = 0;
  int digits = 0;
  if (allowSign && i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) ++i;
  while (i < s.size() && isDigit(s.at(i))) ++i, ++digits;
  if (i < s.size() && s.at(i) == u'.') {
    ++i;
    while (i < s.size() && isDigit(s.at(i))) ++i, ++digits;
  }
  *mantissaDigits = digits;
  // A lone sign or point is no number, but ".5" and "5." are.
  if (digits == 0) return 0;
  if (i < s.size()) {
    const QChar e = s.at(i);
    if (e == u'e' || e == u'E' || e == u'd' || e == u'D') {
      // The exponent is tried on a separate index and taken only if it has a digit. "12e+"
      // therefore has length 2: val gives 12, and toNumber, seeing a shorter length than the text,
      // gives nullopt.
      qsizetype j = i + 1;
      if (j < s.size() && (s.at(j) == u'+' || s.at(j) == u'-')) ++j;
      const qsizetype k = j;
      while (j < s.size() && isDigit(s.at(j))) ++j;
      if (j > k) i = j;
    }
  }
  return i;
}

// The value of a prefix found by decimalPrefix ("D" read as "E"), without
// regard to the C library's locale. Past the range of a double: infinity
// when the magnitude is too large, zero when too small.
double decimalValue(QStringView s) {
  QByteArray ascii = s.toLatin1();
  for (char& c : ascii)
    if (c == 'd' || c == 'D') c = 'e';
  const char* b = ascii.constData();
  const char* e = b + ascii.size();
  const bool negative = *b == '-';
  // from_chars accepts a leading minus but no plus, so the sign is taken off here and put back at
  // the end.
  if (*b == '+' || *b == '-') ++b;
  double v = 0;
  const auto r = std::from_chars(b, e, v, std::chars_format::general);
  // from_chars leaves v unchanged here and does not say whether the number was too large or too
  // small, so the decimal magnitude has to tell.
  if (r.ec == std::errc::result_out_of_range) {
    // Decimal magnitude: digits before the point (leading zeros left out),
    // or minus the zeros after it, plus the exponent.
    long mag = 0;
    const char* p = b;
    while (p < e && *p == '0') ++p;
    long intDigits = 0;
    while (p < e && *p >= '0' && *p <= '9') ++p, ++intDigits;
    if (p < e && *p == '.') {
      ++p;
      // Zeros after the point lower the magnitude only when no significant digit precedes it. For
      // "0.001e400" that is -2, and with the exponent 398, so infinity; "1e-400" gives 1 - 400 =
      // -399, so zero.
      if (intDigits == 0)
        while (p < e && *p == '0') ++p, --mag;
      while (p < e && *p >= '0' && *p <= '9') ++p;
    }
    mag += intDigits;
    if (p < e && *p == 'e') {
      const long exp10 = std::strtol(p + 1, nullptr, 10);  // saturates on huge exponents
      // The clamp keeps the sum from overflowing when strtol has saturated, and still leaves the
      // exponent's sign in control.
      mag += std::clamp(exp10, -100000L, 100000L);
    }
    v = mag > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -v : v;
}

// "&H..." / "&O..." at the start of s: the number of characters consumed and
// the value, or 0 when s does not start with such a prefix and digits.
qsizetype radixPrefix(QStringView s, double* value) {
  // The shortest valid form has three characters, such as "&H1".
  if (s.size() < 3 || s.at(0) != u'&') return 0;
  const QChar kind = s.at(1).toUpper();
  const int base = kind == u'H' ? 16 : (kind == u'O' ? 8 : 0);
  if (base == 0) return 0;
  const qsizetype n = radixDigits(s, 2, base);
  if (n == 0) return 0;
  *value = radixValue(s.mid(2, n), base);
  return 2 + n;
}

}  // namespace

double val(QStringView text) {
  QString s;
  s.reserve(text.size());
  // Blanks are dropped before scanning, so "1 2" reads as 12, whereas toNumber rejects it.
  for (QChar c : text)
    if (c != u' ' && c != u'\t' && c != u'\n') s.append(c);
  const QStringView v(s);
  double radix = 0;
  // A text starting with & is never retried as decimal: a bad prefix such as "&Z1" gives 0.
  if (v.startsWith(u'&')) return radixPrefix(v, &radix) ? radix : 0.0;
  int digits = 0;
  const qsizetype n = decimalPrefix(v, true, &digits);
  if (n == 0) return 0.0;
  return decimalValue(v.left(n));
}

double roundHalfEven(double value) {
  // Infinity and NaN pass through unchanged, and the integer conversions reject them afterwards.
  if (!std::isfinite(value)) return value;
  const double lo = std::floor(value);
  const double diff = value - lo;  // exact for doubles
  if (diff < 0.5) return lo;
  if (diff > 0.5) return lo + 1.0;
  // An exact half goes to the even neighbour. For -2.5, lo is -3 and fmod gives -1, so the result
  // is -2; for 2.5, lo is 2 and stays.
  return std::fmod(lo, 2.0) == 0.0 ? lo : lo + 1.0;
}

std::optional<qint16> toInt16(double value) {
  const double r = roundHalfEven(value);
  // The range is tested after rounding: 32767.5 rounds to 32768 and fails, while -32768.5 rounds
  // to -32768 and fits. Casting an out-of-range double would be undefined behaviour.
  if (!std::isfinite(r) || r < -32768.0 || r > 32767.0) return std::nullopt;
  return static_cast<qint16>(r);
}

std::optional<qint32> toInt32(double value) {
  const double r = roundHalfEven(value);
  if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<qint32>(r);
}

std::optional<double> toNumber(QStringView text) {
  qsizetype a = 0, b = text.size();
  while (a < b && (text.at(a) == u' ' || text.at(a) == u'\t')) ++a;
  while (b > a && (text.at(b - 1) == u' ' || text.at(b - 1) == u'\t')) --b;
  const QStringView s = text.mid(a, b - a);
  if (s.isEmpty()) return std::nullopt;
  double radix = 0;
  if (s.startsWith(u'&')) {
    // A failed prefix returns 0, which cannot equal the size because s holds at least the &.
    if (radixPrefix(s, &radix) == s.size()) return radix;
    return std::nullopt;
  }
  int digits = 0;
  if (decimalPrefix(s, true, &digits) != s.size()) return std::nullopt;
  const double v = decimalValue(s);
  // Infinity means the magnitude was too large; one too small has become zero and is accepted.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

bool isNumeric(QStringView text) { return toNumber(text).has_value(); }

std::optional<qint16> toInt16(QStringView text, long* errorNumber) {
  const auto n = toNumber(text);
  if (!n) {
    if (errorNumber) *errorNumber = kErrTypeMismatch;
    return std::nullopt;
  }
  const auto r = toInt16(*n);
  // *errorNumber is written only on failure, so a caller that reuses the variable must rely on the
  // returned optional.
  if (!r && errorNumber) *errorNumber = kErrOverflow;
  return r;
}

std::optional<qint32> toInt32(QStringView text, long* errorNumber) {
  const auto n = toNumber(text);
  if (!n) {
    if (errorNumber) *errorNumber = kErrTypeMismatch;
    return std::nullopt;
  }
  const auto r = toInt32(*n);
  if (!r && errorNumber) *errorNumber = kErrOverflow;
  return r;
}

std::optional<bool> toBool(QStringView text) {
  const QStringView t = text.trimmed();
  if (t.compare(u"true", Qt::CaseInsensitive) == 0 || t.compare(u"verdadero", Qt::CaseInsensitive) == 0) return true;
  if (t.compare(u"false", Qt::CaseInsensitive) == 0 || t.compare(u"falso", Qt::CaseInsensitive) == 0) return false;
  // Numbers are tried after the words, so "0", "0.0" and "&H0" are false and "-1" is true.
  if (const auto n = toNumber(t)) return *n != 0.0;
  return std::nullopt;
}

QString str(double value) {
  const QByteArray t = detail::generalText(value, '.', false);
  // The blank holds the place of the sign, so it is added only when the text has no minus.
  return t.startsWith('-') ? QString::fromLatin1(t) : QLatin1Char(' ') + QString::fromLatin1(t);
}

// ---- screen units and colours ----------------------------------------------

int twipsToPixels(int twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); }

int pixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

QColor toQColor(Color c) {
  if (!isSystemColor(c)) return QColor(redOf(c), greenOf(c), blueOf(c));
  using R = QPalette::ColorRole;
  // Windows system colour indexes 0..24 and the palette role that plays
  // their part here.
  static constexpr std::array<R, 25> kRoles = {R::Button,
                                               R::Window,
                                               R::Highlight,
                                               R::Mid,
                                               R::Window,
                                               R::Base,
                                               R::Shadow,
                                               R::WindowText,
                                               R::Text,
                                               R::HighlightedText,
                                               R::Window,
                                               R::Window,
                                               R::Dark,
                                               R::Highlight,
                                               R::HighlightedText,
                                               R::Button,
                                               R::Dark,
                                               R::PlaceholderText,
                                               R::ButtonText,
                                               R::WindowText,
                                               R::Light,
                                               R::Shadow,
                                               R::Midlight,
                                               R::ToolTipText,
                                               R::ToolTipBase};
  // Only the low 24 bits select the role: 0x8000000F gives 15, the button role.
  const quint32 index = c & 0x00FFFFFFu;
  // Fetched on each call, so a changed palette takes effect with the next colour.
  const QPalette pal = QGuiApplication::palette();
  if (index >= kRoles.size()) return pal.color(QPalette::Window);
  return pal.color(kRoles[index]);
}

Color fromQColor(const QColor& c) {
  const QColor rgbColor = c.toRgb();
  // rgb masks each part to 8 bits, so the high bit stays clear and the result is never mistaken
  // for a system colour.
  return rgb(rgbColor.red(), rgbColor.green(), rgbColor.blue());
}

}  // namespace plat::vb
