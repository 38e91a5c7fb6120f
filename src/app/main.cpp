// ZQ_BACKUP: backs up the suite's SQL Server databases and delivers the
// backups off the server.
//
// Exit codes: 0 done; 1 no session (no connection, login refused or
// cancelled, start-up error: see QXERR.LOG in the temporary folder); 2 another
// copy is running; 4 an unattended run where some database's backup did not
// end "OK".

#include "platform/finprograma.h"
#include "platform/ui/qtprompter.h"
#include "session/entrada.h"
#include "session/finprograma.h"
#include "session/ui/ventanassesion.h"
#include "session/verificaconexion.h"

#include "console/entrega.h"
#include "console/ui/consola.h"
#include "lookup/lanzador.h"
#include "lookup/mascaras.h"
#include "platform/servicio.h"
#include "remote/lanzador.h"

#include <QApplication>

#include <cstdlib>

namespace {
// The lookups' New button starts the suite's programs through the launcher.
struct ProgramasPorLanzador final : lookup::ProgramasSuite {
  void MenuExes(QString& destino, QString& parametroAdicional, qint64& pid) override {
    remote::MenuExes(destino, parametroAdicional, pid);
  }
};
}  // namespace

int main(int argc, char** argv) {
  // A scheduled run has no display: it runs on the offscreen platform, where
  // every prompt is logged and answered with its safe default.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZQ_BACKUP"));

  // With a real display prompts are real dialogs; without one they are
  // logged and answered with their safe default.
  plat::ScopedInteractivePrompter prompts;
  session::VentanasSesion ventanas;
  // Every service the program replaces is installed here, for the whole run.
  session::ServiciosSesion servicios;
  // The session start writes the default query masks when the file is missing.
  lookup::MascarasDelPrograma mascaras;
  plat::ScopedService<session::MascarasConsultas> guardaMascaras(mascaras);
  ProgramasPorLanzador lanzador;
  plat::ScopedService<lookup::ProgramasSuite> guardaLanzador(lanzador);
  // The backup runs deliver through the remote clients.
  console::EntregaDelPrograma entrega;
  // The console lives inside the application object's lifetime: its windows
  // go before the application does.
  console::ConsolaBackup consola;
  plat::ScopedService<session::ConsolaPrincipal> guardaConsola(consola);
  const session::ResultadoEntrada inicio = session::Main();
  if (!inicio.enEjecucion) return inicio.codigo;

  // From here on the program lives in the event loop; a later end (a failed
  // session start for another database, the connection lost for good) leaves
  // the process at once with its code.
  struct SaleDelProceso final : plat::Terminador {
    void Terminar(int codigo) override { std::exit(codigo); }
  } saleDelProceso;
  plat::ScopedTerminador terminador(saleDelProceso);
  return app.exec();
}
