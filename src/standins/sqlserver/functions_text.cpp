// The T-SQL string functions of the embedded server: lengths, cuts,
// searches, replacements and the character and number texts, as SQL Server
// gives them (NULL in, NULL out).
#include "standins/sqlserver/functions_util.h"

#include "platform/cp1252.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace sqlsrv::detail {

using namespace fnutil;

namespace {

// Counts UTF-16 units after dropping trailing spaces, so 'ab  ' gives 2 and a text of spaces alone
// gives 0. Leading spaces count.
void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  // Latin-1 turns each byte into exactly one character, so the length of a binary value is its
  // byte count, less any trailing 0x20 bytes.
  QString s = sqlite3_value_type(argv[0]) == SQLITE_BLOB ? QString::fromLatin1(argValue(argv[0]).toByteArray())
                                                         : argText(argv[0]);
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1) == u' ') --n;
  sqlite3_result_int64(ctx, n);
}

// The size follows from the storage class SQLite reports for the value, as no declared column type
// reaches this function. Just the optional second argument tells the two kinds of text apart.
void fnDataLength(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  const int t = sqlite3_value_type(argv[0]);
  if (t == SQLITE_BLOB) {
    sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
    return;
  }
  if (t == SQLITE_INTEGER) {
    const qint64 v = sqlite3_value_int64(argv[0]);
    // Integers have one storage class in SQLite, so the width comes from the value: 2147483647
    // gives 4, 2147483648 gives 8.
    sqlite3_result_int64(ctx, (v >= -2147483648LL && v <= 2147483647LL) ? 4 : 8);
    return;
  }
  if (t == SQLITE_FLOAT) {
    sqlite3_result_int64(ctx, 8);
    return;
  }
  // With a nonzero flag each UTF-16 unit counts two bytes, otherwise the text is measured as
  // converted to code page 1252: 'abc' gives 6 or 3. A missing flag means the second.
  const bool unicode = argc > 1 && sqlite3_value_int(argv[1]) != 0;
  const QString s = argText(argv[0]);
  sqlite3_result_int64(ctx, unicode ? 2 * s.size() : plat::toCp1252(s).size());
}

// Each character to its own upper or lower case, one for one: the text
// keeps its length (UPPER('straße') is 'STRAßE').
QString simpleCase(const QString& in, bool upper) {
  QString out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    char32_t c = in.at(i).unicode();
    // A surrogate pair has to be joined into one code point before the case mapping, since neither
    // half has a case of its own. The extra step of i then skips the low half.
    if (QChar::isHighSurrogate(c) && i + 1 < in.size() && in.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(in.at(i).unicode(), in.at(i + 1).unicode());
      ++i;
    }
    // The QChar functions map one code point to one code point. QString::toUpper would apply the
    // full mapping and turn 'ß' into 'SS', which changes the length.
    const char32_t m = upper ? QChar::toUpper(c) : QChar::toLower(c);
    out += QString::fromUcs4(&m, 1);
  }
  return out;
}

void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  resultText(ctx, simpleCase(argText(argv[0]), true));
}

void fnLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  resultText(ctx, simpleCase(argText(argv[0]), false));
}

