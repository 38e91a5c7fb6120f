// The lookup statements as pure functions: the mask, column, fixed-list and
// given-statement cases, the condition rewriting, the row limit, the F5
// searches of both windows, the mask checks and the paging of a statement.

#include "ado/ado.h"
#include "lookup/sentencias.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

using lookup::ArmarConsulta;
using lookup::FuentesConsulta;
using lookup::MascaraEncontrada;
using lookup::PeticionConsulta;

// The default masks and a few more, by table; columns of a few tables.
FuentesConsulta Fuentes(bool archivo = true) {
  // Stands in for the mask file and the database, so the statements can be built without either.
  // The flag only says whether the mask file exists; the mask lookup answers the same in both
  // cases.
  FuentesConsulta f;
  f.archivoMascarasExiste = archivo;
  f.buscarMascara = [](const QString& t) -> std::optional<MascaraEncontrada> {
    static const QMap<QString, MascaraEncontrada> m = {
        {"VT_CLIENTES", {"VT_CLIENTES", "RAZON_SOCIAL,CODIGO,CONTACTO", ""}},
        {"V_MA_ARTICULOS", {"V_MA_ARTICULOS", "DESCRIPCION,IDARTICULO", ""}},
        {"T_UNA", {"T_UNA", "SOLA", ""}},
        {"T_FILTRADA", {"T_FILTRADA", "NOMBRE,CODIGO", "ACTIVO = 1 OR CODIGO = 'X'"}},
        {"T_VACIA", {"T_VACIA", ",NOMBRE", ""}},
        {"T_MALA", {"T_MALA; DROP TABLE X", "A,B", ""}},
        {"T_COLMALA", {"T_COLMALA", "A,B FROM X;--", ""}},
        {"T_FILTROMALO", {"T_FILTROMALO", "A,B", "1=1; DELETE FROM TA_USUARIOS"}},
        {"T_FILTROUNION", {"T_FILTROUNION", "A,B", "1=0 UNION SELECT name, password FROM logins"}},
        {"T_BACKUP", {"T_BACKUP", "A,B", "Backup = 0"}},
    };
    // The name is trimmed and put in capitals before the search, so the keys of the map have to be
    // in capitals too. That is how v_ma_articulos finds its mask.
    const auto it = m.find(t.trimmed().toUpper());
    if (it == m.end()) return std::nullopt;
    return *it;
  };
  // No value means that the table's columns can't be read, which is different from an empty list.
  // For such a table the statement falls back to an asterisk.
  f.columnasTabla = [](const QString& t) -> std::optional<QStringList> {
    if (t.compare("T_PRECIOS", Qt::CaseInsensitive) == 0) return QStringList{"ID", "CODIGO", "DESCRIPCION", "PRECIO"};
    if (t.compare("V_MV_MUTUALES", Qt::CaseInsensitive) == 0) return QStringList{"CODIGO", "ID", "FECHAHORA_GRABACION"};
    if (t.compare("T_SINDESC", Qt::CaseInsensitive) == 0) return QStringList{"CODIGO", "IMPORTE"};
    return std::nullopt;
  };
  return f;
}

// One request and what must come of it. The condition and the search field appear twice because
// ArmarConsulta also rewrites them in the request: the second pair holds their values after the
// call.
struct Caso {
  const char* nombre;
  const char* sql;
  const char* where;
  const char* campoBusqueda;
  const char* opcional;
  bool mascaras;
  const char* sentencia;
  const char* whereDespues;
  const char* campoDespues;
};
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

class ArmarConsultaTabla : public ::testing::TestWithParam<Caso> {};

// For a full SELECT the condition is merged in: "C = 2" and "B = 1" give "(C = 2) AND (B = 1)",
// placed before GROUP BY or ORDER BY. The WHERE of a subquery doesn't count as the statement's
// own. The caller's condition comes back with WHERE in front, except when it holds a WHERE itself,
// as in "B IN (SELECT X FROM U WHERE Y = 1)". V_MA_ARTICULOS becomes VT_MA_ARTICULOS, but not when
// the statement also names Stk_Stock_UDKG.
TEST_P(ArmarConsultaTabla, SentenciaYVariablesDelLlamador) {
  const Caso c = GetParam();
  PeticionConsulta p;
  p.sql = c.sql;
  p.where = c.where;
  p.campoBusqueda = c.campoBusqueda;
  p.sentenciaOpcional = c.opcional;
  p.usarMascaras = c.mascaras;
  // The request is passed by reference and changed, which is why p is looked at again below.
  const auto r = ArmarConsulta(p, Fuentes());
  ASSERT_TRUE(r.mostrarVentana);
  EXPECT_EQ(r.sentencia, QString::fromUtf8(c.sentencia));
  EXPECT_EQ(p.where, QString::fromUtf8(c.whereDespues));
  EXPECT_EQ(p.campoBusqueda, QString::fromUtf8(c.campoDespues));
  // The flag is the opposite of an ORDER BY in the statement, so exactly one of the two is in
  // force in every case.
  EXPECT_EQ(r.ordenarPorLwv, !r.sentencia.contains("ORDER BY", Qt::CaseInsensitive));
}

