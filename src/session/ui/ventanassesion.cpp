#include "session/ui/ventanassesion.h"

#include "data/db_dll.h"
#include "data/ui/estiloventanas.h"
#include "data/ui/frmacceso.h"
#include "data/ui/frmreconectar.h"
#include "platform/prompts.h"
#include "session/avisos.h"
#include "session/manejoerror.h"
#include "session/ui/avance.h"
#include "session/ui/dll_display.h"
#include "session/ui/estilo.h"
#include "session/ui/frmmsgbox.h"
#include "session/ui/frmsplashbck.h"
#include "session/ui/notificacion.h"
#include "session/ui/lbf_ctrldisplay.h"
#include "platform/ui/qtprompter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace session {
namespace {

// Whether a screen can show a window: not without an application of
// windows, nor on the offscreen or minimal platform (where nobody sees it,
// and a tool window's raise on showing is not supported).
bool HayPantalla() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app && QGuiApplication::platformName() != QLatin1String("offscreen") &&
         QGuiApplication::platformName() != QLatin1String("minimal");
}

// Whether nobody answers (a scheduled run, or no screen): then the operator
// hears of things through the prompts alone, which log them, and no window
// is built for him.
bool NadieMira() { return plat::prompter().unattended(); }

class VentanasOperador final : public AvisosOperador {
 public:
  // The progress banner only where a screen can show it; without one nobody
  // can cancel it either.
  void CartelInicio(const QString& titulo, short permiteCancelar) override {
    if (HayPantalla() && !NadieMira()) cartel_.CartelInicio(titulo, permiteCancelar);
  }
  void CartelMostrar(bool& cancelado, const std::optional<QVariant>& l1, const std::optional<QVariant>& l2,
                     const std::optional<QVariant>& l3) override {
    if (HayPantalla() && !NadieMira()) cartel_.CartelMostrar(cancelado, l1, l2, l3);
    else cancelado = false;
  }
  void CartelCerrar() override {
    if (HayPantalla()) cartel_.CartelCerrar();
  }
  void MensajeTemporal(const QString& texto, int estilo, const QString& titulo, int segundos) override {
    if (NadieMira()) AvisosOperador::MensajeTemporal(texto, estilo, titulo, segundos);
    else session::MensajeTemporal(texto, static_cast<short>(estilo), titulo, static_cast<short>(segundos));
  }
  void MostrarAvance(int valor, const QString& texto, QWidget* formulario) override {
    session::MostrarAvance(valor, texto, formulario);
  }
  void SplashBackupMostrar() override {
    // Only where a screen can show it to someone.
    if (!HayPantalla() || NadieMira()) return;
    splash_ = new FrmSplashBCK();
    MostrarNotificacion(splash_, 0, 220, 5, 4080, 1350);
  }
  void SplashBackupTextos(const QString& titulo, const QString& estado, const QString& mensaje) override {
    if (splash_) splash_->ActualizarDatos(titulo, estado, mensaje);
  }
  void SplashBackupOcultar() override {
    if (splash_) MostrarNotificacion(splash_, 1, 220, 5, 4080, 1350);
    splash_ = nullptr;
  }

 private:
  Dll_Display cartel_;
  QPointer<FrmSplashBCK> splash_;
};

// Flat buttons and the configured style.
class EstiloSesion final : public data::EstiloVentanas {
 public:
  void Aplicar(QWidget& ventana) override { AplicarEstiloFormulario(ventana, true, -1); }
};

// The boxes of the prompts in the windows' face, size and colours.
class AspectoSesion final : public plat::AspectoCajas {
 public:
  void Aplicar(QWidget& caja) override {
    caja.setFont(FuenteFormulario());
    AplicarEstiloFormulario(caja, true, -1);
  }
};

// The connection dialog's errors go to the session's error dialog, and its
// web link to the session's opener.
class ErroresAcceso final : public data::DialogoErrorAcceso {
 public:
  int Mostrar(const plat::VbError& e, const QString& rutina) override { return ManejoError(e, std::nullopt, rutina); }
};

class WebAcceso final : public data::AbridorWeb {
 public:
  plat::VbError Abrir(const QString& direccion) override { return EjecutarArchivo(direccion, true); }
};

}  // namespace

struct VentanasSesion::Impl {
  VentanasOperador avisos;
  plat::ScopedService<AvisosOperador> guardaAvisos{avisos};
  EstiloSesion estilo;
  plat::ScopedService<data::EstiloVentanas> guardaEstilo{estilo};
  AspectoSesion aspectoCajas;
  plat::ScopedService<plat::AspectoCajas> guardaAspectoCajas{aspectoCajas};
  data::VentanaReconexion reconexion;
  plat::ScopedService<data::ProgresoReconexion> guardaReconexion{reconexion};
  data::VentanaAcceso acceso;
  plat::ScopedService<data::DialogoAcceso> guardaAcceso{acceso};
  ErroresAcceso erroresAcceso;
  plat::ScopedService<data::DialogoErrorAcceso> guardaErroresAcceso{erroresAcceso};
  WebAcceso webAcceso;
  plat::ScopedService<data::AbridorWeb> guardaWebAcceso{webAcceso};
};

VentanasSesion::VentanasSesion() : impl_(std::make_unique<Impl>()) {
  // The windows' fonts find their metric-compatible faces from the start.
  RegistrarSustitutosFuentes();
}

VentanasSesion::~VentanasSesion() = default;

}  // namespace session
