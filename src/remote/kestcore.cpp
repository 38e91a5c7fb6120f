/*
 * Opens a module of a web application from a direct link, by trading the session's credentials for
 * a ticket and handing the ticket's address to the browser. AbrirKestCoreDirecto splits the link
 * into origin and module, finds the base id and calls AbrirModuloCore, which checks its input,
 * gets the ticket from SolicitarTicketCore and starts the browser. Failures travel back as text in
 * `mensaje`, and an HTTP 428 also as `faltaIdBase`, which makes the outer loop ask for the id and
 * try again once. PedirIdBaseCore shows its own messages, so its callers add none when it returns
 * false.
 */
#include "remote/kestcore.h"

#include <QRegularExpression>
#include <QUrl>

#include "data/db_dll.h"
#include "data/session_state.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "remote/entrega.h"
#include "remote/http.h"
#include "remote/lanzador.h"
#include "session/cfg.h"
#include "platform/programa.h"

namespace remote {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTitulo = QStringLiteral("KestCore");

QString ajuste(const char* clave) { return plat::ValorInstalacion(QString::fromLatin1(clave)).toString().trimmed(); }

QString contactoSoporte() { return ajuste("Entrega/ContactoSoporte"); }

bool enBlanco(const QString& s) { return s.trimmed().isEmpty(); }

// Gives the advice line for an HTTP status. Codes without their own case split into server
// failures (503, for instance) and a general hint (302, for instance). The 428 named here is the
// same status that SolicitarTicketCore reports through faltaIdBase.
QString pista(int estado) {
  switch (estado) {
    case 400:
      return QStringLiteral(
          "La solicitud llego a KestCore, pero algun dato enviado no es valido. Revisar nombres de campos y modulo.");
    case 401:
    case 403:
      return QStringLiteral(
          "KestCore rechazo las credenciales o permisos. Revisar usuario/clave del sistema y credenciales SQL.");
    case 404:
      return QStringLiteral(
          "No existe el endpoint en esa URL. Revisar serverBaseUrl, puerto y que KestCore tenga publicado POST /api/vb6/auth-ticket.");
    case 405:
      return QStringLiteral("El endpoint existe, pero no acepta POST. Revisar la ruta /api/vb6/auth-ticket en KestCore.");
    case 428:
      return QStringLiteral("Falta configurar Cfg(\"KESTCORE_IDBASE\") en este equipo (Id de la base en KEST_CENTRAL).");
    default:
      if (estado >= 500 && estado <= 599)
        return QStringLiteral("KestCore recibio la solicitud pero fallo del lado servidor. Revisar logs de KestCore.");
      return QStringLiteral("Revisar respuesta HTTP y logs de KestCore.");
  }
}

// Joins program, system user and computer with bars, as in "PROGRAM|USER|PC".
QString nombreSesion() {
  return plat::NombrePrograma() + u'|' + data::gSesion().gUsuarioSistema + u'|' + plat::Sistema().NombrePC();
}

}  // namespace

QString CodificarUrlCore(const QString& texto) { return CodificarUrl(texto); }

QString ExtraerArgumentoApp(const QString& comando) {
  const qsizetype i = comando.indexOf(QLatin1String("--app="), 0, Qt::CaseInsensitive);
  if (i < 0) return {};
  QString resto = comando.mid(i + 6).trimmed();
  if (resto.isEmpty()) return {};
  // A bare value ends at the first blank, a quoted one at the same kind of quotation mark it began
  // with. If that end is missing, the rest of the line is taken.
  QChar fin = QLatin1Char(' ');
  if (resto.front() == u'"' || resto.front() == u'\'') {
    fin = resto.front();
    resto.remove(0, 1);
  }
  const qsizetype j = resto.indexOf(fin);
  if (j >= 0) resto.truncate(j);
  return resto.trimmed();
}

QString OrigenUrl(const QString& url) {
  const qsizetype i = url.indexOf(QLatin1String("://"), 0, Qt::CaseInsensitive);
  if (i < 0) return {};
  const qsizetype barra = url.indexOf(QLatin1Char('/'), i + 3);
  return barra >= 0 ? url.left(barra) : url;
}

QString RutaUrl(const QString& url) {
  const QString origen = OrigenUrl(url);
  if (origen.isEmpty()) return {};
  QString r = url.mid(origen.size());
  if (r.startsWith(QLatin1Char('/'))) r.remove(0, 1);
  if (const qsizetype q = r.indexOf(QLatin1Char('?')); q >= 0) r.truncate(q);
  if (const qsizetype h = r.indexOf(QLatin1Char('#')); h >= 0) r.truncate(h);
  return r.trimmed();
}

