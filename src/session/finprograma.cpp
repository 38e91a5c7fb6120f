#include "session/finprograma.h"

#include "platform/errorlog.h"

#include "data/db_dll.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/folders.h"
#include "platform/lineaqxerr.h"
#include "session/manejoerror.h"

#include <QFile>

#include <utility>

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

ContenerFinPrograma::ContenerFinPrograma() : anterior_(std::exchange(terminador(), nullptr)) {}
ContenerFinPrograma::~ContenerFinPrograma() { terminador() = std::move(anterior_); }

void RegistrarEnLogErrores(const QString& rutina, const QString& mensaje) {
  // Nobody answered: the answer word stays empty.
  plat::appendErrorLog(RutaQxErrLog(), plat::toCp1252(plat::lineaQxErr(plat::now(), plat::parteRutinaQxErr(rutina),
                                                                       mensaje, QString())));
}

void TerminarPrograma(int codigo, const QString& motivo, const QString& rutina) {
  if (!motivo.isEmpty()) RegistrarEnLogErrores(rutina, motivo);
  if (terminador()) terminador()(codigo);
  throw FinPrograma{codigo};
}

}  // namespace session
