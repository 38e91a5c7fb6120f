/*
 * Ends the program on request: the reason is remembered, then logged, then the exit code goes to
 * the Terminador in force, and FinPrograma is thrown if that returns.
 */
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

namespace {
QString& ultimoMotivo() {
  static QString m;
  return m;
}
}  // namespace

QString MotivoFinPrograma() { return ultimoMotivo(); }

QString RutaLogErrores() {
  const QString carpeta = tempFolder();
  return carpeta.isEmpty() ? QString() : carpeta + QStringLiteral("/QXERR.LOG");
}

void RegistrarEnLogErrores(const QString& rutina, const QString& mensaje) {
  const QString ruta = RutaLogErrores();
  // Without a temporary folder the message is dropped silently and the end of the program goes on.
  if (ruta.isEmpty()) return;
  // Nobody answered: the answer word stays empty.
  appendErrorLog(ruta, toCp1252(lineaQxErr(now(), parteRutinaQxErr(rutina), mensaje, QString())));
}

void TerminarPrograma(int codigo, const QString& motivo, const QString& rutina) {
  // Stored before Terminar, which may not return; an empty reason also overwrites the previous
  // one.
  ultimoMotivo() = motivo;
  if (!motivo.isEmpty()) RegistrarEnLogErrores(rutina, motivo);
  Service<Terminador>::get().Terminar(codigo);
  throw FinPrograma{codigo};
}

}  // namespace plat
