/*
 * Maps a table name to what a search needs: real table, description and key columns, extra filter
 * and availability. AplicarCatalogo runs two passes over one ResultadoCatalogo. Fila picks the
 * columns from the name as given and may rewrite the table; ReglasPosteriores then tests the
 * resulting table, adds filters and can make a table available that Fila did not know.
 * Switched-off articles end the work between the two passes. TablaTelefonos and FiltroVendedor
 * supply SQL fragments that embed a value through data::SQLValue.
 */
#include "lookupbox/catalogo.h"

#include "data/sqltexto.h"
#include "platform/vb.h"

#include <initializer_list>

namespace lookupbox {

namespace vb = plat::vb;

namespace {

bool Es(const QString& a, const char* b) { return vb::textEquals(a, QString::fromLatin1(b)); }

bool EsUno(const QString& a, std::initializer_list<const char*> nombres) {
  for (const char* n : nombres)
    if (Es(a, n)) return true;
  return false;
}

bool Empieza(const QString& a, const char* prefijo) { return a.startsWith(QLatin1String(prefijo), Qt::CaseInsensitive); }

// One final "S" or "s" dropped.
QString SinS(QString s) {
  if (s.endsWith(QLatin1Char('S'), Qt::CaseInsensitive)) s.chop(1);
  return s;
}

// Accepts a phone that is not null, has no letters and holds at least six digits. Digits are
// counted as the length minus the length once every digit is removed: "11-4567" gives 7 - 1 = 6
// and passes. Both halves of the phone table's union use it.
const QString kPruebaTelefono = QStringLiteral(
    "TELEFONO IS NOT NULL AND TELEFONO NOT LIKE '%[a-zA-Z]%' AND "
    "(LEN(TELEFONO) - LEN(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE("
    "TELEFONO,'0',''),'1',''),'2',''),'3',''),'4',''),'5',''),'6',''),'7',''),'8',''),'9',''))) >= 6");

// The catalogue's rows; true when one matched.
bool Fila(const QString& tb, const QString& cuenta, bool articulosApagados, ResultadoCatalogo& r) {
  // Sets both columns together, so a row that does not call it leaves both empty.
  auto pon = [&r](const QString& d, const QString& k) {
    r.campoDescripcion = d;
    r.campoCodigo = k;
  };
  // The order of the tests matters: whole names come before the "TA_" and "MA_" prefix rows. If
  // "MA_ARTICULOS" reached the prefix row, its key would be "Codigo" instead of "IDARTICULO".
  if (Es(tb, "vt_clientes") || Es(tb, "vt_proveedores")) {
    pon(QStringLiteral("Razon_Social"), QStringLiteral("Codigo"));
  } else if (Es(tb, "VT_CLIENTES_TEL")) {
    pon(QStringLiteral("TELEFONO"), QStringLiteral("CODIGO"));
    // The table becomes a whole subquery with its alias, which SentenciaBusqueda can place after
    // "from" like a plain name.
    r.tabla = r.tb = TablaTelefonos(cuenta);
  } else if (Es(tb, "V_TA_Cpte") || Es(tb, "TA_COMPROBANTES")) {
    pon(QStringLiteral("Descripcion"), QStringLiteral("Codigo"));
    r.tabla = r.tb = QStringLiteral("VT_TA_Cpte");
  } else if (Es(tb, "V_TA_PERCEPCION")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("IDPERCEPCION"));
  } else if (Es(tb, "V_TA_RETENCIONES")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("IDRETENCION"));
  } else if (Es(tb, "V_TA_UNIDADNEGOCIO")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("CODIGO"));
  } else if (Es(tb, "V_ta_PoliticaPrecios")) {
    pon(QStringLiteral("Descripcion"), QStringLiteral("codigo"));
  } else if (Es(tb, "V_TA_CATEGORIAARTICULO")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("idcategoria"));
  } else if (EsUno(tb, {"V_TA_ORIGEN", "V_TA_DESTINO", "V_TA_CATEGORIA", "V_TA_CPRA_VTA", "V_TA_MotivoStock", "V_TA_Rubros",
                        "V_TA_TipoArticulo", "V_TA_Unidad", "V_TA_Tareas", "V_TA_Tecnicos", "V_TA_Deposito",
                        "V_TA_MotivoCpra", "V_TA_MotivoVta", "V_TA_Bancos", "V_TA_Cajas"})) {
    // The key is "ID" plus the name without its five-character prefix and final "S": "V_TA_Rubros"
    // gives "IDRubro". The three names below do not follow that pattern, and "V_TA_Cajas" has to
    // keep its final "s".
    QString k = SinS(QStringLiteral("ID") + tb.mid(5));
    if (Es(tb, "V_TA_CPRA_VTA")) k = QStringLiteral("IDCOND_CPRA_VTA");
    else if (Es(tb, "V_TA_TipoArticulo")) k = QStringLiteral("IDTIPO");
    else if (Es(tb, "V_TA_Cajas")) k = QStringLiteral("IDCajas");
    pon(Es(tb, "V_TA_Tecnicos") ? QStringLiteral("NOMBRE") : QStringLiteral("DESCRIPCION"), k);
  } else if (EsUno(tb, {"P_TA_EstadoCivil", "P_TA_Parentesco", "P_TA_ESTADOPOSTULANTE", "P_TA_TITULOs", "P_TA_IDIOMAS",
                        "P_TA_Areas", "P_TA_EstadoBusqueda", "P_TA_Grupos", "P_TA_MotivoEgreso", "P_TA_ObraSocial",
                        "P_TA_ZONARESIDENCIA", "P_MA_Empresas", "P_TA_FormasDePago", "P_TA_CentroMedico",
                        "P_TA_Categorizacion", "P_TA_CONOCIMIENTOS", "P_TA_NIVELESTUDIO"})) {
    // "P_MA_Empresas" has a prefix of the same length, so it gives "IDEmpresa" by the same cut.
    // "P_TA_Areas" keeps its plural: "IDAreas".
    const QString resto = QStringLiteral("ID") + tb.mid(5);
    pon(Es(tb, "P_MA_Empresas") ? QStringLiteral("NombreEmpresa") : QStringLiteral("Descripcion"),
        Es(tb, "P_TA_Areas") ? resto : SinS(resto));
  } else if (Es(tb, "P_SINDICATOS")) {
    pon(QStringLiteral("Descripcion"), QStringLiteral("IdSindicato"));
  } else if (Es(tb, "P_TA_Funciones")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("ID") + tb.mid(5));
  } else if (EsUno(tb, {"TA_Rubros", "TA_TipoArticulo", "TA_MotivoStock", "TA_Deposito", "TA_Categoria"})) {
    pon(QStringLiteral("DESCRIPCION"),
        Es(tb, "TA_TipoArticulo") ? QStringLiteral("IDTIPO") : SinS(QStringLiteral("ID") + tb.mid(3)));
  } else if (Es(tb, "P_MA_Clientes")) {
    pon(QStringLiteral("RAZON_SOCIAL"), QStringLiteral("IDCLIENTE"));
  } else if (Es(tb, "TA_Cpte")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("CODIGO"));
  } else if (Es(tb, "V_MA_MANTENIMIENTOS")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("CODIGO"));
  } else if (Es(tb, "V_TA_VENDEDORES")) {
    pon(QStringLiteral("NOMBRE"), QStringLiteral("idvendedor"));
  } else if (Es(tb, "V_MA_ARTICULOS")) {
    pon(QStringLiteral("DESCRIPCION"), SinS(QStringLiteral("ID") + tb.mid(5)));
    // Only marks the result; AplicarCatalogo reads the mark and stops before the later rules.
    if (articulosApagados) r.articulosApagados = true;
  } else if (Es(tb, "V_MV_COTIZAR")) {
    pon(QStringLiteral("COT_OBSERVACIONES"), QStringLiteral("IDARTICULO"));
  } else if (Es(tb, "MA_ARTICULOS")) {
    pon(QStringLiteral("DESCRIPCION"), SinS(QStringLiteral("ID") + tb.mid(3)));
  } else if (Es(tb, "MA_MODELOS")) {
    pon(QStringLiteral("NOMBRE"), QStringLiteral("NOMBRE"));
  } else if (Es(tb, "MA_CHOFERES")) {
    pon(QStringLiteral("APELLIDO"), QStringLiteral("CODIGO"));
  } else if (Es(tb, "MA_DESTINATARIOS")) {
    pon(QStringLiteral("NOMBRE"), QStringLiteral("CODIGO"));
  } else if (Es(tb, "MA_VEHICULOS")) {
    // SentenciaBusqueda splits this list at the commas, searches each column and orders by the
    // first, PATENTE.
    pon(QStringLiteral("PATENTE,TIPO_VEHICULO,MARCA,MODELO,TIPO"), QStringLiteral("PATENTE"));
  } else if (Es(tb, "MV_EJERCICIOS")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("PERIODO"));
  } else if (Es(tb, "TA_USUARIOS")) {
    pon(QStringLiteral("NOMBRE"), QStringLiteral("NOMBRE"));
  } else if (Empieza(tb, "TA_") || tb.mid(4, 3).compare(QLatin1String("TA_"), Qt::CaseInsensitive) == 0) {
    // The second test looks at the fifth to seventh characters, so a name with "TA_" after any
    // four characters lands here. Only the "FIS_" prefix is then cut off: "FIS_TA_X" searches
    // "TA_X".
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("CODIGO"));
    if (Empieza(tb, "FIS_")) {
      r.tb = tb.mid(4);
      r.tabla = vb::trim(r.tb);
    }
    // Tests r.tb and not tb, so the name is also recognised after "FIS_" has been removed.
    if (Es(r.tb, "TA_COMPROBANTES_1")) r.tb = r.tabla = QStringLiteral("TA_COMPROBANTES");
  } else if (Empieza(tb, "MA_")) {
    // The first six characters choose the description: "MA_CLIENTES" gives "Razon_Social",
    // "MA_CUENTAS" gives "Descripcion".
    const QString seis = vb::ucase(tb.left(6));
    const bool razon = seis == QLatin1String("MA_PRO") || seis == QLatin1String("MA_VEN") ||
                       seis == QLatin1String("MA_TRA") || seis == QLatin1String("MA_CON") ||
                       seis == QLatin1String("MA_AGE") || seis == QLatin1String("MA_CLI");
    pon(razon ? QStringLiteral("Razon_Social") : QStringLiteral("Descripcion"), QStringLiteral("Codigo"));
  } else if (Empieza(tb, "[MA")) {
    if (vb::ucase(tb.left(6)) == QLatin1String("[MA_CA")) pon(QStringLiteral("nombre"), QStringLiteral("Codigo"));
  } else if (Empieza(tb, "MV_")) {
    if (vb::ucase(tb.left(6)) == QLatin1String("MV_PRO")) pon(QStringLiteral("ASUNTO"), QStringLiteral("ID"));
  } else if (Es(tb, "SERIE") || Es(tb, "MPAGO")) {
    pon(QStringLiteral("Descripcion"), QStringLiteral("CodigoOpcional"));
    // Only the searched table changes; r.tb keeps the caller's name, which still tells the two
    // names apart.
    r.tabla = QStringLiteral("VT_MP_PAGOS");
  } else if (Es(tb, "TC")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("CODIGO"));
    r.tb = r.tabla = QStringLiteral("TA_COMPROBANTES");
  } else if (Es(tb, "V_TA_MOTIVOS")) {
    pon(QStringLiteral("DESCRIPCION"), QStringLiteral("CODIGO"));
    r.tabla = tb;
  } else if (Es(tb, "FECHA")) {
    // No columns are set, as SentenciaBusqueda returns no statement for this name.
    r.fecha = true;
  } else {
    return false;
  }
  return true;
}

