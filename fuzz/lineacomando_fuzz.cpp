// The session parameter string comes from a command line or a shortcut: any
// text parses without a crash, and a password stored in it reads back.
#include "session/lineacomando.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString linea = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const session::ParametrosSesion p = session::ParsearLineaComando(linea);
  (void)session::ObtieneIP(p.servidor);
  (void)session::LineaComandoDelPrograma(linea.split(QLatin1Char(' ')));
  // A password without ";" (and without the blanks at its edges and the
  // leading "=" that the reader drops) comes back intact behind its key.
  QString clave = linea.left(64);
  clave.remove(QLatin1Char(';'));
  const bool entera = !clave.startsWith(QLatin1Char(' ')) && !clave.endsWith(QLatin1Char(' ')) &&
                      !clave.startsWith(QLatin1Char('='));
  const QString armada = QStringLiteral("@Server=S; @Password=") + clave + QStringLiteral("; kest@");
  if (entera && session::ValorClavePassword(armada, QStringLiteral("@Password")) != clave) abort();
  return 0;
}
