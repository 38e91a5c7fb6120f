#pragma once
// A clock that moves only when the test says so. Install it for a scope:
//   ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(2, 0)));
//   plat::ScopedClock guard(clock);
//   clock.advanceMs(1500);

#include "platform/clock.h"

class ManualClock final : public plat::Clock {
 public:
  explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(10, 0))) : now_(std::move(start)) {}
  QDateTime now() const override { return now_; }
  qint64 monotonicMs() const override { return ms_; }

  void set(const QDateTime& t) { now_ = t; }
  void advanceMs(qint64 ms) {
    ms_ += ms;
    now_ = now_.addMSecs(ms);
  }

 private:
  QDateTime now_;
  qint64 ms_ = 0;
};
