// Any bytes parse without a crash, and setting a value then reading it back
// gives that value while the rest of the file stays as it was.
#include "platform/inifile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString section = QStringLiteral("PC|USUARIO");
  const QString key = QStringLiteral("Clave");
  (void)plat::iniValue(bytes, section, key);
  (void)plat::iniValue(bytes, QString(), QString());
  const QString value = QStringLiteral("valor ñ");
  const auto updated = plat::withIniValue(bytes, section, key, value);
  if (!updated) abort();  // valid names and value are always storable
  if (plat::iniValue(*updated, section, key) != value) abort();
  // Other entries read the same before and after.
  const QString other = QStringLiteral("otra");
  if (plat::iniValue(bytes, other, key) != plat::iniValue(*updated, other, key)) abort();
  return 0;
}
