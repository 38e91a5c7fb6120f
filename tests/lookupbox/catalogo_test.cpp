// The table catalogue: names to tables, columns, filters and answers.
#include "lookupbox/catalogo.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace lookupbox {
namespace {

// One expected answer of the catalogue. tb is the name handed in; tabla and tbDespues are the
// table to read and the name as it stands afterwards, and the two can differ: SERIE reads
// VT_MP_PAGOS but keeps its name. d and k are the description and key columns.
struct Caso {
  const char* tb;
  bool disponible;
  const char* tabla;
  const char* tbDespues;
  const char* d;
  const char* k;
};

// The name that comes back is not always a name that gives the same answer again: TC returns
// TA_COMPROBANTES, while TA_COMPROBANTES handed in leads to VT_TA_Cpte. A caller that feeds the
// returned name into a second set-up can therefore land on another table.
TEST(Catalogo, NamesGiveTablesAndColumns) {
  // The strings are compared with their letter case, so idvendedor and IDFAMILIA have to be
  // spelled here exactly as the catalogue gives them.
  const Caso casos[] = {
      {"vt_clientes", true, "vt_clientes", "vt_clientes", "Razon_Social", "Codigo"},
      {"V_TA_Rubros", true, "V_TA_Rubros", "V_TA_Rubros", "DESCRIPCION", "IDRubro"},
      // the letter case of the name carries into the derived key
      {"v_ta_rubros", true, "v_ta_rubros", "v_ta_rubros", "DESCRIPCION", "IDrubro"},
      {"V_TA_Tecnicos", true, "V_TA_Tecnicos", "V_TA_Tecnicos", "NOMBRE", "IDTecnico"},
      {"V_TA_CPRA_VTA", true, "V_TA_CPRA_VTA", "V_TA_CPRA_VTA", "DESCRIPCION", "IDCOND_CPRA_VTA"},
      {"V_TA_TipoArticulo", true, "V_TA_TipoArticulo", "V_TA_TipoArticulo", "DESCRIPCION", "IDTIPO"},
      {"V_TA_Cajas", true, "V_TA_Cajas", "V_TA_Cajas", "DESCRIPCION", "IDCajas"},
      {"V_TA_Bancos", true, "V_TA_Bancos", "V_TA_Bancos", "DESCRIPCION", "IDBanco"},
      {"P_TA_Areas", true, "P_TA_Areas", "P_TA_Areas", "Descripcion", "IDAreas"},
      {"P_TA_TITULOs", true, "P_TA_TITULOs", "P_TA_TITULOs", "Descripcion", "IDTITULO"},
      {"P_MA_Empresas", true, "P_MA_Empresas", "P_MA_Empresas", "NombreEmpresa", "IDEmpresa"},
      {"P_TA_Funciones", true, "P_TA_Funciones", "P_TA_Funciones", "DESCRIPCION", "IDFunciones"},
      {"TA_TipoArticulo", true, "TA_TipoArticulo", "TA_TipoArticulo", "DESCRIPCION", "IDTIPO"},
      {"TA_Rubros", true, "TA_Rubros", "TA_Rubros", "DESCRIPCION", "IDRubro"},
      {"V_MA_ARTICULOS", true, "V_MA_ARTICULOS", "V_MA_ARTICULOS", "DESCRIPCION", "IDARTICULO"},
      {"MA_ARTICULOS", true, "MA_ARTICULOS", "MA_ARTICULOS", "DESCRIPCION", "IDARTICULO"},
      {"V_TA_VENDEDORES", true, "V_TA_VENDEDORES", "V_TA_VENDEDORES", "NOMBRE", "idvendedor"},
      {"V_TA_Cpte", true, "VT_TA_Cpte", "VT_TA_Cpte", "Descripcion", "Codigo"},
      {"TA_COMPROBANTES", true, "VT_TA_Cpte", "VT_TA_Cpte", "Descripcion", "Codigo"},
      {"TC", true, "TA_COMPROBANTES", "TA_COMPROBANTES", "DESCRIPCION", "CODIGO"},
      {"FIS_TA_COMPROBANTES_1", true, "TA_COMPROBANTES", "TA_COMPROBANTES", "DESCRIPCION", "CODIGO"},
      {"FIS_TA_IVA", true, "TA_IVA", "TA_IVA", "DESCRIPCION", "CODIGO"},
      {"TA_ESTADOS", true, "TA_ESTADOS", "TA_ESTADOS", "DESCRIPCION", "CODIGO"},
      {"MA_PROVINCIAS", true, "MA_PROVINCIAS", "MA_PROVINCIAS", "Razon_Social", "Codigo"},
      {"MA_ZONAS", true, "MA_ZONAS", "MA_ZONAS", "Descripcion", "Codigo"},
      {"[MA_CAMIONES]", true, "[MA_CAMIONES]", "[MA_CAMIONES]", "nombre", "Codigo"},
      {"MV_PROYECTOS", true, "MV_PROYECTOS", "MV_PROYECTOS", "ASUNTO", "ID"},
      {"SERIE", true, "VT_MP_PAGOS", "SERIE", "Descripcion", "CodigoOpcional"},
      {"MA_CONTACTOS", true, "MA_CONTACTOS", "MA_CONTACTOS", "Nombre_y_Apellido", "IdContacto"},
      {"V_TA_FAMILIAS", true, "V_TA_FAMILIAS", "V_TA_FAMILIAS", "DESCRIPCION", "IDFAMILIA"},
      {"VT_MA_ARTICULOS", true, "VT_MA_ARTICULOS", "VT_MA_ARTICULOS", "DESCRIPCION", "IDARTICULO"},
      {"MA_CUENTAS_CAJAYBANCO", true, "MA_CUENTAS", "MA_CUENTAS_CAJAYBANCO", "Descripcion", "Codigo"},
      // name tests do not trim: a trailing blank matches no row, Tabla is trimmed
      {"V_TA_Rubros ", false, "V_TA_Rubros", "V_TA_Rubros ", "", ""},
      // outside the catalogue the previous table's columns are not kept
      {"V_TA_STATUS", false, "V_TA_STATUS", "V_TA_STATUS", "", ""},
      {"[MA_OTRAS]", true, "[MA_OTRAS]", "[MA_OTRAS]", "", ""},
      {"FECHA", true, "FECHA", "FECHA", "", ""},
  };
  for (const Caso& c : casos) {
    // The checks below do not stop the loop, so the trace is what tells which name a failure
    // belongs to.
    SCOPED_TRACE(c.tb);
    const ResultadoCatalogo r = AplicarCatalogo(QString::fromLatin1(c.tb), QString(), false);
    // Availability and columns are separate answers: [MA_OTRAS] is available with both columns
    // empty, V_TA_STATUS has empty columns too and is not available.
    EXPECT_EQ(r.disponible, c.disponible);
    EXPECT_EQ(r.tabla, QString::fromLatin1(c.tabla));
    EXPECT_EQ(r.tb, QString::fromLatin1(c.tbDespues));
    EXPECT_EQ(r.campoDescripcion, QString::fromLatin1(c.d));
    EXPECT_EQ(r.campoCodigo, QString::fromLatin1(c.k));
  }
}

// A filter is a piece of SQL that starts with "and", made to follow a condition already present.
// The vendor restriction comes back as a flag, because the catalogue is given no vendor code; the
// search core adds that text itself.
TEST(Catalogo, FiltersAfterTheCatalogue) {
  struct F {
    const char* tb;
    const char* filtro;
    bool vendedor;
  };
  const F casos[] = {
      {"MA_CUENTAS_CAJAYBANCO", "and (MEDIODEPAGO='' or MEDIODEPAGO IS NULL) and titulo = 0 AND CAJAYBANCO = 1", false},
      {"MA_CUENTAS", " and Dada_De_Baja = 0 ", false},
      {"VT_CLIENTES", "and Dada_De_Baja = 0", true},
      {"vt_proveedores", "and Dada_De_Baja = 0", true},
      {"V_MA_ARTICULOS", "and SUSPENDIDO = 0", false},
      {"V_TA_Rubros", "", false},
  };
  for (const F& c : casos) {
    SCOPED_TRACE(c.tb);
    const ResultadoCatalogo r = AplicarCatalogo(QString::fromLatin1(c.tb), QString(), false);
    // The blanks count in this comparison: the MA_CUENTAS filter has one at each end, while the
    // VT_CLIENTES one has none.
    EXPECT_EQ(r.filtroExtra, QString::fromLatin1(c.filtro));
    EXPECT_EQ(r.restriccionVendedor, c.vendedor);
  }
  // What follows the slash is an option and not part of the table name: it is cut off, leaving
  // MA_CUENTAS, and turns into an extra condition in the filter.
  const ResultadoCatalogo s = AplicarCatalogo(QStringLiteral("MA_CUENTAS/SOLOIMPUTABLES"), QString(), false);
  EXPECT_EQ(s.tabla, "MA_CUENTAS");
  EXPECT_TRUE(s.filtroExtra.contains("TIPOVISTA IS NULL"));
  EXPECT_TRUE(s.disponible);
}

// With the third argument true the answer is cut short after the columns are set: the key column
// is there, but the "and SUSPENDIDO = 0" that V_MA_ARTICULOS gets otherwise is not.
// articulosApagados tells this refusal from that of an unknown table.
TEST(Catalogo, ArticlesSwitchedOffStopAtOnce) {
  const ResultadoCatalogo r = AplicarCatalogo(QStringLiteral("V_MA_ARTICULOS"), QString(), true);
  EXPECT_FALSE(r.disponible);
  EXPECT_TRUE(r.articulosApagados);
  EXPECT_EQ(r.campoCodigo, "IDARTICULO");
  EXPECT_TRUE(r.filtroExtra.isEmpty());
  // other tables are not affected by the article switch
  EXPECT_TRUE(AplicarCatalogo(QStringLiteral("MA_ARTICULOS"), QString(), true).disponible);
}

// Account and vendor code end up inside SQL literals. Both have their quotes doubled, so whatever
// they contain remains text within the literal.
TEST(Catalogo, PhoneLookupQuotesTheAccountAndVendorFilterItsCode) {
  const ResultadoCatalogo r = AplicarCatalogo(QStringLiteral("VT_CLIENTES_TEL"), QStringLiteral(" O'Brien' OR 1=1 -- "),
                                              false);
  EXPECT_TRUE(r.disponible);
  // Here tabla is a whole subquery instead of a name. It is used where a table name would stand,
  // and SQL Server demands an alias for a derived table, hence the closing "AS X".
  EXPECT_TRUE(r.tabla.startsWith(
      "((SELECT CODIGO, (TELEFONO + ISNULL(' - ' + NULLIF(LTRIM(RTRIM(RAZON_SOCIAL)), ''), '')) AS TELEFONO FROM VT_CLIENTES WHERE TELEFONO IS NOT NULL"));
  EXPECT_TRUE(r.tabla.endsWith(") AS X"));
  // The outer blanks go first and then the quotes are doubled: " O'Brien' OR 1=1 -- " becomes
  // O''Brien'' OR 1=1 --, and the literal closes only after the dashes.
  EXPECT_TRUE(r.tabla.contains("CUENTA = 'O''Brien'' OR 1=1 --' AND")) << r.tabla.toStdString();
  EXPECT_EQ(r.tb, r.tabla);
  // The filter begins with a blank so that it can be put straight behind another one. A blank code
  // gives no filter at all, which means no restriction by vendor.
  EXPECT_EQ(FiltroVendedor(QStringLiteral("V'1")), " and IDVENDEDOR = 'V''1'");
  EXPECT_EQ(FiltroVendedor(QStringLiteral("  ")), "");
}

}  // namespace
}  // namespace lookupbox
