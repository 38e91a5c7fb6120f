// Any LIST answer parses without a crash; every entry has a name that is not
// "." or "..", and the safe-name test never lets a separator through.
#include "remote/ftplista.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (const remote::EntradaLista& e : remote::LeerListaFtp(bytes, QDate(2026, 12, 17))) {
    if (e.nombre.isEmpty() || e.nombre == QStringLiteral(".") || e.nombre == QStringLiteral("..")) abort();
    if (e.tamanio < 0) abort();
    if (remote::NombreLocalSeguro(e.nombre) && (e.nombre.contains(QLatin1Char('/')) || e.nombre.contains(QLatin1Char('\\'))))
      abort();
  }
  return 0;
}
