/*
 * Splits an archive's byte stream over volume files while source bytes are copied on a second
 * thread. VolumeWriter's put(), copyFrom() and libarchive's callback all go through advance(),
 * which picks the volume and offset of each piece and opens volumes as needed; the piece is then
 * written at once or queued in the Copier. Queued jobs hold bare descriptors, so closeCurrent()
 * drains the queue before closing a volume, and a source needs settle() before it is closed.
 * ReadAhead separately passes file blocks from its reading thread to one consumer.
 */
#include "standins/archiver/volumeio.h"

#include "platform/fdio.h"

#include <QFile>

#include <libdeflate.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace archiver::io {

namespace {

constexpr qint64 kBuffer = 1 << 20;

using plat::preadAll;
using plat::pwriteAll;

// The CRC-32 of `n` zero bytes, by doubling a block's.
quint32 crcOfZeros(qint64 n) {
  // Combining a CRC with itself gives that of twice the length, so the work grows with the
  // logarithm of n. For 200 KiB there are 3 blocks (binary 11): the passes add 64 KiB and 128 KiB,
  // and the remaining 8 KiB is summed directly.
  constexpr qint64 kBlock = 64 << 10;
  static const QByteArray zeros(kBlock, '\0');
  static const quint32 blockCrc = quint32(libdeflate_crc32(0, zeros.constData(), size_t(kBlock)));
  quint32 crc = 0, power = blockCrc;
  qint64 powerLength = kBlock;
  for (qint64 blocks = n / kBlock; blocks > 0; blocks >>= 1) {
    if (blocks & 1) crc = quint32(crc32_combine64(crc, power, powerLength));
    power = quint32(crc32_combine64(power, power, powerLength));
    powerLength *= 2;
  }
  const qint64 rest = n % kBlock;
  return quint32(crc32_combine64(crc, libdeflate_crc32(0, zeros.constData(), size_t(rest)), rest));
}

}  // namespace

Stretch nextData(int fd, qint64 at, qint64 end) {
  const off_t d = ::lseek(fd, off_t(at), SEEK_DATA);
  // ENXIO means no data follows `at`, either because only a hole is left or because the file ends
  // before it; callers that must tell these apart have to check the size.
  if (d < 0) return errno == ENXIO ? Stretch{end, end} : Stretch{at, end};
  // The next data may begin beyond `end`; clamping then yields an empty stretch at `end`.
  const qint64 dataAt = std::clamp<qint64>(d, at, end);
  const off_t h = ::lseek(fd, d, SEEK_HOLE);
  return {dataAt, h > dataAt ? std::min<qint64>(h, end) : end};
}

bool crcOfFile(int fd, qint64 size, QByteArray& chunk, quint32* crc) {
  quint32 c = 0;
  qint64 at = 0;
  // A hole up to `size` gives dataAt == holeAt == size, which skips the inner loop and ends this
  // one. `chunk` must not be empty, as its size is the reading step.
  while (at < size) {
    const Stretch s = nextData(fd, at, size);
    if (s.dataAt > at) c = quint32(crc32_combine64(c, crcOfZeros(s.dataAt - at), s.dataAt - at));
    for (at = s.dataAt; at < s.holeAt;) {
      const qint64 n = std::min<qint64>(chunk.size(), s.holeAt - at);
      if (!preadAll(fd, chunk.data(), n, at)) return false;
      c = quint32(libdeflate_crc32(c, chunk.constData(), size_t(n)));
      at += n;
    }
  }
  *crc = c;
  return true;
}

// ---- Copier ----------------------------------------------------------------

Copier::Copier() : thread_([this] { loop(); }) {}

Copier::~Copier() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Copier::copy(int from, qint64 fromAt, int to, qint64 toAt, qint64 n) {
  {
    std::lock_guard<std::mutex> lock(m_);
    // Neighbouring stretches go as one.
    if (!jobs_.empty()) {
      Job& last = jobs_.back();
      // Only waiting jobs can grow: loop() takes a job off the queue before running it, so the one
      // in progress is never altered.
      if (last.from == from && last.to == to && last.fromAt + last.n == fromAt && last.toAt + last.n == toAt) {
        last.n += n;
        return;
      }
    }
    jobs_.push_back({from, fromAt, to, toAt, n});
  }
  wake_.notify_all();
}

bool Copier::drain(QString* error) {
  std::unique_lock<std::mutex> lock(m_);
  // An empty queue is not enough, since the last job has left it while still being copied; busy_
  // covers that gap.
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  // An earlier message in `error` is kept, but the result is still false. error_ is never cleared,
  // so one failed copy fails every later drain().
  if (!error_.isEmpty() && error->isEmpty()) *error = error_;
  return error_.isEmpty();
}

bool Copier::failed() {
  std::lock_guard<std::mutex> lock(m_);
  return !error_.isEmpty();
}

