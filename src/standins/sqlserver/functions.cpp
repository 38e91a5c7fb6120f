// The T-SQL functions and the default collation, registered on every
// connection of a session.
#define SQLITE_ENABLE_COLUMN_METADATA 1
#include <sqlite3.h>

#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/functions_util.h"
#include "standins/sqlserver/internal.h"
#include "standins/sqlserver/parser.h"
#include "standins/sqlserver/statement.h"

#include "platform/cp1252.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <optional>
#include <cmath>
#include <limits>

namespace sqlsrv::detail {

namespace {

// ---------------------------------------------------------------- helpers

using namespace fnutil;
QDateTime parseIso(const QString& iso) { return parseIsoDateTime(iso); }

// Brings an argument of whatever form SQLite holds it in to one date: it is first normalised to
// ISO text under the session's DATEFORMAT, then parsed. The date functions below test for NULL
// before they call this, so that NULL becomes their result and never reaches the parser.
QDateTime dateArg(SessionImpl* s, sqlite3_value* v) {
  const QVariant iso = toDateTimeText(argValue(v), s->dateFormat());
  return parseIso(iso.toString());
}

// ---------------------------------------------------------------- LIKE

struct PatItem {
  // The four kinds stand for %, _, a bracketed set and one plain character. Only Set uses chars,
  // ranges and negated, and only Lit uses ch, so an item is read by its kind first.
  enum Kind { Any, One, Set, Lit } kind = Lit;
  QString chars;  // Set: characters; ranges stored as pairs in `ranges`
  QList<QPair<QChar, QChar>> ranges;
  bool negated = false;
  QChar ch;
};

// Turns a LIKE pattern into items in one pass, so that matching a row needs no parsing.
// 'a[^b-d]%%_' becomes Lit a, a negated Set with the range b to d, one Any and a One. The value of
// escape counts only when hasEscape is set.
QList<PatItem> compilePattern(const QString& p, QChar escape, bool hasEscape) {
  QList<PatItem> items;
  for (qsizetype i = 0; i < p.size(); ++i) {
    const QChar c = p.at(i);
    PatItem it;
    // Tested before the wildcards, so that an escaped wildcard becomes a Lit: with escape '!',
    // '50!%' gives the literals 5, 0 and %. An escape character that ends the pattern has nothing
    // to escape and is read below like any other character.
    if (hasEscape && c == escape && i + 1 < p.size()) {
      it.kind = PatItem::Lit;
      it.ch = p.at(++i);
      items.append(it);
      continue;
    }
    if (c == u'%') {
      // A run of % matches just what one does, so a single Any is kept. An escaped % is a Lit and
      // is not merged here.
      if (!items.isEmpty() && items.last().kind == PatItem::Any) continue;
      it.kind = PatItem::Any;
    } else if (c == u'_') {
      it.kind = PatItem::One;
    } else if (c == u'[') {
      // The search starts two places on, so a ] right after the opening bracket is a member of the
      // set, not its end: in '[]]' the closing bracket is the last character and the set holds ].
      const qsizetype close = p.indexOf(u']', i + 2);
      if (close < 0) {
        it.kind = PatItem::Lit;
        it.ch = c;
      } else {
        it.kind = PatItem::Set;
        QString body = p.mid(i + 1, close - i - 1);
        // A ^ negates only when something follows it; in '[^]' it is itself the one member.
        if (body.startsWith(u'^') && body.size() > 1) {
          it.negated = true;
          body = body.mid(1);
        }
        for (qsizetype k = 0; k < body.size(); ++k) {
          // A range needs a character on both sides of the hyphen. 'a-c' is stored as the pair a,
          // c and the loop moves past all three; a hyphen that comes first or last, as in '-a' or
          // 'a-', is an ordinary member.
          if (k + 2 < body.size() && body.at(k + 1) == u'-') {
            it.ranges.append({body.at(k), body.at(k + 2)});
            k += 2;
          } else {
            it.chars += body.at(k);
          }
        }
        i = close;
      }
    } else {
      it.kind = PatItem::Lit;
      it.ch = c;
    }
    items.append(it);
  }
  return items;
}

// Tests one item against one character. likeMatch deals with Any before it asks here, because %
// may take none or many characters, which a yes or no for one character cannot express.
bool itemMatches(const PatItem& it, QChar c) {
  switch (it.kind) {
    case PatItem::One: return true;
    // Characters compare, and ranges run, in the collation's order: [a-c]
    // holds á, [m-o] holds ñ, and case never counts.
    case PatItem::Lit: return collateChars(it.ch, c) == 0;
    case PatItem::Set: {
      bool in = false;
      for (const QChar k : it.chars) in = in || collateChars(k, c) == 0;
      // Both ends belong to the range, and a range written backwards, such as [c-a], holds
      // nothing.
      for (const auto& r : it.ranges)
        if (collateChars(c, r.first) >= 0 && collateChars(c, r.second) <= 0) in = true;
      // Comparing with negated turns the answer round for [^...] and leaves it alone otherwise.
      return in != it.negated;
    }
    case PatItem::Any: return true;
  }
  return false;
}

// Matches from left to right and, on a mismatch, goes back to the last % only. Earlier ones need
// no second try, since whatever they could give up the last % can take. 'aab' against '%ab': a
// matches a, then b fails on the second a, so % takes the first a and the match starts again at
// the second, which succeeds.
bool likeMatch(const QString& textIn, const QList<PatItem>& pat) {
  // Trailing blanks of the text may be left out, as SQL Server pads: 'abc  '
  // LIKE 'abc' holds (and 'abc ' LIKE 'abc_' still does).
  qsizetype end = textIn.size();
  while (end > 0 && textIn.at(end - 1) == u' ') --end;
  // The shortened text has no trailing blanks left, so this call goes one level deep at most. If
  // it fails, the full text is still tried below.
  if (end < textIn.size() && likeMatch(textIn.left(end), pat)) return true;
  const QString& text = textIn;
  // starP is the place of the last % seen, or -1 while there is none; starT is where the text
  // after its share begins.
  qsizetype t = 0, p = 0, starP = -1, starT = -1;
  while (t < text.size()) {
    if (p < pat.size() && pat.at(p).kind == PatItem::Any) {
      starP = p++;
      starT = t;
    } else if (p < pat.size() && itemMatches(pat.at(p), text.at(t))) {
      ++p;
      ++t;
    } else if (starP >= 0) {
      // The last % takes one character more, and the items behind it are tried again from there.
      // starT only grows, so the loop ends.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat.at(p).kind == PatItem::Any) ++p;
  // The text is used up: what is left of the pattern may only be an Any, which matches nothing at
  // all. Other items left over mean no match.
  return p == pat.size();
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2]))) {
    sqlite3_result_null(ctx);
    return;
  }
  // A pattern written in the statement is compiled once for all rows (kept
  // by SQLite beside the constant argument); a pattern that changes from
  // row to row is compiled for each.
  const auto* kept = static_cast<const QList<PatItem>*>(sqlite3_get_auxdata(ctx, 1));
  if (argc > 2 && kept && !sqlite3_get_auxdata(ctx, 2)) kept = nullptr;  // the escape must be constant too
  // Filled only when no compiled pattern was kept. It owns the list until the list is handed to
  // SQLite at the end.
  QList<PatItem> fresh;
  if (!kept) {
    QString esc;
    if (argc > 2) esc = argText(argv[2]);
    // An empty ESCAPE text counts as no escape, and of a longer one only the first character is
    // used.
    fresh = compilePattern(argText(argv[1]), esc.isEmpty() ? QChar() : esc.at(0), !esc.isEmpty());
  }
  sqlite3_result_int(ctx, likeMatch(argText(argv[0]), kept ? *kept : fresh) ? 1 : 0);
  // The entry kept beside argument 2 is a mere marker: ctx serves as a pointer that is not null,
  // is never read and needs no destructor. Finding it on a later row shows that the escape is
  // constant, and so that the kept pattern still holds.
  if (!kept) {
    // After this call SQLite may drop the copy at once: it is not used here again.
    if (argc > 2) sqlite3_set_auxdata(ctx, 2, ctx, nullptr);
    // The list is moved to the heap and belongs to SQLite from here on, which frees it through the
    // function given. The match above must come first, because fresh is empty after the move.
    sqlite3_set_auxdata(ctx, 1, new QList<PatItem>(std::move(fresh)),
                        [](void* p) { delete static_cast<QList<PatItem>*>(p); });
  }
}

