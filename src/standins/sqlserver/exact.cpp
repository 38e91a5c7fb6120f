// Exact numbers: scaled 128-bit integers with SQL Server's precision, scale,
// rounding and overflow rules, and the SQLite functions that compute them.
#include <sqlite3.h>

#include "standins/sqlserver/exact.h"
#include "standins/sqlserver/internal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace sqlsrv::detail {

namespace {

Scaled absOf(Scaled v) { return v < 0 ? -v : v; }

// The largest scaled value of the money kinds.
constexpr Scaled kMoneyMax = static_cast<Scaled>(std::numeric_limits<qint64>::max());
constexpr Scaled kMoneyMin = static_cast<Scaled>(std::numeric_limits<qint64>::min());
constexpr Scaled kSmallMoneyMax = 2147483647;
constexpr Scaled kSmallMoneyMin = -static_cast<Scaled>(2147483648LL);

// A money operand seen as a decimal (when it meets a decimal).
ExactType asDecimal(const ExactType& t) {
  if (!t.money()) return t;
  ExactType d;
  d.kind = ExactType::Decimal;
  d.precision = t.kind == ExactType::Money ? 19 : 10;
  d.scale = 4;
  return d;
}

}  // namespace

int literalDigits(qint64 v) {
  int n = 1;
  for (quint64 a = v < 0 ? 0 - static_cast<quint64>(v) : static_cast<quint64>(v); a >= 10; a /= 10) ++n;
  return n;
}

ExactType exactTypeOf(const TypeSpec& t) {
  ExactType e;
  const QString& n = t.name;
  if (n == QLatin1String("decimal") || n == QLatin1String("numeric")) {
    e.kind = ExactType::Decimal;
    e.precision = t.length > 0 ? qMin(t.length, kMaxPrecision) : 18;
    e.scale = t.scale > 0 ? qMin(t.scale, e.precision) : 0;
  } else if (n == QLatin1String("money")) {
    e.kind = ExactType::Money;
    e.precision = 19;
    e.scale = 4;
  } else if (n == QLatin1String("smallmoney")) {
    e.kind = ExactType::SmallMoney;
    e.precision = 10;
    e.scale = 4;
  } else if (n == QLatin1String("int") || n == QLatin1String("bigint") || n == QLatin1String("smallint") ||
             n == QLatin1String("tinyint") || n == QLatin1String("bit")) {
    e.kind = ExactType::Decimal;
    e.isInteger = true;
    e.precision = n == QLatin1String("int")        ? 10
                  : n == QLatin1String("bigint")   ? 19
                  : n == QLatin1String("smallint") ? 5
                  : n == QLatin1String("tinyint")  ? 3
                                                   : 1;
  }
  return e;
}

TypeSpec typeOfExact(const ExactType& e) {
  TypeSpec t;
  if (e.kind == ExactType::Money) {
    t.name = QStringLiteral("money");
  } else if (e.kind == ExactType::SmallMoney) {
    t.name = QStringLiteral("smallmoney");
  } else if (e.kind == ExactType::Decimal) {
    t.name = QStringLiteral("decimal");
    t.length = e.precision;
    t.scale = e.scale;
  }
  return t;
}

ExactType exactResult(QChar op, const ExactType& a, const ExactType& b) {
  // Money with money or an integer stays money (money outranks smallmoney).
  if ((a.money() && (b.money() || b.isInteger)) || (b.money() && a.isInteger)) {
    ExactType r;
    r.kind = (a.kind == ExactType::Money || b.kind == ExactType::Money) ? ExactType::Money : ExactType::SmallMoney;
    r.precision = r.kind == ExactType::Money ? 19 : 10;
    r.scale = 4;
    return r;
  }
  const ExactType x = asDecimal(a), y = asDecimal(b);
  const int p1 = x.precision, s1 = x.scale, p2 = y.precision, s2 = y.scale;
  int p = 0, s = 0;
  ExactType r;
  r.kind = ExactType::Decimal;
  if (op == u'+' || op == u'-') {
    s = qMax(s1, s2);
    const int whole = qMax(p1 - s1, p2 - s2);
    p = s + whole + 1;
    if (p > kMaxPrecision) {
      // The whole digits are kept; the scale gives way (rounding the result).
      s = qMax(0, qMin(s, kMaxPrecision - whole));
      p = kMaxPrecision;
    }
  } else if (op == u'%') {
    // A remainder is no larger than either side: the smaller whole part,
    // the larger scale.
    s = qMax(s1, s2);
    p = qMin(kMaxPrecision, qMax(1, qMin(p1 - s1, p2 - s2) + s));
  } else {
    if (op == u'*') {
      p = p1 + p2 + 1;
      s = s1 + s2;
    } else {
      s = qMax(6, s1 + p2 + 1);
      p = p1 - s1 + s2 + s;
    }
    if (p > kMaxPrecision) {
      const int whole = p - s;
      if (whole < 32) s = qMin(s, kMaxPrecision - whole);
      else if (s > 6) s = 6;
      p = kMaxPrecision;
    }
  }
  r.precision = p;
  r.scale = s;
  return r;
}

