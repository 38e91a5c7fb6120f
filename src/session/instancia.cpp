/*
 * Decides whether another copy runs by trying for an exclusive flock on a private file. The first
 * call to InstanciaPrevia does the work and stores its answer; later calls return the stored one
 * until LiberarInstancia resets it. The descriptor stays open in the static state, since closing
 * it would drop the lock.
 */
#include "session/instancia.h"

#include "platform/folders.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace session {
namespace {

struct EstadoInstancia {
  int fd = -1;
  std::optional<bool> previa;
};

EstadoInstancia& estado() {
  static EstadoInstancia e;
  return e;
}

void avisar(const QString& ruta, const QString& motivo) {
  std::fprintf(stderr, "ZQ_BACKUP: single-instance lock %s not used: %s\n", QFile::encodeName(ruta).constData(),
               motivo.toLocal8Bit().constData());
}

}  // namespace

QString RutaBloqueoInstancia() { return plat::instanceLockPath(); }

bool InstanciaPrevia(QString& nombreEjecutable) {
  if (!nombreEjecutable.contains(QStringLiteral(".exe"), Qt::CaseInsensitive)) nombreEjecutable += QStringLiteral(".exe");
  EstadoInstancia& e = estado();
  if (e.previa) return *e.previa;
  // Stored before the steps that can fail, so each early return below leaves "no other copy" as
  // the lasting answer.
  e.previa = false;
  const QString ruta = RutaBloqueoInstancia();
  if (ruta.isEmpty()) {
    avisar(ruta, QStringLiteral("no private temporary folder"));
    return false;
  }
  const QByteArray p = QFile::encodeName(ruta);
  // O_NOFOLLOW makes a link fail with ELOOP, O_NONBLOCK keeps a pipe from holding up the start,
  // and O_CLOEXEC keeps programs started later from inheriting the descriptor and with it the
  // lock.
  const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    avisar(ruta, errno == ELOOP ? QStringLiteral("it is a link") : QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    avisar(ruta,
           S_ISREG(st.st_mode) ? QStringLiteral("it belongs to another user") : QStringLiteral("it is not a regular file"));
    ::close(fd);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // The holder's pid, for the batch interpreter's taskkill (which checks
    // that this process holds the lock); only we can write the file.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    ::fchmod(fd, 0600);
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    e.fd = fd;
    return false;
  }
  // Saved first, because close may change errno.
  const int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) {
    e.previa = true;
    return true;
  }
  avisar(ruta, QString::fromLocal8Bit(std::strerror(err)));
  return false;
}

void LiberarInstancia() {
  EstadoInstancia& e = estado();
  // Closing the descriptor gives up the lock; the file itself stays.
  if (e.fd >= 0) ::close(e.fd);
  e.fd = -1;
  e.previa.reset();
}

}  // namespace session
