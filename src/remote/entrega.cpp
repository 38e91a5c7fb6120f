/*
 * Turns configuration rows and installation settings into the addresses and credentials that
 * requests to the two web services use. A row wins when it holds something besides blanks;
 * otherwise the installation value takes its place, and an address that cannot be built comes back
 * empty. DestinoDeSecretos judges an address before a secret goes to it, and CodificarUrl makes
 * text fit for a query or form. One process-wide error text is shared through a setter and a
 * getter.
 */
#include "remote/entrega.h"

#include "platform/marvik.h"
#include "remote/ajustes.h"

#include <QRegularExpression>
#include <QUrl>

namespace remote {
namespace {

// Reading this text does not clear it; it stays until the next FijarUltimoErrorArchivos.
QString gUltimoErrorArchivos;

// Trimmed value of the row, or the default when it is blank or missing.
QString ValorODefecto(const QString& clave, const QString& porDefecto) {
  const QString v = LeerCfgQX(clave).trimmed();
  return v.isEmpty() ? porDefecto : v;
}

QString SinUnaBarraFinal(QString url) {
  if (url.endsWith(QLatin1Char('/'))) url.chop(1);
  return url;
}

QString UrlArchivosPorDefecto() {
  const QString equipo = AjusteEntrega(QStringLiteral("EquipoInterno"));
  // The setting is compared as it stands with the upper-cased computer name. An empty setting
  // selects the public host without asking for the name.
  const bool interno = !equipo.isEmpty() && plat::gLibSistema().NombrePC().toUpper() == equipo;
  const QString host = AjusteEntrega(interno ? QStringLiteral("HostArchivosInterno")
                                             : QStringLiteral("HostArchivosPublico"));
  if (host.isEmpty()) return {};
  return QStringLiteral("http://") + host + QStringLiteral(":8080");
}

}  // namespace

QString UrlArchivos() {
  QString v = LeerCfgQX(QStringLiteral("KESTARCHIVOS_URL")).trimmed();
  if (v.isEmpty()) v = UrlArchivosPorDefecto();
  return SinUnaBarraFinal(v);
}

QString UsuarioArchivos() {
  return ValorODefecto(QStringLiteral("KESTARCHIVOS_USER"), AjusteEntrega(QStringLiteral("UsuarioPorDefecto")));
}

QString ClaveArchivos() {
  return ValorODefecto(QStringLiteral("KESTARCHIVOS_PASS"), SecretoEntrega(QStringLiteral("PasswordPorDefecto")));
}

QString UrlCore() {
  QString v = LeerCfgQX(QStringLiteral("KESTCORE_URL")).trimmed();
  if (v.isEmpty()) {
    const QString host = AjusteEntrega(QStringLiteral("HostCore"));
    if (!host.isEmpty()) v = QStringLiteral("https://") + host;
  }
  return SinUnaBarraFinal(v);
}

QString ApiKeyCore() {
  return ValorODefecto(QStringLiteral("KESTCORE_BACKUP_APIKEY"), SecretoEntrega(QStringLiteral("ApiKeyCore")));
}

bool DestinoDeSecretos(const QString& url) {
  const QUrl u(url);
  if (!u.isValid()) return false;
  const QString esquema = u.scheme().toLower();
  if (esquema == u"https") return !u.host().isEmpty();
  if (esquema != u"http") return false;
  // Loopback is an address literal of this machine or the name
  // "localhost"; a name that only starts like one ("127.x.example") is any
  // host at all.
  const QString host = u.host().toLower();
  if (host == u"localhost" || host == u"::1") return true;
  static const QRegularExpression ipv4(QStringLiteral("^127\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
  const QRegularExpressionMatch m = ipv4.match(host);
  if (!m.hasMatch()) return false;
  for (int i = 1; i <= 3; ++i)
    if (m.captured(i).toInt() > 255) return false;
  return true;
}

QString CodificarUrl(const QString& texto) {
  static const char kHex[] = "0123456789ABCDEF";
  QString out;
  out.reserve(texto.size() * 3);
  auto byte = [&](unsigned b) {
    out += QLatin1Char('%');
    out += QLatin1Char(kHex[(b >> 4) & 0xF]);
    out += QLatin1Char(kHex[b & 0xF]);
  };
  for (const QChar c : texto) {
    const unsigned u = c.unicode();
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-' || u == '.' || u == '_' ||
        u == '~') {
      out += c;
    } else if (u == ' ') {
      out += QStringLiteral("%20");
    } else if (u < 128) {
      byte(u);
    } else if (u < 2048) {
      // Two-byte UTF-8: U+00F1 is 241, giving 192 + 3 = C3 and 128 + 49 = B1, so "%C3%B1".
      byte(192 + u / 64);
      byte(128 + (u & 63));
    } else {
      // Three-byte UTF-8: U+20AC gives E2, 82 and AC, so "%E2%82%AC".
      byte(224 + u / 4096);
      byte(128 + ((u >> 6) & 63));
      byte(128 + (u & 63));
    }
  }
  return out;
}

QString UltimoErrorArchivos() { return gUltimoErrorArchivos; }
void FijarUltimoErrorArchivos(const QString& texto) { gUltimoErrorArchivos = texto; }

}  // namespace remote
