#include "standins/archiver/zipformat.h"

#include <ctime>

namespace archiver::zip {

namespace {

constexpr quint16 kUtf8Names = 0x0800;
constexpr quint16 kNeedsStored = 10;  // version 1.0 reads stored entries
constexpr quint16 kNeedsZip64 = 45;
constexpr quint16 kMadeByUnix = (3 << 8) | 45;
constexpr quint32 kModeRegular644 = 0100644;

void put16(QByteArray& b, qint64 v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, qint64 v) {
  put16(b, v & 0xFFFF);
  put16(b, (v >> 16) & 0xFFFF);
}
void put64(QByteArray& b, qint64 v) {
  put32(b, v & 0xFFFFFFFFLL);
  put32(b, (quint64(v) >> 32) & 0xFFFFFFFFLL);
}

bool sizesNeedZip64(const Entry& e) { return e.size >= kMax32; }
bool offsetNeedsZip64(const Entry& e) { return e.offset >= kMax32; }

// The extended timestamp field (modification time only), when the time
// fits its 32 bits.
QByteArray timestampField(const Entry& e) {
  QByteArray b;
  if (e.mtime < 0 || e.mtime > 0x7FFFFFFF) return b;
  put16(b, 0x5455);
  put16(b, 5);
  b.append(char(1));  // the modification time follows
  put32(b, e.mtime);
  return b;
}

// What both headers share from "version needed" to the name's length.
void common(QByteArray& b, const Entry& e, bool zip64, qint64 extraLength) {
  put16(b, zip64 ? kNeedsZip64 : kNeedsStored);
  put16(b, kUtf8Names);
  put16(b, 0);  // stored
  quint16 date = 0, time = 0;
  dosDateTime(e.mtime, &date, &time);
  put16(b, time);
  put16(b, date);
  put32(b, e.crc);
  const qint64 size = sizesNeedZip64(e) ? kMax32 : e.size;
  put32(b, size);  // compressed
  put32(b, size);
  put16(b, e.name.size());
  put16(b, extraLength);
}

}  // namespace

QByteArray localHeader(const Entry& e, int alignData) {
  QByteArray extra;
  if (sizesNeedZip64(e)) {
    // A local Zip64 field holds both sizes.
    put16(extra, 0x0001);
    put16(extra, 16);
    put64(extra, e.size);
    put64(extra, e.size);
  }
  extra += timestampField(e);
  if (alignData > 0) {
    qint64 pad = (alignData - (e.offset + 30 + e.name.size() + extra.size()) % alignData) % alignData;
    if (pad > 0 && pad < 6) pad += alignData;  // the field's own header and alignment take six bytes
    if (pad > 0) {
      put16(extra, 0xD935);
      put16(extra, pad - 4);
      put16(extra, alignData);
      extra.append(pad - 6, '\0');
    }
  }
  QByteArray b;
  b.reserve(30 + e.name.size() + extra.size());
  put32(b, 0x04034b50);
  common(b, e, sizesNeedZip64(e), extra.size());
  b += e.name;
  b += extra;
  return b;
}

QByteArray centralHeader(const Entry& e) {
  // The central Zip64 field holds only the values whose classic field is
  // full, in this order.
  QByteArray zip64;
  if (sizesNeedZip64(e)) {
    put64(zip64, e.size);
    put64(zip64, e.size);
  }
  if (offsetNeedsZip64(e)) put64(zip64, e.offset);
  QByteArray extra;
  if (!zip64.isEmpty()) {
    put16(extra, 0x0001);
    put16(extra, zip64.size());
    extra += zip64;
  }
  extra += timestampField(e);
  QByteArray b;
  b.reserve(46 + e.name.size() + extra.size());
  put32(b, 0x02014b50);
  put16(b, kMadeByUnix);
  common(b, e, !zip64.isEmpty(), extra.size());
  put16(b, 0);  // comment length
  put16(b, 0);  // disk
  put16(b, 0);  // internal attributes
  put32(b, qint64(kModeRegular644) << 16);
  put32(b, offsetNeedsZip64(e) ? kMax32 : e.offset);
  b += e.name;
  b += extra;
  return b;
}

QByteArray endRecords(qint64 entries, qint64 cdOffset, qint64 cdSize) {
  QByteArray b;
  const bool manyEntries = entries >= kMax16;
  const bool farOffset = cdOffset >= kMax32;
  const bool longDirectory = cdSize >= kMax32;
  if (manyEntries || farOffset || longDirectory) {
    const qint64 recordAt = cdOffset + cdSize;
    put32(b, 0x06064b50);
    put64(b, 44);  // what follows this field
    put16(b, kMadeByUnix);
    put16(b, kNeedsZip64);
    put32(b, 0);  // this disk
    put32(b, 0);  // the directory's disk
    put64(b, entries);
    put64(b, entries);
    put64(b, cdSize);
    put64(b, cdOffset);
    put32(b, 0x07064b50);
    put32(b, 0);  // the record's disk
    put64(b, recordAt);
    put32(b, 1);  // disks in all
  }
  put32(b, 0x06054b50);
  put16(b, 0);
  put16(b, 0);
  put16(b, manyEntries ? kMax16 : entries);
  put16(b, manyEntries ? kMax16 : entries);
  put32(b, longDirectory ? kMax32 : cdSize);
  put32(b, farOffset ? kMax32 : cdOffset);
  put16(b, 0);  // comment length
  return b;
}

void dosDateTime(qint64 secs, quint16* date, quint16* time) {
  const time_t t = time_t(secs);
  struct tm tm {};
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    *date = (1 << 5) | 1;  // 1980-01-01 00:00:00
    *time = 0;
    return;
  }
  if (tm.tm_year > 207) {
    *date = quint16((127 << 9) | (12 << 5) | 31);  // 2107-12-31 23:59:58
    *time = quint16((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = quint16(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = quint16((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

}  // namespace archiver::zip