// ---------------------------------------------------------------- arithmetic and strings

EngineError bigintOverflow() {
  return makeError(8115, serverMessage(8115, QString(), {QStringLiteral("expression"), QStringLiteral("bigint")}));
}

// T-SQL's + both adds and joins, and the values decide which. With no number on either side the
// two are joined, so '5' + '3' is '53'; with a number on one side the other is read as a number,
// so '5' + 3 is 8. A NULL on either side gives NULL in both cases.
void fnAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (isNull(argv[0]) || isNull(argv[1])) {
      sqlite3_result_null(ctx);
      return;
    }
    const bool n0 = isNumberValue(argv[0]), n1 = isNumberValue(argv[1]);
    if (!n0 && !n1) {
      // Only two blobs are joined as bytes. A blob beside a text is joined as text by the lines
      // below.
      if (sqlite3_value_type(argv[0]) == SQLITE_BLOB && sqlite3_value_type(argv[1]) == SQLITE_BLOB) {
        resultValue(ctx, argValue(argv[0]).toByteArray() + argValue(argv[1]).toByteArray());
        return;
      }
      resultText(ctx, argText(argv[0]) + argText(argv[1]));
      return;
    }
    // Reads the side that may be text. A whole number goes through the int conversion, other
    // numeric text becomes a double, and text that is no number fails with 245. Blanks around it
    // do not matter.
    auto num = [](sqlite3_value* v) -> QVariant {
      if (isNumberValue(v)) return argValue(v);
      TypeSpec t;
      t.name = QStringLiteral("int");
      const QString text = argText(v).trimmed();
      bool ok = false;
      text.toLongLong(&ok);
      if (ok) return convertValue(text, t, -1, QString(), false);
      t.name = QStringLiteral("float");
      double d = text.toDouble(&ok);
      if (!ok)
        throw makeError(245, serverMessage(245, QString(), {QStringLiteral("varchar"), argText(v), QStringLiteral("int")}),
                        true);
      return d;
    };
    const QVariant a = num(argv[0]), b = num(argv[1]);
    // The sum stays an integer only when both sides are 64-bit integers, and it is then checked:
    // 9223372036854775807 + 1 fails with 8115. With a double on either side both are added as
    // doubles.
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
      qint64 sum = 0;
      if (__builtin_add_overflow(a.toLongLong(), b.toLongLong(), &sum)) throw bigintOverflow();
      sqlite3_result_int64(ctx, sum);
    } else {
      sqlite3_result_double(ctx, a.toDouble() + b.toDouble());
    }
  });
}

// Two integers give an integer cut off towards zero, as in T-SQL: 7 / 2 is 3 and -7 / 2 is -3.
// Anything else is divided as doubles. The choice goes by SQLite's storage type of each value, not
// by a declared type.
void fnDiv(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (isNull(argv[0]) || isNull(argv[1])) {
      sqlite3_result_null(ctx);
      return;
    }
    const QVariant a = argValue(argv[0]), b = argValue(argv[1]);
    // This has to come before the integer branch, where a zero divisor would trap the processor.
    // It also keeps the double branch from yielding infinity.
    if (b.toDouble() == 0) throw makeError(8134, serverMessage(8134, QString(), {}));
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
      // The one quotient that does not fit (and traps the processor).
      if (a.toLongLong() == std::numeric_limits<qint64>::min() && b.toLongLong() == -1) throw bigintOverflow();
      sqlite3_result_int64(ctx, a.toLongLong() / b.toLongLong());
    } else {
      sqlite3_result_double(ctx, a.toDouble() / b.toDouble());
    }
  });
}

// The remainder takes the sign of the dividend for integers and doubles alike: -7 % 3 is -1.
void fnMod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    if (isNull(argv[0]) || isNull(argv[1])) {
      sqlite3_result_null(ctx);
      return;
    }
    const QVariant a = argValue(argv[0]), b = argValue(argv[1]);
    if (b.toDouble() == 0) throw makeError(8134, serverMessage(8134, QString(), {}));
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
      // A divisor of -1 leaves no remainder whatever the dividend, so 0 is given without dividing:
      // the smallest bigint % -1 would trap just as the division does.
      sqlite3_result_int64(ctx, b.toLongLong() == -1 ? 0 : a.toLongLong() % b.toLongLong());
    } else {
      sqlite3_result_double(ctx, std::fmod(a.toDouble(), b.toDouble()));
    }
  });
}

// ---------------------------------------------------------------- numbers

void fnFloor(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  // An integer is its own floor and is passed on untouched, since a double would lose digits past
  // 2^53. fnCeiling does the same.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
  sqlite3_result_double(ctx, std::floor(sqlite3_value_double(argv[0])));
}

void fnCeiling(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
  sqlite3_result_double(ctx, std::ceil(sqlite3_value_double(argv[0])));
}

// Scales by 10^n, rounds half away from zero or cuts off when the third argument is not 0, and
// scales back. A negative n works left of the point: ROUND(1250, -2) has f = 0.01, so 12.5 becomes
// 13 and the result 1300; cut off instead, it is 1200. This is done in doubles; tsql_xround is the
// one for exact values.
void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  const int n = sqlite3_value_int(argv[1]);
  const bool truncate = argc > 2 && !isNull(argv[2]) && sqlite3_value_int(argv[2]) != 0;
  const double f = std::pow(10.0, n);
  const double v = sqlite3_value_double(argv[0]);
  double r = truncate ? std::trunc(v * f) / f : std::round(v * f) / f;
  // An integer argument gives an integer result, as ROUND keeps the type of its argument.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) return sqlite3_result_int64(ctx, static_cast<qint64>(r));
  sqlite3_result_double(ctx, r);
}

