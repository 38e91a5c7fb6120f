/*
 * Converts the raw text of an FTP directory listing into entries, line by line. Each line is tried
 * as the Unix form and then as the DOS form, and one that fits neither is dropped without an
 * error. The caller supplies today's date, so the result does not depend on the clock. Checking
 * whether a name may become a local file is a separate step that the listing does not perform.
 */
#include "remote/ftplista.h"

#include "platform/cp1252.h"

#include <QRegularExpression>

namespace remote {
namespace {

// Month number from its English abbreviation in either case; 0 means unknown and makes LeerUnix
// refuse the line.
int Mes(const QString& m) {
  static const char* k[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  const QString l = m.toLower();
  for (int i = 0; i < 12; ++i)
    if (l == QLatin1String(k[i])) return i + 1;
  return 0;
}

// Writes to *e only after every check that can fail, so a refused line reaches LeerDos with the
// entry untouched. The pattern accepts an owner with or without a group, and takes one blank
// before the name so that further leading blanks stay part of it.
bool LeerUnix(const QString& linea, const QDate& hoy, EntradaLista* e) {
  // perms links owner group size month day (year|hh:mm) name
  static const QRegularExpression re(QStringLiteral(
      R"(^([-dlbcps])([-rwxsStT]{9})[+@.]?\s+\d+\s+(?:\S+\s+){1,2}?(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{4}|\d{1,2}:\d{2})\s(.*)$)"));
  const QRegularExpressionMatch m = re.match(linea);
  if (!m.hasMatch()) return false;
  const QChar tipo = m.captured(1).at(0);
  const QString permisos = m.captured(2);
  bool ok = false;
  const qint64 tamanio = m.captured(3).toLongLong(&ok);
  if (!ok) return false;
  const int mes = Mes(m.captured(4));
  const int dia = m.captured(5).toInt();
  if (mes == 0) return false;
  QString nombre = m.captured(7);
  if (tipo == QLatin1Char('l')) {
    // "www -> /srv/www" is listed as "www". The cut is made for links alone, since an ordinary
    // file may have " -> " in its name.
    const qsizetype flecha = nombre.indexOf(QStringLiteral(" -> "));
    if (flecha >= 0) nombre.truncate(flecha);
  }
  const QString yh = m.captured(6);
  QDate fecha;
  QTime hora(0, 0);
  if (yh.contains(QLatin1Char(':'))) {
    const QStringList hm = yh.split(QLatin1Char(':'));
    hora = QTime(hm[0].toInt(), hm[1].toInt());
    fecha = QDate(hoy.year(), mes, dia);
    // With today at 2024-01-10, "Dec 28 14:30" would fall in the future and becomes 2023-12-28.
    // One day ahead is tolerated, for a server whose date is already tomorrow's.
    if (fecha.isValid() && fecha > hoy.addDays(1)) fecha = QDate(hoy.year() - 1, mes, dia);
  } else {
    fecha = QDate(yh.toInt(), mes, dia);
  }
  e->nombre = nombre;
  e->tamanio = tamanio;
  e->modificado = QDateTime(fecha, hora.isValid() ? hora : QTime(0, 0));
  if (tipo == QLatin1Char('d')) {
    e->atributos = 0x10;
  } else {
    // Position 1 is the owner's write flag: "rw-r--r--" gives 0x80 and "r--r--r--" gives 0x01.
    e->atributos = permisos.at(1) == QLatin1Char('w') ? 0x80 : 0x01;
  }
  return true;
}

bool LeerDos(const QString& linea, EntradaLista* e) {
  static const QRegularExpression re(
      QStringLiteral(R"(^(\d{2})-(\d{2})-(\d{2,4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.*)$)"));
  const QRegularExpressionMatch m = re.match(linea);
  if (!m.hasMatch()) return false;
  int anio = m.captured(3).toInt();
  // Two-digit years turn at 70: "69" is 2069 and "70" is 1970.
  if (m.captured(3).size() == 2) anio += anio < 70 ? 2000 : 1900;
  int h = m.captured(4).toInt();
  const QString ampm = m.captured(6).toUpper();
  // "01:15PM" becomes 13:15, "12:30PM" stays, and "12:05AM" becomes 0:05. Without a suffix the
  // hour is taken as 24-hour time.
  if (ampm == QStringLiteral("PM") && h < 12) h += 12;
  if (ampm == QStringLiteral("AM") && h == 12) h = 0;
  e->modificado = QDateTime(QDate(anio, m.captured(1).toInt(), m.captured(2).toInt()), QTime(h, m.captured(5).toInt()));
  e->nombre = m.captured(8);
  if (m.captured(7) == QStringLiteral("<DIR>")) {
    e->atributos = 0x10;
    e->tamanio = 0;
  } else {
    bool ok = false;
    e->tamanio = m.captured(7).toLongLong(&ok);
    // A size too large for 64 bits rejects the line; the partly filled entry is discarded by the
    // caller.
    if (!ok) return false;
    e->atributos = 0x80;
  }
  return true;
}

}  // namespace

QList<EntradaLista> LeerListaFtp(const QByteArray& respuesta, const QDate& hoy) {
  QList<EntradaLista> lista;
  for (QByteArray crudo : respuesta.split('\n')) {
    if (crudo.endsWith('\r')) crudo.chop(1);
    if (crudo.isEmpty()) continue;
    // Read in the code page the client sends names in, byte for byte, so a
    // listed name goes back to the server as the bytes it came in.
    const QString linea = plat::fromCp1252(crudo);
    EntradaLista e;
    if (!LeerUnix(linea, hoy, &e) && !LeerDos(linea, &e)) continue;
    if (e.nombre.isEmpty() || e.nombre == QStringLiteral(".") || e.nombre == QStringLiteral("..")) continue;
    // Added to the other bits, so a folder named ".git" gets 0x12.
    if (e.nombre.startsWith(QLatin1Char('.'))) e.atributos |= 0x02;
    lista << e;
  }
  return lista;
}

// LeerListaFtp does not apply this test, so whoever turns a listed name into a local path must
// call it first.
bool NombreLocalSeguro(const QString& nombre) {
  if (nombre.isEmpty() || nombre == QStringLiteral(".") || nombre == QStringLiteral("..")) return false;
  for (const QChar c : nombre)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0) return false;
  return true;
}

}  // namespace remote
