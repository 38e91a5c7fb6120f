/*
 * Reads small files whole and rewrites them under a lock. Both paths open without blocking, check
 * the descriptor with fstat, then read through readFd. A rewrite also takes an flock and confirms
 * that the name still leads to the locked file before it hands the content to the caller's change
 * and puts the result in place. Because a rename gives the name a new file, a lock on the old one
 * protects nothing, so the whole sequence restarts when name and descriptor disagree.
 */
#include "platform/settingsfile.h"

#include "platform/vb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

VbError fail(long number, const QString& path, const QString& what) {
  VbError e = vb::error(number, path);
  e.description = what.arg(path);
  return e;
}

// Texts with a second value go through arg twice: the first call puts %1 back as itself and fills
// %2, which leaves %1 for the path in fail.
VbError errnoError(int err, const QString& path) {
  const QString why = QString::fromLocal8Bit(std::strerror(err));
  switch (err) {
    case ENOENT: return fail(vb::kErrFileNotFound, path, QStringLiteral("No existe el archivo %1"));
    case EACCES:
    case EPERM:
    case EROFS:
      return fail(vb::kErrPermissionDenied, path,
                  QStringLiteral("Sin permiso sobre el archivo %1: %2").arg(QStringLiteral("%1"), why));
    case ENOSPC:
    case EDQUOT: return fail(vb::kErrDiskFull, path, QStringLiteral("Disco lleno: no se pudo escribir el archivo %1"));
    case EISDIR: return fail(vb::kErrPathFileAccess, path, QStringLiteral("%1 es una carpeta, no un archivo"));
    default:
      return fail(vb::kErrDeviceIO, path,
                  QStringLiteral("Error de E/S en el archivo %1: %2").arg(QStringLiteral("%1"), why));
  }
}

void setError(VbError* out, const VbError& e) {
  if (out) *out = e;
}

// Refuses anything but a regular file within the size limit.
std::optional<VbError> checkRegular(const struct stat& st, const QString& path, qint64 limit = kSettingsFileLimit) {
  if (!S_ISREG(st.st_mode))
    return fail(vb::kErrPathFileAccess, path, QStringLiteral("%1 no es un archivo común (se rechaza)"));
  if (st.st_size > limit)
    return fail(vb::kErrPathFileAccess, path,
                QStringLiteral("El archivo %1 es demasiado grande (%2 bytes; el límite es %3)")
                    .arg(QStringLiteral("%1"), QString::number(st.st_size), QString::number(limit)));
  return std::nullopt;
}

// Reads from the start of an open regular file, never more than the limit.
std::optional<QByteArray> readFd(int fd, const QString& path, VbError* error, qint64 limit = kSettingsFileLimit) {
  QByteArray bytes;
  char buf[16384];
  off_t at = 0;
  // The size is checked after each block, so at most one 16384-byte block beyond the limit is
  // held: with a limit of 1048576, the 65th full block stops the read.
  for (;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      setError(error, errnoError(errno, path));
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, n);
    at += n;
    if (bytes.size() > limit) {  // grew while being read
      setError(error, fail(vb::kErrPathFileAccess, path,
                           QStringLiteral("El archivo %1 es demasiado grande (más de %2 bytes)")
                               .arg(QStringLiteral("%1"), QString::number(limit))));
      return std::nullopt;
    }
  }
  return bytes;
}

// write may take only part of the data, so the loop goes on from where it stopped. fsync then
// brings out errors that write did not report, before the caller renames the file over the old
// one.
bool writeAll(int fd, const QByteArray& bytes, int* err) {
  const char* d = bytes.constData();
  qsizetype rest = bytes.size();
  while (rest > 0) {
    const ssize_t n = ::write(fd, d, static_cast<size_t>(rest));
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    d += n;
    rest -= n;
  }
  if (::fsync(fd) != 0) {
    *err = errno;
    return false;
  }
  return true;
}

// Polls every 2 ms, since flock has no timeout of its own. The lock is tried before the clock is
// looked at, so a `waitMs` of 0 still makes one attempt.
bool lockWithin(int fd, int waitMs) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (t.elapsed() >= waitMs) return false;
    QThread::msleep(2);
  }
}

// Replaces the file by a new one with the same mode, in one rename; where the
// folder cannot take a new file, the locked file is rewritten in place.
bool replaceContent(int fd, const struct stat& st, const QString& path, const QByteArray& bytes, VbError* error) {
  const QFileInfo info(path);
  // Made beside the target because rename works only within one file system: /a/b.ini gives
  // /a/.b.ini. plus six characters chosen by mkstemp.
  QByteArray tmpl = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
  const int tmp = ::mkstemp(tmpl.data());
  int err = 0;
  if (tmp >= 0) {
    // mkstemp creates the file 0600, so the old mode is copied before the content goes in. A
    // failed fchmod leaves err at 0, and the next line then takes its errno.
    const bool ok = ::fchmod(tmp, st.st_mode & 07777) == 0 && writeAll(tmp, bytes, &err);
    if (!ok && err == 0) err = errno;
    ::close(tmp);
    if (ok && ::rename(tmpl.constData(), QFile::encodeName(path).constData()) == 0) return true;
    if (ok) err = errno;
    ::unlink(tmpl.constData());
    setError(error, errnoError(err, path));
    return false;
  }
  // Only a refusal for lack of permission leads on to the rewrite in place; another mkstemp
  // failure, such as a full disk, ends here with the file untouched.
  if (errno != EACCES && errno != EPERM && errno != EROFS) {
    setError(error, errnoError(errno, path));
    return false;
  }
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, bytes, &err)) {
    setError(error, errnoError(err ? err : errno, path));
    return false;
  }
  return true;
}

}  // namespace