void fnPower(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  const double r = std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1]));
  // An integer base gives an integer, with the fraction cut off: POWER(2, 10) is 1024 and POWER(2,
  // -1), 0.5, is 0. The bound lies just under 2^53, up to which a double holds each whole number
  // exactly; a larger result stays a double.
  if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && std::fabs(r) < 9e15)
    return sqlite3_result_int64(ctx, static_cast<qint64>(r));
  sqlite3_result_double(ctx, r);
}

void fnSqrt(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const double v = sqlite3_value_double(argv[0]);
  if (v < 0) return sqlite3_result_null(ctx);
  sqlite3_result_double(ctx, std::sqrt(v));
}

void fnSign(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const double v = sqlite3_value_double(argv[0]);
  sqlite3_result_int(ctx, v > 0 ? 1 : (v < 0 ? -1 : 0));
}

// ---------------------------------------------------------------- dates and conversions

void fnGetDate(sqlite3_context* ctx, int, sqlite3_value**) {
  // The time comes from the instance's clock, not from SQLite's own date functions, so both
  // functions here agree with whatever else asks the instance.
  resultText(ctx, isoDateTime(sessionOf(ctx)->instance().now()));
}

void fnGetUtcDate(sqlite3_context* ctx, int, sqlite3_value**) {
  resultText(ctx, isoDateTime(sessionOf(ctx)->instance().now().toUTC()));
}

void fnDt(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    // -1 says that no style was given. That differs from fnConvert, where a missing or NULL style
    // becomes 0, CONVERT's default style.
    const int style = argc > 1 && !isNull(argv[1]) ? sqlite3_value_int(argv[1]) : -1;
    const DateReading reading = argc > 2 && sqlite3_value_int(argv[2]) == static_cast<int>(DateReading::Datetime)
                                    ? DateReading::Datetime
                                    : DateReading::YearMonthDay;
    resultValue(ctx, toDateTimeText(argValue(argv[0]), s->dateFormat(), style, reading));
  });
}

// The number is not checked, so the SQL that calls these functions has to pass the value of one of
// Hint's own members.
Hint hintFromInt(int h) { return static_cast<Hint>(h); }

// A conversion's target type, and what the conversions of every row would
// otherwise work out again from its name.
struct TargetType {
  TypeSpec spec;
  // decimal, numeric, money or smallmoney as the exact arithmetic sees it
  // (kind None for any other type, and for a precision past 38 or a scale
  // past the precision, which only the general conversion reports).
  ExactType exact;
  // Only datetime and date have a quick way in quickConvert. Other date types, such as
  // smalldatetime, stay NoDate and take the general conversion.
  enum DateKind { NoDate, Datetime, Date } date = NoDate;

  explicit TargetType(TypeSpec t) : spec(std::move(t)) {
    const bool exactName = spec.name == QLatin1String("decimal") || spec.name == QLatin1String("numeric") ||
                           spec.name == QLatin1String("money") || spec.name == QLatin1String("smallmoney");
    // For a decimal, the length of the TypeSpec holds the precision, and 18 is SQL Server's
    // default when none is written. decimal(40,2) is past the limit of 38, so exact stays None and
    // quickConvert leaves the value alone.
    const int precision = spec.length > 0 ? spec.length : 18;
    if (exactName && precision <= kMaxPrecision && spec.scale <= precision) exact = exactTypeOf(spec);
    if (spec.name == QLatin1String("datetime")) date = Datetime;
    else if (spec.name == QLatin1String("date")) date = Date;
  }
};

// The type named by argument i, parsed once for all rows when the argument
// is a constant of the statement (SQLite keeps the parsed copy beside it).
class TypeArg {
 public:
  // Takes the copy SQLite kept from an earlier row or else parses the text, so from here on
  // exactly one of kept_ and fresh_ is set. The object must not outlive the function call: SQLite
  // owns what kept_ points to.
  TypeArg(sqlite3_context* ctx, sqlite3_value** argv, int i) : ctx_(ctx), i_(i) {
    kept_ = static_cast<const TargetType*>(sqlite3_get_auxdata(ctx, i));
    if (!kept_) fresh_.emplace(parseTypeText(argText(argv[i])));
  }
  const TypeSpec& get() const { return target().spec; }
  const TargetType& target() const { return kept_ ? *kept_ : *fresh_; }
  // Called once the value is made: SQLite may drop the copy at once.
  void keep() {
    // The move empties fresh_, so a reference got from get() or target() must not be read after
    // keep(), which is why callers make it their last step. If the conversion throws, keep() is
    // not reached and the next row parses the type again.
    if (!kept_)
      sqlite3_set_auxdata(ctx_, i_, new TargetType(std::move(*fresh_)), [](void* p) { delete static_cast<TargetType*>(p); });
  }

 private:
  sqlite3_context* ctx_;
  int i_;
  const TargetType* kept_ = nullptr;
  std::optional<TargetType> fresh_;
};

// The conversions every row of a bulk statement makes, on SQLite's value
// itself: an integer or a double into decimal or money (the scaled value
// read as the general conversion reads it: the double's shortest text,
// rounded half away from zero), and a date text of a common shape into
// datetime or date. True when the result was set; false leaves the value to
// the general conversion, which also reports every error.
bool quickConvert(sqlite3_context* ctx, sqlite3_value* v, const TargetType& to, Hint from, int style, SessionImpl* s) {
  const int type = sqlite3_value_type(v);
  if (to.exact.kind != ExactType::None && (type == SQLITE_INTEGER || type == SQLITE_FLOAT)) {
    Scaled x = 0;
    // Going by the double's shortest text matters at the half: 1.005 into decimal(5,2) is read as
    // "1.005", becomes the scaled value 101 and gives 1.01, while the binary value lies just under
    // 1.005 and would round to 1.00.
    const bool read = type == SQLITE_INTEGER ? rescale(sqlite3_value_int64(v), 0, to.exact.scale, false, &x)
                                             : doubleToScaled(sqlite3_value_double(v), to.exact.scale, &x);
    // Nothing has been set as a result yet, so the general conversion can still take over and
    // report the overflow.
    if (!read || !fitsType(x, to.exact)) return false;
    // A whole number within 64 bits goes out as an SQLite integer, which keeps all its digits; as
    // a double it could lose some past 2^53.
    if (to.exact.scale == 0 && x >= std::numeric_limits<qint64>::min() && x <= std::numeric_limits<qint64>::max()) {
      sqlite3_result_int64(ctx, static_cast<qint64>(x));
      return true;
    }
    // (A value longer than a double: the general conversion hands it on
    // as text or refuses it.)
    if (!travelsExactly(x, to.exact.scale)) return false;
    sqlite3_result_double(ctx, scaledToDouble(x, to.exact.scale));
    return true;
  }
  if (to.date != TargetType::NoDate && type == SQLITE_TEXT) {
    // The text is fetched before its size: fetching may turn the value into UTF-8, and the size is
    // then that of the form fetched.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int size = sqlite3_value_bytes(v);
    // Eight characters, as in 20240131, are the shortest date tried here. The hyphen test below
    // reads text[4] and relies on a length checked beforehand.
    if (!text || size < 8) return false;
    // Only a text is read in DATEFORMAT's order, and only as datetime reads it.
    const bool dayFirst = from == Hint::Text && to.date == TargetType::Datetime && size >= 10 && text[4] == '-' &&
                          numericDateOrder(s->dateFormat(), style, true, DateReading::Datetime) == QLatin1String("ydm");
    // Room for 23 characters and one more: the date in the first ten, the time from offset 11 and
    // the milliseconds at 20 to 22. The fixed offsets used below depend on this layout.
    char out[24];
    if (!plainDateTimeText(text, size, dayFirst, out)) return false;
    // A date has no time of day, so whatever the text gave is replaced by midnight. Twelve
    // characters from offset 11 fill the text exactly up to its 23rd.
    if (to.date == TargetType::Date) {
      std::memcpy(out + 11, "00:00:00.000", 12);
    } else {
      // datetime counts 1/300 s: other milliseconds are rounded by the
      // general conversion (which may carry into the next day).
      const int ms = (out[20] - '0') * 100 + (out[21] - '0') * 10 + (out[22] - '0');
      // (ms * 3 + 5) / 10 is the nearest count of 1/300 s ticks, and ten times that, plus one,
      // over three is the tick's own milliseconds. 7 gives 2 ticks and 7 again, so it passes; 5
      // gives 2 ticks and 7, so it does not; 999 gives 300 ticks and 1000, the carry into the next
      // second.
      if (((ms * 3 + 5) / 10 * 10 + 1) / 3 != ms) return false;
    }
    // A text already in the normal form is handed back as it is. Otherwise SQLite has to take a
    // copy (SQLITE_TRANSIENT), because out is gone once this function returns.
    if (size == 23 && std::memcmp(text, out, 23) == 0) sqlite3_result_value(ctx, v);
    else sqlite3_result_text(ctx, out, 23, SQLITE_TRANSIENT);
    return true;
  }
  return false;
}

