/*
 * Reads and writes setting rows, each with a group, key, value and auxiliary value, in the
 * application's table on the main connection and in TA_CONFIGURACION on the statistics connection.
 * Reads share leerPrimeraFila, which lets the operator retry a failed open, and writes share
 * grabar, which saves a row whole or not at all. For some programs Cfg keeps values in a
 * process-wide cache, filled key by key or by a preload, and GrabaCfg drops the entry it touches.
 * CfgAux and the QX pair bypass that cache.
 */
#include "session/cfg.h"
#include "platform/programa.h"

#include "data/db_dll.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "session/cfgsql.h"
#include "session/estado.h"
#include "session/finprograma.h"
#include "session/lineacomando.h"
#include "session/manejoerror.h"
#include "session/servicios.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace session {
namespace {

namespace vb = plat::vb;

const QString kTablaQX = QStringLiteral("TA_CONFIGURACION");
// Compared with DATALENGTH, so it counts bytes, not characters.
constexpr int kLimitePrecarga = 8000;

QString texto(const QVariant& v) { return plat::gLibFunciones().ValorCampo(v).toString(); }

// A value of any type as the store writes it: Null as an empty text, truth
// values as the suite's texts.
QString textoValor(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return texto(v);
}

// The table of the application copy; a blank name becomes TA_CONFIGURACION.
QString tablaAplicacion() {
  // A reference to the session's own field, so the default name is stored there too. Cache keys
  // are built from that field, which is why Cfg and the preload call this before touching the
  // cache.
  QString& t = data::gSesion().gTablaConfig;
  if (vb::trim(t).isEmpty()) t = kTablaQX;
  return t;
}

// AbrirRecordset reports a failed open only through the recordset's state here, so this error is
// made up by hand to give the dialog and the log something to show.
plat::VbError errorCerrado() {
  return plat::VbError{ado::adErrObjectClosed,
                       QStringLiteral("No se permite realizar esta operación si el objeto está cerrado."),
                       QStringLiteral("ADODB.Recordset")};
}

// SinFila means the read went on without a row; Abandono means the operator gave up after a failed
// open, and callers then return an empty result.
enum class Lectura { Fila, SinFila, Abandono };

// Opens the statement and reads the first row's VALOR and VALORAUX. A failed
// open goes to the error dialog under `rutina`: Retry opens again, Ignore
// goes on as if no row came back, anything else abandons the read.
Lectura leerPrimeraFila(data::DB_Dll& db, const QString& sql, const QString& rutina, QString& valor, QString& aux) {
  for (;;) {
    // Declared inside the loop so that each retry starts with a new recordset.
    ado::Recordset rs;
    db.AbrirRecordset(sql, rs, &db.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1, true);
    if (rs.State() != ado::adStateOpen) {
      const int r = ManejoError(errorCerrado(), std::nullopt, rutina);
      if (r == plat::vbRetry) continue;
      if (r == plat::vbIgnore) return Lectura::SinFila;
      return Lectura::Abandono;
    }
    Lectura resultado = Lectura::SinFila;
    if (!rs.Eof()) {
      valor = texto(rs.value(QStringLiteral("VALOR")));
      aux = texto(rs.value(QStringLiteral("VALORAUX")));
      resultado = Lectura::Fila;
    }
    db.CierraRecordset(rs);
    return resultado;
  }
}

// A setting's value and auxiliary value; one blank and no auxiliary value
// when it has no row. False when the read was abandoned.
bool leerCfg(data::DB_Dll& db, const QString& sql, const QString& rutina, QString& valor, QString& aux) {
  switch (leerPrimeraFila(db, sql, rutina, valor, aux)) {
    case Lectura::Abandono: return false;
    case Lectura::SinFila:
      // The single blank lets callers tell a setting without a row from an abandoned read, which
      // gives an empty text.
      valor = QStringLiteral(" ");
      aux.clear();
      return true;
    case Lectura::Fila: break;
  }
  return true;
}

QString reglaTheme(const QString& clave, const QString& valor) {
  // A missing THEME row arrives as one blank, which trims to nothing, so it gives "1" just like a
  // row with a blank value.
  if (vb::textEquals(clave, u"THEME") && vb::trim(valor).isEmpty()) return QStringLiteral("1");
  return valor;
}

// The writers' common path on an updatable recordset.
bool grabar(data::DB_Dll& db, const QString& sql, const QString& clave, const QVariant& valor, const QString& valorAux,
            bool politica, const QString& grupo, bool recortar, bool auxSiempreRecortado, bool borrar) {
  ado::Recordset rs;
  db.AbrirRecordset(sql, rs, &db.gCnn, ado::adOpenDynamic, ado::adLockOptimistic, -1, true);
  // Writers show no dialog of their own: a failed open comes back as false and the caller has to
  // deal with it.
  if (rs.State() != ado::adStateOpen) return false;
  bool ok = true;
  if (!rs.Eof()) {
    if (borrar) {
      ok = rs.Delete();
      db.CierraRecordset(rs);
      return ok;
    }
  } else {
    if (borrar) {
      db.CierraRecordset(rs);
      // Deleting a setting that has no row counts as success, since the wanted state is already
      // there.
      return true;
    }
    ok = rs.AddNew();
  }
  if (ok) {
    QString v = textoValor(valor);
    if (recortar) v = vb::trim(v);
    // The call stands before "&& ok" on purpose: each field is still tried after an earlier one
    // failed, and a single failure keeps ok false.
    ok = rs.Fields(QStringLiteral("GRUPO")).setValue(grupo) && ok;
    ok = rs.Fields(QStringLiteral("CLAVE")).setValue(ClaveCfgNormalizada(clave)) && ok;
    ok = rs.Fields(QStringLiteral("VALOR")).setValue(v) && ok;
    ok = rs.Fields(QStringLiteral("PoliticaNegocio")).setValue(politica) && ok;
    // An empty auxiliary value leaves the column alone, so on an existing row the old VALORAUX
    // survives the write.
    if (!valorAux.isEmpty())
      ok = rs.Fields(QStringLiteral("VALORAUX"))
               .setValue((recortar || auxSiempreRecortado) ? vb::trim(valorAux) : valorAux) &&
           ok;
    // A row is saved only when every field took its value; a half-filled row
    // is never written.
    if (ok) ok = rs.Update();
    // Drops the pending insert or edit before the recordset is closed, so no half-made row stays
    // open on it.
    if (!ok && rs.EditMode() != ado::adEditNone) rs.CancelUpdate();
  }
  db.CierraRecordset(rs);
  return ok;
}

// ---- cache ----

struct Par {
  QString valor, aux;
};

// mapa is null until something first needs the cache, precargada says that a preload ran to its
// end, and forzada, when set, overrides the choice by program name.
struct EstadoCache {
  std::unique_ptr<QHash<QString, Par>> mapa;
  bool precargada = false;
  std::optional<bool> forzada;
};

EstadoCache& cache() {
  static EstadoCache c;
  return c;
}

}  // namespace