void Copier::loop() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    // Testing the queue rather than stop_ means that jobs still waiting at destruction are worked
    // off before the thread ends.
    if (jobs_.empty()) return;
    const Job job = jobs_.front();
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    // error_ is written only by this thread, so reading it unlocked is no race. After a failure
    // the remaining jobs are taken off without being run, which lets drain() finish.
    const bool ok = error_.isEmpty() && run(job);
    lock.lock();
    if (!ok && error_.isEmpty()) error_ = QStringLiteral("cannot copy the file's data");
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

// Copies the job's data stretches and steps over its holes: the volume was
// created empty, so a hole left there reads back as the same zeros.
bool Copier::run(const Job& j) {
  const qint64 end = j.fromAt + j.n;
  for (qint64 at = j.fromAt; at < end;) {
    const Stretch s = nextData(j.from, at, end);
    if (s.dataAt == end) {
      // A hole to the end of the file: right only while the file still
      // reaches the end of the job.
      struct stat st {};
      return ::fstat(j.from, &st) == 0 && st.st_size >= end;
    }
    if (!copyStretch(j, s.dataAt - j.fromAt, s.holeAt - s.dataAt)) return false;
    at = s.holeAt;
  }
  return true;
}

bool Copier::copyStretch(const Job& j, qint64 at, qint64 n) {
  // copy_file_range advances these two offsets itself and leaves the descriptors' own positions
  // alone.
  loff_t in = j.fromAt + at, out = j.toAt + at;
  qint64 done = 0;
  while (kernel_ && done < n) {
    const ssize_t c = ::copy_file_range(j.from, &in, j.to, &out, size_t(n - done), 0);
    if (c < 0 && errno == EINTR) continue;
    if (c <= 0) {
      // Not between these files (another file system, an old kernel):
      // the rest of the run goes through the buffer. At the end of the
      // source the buffer's read fails below.
      if (c < 0) kernel_ = false;
      break;
    }
    done += c;
  }
  // `done` carries over, so the buffer continues where the kernel stopped. kernel_ stays false for
  // later jobs once the call has failed, and the buffer is allocated only on first need.
  while (done < n) {
    if (buf_.isEmpty()) buf_.resize(kBuffer);
    const qint64 k = std::min<qint64>(n - done, buf_.size());
    if (!preadAll(j.from, buf_.data(), k, j.fromAt + at + done) || !pwriteAll(j.to, buf_.constData(), k, j.toAt + at + done))
      return false;
    done += k;
  }
  return true;
}

// ---- ReadAhead -------------------------------------------------------------

