/*
 * Ends the program by exception: the reason is logged, an installed terminator gets the exit code,
 * and if it returns or none is set, FinPrograma carries the code up the stack. The terminator and
 * the program name are replaceable hooks, kept in function-local statics that are created on first
 * use.
 */
#include "session/finprograma.h"

#include "data/db_dll.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/folders.h"
#include "session/manejoerror.h"

#include <QDateTime>
#include <QFile>

namespace session {
namespace {

std::function<void(int)>& terminador() {
  static std::function<void(int)> t;
  return t;
}

std::function<QString()>& nombrePropio() {
  static std::function<QString()> n;
  return n;
}

}  // namespace

QString NombreProgramaSesion() {
  if (nombrePropio()) return nombrePropio()();
  return data::NombreProceso();
}

void EstablecerNombreProgramaSesion(std::function<QString()> nombre) { nombrePropio() = std::move(nombre); }

void EstablecerTerminador(std::function<void(int)> t) { terminador() = std::move(t); }

void RegistrarEnLogErrores(const QString& linea) {
  QFile f(RutaQxErrLog());
  // A log that cannot be opened is skipped quietly, so it never keeps the program from ending.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  const QString texto =
      plat::now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
      QStringLiteral(" - ") + linea + QStringLiteral("\r\n");
  f.write(plat::toCp1252(texto));
}

void TerminarPrograma(int codigo, const QString& motivo) {
  if (!motivo.isEmpty()) RegistrarEnLogErrores(motivo);
  if (terminador()) terminador()(codigo);
  throw FinPrograma{codigo};
}

}  // namespace session
