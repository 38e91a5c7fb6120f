#include "session/finprograma.h"

#include "platform/errorlog.h"

#include "data/db_dll.h"
#include "platform/cp1252.h"
#include "platform/folders.h"
#include "session/manejoerror.h"

#include <QDateTime>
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

void RegistrarEnLogErrores(const QString& linea) {
  const QString texto =
      QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
      QStringLiteral(" - ") + linea + QStringLiteral("\r\n");
  plat::appendErrorLog(RutaQxErrLog(), plat::toCp1252(texto));
}

void TerminarPrograma(int codigo, const QString& motivo) {
  if (!motivo.isEmpty()) RegistrarEnLogErrores(motivo);
  if (terminador()) terminador()(codigo);
  throw FinPrograma{codigo};
}

}  // namespace session
