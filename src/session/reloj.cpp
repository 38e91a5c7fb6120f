#include "session/reloj.h"

#include <QElapsedTimer>

#include <cmath>

namespace session {

namespace {

qint64 RelojReal() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

std::function<qint64()>& RelojActual() {
  static std::function<qint64()> reloj;
  return reloj;
}

double gEscala = 1.0;

}  // namespace

qint64 AhoraMs() {
  const auto& r = RelojActual();
  return r ? r() : RelojReal();
}

void AsignarReloj(std::function<qint64()> reloj) { RelojActual() = std::move(reloj); }

double EscalaTiempo() { return gEscala; }

void AsignarEscalaTiempo(double escala) { gEscala = escala > 0 ? escala : 1.0; }

int IntervaloEscalado(int ms) {
  const double v = std::round(ms * gEscala);
  if (v < 1) return 1;
  if (v > 2147483647.0) return 2147483647;
  return static_cast<int>(v);
}

}  // namespace session
