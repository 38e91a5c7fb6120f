// consultas.vtq as another tool may write it: any bytes searched for a table
// name end without a crash; a mask found is clean (no NUL or code-255 in its
// table or filter, a column list that is never empty), and whatever it
// holds, the statement built from it either carries only checked names and
// filter or is refused.
#include "lookup/mascaras.h"
#include "lookup/sentencias.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  // The first byte picks the name searched: a fixed one, or the table of the
  // first record (so that the fuzzer reaches a hit).
  QString buscada = QStringLiteral("VT_CLIENTES");
  if (data[0] & 1) buscada = lookup::DecodificarMascara(bytes.left(lookup::kLargoMascara)).Tabla;
  const auto m = lookup::BuscarMascaraEn(bytes, buscada);
  if (!m) return 0;
  for (const QString* s : {&m->tabla, &m->filtro})
    if (s->contains(QChar(0)) || s->contains(QChar(0xFF))) abort();
  if (m->campos.isEmpty()) abort();
  lookup::PeticionConsulta p;
  p.sql = buscada;
  p.usarMascaras = true;
  lookup::FuentesConsulta f;
  f.archivoMascarasExiste = true;
  f.buscarMascara = [&](const QString&) { return m; };
  const auto r = lookup::ArmarConsulta(p, f);
  if (r.mostrarVentana && (!lookup::EsFiltroSeguro(m->filtro) || !lookup::EsListaColumnas(m->campos))) abort();
  return 0;
}
