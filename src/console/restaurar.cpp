/*
 * Restores a backup file over the main connection in one of three ways, asking the operator first
 * and reporting the outcome in message boxes. Restaurar checks the file, moves the connection to
 * another server if asked, calls the function for the chosen type and then moves the connection
 * back. The two overwriting types send their statement through fueraDeLaBase and enviar; a new
 * database takes its own path, because it needs the backup's logical names first and registration
 * afterwards. They all share data::DBPrincipal(), so its error list has to be read before another
 * statement is sent.
 */
#include "console/restaurar.h"

#include "console/textos.h"
#include "data/basestxt.h"
#include "data/db_dll.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "session/basesarchivo.h"
#include "session/estado.h"
#include "session/fileutil.h"

namespace console {
namespace {

namespace vb = plat::vb;

const QString kUsuario = QStringLiteral("Aviso al Usuario");
const QString kCancelada = QStringLiteral("Restauracion Cancelada!!!");

// Only an explicit Yes counts as consent; estilo adds the icon and the default button.
bool si(const QString& texto, int estilo) {
  return plat::MsgBox(texto, plat::vbYesNo | estilo, QStringLiteral("ATENCION")) == plat::vbYes;
}

void info(const QString& texto, const QString& titulo) { plat::MsgBox(texto, plat::vbInformation, titulo); }

// The main connection's state before a switch to another server.
struct Conmutacion {
  // Stays false while the connection has not been moved, and Restaurar then skips volver.
  bool activa = false;
  QString servidor, usuario, password, base;
};

// Puts the saved server, login and database back before reopening, since OpenServerADODB is given
// none of them as arguments.
void volver(const Conmutacion& c) {
  data::DB_Dll& db = data::DBPrincipal();
  db.gServidor = c.servidor;
  db.gUsuario = c.usuario;
  db.gUserPassWord = c.password;
  db.gDBName = c.base;
  // The other server may have refused the connection, in which case there is nothing to close.
  if (db.gOpenFlag) db.gCnn.Close();
  db.gOpenFlag = false;
  db.OpenServerADODB(false, 3, QString(), true, true);
}

// Sends one statement and reports its outcome.
bool enviar(const QString& sentencia, bool origen) {
  data::DB_Dll& db = data::DBPrincipal();
  db.gCnn.Execute(sentencia);
  // The errors are read at once, before fueraDeLaBase sends its USE statement on the same
  // connection.
  const QString errores = TextoErroresRestauracion(origen);
  if (errores.isEmpty()) {
    info(QStringLiteral("Restauracion Finalizada!!!"), kUsuario);
    return true;
  }
  plat::MsgBox(errores, plat::vbOKOnly, QString());
  return false;
}

// Returns true when the file is missing, after telling the operator, so callers stop on true.
bool faltaArchivo(const QString& archivo) {
  if (session::ExisteArchivo(archivo)) return false;
  info(QStringLiteral("No se encuentra el archivo ") + archivo +
           QStringLiteral("\r\nPor favor verifique la ubicacion del arhchivo a restaurar"),
       QStringLiteral("Aviso al operador"));
  return true;
}

// A database in use cannot be restored (3102): the connection leaves for
// master while the statement runs and comes back to its database after.
template <typename F>
bool fueraDeLaBase(F&& restaurar) {
  data::DB_Dll& db = data::DBPrincipal();
  // The name is copied before leaving for master, as it is needed to come back.
  const QString base = db.gDBName;
  db.gCnn.Execute(QStringLiteral("USE master"));
  const bool ok = restaurar();
  // With no database name, as Restaurar sets before connecting to another server, there is nothing
  // to return to and USE would lack its argument.
  if (!base.isEmpty()) {
    // The result check has read the statement's errors already.
    db.gCnn.Execute(QStringLiteral("USE ") + NombreSql(base));
  }
  return ok;
}

bool restaurarOrigen(const DatosRestauracion& d) {
  // The questions run in order and the first No ends them. In the first and third the default
  // button is the second one, No, so pressing Enter does not start the restore.
  if (!si(QStringLiteral("-Esta seguro que desea Restaurar los datos de la Base de Datos de Origen?"),
          plat::vbExclamation | plat::vbDefaultButton2) ||
      !si(QStringLiteral("-Confirma la restauracion de los datos? "), plat::vbExclamation) ||
      !si(QStringLiteral("Recuerde que al restuarar una base de datos completa, perdera los datos posteriores al "
                         "backup que desea restaurar\r\n-Esta seguro de continuar...???"),
          plat::vbCritical | plat::vbDefaultButton2)) {
    info(kCancelada, kUsuario);
    return false;
  }
  const QString base = data::DBPrincipal().gDBName;
  return fueraDeLaBase([&] { return enviar(RestaurarOrigen(base, d.archivo), true); });
}

bool confirmar() {
  if (si(QStringLiteral("-Confirma la restauracion de los datos?"), plat::vbExclamation)) return true;
  info(kCancelada, QStringLiteral("Avido al Usuario"));
  return false;
}

bool restaurarExistente(const DatosRestauracion& d, const ServiciosRestauracion& s) {
  QString motivo;
  // Without the existeDB callback the database counts as missing and nothing is overwritten. A
  // reason given in motivo replaces the general message.
  if (!(s.existeDB && s.existeDB(&motivo))) {
    info(motivo.isEmpty() ? QStringLiteral("La base de datos es Inexistente!!!") : motivo, kUsuario);
    return false;
  }
  if (!confirmar()) return false;
  if (!si(QStringLiteral("IMPORTANTE:\r\nEsta a punto de sobreescribir la base de datos ") + d.base +
              QStringLiteral("\r\n\r\n-Esta Seguro...?"),
          plat::vbExclamation))
    return false;
  if (faltaArchivo(d.archivo)) return false;
  return fueraDeLaBase([&] { return enviar(RestaurarExistente(d.base, d.archivo), false); });
}

bool restaurarNueva(const DatosRestauracion& d, const ServiciosRestauracion& s) {
  // The test is the reverse of the one for an existing database: a name already taken stops the
  // restore. No reason is asked for, hence the null pointer.
  if (s.existeDB && s.existeDB(nullptr)) {
    info(QStringLiteral("La base de datos ingresada ya existe!!!"), kUsuario);
    return false;
  }
  if (!confirmar()) return false;
  if (faltaArchivo(d.archivo)) return false;
  // Stays on while the file list is read and the restore runs. No return lies between this call
  // and the one that turns it off, so the page is not left busy by an early exit.
  if (s.ocupado) s.ocupado(true);
  data::DB_Dll& db = data::DBPrincipal();
  QString logicoDatos, logicoLog;
  // The restore needs the logical file names stored in the backup. The first row is taken as the
  // data file and the second as the log; a name that is not found stays empty.
  ado::Recordset rs = db.gCnn.Execute(ListaArchivosBackup(d.archivo));
  if (rs.State() == ado::adStateOpen && !rs.Eof()) {
    logicoDatos = rs.value(QStringLiteral("LogicalName")).toString();
    if (rs.MoveNext() && !rs.Eof()) logicoLog = rs.value(QStringLiteral("LogicalName")).toString();
  }
  // The record set is closed before the restore goes out on the same connection.
  if (rs.State() == ado::adStateOpen) rs.Close();
  db.gCnn.Execute(
      RestaurarNueva(d.base, d.archivo, logicoDatos.trimmed(), d.ubicacionDatos, logicoLog.trimmed(), d.ubicacionLog));
  if (s.ocupado) s.ocupado(false);
  const QString errores = TextoErroresRestauracion(false);
  if (!errores.isEmpty()) {
    plat::MsgBox(errores, plat::vbOKOnly, QString());
    // The errors have been shown, so they are removed from the shared connection before control
    // returns.
    db.gCnn.Errors().Clear();
    return false;
  }
  info(QStringLiteral("Restauracion Finalizada!!!"), kUsuario);
  // Reached only after a restore without errors. The password generated for the new login is
  // stored with the database's entry just below; without the callback it is empty.
  const QString password = s.registrarUsuario ? s.registrarUsuario(d.base) : QString();
  bool oracle = false;
  data::gArchivoBases() = data::RutaBasesPrograma();
  session::AgregarBaseArchivo(d.base, d.base, d.base, password, vb::trim(d.servidor), data::gSesion().gIpBases, oracle);
  // Reloaded last, once the new entry has been added.
  if (s.cargarCombo) s.cargarCombo();
  return true;
}

}  // namespace

// Works on the errors the last statement left on the main connection. For example, messages
// numbered 0, 3102 and 3013 lose the 0; with origen true the text is that of 3013 alone, otherwise
// 3102 and 3013 on two lines. Errors after the second are not shown.
QString TextoErroresRestauracion(bool origen) {
  const ado::Errors& e = data::DBPrincipal().gCnn.Errors();
  // Informational messages (number 0) are not errors.
  QList<ado::Error> errores;
  for (const ado::Error& x : e.list())
    if (x.Number != 0) errores << x;
  if (errores.isEmpty()) return {};
  // A single error is reported as it stands.
  if (errores.size() == 1)
    return errores[0].Description + QLatin1Char('(') + QString::number(errores[0].Number) + QLatin1Char(')');
  const ado::Error& segundo = errores[1];
  const QString cola = segundo.Description + QLatin1Char('(') + QString::number(segundo.Number) + QLatin1Char(')');
  return origen ? cola : errores[0].Description + QStringLiteral("\r\n") + cola;
}

bool Restaurar(const DatosRestauracion& d, const ServiciosRestauracion& s) {
  // Checked before the connection is touched, so a wrong path needs nothing undone.
  if (!session::ExisteArchivo(d.archivo)) {
    info(QStringLiteral("El archivo especificado no existe!!!"), kUsuario);
    return false;
  }
  data::DB_Dll& db = data::DBPrincipal();
  Conmutacion c;
  if (!vb::textEquals(d.servidor, db.gServidor)) {
    // The old values must be saved before the lines below overwrite them. Their order follows the
    // fields of Conmutacion.
    c = {true, db.gServidor, db.gUsuario, db.gUserPassWord, db.gDBName};
    if (db.gOpenFlag) db.gCnn.Close();
    db.gOpenFlag = false;
    db.gUsuario = d.usuario;
    // The old database belongs to the server being left, so the new connection is opened without a
    // name.
    db.gDBName.clear();
    db.gUserPassWord = d.password;
    db.gServidor = d.servidor;
    db.OpenServerADODB(false, 3, QString(), true, true);
    // Success is read from the flag, which was cleared before the attempt.
    if (!db.gOpenFlag) {
      info(QStringLiteral("No se puede conectar al Servidor Destino..., verifique su nombre de usuario o password"),
           QStringLiteral("Aviso al operador!"));
      // The original connection is brought back here because this return skips the common exit
      // below.
      volver(c);
      return false;
    }
  }
  bool ok = false;
  switch (d.tipo) {
    case TipoRestauracion::Origen: ok = restaurarOrigen(d); break;
    case TipoRestauracion::Existente: ok = restaurarExistente(d, s); break;
    case TipoRestauracion::Nueva: ok = restaurarNueva(d, s); break;
  }
  // Runs whether the restore succeeded, failed or was cancelled.
  if (c.activa) volver(c);
  return ok;
}

}  // namespace console
