/*
 * Breaks a double into decimal digits and a point position, then rounds and lays out those digits
 * as text, so no later step returns to binary arithmetic. generalText chains toDecimal and
 * splitDigits; roundDecimals fits between the two when a fixed number of decimals is wanted.
 */
#include "platform/detail/decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plat::detail {

Decimal toDecimal(double value, int significant) {
  Decimal d;
  if (!std::isfinite(value) || value == 0.0) return d;
  if (significant < 1) significant = 1;
  if (significant > 17) significant = 17;
  d.negative = value < 0;
  char buf[64];
  // One digit stands before the point, so 123.45 prints as 1.23450000000000e+02, giving digits
  // 12345 and pointPos 2 + 1 = 3.
  std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
  // buf: "d.ddddde+XX" (no point when significant == 1)
  QByteArray digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.append(*p);
  const int exp10 = (*p == 'e') ? std::atoi(p + 1) : 0;
  while (digits.endsWith('0')) digits.chop(1);
  d.digits = digits;
  d.pointPos = exp10 + 1;
  if (d.digits.isEmpty()) d = Decimal{};
  return d;
}

Decimal roundDecimals(Decimal d, int decimals) {
  if (d.isZero()) return d;
  const qsizetype keep = static_cast<qsizetype>(d.pointPos) + decimals;  // digits to keep
  if (keep >= d.digits.size()) return d;
  // Below zero the value is under a tenth of the last unit and cannot round up. At exactly zero it
  // still can: 0.5 to 0 decimals becomes 1.
  if (keep < 0) return Decimal{};
  const bool up = d.digits.at(keep) >= '5';
  QByteArray kept = d.digits.left(keep);
  if (up) {
    qsizetype i = kept.size() - 1;
    while (i >= 0 && kept.at(i) == '9') {
      kept[i] = '0';
      --i;
    }
    if (i >= 0) {
      kept[i] = static_cast<char>(kept.at(i) + 1);
    } else {
      // The carry ran past the first digit: 9.96 to one decimal keeps 99, which becomes 100 with
      // pointPos 2, then trims to 1, meaning 10.
      kept.prepend('1');
      ++d.pointPos;
    }
  }
  while (kept.endsWith('0')) kept.chop(1);
  if (kept.isEmpty()) return Decimal{};
  d.digits = kept;
  return d;
}

void splitDigits(const Decimal& d, int decimals, QByteArray* intPart, QByteArray* fracPart) {
  QByteArray ip, fp;
  const qsizetype n = d.digits.size();
  for (qsizetype i = 0; i < d.pointPos; ++i) ip.append(i < n ? d.digits.at(i) : '0');
  for (int k = 0; k < decimals; ++k) {
    // Negative for values below 0.1: 0.05 has digits 5 and pointPos -1, so the fraction starts
    // with a zero.
    const qsizetype i = static_cast<qsizetype>(d.pointPos) + k;
    fp.append(i >= 0 && i < n ? d.digits.at(i) : '0');
  }
  *intPart = ip;
  *fracPart = fp;
}

QByteArray generalText(double value, char point, bool leadingZero) {
  const Decimal d = toDecimal(value, 15);
  if (d.isZero()) return "0";
  QByteArray out;
  if (d.negative) out.append('-');
  if (d.pointPos > 15 || d.pointPos < -3) {
    out.append(d.digits.at(0));
    if (d.digits.size() > 1) {
      out.append(point);
      out.append(d.digits.mid(1));
    }
    const int e = d.pointPos - 1;
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    out.append(buf);
    return out;
  }
  // Negative when trailing zeros were dropped: 1200 is digits 12 with pointPos 4, and splitDigits
  // puts the zeros back.
  const int decimals = static_cast<int>(d.digits.size()) - d.pointPos;
  QByteArray ip, fp;
  splitDigits(d, decimals > 0 ? decimals : 0, &ip, &fp);
  if (ip.isEmpty() && (leadingZero || fp.isEmpty())) ip = "0";
  out.append(ip);
  if (!fp.isEmpty()) {
    out.append(point);
    out.append(fp);
  }
  return out;
}

}  // namespace plat::detail