ExactType unionResult(const ExactType& a, const ExactType& b) {
  if ((a.money() && (b.money() || b.isInteger)) || (b.money() && a.isInteger)) return exactResult(u'+', a, b);
  const ExactType x = asDecimal(a), y = asDecimal(b);
  const int whole = qMax(x.precision - x.scale, y.precision - y.scale);
  ExactType r;
  r.kind = ExactType::Decimal;
  // Past 38 digits the whole part is kept and the scale gives way.
  r.scale = qMax(0, qMin(qMax(x.scale, y.scale), kMaxPrecision - whole));
  r.precision = qMin(kMaxPrecision, whole + r.scale);
  return r;
}

ExactType sumResult(const ExactType& a) {
  ExactType r;
  if (a.money()) {
    r.kind = ExactType::Money;
    r.precision = 19;
    r.scale = 4;
  } else if (a.kind == ExactType::Decimal && !a.isInteger) {
    r.kind = ExactType::Decimal;
    r.precision = kMaxPrecision;
    r.scale = a.scale;
  }
  return r;
}

ExactType avgResult(const ExactType& a) {
  ExactType r = sumResult(a);
  if (r.kind == ExactType::Decimal) r.scale = qMax(a.scale, 6);
  return r;
}

namespace {

// 10^0 .. 10^38, and the powers of ten a double holds exactly (up to 10^22):
// looked up for every value, where a loop or std::pow cost more than the
// arithmetic itself.
constexpr auto kPowers = [] {
  struct {
    Scaled v[kMaxPrecision + 1];
  } t{};
  t.v[0] = 1;
  for (int i = 1; i <= kMaxPrecision; ++i) t.v[i] = t.v[i - 1] * 10;
  return t;
}();
constexpr int kExactDoublePowers = 22;
constexpr double kDoublePowers[kExactDoublePowers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

Scaled pow10(int n) {
  if (n >= 0 && n <= kMaxPrecision) return kPowers.v[n];
  Scaled r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

bool rescale(Scaled v, int from, int to, bool truncate, Scaled* out) {
  if (to >= from) {
    if (to - from > kMaxPrecision) {
      if (v != 0) return false;
      *out = 0;
      return true;
    }
    return !__builtin_mul_overflow(v, pow10(to - from), out);
  }
  if (from - to > kMaxPrecision) {
    // Every digit goes; what is left is below a half (values stay under 10^38).
    *out = 0;
    return true;
  }
  const Scaled d = pow10(from - to);
  Scaled q = v / d;
  const Scaled r = absOf(v % d);
  // r >= d - r: the dropped part is at least a half (no overflow of 2r).
  if (!truncate && r >= d - r) q += v < 0 ? -1 : 1;
  *out = q;
  return true;
}

namespace {

// A decimal text taken apart: sign, every digit as written, how many of them
// stand before the point, and the exponent ("-12.5e3": "125", 2, 3). Blanks
// and tabs around it are allowed; false for anything else.
struct DecimalText {
  bool negative = false;
  QByteArray digits;
  qint64 point = 0;
  qint64 exponent = 0;
};

bool lexDecimal(const char* text, qsizetype size, DecimalText* out) {
  qsizetype i = 0;
  while (i < size && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (size > i && (text[size - 1] == ' ' || text[size - 1] == '\t')) --size;
  *out = DecimalText();
  if (i < size && (text[i] == '+' || text[i] == '-')) out->negative = text[i++] == '-';
  qint64 point = -1;
  for (; i < size; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') out->digits.append(c);
    else if (c == '.' && point < 0) point = out->digits.size();
    else break;
  }
  if (out->digits.isEmpty()) return false;
  if (i < size && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < size && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
    if (i >= size) return false;
    for (; i < size && text[i] >= '0' && text[i] <= '9'; ++i) {
      out->exponent = out->exponent * 10 + (text[i] - '0');
      if (out->exponent > 100000) return false;
    }
    if (expNegative) out->exponent = -out->exponent;
  }
  if (i != size) return false;
  out->point = point < 0 ? out->digits.size() : point;
  return true;
}

}  // namespace

bool parseScaled(const char* text, qsizetype size, int scale, Scaled* out) {
  DecimalText lexed;
  if (!lexDecimal(text, size, &lexed)) return false;
  const bool negative = lexed.negative;
  const QByteArray& digits = lexed.digits;
  const qint64 point = lexed.point, exponent = lexed.exponent;
  // value = digits * 10^(point + exponent - size); kept: the digits before
  // the scale's last place, rounded on the first one dropped.
  const qint64 fracDigits = static_cast<qint64>(digits.size()) - point - exponent;
  const qint64 keep = static_cast<qint64>(digits.size()) - qMax<qint64>(0, fracDigits - scale);
  Scaled v = 0;
  for (qint64 k = 0; k < keep && k < digits.size(); ++k) {
    if (__builtin_mul_overflow(v, Scaled(10), &v) || __builtin_add_overflow(v, Scaled(digits.at(k) - '0'), &v)) return false;
  }
  if (fracDigits < scale) {
    if (scale - fracDigits > kMaxPrecision + 1) {
      if (v != 0) return false;
    } else if (__builtin_mul_overflow(v, pow10(static_cast<int>(scale - fracDigits)), &v)) {
      return false;
    }
  }
  if (keep >= 0 && keep < digits.size() && digits.at(keep) >= '5') {
    if (__builtin_add_overflow(v, Scaled(1), &v)) return false;
  }
  *out = negative ? -v : v;
  return true;
}

QByteArray shortestText(double d) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return r.ec == std::errc() ? QByteArray(buf, r.ptr - buf) : QByteArray();
}

bool doubleToScaled(double d, int scale, Scaled* out) {
  if (!std::isfinite(d)) return false;
  if (scale >= 0 && scale <= kExactDoublePowers) {
    // Without the text, when the double is nearest to a value r of this
    // scale well inside 2^53: every number that reads as this double lies
    // within one unit of its last place of r / 10^scale, and that unit is
    // under a quarter of 10^-scale, so the shortest text rounds to r too.
    const double x = d * kDoublePowers[scale];
    if (std::fabs(x) < 0x1p50) {
      const double r = std::nearbyint(x);
      if (r / kDoublePowers[scale] == d) {
        *out = static_cast<qint64>(r);
        return true;
      }
    }
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  if (r.ec != std::errc()) return false;
  return parseScaled(buf, r.ptr - buf, scale, out);
}

QString scaledText(Scaled v, int scale) {
  char buf[64];
  int n = 0;
  const bool negative = v < 0;
  // The digits from the last one, as many as the scale needs and one more.
  UScaled a = negative ? static_cast<UScaled>(0) - static_cast<UScaled>(v) : static_cast<UScaled>(v);
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(a % 10));
    a /= 10;
  } while (a != 0 || n <= scale);
  QString s;
  s.reserve(n + 2);
  if (negative) s += u'-';
  for (int k = n - 1; k >= 0; --k) {
    s += QLatin1Char(buf[k]);
    if (k == scale && scale > 0) s += u'.';
  }
  return s;
}

double scaledToDouble(Scaled v, int scale) {
  constexpr Scaled kExactDouble = Scaled(1) << 53;
  if (absOf(v) <= kExactDouble && scale >= 0 && scale <= kExactDoublePowers) {
    // Both exact as doubles: one correctly rounded division.
    return static_cast<double>(static_cast<qint64>(v)) / kDoublePowers[scale];
  }
  const QByteArray text = scaledText(v, scale).toLatin1();
  double d = 0;
  std::from_chars(text.constData(), text.constData() + text.size(), d);
  return d;
}

bool travelsExactly(Scaled v, int scale) {
  if (scale == 0 && v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max()) return true;
  // Up to 15 digits in all: a double always carries them.
  constexpr Scaled kAlwaysCarried = 1000000000000000;  // 10^15
  if (absOf(v) < kAlwaysCarried) return true;
  Scaled back = 0;
  return doubleToScaled(scaledToDouble(v, scale), scale, &back) && back == v;
}

bool literalTravels(const QString& written, int scale) {
  const QByteArray text = written.toLatin1();
  Scaled v = 0;
  return parseScaled(text.constData(), text.size(), scale, &v) && travelsExactly(v, scale);
}

bool fitsType(Scaled v, const ExactType& t) {
  if (t.kind == ExactType::Money) return v >= kMoneyMin && v <= kMoneyMax;
  if (t.kind == ExactType::SmallMoney) return v >= kSmallMoneyMin && v <= kSmallMoneyMax;
  return absOf(v) < pow10(qMin(t.precision, kMaxPrecision));
}

namespace {

constexpr int kOverflow = 8115;
constexpr int kDivideByZero = 8134;

// |a| * 10^k / |b| truncated, digit by digit when a * 10^k would not fit.
bool scaledQuotient(Scaled a, Scaled b, int k, Scaled* out) {
  const bool negative = (a < 0) != (b < 0);
  a = absOf(a);
  b = absOf(b);
  if (k < 0) {
    if (-k > kMaxPrecision || __builtin_mul_overflow(b, pow10(-k), &b)) {
      *out = 0;
      return true;
    }
    k = 0;
  }
  Scaled q = a / b, r = a % b;
  for (int i = 0; i < k; ++i) {
    Scaled r10 = 0;
    if (__builtin_mul_overflow(q, Scaled(10), &q) || __builtin_mul_overflow(r, Scaled(10), &r10)) return false;
    q += r10 / b;
    r = r10 % b;
  }
  *out = negative ? -q : q;
  return true;
}

// A product too wide for 128 bits (two values of 19 and more decimals):
// |a| * |b| in four 64-bit limbs, cut from scale `from` to `to` rounding
// half away from zero; false when what is left does not fit.
bool wideProduct(Scaled a, Scaled b, int from, int to, Scaled* out) {
  if (to > from) return false;
  const bool negative = (a < 0) != (b < 0);
  const UScaled x = static_cast<UScaled>(absOf(a)), y = static_cast<UScaled>(absOf(b));
  const quint64 xs[2] = {static_cast<quint64>(x), static_cast<quint64>(x >> 64)};
  const quint64 ys[2] = {static_cast<quint64>(y), static_cast<quint64>(y >> 64)};
  quint64 limb[4] = {0, 0, 0, 0};
  for (int i = 0; i < 2; ++i) {
    UScaled carry = 0;
    for (int j = 0; j < 2; ++j) {
      const UScaled t = static_cast<UScaled>(xs[i]) * ys[j] + limb[i + j] + carry;
      limb[i + j] = static_cast<quint64>(t);
      carry = t >> 64;
    }
    limb[i + 2] = static_cast<quint64>(carry);
  }
  unsigned dropped = 0;  // the last digit cut: the most significant one dropped
  for (int k = 0; k < from - to; ++k) {
    UScaled rem = 0;
    for (int i = 3; i >= 0; --i) {
      const UScaled cur = (rem << 64) | limb[i];
      limb[i] = static_cast<quint64>(cur / 10);
      rem = cur % 10;
    }
    dropped = static_cast<unsigned>(rem);
  }
  if (limb[2] != 0 || limb[3] != 0) return false;
  UScaled v = (static_cast<UScaled>(limb[1]) << 64) | limb[0];
  if (dropped >= 5) ++v;
  if (v > static_cast<UScaled>(pow10(kMaxPrecision))) return false;
  *out = negative ? -static_cast<Scaled>(v) : static_cast<Scaled>(v);
  return true;
}

}  // namespace

int exactOp(QChar op, Scaled a, int sa, Scaled b, int sb, const ExactType& r, Scaled* out) {
  Scaled v = 0;
  if (op == u'+' || op == u'-') {
    const int s = qMax(sa, sb);
    Scaled x = 0, y = 0;
    if (!rescale(a, sa, s, false, &x) || !rescale(b, sb, s, false, &y)) return kOverflow;
    const bool overflow = op == u'+' ? __builtin_add_overflow(x, y, &v) : __builtin_sub_overflow(x, y, &v);
    if (overflow || !rescale(v, s, r.scale, false, &v)) return kOverflow;
  } else if (op == u'*') {
    if (__builtin_mul_overflow(a, b, &v)) {
      if (!wideProduct(a, b, sa + sb, r.scale, &v)) return kOverflow;
    } else if (!rescale(v, sa + sb, r.scale, false, &v)) {
      return kOverflow;
    }
  } else if (op == u'/') {
    if (b == 0) return kDivideByZero;
    // Decimal quotients are cut at the result's scale; money rounds on the
    // next digit.
    const bool round = r.money();
    const int k = r.scale + (round ? 1 : 0) - sa + sb;
    if (!scaledQuotient(a, b, k, &v)) return kOverflow;
    if (round && !rescale(v, r.scale + 1, r.scale, false, &v)) return kOverflow;
  } else if (op == u'%') {
    // The remainder takes the dividend's sign, as C++'s does.
    const int s = qMax(sa, sb);
    Scaled x = 0, y = 0;
    if (!rescale(a, sa, s, false, &x) || !rescale(b, sb, s, false, &y)) return kOverflow;
    if (y == 0) return kDivideByZero;
    if (!rescale(x % y, s, r.scale, false, &v)) return kOverflow;
  } else {
    return kOverflow;
  }
  if (!fitsType(v, r)) return kOverflow;
  *out = v;
  return 0;
}

// ---------------------------------------------------------------- SQLite functions

namespace {

// Reads an argument as a value of the given scale; false when it is no
// number (a text that does not read as one).
bool argScaled(sqlite3_value* v, int scale, Scaled* out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      const Scaled i = sqlite3_value_int64(v);
      return rescale(i, 0, scale, false, out);
    }
    case SQLITE_FLOAT: return doubleToScaled(sqlite3_value_double(v), scale, out);
    default: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return t && parseScaled(t, sqlite3_value_bytes(v), scale, out);
    }
  }
}

