/*
 * Converts between CP1252 bytes and Unicode text in both directions: all 256 byte values must
 * survive a round trip, chosen characters must match exactly, and text outside the code page must
 * degrade to question marks.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(Cp1252, EveryByteRoundTrips) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  const QString text = fromCp1252(all);
  // One byte gives exactly one UTF-16 unit, including bytes without a printable character, so
  // nothing may be dropped or merged.
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(toCp1252(text), all);
}

TEST(Cp1252, KnownCharacters) {
  struct Case {
    unsigned char byte;
    char16_t ch;
  };
  const Case cases[] = {
      {0x41, u'A'}, {0x80, u'€'}, {0x8A, u'Š'}, {0x96, u'–'}, {0x99, u'™'},   {0x9F, u'Ÿ'},   {0xA0, 0x00A0},
      {0xC1, u'Á'}, {0xD1, u'Ñ'}, {0xF1, u'ñ'}, {0xFF, u'ÿ'}, {0x81, 0x0081}, {0x9D, 0x009D},
  };
  for (const auto& c : cases) {
    const QByteArray one(1, static_cast<char>(c.byte));
    EXPECT_EQ(fromCp1252(one), QString(QChar(c.ch))) << int(c.byte);
    EXPECT_EQ(toCp1252(QString(QChar(c.ch))), one) << int(c.byte);
  }
}

TEST(Cp1252, UnmappableBecomesQuestionMark) {
  // Greek, CJK, and an emoji (one surrogate pair gives one "?").
  EXPECT_EQ(toCp1252(QStringLiteral("aΩb中c😀d")), QByteArray("a?b?c?d"));
  EXPECT_FALSE(isCp1252(QStringLiteral("Ω")));
  EXPECT_TRUE(isCp1252(QStringLiteral("AÑO €")));
}
