#pragma once
// A clock that runs at the real pace on another day: the date moves forward
// to the next given weekday (today when it is that day already), the time of
// day and the monotonic count are the system's. Tests that depend on the day
// of the week (a Sunday always takes a full backup) pin it with this, and
// their waits and time-outs still elapse.
//   ShiftedClock lunes(Qt::Monday);
//   plat::ScopedClock guard(lunes);

#include "platform/clock.h"

#include <QDateTime>

class ShiftedClock final : public plat::Clock {
 public:
  explicit ShiftedClock(Qt::DayOfWeek day) {
    const int today = QDate::currentDate().dayOfWeek();
    days_ = (int(day) - today + 7) % 7;
  }
  QDateTime now() const override { return QDateTime::currentDateTime().addDays(days_); }
  qint64 monotonicMs() const override { return plat::DefaultService<plat::Clock>::get().monotonicMs(); }

 private:
  int days_ = 0;
};