QString Cfg(const QString& clave, QString* valorAux, const QString& grupo) {
  data::DB_Dll& db = data::DBPrincipal();
  // With the main connection closed the answer is an empty text, and neither the cache nor the
  // table is consulted.
  if (!db.gOpenFlag) return QString();
  const QString tabla = tablaAplicacion();
  const bool conCache = CfgCacheHabilitada();
  if (conCache) {
    QString v, a;
    if (CfgCacheObtener(clave, v, a, grupo)) {
      if (valorAux) *valorAux = a;
      return v;
    }
  }
  QString valor, aux;
  // An abandoned read returns before the cache is written, so the next call asks the table again.
  if (!leerCfg(db, SqlLeerCfg(tabla, clave, grupo), QStringLiteral("Cfg"), valor, aux)) return QString();
  if (valorAux) *valorAux = aux;
  valor = reglaTheme(clave, valor);
  // A setting without a row is cached too, as one blank (or "1" for THEME), so repeated reads of
  // it skip the database. A row added by other means than GrabaCfg stays unseen until the entry is
  // dropped.
  if (conCache) CfgCacheGuardar(clave, valor, aux, grupo);
  return valor;
}

// Returns the auxiliary value of the row picked by key and value: one blank without a row, an
// empty text when the read was abandoned.
QString CfgAux(const QString& clave, const QString& valor) {
  const QString tabla = tablaAplicacion();
  QString v, aux;
  switch (leerPrimeraFila(data::DBPrincipal(), SqlLeerCfgAux(tabla, clave, valor), QStringLiteral("CfgAux"), v, aux)) {
    case Lectura::Abandono: return QString();
    case Lectura::SinFila: return QStringLiteral(" ");
    case Lectura::Fila: break;
  }
  return aux;
}

