#pragma once
// The pace of the operator windows: a scale for their timer intervals (tests
// run the animations faster than real time). The windows' waits read the
// program's clock (platform/clock.h).
//
// The scale is a service (plat::Service<RitmoVentanas>): real time unless a
// plat::ScopedService<RitmoVentanas> installs another, e.g.
//   session::RitmoFijo rapido(0.01);
//   plat::ScopedService<session::RitmoVentanas> guarda(rapido);

#include "platform/servicio.h"

#include <QtGlobal>

namespace session {

class RitmoVentanas {
 public:
  virtual ~RitmoVentanas() = default;
  // Factor applied to every timer interval of the operator windows (1 = real
  // time). Values of 0 or less are taken as 1.
  virtual double Escala() const { return 1.0; }
};

// A fixed scale.
class RitmoFijo final : public RitmoVentanas {
 public:
  explicit RitmoFijo(double escala) : escala_(escala) {}
  double Escala() const override { return escala_; }

 private:
  double escala_;
};

// The scale in force (values of 0 or less read as 1).
double EscalaTiempo();
// An interval in milliseconds after the scale, at least 1.
int IntervaloEscalado(int ms);

}  // namespace session
