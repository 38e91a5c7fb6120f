#include "session/servicios.h"

#include "data/session_state.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "session/avisos.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace session {

QString claveDesbloqueoInstalacion() {
  // The word is a secret: the setting holds it encoded. A value that does not
  // decode (typed in clear, or from another installation) unlocks nothing.
  const QString guardada = plat::ValorInstalacion(QStringLiteral("Script/ClaveDesbloqueo")).toString();
  if (guardada.isEmpty()) return {};
  return plat::gLibFunciones().Desencriptar(guardada).value_or(QString());
}


namespace {

Servicios porDefecto() {
  Servicios s;
  s.cfg = [](const QString&) { return QString(); };
  s.usuarioSistema = [] { return data::gSesion().gUsuarioSistema; };
  s.parametroAdicional = [] { return data::gSesion().gParametroAdicional; };
  s.utilizarFechaDia = [] { return false; };
  s.mensajeTemporal = [](const QString& texto, int estilo, const QString& titulo, int segundos) {
    avisos().MensajeTemporal(texto, estilo, titulo, segundos);
  };
  s.claveDesbloqueo = [] { return claveDesbloqueoInstalacion(); };
  s.abrirShell = [](const QString& destino, int mostrar) -> qint64 {
    return plat::gLibSistema().EjecutarShell(0, QString(), destino, QString(), QString(), mostrar);
  };
  s.cederEventos = [] {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
  };
  return s;
}

}  // namespace

Servicios& servicios() {
  static Servicios s = porDefecto();
  return s;
}

}  // namespace session
