#pragma once
// The program's start-up: session start, refusal of a second running copy,
// choice of the configuration table, then either the unattended backup of
// the listed databases or the main window for the operator.

#include "platform/servicio.h"

#include <QString>

namespace session {

// The main window as the start-up sees it, reached with
// consolaPrincipal(). The console installs its window for the program's run
// (a plat::ScopedService<ConsolaPrincipal>); this base class answers when
// nothing was installed: loading or showing it ends the program as a start-up
// error (kSalidaErrorSesion, the reason in QXERR.LOG).
class ConsolaPrincipal {
 public:
  virtual ~ConsolaPrincipal() = default;
  // Loads the window without showing it (an unattended run).
  virtual void Cargar();
  // Shows the window without waiting.
  virtual void Mostrar();
  // Ticks or clears "Forzar COMPLETO".
  virtual void MarcarCompleto(bool completo) {}
  // Backs up every ticked database; returns when all are done.
  virtual void EjecutaBck() {}
  // The exit code of an unattended run after EjecutaBck: 0 when every
  // database backed up ended well.
  virtual int CodigoSalida() const { return 0; }
  // When that code is not 0, what went wrong, in one line (which databases
  // did not end "OK" and why); empty when there is nothing to say.
  virtual QString MotivoSalida() const { return {}; }
};

inline ConsolaPrincipal& consolaPrincipal() { return plat::Service<ConsolaPrincipal>::get(); }

// What the start-up calls on (plat::Service<ServiciosEntrada>). The base
// class is the start-up before the session layer is installed: no data
// access (the session start ends the program), no columns, no message
// window. The session start installs the program's own for the run
// (ServiciosSesion, session/verificaconexion.h); tests install theirs.
class ServiciosEntrada {
 public:
  virtual ~ServiciosEntrada() = default;
  // The session start with the program's own command line.
  virtual void VerificaConexion();
  // The test for another running copy (gets the executable name).
  virtual bool InstanciaPrevia(QString& nombreEjecutable);
  // Whether the main connection's table has the column.
  virtual bool ExisteCampo(const QString& tabla, const QString& campo) { return false; }
  // The operator message window (text, style, title, seconds).
  virtual void MensajeTemporal(const QString& texto, int estilo, const QString& titulo, int segundos) {}
};

inline ServiciosEntrada& serviciosEntrada() { return plat::Service<ServiciosEntrada>::get(); }

// How the start-up finished.
struct ResultadoEntrada {
  // True: the main window is open and the program lives in the event loop.
  bool enEjecucion = false;
  // The exit code when the program is to end now.
  int codigo = 0;
};

// Whether the session's additional parameter asks for an unattended run
// ("1" or "|COMPLETO", in any letter case).
bool EsEjecucionDesatendida(const QString& parametroAdicional);

// The start-up procedure. Every way of ending the program on the way
// (session start failure, another running copy, the end of an unattended
// run) comes back as a result with its exit code; nothing here ends the
// process itself.
ResultadoEntrada Main();

}  // namespace session
