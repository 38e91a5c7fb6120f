/*
 * Reads the list of registered connections, looks one up, tests connections and registers new
 * ones, and starts the external programs and the web link around them. Registration is the long
 * path: it checks the names, looks for a duplicate in the file, tries to open the database, adds
 * the entry and tells the companion program; a failed check or test ends it before the file is
 * touched. Error boxes, browser opening and connection tests are reached through services, whose
 * default instances are defined last.
 */
#include "data/acceso.h"

#include "ado/ado.h"
#include "data/db_dll.h"
#include "data/sqltexto.h"
#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/programa.h"
#include "platform/prompts.h"
#include "platform/vb.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace data {

namespace vb = plat::vb;

namespace {

const QString kArchivoBases = QStringLiteral("BASES.TXT");

// Each value goes through ValorConexion, and the password through a function of its own, so no
// field is joined to the string raw.
QString CadenaPrueba(const PruebaConexion& p) {
  return QStringLiteral("PROVIDER=") + ValorConexion(p.proveedor) + QStringLiteral(";Server=") + ValorConexion(p.servidor) +
         QStringLiteral(";Database =") + ValorConexion(p.dbName) + QStringLiteral(";UId=") + ValorConexion(p.usuario) +
         QStringLiteral(";Pwd=") + ValorConexionClave(p.password) + QStringLiteral(";");
}

// The maker's address as a web address; only http and https are opened.
std::optional<QUrl> UrlWeb(const QString& direccion) {
  const QUrl url(vb::trim(direccion), QUrl::StrictMode);
  const QString esquema = url.scheme().toLower();
  // Strict parsing refuses a malformed address instead of mending it, and one without a scheme,
  // such as a bare host name, fails the scheme test.
  if (!url.isValid() || (esquema != u"http" && esquema != u"https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

// Failures of the registration steps that are passed over: closing what is
// closed, and the start-up errors of a server that is already running.
bool FalloIgnorable(long numero) {
  // A service start refused because it is already running, as the service
  // manager says it (1056) and as the automation layer passes it on.
  constexpr long kServicioYaIniciado = 1056;
  // The same 1056 wrapped as a Windows error result: the low 16 bits, 0x0420, are 1056.
  constexpr long kServicioYaIniciadoHr = -2147023840;  // 0x80070420
  return numero == ado::adErrObjectClosed || numero == 440 || numero == kServicioYaIniciado ||
         numero == kServicioYaIniciadoHr || numero == 20480;
}

// Plain number as the language prints it: a leading blank when positive.
QString NumeroConSigno(long n) { return n >= 0 ? QStringLiteral(" %1").arg(n) : QString::number(n); }

DialogoErrorAcceso& dialogoError() { return plat::Service<DialogoErrorAcceso>::get(); }

}  // namespace

// ------------------------------------------------------------ services

int DialogoErrorAcceso::Mostrar(const plat::VbError& error, const QString& rutina) {
  return plat::gLibFunciones().DialogoError(error, std::nullopt, rutina);
}

plat::VbError AbridorWeb::Abrir(const QString& direccion) {
  const qint64 r = plat::gLibSistema().EjecutarShell(0, QStringLiteral("open"), direccion, QString(), QString(), 2);
  // The shell call answers above 32 when it worked; 2 is its file not found, passed on as error
  // 53, and other values become error 5.
  if (r > 32) return {};
  return {r == 2 ? 53 : 5, QStringLiteral("No se pudo abrir la dirección \"%1\".").arg(direccion),
          QStringLiteral("frmAcceso")};
}

bool ProbadorConexion::Probar(const PruebaConexion& p, bool mostrarError) {
  if (!mostrarError) {
    // The quiet way: the connection is opened only to see whether it can be, and closed at once.
    ado::Connection c;
    const bool abierta = c.Open(CadenaPrueba(p));
    if (abierta) c.Close();
    return abierta;
  }
  // The opening with its error box, on an instance of its own. The
  // administrator check is left out: it would only set the flag of this
  // throw-away instance.
  DB_Dll db;
  db.gServidor = p.servidor;
  db.gDBName = p.dbName;
  db.gUsuario = p.usuario;
  db.gUserPassWord = p.password;
  db.OpenServerADODB(false, 3, QString(), false, true);
  // The flag is read before closing, and the state is asked first because a failed opening leaves
  // nothing to close.
  const bool abierta = db.gOpenFlag;
  if (db.gCnn.State() == ado::adStateOpen) db.gCnn.Close();
  return abierta;
}

// ------------------------------------------------------------ the registered connections

LecturaBases LeerBasesAcceso(const QString& ruta, const QString& rutina, AnteErrorBases modo,
                             const std::function<bool(const EntradaBase&)>& hasta) {
  // Opens the file and reads it entry by entry, asking the error dialog at each failure. In
  // Preguntar mode Retry repeats the failed step and, while reading, Ignore keeps the entry as it
  // stands; other answers, and any in Informar mode, end the reading with completa false and the
  // entries gathered so far.
  LecturaBases r;
  std::optional<LectorBases> lector;
  while (!lector) {
    plat::VbError err;
    lector = LectorBases::Abrir(ruta, &err);
    if (lector) break;
    const int respuesta = dialogoError().Mostrar(err, rutina);
    if (modo == AnteErrorBases::Preguntar && respuesta == plat::vbRetry) continue;
    r.completa = false;  // without the file there is nothing more to read
    return r;
  }
  while (!lector->Fin()) {
    EntradaBase e;
    plat::VbError err;
    bool leida = lector->Leer(&e, &err);
    while (!leida) {
      const int respuesta = dialogoError().Mostrar(err, rutina);
      if (modo == AnteErrorBases::Preguntar && respuesta == plat::vbRetry) {
        leida = lector->Leer(&e, &err);
        continue;
      }
      // Skip keeps what the entry got.
      if (modo == AnteErrorBases::Preguntar && respuesta == plat::vbIgnore) break;
      r.completa = false;
      return r;
    }
    r.entradas.append(e);
    // The entry is stored before the test, so after a match it is the last one; DatosBase relies
    // on that.
    if (hasta && hasta(e)) break;
  }
  return r;
}

LecturaBases LeerListaBases() {
  const QString ruta = plat::findFile(plat::programFolder(), kArchivoBases);
  // A missing file is no error here: the list is just empty.
  if (ruta.isEmpty()) return {};
  return LeerBasesAcceso(ruta, QStringLiteral("FormLoad"), AnteErrorBases::Preguntar);
}

std::optional<BaseBuscada> DatosBase(const QString& nombre) {
  const QString ruta = plat::findFile(plat::programFolder(), kArchivoBases);
  if (ruta.isEmpty()) return std::nullopt;
  const QString buscado = vb::trim(nombre);
  // The comparison minds upper and lower case; RegistrarConexion passes a name already in
  // capitals.
  const auto coincide = [&buscado](const EntradaBase& e) { return vb::trim(e.descripcion) == buscado; };
  const LecturaBases lectura = LeerBasesAcceso(ruta, QStringLiteral("DatosBase"), AnteErrorBases::Informar, coincide);
  // Reading stops at a match or at the end of the file; testing the last entry again tells the two
  // apart. An incomplete reading counts as not found.
  if (!lectura.completa || lectura.entradas.isEmpty() || !coincide(lectura.entradas.last())) return std::nullopt;
  const EntradaBase& e = lectura.entradas.last();
  return BaseBuscada{e.servidor, e.baseDatos, e.login, plat::gLibFunciones().Desencriptar(e.password).value_or(QString())};
}

// Splits at the first colon: srv01:1500 gives SRV01 and 1500. Without a colon the text comes back
// as it was, neither trimmed nor put in capitals.
ServidorYPuerto SepararPuerto(const QString& servidorCampo) {
  const qsizetype dosPuntos = servidorCampo.indexOf(u':');
  if (dosPuntos < 0) return {servidorCampo, std::nullopt};
  return {vb::trim(vb::ucase(servidorCampo.left(dosPuntos))), servidorCampo.mid(dosPuntos + 1)};
}

// ------------------------------------------------------------ test connection and registration

bool ExisteBaseDeDatos(const QString& Servidor, const QString& Dbname, const QString& Usuario, const QString& Password,
                       const QString& Proveedor) {
  return plat::Service<ProbadorConexion>::get().Probar(PruebaConexion{Servidor, Dbname, Usuario, Password, Proveedor},
                                                       false);
}

ResultadoRegistro RegistrarConexion(const ConexionTecleada& t) {
  ResultadoRegistro resultado;
  // The port stays out of the description: ventas on srv01:1500 becomes VENTAS / SRV01, so the
  // same database on another port of that server counts as the same connection.
  const QString servidorParte = SepararPuerto(vb::trim(vb::ucase(t.servidor))).servidor;
  const QString descripcion = vb::trim(vb::ucase(t.baseDatos)) + QStringLiteral(" / ") + servidorParte;

  // The names go into the file unquoted: a comma or a line break would
  // split the entry.
  if (!ValorCampoBasesValido(vb::trim(t.baseDatos)) || !ValorCampoBasesValido(vb::trim(t.servidor))) {
    plat::MsgBox(QStringLiteral("El nombre de la base de datos o del servidor lleva una coma, comillas, un salto "
                                "de línea o un carácter que el archivo de conexiones no admite."),
                 plat::vbInformation, QStringLiteral("Atencion"));
    return resultado;
  }

  const std::optional<BaseBuscada> existente = DatosBase(descripcion);
  resultado.buscada = existente.value_or(BaseBuscada{});
  // An entry with a blank server does not count as registered.
  if (existente && !vb::trim(existente->servidor).isEmpty()) {
    plat::MsgBox(QStringLiteral("La conexion que intenta registrar ya existe "), plat::vbInformation,
                 QStringLiteral("Atencion"));
    return resultado;
  }

  // Port 0 is read as not given and becomes 1433, the usual SQL Server port.
  const double numero = plat::gLibFunciones().ValorNumerico(t.puerto);
  resultado.puerto = numero == 0 ? QVariant(1433) : QVariant(numero);

  ConexionTecleada r = t;
  for (QString* v : {&r.servidor, &r.usuario, &r.password, &r.baseDatos}) *v = vb::trim(*v);
  resultado.recortada = r;
  const QString password = PasswordBaseDatos(r.servidor, r.baseDatos);

  // First try: the database name in capitals serves as the login too, with the password that
  // PasswordBaseDatos gives for the server and database. A failure here shows no box, because a
  // second try follows.
  bool abierta = ExisteBaseDeDatos(r.servidor, vb::ucase(r.baseDatos), vb::ucase(r.baseDatos), password, kSQLOLEDB);
  // The companion program is told the main connection's database; the
  // second test stands for naming the typed one on the main connection.
  QString baseCompanion = DBPrincipal().gDBName;
  if (!abierta) {
    baseCompanion = r.baseDatos;
    // Second try with the login typed in the dialog.
    abierta = plat::Service<ProbadorConexion>::get().Probar(PruebaConexion{r.servidor, r.baseDatos, r.usuario, r.password,
                                                                           kSQLOLEDB},
                                                            true);
    if (!abierta) {
      plat::MsgBox(QStringLiteral("NO SE PUDO CONECTAR AL SERVIDOR ") + r.servidor +
                       QStringLiteral(" VERIFIQUE EL NOMBRE DE USUARIO Y PASSWORD INGRESADO"),
                   plat::vbInformation, QStringLiteral("AVISO AL OPERADOR"));
      // The caller gets the trimmed data and the port back, but releerLista is not set, since the
      // file was not touched.
      return resultado;
    }
  }

  // Reports and carries on: a failure in either step below does not stop the registration, and the
  // ignorable numbers are not even shown.
  const auto informar = [](const plat::VbError& e) {
    if (!e.isError() || FalloIgnorable(e.number)) return;
    plat::MsgBox(QStringLiteral("SQL Server start failed.  \rSQL-DMO error:  ") + NumeroConSigno(e.number) +
                     QStringLiteral(" ") + e.description,
                 plat::vbOKOnly, TituloPrograma());
  };

  bool oracle = false;
  informar(AgregarBaseArchivo(descripcion, r.baseDatos, r.baseDatos, password, r.servidor, QString(), oracle));

  // The companion program, when there is one, learns of the new connection.
  const QString programa = ProgramaODBC();
  if (!programa.isEmpty()) {
    const QStringList argumentos{QStringLiteral("Server=") + r.servidor + QStringLiteral(";DB=") + baseCompanion +
                                 QStringLiteral(";")};
    // Started detached: this program does not wait for it, and only a failure to start is noticed.
    if (!QProcess::startDetached(programa, argumentos, plat::programFolder()))
      informar({53, QStringLiteral("No se pudo iniciar %1").arg(programa), QStringLiteral("frmAcceso")});
  }
  resultado.releerLista = true;
  return resultado;
}

// ------------------------------------------------------------ settings, web link, programs

QString TituloPrograma() {
  const QString t = vb::trim(QCoreApplication::applicationName());
  return t.isEmpty() ? plat::NombrePrograma() : t;
}

QString DireccionWeb() {
  // The installation names the maker's address; without one the link shows
  // nothing and opens nothing.
  return vb::trim(plat::ValorInstalacion(QStringLiteral("Acceso/WebFabricante")).toString());
}

QString ProgramaODBC() {
  const QString propio = vb::trim(plat::ValorInstalacion(QStringLiteral("Acceso/ProgramaODBC")).toString());
  // A path set in the installation decides alone: if it is no file the answer is empty, with no
  // search in the program folder.
  if (!propio.isEmpty()) return QFileInfo(propio).isFile() ? propio : QString();
  return plat::findFile(plat::programFolder(), QStringLiteral("ODBC.exe"));
}

void AbrirWeb(const QString& direccion) {
  if (direccion.isEmpty()) return;
  const auto url = UrlWeb(direccion);
  if (!url) {
    plat::MsgBox(QStringLiteral("La dirección \"%1\" no es una dirección web (http o https).").arg(direccion),
                 plat::vbCritical, TituloPrograma());
    return;
  }
  // Fully encoded, so blanks and other special characters reach the shell as percent escapes.
  const plat::VbError e = plat::Service<AbridorWeb>::get().Abrir(url->toString(QUrl::FullyEncoded));
  if (e.isError()) plat::MsgBox(e.description, plat::vbCritical, TituloPrograma());
}

// Runs a command and returns once it has ended. True only says that it started and ended, whatever
// its exit code; ErrDevuelto is written only on failure.
bool EjecutarCmdRegDB(const QString& Archivo, QString& ErrDevuelto) {
  QStringList partes = QProcess::splitCommand(Archivo);
  if (partes.isEmpty()) {
    ErrDevuelto = QStringLiteral("Error al ejecutar el comando");
    return false;
  }
  QProcess proceso;
  const QString programa = partes.takeFirst();
  proceso.start(programa, partes);
  if (!proceso.waitForStarted()) {
    ErrDevuelto = QStringLiteral("Error al ejecutar el comando");
    return false;
  }
  // Waits while the events keep flowing.
  QEventLoop espera;
  QObject::connect(&proceso, &QProcess::finished, &espera, &QEventLoop::quit);
  // A process that has already ended would never wake the loop, hence the state test first.
  if (proceso.state() != QProcess::NotRunning) espera.exec();
  return true;
}

}  // namespace data

// Built on first use and kept for the rest of the run, like the two below.
template <>
data::DialogoErrorAcceso& plat::DefaultService<data::DialogoErrorAcceso>::get() {
  static data::DialogoErrorAcceso delUtilitario;
  return delUtilitario;
}

template <>
data::AbridorWeb& plat::DefaultService<data::AbridorWeb>::get() {
  static data::AbridorWeb delSistema;
  return delSistema;
}

template <>
data::ProbadorConexion& plat::DefaultService<data::ProbadorConexion>::get() {
  static data::ProbadorConexion privado;
  return privado;
}
