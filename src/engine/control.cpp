/*
 * Reports one event of a backup run to a central SQL Server by calling a stored procedure. The
 * remote connection is obtained first; then the names of database, server, client and machine are
 * gathered, cut to the declared lengths and sent as parameters. A refused call goes to the error
 * log and leaves the caller's id as it was.
 */
#include "engine/control.h"

#include "platform/programa.h"

#include "data/db_dll.h"
#include "data/session_state.h"
#include "platform/finprograma.h"
#include "platform/marvik.h"
#include "session/cfg.h"
#include "session/conexionqx.h"

namespace engine {

void RegistrarControl(qint32& idControl, const QString& tipo, const QString& mensaje) {
  const data::SessionState& s = data::gSesion();
  if (!session::ConexionBaseRemota(s.gServidorRemoto, s.gBaseRemota, s.gUsuarioRemoto, s.gPasswordRemoto, QString(),
                                   QString(), true))
    return;
  data::DB_Dll& principal = data::DBPrincipal();
  const QString base = principal.gDBName.trimmed();
  QString textoBase = base;
  {
    // The alias is looked up by database and server together, so equal names on two servers can
    // differ. Base VENTAS with alias Central is sent as "VENTAS(Central)".
    const QString alias = session::CfgQX(QStringLiteral("Alias_BASES_") + base + QStringLiteral(" Ser: ") +
                                         principal.gServidor);
    textoBase = base + u'(' + alias + u')';
  }
  const QString cliente = session::CfgQX(QStringLiteral("FTP_CODIGOCTA_") + base).trimmed();

  ado::Command cmd;
  cmd.setActiveConnection(data::DBRemota().gCnn);
  cmd.setCommandText(QStringLiteral("sp_insertaControl"));
  cmd.setCommandType(ado::adCmdStoredProc);
  // The value is cut to the declared length before it is bound, so a message of 300 characters
  // travels as its first 255.
  auto texto = [&](const char* nombre, long largo, const QString& valor) {
    cmd.Parameters().Append(
        cmd.CreateParameter(QLatin1String(nombre), ado::adVarChar, ado::adParamInput, largo, valor.left(int(largo))));
  };
  auto entero = [&](const char* nombre, int direccion, qint32 valor) {
    cmd.Parameters().Append(cmd.CreateParameter(QLatin1String(nombre), ado::adInteger, direccion, 0, valor));
  };
  texto("@Tipo", 1, tipo);
  texto("@IdCliente", 15, cliente);
  texto("@NombrePC", 150, plat::gLibSistema().NombrePC());
  texto("@Usuario", 150, principal.gUsuario);
  texto("@BaseDatos", 150, textoBase);
  entero("@NroError", ado::adParamInput, 0);
  texto("@MensajeError", 255, mensaje);
  texto("@ServidorSQL", 150, principal.gServidor);
  texto("@Proceso", 150, plat::NombrePrograma());
  entero("@Secuencia", ado::adParamInput, 0);
  // The id goes out and comes back in this one parameter, hence the input/output direction; it can
  // be read only after Execute.
  entero("@IdControl", ado::adParamInputOutput, idControl);
  cmd.Execute();
  // The event is lost, the run goes on; the error log keeps why.
  if (cmd.lastError().isError()) {
    plat::RegistrarEnLogErrores(QStringLiteral("RegistrarControl"), QStringLiteral("No se registro el evento \"") + tipo +
                                                                        QStringLiteral("\" en el servidor central: ") +
                                                                        cmd.lastError().description);
    return;
  }
  if (idControl == 0) {
    bool ok = false;
    const qint32 id = cmd.Parameters().Item(QStringLiteral("@IdControl")).Value().toInt(&ok);
    // A value that is not a number leaves the id at 0, so a later event sent with the same
    // variable asks for one again.
    if (ok) idControl = id;
  }
}

}  // namespace engine
