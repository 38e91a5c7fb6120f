// Any bytes decode, and encoding the text gives the same bytes back.
#include "platform/cp1252.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = plat::fromCp1252(bytes);
  if (plat::toCp1252(text) != bytes) abort();
  return 0;
}
