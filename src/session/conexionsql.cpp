#include "session/conexionsql.h"

#include "data/db_dll.h"
#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "platform/finprograma.h"

namespace session {
namespace {

using plat::RegistrarEnLogErrores;

// The program's main connection, DBPrincipal. Statements go through its
// EjecutaConsultaSQL; the single-row reads and the error row open their
// recordsets on its connection directly, so that a missing table or a
// dropped connection is skipped without a dialog, as these services
// promise.
class ConexionDBPrincipal : public ConexionSQL {
 public:
  void ejecutar(const QString& sql) override { data::DBPrincipal().EjecutaConsultaSQL(sql); }

  QList<ErrorProveedor> errores() const override {
    QList<ErrorProveedor> r;
    for (const auto& e : data::DBPrincipal().gCnn.Errors().list())
      r.append(ErrorProveedor{e.Number, e.NativeError, e.SQLState, e.Description});
    return r;
  }

  void limpiarErrores() override { data::DBPrincipal().gCnn.Errors().Clear(); }

  std::optional<QVariant> primerValor(const QString& consulta) override {
    ado::Recordset rs;
    if (!abrir(consulta, rs, ado::adOpenForwardOnly, ado::adLockReadOnly)) return std::nullopt;
    std::optional<QVariant> v;
    if (!rs.Eof() && rs.Fields().Count() > 0) v = rs.value(0);
    rs.Close();
    return v;
  }

  bool agregarFila(const QString& consulta, const QList<QPair<QString, QVariant>>& valores) override {
    ado::Recordset rs;
    if (!abrir(consulta, rs, ado::adOpenDynamic, ado::adLockOptimistic)) return false;
    bool ok = rs.AddNew();
    for (const auto& [columna, valor] : valores)
      if (ok) ok = rs.Fields(columna).setValue(valor);
    ok = ok && rs.Update();
    if (!ok) rs.CancelUpdate();
    rs.Close();
    return ok;
  }

  QString nombreBase() const override { return data::DBPrincipal().gDBName; }
  QString cadenaConexion() const override { return data::DBPrincipal().gConnString; }

 private:
  static bool abrir(const QString& consulta, ado::Recordset& rs, int cursor, int bloqueo) {
    data::DB_Dll& db = data::DBPrincipal();
    if (db.gCnn.State() != ado::adStateOpen) return false;
    try {
      QString texto = db.SS_TSinonimos(consulta);
      if (data::EsConexionOracle(db.gCnn.ConnectionString())) texto = db.ORACLE_Dicc(texto);
      return rs.Open(texto, db.gCnn, cursor, bloqueo);
    } catch (const data::ErrorArgumento& e) {
      // A text the Oracle dialect cannot take: these services skip it
      // without a dialog, but the reason stays in the error log.
      RegistrarEnLogErrores(QStringLiteral("ConexionSQL"), e.detalle);
      return false;
    }
  }
};

}  // namespace

}  // namespace session

template <>
session::ConexionSQL& plat::DefaultService<session::ConexionSQL>::get() {
  static session::ConexionDBPrincipal c;
  return c;
}
