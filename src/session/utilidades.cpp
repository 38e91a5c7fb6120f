#include "session/utilidades.h"

#include <QLocale>
#include <QSysInfo>

#include <cmath>

namespace session {

QString vbTrim(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s.at(a) == QLatin1Char(' ')) ++a;
  while (b > a && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.mid(a, b - a);
}

QString vbRTrim(const QString& s) {
  qsizetype b = s.size();
  while (b > 0 && s.at(b - 1) == QLatin1Char(' ')) --b;
  return s.left(b);
}

QString largoFijo(const QString& s, int ancho) {
  if (ancho <= 0) return QString();
  if (s.size() >= ancho) return s.left(ancho);
  return s + QString(ancho - s.size(), QLatin1Char(' '));
}

int contarPalabras(const QString& s) {
  return static_cast<int>(s.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

QString nombrePC() {
  const QString host = QSysInfo::machineHostName();
  return host.section(QLatin1Char('.'), 0, 0).toUpper();
}

double valorNumerico(const QString& s) {
  // The leading number of the text ("," taken as a decimal point too).
  QString t = vbTrim(s);
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  qsizetype n = 0;
  if (n < t.size() && (t.at(n) == QLatin1Char('-') || t.at(n) == QLatin1Char('+'))) ++n;
  bool punto = false;
  while (n < t.size() && (t.at(n).isDigit() || (!punto && t.at(n) == QLatin1Char('.')))) {
    if (t.at(n) == QLatin1Char('.')) punto = true;
    ++n;
  }
  bool ok = false;
  const double v = t.left(n).toDouble(&ok);
  return ok ? v : 0.0;
}

QString textoMoneda(double v) {
  const double redondeado = std::nearbyint(v * 10000.0) / 10000.0;
  QString t = QLocale::c().toString(redondeado, 'f', 4);
  while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.')))) {
    const bool punto = t.endsWith(QLatin1Char('.'));
    t.chop(1);
    if (punto) break;
  }
  if (t == QStringLiteral("-0")) t = QStringLiteral("0");
  return t;
}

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
