/*
 * Passes small text and computer-name requests on to the platform library, and appends
 * Windows-1252 text to a log file through a raw descriptor. The descriptor is the one piece of
 * state: -1 means closed, and writing then returns false.
 */
#include "session/utilidades.h"

#include "platform/marvik.h"
#include "platform/vb.h"

namespace session {

QString vbTrim(const QString& s) { return plat::vb::trim(s); }

QString vbRTrim(const QString& s) { return plat::vb::rtrim(s); }

QString largoFijo(const QString& s, int ancho) { return plat::gLibFunciones().LargoFijo(s, ancho); }

int contarPalabras(const QString& s) { return plat::gLibFunciones().ContarPalabras(s); }

QString nombrePC() { return plat::gLibSistema().NombrePC(); }

}  // namespace session

#include "platform/cp1252.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace session {

bool ArchivoAnexo::abrir(const QString& ruta) {
  cerrar();
  const QByteArray p = QFile::encodeName(ruta);
  do {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    fd_ = ::open(p.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

bool ArchivoAnexo::escribir(const QString& texto) {
  if (fd_ < 0) return false;
  const QByteArray b = plat::toCp1252(texto);
  const char* d = b.constData();
  qsizetype resto = b.size();
  while (resto > 0) {
    const ssize_t n = ::write(fd_, d, static_cast<size_t>(resto));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than asked, so the next one goes on from there.
    d += n;
    resto -= n;
  }
  return true;
}

void ArchivoAnexo::cerrar() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace session
