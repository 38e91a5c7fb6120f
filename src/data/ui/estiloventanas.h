#pragma once
// The common look of the program's windows, applied by the data layer's
// windows when they load. The session's window layer installs the suite's
// look for the program's run; without it the windows keep their forms' look.

#include "platform/servicio.h"

class QWidget;

namespace data {

class EstiloVentanas {
 public:
  virtual ~EstiloVentanas() = default;
  virtual void Aplicar(QWidget& ventana) {}
};

inline void AplicarEstiloVentana(QWidget& ventana) { plat::Service<EstiloVentanas>::get().Aplicar(ventana); }

}  // namespace data