// Values that need no conversion, decided without leaving SQLite's value:
// an integer within the range of an integer type (kept exact, where the
// general conversion goes through a double), or a text that fits a
// variable-length text type. True when the result was set.
bool asIs(sqlite3_context* ctx, sqlite3_value* v, const TypeSpec& to, Hint from) {
  const int t = sqlite3_value_type(v);
  if (t == SQLITE_INTEGER) {
    qint64 lo = 0, hi = 0;
    // A target that is no integer type has no range, and its integers go on to the other
    // conversions. So does an integer outside the range, which is left for the general conversion
    // to deal with.
    if (!integerRange(to, &lo, &hi)) return false;
    const qint64 i = sqlite3_value_int64(v);
    if (i < lo || i > hi) return false;
    sqlite3_result_value(ctx, v);
    return true;
  }
  // A date held as text may have to be written anew in the style asked for, so it is not passed
  // through even when it would fit.
  if (t == SQLITE_TEXT && from != Hint::Date) {
    // UTF-8 never has fewer bytes than the text has UTF-16 units, so a text
    // whose bytes fit the length fits it.
    const bool varying = to.name == QLatin1String("varchar") || to.name == QLatin1String("nvarchar") ||
                         to.name == QLatin1String("text") || to.name == QLatin1String("ntext") ||
                         to.name == QLatin1String("sysname");
    // char and nchar are left out because they have a fixed length: a shorter text is padded to it
    // and so does change.
    if (!varying) return false;
    const int max = to.maxLength();
    // A maximum of 0 or less sets no limit. The test may turn down a text that does fit: 'ñ' takes
    // two bytes and is refused for varchar(1), but that only sends it to the general conversion.
    if (max > 0 && sqlite3_value_bytes(v) > max) return false;
    sqlite3_result_value(ctx, v);
    return true;
  }
  return false;
}

// CONVERT and CAST on one value, in three tries from the cheapest on: asIs passes the value
// through, quickConvert handles common numbers and dates, and convertValue does the rest and
// raises the errors. The first two set a result only when they return true, so the next try always
// starts with none.
void fnConvert(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    TypeArg type(ctx, argv, 1);
    const TypeSpec& to = type.get();
    const int style = argc > 2 && !isNull(argv[2]) ? sqlite3_value_int(argv[2]) : 0;
    const Hint from = argc > 3 ? hintFromInt(sqlite3_value_int(argv[3])) : Hint::Unknown;
    if (!asIs(ctx, argv[0], to, from) && !quickConvert(ctx, argv[0], type.target(), from, style, s))
      resultValue(ctx, convertValue(argValue(argv[0]), to, style, s->dateFormat(), false, QString(), from));
    type.keep();
  });
}

void fnTryConvert(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    TypeArg type(ctx, argv, 1);
    const TypeSpec& to = type.get();
    const int style = argc > 2 && !isNull(argv[2]) ? sqlite3_value_int(argv[2]) : 0;
    const Hint from = argc > 3 ? hintFromInt(sqlite3_value_int(argv[3])) : Hint::Unknown;
    // Only the conversion itself is caught here and turned into NULL. A type name that cannot be
    // parsed throws from TypeArg above and remains an error, as a mistake in the statement and not
    // in the value.
    try {
      if (!asIs(ctx, argv[0], to, from) && !quickConvert(ctx, argv[0], type.target(), from, style, s))
        resultValue(ctx, convertValue(argValue(argv[0]), to, style, s->dateFormat(), false, QString(), from));
    } catch (const EngineError&) {
      sqlite3_result_null(ctx);
    }
    // Reached after a failed conversion too, so one bad value does not make later rows parse the
    // type again.
    type.keep();
  });
}

