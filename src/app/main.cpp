// ZQ_BACKUP: backs up the suite's SQL Server databases and delivers the
// backups off the server.
//
// Exit codes: 0 done; 1 no session (no connection, login refused or
// cancelled, start-up error: see QXERR.LOG in the temporary folder); 2 another
// copy is running; 4 an unattended run where some database's backup did not
// end "OK". Every code but 0 is told in one line on the error output.

#include "app/programa.h"
#include "console/ui/consola.h"
#include "engine/ui/escritorioventanas.h"
#include "platform/finprograma.h"
#include "platform/ui/qtprompter.h"
#include "platform/ui/traducciones.h"
#include "remote/ui/pantallaventanas.h"
#include "session/entrada.h"
#include "session/finprograma.h"
#include "session/ui/ventanassesion.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  app::PrepararEntorno();
  // A scheduled run has no display: it runs on the offscreen platform, where
  // every prompt is logged and answered with its safe default.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZQ_BACKUP"));
  plat::InstalarTraduccionesQt();

  // Every service of the program is installed here, for the whole run: the
  // windows (with a real display prompts are real dialogs; without one they
  // are logged and answered with their safe default) over the services
  // that need none. The console lives inside the application object's
  // lifetime: its windows go before the application does.
  plat::ScopedInteractivePrompter prompts;
  session::VentanasSesion ventanas;
  remote::ui::PantallaDelPrograma pantallaFtp(plat::hasRealDisplay());
  engine::ui::EscritorioVentanas escritorio;
  plat::ScopedService<engine::EscritorioArchivos> guardaEscritorio(escritorio);
  console::ConsolaBackup consola;
  app::ServiciosPrograma servicios(consola);
  // A scheduled run never makes a new empty key or server where nobody put
  // one: it stops first, naming where it looked.
  const QString falta = app::EsEjecucionDesatendida(app.arguments()) ? app::FaltaEnInstalacion() : QString();
  session::ResultadoEntrada inicio;
  if (!falta.isEmpty()) {
    try {
      session::TerminarPrograma(session::kSalidaErrorSesion, falta, QStringLiteral("Inicio"));
    } catch (const session::FinPrograma& fin) {
      inicio.codigo = fin.codigo;
    }
  } else {
    inicio = session::Main();
  }
  if (!inicio.enEjecucion) {
    app::AvisarSalida(inicio.codigo, consola);
    return inicio.codigo;
  }

  // From here on the program lives in the event loop; a later end (a failed
  // session start for another database, the connection lost for good) leaves
  // the process at once with its code.
  struct SaleDelProceso final : plat::Terminador {
    explicit SaleDelProceso(const session::ConsolaPrincipal& c) : consola(c) {}
    void Terminar(int codigo) override {
      app::AvisarSalida(codigo, consola);
      std::exit(codigo);
    }
    const session::ConsolaPrincipal& consola;
  } saleDelProceso(consola);
  plat::ScopedTerminador terminador(saleDelProceso);
  return app.exec();
}