// Takes the same path as Cfg but over the statistics connection, with the table and the DATOS
// group fixed. It does not test whether that connection is open; a failed open goes through the
// retry dialog.
QString CfgQX(const QString& clave, QString* valorAux) {
  QString valor, aux;
  if (!leerCfg(data::DBEstadisticas(), SqlLeerCfg(kTablaQX, clave, QStringLiteral("DATOS")), QStringLiteral("CfgQX"), valor,
               aux))
    return QString();
  if (valorAux) *valorAux = aux;
  return reglaTheme(clave, valor);
}

bool GrabaCfg(const QString& clave, const QVariant& valor, const QString& valorAux, bool politicaNegocio,
              const QString& grupo, bool recortar, bool borrar) {
  const QString tabla = data::gSesion().gTablaConfig;
  const bool ok = grabar(data::DBPrincipal(), SqlGrabaCfg(tabla, clave, grupo), clave, valor, valorAux, politicaNegocio,
                         grupo, recortar, false, borrar);
  // Dropped whether or not the write succeeded, so the next Cfg reads what the table really holds.
  CfgCacheInvalidar(clave, grupo);
  return ok;
}

bool GrabaCfgQX(const QString& clave, const QVariant& valor, const QString& valorAux, bool politicaNegocio,
                const QString& grupo, bool recortar) {
  // The first flag after recortar trims the auxiliary value even when recortar is false; the
  // second says this writer never deletes.
  return grabar(data::DBEstadisticas(), SqlGrabaCfg(kTablaQX, clave, QStringLiteral("DATOS")), clave, valor, valorAux,
                politicaNegocio, grupo, recortar, true, false);
}

// ---- cache ----

QString CfgCacheClave(const QString& clave, const QString& grupo) {
  // Calls the three-argument overload. The table name is part of the key, so after the session
  // switches tables, values cached from the old one are not found.
  return session::CfgCacheClave(data::gSesion().gTablaConfig, clave, grupo);
}

bool CfgCacheHabilitada() {
  // A forced setting wins in both directions; the program name counts only when nothing is forced.
  if (cache().forzada) return *cache().forzada;
  // The suite's sales and point-of-sale programs; this program is not one.
  static const QStringList kProgramas = {QStringLiteral("PUNTOVENTA"),  QStringLiteral("TPV"),
                                         QStringLiteral("FACTURACION"), QStringLiteral("FACTURADOR"),
                                         QStringLiteral("MOSTRADOR"),   QStringLiteral("VENTAS"),
                                         QStringLiteral("CAJA")};
  return kProgramas.contains(plat::NombrePrograma().toUpper(), Qt::CaseInsensitive);
}

void CfgCacheCrear() {
  if (!cache().mapa) cache().mapa = std::make_unique<QHash<QString, Par>>();
}

bool CfgCacheObtener(const QString& clave, QString& valor, QString& valorAux, const QString& grupo) {
  CfgCacheCrear();
  const auto it = cache().mapa->constFind(CfgCacheClave(clave, grupo));
  // On a miss valor and valorAux are left untouched, so callers must look at the result before
  // using them.
  if (it == cache().mapa->constEnd()) return false;
  valor = it->valor;
  valorAux = it->aux;
  return true;
}

void CfgCacheGuardar(const QString& clave, const QString& valor, const QString& valorAux, const QString& grupo) {
  CfgCacheCrear();
  cache().mapa->insert(CfgCacheClave(clave, grupo), Par{valor, valorAux});
}

void CfgCacheInvalidar(const QString& clave, const QString& grupo) {
  if (!cache().mapa) return;
  // A blank key empties the whole cache, whatever the group, and clears precargada so that an
  // unforced preload will run again.
  if (vb::trim(clave).isEmpty()) {
    cache().mapa->clear();
    cache().precargada = false;
    return;
  }
  cache().mapa->remove(CfgCacheClave(clave, grupo));
}