// The rules that follow the catalogue, first match wins (the first one turns
// the table into "MA_CUENTAS", whose own rule must not then replace its filter).
void ReglasPosteriores(const QString& tb, ResultadoCatalogo& r) {
  // A reference, not a copy: once a branch assigns r.tabla, t reads the new name. The else-if
  // chain keeps this harmless, because no test runs after an assignment.
  const QString& t = r.tabla;
  // The columns are already set, since this name went through the "MA_" row of Fila.
  if (Es(t, "MA_CUENTAS_CAJAYBANCO")) {
    r.tabla = QStringLiteral("MA_CUENTAS");
    r.filtroExtra = QStringLiteral("and (MEDIODEPAGO='' or MEDIODEPAGO IS NULL) and titulo = 0 AND CAJAYBANCO = 1");
    r.disponible = true;
  } else if (Es(t, "MA_CUENTAS")) {
    r.filtroExtra = QStringLiteral(" and Dada_De_Baja = 0 ");
    r.disponible = true;
  } else if (Es(t, "MA_CUENTAS/SOLOIMPUTABLES")) {
    // The part after the slash only selects this filter, so the real table name has to replace it
    // before a statement is built.
    r.tabla = QStringLiteral("MA_CUENTAS");
    r.filtroExtra = QStringLiteral(
        " and (TIPOVISTA IS NULL OR TIPOVISTA = '') AND (MEDIODEPAGO IS NULL OR MEDIODEPAGO = '' OR "
        "MEDIODEPAGO = 'RI' OR MEDIODEPAGO = 'RG' OR MEDIODEPAGO = 'RB')  AND TITULO = 0 AND Dada_De_Baja = 0 ");
    r.disponible = true;
  } else if (Es(t, "VT_PROVEEDORES") || Es(t, "VT_CLIENTES")) {
    r.filtroExtra = QStringLiteral("and Dada_De_Baja = 0");
    // Makes NucleoBusqueda::PrepararTabla call RestriccionVendedor, which appends its condition to
    // the filter set here.
    r.restriccionVendedor = true;
  } else if (Es(t, "V_MA_ARTICULOS") || Es(t, "VT_MA_ARTICULOS")) {
    r.filtroExtra = QStringLiteral("and SUSPENDIDO = 0");
    // The view of articles carries the same columns as the catalogue's article rows.
    if (r.campoCodigo.isEmpty()) {
      // "VT_MA_ARTICULOS" has no row in Fila and arrives without columns and marked unavailable;
      // this rule supplies both.
      r.campoDescripcion = QStringLiteral("DESCRIPCION");
      r.campoCodigo = QStringLiteral("IDARTICULO");
    }
    r.disponible = true;
  } else if (Es(t, "MA_CONTACTOS")) {
    // Replaces the "Razon_Social" and "Codigo" that the "MA_" row chose from the prefix "MA_CON".
    r.campoDescripcion = QStringLiteral("Nombre_y_Apellido");
    r.campoCodigo = QStringLiteral("IdContacto");
    r.disponible = true;
  } else if (Es(t, "V_TA_FAMILIAS")) {
    r.campoDescripcion = QStringLiteral("DESCRIPCION");
    r.campoCodigo = QStringLiteral("IDFAMILIA");
    r.tabla = tb;
    r.disponible = true;
  }
}

}  // namespace