// Converts a value on its way into a column. The meaning of the fifth argument depends on how many
// there are: with five it is the message of error 515 for a NULL, with six it is the name of the
// database whose __zq_longvalues takes the mark, and the sixth is the table. A caller adding an
// argument has to keep the two forms apart.
void fnStore(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    TypeArg type(ctx, argv, 1);
    const TypeSpec& to = type.get();
    const Hint from = argc > 3 ? hintFromInt(sqlite3_value_int(argv[3])) : Hint::Unknown;
    // (The column's name only when it is needed: this runs for every value stored.)
    auto column = [&] { return argc > 2 ? argText(argv[2]) : QString(); };
    // A row id key: NULL is refused with the error given (SQLite would number it).
    if (argc == 5 && isNull(argv[0])) throw makeError(515, argText(argv[4]));
    // Tried first so that ordinary numbers and dates skip both the general conversion and the
    // marking. Style -1 means none, as an assignment has no style.
    if (quickConvert(ctx, argv[0], type.target(), from, -1, s)) {
      // (Nothing to mark: what the quick conversion gives a double carries.)
    } else if (argc > 5) {
      // A decimal or money column that can be marked: a value longer than
      // a double is kept as its digits, in a blob (no column affinity makes
      // a double of a blob), and the column is marked so that its values
      // are read, compared and sorted as exact numbers from then on. The
      // mark is written in the same transaction as the value.
      const QVariant out = convertValue(argValue(argv[0]), to, -1, s->dateFormat(), false, QString(), from);
      // For these types a text as the outcome means that no double carries the value; anything
      // else is stored as it is, and the column needs no mark for it.
      if (out.typeId() != QMetaType::QString) {
        resultValue(ctx, out);
      } else {
        sqlite3* db = sqlite3_context_db_handle(ctx);
        // OR IGNORE lets each later long value of the same column pass over the mark already
        // there. The database name has to be quoted into the statement, because a name cannot be
        // bound; table and column are plain values and are bound.
        const QByteArray sql = QStringLiteral("INSERT OR IGNORE INTO %1.__zq_longvalues (tbl, col) VALUES (?1, ?2)")
                                   .arg(quoteId(argText(argv[4])))
                                   .toUtf8();
        sqlite3_stmt* mark = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &mark, nullptr);
        if (rc == SQLITE_OK) {
          const QByteArray table = argText(argv[5]).toUtf8(), col = column().toUtf8();
          sqlite3_bind_text(mark, 1, table.constData(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(mark, 2, col.constData(), -1, SQLITE_TRANSIENT);
          rc = sqlite3_step(mark);
        }
        // Finalizing also takes the null statement that a failed prepare leaves. In that case rc
        // still holds the prepare's error, so the test below refuses the value: a blob stored
        // without its mark would not be read as a number.
        sqlite3_finalize(mark);
        if (rc != SQLITE_DONE)
          throw makeError(8115, serverMessage(8115, QString(), {QStringLiteral("numeric"), to.name}), false);
        s->invalidateColumns();  // the new mark, before the next statement is read
        // The decimal text is plain ASCII, so Latin-1 keeps it byte for byte. SQLite copies it, as
        // digits is a local.
        const QByteArray digits = out.toString().toLatin1();
        sqlite3_result_blob(ctx, digits.constData(), static_cast<int>(digits.size()), SQLITE_TRANSIENT);
      }
    } else if (!asIs(ctx, argv[0], to, from)) {
      resultValue(ctx, convertValue(argValue(argv[0]), to, -1, s->dateFormat(), true, column(), from));
    }
    type.keep();
  });
}

// Maps each spelling of a date part, in any case, to the one lower-case name that the functions
// below compare with. Some short forms mislead: Y is the day of the year and not the year, W the
// weekday and not the week, N the minute, and M the month where MI is the minute.
QString normalizePart(const QString& p) {
  const QString u = p.toUpper();
  if (u == QLatin1String("YY") || u == QLatin1String("YYYY") || u == QLatin1String("YEAR")) return QStringLiteral("year");
  if (u == QLatin1String("QQ") || u == QLatin1String("Q") || u == QLatin1String("QUARTER")) return QStringLiteral("quarter");
  if (u == QLatin1String("MM") || u == QLatin1String("M") || u == QLatin1String("MONTH")) return QStringLiteral("month");
  if (u == QLatin1String("DY") || u == QLatin1String("Y") || u == QLatin1String("DAYOFYEAR"))
    return QStringLiteral("dayofyear");
  if (u == QLatin1String("DD") || u == QLatin1String("D") || u == QLatin1String("DAY")) return QStringLiteral("day");
  if (u == QLatin1String("WK") || u == QLatin1String("WW") || u == QLatin1String("WEEK")) return QStringLiteral("week");
  if (u == QLatin1String("DW") || u == QLatin1String("W") || u == QLatin1String("WEEKDAY")) return QStringLiteral("weekday");
  if (u == QLatin1String("HH") || u == QLatin1String("HOUR")) return QStringLiteral("hour");
  if (u == QLatin1String("MI") || u == QLatin1String("N") || u == QLatin1String("MINUTE")) return QStringLiteral("minute");
  if (u == QLatin1String("SS") || u == QLatin1String("S") || u == QLatin1String("SECOND")) return QStringLiteral("second");
  if (u == QLatin1String("MS") || u == QLatin1String("MILLISECOND")) return QStringLiteral("millisecond");
  throw makeError(155, QStringLiteral("'%1' is not a recognized datepart option.").arg(p), true);
}

// With DATEFIRST 7, Sunday gives (7 - 7 + 7) % 7 + 1 = 1 and Monday (1 - 7 + 7) % 7 + 1 = 2.
// Adding 7 keeps the remainder from going negative for a DATEFIRST of 1 to 7.
int weekdayNumber(const QDate& d, int dateFirst) {
  // Qt: Monday 1 .. Sunday 7; SQL Server: 1 is the day given by DATEFIRST.
  return ((d.dayOfWeek() - dateFirst + 7) % 7) + 1;
}

// The part must be a name made by normalizePart. Nothing is refused here: a name that matches no
// test falls through to the milliseconds.
qint64 datePart(const QString& part, const QDateTime& dt, int dateFirst) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  if (part == QLatin1String("year")) return d.year();
  if (part == QLatin1String("quarter")) return (d.month() - 1) / 3 + 1;
  if (part == QLatin1String("month")) return d.month();
  if (part == QLatin1String("dayofyear")) return d.dayOfYear();
  if (part == QLatin1String("day")) return d.day();
  if (part == QLatin1String("weekday")) return weekdayNumber(d, dateFirst);
  if (part == QLatin1String("week")) {
    // Week 1 is the one holding 1 January, however short, and a new week begins on the DATEFIRST
    // day. 1 January 2024 is a Monday, so with DATEFIRST 7 the offset is 1: Saturday the 6th gives
    // (5 + 1) / 7 + 1 = 1 and Sunday the 7th (6 + 1) / 7 + 1 = 2.
    const QDate jan1(d.year(), 1, 1);
    const int offset = weekdayNumber(jan1, dateFirst) - 1;
    return (d.dayOfYear() - 1 + offset) / 7 + 1;
  }
  if (part == QLatin1String("hour")) return t.hour();
  if (part == QLatin1String("minute")) return t.minute();
  if (part == QLatin1String("second")) return t.second();
  return t.msec();
}

void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    // The NULL test comes before the part's name is looked at, so a NULL date gives NULL even with
    // an unknown part. fnDateName, fnDateAdd and fnDateDiff keep the same order.
    if (isNull(argv[1])) return sqlite3_result_null(ctx);
    const QString part = normalizePart(argText(argv[0]));
    sqlite3_result_int64(ctx, datePart(part, dateArg(s, argv[1]), s->dateFirst()));
  });
}