void CfgCachePrecargarConfiguracion(bool forzar) {
  if (!CfgCacheHabilitada()) return;
  data::DB_Dll& db = data::DBPrincipal();
  if (!db.gOpenFlag) return;
  const QString tabla = tablaAplicacion();
  CfgCacheCrear();
  // Loads once; later calls do nothing unless forced or the cache was emptied through a blank key
  // or CfgCacheReiniciar.
  if (cache().precargada && !forzar) return;
  const float inicio = Timer();
  // Emptied before the query, so a failed open leaves no old values behind and Cfg fills the cache
  // again key by key.
  cache().mapa->clear();
  const QString limite = QString::number(kLimitePrecarga);
  // Long texts are replaced by NULL on the server so that they never travel, and Excedido marks
  // their rows. With VALOR of 9000 bytes the row comes back with NULL and Excedido 1; exactly 8000
  // bytes still passes. A NULL column has a NULL length, which fails the comparison and does not
  // count as too long.
  const QString sql = QStringLiteral("SELECT CLAVE, GRUPO,") + QStringLiteral(" CASE WHEN DATALENGTH(VALOR) > ") + limite +
                      QStringLiteral(" THEN NULL ELSE VALOR END AS VALOR,") +
                      QStringLiteral(" CASE WHEN DATALENGTH(VALORAUX) > ") + limite +
                      QStringLiteral(" THEN NULL ELSE VALORAUX END AS VALORAUX,") +
                      QStringLiteral(" CASE WHEN DATALENGTH(VALOR) > ") + limite +
                      QStringLiteral(" OR DATALENGTH(VALORAUX) > ") + limite +
                      QStringLiteral(" THEN 1 ELSE 0 END AS Excedido,") +
                      QStringLiteral(" DATALENGTH(VALOR) AS BytesValor, DATALENGTH(VALORAUX) AS BytesValorAux") +
                      QStringLiteral(" FROM ") + tabla + QStringLiteral(" with(nolock)");
  ado::Recordset rs;
  db.AbrirRecordset(sql, rs, &db.gCnn, ado::adOpenForwardOnly, ado::adLockReadOnly, -1, true);
  if (rs.State() != ado::adStateOpen) {
    LogPerf(QStringLiteral("CfgCachePrecargarConfiguracion error"), inicio,
            QStringLiteral("Err=3704 ") + errorCerrado().description);
    return;
  }
  int excedidas = 0;
  while (!rs.Eof()) {
    QString grupo = vb::trim(texto(rs.value(QStringLiteral("GRUPO"))));
    // Rows with a blank group are filed under DATOS, so a lookup for that group finds them.
    if (grupo.isEmpty()) grupo = QStringLiteral("DATOS");
    const QString clave = texto(rs.value(QStringLiteral("CLAVE")));
    if (vb::val(texto(rs.value(QStringLiteral("Excedido")))) != 1) {
      CfgCacheGuardar(clave, texto(rs.value(QStringLiteral("VALOR"))), texto(rs.value(QStringLiteral("VALORAUX"))), grupo);
    } else {
      // Too long to preload, so the key is only counted and logged; Cfg finds no entry and reads
      // it from the table when asked.
      ++excedidas;
      LogPerf(QStringLiteral("CfgCachePrecargarConfiguracion clave excedida, no se cachea"), -1,
              QStringLiteral("Clave=") + clave + QStringLiteral(" Grupo=") + grupo + QStringLiteral(" BytesValor=") +
                  texto(rs.value(QStringLiteral("BytesValor"))) + QStringLiteral(" BytesValorAux=") +
                  texto(rs.value(QStringLiteral("BytesValorAux"))));
    }
    rs.MoveNext();
  }
  db.CierraRecordset(rs);
  // Set only after the last row was read; the early return after a failed open does not reach it.
  cache().precargada = true;
  LogPerf(QStringLiteral("CfgCachePrecargarConfiguracion"), inicio,
          QStringLiteral("Claves=") + QString::number(cache().mapa->size()) + QStringLiteral(" Excedidas=") +
              QString::number(excedidas));
}

// Passing nullopt gives the decision back to the program name. Entries already cached stay, and
// are used again if the cache is enabled later.
void CfgCacheForzarHabilitada(std::optional<bool> habilitada) { cache().forzada = habilitada; }

void CfgCacheReiniciar() {
  // Frees the map, which the next cache access builds again, but keeps a forced setting in force.
  cache().mapa.reset();
  cache().precargada = false;
}

}  // namespace session