bool EsServidorCentral(const QString& url) {
  const QString central = ajuste("Entrega/HostCentral");
  // An unset host is no host: it must not match every address.
  return !central.isEmpty() && url.contains(central, Qt::CaseInsensitive);
}

// Builds the text shown for an HTTP answer outside 200 to 299. It takes the server, base and user
// for the report but no password, and must stay so because the text ends up in a message box.
QString MensajeErrorTicket(int estado, const QString& urlLlamada, const QString& serverBaseUrl, const QString& modulo,
                           const QString& servidor, const QString& baseDatos, const QString& usuarioSistema,
                           const QString& respuesta) {
  QStringList l;
  l << QStringLiteral("No se pudo obtener el ticket de KestCore.") << QString()
    << QStringLiteral("HTTP: ") + QString::number(estado) << QStringLiteral("URL llamada: ") + urlLlamada
    << QStringLiteral("URL base: ") + serverBaseUrl << QStringLiteral("Modulo: ") + modulo
    << QStringLiteral("Servidor/Base SQL: ") + servidor + QStringLiteral(" / ") + baseDatos
    << QStringLiteral("Usuario sistema: ") + usuarioSistema << QString() << QStringLiteral("Pista: ") + pista(estado);
  if (!enBlanco(respuesta)) l << QString() << QStringLiteral("Respuesta KestCore:") << respuesta;
  return l.join(kCrLf);
}

// Returns the ticket, or an empty text on failure. `mensaje` is filled when the request fails or
// the status is not 2xx, but a 2xx answer with a blank body returns empty and leaves it untouched;
// AbrirModuloCore covers that case. `faltaIdBase` is written only for a status outside 2xx.
QString SolicitarTicketCore(const QString& serverBaseUrl, const QString& modulo, const QString& servidor,
                            const QString& baseDatos, const QString& usuarioSql, const QString& passwordSql,
                            const QString& usuarioSistema, const QString& passwordSistema, const QString& nombreSesion,
                            const QString& idBaseCentral, bool& faltaIdBase, QString& mensaje) {
  const QString llamada = serverBaseUrl + QStringLiteral("/api/vb6/auth-ticket");
  QString cuerpo = QStringLiteral("servidor=") + CodificarUrlCore(servidor);
  // Each value passes through the encoder, since a bare "&" or "=" in a password would break up
  // the form. The field names are fixed and go in as they are.
  const auto campo = [&](const char* nombre, const QString& valor) {
    cuerpo += u'&' + QString::fromLatin1(nombre) + u'=' + CodificarUrlCore(valor);
  };
  campo("baseDatos", baseDatos);
  campo("usuarioSql", usuarioSql);
  campo("passwordSql", passwordSql);
  campo("usuarioSistema", usuarioSistema);
  campo("passwordSistema", passwordSistema);
  campo("modulo", modulo);
  // The two optional fields are left out when blank, not sent empty.
  if (!enBlanco(nombreSesion)) campo("nombreSesion", nombreSesion);
  if (!enBlanco(idBaseCentral)) campo("idBaseCentral", idBaseCentral);

  // For failures with no HTTP answer to report: it fills `mensaje` and returns the empty ticket,
  // so callers can return its result directly.
  const auto fallo = [&](const QString& detalle) {
    mensaje = QStringLiteral("No se pudo solicitar el ticket a KestCore.") + kCrLf + QStringLiteral("URL: ") + llamada +
              kCrLf + QStringLiteral("Modulo: ") + modulo + kCrLf + QStringLiteral("Base: ") + servidor +
              QStringLiteral(" / ") + baseDatos + kCrLf + QStringLiteral("Detalle: ") + detalle;
    return QString();
  };
  // Must come before EnviarHttp, because the body already holds both passwords.
  if (!DestinoDeSecretos(serverBaseUrl))
    return fallo(QStringLiteral("La direccion no es https ni de este equipo; no se envian credenciales."));

  PeticionHttp p;
  p.metodo = "POST";
  p.url = llamada;
  p.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}, {"Accept", "text/plain"}};
  p.cuerpo = cuerpo.toUtf8();
  p.tiempos = {5000, 5000, 10000, 30000};
  const RespuestaHttp r = EnviarHttp(p);
  if (!r.ok()) return fallo(r.error.description);
  if (r.estado < 200 || r.estado > 299) {
    // Only 428 asks the caller to obtain an id; any other error status resets the flag.
    faltaIdBase = r.estado == 428;
    // Cut to 500 characters so that a long error page does not swell the message box.
    const QString respuesta = QString::fromUtf8(r.cuerpo).trimmed().left(500);
    mensaje = MensajeErrorTicket(r.estado, llamada, serverBaseUrl, modulo, servidor, baseDatos, usuarioSistema, respuesta);
    return {};
  }
  return QString::fromUtf8(r.cuerpo).trimmed();
}