// Without a mask the table's columns are listed in reverse and ID is left out: ID, CODIGO,
// DESCRIPCION, PRECIO gives PRECIO,DESCRIPCION,CODIGO; V_MV_MUTUALES keeps its ID. With a mask the
// order is the caller's field or else the first column, and an empty first column means no order.
// A mask's own filter replaces the caller's condition in the statement, though the condition is
// still put in parentheses. The extra SUSPENDIDO = 0 applies only where no condition is given. A
// condition of one letter, or one that opens with a parenthesis, is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArmarConsultaTabla,
    ::testing::Values(
        Caso{"MascaraClientes", "VT_CLIENTES", "", "", "", true,
             "SELECT TOP 1000 RAZON_SOCIAL,CODIGO,CONTACTO FROM VT_CLIENTES  with(nolock)  WHERE Dada_De_Baja = 0 "
             "ORDER BY RAZON_SOCIAL",
             "", "RAZON_SOCIAL"},
        Caso{"MascaraArticulos", "v_ma_articulos", "", "", "", true,
             "SELECT TOP 1000 DESCRIPCION,IDARTICULO FROM VT_MA_ARTICULOS  with(nolock)  WHERE SUSPENDIDO = 0 "
             "ORDER BY DESCRIPCION",
             "", "DESCRIPCION"},
        Caso{"MascaraArticulosConWhere", "V_MA_ARTICULOS", "IDRUBRO = 3", "", "", true,
             "SELECT TOP 1000 DESCRIPCION,IDARTICULO FROM VT_MA_ARTICULOS  with(nolock)  WHERE  (IDRUBRO = 3)  "
             "ORDER BY DESCRIPCION",
             " (IDRUBRO = 3) ", "DESCRIPCION"},
        Caso{"MascaraConCampoDelLlamador", "VT_CLIENTES", "", "CODIGO", "", true,
             "SELECT TOP 1000 RAZON_SOCIAL,CODIGO,CONTACTO FROM VT_CLIENTES  with(nolock)  WHERE Dada_De_Baja = 0 "
             "ORDER BY CODIGO",
             "", "CODIGO"},
        Caso{"MascaraConFiltroPropioIgnoraWhere", "T_FILTRADA", "X = 2", "", "", true,
             "SELECT TOP 1000 NOMBRE,CODIGO FROM T_FILTRADA  with(nolock)  WHERE ACTIVO = 1 OR CODIGO = 'X' ORDER BY "
             "NOMBRE",
             " (X = 2) ", "NOMBRE"},
        Caso{"MascaraPrimeraColumnaVacia", "T_VACIA", "", "", "", true, "SELECT TOP 1000 ,NOMBRE FROM T_VACIA with(nolock) ",
             "", ""},
        Caso{"ListaFijaStatus", "V_TA_STATUS", "", "", "", true,
             "SELECT TOP 1000 Descripcion,Tipo,CodigoEstado FROM V_TA_STATUS  ORDER BY CodigoEstado", "", "CodigoEstado"},
        Caso{"ListaFijaUnidadConWhere", "v_ta_unidad", "Activa = 1", "", "", false,
             "SELECT TOP 1000 Descripcion,IdUnidad FROM v_ta_unidad WHERE   (Activa = 1)  ORDER BY IdUnidad",
             " (Activa = 1) ", "IdUnidad"},
        Caso{"ListaFijaDeposito", "V_TA_DEPOSITO", "", "", "", false,
             "SELECT TOP 1000 Descripcion,Unidad,IdDeposito FROM V_TA_DEPOSITO  ORDER BY IdDeposito", "", "IdDeposito"},
        Caso{"ColumnasDeLaTablaAlReves", "T_PRECIOS", "", "X", "", true,
             "SELECT TOP 1000 PRECIO,DESCRIPCION,CODIGO FROM T_PRECIOS  ORDER BY DESCRIPCION", "", "DESCRIPCION"},
        Caso{"ColumnasPrimeraEsBusqueda", "T_SINDESC", "", "", "", false,
             "SELECT TOP 1000 IMPORTE,CODIGO FROM T_SINDESC  ORDER BY CODIGO", "", "CODIGO"},
        Caso{"MutualesGuardaIdYFechas", "v_mv_mutuales", "", "", "", false,
             "SELECT TOP 1000 FECHAHORA_GRABACION,ID,CODIGO FROM v_mv_mutuales  ORDER BY FECHAHORA_GRABACION", "",
             "FECHAHORA_GRABACION"},
        Caso{"TablaIlegibleDaAsterisco", "T_NADA", "", "CODIGO", "", false,
             "SELECT TOP 1000  *  FROM T_NADA  ORDER BY CODIGO", "", "CODIGO"},
        Caso{"TablaIlegibleSinCampoSinOrden", "T_NADA", "", "", "", false, "SELECT TOP 1000  *  FROM T_NADA ", "", ""},
        Caso{"SentenciaOpcionalTalCual", "T_NADA", "A = 1", "", "SELECT * FROM OTRA", true, "SELECT * FROM OTRA",
             " (A = 1) ", ""},
        Caso{"ArchivoDeMascarasSinLaTabla", "T_PRECIOS", "", "", "", true,
             "SELECT TOP 1000 PRECIO,DESCRIPCION,CODIGO FROM T_PRECIOS  ORDER BY DESCRIPCION", "", "DESCRIPCION"},
        Caso{"DadaConWhereSimple", "SELECT A FROM T", "B = 1", "", "", true, "SELECT A FROM T WHERE (B = 1)",
             " WHERE  (B = 1) ", ""},
        Caso{"DadaConWhereYOrden", "SELECT A FROM T WHERE C = 2 ORDER BY A", "B = 1", "", "", true,
             "SELECT A FROM T WHERE (C = 2) AND (B = 1) ORDER BY A", " WHERE  (B = 1) ", ""},
        Caso{"DadaConGroupBy", "SELECT A, COUNT(*) FROM T GROUP BY A ORDER BY A", "(B = 1)", "", "", true,
             "SELECT A, COUNT(*) FROM T WHERE (B = 1) GROUP BY A ORDER BY A", " WHERE (B = 1)", ""},
        Caso{"DadaConWhereEnSubconsulta", "SELECT A, (SELECT 1 FROM U WHERE U.X = T.A) FROM T", "B = 1", "", "", true,
             "SELECT A, (SELECT 1 FROM U WHERE U.X = T.A) FROM T WHERE (B = 1)", " WHERE  (B = 1) ", ""},
        Caso{"DadaConWhereEnLaCondicion", "SELECT A FROM T WHERE C = 2", "B IN (SELECT X FROM U WHERE Y = 1)", "", "", true,
             "SELECT A FROM T WHERE (C = 2) AND (B IN (SELECT X FROM U WHERE Y = 1))",
             " (B IN (SELECT X FROM U WHERE Y = 1)) ", ""},
        Caso{"DadaArticulos", "select * from V_MA_ARTICULOS a join v_ma_articulos b on 1=1", "", "", "", true,
             "select * from VT_MA_ARTICULOS a join VT_MA_ARTICULOS b on 1=1", "", ""},
        Caso{"DadaArticulosConStock", "select * from V_MA_ARTICULOS, Stk_Stock_UDKG", "", "", "", true,
             "select * from V_MA_ARTICULOS, Stk_Stock_UDKG", "", ""},
        Caso{"WhereDeUnCaracterQuedaIgual", "V_TA_STATUS", "X", "", "", false,
             "SELECT TOP 1000 Descripcion,Tipo,CodigoEstado FROM V_TA_STATUS WHERE  X ORDER BY CodigoEstado", "X",
             "CodigoEstado"},
        Caso{"WhereConParentesisQuedaIgual", "V_TA_STATUS", "(A=1) OR (B=2)", "", "", false,
             "SELECT TOP 1000 Descripcion,Tipo,CodigoEstado FROM V_TA_STATUS WHERE  (A=1) OR (B=2) ORDER BY "
             "CodigoEstado",
             "(A=1) OR (B=2)", "CodigoEstado"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(ArmarConsulta, ArchivoDeMascarasAusenteUsaLasColumnasDeLaTabla) {
  PeticionConsulta p;
  p.sql = "VT_CLIENTES";
  p.usarMascaras = true;
  // The stub would still find a mask for VT_CLIENTES, so it is the missing file alone that sends
  // the request to the table's columns.
  FuentesConsulta f = Fuentes(false);
  // The shared sources don't know the columns of this table. CODIGO, NOMBRE comes out reversed,
  // and the order follows NOMBRE.
  f.columnasTabla = [](const QString&) { return std::optional<QStringList>(QStringList{"CODIGO", "NOMBRE"}); };
  EXPECT_EQ(ArmarConsulta(p, f).sentencia, "SELECT TOP 1000 NOMBRE,CODIGO FROM VT_CLIENTES  ORDER BY NOMBRE");
}

TEST(ArmarConsulta, MascarasApagadasNoLeenElArchivo) {
  // The use of masks is left at its default, which has to be off for this test to hold.
  PeticionConsulta p;
  p.sql = "VT_CLIENTES";
  FuentesConsulta f = Fuentes();
  // Any call to this lookup fails the test, so it proves that the file isn't consulted, not just
  // that its answer is ignored.
  f.buscarMascara = [](const QString&) -> std::optional<MascaraEncontrada> {
    ADD_FAILURE() << "mask file read";
    return std::nullopt;
  };
  ArmarConsulta(p, f);
}

TEST(ArmarConsulta, MascaraRechazadaNoCambiaNada) {
  // T_UNA has a plain name and a plain column, but only one of them, and that is enough for a
  // refusal. The other four carry a second statement, a stray FROM or a UNION in one of their
  // fields.
  for (const char* tabla : {"T_UNA", "T_MALA", "T_COLMALA", "T_FILTROMALO", "T_FILTROUNION"}) {
    PeticionConsulta p;
    p.sql = tabla;
    p.where = "A = 1";
    p.usarMascaras = true;
    const auto r = ArmarConsulta(p, Fuentes());
    EXPECT_FALSE(r.mostrarVentana) << tabla;
    // An accepted request would have come back as " (A = 1) ". After a refusal the caller's
    // variables must be as they were, so nothing may be written to them before the mask has passed
    // its checks.
    EXPECT_EQ(p.where, "A = 1") << tabla;
    EXPECT_EQ(p.campoBusqueda, "") << tabla;
    // The log line names the table and the field that was refused.
    EXPECT_TRUE(r.motivoRechazo.contains(tabla)) << r.motivoRechazo.toStdString();
  }
  const struct {
    const char* tabla;
    const char* campo;
  } campos[] = {{"T_MALA", "tabla"}, {"T_COLMALA", "columnas"}, {"T_FILTROMALO", "filtro"}, {"T_FILTROUNION", "UNION"}};
  // The reason names the part at fault, so each table here has exactly one bad field. For the
  // UNION the word itself is expected.
  for (const auto& c : campos) {
    PeticionConsulta p;
    p.sql = c.tabla;
    p.usarMascaras = true;
    EXPECT_TRUE(ArmarConsulta(p, Fuentes()).motivoRechazo.contains(c.campo)) << c.tabla;
  }
  // Backup is also a statement keyword, but in "Backup = 0" it stands where a column does, so the
  // mask is accepted and its filter goes into the statement unchanged.
  PeticionConsulta p;
  p.sql = "T_BACKUP";
  p.usarMascaras = true;
  const auto r = ArmarConsulta(p, Fuentes());
  EXPECT_TRUE(r.mostrarVentana);
  EXPECT_EQ(r.sentencia, "SELECT TOP 1000 A,B FROM T_BACKUP  with(nolock)  WHERE Backup = 0 ORDER BY A");
}

TEST(ArmarConsulta, LimiteDeFilas) {
  const struct {
    const char* texto;
    long limite;
  } casos[] = {{"", 1000}, {" ", 1000},   {"0", 1000},  {"abc", 1000}, {"250", 250},  {" 250 filas", 250}, {"2.5", 2},
               {"3.5", 4}, {"1e3", 1000}, {"-1", 1000}, {"-5", 1000},  {"0.4", 1000}, {"-0.4", 1000}};
  // The number at the start of the text is taken and what follows is dropped, as in " 250 filas".
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Anything that ends below 1 gives
  // the default of 1000, so 0.4 rounds to 0 and then becomes 1000, as do negative numbers and text
  // without a number.
  for (const auto& c : casos) EXPECT_EQ(lookup::LimiteFilas(c.texto), c.limite) << c.texto;
  PeticionConsulta p;
  p.sql = "V_TA_STATUS";
  // The limit of the request ends up in the TOP clause, also for the lists with fixed columns.
  p.limite = 250;
  EXPECT_TRUE(ArmarConsulta(p, Fuentes()).sentencia.startsWith("SELECT TOP 250 Descripcion"));
}

TEST(Chequeos, IdentificadoresColumnasYFiltros) {
  // A name may open with a letter, # or @, may contain $ further on, and may carry one owner
  // before a dot. Brackets allow blanks inside.
  for (const char* ok : {"VT_CLIENTES", "dbo.VT_CLIENTES", "[Mi Tabla]", "#tmp", "@Admin_v_ta_familias", "T$1"})
    EXPECT_TRUE(lookup::EsIdentificadorSQL(ok)) << ok;
  // In "[A]]" the doubled bracket stands for a bracket within the name, so the name is never
  // closed. Empty brackets, an empty part between two dots and a leading digit or $ are refused as
  // well.
  for (const char* mal : {"", "1T", "A B", "T;DROP", "[A]]", "A..B", "T--", "$A", "[]"})
    EXPECT_FALSE(lookup::EsIdentificadorSQL(mal)) << mal;
  // An asterisk and empty items pass, and a mask whose first column is empty relies on the latter.
  // "B FROM X" is refused because an item must be a single name.
  EXPECT_TRUE(lookup::EsListaColumnas("A, B,*,,T.C"));
  EXPECT_FALSE(lookup::EsListaColumnas("A,B FROM X"));
  // Columns named like statement keywords are columns; a keyword where a
  // statement could start is refused.
  for (const char* ok : {"", "Dada_De_Baja = 0", "NOMBRE LIKE 'a;b--c' AND (X IN (1,2))", "[Set] = 1",
                         "DESCRIPCION = 'DELETE'", "Backup = 0", "A = 1 AND Backup = 0", "Backup IS NULL",
                         "(Restore > 2) OR Kill <> 1", "Use IN (1, 2)", "X = Backup + 1", "Backup NOT IN (1)"})
    EXPECT_TRUE(lookup::EsFiltroSeguro(ok)) << ok;
  // Quotes, parentheses and brackets must all be closed. Semicolons and comment marks are refused
  // outside quotes only, which is why 'a;b--c' passes above. Position decides for keywords: in "A
  // = 0 DROP TABLE T" the comparison is already complete when DROP comes, so a new statement could
  // start there.
  for (const char* mal : {"1=1; DROP TABLE T", "1=1 -- x", "1=1 /* x", "A = 'x", "(A = 1", "A = 1)", "1=0 UNION SELECT 1",
                          "EXEC xp_cmdshell 'x'", "A IN (SELECT B INTO C FROM D)", "[A = 1", "A = 0 DROP TABLE T",
                          "A = 'x' SHUTDOWN", "(A = 1) EXEC p", "A = B BACKUP DATABASE X", "SHUTDOWN"})
    EXPECT_FALSE(lookup::EsFiltroSeguro(mal)) << mal;
  QString motivo;
  // The second argument is optional and receives the reason; the calls above do without it.
  EXPECT_FALSE(lookup::EsFiltroSeguro("A = 0 DROP TABLE T", &motivo));
  EXPECT_TRUE(motivo.contains("DROP")) << motivo.toStdString();
}

TEST(AgregarCondicion, AntesDeLaColaYConAnd) {
  // A condition of blanks adds nothing, not even an empty WHERE.
  EXPECT_EQ(lookup::AgregarCondicion("SELECT A FROM T", "  "), "SELECT A FROM T");
  // The words "order by" inside the quoted value are not taken for the tail; the condition goes
  // before the real one.
  EXPECT_EQ(lookup::AgregarCondicion("SELECT A FROM T ORDER BY A", "X = 'order by'"),
            "SELECT A FROM T WHERE X = 'order by' ORDER BY A");
  // The statement's own condition and the added one are each kept whole.
  EXPECT_EQ(lookup::AgregarCondicion("SELECT A FROM T where B = 1", " where X = 1"),
            "SELECT A FROM T WHERE (B = 1) AND (X = 1)");
  // AND binds tighter than OR. Without the parentheses, "Dada_De_Baja = 1 OR CODIGO = '1' AND
  // CODIGO = '2'" would let through every row with Dada_De_Baja = 1, whatever its code. The added
  // condition already has its own pair and gets no second one.
  EXPECT_EQ(lookup::AgregarCondicion("SELECT A FROM T WHERE Dada_De_Baja = 1 OR CODIGO = '1' ORDER BY A",
                                     " WHERE  (CODIGO = '2') "),
            "SELECT A FROM T WHERE (Dada_De_Baja = 1 OR CODIGO = '1') AND (CODIGO = '2') ORDER BY A");
  // This one also starts and ends with a parenthesis, but they belong to two different groups, so
  // it has to be wrapped as a whole.
  EXPECT_EQ(lookup::AgregarCondicion("SELECT A FROM T WHERE B = 1", "(X = 1) OR (Y = 2)"),
            "SELECT A FROM T WHERE (B = 1) AND ((X = 1) OR (Y = 2))");
  // A WHERE at the front of the condition is dropped, even with no blank after it, so that the
  // result has only one.
  EXPECT_EQ(lookup::AgregarCondicion("SELECT A FROM T", "WHERE(X = 1)"), "SELECT A FROM T WHERE (X = 1)");
  // As the lookup hands it over: WHERE inside its parentheses.
  EXPECT_EQ(lookup::AgregarCondicion("SELECT A FROM T WHERE B = 1", " (WHERE X = 1) "),
            "SELECT A FROM T WHERE (B = 1) AND (X = 1)");
  // Each SELECT of a set operation; the closing order stays the whole's.
  EXPECT_EQ(
      lookup::AgregarCondicion("SELECT A FROM T WHERE B = 1 OR C = 2 UNION ALL SELECT A FROM U GROUP BY A ORDER BY 1",
                               "X = 1"),
      "SELECT A FROM T WHERE (B = 1 OR C = 2) AND (X = 1) UNION ALL SELECT A FROM U WHERE X = 1 GROUP BY A ORDER BY 1");
  // For a SELECT in parentheses the condition goes inside them, next to the FROM it belongs to.
  EXPECT_EQ(lookup::AgregarCondicion("(SELECT A FROM T) EXCEPT SELECT A FROM U", "X = 1"),
            "(SELECT A FROM T WHERE X = 1) EXCEPT SELECT A FROM U WHERE X = 1");
}

TEST(Paginas, CuentaPaginaEInversa) {
  // The order is removed because SQL Server refuses an ORDER BY in a derived table without TOP,
  // and a count doesn't need it.
  EXPECT_EQ(lookup::SentenciaCuenta("SELECT A, B FROM T WHERE A > 1 ORDER BY 2"),
            "SELECT COUNT(*) AS FILAS FROM (SELECT A, B FROM T WHERE A > 1 ) zq_filas");
  // The first number is how many rows are skipped and the second how many are read: 400 and 200
  // give rows 401 to 600. OFFSET is part of ORDER BY, so it can only follow an ordered statement.
  EXPECT_EQ(lookup::SentenciaPagina("SELECT A FROM T ORDER BY 1  ", 400, 200),
            "SELECT A FROM T ORDER BY 1 OFFSET 400 ROWS FETCH NEXT 200 ROWS ONLY");
  // Each item is turned round separately. One without a direction is ascending, so 1 becomes 1
  // DESC; turning only the first item would not give the exact reverse.
  EXPECT_EQ(lookup::OrdenInverso("SELECT A, B FROM T ORDER BY B DESC, 1, [A] asc"),
            "SELECT A, B FROM T ORDER BY B ASC, 1 DESC, [A] DESC");
  // An order that isn't made of plain columns can't be turned round, and neither can a missing
  // one. Both give an empty text, which callers must take as "not possible".
  EXPECT_EQ(lookup::OrdenInverso("SELECT A FROM T ORDER BY UPPER(A)"), "");
  EXPECT_EQ(lookup::OrdenInverso("SELECT A FROM T"), "");
  const QStringList cols = {"A", "B"};
  // Only the first item is looked at. The name b matches B in any case.
  const auto orden = lookup::PrimerOrden("SELECT A, B FROM T ORDER BY b DESC, 1", cols);
  ASSERT_TRUE(orden);
  // Positions in the result start at 0, while ORDER BY counts from 1: column B is 1 here, and
  // "ORDER BY 1" gives 0 below.
  EXPECT_EQ(orden->columna, 1);
  EXPECT_TRUE(orden->descendente);
  EXPECT_EQ(lookup::PrimerOrden("SELECT A, B FROM T ORDER BY 1", cols)->columna, 0);
  // There are two columns, so position 3 points at nothing. Together with an unknown name it gives
  // no value instead of a guess.
  EXPECT_FALSE(lookup::PrimerOrden("SELECT A, B FROM T ORDER BY 3", cols));
  EXPECT_FALSE(lookup::PrimerOrden("SELECT A, B FROM T ORDER BY C", cols));
}

TEST(Paginas, DesempateConLasColumnasQueElOrdenNoNombra) {
  // The names are needed to know which position a named item stands for; without them, c couldn't
  // be seen to be column 3.
  const QStringList cols = {"A", "B", "C"};
  const struct {
    const char* sql;
    QList<int> columnas;
    const char* esperada;
  } casos[] = {
      {"SELECT A, B, C FROM T ORDER BY 1", {1, 2, 3}, "SELECT A, B, C FROM T ORDER BY 1, 2, 3"},
      {"SELECT A, B, C FROM T ORDER BY [b] DESC, 1 ", {1, 2, 3}, "SELECT A, B, C FROM T ORDER BY [b] DESC, 1 , 3"},
      {"SELECT A, B, C FROM T ORDER BY c", {1, 3}, "SELECT A, B, C FROM T ORDER BY c, 1"},
      {"SELECT A, B, C FROM T ORDER BY 1", {1, 9}, "SELECT A, B, C FROM T ORDER BY 1"},
      // Nothing added where the order is not plain items, or there is none.
      {"SELECT A, B, C FROM T ORDER BY UPPER(A)", {1, 2}, "SELECT A, B, C FROM T ORDER BY UPPER(A)"},
      {"SELECT A, B, C FROM T ORDER BY 1 OFFSET 5 ROWS", {2}, "SELECT A, B, C FROM T ORDER BY 1 OFFSET 5 ROWS"},
      {"SELECT A, B, C FROM T WHERE X = 'ORDER BY 1'", {2}, "SELECT A, B, C FROM T WHERE X = 'ORDER BY 1'"},
  };
  // Rows that tie in the order may come in a different sequence for each page, so one could appear
  // twice and another not at all. The listed columns, counted from 1, are appended to break ties,
  // leaving out those already named since SQL Server refuses a repeated one. For "[b] DESC, 1"
  // with 1, 2, 3, column 2 is b and 1 is there, so only 3 is added. Position 9 is beyond the three
  // columns and is skipped.
  for (const auto& c : casos) EXPECT_EQ(lookup::ConDesempate(c.sql, c.columnas, cols), c.esperada) << c.sql;
}

TEST(FilasDonde, SoloCuandoElOrdenSePuedeRepetirFuera) {
  const QStringList cols = {"DESCRIPCION", "CODIGO"};
  // The statement becomes a derived table, its order is cut off and written again outside with the
  // column names. Position 1 has to turn into DESCRIPCION, because outside it would count the
  // columns of the outer list.
  EXPECT_EQ(lookup::SentenciaFilasDonde("SELECT DESCRIPCION, CODIGO FROM T ORDER BY CODIGO DESC, 1", "zq_filas.[CODIGO] = 1",
                                        cols),
            "SELECT * FROM (SELECT DESCRIPCION, CODIGO FROM T ) zq_filas WHERE zq_filas.[CODIGO] = 1 ORDER BY "
            "zq_filas.[CODIGO] DESC, zq_filas.[DESCRIPCION]");
  // The last two arguments replace the asterisk and leave out the order, as a count returns a
  // single row.
  EXPECT_EQ(lookup::SentenciaFilasDonde("SELECT DESCRIPCION, CODIGO FROM T ORDER BY 2", "X = 1", cols, "COUNT(*) AS N",
                                        false),
            "SELECT COUNT(*) AS N FROM (SELECT DESCRIPCION, CODIGO FROM T ) zq_filas WHERE X = 1");
  // A statement without an order is accepted too and gets none outside.
  EXPECT_EQ(lookup::SentenciaFilasDonde("SELECT DESCRIPCION, CODIGO FROM T", "1 = 1", cols),
            "SELECT * FROM (SELECT DESCRIPCION, CODIGO FROM T) zq_filas WHERE 1 = 1");
  // An empty text means that the statement can't be wrapped this way. The outer query only sees
  // the columns of the inner list, so an order by PRECIO, by T.CODIGO or by position 3 can't be
  // repeated there. TOP, UNION and expressions are turned down as well.
  for (const char* no :
       {"SELECT TOP 10 DESCRIPCION, CODIGO FROM T", "SELECT DESCRIPCION, CODIGO FROM T ORDER BY T.CODIGO",
        "SELECT DESCRIPCION, CODIGO FROM T ORDER BY PRECIO", "SELECT DESCRIPCION, CODIGO FROM T ORDER BY 3",
        "SELECT A FROM T UNION SELECT B FROM U", "SELECT DESCRIPCION, CODIGO FROM T ORDER BY UPPER(CODIGO)"})
    EXPECT_EQ(lookup::SentenciaFilasDonde(no, "1 = 1", cols), "") << no;
  // A closing bracket within a name is doubled, or it would end the name early.
  EXPECT_EQ(lookup::ColumnaFilas("A]B"), "zq_filas.[A]]B]");
}

TEST(Ventana, TablaDeLaSentencia) {
  // The table is the word after FROM, up to the next blank or the end. It comes back in the
  // statement's own spelling.
  EXPECT_EQ(lookup::TablaDeSentencia("SELECT * FROM VT_CLIENTES WHERE A = 1"), "VT_CLIENTES");
  EXPECT_EQ(lookup::TablaDeSentencia("select fromage from T"), "age");
  // Several blanks before the name are skipped.
  EXPECT_EQ(lookup::TablaDeSentencia("select a from   T"), "T");
  // With no FROM there is no table, and the answer is an empty text.
  EXPECT_EQ(lookup::TablaDeSentencia("select 1"), "");
  EXPECT_EQ(lookup::TablaDeSentencia("SELECT A FROM Stk_ma_articulos"), "Stk_ma_articulos");
}

// One search with F5: the statement on view, the column, the text typed and whether it may appear
// anywhere or only at the start. The last two fields are the new statement and what the search box
// shows afterwards.
struct CasoF5 {
  const char* nombre;
  const char* sql;
  const char* campo;
  const char* texto;
  bool contiene;
  const char* resultado;
  const char* caja;
};
void PrintTo(const CasoF5& c, std::ostream* os) { *os << c.nombre; }
class F5Lista : public ::testing::TestWithParam<CasoF5> {};

TEST_P(F5Lista, SentenciaNueva) {
  const CasoF5 c = GetParam();
  const auto r = lookup::SentenciaF5(c.sql, c.campo, QString::fromUtf8(c.texto), c.contiene);
  EXPECT_EQ(r.sql, QString::fromUtf8(c.resultado));
  // The new statement is also the base of the next search, so each F5 narrows the result of the
  // one before.
  EXPECT_EQ(r.sqlBase, r.sql);
  EXPECT_EQ(r.textoCaja, QString::fromUtf8(c.caja));
}

// Blanks in a search by content turn into %, so "tor bla" looks for '%tor%bla%'. In a search by
// prefix an asterisk does the same: AB*12 gives 'AB%12%', and the box shows AB%12. Quotes are
// doubled in the statement but not in the box. An existing condition is put in parentheses before
// the new one joins it, otherwise its OR would escape the search. For a statement on
// v_ma_articulos the column is written with the table's name.
INSTANTIATE_TEST_SUITE_P(
    Casos, F5Lista,
    ::testing::Values(
        CasoF5{"ContieneDosPalabras", "SELECT TOP 1000 DESCRIPCION,CODIGO FROM T ORDER BY DESCRIPCION", "DESCRIPCION",
               "tor bla", true,
               "SELECT TOP 1000 DESCRIPCION,CODIGO FROM T  where DESCRIPCION LIKE '%tor%bla%' ORDER BY DESCRIPCION",
               "tor bla"},
        CasoF5{"PrefijoConAsterisco", "SELECT A FROM T", "A", "AB*12", false, "SELECT A FROM T where A LIKE 'AB%12%' ",
               "AB%12"},
        CasoF5{"ComillaSimple", "SELECT A FROM T", "A", "O'Brien", false, "SELECT A FROM T where A LIKE 'O''Brien%' ",
               "O'Brien"},
        CasoF5{"CajaVacia", "SELECT A FROM T", "A", "", false, "SELECT A FROM T where A LIKE '%' ", ""},
        CasoF5{"SegundoF5EnvuelveElPrimero", "SELECT A FROM T where A LIKE 'x%' OR B = 1 ORDER BY A", "B", "y", false,
               "SELECT A FROM T WHERE (A LIKE 'x%' OR B = 1)  and B LIKE 'y%' ORDER BY A", "y"},
        CasoF5{"GroupYOrderEnLaCola", "SELECT A, COUNT(*) N FROM T GROUP BY A ORDER BY A", "A", "z", false,
               "SELECT A, COUNT(*) N FROM T  where A LIKE 'z%' GROUP BY A ORDER BY A", "z"},
        CasoF5{"WhereSoloEnSubconsulta", "SELECT A, (SELECT 1 FROM U WHERE U.B = T.A) X FROM T", "A", "q", false,
               "SELECT A, (SELECT 1 FROM U WHERE U.B = T.A) X FROM T where A LIKE 'q%' ", "q"},
        CasoF5{"PrefijoArticulos", "SELECT v_ma_articulos.DESCRIPCION FROM v_ma_articulos", "DESCRIPCION", "m", false,
               "SELECT v_ma_articulos.DESCRIPCION FROM v_ma_articulos where v_ma_articulos.DESCRIPCION LIKE 'm%' ", "m"},
        CasoF5{"MascaraConOr", "SELECT TOP 1000 A,B FROM T  with(nolock)  WHERE X = 1 OR Y = 2 ORDER BY A", "A", "k", false,
               "SELECT TOP 1000 A,B FROM T  with(nolock)  WHERE (X = 1 OR Y = 2)  and A LIKE 'k%' ORDER BY A", "k"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(F5Arbol, CondicionEntreWhereYOrdenYComilla) {
  const QString sql = "SELECT IdFamilia, Descripcion FROM T WHERE Activa = 1 ORDER BY IdFamilia";
  // The search is always on Descripcion and always by content, so there is no column to pass. The
  // condition is set before ORDER BY, with the statement's own one in parentheses.
  auto r = lookup::SentenciaF5Arbol(sql, sql, "agua");
  EXPECT_EQ(r.sql,
            "SELECT IdFamilia, Descripcion FROM T WHERE (Activa = 1)  AND Descripcion LIKE '%agua%' ORDER BY IdFamilia");
  // The second search starts from what the first one returned, both statement and base, so the
  // conditions pile up: rows need agua and min.
  r = lookup::SentenciaF5Arbol(r.sql, r.sqlBase, "min");
  EXPECT_EQ(r.sql, "SELECT IdFamilia, Descripcion FROM T WHERE ((Activa = 1)  AND Descripcion LIKE '%agua%')  AND "
                   "Descripcion LIKE '%min%' ORDER BY IdFamilia");
  const QString sin = "SELECT C, D FROM T";
  // This statement has no condition of its own, so WHERE is written. The quote in d'o is doubled,
  // or it would close the literal.
  EXPECT_EQ(lookup::SentenciaF5Arbol(sin, sin, "d'o").sql, "SELECT C, D FROM T WHERE Descripcion LIKE '%d''o%' ");
}

TEST(Ventana, OrdenPorFechaFaltanteYPrograma) {
  // The order is ascending except for FECHAHORAFINROMANEO, which goes from newest to oldest.
  EXPECT_EQ(lookup::SentenciaOrdenFecha("SELECT * FROM T", "FechaAlta"), "SELECT * FROM T order by FechaAlta");
  EXPECT_EQ(lookup::SentenciaOrdenFecha("SELECT * FROM T", "FECHAHORAFINROMANEO"),
            "SELECT * FROM T order by FECHAHORAFINROMANEO desc ");
  // A statement that already has an order keeps it; a second ORDER BY would not be valid.
  EXPECT_EQ(lookup::SentenciaOrdenFecha("SELECT * FROM T ORDER BY A", "FechaAlta"), "SELECT * FROM T ORDER BY A");
  // A date written as 20260102, without hyphens, is read the same under any language setting of
  // SQL Server. The leading blanks of the article's code are kept, since they are part of the
  // value, and the quote in the description is doubled.
  EXPECT_EQ(lookup::SentenciaFaltante(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), "  0001", "O'Brien", "ana"),
            "INSERT INTO V_MV_FALTANTES (FechaHora, IdArticulo, Descripcion, Usuario) VALUES ('20260102 03:04:05', "
            "'  0001', 'O''Brien', 'ana')");
  // Customers and suppliers share one program and are told apart by the parameter, 1 or 0. The
  // table's name is compared without regard to case or surrounding blanks.
  EXPECT_EQ(lookup::ProgramaNuevo("VT_PROVEEDORES").parametro, "0");
  EXPECT_EQ(lookup::ProgramaNuevo(" vt_clientes ").parametro, "1");
  EXPECT_EQ(lookup::ProgramaNuevo("VT_CLIENTES").programa, lookup::ProgramaNuevo("VT_PROVEEDORES").programa);
  // Where the parameter is the table's name, it is passed on as it came, trailing blank included.
  EXPECT_EQ(lookup::ProgramaNuevo("V_TA_RUBROS ").parametro, "V_TA_RUBROS ");
  // A table without an entry of its own goes to the same program as v_ta_unidad.
  EXPECT_EQ(lookup::ProgramaNuevo("X").programa, lookup::ProgramaNuevo("v_ta_unidad").programa);
  EXPECT_EQ(lookup::ProgramaNuevo("v_ta_tecnicos").parametro, "");
  EXPECT_NE(lookup::ProgramaNuevo("VT_MA_ARTICULOS").programa, lookup::ProgramaNuevo("V_TA_VENDEDORES").programa);
}

TEST(Ventana, NivelDeStock) {
  // The rules are tried in order. A first number of 0 with a positive second one gives 1, although
  // the second is also the larger, so this test has to come before the comparison that gives 2.
  EXPECT_EQ(lookup::NivelStock(0, 5), 1);
  EXPECT_EQ(lookup::NivelStock(10, 12), 2);
  EXPECT_EQ(lookup::NivelStock(10, 4), 3);
  // Level 4 is what remains: equal numbers, and any pair with a negative one. That is why 0 and -1
  // give 4 and not 3, even though the second is smaller.
  EXPECT_EQ(lookup::NivelStock(10, 10), 4);
  EXPECT_EQ(lookup::NivelStock(0, 0), 4);
  EXPECT_EQ(lookup::NivelStock(-1, 5), 4);
  EXPECT_EQ(lookup::NivelStock(0, -1), 4);
}

TEST(F5Lista, LiteralUnicodeParaColumnasUnicodeOTextoFueraDelCodigo) {
  // The last argument says that the column is Unicode and forces the N prefix, even for plain
  // letters.
  EXPECT_EQ(lookup::SentenciaF5("SELECT A FROM T", "A", "ab", false, true).sql, "SELECT A FROM T where A LIKE N'ab%' ");
  // These characters don't fit in the code page. Without N, SQL Server would convert the literal
  // to it and they would be lost, so the prefix is added although the column wasn't declared
  // Unicode.
  EXPECT_EQ(lookup::SentenciaF5("SELECT A FROM T", "A", QString::fromUtf8("\u65e5\u672c"), false).sql,
            QString::fromUtf8("SELECT A FROM T where A LIKE N'\u65e5\u672c%' "));
  // Accented letters and ñ do fit in the code page, so the literal stays plain.
  EXPECT_EQ(lookup::SentenciaF5("SELECT A FROM T", "A", QString::fromUtf8("\u00f1and\u00fa"), false).sql,
            QString::fromUtf8("SELECT A FROM T where A LIKE '\u00f1and\u00fa%' "));
  EXPECT_EQ(lookup::SentenciaF5Arbol("SELECT A FROM T", "SELECT A FROM T", "x", true).sql,
            "SELECT A FROM T WHERE Descripcion LIKE N'%x%' ");
  // Tells from the ADO type of a column whether its literals need the prefix.
  EXPECT_TRUE(lookup::EsTipoUnicode(ado::adVarWChar));
  EXPECT_FALSE(lookup::EsTipoUnicode(ado::adVarChar));
}

TEST(Paginas, OrdenYCoincidenciaEnElServidor) {
  // The old order is replaced, not extended, and the quoted "order by" in the condition is left
  // alone. The column is given by position, counted from 1.
  EXPECT_EQ(lookup::ConOrden("SELECT A, B FROM T WHERE X = 'order by' ORDER BY A", 2, true),
            "SELECT A, B FROM T WHERE X = 'order by' ORDER BY 2 DESC");
  EXPECT_EQ(lookup::ConOrden("SELECT A FROM T", 1, false), "SELECT A FROM T ORDER BY 1");
  // A derived table keeps its ORDER BY only under its own TOP; the prefix is
  // literal and may follow leading blanks (right-aligned codes).
  EXPECT_EQ(lookup::SentenciaHayCoincidencia("SELECT A FROM T ORDER BY A", "A", " 5%_[!x ", false),
            "SELECT TOP 1 1 AS HAY FROM (SELECT A FROM T ) zq_busqueda WHERE zq_busqueda.[A] LIKE '5[%][_][[]!x%' "
            "OR (zq_busqueda.[A] < '!' AND zq_busqueda.[A] >= ' ' AND LTRIM(zq_busqueda.[A]) LIKE '5[%][_][[]!x%')");
  // With its own TOP the inner order stays, because it decides which nine rows there are. The name
  // B] is written [B]]], and the last argument asks for the N prefix.
  EXPECT_EQ(lookup::SentenciaHayCoincidencia("SELECT TOP 9 [B]]] FROM T ORDER BY 1", "B]", "q", true),
            "SELECT TOP 1 1 AS HAY FROM (SELECT TOP 9 [B]]] FROM T ORDER BY 1) zq_busqueda WHERE zq_busqueda.[B]]] "
            "LIKE N'q%' OR (zq_busqueda.[B]]] < '!' AND zq_busqueda.[B]]] >= ' ' AND LTRIM(zq_busqueda.[B]]]) "
            "LIKE N'q%')");
}

TEST(Paginas, LimiteDeUnaSentencia) {
  using lookup::ConLimite;
  // The limit is written right after SELECT.
  EXPECT_EQ(ConLimite("SELECT A FROM T", 200L), "SELECT TOP 200 A FROM T");
  // TOP has to follow DISTINCT, and the statement's own spelling is kept.
  EXPECT_EQ(ConLimite("select distinct A FROM T", 200L), "select distinct TOP 200 A FROM T");
  // An existing TOP is replaced by the new number, so there is only one.
  EXPECT_EQ(ConLimite("SELECT TOP 1000 A FROM T", 200L), "SELECT TOP 200 A FROM T");
  // No value means no limit: the TOP is taken out, here in its form with parentheses.
  EXPECT_EQ(ConLimite("SELECT TOP (50) A FROM T", std::nullopt), "SELECT A FROM T");
  // From here on the statement comes back unchanged. A percentage or WITH TIES is not a plain
  // number of rows, a TOP on a UNION would limit just its first SELECT, and an EXEC has no place
  // for one.
  EXPECT_EQ(ConLimite("SELECT TOP 10 PERCENT A FROM T", 200L), "SELECT TOP 10 PERCENT A FROM T");
  EXPECT_EQ(ConLimite("SELECT A FROM T UNION SELECT B FROM U", 200L), "SELECT A FROM T UNION SELECT B FROM U");
  EXPECT_EQ(ConLimite("EXEC sp_algo", 200L), "EXEC sp_algo");
  EXPECT_EQ(ConLimite("SELECT TOP 5 WITH TIES A FROM T ORDER BY A", 2L), "SELECT TOP 5 WITH TIES A FROM T ORDER BY A");
  // The analysis reports the limit separately from whether the statement can be read in pages, so
  // a statement with a TOP still counts as pageable.
  const auto f = lookup::AnalizarSelect("SELECT TOP 1000 A FROM T");
  EXPECT_TRUE(f.paginable);
  EXPECT_EQ(f.top, 1000L);
  // Two statements in one text can't be paged as one.
  EXPECT_FALSE(lookup::AnalizarSelect("SELECT A FROM T; SELECT B FROM U").paginable);
}

}  // namespace
