/*
 * Answers for the program while no other ServiciosCompartidos is installed: session values are
 * read from data::gSesion() at each call, messages and shell requests are passed on to the avisos
 * and platform objects, and configuration gets fixed neutral answers.
 */
#include "session/servicios.h"

#include "data/session_state.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "session/avisos.h"

#include <QCoreApplication>

namespace session {

QString claveDesbloqueoInstalacion() {
  // The word is a secret: the setting holds it encoded. A value that does not
  // decode (typed in clear, or from another installation) unlocks nothing.
  const QString guardada = plat::ValorInstalacion(QStringLiteral("Script/ClaveDesbloqueo")).toString();
  if (guardada.isEmpty()) return {};
  // A failed decode ends in the same empty text as an unset word, so callers cannot tell them
  // apart.
  return plat::gLibFunciones().Desencriptar(guardada).value_or(QString());
}

QString ServiciosCompartidos::Cfg(const QString&) { return {}; }
QString ServiciosCompartidos::UsuarioSistema() { return data::gSesion().gUsuarioSistema; }
QString ServiciosCompartidos::ParametroAdicional() { return data::gSesion().gParametroAdicional; }
bool ServiciosCompartidos::UtilizarFechaDia() { return false; }

void ServiciosCompartidos::MensajeTemporal(const QString& texto, int estilo, const QString& titulo, int segundos) {
  avisos().MensajeTemporal(texto, estilo, titulo, segundos);
}

QString ServiciosCompartidos::ClaveDesbloqueo() { return claveDesbloqueoInstalacion(); }

qint64 ServiciosCompartidos::AbrirShell(const QString& destino, int mostrar) {
  return plat::gLibSistema().EjecutarShell(0, QString(), destino, QString(), QString(), mostrar);
}

void ServiciosCompartidos::CederEventos() {
  // Pending handlers run inside this call, so state the caller relies on may have changed when it
  // returns.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace session

template <>
session::ServiciosCompartidos& plat::DefaultService<session::ServiciosCompartidos>::get() {
  // Built on first use and kept until exit, so references to it stay valid.
  static session::ServiciosCompartidos s;
  return s;
}
