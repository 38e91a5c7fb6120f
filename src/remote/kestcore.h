#pragma once
// The web-module opener: takes a direct link to a module of the central web
// application ("msedge --app=<origin>/<module>?...directo=1"), asks the
// application for a one-time ticket with the session's credentials, and opens
// "<origin>/vb6/consume?t=<ticket>" in the browser's application window. It
// also asks for and stores the id under which this database is registered
// centrally ("KESTCORE_IDBASE"), which the application needs for tickets.
//
// The ticket request carries SQL and application passwords: it goes only to
// an https origin (certificate verified) or to this machine's loopback
// address, and redirects are never followed.
//
// Installation settings: "Entrega/HostCentral" (the central host; a link
// whose origin contains it is on the central host) and
// "Entrega/ContactoSoporte" (the support number quoted in the messages).

#include <QString>

namespace remote {

bool AbrirKestCoreDirecto(const QString& link, bool mostrarErrores);
bool PedirIdBaseCore(QString& idBase);
bool EsServidorCentral(const QString& url);
bool AbrirModuloCore(const QString& serverBaseUrl, const QString& modulo, const QString& servidor, const QString& baseDatos,
                     const QString& usuarioSql, const QString& passwordSql, const QString& usuarioSistema,
                     const QString& passwordSistema, const QString& nombreSesion, const QString& idBaseCentral,
                     bool& faltaIdBase, QString& mensaje);
QString SolicitarTicketCore(const QString& serverBaseUrl, const QString& modulo, const QString& servidor,
                            const QString& baseDatos, const QString& usuarioSql, const QString& passwordSql,
                            const QString& usuarioSistema, const QString& passwordSistema, const QString& nombreSesion,
                            const QString& idBaseCentral, bool& faltaIdBase, QString& mensaje);
QString MensajeErrorTicket(int estado, const QString& urlLlamada, const QString& serverBaseUrl, const QString& modulo,
                           const QString& servidor, const QString& baseDatos, const QString& usuarioSistema,
                           const QString& respuesta);
// Starts the browser with "--app=" and the address; above 32 means started.
qint64 AbrirEdgeApp(const QString& url);
QString CodificarUrlCore(const QString& texto);
QString ExtraerArgumentoApp(const QString& comando);
QString OrigenUrl(const QString& url);
QString RutaUrl(const QString& url);

}  // namespace remote
