// The bytes of stored ZIP entries: where the classic fields stop and the
// Zip64 ones take over, page alignment of the data, DOS times.
#include "standins/archiver/zipformat.h"
#include "support/entorno.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

using archiver::zip::Entry;

// Reads an unsigned little-endian number by starting at its highest byte and shifting each lower
// one in, so the bytes 50 4B 03 04 give 0x04034b50. Two- and four-byte fields always come out
// non-negative; an eight-byte one with its top bit set would come out negative. The caller must
// have checked that at + bytes lies within b.
qint64 le(const QByteArray& b, qsizetype at, int bytes) {
  quint64 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | quint8(b.at(at + i));
  return qint64(v);
}

// The data of extra field `id` in the extra block of a header, if there.
// The fields must fill the block exactly.
std::optional<QByteArray> extraField(const QByteArray& extra, int id) {
  // Each field is a two-byte id, a two-byte length and that many data bytes. If an id occurs
  // twice, the last one is returned.
  std::optional<QByteArray> found;
  qsizetype at = 0;
  while (at + 4 <= extra.size()) {
    const qint64 len = le(extra, at + 2, 2);
    if (le(extra, at, 2) == id) found = extra.mid(at + 4, len);
    at += 4 + len;
  }
  // One to three stray bytes at the end leave at short of the size, and a length running past the
  // block carries it beyond; both fail here. EXPECT is used because ASSERT cannot return from a
  // function that has a result.
  EXPECT_EQ(at, extra.size()) << "extra fields that do not fill their block";
  return found;
}

Entry entry(qint64 size, qint64 offset) {
  Entry e;
  // The ñ takes two bytes in UTF-8, so the name is 13 bytes for 12 characters. A header that
  // counted characters would fail the length checks and shift everything after the name.
  e.name = "dir/ñame.bak";
  e.size = size;
  e.offset = offset;
  e.crc = 0xCAFEF00D;
  e.mtime = 1700000000;
  return e;
}

