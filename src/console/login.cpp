/*
 * Creates a database's login by writing a script with a new password, running it on the main
 * connection and comparing whether the login exists before and after. Only a login that appeared
 * in between gets the new password stored; otherwise the stored one is returned. The main
 * connection must be open, and it is moved back to its own database once the script has run.
 */
#include "console/login.h"

#include "console/textos.h"
#include "data/db_dll.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/textfile.h"
#include "platform/vb.h"
#include "session/credenciales.h"
#include "session/scriptrunner.h"

#include <QFile>

namespace console {

QString CarpetaScriptLogin() {
  QString carpeta = qEnvironmentVariable("TEMP");
  if (plat::vb::trim(carpeta).isEmpty()) carpeta = plat::gLibSistema().CarpetaTemporal();
  return plat::gLibFunciones().BarraFinal(carpeta);
}

std::optional<bool> ExisteLogin(const QString& nombre) {
  data::DB_Dll& db = data::DBPrincipal();
  ado::Recordset rs = db.gCnn.Execute(QStringLiteral("SELECT COUNT(*) AS N FROM master.dbo.syslogins WHERE name = N") +
                                      LiteralSql(nombre));
  if (rs.State() != ado::adStateOpen) return std::nullopt;
  // Three outcomes stay distinct: a count above zero is true, zero is false, and no row is
  // unknown, which RegistrarUsuario treats differently before and after the script.
  const std::optional<bool> r = rs.Eof() ? std::optional<bool>() : std::optional<bool>(rs.value(0).toInt() > 0);
  rs.Close();
  return r;
}

QString RegistrarUsuario(const QString& nombre) {
  const QString ruta = CarpetaScriptLogin() + QStringLiteral("CDB7.SQL");
  const QString password = NuevaClaveLogin();
  QStringList lineas = ScriptLogin(nombre, password);
  plat::VbError e;
  // A leftover file would keep its old permissions when reopened, so it is removed before the new
  // one is created.
  QFile::remove(ruta);
  // Created private before the password goes in.
  QFile nuevo(ruta);
  if (nuevo.open(QIODevice::WriteOnly)) {
    nuevo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    nuevo.close();
  }
  if (!plat::writeLines(ruta, lineas, &e)) {
    // Numbers that are not negative get a leading blank in place of the sign, as Visual Basic's
    // Str does: 53 becomes " 53", while -5 stays "-5".
    const QString numero = e.number < 0 ? QString::number(e.number) : QLatin1Char(' ') + QString::number(e.number);
    plat::MsgBox(QStringLiteral("SQL Server start failed.  \rSQL-DMO error:  ") + numero + QLatin1Char(' ') + e.description,
                 plat::vbOKOnly, QString());
    return {};
  }
  // Has to be asked before the script runs, or a new login would look like an old one. An unknown
  // answer counts as existing, which keeps the stored password from being replaced by one that may
  // not sign in.
  const std::optional<bool> existia = ExisteLogin(nombre);
  bool autorizado = false;
  session::EjecutarScript(ruta, nullptr, QString(), autorizado, false);
  QFile::remove(ruta);
  data::DB_Dll& db = data::DBPrincipal();
  // The script's USE left the connection in that database.
  if (!db.gDBName.isEmpty()) db.gCnn.Execute(QStringLiteral("USE ") + NombreSql(db.gDBName));
  // A login that was there already (15025), or a connection without the
  // right to create one (15247), leaves the server as it was: the password
  // that signs in is still the stored one.
  if (existia.value_or(true) || !ExisteLogin(nombre).value_or(false)) {
    plat::MsgBox(QStringLiteral("No se creo el login ") + nombre +
                     QStringLiteral(": ya existia o la conexion no tiene permiso para crearlo. Se conserva la "
                                    "contraseña guardada."),
                 plat::vbExclamation, QStringLiteral("Aviso al operador"));
    return session::PasswordBaseDatos(db.gServidor, nombre);
  }
  // Saved under the same server and name that the branch above reads, and only now that the login
  // is known to be new.
  session::GrabarPasswordBaseDatos(db.gServidor, nombre, password);
  return password;
}

}  // namespace console