void fnDateName(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    if (isNull(argv[1])) return sqlite3_result_null(ctx);
    const QString part = normalizePart(argText(argv[0]));
    const QDateTime dt = dateArg(s, argv[1]);
    // The language of the running batch ("Español" after SET LANGUAGE Spanish).
    const bool spanish = LanguageScope::spanish();
    if (part == QLatin1String("month")) {
      static const char* const en[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
      static const char* const es[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                       "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
      resultText(ctx, QString::fromUtf8(spanish ? es[dt.date().month() - 1] : en[dt.date().month() - 1]));
      return;
    }
    // The names are picked by Qt's own day number, Monday being 1, so DATEFIRST has no say in
    // them; it moves only the number that DATEPART gives.
    if (part == QLatin1String("weekday")) {
      static const char* const en[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
      static const char* const es[] = {"Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado", "Domingo"};
      resultText(ctx, QString::fromUtf8(spanish ? es[dt.date().dayOfWeek() - 1] : en[dt.date().dayOfWeek() - 1]));
      return;
    }
    // Parts without a name come back as their number, but as text, since DATENAME always yields a
    // string.
    resultText(ctx, QString::number(datePart(part, dt, s->dateFirst())));
  });
}

void fnDateAdd(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
    const QString part = normalizePart(argText(argv[0]));
    // A fraction is cut off towards zero, not rounded: 1.9 adds 1 and -1.9 takes away 1.
    const qint64 n = static_cast<qint64>(std::trunc(sqlite3_value_double(argv[1])));
    if (argc > 3 && argText(argv[3]) == QLatin1String("date") &&
        (part == QLatin1String("hour") || part == QLatin1String("minute") || part == QLatin1String("second") ||
         part == QLatin1String("millisecond")))
      throw makeError(
          9810, QStringLiteral("The datepart %1 is not supported by date function dateadd for data type date.").arg(part));
    QDateTime dt = dateArg(s, argv[2]);
    // Adding years, quarters or months keeps the day where the new month has it and otherwise
    // takes that month's last day: 31 January 2024 plus one month is 29 February. The units from
    // days down are fixed lengths and need no such care.
    if (part == QLatin1String("year")) dt = dt.addYears(static_cast<int>(n));
    else if (part == QLatin1String("quarter")) dt = dt.addMonths(static_cast<int>(n * 3));
    else if (part == QLatin1String("month")) dt = dt.addMonths(static_cast<int>(n));
    else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") || part == QLatin1String("weekday"))
      dt = dt.addDays(n);
    else if (part == QLatin1String("week")) dt = dt.addDays(7 * n);
    else if (part == QLatin1String("hour")) dt = dt.addSecs(3600 * n);
    else if (part == QLatin1String("minute")) dt = dt.addSecs(60 * n);
    else if (part == QLatin1String("second")) dt = dt.addSecs(n);
    else dt = dt.addMSecs(n);
    // The years 1753 to 9999 are the range of datetime. The validity test comes first, since Qt
    // returns an invalid date when a sum leaves its own range.
    if (!dt.isValid() || dt.date().year() < 1753 || dt.date().year() > 9999)
      throw makeError(517, QStringLiteral("Adding a value to a 'datetime' column caused an overflow."));
    // Without the fourth argument the sum goes out as it is, milliseconds and all.
    if (argc > 3 && !isNull(argv[3])) {
      // The result is of the date's own type: a datetime keeps its 1/300 s
      // ticks, a smalldatetime its minutes.
      TypeSpec t;
      t.name = argText(argv[3]);
      resultValue(ctx, convertValue(isoDateTime(dt), t, -1, s->dateFormat(), false, QString(), Hint::Date));
      return;
    }
    resultText(ctx, isoDateTime(dt));
  });
}

// Counts the boundaries crossed between the two dates, not the time elapsed: from 31 December 2023
// to 1 January 2024 is one year, one quarter, one month and one day. The result is negative when
// the second date is the earlier one.
void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
    const QString part = normalizePart(argText(argv[0]));
    const QDateTime a = dateArg(s, argv[1]), b = dateArg(s, argv[2]);
    qint64 r = 0;
    if (part == QLatin1String("year")) r = b.date().year() - a.date().year();
    else if (part == QLatin1String("quarter"))
      r = (b.date().year() - a.date().year()) * 4 + ((b.date().month() - 1) / 3 - (a.date().month() - 1) / 3);
    else if (part == QLatin1String("month"))
      r = (b.date().year() - a.date().year()) * 12 + (b.date().month() - a.date().month());
    else if (part == QLatin1String("day") || part == QLatin1String("dayofyear") || part == QLatin1String("weekday"))
      r = a.date().daysTo(b.date());
    else if (part == QLatin1String("week")) {
      // Sunday boundaries crossed.
      auto weekStart = [](const QDate& d) { return d.addDays(-(d.dayOfWeek() % 7)); };
      // Both dates go back to the Sunday on or before them, whatever DATEFIRST says, as in SQL
      // Server. Saturday 6 January 2024 goes back to 31 December and Sunday the 7th stays, so the
      // days between are 7 and the result is 1.
      r = weekStart(a.date()).daysTo(weekStart(b.date())) / 7;
    } else {
      // Gives the number of whole units since 1900, so the difference of two such counts is the
      // number of boundaries between them: 10:59 to 11:01 is one hour. The floor matters before
      // 1900: 23:30 on the last day of 1899 is -0.5 hours and counts as -1, so one hour lies
      // between it and 00:30 the next day, where cutting off would give none.
      auto trunc = [](const QDateTime& dt, qint64 unitMs) {
        const qint64 ms = civilDateTime(QDate(1900, 1, 1), QTime(0, 0)).msecsTo(dt);
        return static_cast<qint64>(std::floor(static_cast<double>(ms) / static_cast<double>(unitMs)));
      };
      qint64 unit = 1;
      if (part == QLatin1String("hour")) unit = 3600000;
      else if (part == QLatin1String("minute")) unit = 60000;
      else if (part == QLatin1String("second")) unit = 1000;
      r = trunc(b, unit) - trunc(a, unit);
    }
    // DATEDIFF is an int: a count past it is refused, never wrapped.
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
      throw makeError(535, serverMessage(535, s->language(), {}));
    sqlite3_result_int64(ctx, r);
  });
}

// DATEFROMPARTS(year, month, day): that date; NULL when a part is NULL,
// 289 when they make no day of the calendar.
void fnDateFromParts(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    for (int i = 0; i < 3; ++i)
      if (isNull(argv[i])) return sqlite3_result_null(ctx);
    const qint64 y = sqlite3_value_int64(argv[0]), m = sqlite3_value_int64(argv[1]), d = sqlite3_value_int64(argv[2]);
    // The ranges are tested on the 64-bit values, before they are narrowed to int; otherwise a
    // part such as 4294967297 would wrap to 1 and pass. QDate itself then refuses days the month
    // does not have, such as 30 February.
    const QDate date = y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= 31 ? QDate(int(y), int(m), int(d))
                                                                                     : QDate();
    if (!date.isValid())
      throw makeError(289, QStringLiteral(
                               "Cannot construct data type date, some of the arguments have values which are not valid."));
    resultText(ctx, isoDateTime(civilDateTime(date, QTime(0, 0))));
  });
}

// EOMONTH(date[, months]): the last day of the date's month, that many
// months on.
void fnEoMonth(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) return sqlite3_result_null(ctx);
    QDate d = dateArg(s, argv[0]).date();
    // Counting from the first of the month means no day is ever cut short on the way. 31 January
    // 2024 with one month becomes 1 February, whose month has 29 days, and so gives 29 February.
    d = QDate(d.year(), d.month(), 1).addMonths(argc > 1 ? static_cast<int>(sqlite3_value_int64(argv[1])) : 0);
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
      throw makeError(517, QStringLiteral("Adding a value to a 'date' column caused an overflow."));
    resultText(ctx, isoDateTime(civilDateTime(QDate(d.year(), d.month(), d.daysInMonth()), QTime(0, 0))));
  });
}

