/*
 * Checks an operator's name and password against TA_USUARIOS and writes the audit rows for actions
 * on vouchers. The two halves meet in the shared session state: UsuarioValido stores the name in
 * gUsuarioSistema, and RegistraAccionCpte later writes it in the Usuario column. A login should
 * therefore come before any action is recorded.
 */
#include "session/usuariovalido.h"
#include "platform/programa.h"

#include "data/db_dll.h"
#include "platform/marvik.h"
#include "platform/vb.h"
#include "session/builders.h"
#include "session/cfgsql.h"
#include "session/estado.h"
#include "session/finprograma.h"
#include "session/fileutil.h"

#include <QStringList>

namespace session {
namespace {

namespace vb = plat::vb;

QString texto(const QVariant& v) { return plat::gLibFunciones().ValorCampo(v).toString(); }

// Reads a flag whatever type the column delivers. Null and text that vb::toBool cannot interpret
// count as false, and any non-zero number is true, so -1 and 1 both pass.
bool comoBooleano(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return false;
  if (v.typeId() == QMetaType::QString) return vb::toBool(v.toString()).value_or(false);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  return v.toDouble() != 0.0;
}

// The administrator flag is held twice, in the session state and in the main database object. Both
// copies must change together, as they also do after a successful login.
void quitarAdministrador() {
  data::gSesion().gEsAdministrador = false;
  data::DBPrincipal().gEsAdmin = false;
}

}  // namespace

bool UsuarioValido(const QString& usuario, const QString& password) {
  data::DB_Dll& db = data::DBPrincipal();
  data::SessionState& g = data::gSesion();
  if (vb::textEquals(usuario, db.gDBName)) {
    g.gUsuarioSistema = usuario;
    // The database's own account runs the scheduled backups; it never
    // inherits the rights of a user tried before.
    quitarAdministrador();
    return true;
  }
  // The program's name decides which SISTEMA values a user row may carry: one for TOLVEN, either
  // of two for any other name.
  const QStringList familias = vb::textEquals(plat::NombrePrograma(), u"TOLVEN")
                                   ? QStringList{QStringLiteral("TOLVEN")}
                                   : QStringList{QStringLiteral("rb774pz"), QStringLiteral("KEST")};
  QStringList condiciones;
  for (const QString& f : familias) condiciones << QStringLiteral("SISTEMA = ") + LiteralSQL(f);
  // The parentheses matter: AND binds tighter than OR, so without them the second SISTEMA value
  // would match rows of every user name.
  const QString sql = QStringLiteral("SELECT NOMBRE, SISTEMA, Password, Administrador FROM TA_USUARIOS WHERE NOMBRE = ") +
                      LiteralSQL(vb::trim(usuario)) + QStringLiteral(" AND (") + condiciones.join(QStringLiteral(" OR ")) +
                      QLatin1Char(')');
  ado::Recordset rs;
  db.AbrirRecordset(sql, rs, &db.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1, true);
  // A recordset that did not open is raised as an error, so that a failed read isn't taken for an
  // unknown user.
  if (rs.State() != ado::adStateOpen) {
    throw data::ErrorBD{plat::VbError{ado::adErrObjectClosed,
                                      QStringLiteral("No se pudo leer la tabla de usuarios TA_USUARIOS"),
                                      QStringLiteral("UsuarioValido")}};
  }
  bool valido = false;
  if (!rs.Eof()) {
    g.gUsuarioSistema = usuario;
    const std::optional<QString> guardada = plat::gLibFunciones().Desencriptar(texto(rs.value(QStringLiteral("Password"))));
    // A stored password that yields no decrypted value fails the login, even against an empty
    // password.
    valido = guardada.has_value() && guardada->compare(password, Qt::CaseInsensitive) == 0;
    if (valido) {
      g.gEsAdministrador = comoBooleano(rs.value(QStringLiteral("Administrador")));
      db.gEsAdmin = g.gEsAdministrador;
    } else {
      quitarAdministrador();
    }
  }
  db.CierraRecordset(rs);
  return valido;
}

// Adds one row to V_MV_CPTEACCIONES. `complemento` is also an output: an empty one comes back to
// the caller as "0".
void RegistraAccionCpte(const QString& tipoComprobante, const QString& idComprobante, QString& complemento, bool esInsercion,
                        bool esModificacion, const QString&, const QString& descripcion, const QString& cuenta,
                        bool esError) {
  const plat::Funciones& fn = plat::gLibFunciones();
  const data::SessionState& g = data::gSesion();
  if (complemento.isEmpty()) complemento = QStringLiteral("0");
  // The first true flag wins, in the order error, insertion, modification; with none set the
  // action is 'B'. An insertion that failed, with esError and esInsercion both true, is recorded
  // as 'ER'. The quotes belong to the value, because the list below takes it as finished SQL text.
  const QString tipoAccion = esError          ? QStringLiteral("'ER'")
                             : esInsercion    ? QStringLiteral("'A'")
                             : esModificacion ? QStringLiteral("'M'")
                                              : QStringLiteral("'B'");
  // The server's own clock, written in the unambiguous ISO form so that a
  // server with any date order stores the same moment.
  const QString fecha = FechaServidor().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  // Nothing in this program names a batch process.
  const QString procesoLote;
  // Each value must already be SQL text, which is why the strings go through LiteralSQL, while
  // tipoAccion brings its own quotes and complemento goes in bare.
  QList<ParCampoValor> lista = {
      {QStringLiteral("TC"), LiteralSQL(fn.FormatoCodigo(vb::trim(tipoComprobante), 4))},
      {QStringLiteral("IdComprobante"), LiteralSQL(idComprobante)},
      {QStringLiteral("IdComplemento"), complemento},
      {QStringLiteral("Tipo_accion"), tipoAccion},
      {QStringLiteral("FECHAHORA"), LiteralSQL(fecha)},
      {QStringLiteral("Usuario"), LiteralSQL(g.gUsuarioSistema)},
      {QStringLiteral("PC"), LiteralSQL(plat::gLibSistema().NombrePC())},
      {QStringLiteral("SYSTEMUSER"), LiteralSQL(vb::trim(fn.LargoFijo(descripcion, 255)))},
      {QStringLiteral("Proceso"),
       LiteralSQL(fn.LargoFijo(vb::trim(plat::NombrePrograma()) + QLatin1Char(' ') + g.gParametroAdicional, 255))},
      {QStringLiteral("ProcesoLote"), LiteralSQL(vb::trim(fn.LargoFijo(vb::trim(procesoLote), 25)))},
      {QStringLiteral("Cuenta"), LiteralSQL(vb::trim(fn.LargoFijo(vb::trim(cuenta), 15)))},
  };
  QString sentencia = QStringLiteral("INSERT INTO V_MV_CPTEACCIONES ");
  ArmarInsert(sentencia, lista, true);
  data::DBPrincipal().EjecutaConsultaSQL(sentencia);
}

}  // namespace session