TEST(ZipFormat, HeadersCarryZip64FieldsOnlyForValuesTheirClassicFieldsCannotHold) {
  struct Case {
    qint64 size, offset;
    bool sizesZip64, offsetZip64;
  };
  // 0xFFFFFFFF is itself the mark for "see the Zip64 field", so the largest value a classic field
  // can hold is 0xFFFFFFFE. The rows sit on both sides of that limit, for size and offset
  // separately and then together.
  const Case cases[] = {
      {0, 0, false, false},
      {0xFFFFFFFELL, 0, false, false},
      {0xFFFFFFFFLL, 0, true, false},
      {0x100000005LL, 0, true, false},
      {5, 0xFFFFFFFELL, false, false},
      {5, 0xFFFFFFFFLL, false, true},
      {0x100000005LL, 0x200000000LL, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " offset " << c.offset);
    const Entry e = entry(c.size, c.offset);
    const qint64 classicSize = c.sizesZip64 ? 0xFFFFFFFFLL : c.size;

    const QByteArray local = archiver::zip::localHeader(e);
    ASSERT_GE(local.size(), 30);
    EXPECT_EQ(le(local, 0, 4), 0x04034b50);
    // The local header has no offset field, so only the size raises its version. With size 5 at
    // offset 0xFFFFFFFF it stays at 10 here, while the central header below asks for 45.
    EXPECT_EQ(le(local, 4, 2), c.sizesZip64 ? 45 : 10);
    EXPECT_EQ(le(local, 6, 2), 0x0800);  // UTF-8 name
    EXPECT_EQ(le(local, 8, 2), 0);       // stored
    EXPECT_EQ(le(local, archiver::zip::kLocalCrcAt, 4), 0xCAFEF00D);
    EXPECT_EQ(le(local, 18, 4), classicSize);
    EXPECT_EQ(le(local, 22, 4), classicSize);
    ASSERT_EQ(le(local, 26, 2), e.name.size());
    EXPECT_EQ(local.mid(30, e.name.size()), e.name);
    // Takes everything after the name, so the length check that follows also proves that the
    // header ends with its extra block.
    const QByteArray localExtra = local.mid(30 + e.name.size());
    ASSERT_EQ(le(local, 28, 2), localExtra.size());
    const auto local64 = extraField(localExtra, 0x0001);
    ASSERT_EQ(local64.has_value(), c.sizesZip64);
    if (local64) {
      // A stored entry has equal packed and unpacked sizes, and the local field holds both even
      // though they repeat: two values of eight bytes.
      ASSERT_EQ(local64->size(), 16);
      EXPECT_EQ(le(*local64, 0, 8), c.size);
      EXPECT_EQ(le(*local64, 8, 8), c.size);
    }
    const auto time = extraField(localExtra, 0x5455);
    ASSERT_TRUE(time.has_value());
    // The first byte is the flag for the modification time; the other four are 1700000000, or
    // 0x6553F100, lowest byte first.
    EXPECT_EQ(*time, QByteArray::fromHex("01") + QByteArray::fromHex("00f15365"));  // modification time only

    const QByteArray central = archiver::zip::centralHeader(e);
    ASSERT_GE(central.size(), 46);
    EXPECT_EQ(le(central, 0, 4), 0x02014b50);
    EXPECT_EQ(le(central, 4, 2), 0x032D);  // made on Unix (the mode below counts), by version 4.5
    EXPECT_EQ(le(central, 6, 2), c.sizesZip64 || c.offsetZip64 ? 45 : 10);
    EXPECT_EQ(le(central, 8, 2), 0x0800);
    EXPECT_EQ(le(central, 16, 4), 0xCAFEF00D);
    EXPECT_EQ(le(central, 20, 4), classicSize);
    EXPECT_EQ(le(central, 24, 4), classicSize);
    ASSERT_EQ(le(central, 28, 2), e.name.size());
    EXPECT_EQ(le(central, 32, 2), 0);              // no comment
    EXPECT_EQ(le(central, 34, 2), 0);              // on the one disk
    EXPECT_EQ(le(central, 36, 2), 0);              // no text flag
    // The Unix mode sits in the upper 16 bits of the four-byte external attributes. The shift
    // drops the lower 16, which are not checked.
    EXPECT_EQ(le(central, 38, 4) >> 16, 0100644);  // a plain file, rw-r--r--
    EXPECT_EQ(le(central, 42, 4), c.offsetZip64 ? 0xFFFFFFFFLL : c.offset);
    EXPECT_EQ(central.mid(46, e.name.size()), e.name);
    const QByteArray centralExtra = central.mid(46 + e.name.size());
    ASSERT_EQ(le(central, 30, 2), centralExtra.size());
    const auto central64 = extraField(centralExtra, 0x0001);
    ASSERT_EQ(central64.has_value(), c.sizesZip64 || c.offsetZip64);
    if (central64) {
      // Only the full fields, in order: sizes, then the offset.
      QByteArray expected;
      // The size goes in twice, as unpacked and packed size. A large size alone gives 16 bytes, a
      // large offset alone 8, and both together 24. The values are taken straight from memory,
      // which matches the file's byte order on a little-endian host.
      for (qint64 v : {c.size, c.size})
        if (c.sizesZip64) expected += QByteArray::fromRawData(reinterpret_cast<const char*>(&v), 8);
      if (c.offsetZip64) expected += QByteArray::fromRawData(reinterpret_cast<const char*>(&c.offset), 8);
      EXPECT_EQ(*central64, expected);
    }
  }
}

