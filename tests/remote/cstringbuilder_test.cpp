/*
 * Checks a string builder whose buffer grows in whole chunks, reading text, length and capacity
 * after each kind of edit. Insert and Remove count positions from 0, while Find counts from 1 and
 * answers 0 when there is no match. An edit outside the text raises error 9 and must leave the
 * text as it was.
 */
#include "remote/cstringbuilder.h"

#include <gtest/gtest.h>

#include "platform/vberror.h"
#include "support/qt_print.h"

using remote::cStringBuilder;

namespace {
// Turns a raised VbException into its number, with 0 for a call that ends normally, so table rows
// can hold both outcomes as one value. Another exception type is not caught and fails the test.
long errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const plat::VbException& e) {
    return e.error.number;
  }
  return 0;
}
cStringBuilder of(const QString& s) {
  cStringBuilder b;
  b.Append(s);
  return b;
}
}  // namespace

TEST(StringBuilder, GrowsByWholeChunksAndGivesSpareBack) {
  cStringBuilder b;
  EXPECT_EQ(b.Capacity(), 0);
  b.Append(QStringLiteral("abc"));
  EXPECT_EQ(b.Length(), 3);
  EXPECT_EQ(b.Capacity(), 8192);
  EXPECT_EQ(b.toString(), QStringLiteral("abc"));

  cStringBuilder c;
  ASSERT_TRUE(c.SetChunkSize(4));
  c.Append(QStringLiteral("0123456789"));
  // Ten characters in chunks of 4 need three chunks, hence 12. After Remove(1, 9) one character is
  // left, and HeapMinimize keeps the single chunk that holds it.
  EXPECT_EQ(c.Capacity(), 12);
  c.Remove(1, 9);
  c.HeapMinimize();
  EXPECT_EQ(c.Capacity(), 4);
  EXPECT_EQ(c.toString(), QStringLiteral("0"));
  c.Insert(0, QString(13, u'x'));  // 14 characters: 4 + 3 chunks
  EXPECT_EQ(c.Capacity(), 16);
  EXPECT_FALSE(c.SetChunkSize(0));
  // A refused size must not disturb the one in force.
  EXPECT_EQ(c.ChunkSize(), 4);
  EXPECT_TRUE(c.SetChunkSize(1));
}

TEST(StringBuilder, GrowsByTheFewestChunksThatHoldTheText) {
  cStringBuilder b;
  ASSERT_TRUE(b.SetChunkSize(4));
  // The lengths run 1, 3, 4, 5, 8 and 13. A text that exactly fills its chunks, at 4 and at 8,
  // takes no extra one; the fifth character is what brings the second chunk.
  const struct {
    int append;
    int capacity;
  } pasos[] = {{1, 4}, {2, 4}, {1, 4}, {1, 8}, {3, 8}, {5, 16}};
  for (const auto& p : pasos) {
    b.Append(QString(p.append, u'x'));
    EXPECT_EQ(b.Capacity(), p.capacity) << b.Length();
  }
}

TEST(StringBuilder, InsertRemoveAndTheirRanges) {
  struct Op {
    const char* start;
    std::function<void(cStringBuilder&)> op;
    const char* result;
    long error;
  } cases[] = {
      {"abc", [](cStringBuilder& b) { b.Insert(0, QStringLiteral("x")); }, "xabc", 0},
      {"abc", [](cStringBuilder& b) { b.Insert(3, QStringLiteral("x")); }, "abcx", 0},
      {"abc", [](cStringBuilder& b) { b.Insert(1, QStringLiteral("xy")); }, "axybc", 0},
      {"abc", [](cStringBuilder& b) { b.Insert(4, QStringLiteral("x")); }, "abc", 9},
      {"abc", [](cStringBuilder& b) { b.Insert(-1, QStringLiteral("x")); }, "abc", 9},
      {"abc", [](cStringBuilder& b) { b.Remove(1, 1); }, "ac", 0},
      {"abc", [](cStringBuilder& b) { b.Remove(1, 2); }, "a", 0},
      {"abc", [](cStringBuilder& b) { b.Remove(2, 2); }, "abc", 9},
      {"abc", [](cStringBuilder& b) { b.Remove(0, -1); }, "abc", 9},
      {"abc", [](cStringBuilder& b) { b.Remove(1, 0); }, "abc", 0},
      {"abc", [](cStringBuilder& b) { b.AppendNL(QStringLiteral("d")); }, "abcd\r\n", 0},
  };
  for (const Op& c : cases) {
    SCOPED_TRACE(c.result);
    cStringBuilder b = of(QString::fromLatin1(c.start));
    // The error is compared first and the text second, so a failing row also proves that nothing
    // was changed. On "abc", Insert accepts position 3, the end, but not 4; Remove(1, 2) stops
    // exactly at the end, while Remove(2, 2) would pass it.
    EXPECT_EQ(errorOf([&] { c.op(b); }), c.error);
    EXPECT_EQ(b.toString(), QString::fromLatin1(c.result));
  }
}

TEST(StringBuilder, FindSearchesOnlyTheTextBuilt) {
  cStringBuilder b = of(QStringLiteral("abc"));
  EXPECT_EQ(b.Find(QStringLiteral("c"), 0, 0), 3);
  EXPECT_EQ(b.Find(QStringLiteral("a"), 0, 0), 1);
  EXPECT_EQ(b.Find(QStringLiteral("a"), 1, 0), 1);
  // The third argument selects the comparison: 1 ignores case and finds "C" at 3, while 0 on the
  // next line does not find it.
  EXPECT_EQ(b.Find(QStringLiteral("C"), 1, 1), 3);
  EXPECT_EQ(b.Find(QStringLiteral("C"), 1, 0), 0);
  EXPECT_EQ(b.Find(QStringLiteral("a"), 2, 0), 0);
  cStringBuilder d = of(QStringLiteral("abcd"));
  d.Remove(1, 2);
  EXPECT_EQ(d.toString(), QStringLiteral("ad"));
  // Closing the gap moves "d" down, and the buffer may still hold "cd" beyond the two live
  // characters. The search has to stop at the length, not at the capacity.
  EXPECT_EQ(d.Find(QStringLiteral("cd"), 1, 0), 0);
  // The empty text is found where a character is, never past the end.
  EXPECT_EQ(b.Find(QString(), 3, 0), 3);
  EXPECT_EQ(b.Find(QString(), 4, 0), 0);
  EXPECT_EQ(d.Find(QString(), 3, 0), 0);
  EXPECT_EQ(of(QString()).Find(QString(), 1, 0), 0);
}

TEST(StringBuilder, TheStringReplacesAndEmptyClears) {
  cStringBuilder b = of(QStringLiteral("abcdef"));
  b.SetTheString(QStringLiteral("xy"));
  EXPECT_EQ(b.toString(), QStringLiteral("xy"));
  EXPECT_EQ(b.Capacity(), 8192);
  b.SetTheString(QString());
  EXPECT_EQ(b.toString(), QString());
  // Setting an empty text gives the whole buffer back, unlike a short text, which still holds one
  // chunk.
  EXPECT_EQ(b.Capacity(), 0);
}
