#pragma once
// The bytes of a ZIP archive whose entries are stored (not compressed): the
// local header in front of each entry's data, the central directory entry
// for it and the records that end the archive. Pure functions: the caller
// writes the bytes where they go.
//
// Every value that does not fit its classic field goes into the Zip64
// extensions: an entry of 0xFFFFFFFF bytes or more carries both sizes in a
// Zip64 extra field (local header and central directory); an entry whose
// local header starts at offset 0xFFFFFFFF or later carries that offset in
// the central directory's Zip64 field; an archive of 65535 entries or more,
// or whose central directory starts at 0xFFFFFFFF or later or is that long,
// gets the Zip64 end record and its locator before the classic end record.
// (0xFFFF and 0xFFFFFFFF in a classic field mean "look in the Zip64 field",
// so they are never values of their own.)
//
// Names are UTF-8 (flag bit 11); the modification time goes in DOS form
// (local time, two-second steps) and, between 1970 and 2038, also to the
// second in the extended timestamp field. The archive is one disk: the
// volumes the archiver cuts are byte slices of it.

#include <QByteArray>
#include <QtGlobal>

namespace archiver::zip {

// A classic 16-bit or 32-bit field holds values below these.
constexpr qint64 kMax16 = 0xFFFF;
constexpr qint64 kMax32 = 0xFFFFFFFFLL;

// Where the CRC-32 sits in a local header: it is written once the data has
// been read, over the zero the header was first written with.
constexpr int kLocalCrcAt = 14;

struct Entry {
  QByteArray name;  // UTF-8, at most 65535 bytes
  qint64 size = 0;
  qint64 offset = 0;  // of its local header in the archive
  quint32 crc = 0;
  qint64 mtime = 0;  // seconds since 1970
};

// With `alignData` (a power of two below 65536) the header is padded, by
// an alignment field that readers skip (0xD935: the alignment, then zeros),
// so that the entry's data starts at a multiple of it: the kernel copies
// whole pages into a volume far faster than pages shifted by a few bytes.
QByteArray localHeader(const Entry& e, int alignData = 0);
QByteArray centralHeader(const Entry& e);
// The end of the archive, for a central directory of `entries` entries
// written at `cdOffset` and `cdSize` bytes long (what follows it directly).
QByteArray endRecords(qint64 entries, qint64 cdOffset, qint64 cdSize);

// DOS date and time (local time) of a moment, kept within 1980..2107.
void dosDateTime(qint64 secs, quint16* date, quint16* time);

}  // namespace archiver::zip
