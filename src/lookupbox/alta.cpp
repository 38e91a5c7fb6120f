/*
 * Decides whether a code table accepts a new row and builds the SQL texts for it; the statements
 * are returned as strings and run by the caller. PermisoDeTabla comes first, since it yields both
 * the task that SentenciaPermiso asks about and the width for the new code. NuevoCodigo works on
 * the keys that the query of SentenciaClaves reads, and its result goes with the text of
 * DescripcionAlta into SentenciaAlta. For a motive table, InputDeMotivo gives a template query
 * whose row must be read before LoteInputs can copy from it. No state is kept between calls.
 */
#include "lookupbox/alta.h"

#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "platform/marvik.h"
#include "platform/vb.h"

#include <limits>

namespace lookupbox {

namespace vb = plat::vb;

namespace {

// These tables share one task and the common code width. Names are compared whole, so a prefix
// counts: TA_ESTADOS matches, V_TA_ESTADOS does not.
const char* const kTablasComunes[] = {"TA_ESTADOS",        "TA_CCOSTO",        "TA_CLASIFICACIONES", "TA_TIPOVEHICULO",
                                      "TA_MARCAVEHICULO",  "TA_PAISES",        "TA_TIPICOS",         "TA_TIPODOCUMENTO",
                                      "V_TA_Bancos",       "V_Ta_Cajas",       "V_TA_Categoria",     "V_TA_Cpra_Vta",
                                      "V_TA_DEPOSITO",     "V_TA_DESTINO",     "V_TA_MotivoCpra",    "V_TA_MotivoStock",
                                      "V_TA_MotivoVta",    "V_TA_Origen",      "V_TA_Rubros",        "V_TA_STATUS",
                                      "V_TA_Tecnicos",     "V_TA_TIPOACEITES", "V_TA_TipoArticulo",  "V_TA_Unidad",
                                      "V_TA_UnidadNegocio"};

// Columns that the sales and the purchase input tables both have; InputDeMotivo appends the ones
// that differ. A name added here enters the inserts of both and must also exist in both template
// rows.
const char* const kColumnasComunes[] = {"Repuestos",       "Servicios",     "Otros",           "V_DFI_CTAVTA",
                                        "V_DFI_IMPINT",    "V_DFI_PERCIB",  "V_DFI_PERCIVA",   "V_DFI_PERCGAN",
                                        "V_DFI_DESCUENTO", "C_CFI_CTACPRA", "C_CFI_IMPINT",    "C_CFI_PERCIB",
                                        "C_CFI_PERCIVA",   "C_CFI_PERCGAN", "C_CFI_DESCUENTO", "PG_DESCUENTO",
                                        "PG_RETGAN",       "PG_RETIB",      "PG_RETIVA",       "PG_ANTICIPOS",
                                        "CB_DESCUENTO",    "CB_RETGAN",     "CB_RETIB",        "CB_RETIVA",
                                        "CB_ANTICIPOS"};

// Accepts only ASCII 0 to 9, so a sign, a decimal point or an inner blank disqualifies a key.
// Empty text is refused explicitly, as the loop alone would let it pass.
bool TodoDigitos(const QString& s) {
  if (s.isEmpty()) return false;
  for (const QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Pads on the left and never cuts: with width 4, "12" becomes "  12" and "12345" is returned
// unchanged.
QString Derecha(const QString& numero, int largo) {
  if (numero.size() >= largo) return numero;
  return QString(largo - numero.size(), QLatin1Char(' ')) + numero;
}

}  // namespace

std::optional<PermisoAlta> PermisoDeTabla(const QString& tabla) {
  if (vb::textEquals(tabla, u"V_MA_MANTENIMIENTOS"))
    return PermisoAlta{QStringLiteral("D010180"), kLargoCodigoMantenimientos};
  if (vb::textEquals(tabla, u"V_TA_VENDEDORES")) return PermisoAlta{QStringLiteral("D010160"), kLargoCodigoComun};
  for (const char* t : kTablasComunes)
    if (vb::textEquals(tabla, QString::fromLatin1(t))) return PermisoAlta{QStringLiteral("D010301"), kLargoCodigoComun};
  return std::nullopt;
}

// The selected column merely repeats the value asked for, so the answer lies in whether a row
// comes back.
QString SentenciaPermiso(const QString& tarea, const QString& usuario) {
  return QStringLiteral("SELECT tarea FROM ta_tareas WHERE tarea = ") + data::SQLValue(tarea) +
         QStringLiteral(" AND usuario = ") + data::SQLValue(usuario);
}

// Keys "   7", "0012" and "A30" with width 4 give 7, 12 and a skipped key, so the result is "
// 13". Gaps in the numbering are not reused.
std::optional<QString> NuevoCodigo(const QStringList& claves, int largo) {
  qint64 mayor = 0;
  for (const QString& clave : claves) {
    const QString t = vb::trim(clave);
    if (!TodoDigitos(t)) continue;
    // Leading zeros go first so that the digit count reflects the size of the number:
    // "000000000012" counts as 12. The last digit stays, which keeps "0" from becoming empty.
    QString cifras = t;
    while (cifras.size() > 1 && cifras.front() == u'0') cifras.remove(0, 1);
    // A key of more than ten digits lies past the 32-bit range: no successor fits.
    if (cifras.size() > 10) return std::nullopt;
    // At most ten digits remain here, so the conversion cannot overflow 64 bits.
    const qint64 n = cifras.toLongLong();
    if (n > mayor) mayor = n;
  }
  // 2147483646 still gets a successor, 2147483647 does not.
  if (mayor >= std::numeric_limits<qint32>::max()) return std::nullopt;
  return Derecha(QString::number(mayor + 1), largo);
}

QString DescripcionAlta(const QString& texto) {
  const plat::Funciones& f = plat::gLibFunciones();
  // The length is fixed before the characters are taken out, so text beyond the fiftieth character
  // is not drawn in to replace a removed comma or apostrophe.
  return f.QuitarCaracteres(f.LargoFijo(vb::trim(texto), kLargoDescripcion), QStringLiteral(","), QStringLiteral("'"));
}

QString PreguntaAlta(const QString& tabla) {
  QString t = tabla;
  // The longer prefixes must go first: removing "ta_" from V_TA_Rubros before "v_ta_" would leave
  // "V_Rubros" in the question instead of "Rubros".
  for (const char* quita : {"v_ta_", "v_ma_", "ta_", "ma_"}) t = data::ReemplazarCI(t, QLatin1String(quita), QString());
  return t + QStringLiteral("\r\nDesea dar de alta un registro nuevo?");
}

QString SentenciaDuplicado(const QString& tabla, const QString& campoDescripcion, const QString& descripcion) {
  // The column is trimmed on the server because stored descriptions can carry the blanks that fill
  // them to their fixed length.
  return QStringLiteral("SELECT ") + campoDescripcion + QStringLiteral(" FROM ") + tabla +
         QStringLiteral(" WHERE ltrim(rtrim(") + campoDescripcion + QStringLiteral(")) = ") +
         data::SQLValue(vb::trim(descripcion));
}

QString SentenciaClaves(const QString& tabla, const QString& campoCodigo) {
  return QStringLiteral("SELECT ") + campoCodigo + QStringLiteral(" FROM ") + tabla;
}

QString SentenciaAlta(const QString& tabla, const QString& campoCodigo, const QString& campoDescripcion,
                      const QString& codigo, const QString& descripcion, const QString& cuenta, QDate hoy) {
  // The column list is left open here and closed at the start of `valores`, so a table with extra
  // columns can add their names between the two parts and their values, in the same order, after
  // them.
  const QString inicio = QStringLiteral("INSERT INTO ") + tabla + QStringLiteral(" (") + campoCodigo + QStringLiteral(", ") +
                         campoDescripcion;
  const QString valores = QStringLiteral(") VALUES (") + data::SQLValue(codigo) + QStringLiteral(", ") +
                          data::SQLValue(descripcion);
  if (vb::textEquals(tabla, u"V_TA_Cpra_Vta")) {
    // The date is written as yyyyMMdd without separators, a form SQL Server reads the same under
    // any language or date format setting.
    return inicio + QStringLiteral(", CantidadDias, HabilitadoPara, DtoMaximo, FechaHora_Grabacion") + valores +
           QStringLiteral(", 1, 'VC', 100, '") + hoy.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("')");
  }
  if (vb::textEquals(tabla, u"V_MA_MANTENIMIENTOS")) {
    return inicio + QStringLiteral(", CUENTA") + valores + QStringLiteral(", ") + data::SQLValue(vb::trim(cuenta)) +
           QStringLiteral(")");
  }
  return inicio + valores + QStringLiteral(")");
}

std::optional<TablaInput> InputDeMotivo(const QString& tabla) {
  TablaInput t;
  // The shared columns come first and each branch adds its own: 25 plus 4 for sales, 25 plus 5 for
  // purchases.
  for (const char* c : kColumnasComunes) t.columnas << QString::fromLatin1(c);
  if (vb::textEquals(tabla, u"V_TA_MotivoVta")) {
    t.tabla = QStringLiteral("[dbo].[V_TA_Input_Ventas]");
    t.plantilla = QStringLiteral("SELECT top 1 * FROM V_TA_Input_Ventas order by idMotivoVta asc");
    t.columnaMotivo = QStringLiteral("IdMotivoVta");
    t.columnas << QStringLiteral("DFI_IVARI") << QStringLiteral("DFI_IVARNI") << QStringLiteral("COSTO_MERCADERIA")
               << QStringLiteral("V_DFI_IMPITC");
    return t;
  }
  if (vb::textEquals(tabla, u"V_TA_MotivoCpra")) {
    t.tabla = QStringLiteral("V_TA_Input_Compras");
    t.plantilla = QStringLiteral("SELECT top 1 * FROM V_TA_Input_compras order by idMotivoCpra asc");
    t.columnaMotivo = QStringLiteral("IdMotivoCpra");
    t.columnas << QStringLiteral("CFI_IVARI") << QStringLiteral("CFI_IVARNI") << QStringLiteral("C_CFI_IMPITC")
               << QStringLiteral("CFI_IVARI1") << QStringLiteral("CFI_IVARI2");
    return t;
  }
  return std::nullopt;
}

// Names and values are both built by walking `t.columnas`, which keeps them paired by position.
// `valor` is asked once per column, before the loop, so the eight rows differ only in CondIva.
QString LoteInputs(const TablaInput& t, const QString& codigo, const std::function<QString(const QString&)>& valor) {
  QString columnas = QStringLiteral("[") + t.columnaMotivo + QStringLiteral("], [CondIva]");
  for (const QString& c : t.columnas) columnas += QStringLiteral(", [") + c + QStringLiteral("]");
  QString copiados;
  for (const QString& c : t.columnas) copiados += QStringLiteral(", ") + data::SQLValue(valor(c));
  QString lote;
  for (int condIva = 1; condIva <= 8; ++condIva) {
    lote += QStringLiteral("\r\nINSERT INTO ") + t.tabla + QStringLiteral(" (") + columnas + QStringLiteral(") VALUES (") +
            data::SQLValue(codigo) + QStringLiteral(", ") + data::SQLValue(Derecha(QString::number(condIva), 4)) + copiados +
            QStringLiteral(")");
  }
  return lote;
}

}  // namespace lookupbox
