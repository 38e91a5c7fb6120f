#include "session/reloj.h"

#include <cmath>

namespace session {

namespace {

double gEscala = 1.0;

}  // namespace

double EscalaTiempo() { return gEscala; }

void AsignarEscalaTiempo(double escala) { gEscala = escala > 0 ? escala : 1.0; }

int IntervaloEscalado(int ms) {
  const double v = std::round(ms * gEscala);
  if (v < 1) return 1;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<int>(v);
}

}  // namespace session