TEST(ZipFormat, TheExactModificationTimeGoesAlongWhileItFitsThirtyOneBits) {
  struct Case {
    qint64 mtime;
    bool field;
  };
  // The field holds a signed 32-bit number of seconds: 0x7FFFFFFF is the last that fits, and both
  // -1 and 0x80000000 must leave the field out rather than wrap.
  const Case cases[] = {{-1, false}, {0, true}, {0x7FFFFFFF, true}, {0x80000000LL, false}};
  for (const Case& c : cases) {
    Entry e = entry(5, 0);
    e.mtime = c.mtime;
    const QByteArray local = archiver::zip::localHeader(e);
    const QByteArray central = archiver::zip::centralHeader(e);
    const auto inLocal = extraField(local.mid(30 + e.name.size()), 0x5455);
    const auto inCentral = extraField(central.mid(46 + e.name.size()), 0x5455);
    ASSERT_EQ(inLocal.has_value(), c.field) << c.mtime;
    ASSERT_EQ(inCentral.has_value(), c.field) << c.mtime;
    if (c.field) {
      // Offset 1 skips the flag byte in front of the seconds.
      EXPECT_EQ(le(*inLocal, 1, 4), c.mtime);
      EXPECT_EQ(le(*inCentral, 1, 4), c.mtime);
    }
  }
}

