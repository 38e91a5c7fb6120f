#include "session/finprograma.h"

#include "data/db_dll.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/folders.h"
#include "platform/lineaqxerr.h"
#include "session/manejoerror.h"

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

void RegistrarEnLogErrores(const QString& rutina, const QString& mensaje) {
  QFile f(RutaQxErrLog());
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  // Nobody answered: the answer word stays empty.
  f.write(plat::toCp1252(plat::lineaQxErr(plat::now(), plat::parteRutinaQxErr(rutina), mensaje, QString())));
}

void TerminarPrograma(int codigo, const QString& motivo, const QString& rutina) {
  if (!motivo.isEmpty()) RegistrarEnLogErrores(rutina, motivo);
  if (terminador()) terminador()(codigo);
  throw FinPrograma{codigo};
}

}  // namespace session
