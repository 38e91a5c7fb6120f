#pragma once
// Decimal digits of a double as the suite's language prints numbers: at most
// 15 significant digits, then decimal rounding half away from zero. Shared by
// the number-to-text helpers; not for use outside the platform layer.

#include <QByteArray>

namespace plat::detail {

// value = sign * 0.d1d2d3... * 10^pointPos; digits has no leading or
// trailing zeros and is empty for zero.
struct Decimal {
  bool negative = false;
  QByteArray digits;
  int pointPos = 0;

  bool isZero() const { return digits.isEmpty(); }
};

// The value rounded to `significant` digits (1..17). Not finite: zero.
Decimal toDecimal(double value, int significant = 15);

// Rounds to `decimals` digits after the point, halves away from zero.
Decimal roundDecimals(Decimal d, int decimals);

// Plain positional digits: integer part (at least "0" when minIntDigits > 0,
// empty text when 0 and the integer part is zero) and exactly `decimals`
// fraction digits (padded with zeros). The Decimal must already be rounded.
void splitDigits(const Decimal& d, int decimals, QByteArray* intPart, QByteArray* fracPart);

// The language's general number text (CStr/Str without the sign blank):
// digits as they are, exponent form when pointPos > 15 or pointPos < -3,
// `point` as the decimal separator, `leadingZero` puts "0" before a point
// that starts the text.
QByteArray generalText(double value, char point, bool leadingZero);

}  // namespace plat::detail
