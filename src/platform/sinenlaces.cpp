#include "platform/sinenlaces.h"

#include "platform/fdio.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

QByteArray nativo(const QString& ruta) { return QFile::encodeName(ruta); }

QString modoTexto(mode_t m) { return QStringLiteral("%1").arg(m & 07777, 4, 8, QLatin1Char('0')); }

// Why the folder at `ruta` (already lstat'ed into `st`) is not trusted;
// `propia`: the run's own folder (no sticky exception).
std::optional<QString> problemaDe(const QString& ruta, const struct stat& st, bool propia, uid_t cuenta) {
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("la carpeta %1 no es una carpeta").arg(ruta);
  if (st.st_uid != cuenta && st.st_uid != 0)
    return QStringLiteral("la carpeta %1 pertenece a otra cuenta (uid %2)").arg(ruta).arg(st.st_uid);
  const bool abiertaAOtros = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool fijaDeRoot = st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
  if (abiertaAOtros && (propia || !fijaDeRoot))
    return QStringLiteral("otras cuentas pueden escribir en la carpeta %1 (permisos %2)").arg(ruta, modoTexto(st.st_mode));
  return std::nullopt;
}

// The folder above `ruta` ("/" for a folder at the top); empty for "/".
QString arriba(const QString& ruta) {
  if (ruta == QLatin1String("/")) return QString();
  const qsizetype i = ruta.lastIndexOf(u'/');
  return i <= 0 ? QStringLiteral("/") : ruta.left(i);
}

QString sinBarraFinal(QString r) {
  while (r.size() > 1 && r.endsWith(u'/')) r.chop(1);
  return r;
}

// The chain from `real` (a real path, no links) up to "/": the first
// problem. `propias`: how many folders from the bottom are the run's own.
std::optional<QString> problemaCadena(const QString& real, int propias, uid_t cuenta) {
  int nivel = 0;
  for (QString r = real; !r.isEmpty(); r = arriba(r), ++nivel) {
    struct stat st {};
    if (::lstat(nativo(r).constData(), &st) != 0)
      return QStringLiteral("no se puede leer la carpeta %1 (%2)").arg(r, QString::fromLocal8Bit(std::strerror(errno)));
    if (auto p = problemaDe(r, st, nivel < propias, cuenta)) return p;
  }
  return std::nullopt;
}

std::optional<QString> realDe(const QString& ruta, QString* real) {
  char buf[PATH_MAX];
  if (!::realpath(nativo(ruta).constData(), buf))
    return QStringLiteral("no se puede resolver la carpeta %1 (%2)").arg(ruta, QString::fromLocal8Bit(std::strerror(errno)));
  *real = QFile::decodeName(buf);
  return std::nullopt;
}

std::optional<QString> comprobar(const QString& carpeta, uid_t cuenta, QString* real) {
  if (!carpeta.startsWith(u'/'))
    return QStringLiteral("la carpeta %1 no es una ruta absoluta (se requiere una ruta completa)").arg(carpeta);
  struct stat st {};
  if (::lstat(nativo(carpeta).constData(), &st) != 0)
    return QStringLiteral("la carpeta %1 no existe").arg(carpeta);
  if (S_ISLNK(st.st_mode)) return QStringLiteral("la carpeta %1 es un enlace").arg(carpeta);
  if (auto p = realDe(carpeta, real)) return p;
  if (*real == QLatin1String("/")) return QStringLiteral("la carpeta %1 es la raiz del sistema").arg(carpeta);
  return problemaCadena(*real, 1, cuenta);
}

}  // namespace

std::optional<QString> ProblemaCarpetaConfiable(const QString& carpeta, uid_t cuenta) {
  QString real;
  return comprobar(sinBarraFinal(carpeta), cuenta, &real);
}

CarpetaConfiable PrepararCarpetaConfiable(const QString& carpeta) { return PrepararCarpetaConfiable(carpeta, ::geteuid()); }

