// The relaxed JSON reader on any text: it never crashes, never hangs, and
// every reading ends with a value or an error text (never both missing).
#include "remote/json.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const remote::JsonValue v = remote::JsonParse(text);
  if (v.isEmpty() && remote::JsonErrores().isEmpty()) abort();
  return 0;
}