QString typeName(const ExactType& t) {
  if (t.kind == ExactType::Money) return QStringLiteral("money");
  if (t.kind == ExactType::SmallMoney) return QStringLiteral("smallmoney");
  return QStringLiteral("numeric");
}

void fail(sqlite3_context* ctx, SessionImpl* s, int number, const ExactType& t) {
  EngineError e;
  if (number == kDivideByZero) e = makeError(number, serverMessage(number, s ? s->language() : QString(), {}));
  else
    e = makeError(number, serverMessage(number, s ? s->language() : QString(), {QStringLiteral("expression"), typeName(t)}));
  if (s) s->setPendingError(e);
  const QByteArray m = e.message.toUtf8();
  sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
}

// A text that does not read as a number where one was wanted.
void failNotNumber(sqlite3_context* ctx, SessionImpl* s) {
  const EngineError e = makeError(8114, QStringLiteral("Error converting data type varchar to numeric."), true);
  if (s) s->setPendingError(e);
  const QByteArray m = e.message.toUtf8();
  sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
}

// The result of an exact function: an integer at scale 0, the nearest
// double when that reads back as the value itself, else the value's own
// decimal text ("1234567890123.4567"): digits past what a double carries are
// handed on, never dropped. Whatever reads an exact value takes all three.
void resultScaled(sqlite3_context* ctx, Scaled v, const ExactType& t) {
  if (t.scale == 0 && v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max()) {
    sqlite3_result_int64(ctx, static_cast<qint64>(v));
  } else if (travelsExactly(v, t.scale)) {
    sqlite3_result_double(ctx, scaledToDouble(v, t.scale));
  } else {
    const QByteArray text = scaledText(v, t.scale).toLatin1();
    sqlite3_result_text(ctx, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
}

ExactType typeFromCode(int p, int s, int kind) {
  ExactType t;
  t.kind = static_cast<ExactType::Kind>(kind);
  t.precision = p;
  t.scale = s;
  return t;
}

// tsql_exact(op, a, b, sa, sb, p, s, kind): a op b on exact values.
void fnExact(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* session = static_cast<SessionImpl*>(sqlite3_user_data(ctx));
  if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const auto* opText = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const QChar op = opText && *opText ? QChar(QLatin1Char(*opText)) : QChar(u'?');
  const int sa = sqlite3_value_int(argv[3]), sb = sqlite3_value_int(argv[4]);
  const ExactType r = typeFromCode(sqlite3_value_int(argv[5]), sqlite3_value_int(argv[6]), sqlite3_value_int(argv[7]));
  Scaled a = 0, b = 0;
  for (int k = 1; k <= 2; ++k) {
    if (!argScaled(argv[k], k == 1 ? sa : sb, k == 1 ? &a : &b)) {
      const int t = sqlite3_value_type(argv[k]);
      if (t == SQLITE_TEXT || t == SQLITE_BLOB) return failNotNumber(ctx, session);
      return fail(ctx, session, kOverflow, r);
    }
  }
  Scaled v = 0;
  if (const int error = exactOp(op, a, sa, b, sb, r, &v)) return fail(ctx, session, error, r);
  resultScaled(ctx, v, r);
}

// tsql_xround(x, n, scale, precision, kind, truncate): ROUND on an exact
// value; the type stays, the digits past n become zeros.
void fnExactRound(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* session = static_cast<SessionImpl*>(sqlite3_user_data(ctx));
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  const int scale = sqlite3_value_int(argv[2]);
  const ExactType t = typeFromCode(sqlite3_value_int(argv[3]), scale, sqlite3_value_int(argv[4]));
  const bool truncate = sqlite3_value_type(argv[5]) != SQLITE_NULL && sqlite3_value_int(argv[5]) != 0;
  const int places = qBound(-kMaxPrecision, sqlite3_value_int(argv[1]), kMaxPrecision);
  Scaled v = 0;
  if (!argScaled(argv[0], scale, &v)) return fail(ctx, session, kOverflow, t);
  if (places < scale && (!rescale(v, scale, places, truncate, &v) || !rescale(v, places, scale, false, &v)))
    return fail(ctx, session, kOverflow, t);
  if (!fitsType(v, t)) return fail(ctx, session, kOverflow, t);
  resultScaled(ctx, v, t);
}

// tsql_xtext(x, scale, kind[, style]): an exact value as SQL Server converts
// it to text: all its decimals, money rounded to two (style 1 with commas
// between thousands, style 2 with four decimals).
void fnExactText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const int scale = sqlite3_value_int(argv[1]);
  const auto kind = static_cast<ExactType::Kind>(sqlite3_value_int(argv[2]));
  Scaled v = 0;
  if (!argScaled(argv[0], scale, &v)) return sqlite3_result_value(ctx, argv[0]);
  int shown = scale;
  const int style = argc > 3 && sqlite3_value_type(argv[3]) != SQLITE_NULL ? sqlite3_value_int(argv[3]) : 0;
  const bool money = kind == ExactType::Money || kind == ExactType::SmallMoney;
  if (money) {
    shown = style == 2 ? 4 : 2;
    rescale(v, scale, shown, false, &v);
  }
  QByteArray text = scaledText(v, shown).toLatin1();
  if (money && style == 1) {
    const qsizetype digitsStart = text.startsWith('-') ? 1 : 0;
    const qsizetype point = text.indexOf('.');
    for (qsizetype at = (point < 0 ? text.size() : point) - 3; at > digitsStart; at -= 3) text.insert(at, ',');
  }
  sqlite3_result_text(ctx, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A number read whole, whatever its size: its sign, its significant digits
// (no leading or trailing zeros) and E, the value being 0.<digits> x 10^E.
struct WholeNumber {
  int sign = 0;  // -1, 0 (zero: no digits) or 1
  QByteArray digits;
  qint64 e = 0;
};

bool readWhole(const char* text, qsizetype size, WholeNumber* out) {
  DecimalText lexed;
  if (!lexDecimal(text, size, &lexed)) return false;
  const bool negative = lexed.negative;
  const QByteArray& all = lexed.digits;
  const qint64 point = lexed.point, exponent = lexed.exponent;
  qsizetype lead = 0;
  while (lead < all.size() && all.at(lead) == '0') ++lead;
  qsizetype end = all.size();
  while (end > lead && all.at(end - 1) == '0') --end;
  *out = WholeNumber();
  if (end == lead) return true;  // zero
  out->sign = negative ? -1 : 1;
  out->digits = all.mid(lead, end - lead);
  out->e = point + exponent - lead;
  return true;
}

// Reads an SQLite value as a whole number; false for a text that is none.
bool valueWhole(sqlite3_value* v, WholeNumber* out) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
      const QByteArray t = QByteArray::number(sqlite3_value_int64(v));
      return readWhole(t.constData(), t.size(), out);
    }
    case SQLITE_FLOAT: {
      const double d = sqlite3_value_double(v);
      if (!std::isfinite(d)) return false;
      const QByteArray t = shortestText(d);
      return readWhole(t.constData(), t.size(), out);
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {  // (a long value kept in a table: a blob of its digits)
      const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return t && readWhole(t, sqlite3_value_bytes(v), out);
    }
    default: return false;
  }
}

// tsql_xval(x): a decimal or money column's value as the other exact values
// travel: a long one kept as a blob of its digits becomes their text.
void fnExactValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_BLOB) return sqlite3_result_value(ctx, argv[0]);
  const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  sqlite3_result_text(ctx, t ? t : "", sqlite3_value_bytes(argv[0]), SQLITE_TRANSIENT);
}