ReadAhead::ReadAhead(int fd, qint64 size) : fd_(fd), size_(size) {
  // The slots get their size before the thread starts, because loop() reads straight into them.
  for (QByteArray& b : slots_) b.resize(kBlock);
  thread_ = std::thread([this] { loop(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

qint64 ReadAhead::next(const char** data, qint64* offset) {
  std::unique_lock<std::mutex> lock(m_);
  if (taken_ >= 0) {  // the previous block is free again
    filled_[taken_] = -1;
    taken_ = -1;
    cv_.notify_all();
  }
  if (consumedAt_ >= size_) return 0;
  // The same mapping as in loop(): offset 10 MiB is block 5, which lies in slot 1.
  const int slot = int((consumedAt_ / kBlock) % kSlots);
  cv_.wait(lock, [&] { return filled_[slot] >= 0 || failed_; });
  // Blocks read before a failure are still handed out; -1 comes only when the wanted slot was
  // never filled.
  if (filled_[slot] < 0) return -1;
  taken_ = slot;
  *data = slots_[slot].constData();
  *offset = consumedAt_;
  const qint64 n = filled_[slot];
  consumedAt_ += n;
  return n;
}

void ReadAhead::loop() {
  for (qint64 at = 0; at < size_; at += kBlock) {
    const int slot = int((at / kBlock) % kSlots);
    {
      std::unique_lock<std::mutex> lock(m_);
      // A slot stays marked as filled while the consumer holds its block, so it cannot be
      // overwritten before the following next() call frees it.
      cv_.wait(lock, [&] { return stop_ || filled_[slot] < 0; });
      if (stop_) return;
    }
    const qint64 n = std::min(kBlock, size_ - at);
    // Reading without the lock works because a free slot belongs to this thread until filled_ is
    // set.
    const bool ok = preadAll(fd_, slots_[slot].data(), n, at);
    std::lock_guard<std::mutex> lock(m_);
    if (!ok) {
      failed_ = true;
      cv_.notify_all();
      return;
    }
    filled_[slot] = n;
    cv_.notify_all();
  }
}

// ---- VolumeWriter ----------------------------------------------------------

VolumeWriter::~VolumeWriter() { closeCurrent(); }

void VolumeWriter::setErrno() {
  // Keeps the first error, and must run before another call can change errno.
  if (error.isEmpty()) error = QString::fromLocal8Bit(std::strerror(errno));
}

bool VolumeWriter::closeCurrent() {
  if (fd < 0) return true;
  bool ok = copier.drain(&error);
  // A hole copied last leaves the file short of its length.
  struct stat st {};
  // With 100 MiB written of which the last 30 MiB are a hole, the file may be only 70 MiB long;
  // ftruncate extends it to inCurrent.
  if (ok && (::fstat(fd, &st) != 0 || (st.st_size < inCurrent && ::ftruncate(fd, off_t(inCurrent)) != 0))) {
    setErrno();
    ok = false;
  }
  const bool closed = ::close(fd) == 0;
  fd = -1;
  if (!closed) setErrno();
  return ok && closed;
}

bool VolumeWriter::next() {
  if (!closeCurrent()) return false;
  const QString t = QStringLiteral("%1/.zqrar-%2-%3.tmp").arg(folder).arg(::getpid()).arg(temps.size() + 1);
  fd = ::open(QFile::encodeName(t).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    setErrno();
    return false;
  }
  // Added only after a successful open, so discard() removes just files opened here and fd always
  // belongs to the last entry.
  temps << t;
  inCurrent = 0;
  return true;
}

template <class F>
bool VolumeWriter::advance(qint64 n, F&& f) {
  qint64 done = 0;
  while (done < n) {
    // The check comes before a piece is placed, not after. With volumes of 100 bytes and 90 used,
    // 150 bytes go out as 10, 100 and 40; had they ended exactly at a boundary, no further volume
    // would be opened.
    if (fd < 0 || (volumeBytes > 0 && inCurrent == volumeBytes)) {
      if (!next()) {
        failed = true;
        return false;
      }
    }
    const qint64 k = volumeBytes > 0 ? std::min(volumeBytes - inCurrent, n - done) : n - done;
    // A queued copy fails later than the call that queued it, so its failure may surface at a
    // subsequent piece or only at a drain.
    if (!f(fd, inCurrent, k, done) || copier.failed()) {
      copier.drain(&error);
      failed = true;
      return false;
    }
    inCurrent += k;
    total += k;
    done += k;
  }
  return true;
}

bool VolumeWriter::put(const QByteArray& bytes) {
  return advance(bytes.size(), [&](int to, qint64 at, qint64 k, qint64 done) {
    if (pwriteAll(to, bytes.constData() + done, k, at)) return true;
    setErrno();
    return false;
  });
}

bool VolumeWriter::copyFrom(int from, qint64 at, qint64 n) {
  return advance(n, [&](int to, qint64 toAt, qint64 k, qint64 done) {
    // Success here means queued, not copied; inCurrent and total already count these bytes.
    copier.copy(from, at + done, to, toAt, k);
    return true;
  });
}

bool VolumeWriter::patch(qint64 at, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 where = at + done;
    // With 1,048,576-byte volumes, patching 10 bytes at 1,048,570 puts 6 at the end of volume 0
    // and 4 at the start of volume 1. The copier is not drained here, so a copy still queued for
    // the same bytes would land over the patch.
    const qsizetype volume = volumeBytes > 0 ? qsizetype(where / volumeBytes) : 0;
    const qint64 inVolume = volumeBytes > 0 ? where % volumeBytes : where;
    const qint64 k = volumeBytes > 0 ? std::min(bytes.size() - done, volumeBytes - inVolume) : bytes.size() - done;
    if (where + k > total || volume >= temps.size()) {
      error = QStringLiteral("cannot go back to a part already written");
      return false;
    }
    const bool current = volume == temps.size() - 1 && fd >= 0;
    // Earlier volumes were closed by next() and are reopened without O_TRUNC, which would wipe
    // their contents.
    const int to = current ? fd : ::open(QFile::encodeName(temps.at(volume)).constData(), O_WRONLY | O_CLOEXEC);
    if (to < 0) {
      setErrno();
      return false;
    }
    bool ok = pwriteAll(to, bytes.constData() + done, k, inVolume);
    if (!ok) setErrno();
    if (!current && ::close(to) != 0 && ok) {
      setErrno();
      ok = false;
    }
    if (!ok) return false;
    done += k;
  }
  return true;
}

la_ssize_t VolumeWriter::write(archive*, void* self, const void* data, size_t size) {
  auto* w = static_cast<VolumeWriter*>(self);
  const char* p = static_cast<const char*>(data);
  const bool ok = w->advance(qint64(size), [&](int to, qint64 at, qint64 k, qint64 done) {
    const Source& src = w->source;
    const char* q = p + done;
    // Only a piece lying wholly inside the source buffer can be copied from the file; headers and
    // other bytes libarchive makes itself are written from memory. If the buffer holds the file
    // from 2,097,152 on and q is 4,096 bytes in, the copy starts at 2,101,248.
    if (src.data && q >= src.data && q + k <= src.data + src.size) {
      w->copier.copy(src.fd, src.offset + (q - src.data), to, at, k);
      return true;
    }
    if (pwriteAll(to, q, k, at)) return true;
    w->setErrno();
    return false;
  });
  return ok ? la_ssize_t(size) : -1;
}

bool VolumeWriter::settle() { return copier.drain(&error); }

bool VolumeWriter::finish() {
  if (fd < 0 && !next()) return false;  // an empty archive still has a file
  return closeCurrent();
}

void VolumeWriter::discard() {
  // Closing first drains the copier, so no job is still writing when the files are removed.
  closeCurrent();
  for (const QString& t : temps) QFile::remove(t);
  temps.clear();
}

}  // namespace archiver::io
