/*
 * Nested guards swap the process-wide clock: plat::now() follows the innermost live ScopedClock,
 * and ending a scope brings back the clock in force before it, down to the system clock.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "support/manual_clock.h"

TEST(Clock, GuardsNestAndPutThePreviousClockBack) {
  ManualClock outer(QDateTime(QDate(2026, 3, 1), QTime(2, 0)));
  {
    plat::ScopedClock g1(outer);
    EXPECT_EQ(plat::now(), outer.now());
    {
      ManualClock inner(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
      plat::ScopedClock g2(inner);
      inner.advanceMs(1500);
      EXPECT_EQ(plat::now(), QDateTime(QDate(2030, 1, 1), QTime(0, 0, 1, 500)));
      EXPECT_EQ(plat::monotonicMs(), 1500);
    }
    EXPECT_EQ(plat::now(), QDateTime(QDate(2026, 3, 1), QTime(2, 0)));
  }
  EXPECT_FALSE(plat::Service<plat::Clock>::replaced());
  // Two seconds of slack, because the two readings are taken at different moments.
  EXPECT_LE(qAbs(plat::now().secsTo(QDateTime::currentDateTime())), 2);
}
