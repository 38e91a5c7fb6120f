#pragma once
// The time base of the operator windows: a monotonic millisecond clock and a
// scale for the windows' timer intervals. Both can be replaced (tests run the
// waits and animations on a clock of their own, or faster than real time).

#include <QtGlobal>

#include <functional>

namespace session {

// Milliseconds of a monotonic clock.
qint64 AhoraMs();
// Replaces the clock; an empty function brings back the real one.
void AsignarReloj(std::function<qint64()> reloj);

// Factor applied to every timer interval of the operator windows (1 = real
// time). Values of 0 or less are taken as 1.
double EscalaTiempo();
void AsignarEscalaTiempo(double escala);
// An interval in milliseconds after the scale, at least 1.
int IntervaloEscalado(int ms);

}  // namespace session
