#pragma once
// The program's one clock: the wall-clock date and time ("now", local time,
// as the suite's dates are) and a monotonic millisecond count for waits,
// time-outs and animations. Everything that asks the time asks here, so a
// test moves one clock (tests/support/manual_clock.h) and every routine
// sees it.

#include <QDateTime>
#include <QtGlobal>

#include "platform/servicio.h"

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time.
  virtual QDateTime now() const = 0;
  // Milliseconds of a monotonic count; only differences mean anything.
  virtual qint64 monotonicMs() const = 0;
};

// The clock in force (the system's unless a ScopedService<Clock> replaced it).
inline Clock& clock() { return Service<Clock>::get(); }
inline QDateTime now() { return clock().now(); }
inline qint64 monotonicMs() { return clock().monotonicMs(); }

using ScopedClock = ScopedService<Clock>;

}  // namespace plat