std::optional<QByteArray> readSettingsFile(const QString& path, VbError* error, bool* missing, qint64 limit) {
  if (missing) *missing = false;
  const QByteArray p = QFile::encodeName(path);
  int fd;
  do {
    fd = ::open(p.constData(), O_RDONLY | kOpenFlags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT && missing) *missing = true;
    setError(error, errnoError(errno, path));
    return std::nullopt;
  }
  struct stat st {};
  std::optional<QByteArray> bytes;
  if (::fstat(fd, &st) != 0) {
    setError(error, errnoError(errno, path));
  } else if (auto bad = checkRegular(st, path, limit)) {
    setError(error, *bad);
  } else {
    bytes = readFd(fd, path, error, limit);
  }
  ::close(fd);
  return bytes;
}

std::optional<QStringList> readSettingsLines(const QString& path, LineEnds ends, VbError* error, TextEncoding encoding,
                                             qint64 limit) {
  const std::optional<QByteArray> bytes = readSettingsFile(path, error, nullptr, limit);
  if (!bytes) return std::nullopt;
  return splitLines(decodeText(*bytes, encoding), ends);
}

bool rewriteSettingsFile(const QString& given, const SettingsChange& change, VbError* error, int waitMs) {
  // A link to the settings stays a link: the file it names is the one rewritten.
  const QString canonical = QFileInfo(given).canonicalFilePath();
  const QString path = canonical.isEmpty() ? given : canonical;
  const QByteArray p = QFile::encodeName(path);
  // A new pass starts when open is interrupted, when another process creates the file first, or
  // when the locked file has been replaced. The bound keeps constant replacement from looping
  // forever.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool created = false;
    int fd = ::open(p.constData(), O_RDWR | kOpenFlags);
    if (fd < 0 && errno == ENOENT) {
      // O_EXCL makes success proof that this call created the file. `created` relies on that to
      // tell the change that no file existed and to remove the file after a failure.
      fd = ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0 && errno == ENOENT) {
        setError(error, fail(vb::kErrPathNotFound, path, QStringLiteral("No existe la carpeta del archivo %1")));
        return false;
      }
      created = fd >= 0;
    }
    if (fd < 0) {
      if (errno == EINTR) continue;
      // Not writable: still tell a file that is not a regular one as such.
      const int err = errno;
      struct stat st {};
      if (::stat(p.constData(), &st) == 0)
        if (auto bad = checkRegular(st, path)) {
          setError(error, *bad);
          return false;
        }
      setError(error, errnoError(err, path));
      return false;
    }
    struct stat st {};
    // Taken before the lock: device and inode are compared once it is held, and the mode goes to
    // the replacement.
    if (::fstat(fd, &st) != 0) {
      setError(error, errnoError(errno, path));
      ::close(fd);
      return false;
    }
    if (auto bad = checkRegular(st, path)) {
      setError(error, *bad);
      ::close(fd);
      return false;
    }
    // Each pass gets the full `waitMs` anew. Closing the descriptor also releases the lock.
    if (!lockWithin(fd, waitMs)) {
      setError(error, fail(vb::kErrPermissionDenied, path, QStringLiteral("El archivo %1 está bloqueado por otro proceso")));
      ::close(fd);
      return false;
    }
    // The lock counts only while the name still leads to this file: another
    // writer may have replaced it while we waited.
    struct stat now {};
    if (::stat(p.constData(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    std::optional<QByteArray> content = readFd(fd, path, error);
    bool ok = false;
    if (content) {
      QString why;
      // Runs at most once per rewrite, because from here on the code reaches the return below and
      // never starts a new pass.
      const std::optional<QByteArray> updated = change(*content, !created, &why);
      if (!updated) {
        VbError e = vb::error(vb::kErrPathFileAccess, path);
        e.description = QStringLiteral("No se modificó el archivo %1: ").arg(path) + why;
        setError(error, e);
      } else if (!created && *updated == *content) {
        // Unchanged content is not written, so the file keeps its inode and modification time.
        ok = true;
      } else {
        ok = replaceContent(fd, st, path, *updated, error);
      }
    }
    // The empty file made above is removed when the change refuses or the write fails, while the
    // lock is still held.
    if (!ok && created) ::unlink(p.constData());
    ::close(fd);
    return ok;
  }
  setError(error, fail(vb::kErrDeviceIO, path, QStringLiteral("El archivo %1 cambia sin cesar; no se pudo modificar")));
  return false;
}

}  // namespace plat
