// Numbers and dates read from outside text (settings, typed answers): any
// text reads without a crash, a whole-text number reads the same as its
// leading number, and a date read and written back reads the same again.
#include "platform/regional.h"
#include "platform/vb.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const double leading = plat::vb::val(text);
  if (std::isnan(leading)) abort();
  if (const auto whole = plat::vb::toNumber(text)) {
    if (!(plat::vb::val(text) == *whole)) abort();
    (void)plat::vb::toInt16(*whole);
    (void)plat::regional::formatNumber(*whole, u"###,##0.00");
    (void)plat::vb::str(*whole);
  }
  (void)plat::regional::formatNumber(leading, text.left(40));
  if (const auto when = plat::regional::parseDateTime(text)) {
    const QString again = plat::regional::formatDateTime(*when, u"dd/mm/yyyy hh:nn:ss");
    const auto back = plat::regional::parseDateTime(again);
    if (!back || *back != *when) abort();
  }
  (void)plat::regional::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), text.left(40));
  return 0;
}