// YEAR, MONTH and DAY: one part of a date argument; NULL stays NULL.
void datePartOf(sqlite3_context* ctx, sqlite3_value** argv, int (QDate::*part)() const) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, (dateArg(s, argv[0]).date().*part)());
  });
}

void fnYear(sqlite3_context* ctx, int, sqlite3_value** argv) { datePartOf(ctx, argv, &QDate::year); }
void fnMonth(sqlite3_context* ctx, int, sqlite3_value** argv) { datePartOf(ctx, argv, &QDate::month); }
void fnDay(sqlite3_context* ctx, int, sqlite3_value** argv) { datePartOf(ctx, argv, &QDate::day); }

// ---------------------------------------------------------------- server and catalogue

// tsql_rows(n, fetch): the rows of an OFFSET (0 or more) or of a FETCH (1
// or more), as a whole number.
void fnRows(sqlite3_context* ctx, int, sqlite3_value** argv) {
  guarded(ctx, [&] {
    const bool fetch = sqlite3_value_int(argv[1]) != 0;
    // NULL is turned into -1, which both tests below refuse, so it fails with the same error as a
    // count that is out of range. 0 passes as an offset but not as a FETCH.
    const qint64 n = isNull(argv[0]) ? -1 : sqlite3_value_int64(argv[0]);
    if (fetch && n <= 0)
      throw makeError(10744, QStringLiteral("The number of rows provided for a FETCH clause must be greater then zero."));
    if (!fetch && n < 0)
      throw makeError(10742, QStringLiteral("The offset specified in a OFFSET clause may not be negative."));
    sqlite3_result_int64(ctx, n);
  });
}

// tsql_raise(number): the statement fails with that error of SQL Server's.
void fnRaise(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    const int number = sqlite3_value_int(argv[0]);
    throw makeError(number, serverMessage(number, s->language(), {}));
  });
}

void fnServerProperty(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] { resultValue(ctx, s->serverProperty(isNull(argv[0]) ? QString() : argText(argv[0]))); });
}

void fnObjectId(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    resultValue(ctx, s->objectId(argText(argv[0]), argc > 1 && !isNull(argv[1]) ? argText(argv[1]) : QString()));
  });
}

void fnDbName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    if (argc == 0) return resultText(ctx, s->currentDatabase());
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    const qint64 id = sqlite3_value_int64(argv[0]);
    // An id that belongs to no database is no error; it falls through to NULL, as DB_NAME does.
    for (const DatabaseInfo& d : s->instance().allDatabases())
      if (d.dbid == id) return resultText(ctx, d.name);
    sqlite3_result_null(ctx);
  });
}

void fnDbId(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    DatabaseInfo info;
    const QString name = argc == 0 ? s->currentDatabase() : (isNull(argv[0]) ? QString() : argText(argv[0]));
    if (s->instance().findDatabase(name, &info)) return sqlite3_result_int(ctx, info.dbid);
    sqlite3_result_null(ctx);
  });
}

void fnLogin(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, sessionOf(ctx)->login()); }

void fnUser(sqlite3_context* ctx, int, sqlite3_value**) {
  SessionImpl* s = sessionOf(ctx);
  // A sysadmin's login acts as dbo in each database. Any other login is reported under its own
  // name, with no separate user name looked up.
  resultText(ctx, s->instance().isSysadmin(s->login()) ? QStringLiteral("dbo") : s->login());
}

void fnHostName(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, sessionOf(ctx)->instance().machineName()); }

void fnAppName(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, QStringLiteral("ZQ_BACKUP")); }

void fnScopeIdentity(sqlite3_context* ctx, int, sqlite3_value**) {
  SessionImpl* s = sessionOf(ctx);
  // 0 stands for no identity value made yet, which SCOPE_IDENTITY reports as NULL.
  if (s->lastIdentity() == 0) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, s->lastIdentity());
}

void fnIdentCurrent(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    if (isNull(argv[0])) return sqlite3_result_null(ctx);
    resultValue(ctx, s->identCurrent(argText(argv[0])));
  });
}

void fnTypeName(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const QString decl = argText(argv[0]);
  // SQLite makes a key an alias of the row id only when it is declared as INTEGER, so that
  // spelling can be SQLite's and not T-SQL's. It is reported under the T-SQL name.
  if (decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) return resultText(ctx, QStringLiteral("int"));
  resultText(ctx, parseTypeText(decl).name);
}

void fnTypeLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const TypeSpec t = parseTypeText(argText(argv[0]));
  if (!t.isText() && !t.isBinary()) return sqlite3_result_null(ctx);
  // A length of -2 marks the (max) types, which SQL Server shows as -1. This has to be settled
  // before maxLength is asked.
  if (t.length == -2) return sqlite3_result_int(ctx, -1);
  const int n = t.maxLength();
  if (n <= 0) {
    // These types carry no declared length and report SQL Server's limits: 2^31 - 1 bytes, or for
    // ntext 2^30 - 1 characters, as each takes two bytes.
    if (t.name == QLatin1String("text") || t.name == QLatin1String("image")) return sqlite3_result_int64(ctx, 2147483647);
    if (t.name == QLatin1String("ntext")) return sqlite3_result_int64(ctx, 1073741823);
    return sqlite3_result_null(ctx);
  }
  sqlite3_result_int(ctx, n);
}

// tsql_coltype(declared type, what): what sys.columns says of a column's
// type: 0 its type number, 1 its length in bytes (-1 for max), 2 its
// precision, 3 its scale.
void fnColType(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const QString decl = argText(argv[0]);
  TypeSpec t = parseTypeText(decl);
  if (decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) t.name = QStringLiteral("int");
  struct Kind {
    const char* name;
    int id, bytes, precision, scale;
  };
  // A 0 for the bytes means that the size follows from the declaration and is worked out below. A
  // type added with a fixed size needs its bytes here, or it would be treated as a text.
  static const Kind kinds[] = {
      {"int", 56, 4, 10, 0},       {"integer", 56, 4, 10, 0},
      {"bigint", 127, 8, 19, 0},   {"smallint", 52, 2, 5, 0},
      {"tinyint", 48, 1, 3, 0},    {"bit", 104, 1, 1, 0},
      {"decimal", 106, 0, 0, 0},   {"numeric", 108, 0, 0, 0},
      {"money", 60, 8, 19, 4},     {"smallmoney", 122, 4, 10, 4},
      {"float", 62, 8, 53, 0},     {"real", 59, 4, 24, 0},
      {"datetime", 61, 8, 23, 3},  {"smalldatetime", 58, 4, 16, 0},
      {"date", 40, 3, 10, 0},      {"time", 41, 5, 16, 7},
      {"datetime2", 42, 8, 27, 7}, {"char", 175, 0, 0, 0},
      {"varchar", 167, 0, 0, 0},   {"nchar", 239, 0, 0, 0},
      {"nvarchar", 231, 0, 0, 0},  {"sysname", 231, 256, 0, 0},
      {"text", 35, 16, 0, 0},      {"ntext", 99, 16, 0, 0},
      {"binary", 173, 0, 0, 0},    {"varbinary", 165, 0, 0, 0},
      {"image", 34, 16, 0, 0},     {"uniqueidentifier", 36, 16, 0, 0},
  };
  const int what = sqlite3_value_int(argv[1]);
  for (const Kind& k : kinds) {
    if (t.name != QLatin1String(k.name)) continue;
    int bytes = k.bytes, precision = k.precision, scale = k.scale;
    if (t.name == QLatin1String("decimal") || t.name == QLatin1String("numeric")) {
      precision = t.length > 0 ? t.length : 18;
      scale = t.scale > 0 ? t.scale : 0;
      // A decimal's storage grows in steps with its precision: decimal(18,2) takes 9 bytes and
      // decimal(20,2) takes 13.
      bytes = precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
    } else if (bytes == 0) {
      // Texts and binaries by their declared length (two bytes a character for Unicode).
      bytes = t.length == -2 ? -1 : qMax(1, t.length) * (t.isUnicode() ? 2 : 1);
    }
    const int values[] = {k.id, bytes, precision, scale};
    // A number outside 0 to 3 is drawn to the nearest entry, so the array is never read past its
    // ends.
    return sqlite3_result_int(ctx, values[qBound(0, what, 3)]);
  }
  sqlite3_result_null(ctx);
}

