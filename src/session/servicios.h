#pragma once
// What the shared services (script runner, statement builders, file and
// error helpers) ask of the rest of the program: a configuration value, the
// session values they read, the operator message window, the shell opener
// and the message-loop yield.
//
// One interface reached with plat::Service<ServiciosCompartidos>::get()
// (servicios()). The base class answers as the program does before a
// session exists (no configuration, no set-up of its own); the session
// start installs the program's answers for the run (ServiciosSesion,
// session/verificaconexion.h). Tests install their own with a
// plat::ScopedService<ServiciosCompartidos>, which puts the previous one
// back when it ends.

#include "platform/servicio.h"

#include <QString>

namespace session {

class ServiciosCompartidos {
 public:
  virtual ~ServiciosCompartidos() = default;
  // A configuration value of any group ("DATOS"): one blank when the key is
  // missing, an empty text when it could not be read. Base: empty.
  virtual QString Cfg(const QString& clave);
  // The session's application user.
  virtual QString UsuarioSistema();
  // "@ParametroAdicional" of the session string. The program runs unattended
  // only on "1" or "|COMPLETO" (session/entrada.h); the script runner keeps
  // its error report to itself when a caller of the suite passes "Automatica".
  virtual QString ParametroAdicional();
  // Setting UTILIZARFECHADIA is "SI". Base: false.
  virtual bool UtilizarFechaDia();
  // The operator message window: text, message-box style, caption, seconds
  // before it closes itself (0: stays until the operator closes it).
  virtual void MensajeTemporal(const QString& texto, int estilo, const QString& titulo, int segundos);
  // The installation's unlock word for destructive script lines; empty when
  // none is provisioned (then nothing unlocks).
  virtual QString ClaveDesbloqueo();
  // Opens a file, folder or address with its associated program; the show
  // code is 6 (minimised) or 1 (normal). Above 32 is success.
  virtual qint64 AbrirShell(const QString& destino, int mostrar);
  // Lets the window system process pending events.
  virtual void CederEventos();
};

// The services in force.
inline ServiciosCompartidos& servicios() { return plat::Service<ServiciosCompartidos>::get(); }

// The installation's script unlock word: key "Script/ClaveDesbloqueo" of the
// installation settings (plat::ValorInstalacion), stored encoded with
// Encriptar. Empty when unset or when the stored text does not decode.
QString claveDesbloqueoInstalacion();

}  // namespace session
