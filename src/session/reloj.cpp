/*
 * Scales timer intervals by the factor of the installed service, rounding and keeping them in int
 * range: 16 ms at 0.01 rounds to 0 and becomes 1.
 */
#include "session/reloj.h"

#include <cmath>

namespace session {

double EscalaTiempo() {
  const double e = plat::Service<RitmoVentanas>::get().Escala();
  return e > 0 ? e : 1.0;
}

int IntervaloEscalado(int ms) {
  const double v = std::round(ms * EscalaTiempo());
  if (v < 1) return 1;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<int>(v);
}

}  // namespace session

template <>
session::RitmoVentanas& plat::DefaultService<session::RitmoVentanas>::get() {
  static session::RitmoVentanas tiempoReal;
  return tiempoReal;
}
