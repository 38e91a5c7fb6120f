#pragma once
// What the session's logic shows the operator, as it reaches it: the progress
// banner of a long step, the operator message window and the progress of a
// script run. The logic knows no window; the session's window layer
// (session/ui) installs the windows for the program's run
// (InstalarVentanasSesion). Without it nothing is shown, except that a
// message still reaches the prompts (plat::MsgBox), so an unattended run
// logs it.

#include "platform/servicio.h"

#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace session {

class AvisosOperador {
 public:
  virtual ~AvisosOperador() = default;

  // The progress banner: CartelInicio, any number of CartelMostrar,
  // CartelCerrar. The cancel button shows when permiteCancelar is not 0;
  // CartelMostrar tells whether it was pressed.
  virtual void CartelInicio(const QString& titulo, short permiteCancelar);
  virtual void CartelMostrar(bool& cancelado, const std::optional<QVariant>& l1 = std::nullopt,
                             const std::optional<QVariant>& l2 = std::nullopt,
                             const std::optional<QVariant>& l3 = std::nullopt);
  virtual void CartelCerrar();

  // The operator message window: text, message-box style, caption, seconds
  // before it closes itself (0: stays until the operator closes it).
  virtual void MensajeTemporal(const QString& texto, int estilo, const QString& titulo, int segundos);

  // A progress text in the calling window's "picStatus" box (nothing without
  // a window). The window layer throws plat::VbError 730 for a window
  // without that box.
  virtual void MostrarAvance(int valor, const QString& texto, QWidget* formulario);

  // The backup run's splash: slides in, shows three texts, slides out.
  // Without windows (or without a screen that can show them) nothing.
  virtual void SplashBackupMostrar() {}
  virtual void SplashBackupTextos(const QString& titulo, const QString& estado, const QString& mensaje) {}
  virtual void SplashBackupOcultar() {}
};

// The operator windows in force.
inline AvisosOperador& avisos() { return plat::Service<AvisosOperador>::get(); }

}  // namespace session
