#pragma once
// The changed-page map of a database file: which 4 KiB stretches of the file
// were written since its last full backup, so a differential backup reads
// only those instead of the whole file.
//
// The map lives beside the database file ("<file>-zqpages"). A full backup
// starts it anew (reset) while it holds SQLite's shared lock, tied to the
// backup set's identifier; from then on every SQLite connection of any
// process that links the embedded server marks in it, through a layer over
// SQLite's file system (install), each stretch before writing it, and flushes
// the map before SQLite flushes the database. At the end of each transaction
// (for a file in write-ahead-log mode: of each checkpoint, the only writer of
// the file itself) the writer records the file as it left it (device, inode,
// size, change time and SQLite's change counter).
//
// Contract: the map may over-report, never under-report. It is trusted only
// when it belongs to the wanted base and the file is exactly as the last
// tracked writer left it; anything else (a write by a program without the
// layer, a file put in place by RESTORE or a copy, a crash in the middle of a
// transaction, a map that could not be written) makes it untrusted, and the
// differential then compares every slice with the base's hashes. (File
// change times move in clock ticks: a program other than SQLite that
// rewrites the file in place within the same tick as the last tracked
// transaction, keeping its size and SQLite's change counter, is not seen.)
// A writer
// that cannot mark the map removes it rather than write untracked. The
// database file itself is never opened or closed here (closing any
// descriptor of it would drop SQLite's locks on it).

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct sqlite3;

namespace sqlsrv::changedpages {

// The unit the map counts in.
inline constexpr std::int64_t kUnit = 4096;

// Makes the tracking layer SQLite's default file system for this process
// (idempotent, thread-safe).
void install();

QString mapPathFor(const QString& dataFile);

// Starts the map of `dataFile` anew for the full backup `baseGuid`: nothing
// changed yet. `changeCounter` is SQLite's file change counter (header bytes
// 24..27) as the caller read it under its shared lock.
bool reset(const QString& dataFile, const QString& baseGuid, std::uint32_t changeCounter);

// The stretches written since the full backup `baseGuid` (bit u of byte u/8
// is stretch u), when the map can be trusted for that base and the file as
// it is now (same `changeCounter`, read by the caller under its shared lock).
std::optional<QByteArray> changedSince(const QString& dataFile, const QString& baseGuid, std::uint32_t changeCounter);

// Whether stretch `unit` is marked in a map returned by changedSince.
inline bool isMarked(const QByteArray& map, std::int64_t unit) {
  const std::int64_t byte = unit / 8;
  return byte < map.size() && (static_cast<unsigned char>(map.at(byte)) >> (unit % 8)) & 1;
}

// What a differential reads of a file of `fileBytes` bytes: every stretch
// the map marks and everything from the base's end (`baseBytes`) on, as
// (offset, length) runs in file order, each at most `maxRun` bytes (a
// multiple of kUnit) and none past the file's end.
struct Run {
  std::int64_t offset = 0, length = 0;
  bool operator==(const Run&) const = default;
};
QList<Run> runsToRead(const QByteArray& map, std::int64_t fileBytes, std::int64_t baseBytes, std::int64_t maxRun);

// Drops the map (the file was replaced or removed).
void forget(const QString& dataFile);

// ---- page checksums ------------------------------------------------------------
// The same layer keeps a checksum in each page of a database file made with
// them (enablePageSums): the last kSumBytes bytes of every page, which
// SQLite reserves for the file layer, hold the XXH3 of the rest, set on
// every whole-page write and checked on every whole-page read. A page whose
// bytes do not match reads as SQLITE_IOERR_DATA, and the reading thread
// can then ask which page it was (takeDamage). A file is marked as having
// them by its reserved bytes per page and its application id; files
// without are read and written as they are.

inline constexpr int kSumBytes = 8;
// A connection opened by URI with this parameter true reads pages without
// checking them (a backup copying the file as it is).
inline constexpr char kRawParameter[] = "zqraw";
inline constexpr std::uint32_t kSumsId = 0x5A51434B;  // "ZQCK"

struct PageDamage {
  QString file;
  std::int64_t page = 0;  // from 0, as the file counts them
  std::uint64_t expected = 0, actual = 0;
};

// Gives an empty database (its first page not yet written) page checksums;
// false when it already has pages.
bool enablePageSums(sqlite3* db);
// From a file's first 100 bytes.
int pageSizeOf(const unsigned char* header);
bool pageSumsOn(const unsigned char* header);
// Whether a whole page matches its checksum (of a file with them).
bool pageSound(const char* page, int pageSize, std::uint64_t* expected = nullptr, std::uint64_t* actual = nullptr);
// The page whose checksum the last read of this thread found wrong, once.
std::optional<PageDamage> takeDamage();
// Every page of the file whose checksum does not match, read under SQLite's
// shared lock; empty for a file without checksums. *error is set when the
// file could not be read.
QList<PageDamage> damagedPages(const QString& dataFile, QString* error);

}  // namespace sqlsrv::changedpages
