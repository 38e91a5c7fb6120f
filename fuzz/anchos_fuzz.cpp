// CONSULTASLEN.VTQ as another tool may write it: any text read for a table
// ends without a crash, gives one entry per column, and a rewrite for that
// table reads back exactly the widths written.
#include "lookup/anchos.h"
#include "platform/cp1252.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString texto = plat::fromCp1252(bytes);
  const int columnas = size > 0 ? data[0] % 8 : 0;
  const auto anchos = lookup::AnchosDeTexto(texto, QStringLiteral("VT_CLIENTES"), columnas);
  if (anchos.size() != columnas) abort();
  const QList<double> nuevos = {2400, 1200, 960};
  const QString nuevo = lookup::TextoConAnchos(texto, QStringLiteral("VT_CLIENTES"), nuevos);
  const auto leidos = lookup::AnchosDeTexto(nuevo, QStringLiteral("vt_clientes"), 3);
  // The new line is last and every line before it is one the reader takes,
  // unless a line of another table was kept as it stood (then the reading may
  // stop before it).
  if (leidos[2] && (leidos[0] != 2400.0 || leidos[1] != 1200.0 || leidos[2] != 960.0)) abort();
  return 0;
}