// tsql_isidentity(schema, table, column): 1 for the table's identity column.
void fnIsIdentity(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  guarded(ctx, [&] {
    TableTarget t;
    t.schema = argText(argv[0]);
    t.table = argText(argv[1]);
    // The target is put together by hand, so the quoted name has to be made here as well, to match
    // the schema and table just set.
    t.sql = quoteId(t.schema) + u'.' + quoteId(t.table);
    const QString column = argText(argv[2]);
    for (const ColumnInfo& c : s->tableColumns(t))
      if (c.name.compare(column, Qt::CaseInsensitive) == 0) return sqlite3_result_int(ctx, c.identity ? 1 : 0);
    // A column that the table does not have gives 0, not NULL and not an error.
    sqlite3_result_int(ctx, 0);
  });
}

void fnFileSize(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const qint64 bytes = QFileInfo(argText(argv[0])).size();
  // Sizes are counted in SQL Server's pages of 8192 bytes, rounded up: 8193 bytes are 2 pages. An
  // empty or missing file has size 0 for Qt and still counts as 1.
  sqlite3_result_int64(ctx, qMax<qint64>(1, (bytes + 8191) / 8192));
}

// sys.databases' state of a database: SUSPECT once found damaged (here or
// by any session of the instance), else ONLINE.
void fnDatabaseState(sqlite3_context* ctx, int, sqlite3_value** argv) {
  SessionImpl* s = sessionOf(ctx);
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const QString name = argText(argv[0]);
  bool suspect = s->instance().isSuspect(name);
  // The file is examined only while the database is not yet marked, and only when its path is
  // known. A finding is recorded in the instance, so later calls from other sessions answer
  // SUSPECT without looking at the file again.
  if (!suspect && !isNull(argv[1]) && !fileDamage(argText(argv[1])).isEmpty()) {
    s->instance().markSuspect(name);
    suspect = true;
  }
  resultText(ctx, suspect ? QStringLiteral("SUSPECT") : QStringLiteral("ONLINE"));
}

// SQLite tells functions apart by name and number of arguments, so each form with optional
// arguments has its own row, and the function reads argc to see which was called. The rows marked
// true are functions that work from their arguments alone; one that reads the session, the clock
// or a file must not be marked so.
const FnDef kFunctions[] = {
    {"tsql_like", 2, fnLike, true},
    {"tsql_like", 3, fnLike, true},
    {"tsql_add", 2, fnAdd, true},
    {"tsql_div", 2, fnDiv, true},
    {"tsql_mod", 2, fnMod, true},
    {"tsql_floor", 1, fnFloor, true},
    {"tsql_ceiling", 1, fnCeiling, true},
    {"tsql_round", 2, fnRound, true},
    {"tsql_round", 3, fnRound, true},
    {"tsql_power", 2, fnPower, true},
    {"tsql_sqrt", 1, fnSqrt, true},
    {"tsql_sign", 1, fnSign, true},
    {"tsql_getdate", 0, fnGetDate, false},
    {"tsql_getutcdate", 0, fnGetUtcDate, false},
    {"tsql_dt", 1, fnDt, false},
    {"tsql_dt", 2, fnDt, false},
    {"tsql_dt", 3, fnDt, false},
    {"tsql_convert", 2, fnConvert, false},
    {"tsql_convert", 3, fnConvert, false},
    {"tsql_convert", 4, fnConvert, false},
    {"tsql_tryconvert", 4, fnTryConvert, false},
    {"tsql_store", 2, fnStore, false},
    {"tsql_store", 3, fnStore, false},
    {"tsql_store", 4, fnStore, false},
    {"tsql_store", 5, fnStore, false},
    {"tsql_store", 6, fnStore, false},
    {"tsql_datepart", 2, fnDatePart, false},
    {"tsql_datename", 2, fnDateName, false},
    {"tsql_dateadd", 3, fnDateAdd, false},
    {"tsql_dateadd", 4, fnDateAdd, false},
    {"tsql_datediff", 3, fnDateDiff, false},
    {"tsql_datefromparts", 3, fnDateFromParts, true},
    {"tsql_eomonth", 1, fnEoMonth, false},
    {"tsql_eomonth", 2, fnEoMonth, false},
    {"tsql_year", 1, fnYear, false},
    {"tsql_month", 1, fnMonth, false},
    {"tsql_day", 1, fnDay, false},
    {"tsql_raise", 1, fnRaise, false},
    {"tsql_rows", 2, fnRows, true},
    {"tsql_serverproperty", 1, fnServerProperty, false},
    {"tsql_objectid", 1, fnObjectId, false},
    {"tsql_objectid", 2, fnObjectId, false},
    {"tsql_dbname", 0, fnDbName, false},
    {"tsql_dbname", 1, fnDbName, false},
    {"tsql_dbid", 0, fnDbId, false},
    {"tsql_dbid", 1, fnDbId, false},
    {"tsql_login", 0, fnLogin, false},
    {"tsql_user", 0, fnUser, false},
    {"tsql_hostname", 0, fnHostName, false},
    {"tsql_appname", 0, fnAppName, false},
    {"tsql_scope_identity", 0, fnScopeIdentity, false},
    {"tsql_ident_current", 1, fnIdentCurrent, false},
    {"tsql_typename", 1, fnTypeName, true},
    {"tsql_typelen", 1, fnTypeLen, true},
    {"tsql_filesize", 1, fnFileSize, false},
    {"tsql_dbstate", 2, fnDatabaseState, false},
    {"tsql_coltype", 2, fnColType, true},
    {"tsql_isidentity", 3, fnIsIdentity, false},
};

}  // namespace

// SQLite keeps functions and collations for each connection separately, so this has to run on a
// new one before any statement using them is prepared there. The functions reach the session while
// they run, so it must live as long as the connection is in use.
void registerFunctions(sqlite3* db, SessionImpl* session) {
  registerCollation(db);
  registerExactFunctions(db, session);
  registerTextFunctions(db, session);
  registerTable(db, session, kFunctions);
}

}  // namespace sqlsrv::detail
