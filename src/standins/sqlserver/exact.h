#pragma once
// Exact numbers of the embedded server: decimal(p,s)/numeric(p,s), money and
// smallmoney computed as scaled 128-bit integers, with SQL Server's rules for
// the precision and scale of + - * / and of SUM/AVG, rounding half away from
// zero (division truncates, as SQL Server's does) and overflow past the
// result's precision.
//
// Values travel through SQLite as integers (scale 0), as the double nearest
// to the exact value when that reads back as the value itself (up to 15
// significant digits always do), and otherwise as their own decimal text, so
// the arithmetic here reads the value's shortest decimal text, never the
// binary double. Comparisons, order and MIN/MAX of values that may be such
// texts go through tsql_xcmp, tsql_xkey and tsql_xmin/tsql_xmax. A table
// column keeps a value longer than a double as a blob of its digits (no
// column affinity turns a blob into a double) and the column is marked in
// its database's __zq_longvalues; a marked column is read through tsql_xval
// and compared and sorted as such values are. Past the type's own range a
// value is refused with the arithmetic overflow error (8115). Not for use
// outside src/standins/sqlserver.

#include "standins/sqlserver/ast.h"

#include <QString>

struct sqlite3;

namespace sqlsrv::detail {

class SessionImpl;

// (__extension__: the 128-bit integers of GCC and Clang.)
__extension__ typedef __int128 Scaled;
__extension__ typedef unsigned __int128 UScaled;

inline constexpr int kMaxPrecision = 38;

// The exact type of an operand: decimal(p,s), money, smallmoney, or an
// integer type seen as decimal(p,0). kind None: not an exact number.
struct ExactType {
  enum Kind { None, Decimal, Money, SmallMoney };
  Kind kind = None;
  int precision = 0;
  int scale = 0;
  bool isInteger = false;  // an integer type taking part as decimal(p,0)
  bool money() const { return kind == Money || kind == SmallMoney; }
};

// The exact type of a declared type; kind None for any other type.
ExactType exactTypeOf(const TypeSpec& t);
// Digits of an integer literal: its precision when it meets a decimal.
int literalDigits(qint64 v);
// decimal(p,s) as written in a column type (money as money).
TypeSpec typeOfExact(const ExactType& e);

// The result type of `a op b` (op one of + - * / %) when one side is decimal
// or money and the other exact too.
ExactType exactResult(QChar op, const ExactType& a, const ExactType& b);
// The type of a UNION's (or INTERSECT's, EXCEPT's) column whose members are
// of types a and b, one of them decimal or money: wide enough for both.
ExactType unionResult(const ExactType& a, const ExactType& b);
// SUM and AVG of a column of this type.
ExactType sumResult(const ExactType& a);
ExactType avgResult(const ExactType& a);

// 10^n for 0 <= n <= 38.
Scaled pow10(int n);

// A scaled value moved from scale `from` to scale `to`: more digits are
// zeros, fewer are rounded half away from zero (or cut off when truncate).
// False when it does not fit.
bool rescale(Scaled v, int from, int to, bool truncate, Scaled* out);

// Decimal text ("-12.345", ".5", "1e-3") as a value of scale `scale`, rounded
// half away from zero. False when it is no number or does not fit.
bool parseScaled(const char* text, qsizetype size, int scale, Scaled* out);
// The shortest decimal text that reads back as the double (plain digits
// when no longer than the exponent form: 2^63 is "9223372036854775808").
QByteArray shortestText(double d);
// A double as its shortest decimal text, then as above.
bool doubleToScaled(double d, int scale, Scaled* out);

// Whether a value of this scale reads back as itself after travelling
// through SQLite: as an integer (scale 0, within 64 bits) or as its nearest
// double, read back on its shortest text. False: it must be refused (8115).
bool travelsExactly(Scaled v, int scale);
// Whether a decimal literal as written ("-12.345") travels exactly at its
// own scale; false also for text that is no decimal or past 38 digits.
bool literalTravels(const QString& written, int scale);

// Whether a text is a number that a double cannot carry (it would read back
// as another number): an exact value handed on as its own text.
bool longerThanDouble(const char* text, qsizetype size);

// The value as text with exactly `scale` digits after the point ("10.50").
QString scaledText(Scaled v, int scale);
// The double nearest to the value.
double scaledToDouble(Scaled v, int scale);

// Whether the value has at most `precision` digits in all (with `scale`
// after the point) and, for money kinds, lies in the type's range.
bool fitsType(Scaled v, const ExactType& t);

// a op b on values of scales sa and sb, to the result type r. Errors:
// 8134 (division by zero) or 8115 (overflow); 0 when it worked.
int exactOp(QChar op, Scaled a, int sa, Scaled b, int sb, const ExactType& r, Scaled* out);

// Registers tsql_exact(op, a, b, sa, sb, p, s, kind), tsql_xround (ROUND on
// an exact value), tsql_xtext (its text), tsql_intcheck (integer overflow) and the SUM/AVG
// aggregates tsql_xsum_<code>/tsql_xavg_<code> (see exactAggregateName).
// Errors go to the session as its pending error.
void registerExactFunctions(sqlite3* db, SessionImpl* session);
// The SQLite aggregate computing SUM or AVG exactly on values of type a.
QString exactAggregateName(bool average, const ExactType& a);

}  // namespace sqlsrv::detail
