/*
 * Logs in to a file web service over HTTP, makes a client's folder chain there and posts one local
 * file into it. SubirArchivoHTTP drives the rest: login first, then the folders, then the upload,
 * since the later requests carry the cookies and token that the login leaves. Those values and the
 * last folder made sit in a single SesionArchivos shared by the functions here, so a request
 * repeated after a new login has to be built again from it. A failing step stores its reason with
 * FijarUltimoErrorArchivos and returns false, and callers pass that false on without adding text.
 */
#include "remote/kestarchivos.h"

#include "data/db_dll.h"
#include "remote/entrega.h"
#include "remote/http.h"
#include "session/fileutil.h"

#include <QFile>

namespace remote {
namespace {

QString Estado(const RespuestaHttp& r) { return QString::number(r.estado) + QLatin1Char(' ') + r.textoEstado; }

// The value of the first header of that name in a raw header block.
QByteArray Cabecera(const QByteArray& bloque, const QByteArray& nombre) {
  // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes:
  // "location: /Login\r" gives "/Login" for "Location". A line without a colon, such as the status
  // line, is skipped.
  for (const QByteArray& linea : bloque.split('\n')) {
    const qsizetype dp = linea.indexOf(':');
    if (dp > 0 && linea.left(dp).trimmed().compare(nombre, Qt::CaseInsensitive) == 0) return linea.mid(dp + 1).trimmed();
  }
  return {};
}

// The service has dropped the login: 401, or a redirect to its login page.
bool SesionCaducada(const RespuestaHttp& r) {
  if (r.estado == 401) return true;
  if (r.estado != 302) return false;
  // The query is cut off before the comparison, so "/Login?ReturnUrl=%2F" still counts as the
  // login page. A 302 to another place is not a lost login; CrearCarpetaArchivos takes it as
  // success.
  QByteArray destino = Cabecera(r.cabeceras, "Location");
  const qsizetype q = destino.indexOf('?');
  if (q >= 0) destino.truncate(q);
  return destino.toLower().endsWith("/login");
}

PeticionHttp Peticion(const QByteArray& metodo, const QString& url) {
  PeticionHttp p;
  p.metodo = metodo;
  p.url = url;
  p.tiempos = Tiempos().estandar();
  return p;
}

// Reads the session at each call, so a second call after a new login sends the new cookies and
// token.
RespuestaHttp PedirCarpeta(const QString& padre, const QString& nombre) {
  const SesionArchivos& s = gSesionArchivos();
  PeticionHttp p = Peticion("POST", UrlArchivos() + QStringLiteral("/mkdir?p=") + CodificarUrl(padre));
  p.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", s.cookies.toLatin1()}};
  p.cuerpo = (QStringLiteral("__RequestVerificationToken=") + CodificarUrl(s.token) + QStringLiteral("&name=") +
              CodificarUrl(nombre))
                 .toLatin1();
  return EnviarHttp(p);
}

}  // namespace

SesionArchivos& gSesionArchivos() {
  static SesionArchivos s;
  return s;
}

// Replacing the whole struct also forgets the last folder, so the next upload goes through the
// folder requests again.
void ReiniciarSesionArchivos() {
  gSesionArchivos() = SesionArchivos{};
  FijarUltimoErrorArchivos({});
}

// Takes two requests: the POST of the form yields the cookies, and the GET of the home page with
// those cookies yields the token. An active session that still has both is reused without any
// request.
bool LoginArchivos() {
  SesionArchivos& s = gSesionArchivos();
  if (s.activa && !s.cookies.trimmed().isEmpty() && !s.token.trimmed().isEmpty()) return true;
  // Cleared before the first check, so each early return below leaves the session inactive and the
  // next call starts a full login.
  s.activa = false;
  const QString base = UrlArchivos();
  const QString clave = ClaveArchivos();
  if (clave.isEmpty()) {
    // Never a login with an empty password (a key that cannot open the
    // stored one gives nothing: that is named in the error log).
    FijarUltimoErrorArchivos(QStringLiteral("Falta la contraseña de KestArchivos (KESTARCHIVOS_PASS o "
                                            "Entrega/PasswordPorDefecto); no se envio el login"));
    return false;
  }
  if (!DestinoDeSecretos(base)) {
    FijarUltimoErrorArchivos(QStringLiteral("La direccion de KestArchivos (KESTARCHIVOS_URL: ") + base +
                             QStringLiteral(") no es https ni de este equipo; no se envia la contraseña"));
    return false;
  }
  PeticionHttp login = Peticion("POST", base + QStringLiteral("/Login"));
  login.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"}};
  login.cuerpo = (QStringLiteral("user=") + CodificarUrl(UsuarioArchivos()) + QStringLiteral("&pass=") + CodificarUrl(clave))
                     .toLatin1();
  const RespuestaHttp r1 = EnviarHttp(login);
  if (!r1.ok()) {
    FijarUltimoErrorArchivos(QStringLiteral("Error de conexion a KestArchivos (") + base + QStringLiteral("): ") +
                             r1.error.description);
    return false;
  }
  // A redirect is the sign of an accepted login; even a 200 is treated as a refusal.
  if (r1.estado != 302) {
    FijarUltimoErrorArchivos(QStringLiteral("Login a KestArchivos (") + base + QStringLiteral("/Login) fallo: HTTP ") +
                             Estado(r1));
    return false;
  }
  // Starts from an empty string so that no cookie of an earlier login survives; the home page's
  // cookies are later merged into these.
  s.cookies = AcumularCookies(r1.cabeceras, QString());
  PeticionHttp home = Peticion("GET", base + QStringLiteral("/"));
  home.cabeceras = {{"Cookie", s.cookies.toLatin1()}};
  const RespuestaHttp r2 = EnviarHttp(home);
  if (!r2.ok()) {
    FijarUltimoErrorArchivos(QStringLiteral("Error de conexion a KestArchivos (") + base + QStringLiteral("): ") +
                             r2.error.description);
    return false;
  }
  if (r2.estado != 200) {
    FijarUltimoErrorArchivos(QStringLiteral("No se pudo leer la home de KestArchivos tras el login: HTTP ") + Estado(r2));
    return false;
  }
  s.cookies = AcumularCookies(r2.cabeceras, s.cookies);
  s.token = ExtraerTokenAntifalsificacion(QString::fromUtf8(r2.cuerpo));
  // The login counts only once a token was found, because folder creation and upload both send it.
  s.activa = !s.token.trimmed().isEmpty();
  if (!s.activa)
    FijarUltimoErrorArchivos(QStringLiteral("No se encontro el token antifalsificacion en la respuesta de KestArchivos"));
  return s.activa;
}

bool CrearCarpetaArchivos(const QString& padre, const QString& nombre) {
  RespuestaHttp r = PedirCarpeta(padre, nombre);
  if (r.ok() && SesionCaducada(r)) {
    // The service dropped the login: log in again once and repeat.
    gSesionArchivos().activa = false;
    if (!LoginArchivos()) return false;
    r = PedirCarpeta(padre, nombre);
  }
  if (!r.ok()) {
    FijarUltimoErrorArchivos(QStringLiteral("Error creando carpeta en KestArchivos: ") + r.error.description);
    return false;
  }
  // A redirect to the login page after the repeated request ends in the error below, so a call
  // logs in again at most once.
  if (r.estado == 302 && !SesionCaducada(r)) return true;
  FijarUltimoErrorArchivos(QStringLiteral("No se pudo crear/verificar la carpeta '") + nombre +
                           QStringLiteral("' en KestArchivos: HTTP ") + Estado(r));
  return false;
}

// Makes the parents first: for code 0042 it asks for "CLIENTES", then "0042" inside it, then
// "BACKUP" inside "CLIENTES/0042". The code is remembered only after all three succeed, so a
// partial chain is tried again next time.
bool AsegurarCarpetaCliente(const QString& codigo) {
  SesionArchivos& s = gSesionArchivos();
  // A null QString equals an empty one, so without the isNull test an empty code would match
  // before any folder had been made.
  if (codigo == s.ultimaCarpeta && !s.ultimaCarpeta.isNull()) return true;
  if (!CrearCarpetaArchivos(QString(), QStringLiteral("CLIENTES"))) return false;
  if (!CrearCarpetaArchivos(QStringLiteral("CLIENTES"), codigo)) return false;
  if (!CrearCarpetaArchivos(QStringLiteral("CLIENTES/") + codigo, QStringLiteral("BACKUP"))) return false;
  s.ultimaCarpeta = codigo;
  return true;
}

bool SubirArchivoHTTP(const QString& rutaLocal, const QString& codigo, const QString& nombreRemoto) {
  FijarUltimoErrorArchivos({});
  if (!session::ArchivoAccesible(rutaLocal)) {
    FijarUltimoErrorArchivos(QStringLiteral("No existe el archivo local a subir: ") + rutaLocal);
    return false;
  }
  if (codigo.trimmed().isEmpty()) {
    FijarUltimoErrorArchivos(QStringLiteral("Falta el codigo de cliente (CtaCliente) para subir el backup"));
    return false;
  }
  // The order matters: the folder requests need the cookies and token from the login.
  if (!LoginArchivos() || !AsegurarCarpetaCliente(codigo)) return false;

  auto fallo = [&](const QString& fase, const plat::VbError& e) {
    FijarUltimoErrorArchivos(QStringLiteral("Error subiendo '") + rutaLocal + QStringLiteral("' a KestArchivos [fase: ") +
                             fase + QStringLiteral(", Err#") + QString::number(e.number) + QStringLiteral("]: ") +
                             e.description);
    return false;
  };

  // `fase` names the step in progress and goes into the error text, so it must be updated before
  // each step that can fail.
  QString fase = QStringLiteral("abriendo archivo local");
  qint64 largo = 0;
  {
    // Opened only to find an unreadable file before the upload and to get the size for the error
    // text. The block closes it again; the request gets the path, not this handle.
    QFile f(rutaLocal);
    if (!f.open(QIODevice::ReadOnly)) return fallo(fase, {53, f.errorString(), {}});
    largo = f.size();
  }
  // The second pass is reached only when the first answer shows a lost login. The request is
  // rebuilt inside the loop so that it carries the new cookies and token.
  for (int intento = 0; intento < 2; ++intento) {
    fase = QStringLiteral("preparando WinHttpRequest");
    const SesionArchivos& s = gSesionArchivos();
    PeticionHttp p;
    p.metodo = "POST";
    p.url = UrlArchivos() + QStringLiteral("/upload?p=") +
            CodificarUrl(QStringLiteral("CLIENTES/") + codigo + QStringLiteral("/BACKUP")) + QStringLiteral("&filename=") +
            CodificarUrl(nombreRemoto);
    p.cabeceras = {{"Content-Type", "application/octet-stream"},
                   {"Cookie", s.cookies.toLatin1()},
                   {"X-CSRF-Token", s.token.toUtf8()}};
    p.archivoCuerpo = rutaLocal;
    p.tiempos = Tiempos().subida();
    // The backup run goes on with the main connection afterwards: keep it open.
    p.mantenerConexion = [] { data::DBPrincipal().AsegurarConexion(); };
    const RespuestaHttp r = EnviarHttp(p);
    if (!r.ok()) {
      // Tells a failure while sending from one while waiting for the answer. The size is given
      // only in the first case.
      fase = r.cuerpoEnviado ? QStringLiteral("esperando respuesta HTTP")
                             : QStringLiteral("enviando (Send) ") + QString::number(largo) + QStringLiteral(" bytes");
      return fallo(fase, r.error);
    }
    if (r.estado == 200) return true;
    if (intento == 0 && SesionCaducada(r)) {
      gSesionArchivos().activa = false;
      if (!LoginArchivos()) return false;
      continue;
    }
    FijarUltimoErrorArchivos(QStringLiteral("Subida a KestArchivos fallo: HTTP ") + Estado(r) + QStringLiteral(" (") +
                             rutaLocal + QLatin1Char(')'));
    return false;
  }
  return false;
}

}  // namespace remote
