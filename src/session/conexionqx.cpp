/*
 * Opens the statistics and remote connections beside the main one, and records program starts in
 * Control_Acceso. VerificaConexionQX comes before a ConexionBaseRemota call without a server,
 * because that call reads its connection settings from the statistics copy of the configuration.
 * The terminal states and the access record go through the main connection, which must therefore
 * be open. Connection objects and session values are shared, so each call changes what the rest of
 * the program sees.
 */
#include "session/conexionqx.h"
#include "platform/programa.h"

#include "data/db_dll.h"
#include "data/sqltexto.h"
#include "platform/clock.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "session/builders.h"
#include "session/cfg.h"
#include "session/cfgsql.h"
#include "session/credenciales.h"
#include "session/estado.h"
#include "session/finprograma.h"
#include "session/fileutil.h"
#include "session/lineacomando.h"
#include "session/manejoerror.h"
#include "session/servicios.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

#include <cmath>

namespace session {
namespace {

namespace vb = plat::vb;

QString texto(const QVariant& v) { return plat::gLibFunciones().ValorCampo(v).toString(); }

// Asks for both the flag and the real state, so a connection that has already dropped is not
// closed a second time.
void cerrarSiAbierta(data::DB_Dll& db) {
  if (db.gOpenFlag && db.gCnn.State() == ado::adStateOpen) db.gCnn.Close();
}

void ceder() {
  // Without an application object, as in a plain test, there are no events to handle. With one,
  // event handlers may run in the middle of the calling function.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// The code of a terminal in the suite's fixed-width form, ready to sit in a
// quoted literal.
QString codigoTerminal(const QString& codigo) {
  // The width is fixed before the quotes are doubled; the other way round, the added quotes would
  // count towards the width and change the code.
  QString c = plat::gLibFunciones().FormatoCodigo(codigo);
  c.replace(QLatin1Char('\''), QStringLiteral("''"));
  return c;
}

// One statement on the central connection's path. Error 3704 is skipped;
// any other error asks Retry/Cancel: Retry runs the step again, Cancel gives
// false to the caller.
struct PasoRemoto {
  // Stays true once set, so the caller can test it after the step has run.
  bool cancelado = false;
  template <typename F>
  void operator()(F&& paso) {
    for (;;) {
      const plat::VbError e = paso();
      // An already closed object is as good as success for a closing step, so nobody is asked
      // about it.
      if (!e.isError() || e.number == ado::adErrObjectClosed) return;
      const int r = ManejoError(e, plat::vbRetryCancel, QStringLiteral("Conexion Base Remota"));
      if (r == plat::vbRetry) continue;
      // Every answer other than Retry ends the step as cancelled.
      cancelado = true;
      return;
    }
  }
};

plat::VbError errorConexion(const data::DB_Dll& db) { return db.gCnn.lastError(); }

// The running program's name as the suite's tables know it.
// Installation data: the maintenance programs that mark pending transfers.
enum class Pendientes { Ninguno, Clientes, Tablas, Articulos };
Pendientes pendientesDe(const QString& programa) {
  static const QHash<QString, Pendientes> kTabla = {{QStringLiteral("CLIENTES"), Pendientes::Clientes},
                                                    {QStringLiteral("TABLAS"), Pendientes::Tablas},
                                                    {QStringLiteral("VENDEDORES"), Pendientes::Tablas},
                                                    {QStringLiteral("ARTICULOS"), Pendientes::Articulos},
                                                    {QStringLiteral("ARTICULOS2"), Pendientes::Articulos},
                                                    {QStringLiteral("PLANILLA"), Pendientes::Articulos},
                                                    {QStringLiteral("PLANILLA2"), Pendientes::Articulos}};
  // Programs outside the table mark nothing. The lookup is in upper case, so "planilla2" gives
  // Articulos.
  return kTabla.value(programa.toUpper(), Pendientes::Ninguno);
}

}  // namespace

// Reopens the statistics connection on the main connection's server and takes the session's
// time-out from its configuration. A failed open is logged and the run continues with 45.
void VerificaConexionQX() {
  data::SessionState& g = data::gSesion();
  data::DB_Dll& principal = data::DBPrincipal();
  data::DB_Dll& qx = data::DBEstadisticas();
  // Set before anything can fail, so that the session has a usable time-out even when the database
  // does not open.
  g.gTimeOut = 45;
  cerrarSiAbierta(qx);
  const QString base = NombreBaseEstadisticas();
  qx.gProveedor = principal.pSQLOLEDB();
  qx.gServidor = principal.gServidor;
  qx.gDBName = base;
  qx.gUsuario = base;
  // The password is worked out from the server and the database name, so both must be known by
  // now. The database name also serves as the user name.
  qx.gUserPassWord = PasswordBaseDatos(qx.gServidor, base);
  qx.OpenServerADODB(false, 3, QString(), true, false);
  if (!qx.gOpenFlag) {
    // The run goes on without statistics, but never without saying why.
    const plat::VbError e = qx.gCnn.lastError();
    RegistrarEnLogErrores(QStringLiteral("ConexionQX"),
                          QStringLiteral("No se pudo abrir la base de estadísticas %1 en %2: (%3) %4")
                              .arg(base, qx.gServidor, QString::number(e.number),
                                   data::OcultaSecretos(e.description, qx.gUserPassWord)));
  }
  if (qx.gOpenFlag) {
    qx.gCnn.setDefaultDatabase(base);
    // The setting can be read only now, since CfgQX works on the connection just opened.
    const double leido = vb::val(CfgQX(QStringLiteral("TimeOut")));
    if (const std::optional<qint16> t = vb::toInt16(leido)) {
      g.gTimeOut = *t;
      // A missing row reads as " " and gives 0. A 0 is then stored so that the key exists, and the
      // last line of the function turns it into 45 for this run; a stored 90 is used as it is.
      if (g.gTimeOut == 0) GrabaCfgQX(QStringLiteral("TimeOut"), 0, QString(), false, QStringLiteral("BaseDeDatos"));
    } else {
      // A number outside the 16-bit range, such as 100000, falls back to 45.
      g.gTimeOut = 45;
    }
  }
  if (g.gTimeOut == 0) g.gTimeOut = 45;
}

// Works in two ways. With a server given, it tries that one and records the outcome for the
// terminal, if there is a code. Without one, it tries the two sets of connection settings in the
// statistics configuration. True means that the remote connection is open.
bool ConexionBaseRemota(const QString& servidorDado, const QString& baseDada, const QString& usuarioDado,
                        const QString& claveDada, const QString& codigoTerminalDado, const QString& puertoDado, bool) {
  // Refused before the present remote connection is closed, so that one stays as it was.
  if (vb::textEquals(vb::trim(puertoDado), u"3306")) return false;
  data::DB_Dll& principal = data::DBPrincipal();
  data::DB_Dll& remota = data::DBRemota();
  data::SessionState& g = data::gSesion();
  PasoRemoto paso;
  paso([&] {
    // Close reports failure by its result, which is turned into an error here so that the step can
    // offer Retry.
    if (remota.gOpenFlag && remota.gCnn.State() == ado::adStateOpen && !remota.gCnn.Close()) return errorConexion(remota);
    return plat::VbError{};
  });
  if (paso.cancelado) return false;

  // Gives no result; callers look at remota.gOpenFlag afterwards.
  auto abrir = [&](const QString& servidor, const QString& base, const QString& usuario, const QString& clave) {
    remota.gProveedor = principal.pSQLOLEDB();
    remota.gServidor = ObtieneIP(vb::trim(servidor));
    remota.gDBName = vb::trim(base);
    remota.gUsuario = vb::trim(usuario);
    remota.gUserPassWord = vb::trim(clave);
    // Lets waiting events through before an open that may hold the thread for a while.
    ceder();
    remota.OpenServerADODB(false, 3, QString(), true, false);
  };
  auto alAbrir = [&] {
    remota.gCnn.setDefaultDatabase(remota.gDBName);
    // Replaces the time-out used during the attempt, so it is set only once the connection is
    // open.
    remota.gCnn.setCommandTimeout(360);
  };

  if (!servidorDado.isEmpty()) {
    abrir(servidorDado, baseDada, usuarioDado, claveDada);
    const QString codigo = codigoTerminal(codigoTerminalDado);
    if (remota.gOpenFlag) {
      alAbrir();
      // Checks the code as given, not the formatted one, which may hold padding. The update goes
      // to the main database, where the terminals are listed.
      if (!codigoTerminalDado.isEmpty())
        principal.EjecutaConsultaSQL(QStringLiteral("UPDATE V_TA_TPV SET CONECTADO = 1 WHERE CODIGO = '") + codigo +
                                     QLatin1Char('\''));
      return true;
    }
    // Without a terminal code there is no row to mark.
    if (codigoTerminalDado.isEmpty()) return false;
    // The form with a "T" is read the same way by SQL Server under every language and date order
    // setting.
    const QString fecha = FechaServidor().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    principal.EjecutaConsultaSQL(QStringLiteral("UPDATE V_TA_TPV SET CONECTADO = 0, ULTIMA_DETECCION = '") + fecha +
                                 QStringLiteral("' WHERE CODIGO = '") + codigo + QLatin1Char('\''));
    // Reached only when the terminal could not be opened: the maintenance program that is running
    // decides which of its data are marked as still to be sent.
    switch (pendientesDe(plat::NombrePrograma())) {
      case Pendientes::Clientes:
        principal.EjecutaConsultaSQL(
            QStringLiteral("UPDATE V_TA_TPV SET PEND_CLIENTES= 1, PEND_PROVEEDORES = 1 WHERE CODIGO = '") + codigo +
            QLatin1Char('\''));
        break;
      case Pendientes::Tablas:
        principal.EjecutaConsultaSQL(QStringLiteral("UPDATE V_TA_TPV SET PEND_TABLAS = 1 WHERE CODIGO = '") + codigo +
                                     QLatin1Char('\''));
        break;
      case Pendientes::Articulos:
        principal.EjecutaConsultaSQL(
            QStringLiteral("UPDATE V_TA_TPV SET PEND_ARTICULOS = 1,PEND_PRECIOS = 1 WHERE CODIGO = '") + codigo +
            QLatin1Char('\''));
        break;
      case Pendientes::Ninguno: break;
    }
    return false;
  }

  const DefectosCentral def = LeerDefectosCentral();
  // The first round reads grServer, grdbname, gruser and grpass, the second the same names with
  // "1" added. The first set that opens wins.
  for (int conjunto = 0; conjunto < 2; ++conjunto) {
    const QString sufijo = conjunto == 0 ? QString() : QStringLiteral("1");
    QString servidor = CfgQX(QStringLiteral("grServer") + sufijo);
    if (conjunto == 0) {
      for (const QString& retirada : def.retiradas) {
        // An empty entry in the list is passed over, so that it cannot match an empty stored
        // server. Only the first set is checked for retired servers, and the replacement is stored
        // for later runs.
        if (!retirada.isEmpty() && vb::textEquals(servidor, retirada)) {
          servidor = def.servidor;
          GrabaCfgQX(QStringLiteral("grServer"), servidor);
          break;
        }
      }
    }
    QString base = CfgQX(QStringLiteral("grdbname") + sufijo);
    QString usuario = CfgQX(QStringLiteral("gruser") + sufijo);
    QString clave = CfgQX(QStringLiteral("grpass") + sufijo);
    auto defecto = [&](QString& valor, const QString& clavecfg, const QString& porDefecto, bool grabar) {
      // The trim treats a key without a row (" ") and a failed read ("") alike: both take the
      // default. Any other text is kept as stored.
      if (!vb::trim(valor).isEmpty()) return;
      valor = porDefecto;
      if (grabar) GrabaCfgQX(clavecfg, porDefecto);
    };
    // Only the server's default differs between the two sets; database, user and password share
    // theirs.
    defecto(servidor, QStringLiteral("grServer") + sufijo, conjunto == 0 ? def.servidor : def.servidor1, true);
    defecto(base, QStringLiteral("grdbname") + sufijo, def.base, true);
    defecto(usuario, QStringLiteral("gruser") + sufijo, def.usuario, true);
    // The installation's default password is used for the attempt but never
    // copied into the table, where it would sit in clear.
    defecto(clave, QStringLiteral("grpass") + sufijo, def.password, false);
    // The session's time-out holds for the attempt; after a successful open alAbrir raises or
    // lowers it to 360.
    remota.gCnn.setCommandTimeout(g.gTimeOut);
    abrir(servidor, base, usuario, clave);
    if (remota.gOpenFlag) {
      alAbrir();
      // Kept only after a successful open, so a failed attempt leaves the earlier values. They are
      // the settings as read, before the trimming and the address lookup done in abrir.
      g.gServidorRemoto = servidor;
      g.gBaseRemota = base;
      g.gUsuarioRemoto = usuario;
      g.gPasswordRemoto = clave;
      return true;
    }
  }
  return false;
}

// Finds the menu task that matches the program and user, then adds a row to Control_Acceso with
// the machine, user, form, task and time. An empty argument stands for the running program's own
// name.
void RegistraIngresoTarea(const QString& nombreIngreso) {
  data::DB_Dll& principal = data::DBPrincipal();
  data::SessionState& g = data::gSesion();
  const QString programa = plat::NombrePrograma();
  QString nombre = nombreIngreso.isEmpty() ? programa : nombreIngreso;
  // Stored in the session, so the database user stays the system user after this call too.
  if (g.gUsuarioSistema.isEmpty()) g.gUsuarioSistema = principal.gUsuario;

  // Installation data: programs listed under another menu name, and
  // programs that take no task.
  static const QHash<QString, QString> kRenombres = {{QStringLiteral("VENTAS2"), QStringLiteral("VENTAS")},
                                                     {QStringLiteral("FACTURACION2"), QStringLiteral("FACTURACION")},
                                                     {QStringLiteral("COMPRAS2"), QStringLiteral("COMPRAS")},
                                                     {QStringLiteral("STOCK2"), QStringLiteral("STOCK")},
                                                     {QStringLiteral("CONTABILIDAD2"), QStringLiteral("CONTABILIDAD")},
                                                     {QStringLiteral("TESORERIA2"), QStringLiteral("TESORERIA")},
                                                     {QStringLiteral("ARTICULOS2"), QStringLiteral("ARTICULOS")},
                                                     {QStringLiteral("PLANILLA2"), QStringLiteral("PLANILLA")},
                                                     {QStringLiteral("CLIENTES2"), QStringLiteral("CLIENTES")},
                                                     {QStringLiteral("PROVEEDORES2"), QStringLiteral("PROVEEDORES")},
                                                     {QStringLiteral("PUNTOVENTA2"), QStringLiteral("PUNTOVENTA")},
                                                     {QStringLiteral("PEDIDOS2"), QStringLiteral("PEDIDOS")}};
  static const QStringList kSinTarea = {QStringLiteral("RB774PZ"),   QStringLiteral("QXFTP"),
                                        QStringLiteral("ODBC"),      QStringLiteral("TAREAS"),
                                        QStringLiteral("ACTUALIZA"), QStringLiteral("MONITOR"),
                                        QStringLiteral("SERVICIOS"), QStringLiteral("LANZADOR"),
                                        QStringLiteral("AVISOS"),    QStringLiteral("ESTADISTICAS"),
                                        QStringLiteral("SOPORTE")};

  QString tarea;
  bool buscarTarea = true;
  const QString clave = nombre.toUpper();
  if (kRenombres.contains(clave)) {
    // The new name serves both the task search and the Formulario column: "VENTAS2" is searched
    // and recorded as "VENTAS".
    nombre = kRenombres.value(clave);
  } else if (kSinTarea.contains(clave, Qt::CaseInsensitive)) {
    // These programs skip only the search; their row is still written, with an empty task.
    buscarTarea = false;
  } else if (vb::textEquals(nombre, u"ZQ_Backup")) {
    // No search and no row for this name.
    return;
  }

  if (buscarTarea) {
    QString usuario = g.gUsuarioSistema;
    usuario.replace(QLatin1Char('\''), QStringLiteral("''"));
    QString patron = nombre;
    patron.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The blank before the closing quote does no harm, because SQL Server ignores trailing blanks
    // in an equality test. LIKE accepts the name anywhere in Proceso, so "VENTAS" also finds
    // "VENTAS.EXE".
    const QString sql = QStringLiteral("SELECT TA_TAREAS.USUARIO, TA_MENU.Proceso, TA_MENU.Clave , TA_MENU.Nombre ") +
                        QStringLiteral(
                            " FROM TA_TAREAS  with(nolock) INNER JOIN TA_MENU ON TA_TAREAS.TAREA = TA_MENU.Clave ") +
                        QStringLiteral(" WHERE (TA_TAREAS.USUARIO = '") + usuario +
                        QStringLiteral(" ') AND (TA_MENU.Proceso LIKE '%") + patron + QStringLiteral("%')");
    ado::Recordset rs;
    principal.AbrirRecordset(sql, rs, &principal.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1, true);
    // Kept apart from tarea, because a row may be found whose Nombre is empty; such a row must not
    // lead to the supervisor rule below.
    bool fila = false;
    if (rs.State() == ado::adStateOpen && !rs.Eof()) {
      tarea = texto(rs.value(QStringLiteral("Nombre")));
      fila = true;
    }
    if (!fila) {
      const QString supervisor = LoginSupervisor();
      // Without an assigned task, the user named like the database and the supervisor get the
      // program's name as task; for others it stays empty. The check for an empty supervisor keeps
      // an empty user name from matching it.
      if (vb::textEquals(principal.gUsuario, principal.gDBName) ||
          (!supervisor.isEmpty() && vb::textEquals(principal.gUsuario, supervisor)))
        tarea = programa;
    }
    principal.CierraRecordset(rs);
  }

  // Looks at the running program rather than at nombre, so passing another name does not produce a
  // row.
  if (vb::textEquals(programa, u"RB774PZ")) return;

  // Read once, so that date and time belong to the same moment even around midnight.
  const QDateTime ahora = plat::now();
  QString v = vb::trim(plat::gLibSistema().NombrePC()).toUpper();
  // The first field is added with true and the later ones with false; keep this pattern when the
  // order of the fields changes.
  AgregarCampoValor(QStringLiteral("Maquina"), v, QStringLiteral("'"), true);
  v = vb::trim(g.gUsuarioSistema).toUpper();
  AgregarCampoValor(QStringLiteral("Usuario"), v, QStringLiteral("'"), false);
  v = vb::trim(nombre).toUpper();
  AgregarCampoValor(QStringLiteral("Formulario"), v, QStringLiteral("'"), false);
  v = vb::trim(tarea).toUpper();
  AgregarCampoValor(QStringLiteral("Tarea"), v, QStringLiteral("'"), false);
  v = FormatearFecha(ahora, FmtFecha()) + QLatin1Char(' ') + FormatearFecha(ahora, FmtHora());
  AgregarCampoValor(QStringLiteral("Ingreso"), v, QStringLiteral("'"), false);
  v = g.gUsuarioSistema;
  // Keeps the user name as typed, whereas the Usuario column gets it trimmed and in upper case.
  AgregarCampoValor(QStringLiteral("NombreUsuario"), v, QStringLiteral("'"), false);
  // The statement list is shared, so it is set back to one empty entry before the new statement is
  // built; leftovers from earlier use would otherwise be sent again.
  gSentencias = QStringList{QString()};
  QString condicion;
  ArmarSentencia(gCamposValores, gSentencias, QStringLiteral("Control_Acceso"), false, condicion, false);
  bool huboError = false;
  int nativo = 0;
  QString enviada, detalle;
  // The outcome stays in local variables and the function returns nothing, so callers cannot tell
  // whether the row was written.
  GActualizarDatoScript(gSentencias, huboError, nativo, false, false, enviada, detalle, true);
}

}  // namespace session