int compareWhole(const WholeNumber& a, const WholeNumber& b) {
  if (a.sign != b.sign) return a.sign < b.sign ? -1 : 1;
  if (a.sign == 0) return 0;
  int magnitude = 0;
  if (a.e != b.e) {
    magnitude = a.e < b.e ? -1 : 1;
  } else {
    const int c = std::memcmp(a.digits.constData(), b.digits.constData(), size_t(qMin(a.digits.size(), b.digits.size())));
    if (c != 0) magnitude = c < 0 ? -1 : 1;
    else if (a.digits.size() != b.digits.size()) magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
  }
  return a.sign > 0 ? magnitude : -magnitude;
}

// Bytes that compare (memcmp) as the numbers do: a class byte (negative,
// zero, positive), E, the digits and an end mark, all turned over for a
// negative number so that a larger magnitude sorts first.
QByteArray wholeKey(const WholeNumber& n) {
  QByteArray k;
  if (n.sign == 0) return QByteArray(1, '\x80');
  const bool negative = n.sign < 0;
  k.append(negative ? '\x40' : '\xC0');
  const quint32 biased = static_cast<quint32>(n.e + 0x80000000LL);
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto byte = static_cast<unsigned char>(biased >> shift);
    k.append(static_cast<char>(negative ? 0xFF - byte : byte));
  }
  for (const char c : n.digits) k.append(negative ? static_cast<char>(0xFF - static_cast<unsigned char>(c)) : c);
  k.append(negative ? '\xFF' : '\x00');
  return k;
}

