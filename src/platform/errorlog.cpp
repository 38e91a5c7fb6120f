/*
 * Appends bytes to a log file under an exclusive lock and rotates the file when the append would
 * pass the limit. Each attempt opens the path, checks the opened file, locks it and confirms that
 * the path still names it. After a rotation or a lost race the whole sequence starts again from
 * the open, up to twenty times. Failures reach the caller as a VbError with a Spanish description.
 */
#include "platform/errorlog.h"

#include "platform/vb.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

VbError logError(long number, const QString& path, const QString& what) {
  VbError e = vb::error(number, path);
  e.description = what;
  return e;
}

VbError fromErrno(int err, const QString& path) {
  if (err == ELOOP)
    return logError(vb::kErrPathFileAccess, path, QStringLiteral("El registro %1 es un enlace (se rechaza)").arg(path));
  if (err == ENOSPC || err == EDQUOT)
    return logError(vb::kErrDiskFull, path, QStringLiteral("Disco lleno: no se pudo escribir el registro %1").arg(path));
  if (err == EACCES || err == EPERM)
    return logError(vb::kErrPermissionDenied, path, QStringLiteral("Sin permiso sobre el registro %1").arg(path));
  return logError(
      vb::kErrDeviceIO, path,
      QStringLiteral("No se pudo escribir el registro %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err))));
}

// Callers may pass null when they only need the true or false result.
void setError(VbError* out, const VbError& e) {
  if (out) *out = e;
}

}  // namespace

QString rotatedErrorLog(const QString& path) { return path + QStringLiteral(".1"); }

bool appendErrorLog(const QString& path, const QByteArray& bytes, VbError* error, qint64 limit) {
  if (path.isEmpty()) {
    setError(error, logError(vb::kErrPathNotFound, path, QStringLiteral("No hay carpeta para el registro de errores")));
    return false;
  }
  const QByteArray p = QFile::encodeName(path);
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd;
    do {
      // O_NOFOLLOW turns a link in the last component into ELOOP, which fromErrno words as a
      // refusal. O_APPEND puts each write at the current end of the file, and O_NONBLOCK keeps the
      // open from waiting on a pipe without a reader.
      fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      setError(error, fromErrno(errno, path));
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      ::close(fd);
      setError(error, logError(vb::kErrPathFileAccess, path,
                               S_ISREG(st.st_mode)
                                   ? QStringLiteral("El registro %1 pertenece a otro usuario (se rechaza)").arg(path)
                                   : QStringLiteral("El registro %1 no es un archivo común (se rechaza)").arg(path)));
      return false;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another run may have rotated the log while we waited for the lock.
    struct stat now {};
    // The lock belongs to the opened file, not to its name. If the inode or device differs, that
    // file may now be the rotated one, and writing would add new lines to the old log.
    if (::lstat(p.constData(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
      ::close(fd);
      continue;
    }
    // The size is read again because other writers may have appended during the wait. With a limit
    // of 100 and 90 bytes present, 10 more fit but 11 rotate. An empty log accepts even an
    // oversized append, since rotating it would gain nothing.
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size + bytes.size() > limit) {
      const QByteArray old = QFile::encodeName(rotatedErrorLog(path));
      const bool rotated = ::rename(p.constData(), old.constData()) == 0;
      ::close(fd);
      if (rotated) continue;
      setError(error, fromErrno(errno, path));
      return false;
    }
    const char* d = bytes.constData();
    qsizetype rest = bytes.size();
    while (rest > 0) {
      const ssize_t n = ::write(fd, d, static_cast<size_t>(rest));
      if (n < 0) {
        if (errno == EINTR) continue;
        // Saved first because close may change errno.
        const int err = errno;
        ::close(fd);
        setError(error, fromErrno(err, path));
        return false;
      }
      d += n;
      rest -= n;
    }
    ::close(fd);
    return true;
  }
  setError(error, logError(vb::kErrDeviceIO, path, QStringLiteral("El registro %1 cambia sin cesar").arg(path)));
  return false;
}

}  // namespace plat
