#pragma once
// The progress of the tries to reopen a lost connection, as the data layer
// reports it. The reconnection window (data/ui, frmReconectar) implements it
// and is installed for the program's run; without it, or when nobody is
// there to press a button (an unattended run), the data layer runs one
// quiet cycle of tries and gives up, so a run never waits for ever.
//
// Calling order for each cycle: Inicio, then Intento for every try with
// Esperar between tries, until a try reconnects or the operator asks to
// cancel or retry; Fin when the data layer is done.

#include "platform/servicio.h"

#include <QString>

namespace data {

class ProgresoReconexion {
 public:
  virtual ~ProgresoReconexion() = default;
  // A window can show the progress (false: the quiet cycle runs instead).
  virtual bool Disponible() const { return false; }
  // A new cycle starts with the message shown and the progress at 0; the
  // operator's earlier requests are forgotten.
  virtual void Inicio(const QString& mensaje) {}
  // Try `intento` of `intentos` is about to run.
  virtual void Intento(int intento, int intentos) {}
  // Waits `ms` milliseconds with the window answering, or less when the
  // operator presses a button.
  virtual void Esperar(int ms) {}
  // The operator asked to close the program ("Cerrar Sistema").
  virtual bool CancelarPedido() const { return false; }
  // The operator asked to start the tries again at once ("Reintentar").
  virtual bool ReintentarPedido() const { return false; }
  // The data layer is done with the window.
  virtual void Fin() {}
};

}  // namespace data