// tsql_xfloor(x, scale, ceiling): FLOOR (or CEILING) of an exact value,
// kept at its scale.
void fnExactFloor(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* session = static_cast<SessionImpl*>(sqlite3_user_data(ctx));
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const int scale = qBound(0, sqlite3_value_int(argv[1]), kMaxPrecision);
  const bool ceiling = sqlite3_value_int(argv[2]) != 0;
  const ExactType t = typeFromCode(kMaxPrecision, scale, ExactType::Decimal);
  Scaled v = 0;
  if (!argScaled(argv[0], scale, &v)) {
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_TEXT || type == SQLITE_BLOB) return failNotNumber(ctx, session);
    return fail(ctx, session, kOverflow, t);
  }
  const Scaled unit = pow10(scale);
  Scaled whole = v / unit;
  if (v % unit != 0) {
    if (!ceiling && v < 0) --whole;
    if (ceiling && v > 0) ++whole;
  }
  Scaled out = 0;
  if (__builtin_mul_overflow(whole, unit, &out)) return fail(ctx, session, kOverflow, t);
  resultScaled(ctx, out, t);
}

// tsql_xcmp(a, b): -1, 0 or 1 as exact a compares with exact b, whatever
// their size; NULL when either is.
void fnExactCompare(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
    return sqlite3_result_null(ctx);
  WholeNumber a, b;
  if (!valueWhole(argv[0], &a) || !valueWhole(argv[1], &b))
    return failNotNumber(ctx, static_cast<SessionImpl*>(sqlite3_user_data(ctx)));
  sqlite3_result_int(ctx, compareWhole(a, b));
}