TEST(ZipFormat, EndRecordsTurnToZip64AtTheFirstValueTheClassicFieldsCannotHold) {
  struct Case {
    qint64 entries, cdOffset, cdSize;
    bool zip64;
  };
  // One value at its limit is enough to bring in the Zip64 records. The entry count has only two
  // bytes, so it turns at 65535, while offset and size turn at 0xFFFFFFFF.
  const Case cases[] = {
      {0, 0, 0, false},
      {65534, 1000, 500, false},
      {65535, 1000, 500, true},
      {70000, 1000, 500, true},
      {3, 0xFFFFFFFELL, 500, false},
      {3, 0xFFFFFFFFLL, 500, true},
      {3, 0x100000007LL, 500, true},
      {3, 1000, 0xFFFFFFFELL, false},
      {3, 1000, 0xFFFFFFFFLL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries at " << c.cdOffset << ", " << c.cdSize << " bytes");
    const QByteArray b = archiver::zip::endRecords(c.entries, c.cdOffset, c.cdSize);
    // The Zip64 end record (56), its locator (20) and the classic end record (22) come in that
    // order. This must be an ASSERT, since the fixed offsets below rely on the length.
    ASSERT_EQ(b.size(), c.zip64 ? 56 + 20 + 22 : 22);
    const qsizetype end = b.size() - 22;
    EXPECT_EQ(le(b, end, 4), 0x06054b50);
    EXPECT_EQ(le(b, end + 4, 4), 0);  // one disk
    // Each classic field is filled with its mark on its own account: 3 entries at offset
    // 0xFFFFFFFF still give a plain 3 here, though the Zip64 records are present.
    EXPECT_EQ(le(b, end + 8, 2), c.entries >= 0xFFFF ? 0xFFFF : c.entries);
    EXPECT_EQ(le(b, end + 10, 2), c.entries >= 0xFFFF ? 0xFFFF : c.entries);
    EXPECT_EQ(le(b, end + 12, 4), c.cdSize >= 0xFFFFFFFFLL ? 0xFFFFFFFFLL : c.cdSize);
    EXPECT_EQ(le(b, end + 16, 4), c.cdOffset >= 0xFFFFFFFFLL ? 0xFFFFFFFFLL : c.cdOffset);
    EXPECT_EQ(le(b, end + 20, 2), 0);
    if (!c.zip64) continue;
    EXPECT_EQ(le(b, 0, 4), 0x06064b50);
    // The record's length leaves out its own signature and length field: 56 - 4 - 8 = 44.
    EXPECT_EQ(le(b, 4, 8), 44);
    EXPECT_EQ(le(b, 12, 2), 0x032D);
    EXPECT_EQ(le(b, 14, 2), 45);
    EXPECT_EQ(le(b, 16, 8), 0);  // this disk and the directory's: the one disk
    EXPECT_EQ(le(b, 24, 8), c.entries);
    EXPECT_EQ(le(b, 32, 8), c.entries);
    EXPECT_EQ(le(b, 40, 8), c.cdSize);
    EXPECT_EQ(le(b, 48, 8), c.cdOffset);
    EXPECT_EQ(le(b, 56, 4), 0x07064b50);
    EXPECT_EQ(le(b, 60, 4), 0);
    // The Zip64 record follows the central directory directly, so a directory of 500 bytes at 1000
    // puts it at 1500.
    EXPECT_EQ(le(b, 64, 8), c.cdOffset + c.cdSize);  // where the Zip64 record starts
    EXPECT_EQ(le(b, 72, 4), 1);
  }
}

TEST(ZipFormat, AnAlignedHeaderEndsOnAPageWithTheShortestPaddingField) {
  // "a" with its time field: 40 bytes unpadded. A padding field needs six
  // bytes, so a gap of one to five bytes takes a whole page more.
  struct Case {
    qint64 offset;
    qint64 padding;
  };
  // At 4050 the header would end at 4090, and the gap of 6 just holds a padding field. At 4051 the
  // gap is 5, too small, so the padding is 5 + 4096 = 4101.
  const Case cases[] = {{4056, 0},    {4050, 6}, {4051, 4101}, {4055, 4097},
                        {4053, 4099}, {0, 4056}, {4057, 4095}, {0xFFFFFFFFLL, 4057}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Entry e = entry(1 << 20, c.offset);
    e.name = "a";
    // 30 fixed bytes, 1 of name and 9 of time field. The size of 1 MiB keeps a Zip64 field from
    // adding to them, and the large offset in the last case does not count in a local header.
    ASSERT_EQ(archiver::zip::localHeader(e).size(), 40);
    const QByteArray h = archiver::zip::localHeader(e, 4096);
    EXPECT_EQ(h.size(), 40 + c.padding);
    EXPECT_EQ((c.offset + h.size()) % 4096, 0);
    EXPECT_EQ(le(h, 28, 2), h.size() - 31);
    const auto pad = extraField(h.mid(31), 0xD935);
    ASSERT_EQ(pad.has_value(), c.padding > 0);
    if (pad) {
      // c.padding counts the whole field. Four bytes are its id and length and two hold the
      // alignment, so a padding of 6 has no zeros at all.
      EXPECT_EQ(pad->size(), c.padding - 4);
      EXPECT_EQ(le(*pad, 0, 2), 4096);
      EXPECT_EQ(pad->mid(2), QByteArray(c.padding - 6, '\0'));
    }
  }
  const Entry plain = entry(1 << 20, 0);
  EXPECT_FALSE(extraField(archiver::zip::localHeader(plain).mid(30 + plain.name.size()), 0xD935).has_value());
}

TEST(ZipFormat, DosTimesAreLocalTimeInTwoSecondStepsKeptWithin1980And2107) {
  // The zone is read again once the variable is back.
  struct ReleeZona {
    // Locals are destroyed in reverse order. This object must stay declared before zona, so that
    // its tzset() runs after TZ has been put back; otherwise later tests would keep UTC.
    ~ReleeZona() { tzset(); }
  } releeZona;
  testsupport::ScopedEnv zona("TZ", "UTC0");
  tzset();
  struct Case {
    qint64 secs;
    quint16 date, time;
  };
  // A date is (year - 1980) * 512 + month * 32 + day, a time hour * 2048 + minute * 32 + second /
  // 2. So 2023-11-14 gives 22016 + 352 + 14 = 22382, and 22:13:20 gives 45056 + 416 + 10 = 45482.
  // An odd second is rounded down: 3 becomes 1.
  const Case cases[] = {
      {0, 33, 0},  // before 1980: its first second
      {315532799, 33, 0},
      {315532800, 33, 0},  // 1980-01-01 00:00:00
      {315532801, 33, 0},
      {315532803, 33, 1},
      {1700000000, 22382, 45482},  // 2023-11-14 22:13:20
      {4323283200, 65057, 0},      // 2107-01-01 00:00:00
      {4354819199, 65439, 49021},  // 2107-12-31 23:59:58
      {4354819200, 65439, 49021},  // after 2107: its last moment
  };
  for (const Case& c : cases) {
    // A date of 0 matches no case, so an output left unwritten shows up.
    quint16 date = 0, time = 0;
    archiver::zip::dosDateTime(c.secs, &date, &time);
    EXPECT_EQ(date, c.date) << c.secs;
    EXPECT_EQ(time, c.time) << c.secs;
  }
}

}  // namespace