// Maps the launcher's result to the shell's convention, where a value above 32 means started. A
// process id of 4711 is returned as it is, a valid id of 20 becomes 33 so that it is not taken for
// an error, and 0 becomes 2.
qint64 AbrirEdgeApp(const QString& url) {
  const QString navegador = RutaEdge();
  if (navegador.isEmpty()) return 2;  // the shell's "file not found"
  const qint64 pid = lanzador().iniciar(navegador, {QStringLiteral("--app=") + url}, {});
  return pid > 32 ? pid : (pid > 0 ? 33 : 2);
}

// Returns true only when the browser was started. Both outputs are reset first, so a repeated call
// does not see the values of the one before.
bool AbrirModuloCore(const QString& serverBaseUrlIn, const QString& moduloIn, const QString& servidor,
                     const QString& baseDatos, const QString& usuarioSql, const QString& passwordSql,
                     const QString& usuarioSistema, const QString& passwordSistema, const QString& nombreSesion,
                     const QString& idBaseCentral, bool& faltaIdBase, QString& mensaje) {
  mensaje.clear();
  faltaIdBase = false;
  QString serverBaseUrl = serverBaseUrlIn.trimmed();
  const QString modulo = moduloIn.trimmed();
  // The paths appended later begin with a slash, so one at the end of the base would be doubled.
  if (serverBaseUrl.endsWith(QLatin1Char('/'))) serverBaseUrl.chop(1);
  const struct {
    bool falta;
    const char* texto;
  } chequeos[] = {
      {serverBaseUrl.isEmpty(), "Falta serverBaseUrl."},
      {modulo.isEmpty(), "Falta modulo."},
      {enBlanco(servidor), "Falta servidor SQL."},
      {enBlanco(baseDatos), "Falta base de datos."},
      {enBlanco(usuarioSql), "Falta usuario SQL."},
      {enBlanco(passwordSql), "Falta clave SQL."},
      {enBlanco(usuarioSistema), "Falta usuario del sistema."},
      {enBlanco(passwordSistema), "Falta clave del sistema."},
  };
  // The first missing item in table order decides the message, and nothing is sent while one is
  // missing.
  for (const auto& c : chequeos) {
    if (c.falta) {
      mensaje = QString::fromLatin1(c.texto);
      return false;
    }
  }
  const QString ticket = SolicitarTicketCore(serverBaseUrl, modulo, servidor, baseDatos, usuarioSql, passwordSql,
                                             usuarioSistema, passwordSistema, nombreSesion, idBaseCentral, faltaIdBase,
                                             mensaje);
  if (!ticket.isEmpty()) {
    const QString url = serverBaseUrl + QStringLiteral("/vb6/consume?t=") + CodificarUrlCore(ticket);
    const qint64 r = AbrirEdgeApp(url);
    if (r > 32) return true;
    mensaje = QStringLiteral("No se pudo abrir KestCore en modo app de Edge.") + kCrLf + QStringLiteral("URL: ") + url +
              kCrLf + QStringLiteral("Comando: msedge --app=") + url + kCrLf + QStringLiteral("Codigo ShellExecute: ") +
              QString::number(r);
    return false;
  }
  // Reached with no message when the service answered 2xx with a blank body.
  if (mensaje.isEmpty()) mensaje = QStringLiteral("KestCore no devolvio ticket.");
  return false;
}