// tsql_xkey(x): the order key of an exact value (see wholeKey), so that
// values handed on as doubles and as text sort together by their value.
void fnExactKey(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  WholeNumber n;
  if (!valueWhole(argv[0], &n)) return failNotNumber(ctx, static_cast<SessionImpl*>(sqlite3_user_data(ctx)));
  const QByteArray k = wholeKey(n);
  sqlite3_result_blob(ctx, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
}

// MIN and MAX of exact values that may come as doubles or as text: the
// value itself, chosen by its exact order.
struct Extreme {
  sqlite3_value* best;
  bool failed;
};

template <int Direction>
void extremeStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  auto* acc = static_cast<Extreme*>(sqlite3_aggregate_context(ctx, sizeof(Extreme)));
  if (!acc || acc->failed) return;
  WholeNumber n;
  if (!valueWhole(argv[0], &n)) {
    acc->failed = true;
    return;
  }
  if (acc->best) {
    WholeNumber b;
    valueWhole(acc->best, &b);
    if (compareWhole(n, b) * Direction <= 0) return;
    sqlite3_value_free(acc->best);
  }
  acc->best = sqlite3_value_dup(argv[0]);
}

void extremeFinal(sqlite3_context* ctx) {
  auto* acc = static_cast<Extreme*>(sqlite3_aggregate_context(ctx, 0));
  if (!acc) return sqlite3_result_null(ctx);
  if (acc->failed) {
    if (acc->best) sqlite3_value_free(acc->best);
    acc->best = nullptr;
    return failNotNumber(ctx, static_cast<SessionImpl*>(sqlite3_user_data(ctx)));
  }
  if (!acc->best) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, acc->best);
  sqlite3_value_free(acc->best);
  acc->best = nullptr;
}

