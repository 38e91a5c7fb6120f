#pragma once
// Where remote delivery reads its settings.
//
// Two sources: the configuration rows of the statistics database (CfgQX:
// KESTARCHIVOS_*, KESTCORE_*, FTP_*), read on every call through the
// Configuracion interface so tests can give their own rows; and the
// installation settings file ZQ_BACKUP.ini (group "Entrega"), which holds the
// hosts and the default credentials. Nothing of the kind is built into the
// program: a setting left empty stays empty, and the request that needs it
// fails with a clear error. Passwords and the API key are stored encoded
// (the password encoding of the utility library).
//
// Settings of ZQ_BACKUP.ini:
//   Entrega/HostArchivosPublico   host of the file web service
//   Entrega/HostArchivosInterno   host of the file web service inside the maker's network
//   Entrega/EquipoInterno         computer name (upper case) that uses the internal host
//   Entrega/HostCore              host of the central web application (https)
//   Entrega/UsuarioPorDefecto     default user of the file service and of FTP
//   Entrega/PasswordPorDefecto    its password, encoded
//   Entrega/ApiKeyCore            default API key of the status service, encoded
//   Entrega/HostFTP               the maker's FTP host (FTP fallback of uploads)
//   Entrega/FTPRespaldo           a second FTP host tried when a connection fails
//   Entrega/FTPRespaldoPara       the FTP host for which that second host stands in;
//                                 the second host is tried (and receives the
//                                 credentials) only for that host

#include "platform/servicio.h"

#include <QString>

namespace remote {

// The configuration rows (statistics copy).
class Configuracion {
 public:
  virtual ~Configuracion() = default;
  // VALOR of the key as CfgQX gives it: one blank when the row is missing.
  virtual QString CfgQX(const QString& clave) = 0;
};

QString LeerCfgQX(const QString& clave);

// Installation settings (group "Entrega").
QString AjusteEntrega(const QString& nombre);
// An encoded installation setting, decoded; empty when missing or not
// decodable. One that cannot be decoded is named, with the reason, in
// QXERR.LOG and on stderr. Callers send no request with an empty secret.
QString SecretoEntrega(const QString& nombre);

}  // namespace remote
