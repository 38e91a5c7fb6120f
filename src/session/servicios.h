#pragma once
// Small seams between the shared services and the rest of the program: the
// clock, the session values and settings they read, the operator message
// window, the shell opener and the message-loop yield. The program's own
// behaviour is the default; tests replace single entries for the lifetime of
// a ScopedServicios.

#include <QDateTime>
#include <QString>

#include <functional>

namespace session {

struct Servicios {
  // A configuration value of any group ("DATOS"): one blank when the key is
  // missing, an empty text when it could not be read.
  std::function<QString(const QString& clave)> cfg;
  std::function<QString()> usuarioSistema;      // the session's application user
  // "@ParametroAdicional" of the session string. The program runs unattended
  // only on "1" or "|COMPLETO" (session/entrada.h); the script runner keeps
  // its error report to itself when a caller of the suite passes "Automatica".
  std::function<QString()> parametroAdicional;
  std::function<bool()> utilizarFechaDia;       // setting UTILIZARFECHADIA is "SI"
  // The operator message window: text, message-box style, caption, seconds
  // before it closes itself (0: stays until the operator closes it).
  std::function<void(const QString& texto, int estilo, const QString& titulo, int segundos)>
      mensajeTemporal;
  // The installation's unlock word for destructive script lines; empty when
  // none is provisioned (then nothing unlocks).
  std::function<QString()> claveDesbloqueo;
  // Opens a file, folder or address with its associated program; the show
  // code is 6 (minimised) or 1 (normal). Above 32 is success.
  std::function<qint64(const QString& destino, int mostrar)> abrirShell;
  // Lets the window system process pending events.
  std::function<void()> cederEventos;
};

Servicios& servicios();

// Restores every entry on destruction.
class ScopedServicios {
 public:
  ScopedServicios() : saved_(servicios()) {}
  ~ScopedServicios() { servicios() = saved_; }
  ScopedServicios(const ScopedServicios&) = delete;
  ScopedServicios& operator=(const ScopedServicios&) = delete;
  Servicios* operator->() { return &servicios(); }

 private:
  Servicios saved_;
};

// The installation's script unlock word: key "Script/ClaveDesbloqueo" of the
// installation settings (plat::ValorInstalacion), stored encoded with
// Encriptar. Empty when unset or when the stored text does not decode.
QString claveDesbloqueoInstalacion();

}  // namespace session