// tsql_intcheck(x, big): an integer result within int (or bigint when big);
// SQLite turns a 64-bit overflow into a real.
void fnIntCheck(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int t = sqlite3_value_type(argv[0]);
  const bool big = sqlite3_value_int(argv[1]) != 0;
  bool overflow = t == SQLITE_FLOAT;
  if (t == SQLITE_INTEGER && !big) {
    const qint64 v = sqlite3_value_int64(argv[0]);
    overflow = v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max();
  }
  if (!overflow) return sqlite3_result_value(ctx, argv[0]);
  auto* session = static_cast<SessionImpl*>(sqlite3_user_data(ctx));
  const EngineError e = makeError(kOverflow, serverMessage(kOverflow, session ? session->language() : QString(),
                                                           {QStringLiteral("expression"),
                                                            big ? QStringLiteral("bigint") : QStringLiteral("int")}));
  if (session) session->setPendingError(e);
  const QByteArray m = e.message.toUtf8();
  sqlite3_result_error(ctx, m.constData(), static_cast<int>(m.size()));
}

// SUM and AVG over exact values: the argument's type and whether it
// averages, fixed per registered name.
struct AggregateSpec {
  SessionImpl* session = nullptr;
  ExactType argument;
  ExactType result;
  bool average = false;
};

// Lives in memory SQLite hands out, which is aligned to 8 bytes only: the
// 128-bit sum (16-byte alignment) is kept as bytes and copied in and out.
struct Accumulator {
  unsigned char sumBytes[sizeof(Scaled)];
  qint64 count;
  bool overflow;
  bool notNumber;  // a text that does not read as a number (8114)
  Scaled sum() const {
    Scaled v;
    std::memcpy(&v, sumBytes, sizeof v);
    return v;
  }
  void setSum(Scaled v) { std::memcpy(sumBytes, &v, sizeof v); }
};

void aggStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  auto* acc = static_cast<Accumulator*>(sqlite3_aggregate_context(ctx, sizeof(Accumulator)));
  if (!acc || acc->overflow || acc->notNumber) return;
  const auto* spec = static_cast<const AggregateSpec*>(sqlite3_user_data(ctx));
  Scaled v = 0, sum = 0;
  if (!argScaled(argv[0], spec->argument.scale, &v)) {
    const int t = sqlite3_value_type(argv[0]);
    (t == SQLITE_TEXT || t == SQLITE_BLOB ? acc->notNumber : acc->overflow) = true;
    return;
  }
  if (__builtin_add_overflow(acc->sum(), v, &sum)) {
    acc->overflow = true;
    return;
  }
  acc->setSum(sum);
  // A sum overflows past its result type; an average's sum past 38 digits.
  ExactType bound = spec->result;
  if (spec->average) bound = typeFromCode(kMaxPrecision, spec->argument.scale, ExactType::Decimal);
  if (!fitsType(sum, bound)) acc->overflow = true;
  ++acc->count;
}

