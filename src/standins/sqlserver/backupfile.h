#pragma once
// The embedded server's backup file: one or more backup sets, one after the
// other, as SQL Server appends sets to a media file (BACKUP ... NOINIT) and
// addresses them by position (RESTORE ... WITH FILE = n).
//
// One set on disk:
//   "ZQBKSET1", u32 header length, header (JSON, UTF-8), u64 XXH3 of all before
//   chunks: u32 stored length (0 ends them), stored bytes (zstd frames when
//           the set is compressed, raw otherwise); at most kMaxChunk each
//   "ZQBKEND1", u64 stored bytes, u64 raw bytes, i64 finish time (ms since
//   1970, UTC), u64 pages in the set, u64 XXH3 of the chunks (length
//   prefixes included), u64 XXH3 of the trailer before it
// Chunks hold at most kRawChunk raw bytes (fewer when uncompressed:
// kPlainChunk); compressed, each is one zstd frame.
// All numbers little-endian. A set without its whole trailer is not a set: a
// backup cut short (disk full, killed) leaves nothing that reads as complete,
// and the payload's checksum is checked before a restore keeps anything.
//
// The raw payload of a full backup is the database file's bytes; that of a
// differential is records of (u32 slice number, 512 bytes) for the slices of
// the file that changed since its base, the page count of the database given
// in the header.
//
// Contract: the reader never trusts a length from the file beyond the file's
// size or kMaxChunk / kMaxHeader; every failure is a value (SetError), never
// an exception or a crash.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace sqlsrv::backupfile {

inline constexpr qint64 kMaxHeader = 1 << 20;
inline constexpr qint64 kMaxChunk = 8 << 20;
inline constexpr qint64 kRawChunk = 1 << 20;  // raw bytes per compressed chunk when writing
// Raw bytes per chunk of an uncompressed set when writing: its size buys
// nothing, and every page of the writer's buffer is a page fault to pay.
inline constexpr qint64 kPlainChunk = 256 << 10;

// SQL Server's BackupType numbers.
enum class Kind : int { Full = 1, Differential = 5 };

struct FileEntry {
  QString logicalName;
  QString physicalName;
  QString type;  // "D" data, "L" log
  qint64 size = 0;
  int fileId = 1;
};

struct SetHeader {
  QString backupName, description;
  Kind kind = Kind::Full;
  bool compressed = false;
  bool copyOnly = false;
  QString databaseName, serverName, machineName, userName, recoveryModel, softwareVersion;
  QDateTime databaseCreated, started, finished;
  QString setGuid;     // this set
  QString baseGuid;    // differential: the full set it rests on; full: its own
  QString familyGuid;  // the database's identity
  qint64 firstLsn = 0, lastLsn = 0, baseLsn = 0;
  int pageSize = 4096;
  qint64 pageCount = 0;   // pages of the database at the moment of the backup
  qint64 pagesInSet = 0;  // pages (full) or 512-byte slices (differential) the payload holds
  QList<FileEntry> files;
  // Filled in when read from a file.
  int position = 0;
  qint64 rawSize = 0, storedSize = 0;
  qint64 offset = 0;  // of the set in the file
  qint64 payloadOffset = 0;
  qint64 endOffset = 0;  // first byte after the set
};

QByteArray encodeHeader(const SetHeader& h);
bool decodeHeader(const QByteArray& json, SetHeader* h);

enum class SetError {
  None,
  NotABackup,  // wrong magic, bad header checksum, header not readable: SQL Server 3241
  Truncated,   // the set ends before its trailer: 3241
  Damaged,     // payload checksum or sizes do not match: 3183
  Io,          // read or write failure
};

// The complete sets of a file, in order (positions from 1). Reading stops at
// the first thing that is not a complete set; *tailOffset tells where the
// complete sets end (an append goes there) and *tailError why the rest, if
// any, was not a set. Only headers and trailers are checked, not payloads.
QList<SetHeader> listSets(QFile& file, qint64* tailOffset = nullptr, SetError* tailError = nullptr);

// Writes one set at the current position of `file`. Feed the raw payload
// with write(), then finish() with the finish time and the pages written
// (the trailer carries them, with the sizes).
class SetWriter {
 public:
  SetWriter(QFile& file, const SetHeader& header, int zstdLevel);
  ~SetWriter();
  bool write(const char* data, qint64 size);
  bool finish(const QDateTime& finished, qint64 pagesInSet);
  qint64 rawBytes() const { return raw_; }
  qint64 storedBytes() const { return stored_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  qint64 raw_ = 0, stored_ = 0;
  bool flushChunk(bool last);
};

// Reads the raw payload of one set found by listSets, checking the chunk
// checksum as it goes; the last read (0 bytes) also checks the trailer.
class SetReader {
 public:
  SetReader(QFile& file, const SetHeader& header);
  ~SetReader();
  // Bytes read into `out` (up to `max`); 0 at the end; -1 on error (see error()).
  qint64 read(char* out, qint64 max);
  // The rest of the current chunk handed over in *buffer (whose old bytes
  // the reader may keep for its next chunk), so that the caller can work on
  // it while the reader goes on. Same returns as read().
  qint64 takeChunk(QByteArray* buffer);
  SetError error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
  SetError error_ = SetError::None;
  qint64 fill();  // > 0 when raw bytes are waiting; 0 at the end; -1 on error
};

// Page hashes for differential backups.
std::uint64_t pageHash(const char* data, qint64 size);

}  // namespace sqlsrv::backupfile
