#include "platform/finprograma.h"

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/errorlog.h"
#include "platform/lineaqxerr.h"
#include "platform/folders.h"

namespace plat {

template <>
Terminador& DefaultService<Terminador>::get() {
  static Terminador seDesenrolla;
  return seDesenrolla;
}

void RegistrarEnLogErrores(const QString& rutina, const QString& mensaje) {
  const QString carpeta = tempFolder();
  if (carpeta.isEmpty()) return;
  // Nobody answered: the answer word stays empty.
  appendErrorLog(carpeta + QStringLiteral("/QXERR.LOG"),
                 toCp1252(lineaQxErr(now(), parteRutinaQxErr(rutina), mensaje, QString())));
}

void TerminarPrograma(int codigo, const QString& motivo, const QString& rutina) {
  if (!motivo.isEmpty()) RegistrarEnLogErrores(rutina, motivo);
  Service<Terminador>::get().Terminar(codigo);
  throw FinPrograma{codigo};
}

}  // namespace plat
