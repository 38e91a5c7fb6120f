// The lookup text box's reading of the database out of a connection text:
// any text reads without a crash, and a name put into a text as the
// program's own strings put it reads back whole.
#include "lookupbox/nucleo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString s = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const std::optional<QString> base = lookupbox::BaseDeConexion(s);
  if (base && (base->contains(QLatin1Char(';')) || base->size() >= s.size())) abort();
  // A name without ";" after another entry, last or followed by more entries.
  QString nombre = s;
  nombre.remove(QLatin1Char(';'));
  for (const QString& cadena : {QStringLiteral("Provider=SQLOLEDB;Server=S;Database=") + nombre,
                                QStringLiteral("Server=S;Database=") + nombre + QStringLiteral(";UId=u")}) {
    if (lookupbox::BaseDeConexion(cadena) != nombre) abort();
  }
  return 0;
}
