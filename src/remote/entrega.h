#pragma once
// What the two web-service clients of the backup share: the endpoints and
// credentials of the file web service (KestArchivos) and of the central web
// application (KestCore), the percent-encoder of every query value and form
// field, and the last error text of the file web-service client.
//
// Each getter reads its configuration row on every call (nothing cached),
// trims it, and takes the installation's default when the row is missing or
// blank (ajustes.h names those settings; none is built in).

#include <QString>

namespace remote {

// "KESTARCHIVOS_URL": base URL of the file web service, one trailing "/"
// removed. Default: "http://" + host + ":8080", the internal host when the
// computer name in upper case equals Entrega/EquipoInterno, else the public
// one; empty when that host is not configured.
QString UrlArchivos();
// "KESTARCHIVOS_USER" / "KESTARCHIVOS_PASS": the login of the file service,
// by default Entrega/UsuarioPorDefecto and Entrega/PasswordPorDefecto.
QString UsuarioArchivos();
QString ClaveArchivos();
// "KESTCORE_URL": base URL of the central web application, one trailing "/"
// removed. Default: "https://" + Entrega/HostCore (empty when not configured).
QString UrlCore();
// "KESTCORE_BACKUP_APIKEY": the status service's API key, by default
// Entrega/ApiKeyCore.
QString ApiKeyCore();

// Whether a password or key may be sent to `url`: an https address (its
// certificate is checked), or plain http to this machine's loopback (an
// address literal of it, or "localhost"). Anything else would carry the
// secret in clear to whatever host a configuration row names.
bool DestinoDeSecretos(const QString& url);

// Percent-encoding of a text, one UTF-16 code unit at a time: unreserved
// ASCII ("0-9A-Za-z-._~") as it is, everything else as "%XX" of its UTF-8
// bytes (a surrogate half is encoded on its own as three bytes).
QString CodificarUrl(const QString& texto);

// The error text of the last failed step of the file web-service client.
QString UltimoErrorArchivos();
// Set by that client.
void FijarUltimoErrorArchivos(const QString& texto);

}  // namespace remote
