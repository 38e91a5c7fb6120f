#pragma once
// The pace of the operator windows: a scale for their timer intervals (tests
// run the animations faster than real time). The windows' waits read the
// program's clock (platform/clock.h).

#include <QtGlobal>

namespace session {

// Factor applied to every timer interval of the operator windows (1 = real
// time). Values of 0 or less are taken as 1.
double EscalaTiempo();
void AsignarEscalaTiempo(double escala);
// An interval in milliseconds after the scale, at least 1.
int IntervaloEscalado(int ms);

}  // namespace session