// Works on a half-open, zero-based range that is cut to the value at both ends, for bytes and
// characters alike. A negative length raises error 537 from inside the guarded lambda, as a C++
// exception must not unwind through SQLite's C frames.
void fnSubstring(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) {
      sqlite3_result_null(ctx);
      return;
    }
    const qint64 start = sqlite3_value_int64(argv[1]);
    const qint64 len = sqlite3_value_int64(argv[2]);
    if (len < 0) throw makeError(537, QStringLiteral("Invalid length parameter passed to the LEFT or SUBSTRING function."));
    // The end is worked out before a negative start is raised to 0, so positions ahead of the text
    // use up part of the length: start -1 and length 4 on 'abcdef' give from -2 and to 2, hence
    // 'ab'.
    qint64 from = start - 1, to = 0;  // [from, to)
    // A huge length meaning "to the end" may overflow the sum. The end then becomes the largest
    // qint64, and the qMin below brings it down to the real size.
    if (__builtin_add_overflow(from, len, &to)) to = std::numeric_limits<qint64>::max();
    if (from < 0) from = 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
      const QByteArray b = argValue(argv[0]).toByteArray();
      to = qMin<qint64>(to, b.size());
      // A start past the end gives an empty value, not NULL: on 3 bytes, start 5 and length 2 make
      // from 4 and to 3.
      resultValue(ctx, from >= to ? QByteArray() : b.mid(from, to - from));
      return;
    }
    const QString s = argText(argv[0]);
    to = qMin<qint64>(to, s.size());
    resultText(ctx, from >= to ? QString() : s.mid(from, to - from));
  });
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (isNull(argv[0]) || isNull(argv[1])) {
      sqlite3_result_null(ctx);
      return;
    }
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) throw makeError(537, QStringLiteral("Invalid length parameter passed to the LEFT or SUBSTRING function."));
    // A count beyond the length returns the whole text.
    resultText(ctx, argText(argv[0]).left(n));
  });
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (isNull(argv[0]) || isNull(argv[1])) {
      sqlite3_result_null(ctx);
      return;
    }
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) throw makeError(536, QStringLiteral("Invalid length parameter passed to the RIGHT function."));
    resultText(ctx, argText(argv[0]).right(n));
  });
}

void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  const QString needle = argText(argv[0]);
  const QString hay = argText(argv[1]);
  // A missing or NULL start means 1, and so does a start below 1; NULL in either of the first two
  // arguments gives NULL instead.
  qint64 start = argc > 2 && !isNull(argv[2]) ? sqlite3_value_int64(argv[2]) : 1;
  if (start < 1) start = 1;
  // indexOf would find an empty needle at the start position, so this case is answered with 0
  // beforehand.
  if (needle.isEmpty()) {
    sqlite3_result_int64(ctx, 0);
    return;
  }
  // The search is zero-based and the result one-based, counted from the beginning of the text and
  // not from start: 'b' in 'abcb' from 3 searches from index 2, finds 3 and returns 4. Not found,
  // -1, becomes 0.
  const qsizetype at = hay.indexOf(needle, start - 1, Qt::CaseInsensitive);
  sqlite3_result_int64(ctx, at < 0 ? 0 : at + 1);
}

void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) {
    sqlite3_result_null(ctx);
    return;
  }
  QString s = argText(argv[0]);
  const QString from = argText(argv[1]);
  // QString::replace would match an empty pattern between all characters, so the text goes back
  // unchanged.
  if (from.isEmpty()) {
    resultText(ctx, s);
    return;
  }
  // Matching ignores case, while the replacement goes in as written: 'Abab' with 'AB' replaced by
  // 'x' gives 'xx'.
  s.replace(from, argText(argv[2]), Qt::CaseInsensitive);
  resultText(ctx, s);
}

void fnReplicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) {
    sqlite3_result_null(ctx);
    return;
  }
  const qint64 n = sqlite3_value_int64(argv[1]);
  const QString s = argText(argv[0]);
  if (n < 0) {
    sqlite3_result_null(ctx);
    return;
  }
  // Compared by division: a huge count times the length would wrap around.
  if (!s.isEmpty() && n > 8000 * 4 / s.size()) {
    // Integer division keeps whole copies only: for 'abc', 8000 / 3 is 2666 copies, 7998
    // characters.
    resultText(ctx, s.repeated(qMax<qint64>(0, 8000 / qMax<qsizetype>(1, s.size()))));
    return;
  }
  resultText(ctx, s.repeated(n));
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  const qint64 n = std::clamp<qint64>(sqlite3_value_int64(argv[0]), 0, 8000);
  resultText(ctx, QString(n, u' '));
}

void fnReverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  QString s = argText(argv[0]);
  std::reverse(s.begin(), s.end());
  resultText(ctx, s);
}

// Cuts len characters out at the one-based start and puts the fourth argument there: 'abcdef', 2,
// 3, 'xy' gives 'axyef'. The start must lie on an existing character, so an empty text always
// gives NULL.
void fnStuff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) {
    sqlite3_result_null(ctx);
    return;
  }
  QString s = argText(argv[0]);
  const qint64 start = sqlite3_value_int64(argv[1]);
  const qint64 len = sqlite3_value_int64(argv[2]);
  if (start < 1 || start > s.size() || len < 0) {
    sqlite3_result_null(ctx);
    return;
  }
  // A NULL replacement only deletes, unlike NULL in the other arguments. A length running past the
  // end is cut off by QString::replace.
  s.replace(start - 1, len, isNull(argv[3]) ? QString() : argText(argv[3]));
  resultText(ctx, s);
}

void fnStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  const double v = sqlite3_value_double(argv[0]);
  // The width defaults to 10 and the decimals to 0.
  const int len = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
  const int dec = argc > 2 ? qBound(0, sqlite3_value_int(argv[2]), 16) : 0;
  QString s = QString::number(v, 'f', dec);
  // A number that does not fit is shown as asterisks across the width, not cut to wrong digits:
  // 1234 in width 3 gives '***', while 123.456 in width 6 with one decimal gives ' 123.5'.
  if (s.size() > len) s = QString(len, u'*');
  resultText(ctx, s.rightJustified(len, u' '));
}

// NULL arguments are skipped, so the result is never NULL; with nothing but NULLs it is an empty
// text.
void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  QString s;
  for (int i = 0; i < argc; ++i)
    if (!isNull(argv[i])) s += valueText(argValue(argv[i]));
  resultText(ctx, s);
}

void fnChar(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  const qint64 n = sqlite3_value_int64(argv[0]);
  if (n < 0 || n > 255) {
    sqlite3_result_null(ctx);
    return;
  }
  // The number is a code page 1252 byte, not a Unicode code point: 128 gives '€'.
  resultText(ctx, plat::fromCp1252(QByteArray(1, static_cast<char>(n))));
}

void fnAscii(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  // Only the first character is converted, and an empty text leaves no byte to report, which gives
  // NULL.
  const QByteArray b = plat::toCp1252(argText(argv[0]).left(1));
  if (b.isEmpty()) {
    sqlite3_result_null(ctx);
    return;
  }
  // Where char is signed, bytes from 128 up would come out negative without the cast.
  sqlite3_result_int(ctx, static_cast<unsigned char>(b.at(0)));
}

void fnQuoteName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_null(ctx);
    return;
  }
  const QString q = argc > 1 ? argText(argv[1]) : QStringLiteral("[");
  QString s = argText(argv[0]);
  if (q == QLatin1String("'")) {
    resultText(ctx, u'\'' + s.replace(u'\'', QStringLiteral("''")) + u'\'');
  } else if (q == QLatin1String("\"")) {
    resultText(ctx, u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"');
  } else {
    // Only the closing bracket is doubled, as it alone could end the name early: 'a]b' becomes
    // '[a]]b]'.
    resultText(ctx, u'[' + s.replace(u']', QStringLiteral("]]")) + u']');
  }
}

