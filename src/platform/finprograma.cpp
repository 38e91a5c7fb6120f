#include "platform/finprograma.h"

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/folders.h"

#include <QFile>

namespace plat {

template <>
Terminador& DefaultService<Terminador>::get() {
  static Terminador seDesenrolla;
  return seDesenrolla;
}

void RegistrarEnLogErrores(const QString& linea) {
  const QString carpeta = tempFolder();
  if (carpeta.isEmpty()) return;
  QFile f(carpeta + QStringLiteral("/QXERR.LOG"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  const QString texto =
      now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(" - ") + linea + QStringLiteral("\r\n");
  f.write(toCp1252(texto));
}

void TerminarPrograma(int codigo, const QString& motivo) {
  if (!motivo.isEmpty()) RegistrarEnLogErrores(motivo);
  Service<Terminador>::get().Terminar(codigo);
  throw FinPrograma{codigo};
}

}  // namespace plat