// Joins the customers' phones with those in the account's V_MV_CPTE rows; the account limits only
// the second half. The searched text is the phone plus " - " and the name. NULLIF turns a blank
// name into null, and ISNULL then drops the dash with it, leaving the phone alone.
QString TablaTelefonos(const QString& cuenta) {
  return QStringLiteral("((SELECT CODIGO, (TELEFONO + ISNULL(' - ' + NULLIF(LTRIM(RTRIM(RAZON_SOCIAL)), ''), '')) "
                        "AS TELEFONO FROM VT_CLIENTES WHERE ") +
         kPruebaTelefono +
         QStringLiteral(") UNION (SELECT IDCOMPROBANTE AS CODIGO, (TELEFONO + ISNULL(' - ' + "
                        "NULLIF(LTRIM(RTRIM(NOMBRE)), ''), '')) AS TELEFONO FROM V_MV_CPTE WHERE CUENTA = ") +
         data::SQLValue(vb::trim(cuenta)) + QStringLiteral(" AND ") + kPruebaTelefono + QStringLiteral(")) AS X");
}

QString FiltroVendedor(const QString& idVendedor) {
  if (vb::trim(idVendedor).isEmpty()) return QString();
  // The leading blank is needed: the text is joined straight onto a filter ending in "= 0".
  return QStringLiteral(" and IDVENDEDOR = ") + data::SQLValue(idVendedor);
}

ResultadoCatalogo AplicarCatalogo(const QString& tb, const QString& cuenta, bool articulosApagados) {
  ResultadoCatalogo r;
  r.tb = tb;
  r.tabla = vb::trim(tb);
  r.disponible = Fila(tb, cuenta, articulosApagados, r);
  // Has to return before ReglasPosteriores, whose rule for "V_MA_ARTICULOS" would set disponible
  // back to true.
  if (r.articulosApagados) {
    r.disponible = false;
    return r;
  }
  r.filtroExtra.clear();
  ReglasPosteriores(tb, r);
  return r;
}

}  // namespace lookupbox
