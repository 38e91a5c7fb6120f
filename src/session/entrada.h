#pragma once
// The program's start-up: session start, refusal of a second running copy,
// choice of the configuration table, then either the unattended backup of
// the listed databases or the main window for the operator.

#include <QString>

#include <functional>

namespace session {

// The main window as the start-up sees it. The console registers its
// window here; until it does, the start-up has no window to show.
class ConsolaPrincipal {
 public:
  virtual ~ConsolaPrincipal() = default;
  // Loads the window without showing it (an unattended run).
  virtual void Cargar() = 0;
  // Shows the window without waiting.
  virtual void Mostrar() = 0;
  // Ticks or clears "Forzar COMPLETO".
  virtual void MarcarCompleto(bool completo) = 0;
  // Backs up every ticked database; returns when all are done.
  virtual void EjecutaBck() = 0;
  // The exit code of an unattended run after EjecutaBck: 0 when every
  // database backed up ended well.
  virtual int CodigoSalida() const { return 0; }
};

// The registered main window, or nullptr. The pointer is not owned.
ConsolaPrincipal* consolaPrincipal();
void EstablecerConsolaPrincipal(ConsolaPrincipal* consola);

// What the start-up calls on. The defaults are the program's own; tests
// replace single entries.
struct ServiciosEntrada {
  // The session start with the program's own command line.
  std::function<void()> verificaConexion;
  // The test for another running copy (gets the executable name).
  std::function<bool(QString& nombreEjecutable)> instanciaPrevia;
  // Whether the main connection's table has the column.
  std::function<bool(const QString& tabla, const QString& campo)> existeCampo;
  // The operator message window (text, style, title, seconds).
  std::function<void(const QString& texto, int estilo, const QString& titulo, int segundos)>
      mensajeTemporal;
};

ServiciosEntrada& serviciosEntrada();

// How the start-up finished.
struct ResultadoEntrada {
  // True: the main window is open and the program lives in the event loop.
  bool enEjecucion = false;
  // The exit code when the program is to end now.
  int codigo = 0;
};

// The start-up procedure. Every way of ending the program on the way
// (session start failure, another running copy, the end of an unattended
// run) comes back as a result with its exit code; nothing here ends the
// process itself.
ResultadoEntrada Main();

}  // namespace session
