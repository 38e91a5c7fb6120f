#include "session/fileutil.h"
#include "platform/fdio.h"

#include "session/builders.h"
#include "platform/clock.h"
#include "session/conexionsql.h"
#include "session/servicios.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace session {
namespace {

// Opens for reading without waiting on a pipe or device; true for a regular
// file that could be opened.
bool abrible(const QString& ruta) {
  if (ruta.isEmpty()) return false;
  const QByteArray p = QFile::encodeName(ruta);
  int fd;
  do fd = ::open(p.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return ok;
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Copies exactly `largo` bytes: in the kernel where the file systems allow,
// else through a large buffer.
bool copiarContenido(int origen, int destino, off_t largo) {
  off_t copiados = 0;
  bool enNucleo = true;
  while (enNucleo && copiados < largo) {
    const ssize_t n = ::copy_file_range(origen, nullptr, destino, nullptr, static_cast<size_t>(largo - copiados), 0);
    if (n > 0) {
      copiados += n;
      continue;
    }
    if (n == 0) return false;  // the source shrank meanwhile
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM) {
      if (copiados != 0) return false;
      enNucleo = false;
      break;
    }
    return false;
  }
  if (copiados == largo) return true;
  constexpr size_t kBloque = 4u << 20;
  std::unique_ptr<char[]> buffer(new char[kBloque]);
  while (copiados < largo) {
    const ssize_t n = ::read(origen, buffer.get(), static_cast<size_t>(std::min<off_t>(largo - copiados, kBloque)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    if (!plat::writeAll(destino, buffer.get(), n)) return false;
    copiados += n;
  }
  return true;
}

}  // namespace

bool ExisteArchivo(const QString& RutaArchivo) {
  QString ruta = RutaArchivo;
  ruta.remove(QLatin1Char('"'));
  return abrible(ruta);
}

bool ArchivoAccesible(const QString& RutaArchivo) { return abrible(RutaArchivo); }

bool CopiarArchivo(const QString& ArchivoOrigen, const QString& ArchivoDestino) {
  if (!ExisteArchivo(ArchivoOrigen)) return false;
  QString origenRuta = ArchivoOrigen;
  origenRuta.remove(QLatin1Char('"'));
  Descriptor origen;
  origen.fd = ::open(QFile::encodeName(origenRuta).constData(), O_RDONLY | O_CLOEXEC);
  if (origen.fd < 0) return false;
  struct stat st {};
  if (::fstat(origen.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  ::posix_fadvise(origen.fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  // The new file gets the permissions an existing destination had, else
  // those of a newly created file.
  const QByteArray destino = QFile::encodeName(ArchivoDestino);
  mode_t modo;
  struct stat previo {};
  if (::stat(destino.constData(), &previo) == 0) {
    if (S_ISDIR(previo.st_mode)) return false;
    modo = previo.st_mode & 07777;
  } else {
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    modo = 0666 & ~mascara;
  }

  QByteArray temporal = destino + ".XXXXXX";
  Descriptor nuevo;
  nuevo.fd = ::mkostemp(temporal.data(), O_CLOEXEC);
  if (nuevo.fd < 0) return false;
  bool ok = copiarContenido(origen.fd, nuevo.fd, st.st_size) && ::fchmod(nuevo.fd, modo) == 0;
  if (ok) {
    ok = ::close(nuevo.fd) == 0;
    nuevo.fd = -1;
  }
  // The old destination goes first: replacing a file by rename makes some
  // file systems write the new data out at once (ext4's auto_da_alloc), which
  // triples the time of a large copy. The copy is complete at this point, so
  // a failure can no longer leave a partial file.
  if (ok && ::unlink(destino.constData()) != 0 && errno != ENOENT) ok = false;
  if (ok) ok = ::rename(temporal.constData(), destino.constData()) == 0;
  if (!ok) ::unlink(temporal.constData());
  return ok;
}

QDateTime FechaServidor() {
  const std::optional<QVariant> v = conexionPrincipal().primerValor(QStringLiteral("select  getDate() as fecha"));
  if (v && v->isValid() && !v->isNull()) {
    QDateTime m = v->toDateTime();
    if (m.isValid()) {
      const QTime t = m.time();
      m.setTime(QTime(t.hour(), t.minute(), t.second()));
      return m;
    }
  }
  if (servicios().UtilizarFechaDia()) {
    const QDateTime f = LeerFechaRegional(servicios().Cfg(QStringLiteral("FECHAOPERHASTA")));
    if (f.isValid()) return f;
  }
  return plat::now();
}

}  // namespace session
