// BASES.TXT as others write it: any bytes read entry by entry end without a
// crash or a loop, every entry taking at least one character of the text.
#include "data/basestxt.h"
#include "platform/cp1252.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString texto = plat::fromCp1252(bytes);
  data::LectorBases lector(texto);
  qsizetype entradas = 0;
  while (!lector.Fin()) {
    data::EntradaBase e;
    plat::VbError error;
    const bool leida = lector.Leer(&e, &error);
    if (!leida && error.number != 62) abort();   // only "Input past end of file"
    if (++entradas > texto.size() + 1) abort();  // no progress
    if (!leida) break;
  }
  // A registered value is accepted only when it reads back as one field.
  const QString campo = texto.left(40);
  (void)data::ValorCampoBasesValido(campo);
  return 0;
}
