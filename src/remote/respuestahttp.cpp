/*
 * Parses web answers by hand in three functions that share no state and keep none between calls.
 * Each works on the whole text it is given and reports bad input through its result, either false
 * or an empty text, or by skipping the offending line.
 */
#include "remote/respuestahttp.h"

#include <QList>

#include <algorithm>

namespace remote {

bool LeerLineaEstado(const QByteArray& linea, int* estado, QString* texto) {
  if (!linea.startsWith("HTTP/")) return false;
  qsizetype i = 5;
  // Moves i past a run of digits and is false when there was none, so "HTTP/.1" is refused.
  auto digitos = [&] {
    const qsizetype desde = i;
    while (i < linea.size() && linea[i] >= '0' && linea[i] <= '9') ++i;
    return i > desde;
  };
  if (!digitos()) return false;
  // The minor version is optional: "HTTP/2 200" passes like "HTTP/1.1 200 OK".
  if (i < linea.size() && linea[i] == '.') {
    ++i;
    if (!digitos()) return false;
  }
  if (i >= linea.size() || linea[i] != ' ') return false;
  ++i;
  // Guards the three reads of linea[i + k] below.
  if (i + 3 > linea.size()) return false;
  int codigo = 0;
  for (int k = 0; k < 3; ++k) {
    const char c = linea[i + k];
    if (c < '0' || c > '9') return false;
    codigo = codigo * 10 + (c - '0');
  }
  i += 3;
  // A fourth digit is refused ("HTTP/1.1 2000"), while a line ending right after the code passes
  // with an empty reason.
  if (i < linea.size() && linea[i] != ' ' && linea[i] != '\r' && linea[i] != '\n') return false;
  // The reason runs to the end of the line.
  QByteArray resto = linea.mid(i);
  const qsizetype fin = resto.indexOf('\n');
  if (fin >= 0) resto.truncate(fin);
  const qsizetype cr = resto.indexOf('\r');
  if (cr >= 0) resto.truncate(cr);
  // Written only once the whole line has passed, so a false result leaves the caller's values
  // alone; either pointer may be null.
  if (estado) *estado = codigo;
  if (texto) *texto = QString::fromLatin1(resto).trimmed();
  return true;
}

QString AcumularCookies(const QByteArray& cabeceras, const QString& acumuladas) {
  QString resultado = acumuladas;
  for (const QByteArray& crudo : cabeceras.split('\n')) {
    QString linea = QString::fromLatin1(crudo).trimmed();
    if (linea.left(11).toLower() != QStringLiteral("set-cookie:")) continue;
    QString par = linea.mid(11).trimmed();
    const qsizetype pc = par.indexOf(QLatin1Char(';'));
    if (pc >= 0) par.truncate(pc);
    par = par.trimmed();
    if (par.isEmpty()) continue;
    // A pair with a control character would break the Cookie header it goes back in.
    if (std::any_of(par.begin(), par.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; })) continue;
    // With "a=1" accumulated, "Set-Cookie: b=2; Path=/" gives "a=1; b=2"; a repeated name is
    // simply added again.
    if (!resultado.isEmpty()) resultado += QStringLiteral("; ");
    resultado += par;
  }
  return resultado;
}

QString ExtraerTokenAntifalsificacion(const QString& pagina) {
  static const QString kMarca = QStringLiteral("__RequestVerificationToken\" value=\"");
  const qsizetype i = pagina.indexOf(kMarca);
  if (i < 0) return {};
  const qsizetype desde = i + kMarca.size();
  const qsizetype fin = pagina.indexOf(QLatin1Char('"'), desde);
  if (fin < 0) return {};
  const QString token = pagina.mid(desde, fin - desde);
  for (const QChar c : token)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return {};
  return token;
}

}  // namespace remote
