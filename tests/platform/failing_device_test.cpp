// The failing device of tests/support: it must fail exactly where it says,
// or the tests that lean on it prove nothing.

#include "support/failing_device.h"

#include <gtest/gtest.h>

TEST(FailingDevice, WritesUpToTheLimitThenFails) {
  FailingDevice d(5);
  ASSERT_TRUE(d.open(QIODevice::WriteOnly));
  EXPECT_EQ(d.write("abc", 3), 3);
  EXPECT_EQ(d.write("defg", 4), 2);  // what still fits
  EXPECT_FALSE(d.failed());
  EXPECT_EQ(d.write("h", 1), -1);
  EXPECT_TRUE(d.failed());
  EXPECT_EQ(d.written(), QByteArray("abcde"));
  EXPECT_FALSE(d.errorString().isEmpty());
}

TEST(FailingDevice, ReadsTheFirstBytesThenFails) {
  FailingDevice d(4, "0123456789");
  ASSERT_TRUE(d.open(QIODevice::ReadOnly));
  char buf[16] = {};
  EXPECT_EQ(d.read(buf, 3), 3);
  EXPECT_EQ(d.read(buf, 3), 1);
  EXPECT_EQ(d.read(buf, 3), -1);
  EXPECT_TRUE(d.failed());

  FailingDevice corto(100, "abc");  // a limit past the content reads it all
  ASSERT_TRUE(corto.open(QIODevice::ReadOnly));
  EXPECT_EQ(corto.readAll(), QByteArray("abc"));
  EXPECT_FALSE(corto.failed());
}