// Asks for the base id, checks it and stores it in TA_CONFIGURACION. `idBase` is written only
// after both statements succeeded, so on false the caller's value is unchanged.
bool PedirIdBaseCore(QString& idBase) {
  const QString soporte = contactoSoporte();
  const QString respuesta =
      plat::InputBox(
          QStringLiteral("Este equipo todavia no tiene configurado el Id de base de KestCore SaaS.") + kCrLf + kCrLf +
              QStringLiteral("Es el numero que identifica esta base en KEST_CENTRAL (Admin > Bases dentro de KestCore).") +
              kCrLf + kCrLf +
              QStringLiteral("Si no lo sabes, consultale al administrador del sistema o escribinos por WhatsApp al ") +
              soporte + u'.',
          QStringLiteral("KestCore - Falta un dato de configuracion"))
          .trimmed();
  if (respuesta.isEmpty()) {
    plat::MsgBox(QStringLiteral("No se configuro el Id de base.") + kCrLf +
                     QStringLiteral("Consultale al administrador del sistema o escribinos por WhatsApp al ") + soporte +
                     QStringLiteral(" para poder abrir este modulo."),
                 plat::vbInformation, kTitulo);
    return false;
  }
  bool esNumero = false;
  // The text is read as a double, so "12.0" and "1e3" are accepted, as 12 and 1000.
  const double valor = respuesta.toDouble(&esNumero);
  if (!esNumero) {
    plat::MsgBox(QStringLiteral("El Id de base tiene que ser un numero.") + kCrLf +
                     QStringLiteral("Consultale al administrador del sistema o escribinos por WhatsApp al ") + soporte +
                     u'.',
                 plat::vbExclamation, kTitulo);
    return false;
  }
  // Checked before rounding, since lrint has no defined result for a value outside long.
  // 2147483647.4 passes and rounds to the largest 32-bit integer; 2147483647.5 is refused. The
  // negated form also refuses NaN, which fails every comparison.
  if (!(valor > -2147483648.5 && valor < 2147483647.5)) {
    plat::MsgBox(QStringLiteral("No se pudo guardar el Id de base.") + kCrLf + QStringLiteral("Overflow"), plat::vbCritical,
                 kTitulo);
    return false;
  }
  const long n = std::lrint(valor);  // halves to the even number
  // Tested after rounding, so 0.5, which rounds to 0, is refused as well.
  if (n <= 0) {
    plat::MsgBox(QStringLiteral("El Id de base no es valido."), plat::vbExclamation, kTitulo);
    return false;
  }
  // This string is joined into the SQL text; made from a positive integer, it holds digits only.
  const QString num = QString::number(n);
  // The insert adds the row only when the key is missing, and the update then sets the value in
  // either case. The update alone would change nothing on a base without the row.
  data::DB_Dll& db = data::DBPrincipal();
  // Each statement's failure is read from the connection's error list: a
  // store that did not happen must not be reported as done.
  for (const QString& sql :
       {QStringLiteral("IF NOT EXISTS(SELECT 1 FROM TA_CONFIGURACION WHERE CLAVE = 'KESTCORE_IDBASE') "
                       "INSERT INTO TA_CONFIGURACION (GRUPO, CLAVE, VALOR) VALUES ('DATOS', 'KESTCORE_IDBASE', '") +
            num + QStringLiteral("')"),
        QStringLiteral("UPDATE TA_CONFIGURACION SET VALOR = '") + num +
            QStringLiteral("' WHERE CLAVE = 'KESTCORE_IDBASE'")}) {
    // Cleared before each statement so that the count below speaks of this statement alone.
    db.gCnn.Errors().Clear();
    db.EjecutaConsultaSQL(sql);
    if (db.gCnn.Errors().Count() > 0) {
      plat::MsgBox(QStringLiteral("No se pudo guardar el Id de base.") + kCrLf + db.gCnn.Errors().Item(0).Description,
                   plat::vbCritical, kTitulo);
      return false;
    }
  }
  idBase = num;
  return true;
}

// The result means "handled", not "opened". False is returned only for a link that is not a usable
// direct one, which lets MenuExes start the browser with it as an ordinary command; failures after
// that point return true.
bool AbrirKestCoreDirecto(const QString& link, bool mostrarErrores) {
  const QString url = ExtraerArgumentoApp(link);
  if (url.isEmpty() || !url.contains(QLatin1String("directo=1"), Qt::CaseInsensitive)) return false;
  const QString origen = OrigenUrl(url);
  const QString modulo = RutaUrl(url);
  if (origen.isEmpty() || modulo.isEmpty()) return false;
  const QString sesionNombre = nombreSesion();
  const data::DB_Dll& db = data::DBPrincipal();
  const data::SessionState& s = data::gSesion();
  QString idBase;
  bool preguntadoTras428 = false;
  for (;;) {
    // Read from the configuration only while empty. After a successful PedirIdBaseCore the new id
    // is already here and is used directly.
    if (idBase.isEmpty()) {
      QString aux;
      idBase = session::Cfg(QStringLiteral("KESTCORE_IDBASE"), &aux, QStringLiteral("DATOS")).trimmed();
    }
    // Only the central host requires the id in advance. With another origin the request goes out
    // without it, and a 428 answer leads to the question below.
    if (idBase.isEmpty() && EsServidorCentral(origen) && !PedirIdBaseCore(idBase)) return true;
    bool falta = false;
    QString mensaje;
    if (AbrirModuloCore(origen, modulo, db.gServidor, db.gDBName, db.gUsuario, db.gUserPassWord, s.gUsuarioSistema,
                        s.gPasswordSistema, sesionNombre, idBase, falta, mensaje))
      return true;
    // Asks at most once after a 428. If the answer is 17, the next pass sends idBaseCentral=17; a
    // second 428 falls through to the error message, so the loop cannot go on forever.
    if (falta && !preguntadoTras428) {
      preguntadoTras428 = true;
      if (PedirIdBaseCore(idBase)) continue;
      return true;
    }
    if (mostrarErrores) plat::MsgBox(mensaje, plat::vbCritical, kTitulo);
    return true;
  }
}

}  // namespace remote