// NULL gives 0 here, not NULL.
void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  if (isNumberValue(argv[0])) {
    sqlite3_result_int(ctx, 1);
    return;
  }
  // Whatever converts to some number type, money included: a sign or a
  // currency sign alone, thousands separators, a point alone, an exponent
  // after digits.
  static const QRegularExpression re(
      QStringLiteral("^[+-]?[$\u20ac\u00a3\u00a5]?[+-]?([0-9,]*)(\\.[0-9]*)?(?:[eEdD][+-]?[0-9]+)?$"));
  const QString t = argText(argv[0]).trimmed();
  const QRegularExpressionMatch m = re.match(t);
  // Every part of the pattern is optional, so it matches an empty text too, which has to be ruled
  // out separately.
  bool numeric = !t.isEmpty() && m.hasMatch();
  // An exponent needs digits before it.
  const bool exponent = t.contains(u'e', Qt::CaseInsensitive) || t.contains(u'd', Qt::CaseInsensitive);
  // The pattern allows the letters e and d in the exponent only, so finding one in a matching text
  // means there is an exponent. '1e5' captures '1' and passes; '.e5' captures just the point and
  // fails.
  if (numeric && exponent) {
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    numeric = digit.match(m.captured(1) + m.captured(2)).hasMatch();
  }
  sqlite3_result_int(ctx, numeric ? 1 : 0);
}

// ISDATE(text[, reading]): 1 when the text converts to a date read that way
// (the translator passes the reading of datetime for a text).
void fnIsDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The session supplies the date format by which the text is read, so the same text can give
  // different answers under different settings.
  SessionImpl* s = sessionOf(ctx);
  if (isNull(argv[0]) || isNumberValue(argv[0])) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const DateReading reading = argc > 1 && sqlite3_value_int(argv[1]) == static_cast<int>(DateReading::Datetime)
                                  ? DateReading::Datetime
                                  : DateReading::YearMonthDay;
  try {
    // The converted value is dropped: only whether the conversion throws an EngineError matters.
    toDateTimeText(argText(argv[0]), s->dateFormat(), -1, reading);
    sqlite3_result_int(ctx, 1);
  } catch (const EngineError&) {
    sqlite3_result_int(ctx, 0);
  }
}

void fnNewId(sqlite3_context* ctx, int, sqlite3_value**) {
  resultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

// SQLite picks a function by name and argument count, so optional arguments need one row per
// count. These counts are also what lets the functions read argv without checking, such as argv[3]
// in fnStuff; -1 accepts any number. The last field is false for the functions whose result does
// not follow from their arguments alone: isdate depends on the session, newid differs on each
// call.
const FnDef kTextFunctions[] = {
    {"tsql_len", 1, fnLen, true},
    {"tsql_datalength", 1, fnDataLength, true},
    {"tsql_datalength", 2, fnDataLength, true},
    {"tsql_upper", 1, fnUpper, true},
    {"tsql_lower", 1, fnLower, true},
    {"tsql_substring", 3, fnSubstring, true},
    {"tsql_left", 2, fnLeft, true},
    {"tsql_right", 2, fnRight, true},
    {"tsql_charindex", 2, fnCharIndex, true},
    {"tsql_charindex", 3, fnCharIndex, true},
    {"tsql_replace", 3, fnReplace, true},
    {"tsql_replicate", 2, fnReplicate, true},
    {"tsql_space", 1, fnSpace, true},
    {"tsql_reverse", 1, fnReverse, true},
    {"tsql_stuff", 4, fnStuff, true},
    {"tsql_str", 1, fnStr, true},
    {"tsql_str", 2, fnStr, true},
    {"tsql_str", 3, fnStr, true},
    {"tsql_concat", -1, fnConcat, true},
    {"tsql_char", 1, fnChar, true},
    {"tsql_ascii", 1, fnAscii, true},
    {"tsql_quotename", 1, fnQuoteName, true},
    {"tsql_quotename", 2, fnQuoteName, true},
    {"tsql_isnumeric", 1, fnIsNumeric, true},
    {"tsql_isdate", 1, fnIsDate, false},
    {"tsql_isdate", 2, fnIsDate, false},
    {"tsql_newid", 0, fnNewId, false},
};

}  // namespace

void registerTextFunctions(sqlite3* db, SessionImpl* session) { registerTable(db, session, kTextFunctions); }

}  // namespace sqlsrv::detail
