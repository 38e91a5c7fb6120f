// The parts of an HTTP answer the web-service clients read: the status line,
// the Set-Cookie lines and the anti-forgery token. Any bytes give a clear
// result without a crash; a token never holds a character that would break
// the header it travels in, and the cookie text never holds a line break.
#include "remote/respuestahttp.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  int estado = -1;
  QString texto;
  if (remote::LeerLineaEstado(bytes, &estado, &texto)) {
    if (estado < 0 || estado > 999) abort();
    if (texto.contains(QLatin1Char('\n')) || texto.contains(QLatin1Char('\r'))) abort();
  }
  const QString cookies = remote::AcumularCookies(bytes, QString());
  if (cookies.contains(QLatin1Char('\n')) || cookies.contains(QLatin1Char('\r'))) abort();
  const QString token = remote::ExtraerTokenAntifalsificacion(QString::fromUtf8(bytes));
  for (const QChar c : token)
    if (c.unicode() < 0x20 || c == QLatin1Char('"')) abort();
  return 0;
}