void aggFinal(sqlite3_context* ctx) {
  auto* acc = static_cast<Accumulator*>(sqlite3_aggregate_context(ctx, 0));
  const auto* spec = static_cast<const AggregateSpec*>(sqlite3_user_data(ctx));
  // A value that failed fails the aggregate even when it was the first:
  // nothing was counted then, and a NULL would pass for a result.
  if (acc && acc->notNumber) return failNotNumber(ctx, spec->session);
  if (acc && acc->overflow) return fail(ctx, spec->session, kOverflow, spec->result);
  if (!acc || acc->count == 0) return sqlite3_result_null(ctx);
  const Scaled sum = acc->sum();
  Scaled v = sum;
  if (spec->average) {
    if (spec->result.money()) {
      // Money averages round on the next digit, as money division does.
      if (!scaledQuotient(sum, acc->count, spec->result.scale + 1 - spec->argument.scale, &v) ||
          !rescale(v, spec->result.scale + 1, spec->result.scale, false, &v))
        return fail(ctx, spec->session, kOverflow, spec->result);
    } else if (!scaledQuotient(sum, acc->count, spec->result.scale - spec->argument.scale, &v)) {
      return fail(ctx, spec->session, kOverflow, spec->result);
    }
  } else if (!rescale(v, spec->argument.scale, spec->result.scale, false, &v)) {
    return fail(ctx, spec->session, kOverflow, spec->result);
  }
  if (!fitsType(v, spec->result)) return fail(ctx, spec->session, kOverflow, spec->result);
  resultScaled(ctx, v, spec->result);
}

}  // namespace

bool longerThanDouble(const char* text, qsizetype size) {
  WholeNumber exact, near;
  if (!readWhole(text, size, &exact) || exact.sign == 0) return false;
  double d = 0;
  const QByteArray copy(text, size);
  bool ok = false;
  d = copy.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return false;
  const QByteArray back = shortestText(d);
  return !readWhole(back.constData(), back.size(), &near) || compareWhole(exact, near) != 0;
}

QString exactAggregateName(bool average, const ExactType& a) {
  const QString kind = a.kind == ExactType::Money        ? QStringLiteral("m")
                       : a.kind == ExactType::SmallMoney ? QStringLiteral("sm")
                                                         : QStringLiteral("d%1").arg(a.scale);
  return (average ? QStringLiteral("tsql_xavg_") : QStringLiteral("tsql_xsum_")) + kind;
}

void registerExactFunctions(sqlite3* db, SessionImpl* session) {
  const struct {
    const char* name;
    int arguments;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
  } scalars[] = {
      {"tsql_exact", 8, fnExact},     {"tsql_xround", 6, fnExactRound}, {"tsql_xtext", 3, fnExactText},
      {"tsql_xtext", 4, fnExactText}, {"tsql_xcmp", 2, fnExactCompare}, {"tsql_xfloor", 3, fnExactFloor},
      {"tsql_xval", 1, fnExactValue}, {"tsql_xkey", 1, fnExactKey},     {"tsql_intcheck", 2, fnIntCheck},
  };
  for (const auto& f : scalars)
    sqlite3_create_function_v2(db, f.name, f.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, session, f.function, nullptr,
                               nullptr, nullptr);
  sqlite3_create_function_v2(db, "tsql_xmin", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, session, nullptr, extremeStep<-1>,
                             extremeFinal, nullptr);
  sqlite3_create_function_v2(db, "tsql_xmax", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, session, nullptr, extremeStep<1>,
                             extremeFinal, nullptr);
  auto add = [&](const ExactType& arg) {
    for (const bool average : {false, true}) {
      auto* spec = new AggregateSpec;
      spec->session = session;
      spec->argument = arg;
      spec->average = average;
      spec->result = average ? avgResult(arg) : sumResult(arg);
      const QByteArray name = exactAggregateName(average, arg).toLatin1();
      sqlite3_create_function_v2(db, name.constData(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, spec, nullptr, aggStep,
                                 aggFinal, [](void* p) { delete static_cast<AggregateSpec*>(p); });
    }
  };
  add(exactTypeOf(TypeSpec{QStringLiteral("money"), -1, -1}));
  add(exactTypeOf(TypeSpec{QStringLiteral("smallmoney"), -1, -1}));
  for (int scale = 0; scale <= kMaxPrecision; ++scale)
    add(exactTypeOf(TypeSpec{QStringLiteral("decimal"), kMaxPrecision, scale}));
}

}  // namespace sqlsrv::detail
