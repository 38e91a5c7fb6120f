#pragma once
// The archiver's file machinery: reading a source ahead on a thread, copying
// stretches of it into volumes by the kernel on another, and writing an
// archive's bytes into volume files of a fixed size under temporary names.
// Internal to the archiver.
//
// Everything is written at explicit offsets, so what the copier fills in
// later, what is written meanwhile and a header patched afterwards never
// race for a file position. Holes in a source stay holes in the volumes
// (they read back as the same zeros), as cp keeps them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <archive.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace archiver::io {

// Where the data of bytes [at, end) of a file lies: the first data byte at
// or after `at` (`end` when only a hole is left) and the hole that follows
// it (`end` when none comes first). Holes read as zeros. A file system that
// cannot tell gives {at, end}: all data.
struct Stretch {
  qint64 dataAt;
  qint64 holeAt;
};
Stretch nextData(int fd, qint64 at, qint64 end);

// The CRC-32 of bytes [0, size) of a file, read `chunk.size()` bytes at a
// time; holes are summed without being read. False when the file could not
// be read that far.
bool crcOfFile(int fd, qint64 size, QByteArray& chunk, quint32* crc);

// Copies stretches of a source file into a volume on a thread of its own,
// by the kernel (copy_file_range) where it can, else through a buffer.
// Every descriptor handed to copy() stays open until drain() returns.
class Copier {
 public:
  Copier();
  ~Copier();
  Copier(const Copier&) = delete;
  Copier& operator=(const Copier&) = delete;

  void copy(int from, qint64 fromAt, int to, qint64 toAt, qint64 n);
  // Waits for every queued copy; false (with the reason) when one failed.
  bool drain(QString* error);
  bool failed();

 private:
  struct Job {
    int from;
    qint64 fromAt;
    int to;
    qint64 toAt;
    qint64 n;
  };
  void loop();
  bool run(const Job& j);
  bool copyStretch(const Job& j, qint64 at, qint64 n);

  std::mutex m_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  bool busy_ = false, stop_ = false, kernel_ = true;
  QString error_;
  QByteArray buf_;
  std::thread thread_;
};

// Reads a file from start to end on a thread of its own, a few fixed
// buffers ahead of the one who takes the blocks.
class ReadAhead {
 public:
  ReadAhead(int fd, qint64 size);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block in file order: its length (0 at the end, -1 when the
  // file could not be read as long as it was), its bytes and offset. The
  // block stays valid until the next call.
  qint64 next(const char** data, qint64* offset);

  static constexpr qint64 kBlock = 2 << 20;

 private:
  static constexpr int kSlots = 4;
  void loop();

  int fd_;
  qint64 size_;
  QByteArray slots_[kSlots];
  qint64 filled_[kSlots] = {-1, -1, -1, -1};  // bytes waiting in each slot; -1 free
  int taken_ = -1;
  qint64 consumedAt_ = 0;
  bool failed_ = false, stop_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::thread thread_;
};

// Writes the archive's bytes into volume files of a fixed size, under
// temporary names in the archive's folder ("temps", in order). A volume is
// opened when its first byte comes, so an archive that ends exactly at a
// volume's end has no empty volume after it.
//
// Stored data passes through unchanged, so its bytes are copied from the
// source by the Copier rather than from a buffer: either by copyFrom(), or,
// for libarchive's writer, by naming in `source` the buffer libarchive is
// handed (read from the same place; it still gives libarchive its checksum).
struct VolumeWriter {
  QString folder;
  qint64 volumeBytes = 0;  // 0: one file
  QStringList temps;
  int fd = -1;  // the current volume, the last of temps
  qint64 inCurrent = 0;
  qint64 total = 0;  // bytes of the archive so far
  bool failed = false;
  QString error;
  struct Source {
    const char* data = nullptr;  // the buffer holding bytes [offset, offset + size) of fd
    qint64 size = 0;
    int fd = -1;
    qint64 offset = 0;
  } source;
  Copier copier;

  ~VolumeWriter();

  // The next bytes of the archive, from memory.
  bool put(const QByteArray& bytes);
  // The next `n` bytes of the archive: bytes [at, at + n) of file `from`,
  // copied by the Copier (settle() waits for them).
  bool copyFrom(int from, qint64 at, qint64 n);
  // Overwrites bytes already written, starting at archive offset `at`
  // (which may lie in an earlier volume, or across two).
  bool patch(qint64 at, const QByteArray& bytes);

  // libarchive's write callback.
  static la_ssize_t write(archive*, void* self, const void* data, size_t size);

  // Every queued copy from the current source done (before it is closed).
  bool settle();
  // Closes the last volume (creating it for an empty archive).
  bool finish();
  // Closes and removes every volume written.
  void discard();

 private:
  bool closeCurrent();
  bool next();
  // Hands out the next `n` bytes of the archive volume by volume:
  // `f(fd, offsetInVolume, length, doneBefore)`.
  template <class F>
  bool advance(qint64 n, F&& f);
  void setErrno();
};

}  // namespace archiver::io