CarpetaConfiable PrepararCarpetaConfiable(const QString& carpetaDada, uid_t cuenta) {
  CarpetaConfiable r;
  const QString carpeta = sinBarraFinal(carpetaDada);
  if (!carpeta.startsWith(u'/')) {
    r.problema = QStringLiteral("la carpeta %1 no es una ruta absoluta (se requiere una ruta completa)").arg(carpeta);
    return r;
  }
  // What is missing is made only below folders that are trusted already,
  // each one 0700 (mkdir ignores the umask's looser bits, never a tighter
  // mode than asked: 0700 is exact).
  QStringList faltan;
  QString existente = carpeta;
  struct stat st {};
  while (!existente.isEmpty() && ::lstat(nativo(existente).constData(), &st) != 0 && errno == ENOENT) {
    faltan.prepend(existente);
    existente = arriba(existente);
  }
  if (!faltan.isEmpty()) {
    QString real;
    if (auto p = realDe(existente, &real)) {
      r.problema = p;
      return r;
    }
    if (auto p = problemaCadena(real, 0, cuenta)) {
      r.problema = p;
      return r;
    }
    for (const QString& f : faltan) {
      if (::mkdir(nativo(f).constData(), 0700) != 0 && errno != EEXIST) {
        r.problema = QStringLiteral("no se puede crear la carpeta %1 (%2)").arg(f, QString::fromLocal8Bit(std::strerror(errno)));
        return r;
      }
    }
  }
  QString real;
  if (auto p = comprobar(carpeta, cuenta, &real)) {
    r.problema = p;
    return r;
  }
  // A folder right under "/" (/srv, /home) is the system's layout, never
  // tightened for a backup.
  if (arriba(real) != QLatin1String("/") && ::lstat(nativo(real).constData(), &st) == 0 && st.st_uid == cuenta &&
      (st.st_mode & 077) != 0) {
    if (::chmod(nativo(real).constData(), 0700) == 0) r.ajustadas << real;
  }
  r.ruta = real;
  return r;
}

bool EsEnlace(const QString& ruta) {
  struct stat st {};
  return ::lstat(nativo(ruta).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

int abrir(const QString& ruta, bool anadir, int modo, QString* por, bool tambienLeer) {
  auto falla = [&](const QString& texto) {
    if (por) *por = texto;
    return -1;
  };
  const mode_t creacion = modo >= 0 ? mode_t(modo) : 0666;
  const int fd = ::open(nativo(ruta).constData(),
                        (tambienLeer ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (anadir ? O_APPEND : 0),
                        creacion);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP || EsEnlace(ruta)) return falla(ruta + QStringLiteral(" es un enlace (no se escribe a traves de el)"));
    return falla(ruta + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e)));
  }
  struct stat st {};
  QString problema;
  if (::fstat(fd, &st) != 0) problema = QString::fromLocal8Bit(std::strerror(errno));
  else if (S_ISCHR(st.st_mode)) {  // a device (/dev/null) is written as it is
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  else if (!S_ISREG(st.st_mode)) problema = QStringLiteral("no es un archivo comun");
  else if (st.st_nlink != 1) problema = QStringLiteral("tiene otros nombres (enlaces duros)");
  // The mode first: a file whose mode cannot be set is refused before
  // anything of it is cut.
  else if (modo >= 0 && (st.st_mode & 07777) != mode_t(modo) && ::fchmod(fd, mode_t(modo)) != 0)
    problema = QString::fromLocal8Bit(std::strerror(errno));
  else if (!anadir && ::ftruncate(fd, 0) != 0) problema = QString::fromLocal8Bit(std::strerror(errno));
  if (!problema.isEmpty()) {
    ::close(fd);
    return falla(ruta + QStringLiteral(": ") + problema + QStringLiteral(" (se rechaza)"));
  }
  // Opened without blocking (a FIFO under the name is never waited on);
  // writes to a regular file block as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

int AbrirParaEscribirSinEnlaces(const QString& ruta, bool anadir, int modo, QString* por) {
  return abrir(ruta, anadir, modo, por, false);
}

bool EscribirSinEnlaces(const QString& ruta, const QByteArray& bytes, QString* por, int* abierto) {
  // Open for reading too when it is handed on: the reader takes it from
  // its start.
  const int fd = abrir(ruta, false, 0600, por, abierto != nullptr);
  if (fd < 0) return false;
  // A device (/dev/null) has nothing to flush: fsync refuses it with EINVAL.
  const auto aDisco = [fd] {
    if (::fsync(fd) == 0) return true;
    const int e = errno;
    struct stat st {};
    const bool dispositivo = e == EINVAL && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
    errno = e;
    return dispositivo;
  };
  if (!writeAll(fd, bytes.constData(), bytes.size()) || !aDisco()) {
    if (por) *por = ruta + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return false;
  }
  if (abierto) {
    ::lseek(fd, 0, SEEK_SET);
    *abierto = fd;
  } else {
    ::close(fd);
  }
  return true;
}

bool BorrarArchivoComun(const QString& ruta) {
  struct stat st {};
  const QByteArray n = nativo(ruta);
  if (::lstat(n.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::unlink(n.constData()) == 0;
}

}  // namespace plat
