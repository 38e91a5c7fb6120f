// The box's own connection, configuration, search, permission and direct
// creation on the embedded server.
#include "banco_busqueda.h"

#include "lookupbox/alta.h"
#include "lookupbox/nucleo.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace lookupboxtest {
namespace {

using lookupbox::EstadoAlta;
using lookupbox::NucleoBusqueda;

// The entry is found by its name and not by searching the text for the word: neither
// "Server=databasesrv" nor "UId=database" counts. Letter case and a blank before the equals sign
// are ignored, but a blank after it stays part of the value.
TEST(ConexionTexto, DatabaseEntry) {
  struct C {
    const char* cadena;
    const char* base;  // nullptr: none
  };
  const C casos[] = {
      {"Provider=SQLOLEDB;Server=S1;Database=ERP1;UId=u", "ERP1"},
      {"Provider=SQLOLEDB;Server=S1;Database=ERP1", "ERP1"},  // last entry without ";"
      {"Provider=SQLOLEDB;Server=S1;DATABASE =ERP1;UId=u", "ERP1"},
      {"Provider=SQLOLEDB;Server=S1;Database= ERP1;UId=u", " ERP1"},
      {"Database=;Server=S1", ""},
      {"Provider=SQLOLEDB;Server=databasesrv;Database=ERP2", "ERP2"},
      {"Provider=SQLOLEDB;Server=S1;UId=database", nullptr},
      {"Provider=SQLOLEDB;Server=S1", nullptr},
      {"", nullptr},
  };
  for (const C& c : casos) {
    SCOPED_TRACE(c.cadena);
    const std::optional<QString> b = lookupbox::BaseDeConexion(QString::fromLatin1(c.cadena));
    if (!c.base) EXPECT_FALSE(b);
    else EXPECT_EQ(b.value_or("<nada>"), QString::fromLatin1(c.base));
  }
}

TEST_F(BancoBusqueda, OpensItsOwnConnectionAndReadsTheSwitches) {
  // The row has to be there before Conecta, since the switches are read while the connection is
  // set up. The lower-case "si" counts as on, and the other switch, which has no row, stays off.
  Config(sesiontest::kBase, QStringLiteral("DeshabilitaBusquedaCodigoArt"), QStringLiteral("DATOS"), QStringLiteral("si"));
  NucleoBusqueda n;
  Conecta(n);
  EXPECT_EQ(n.Conexion.DefaultDatabase().toUpper(), sesiontest::kBase);
  EXPECT_EQ(n.Conexion.CommandTimeout(), 60);
  EXPECT_TRUE(n.DeshabilitarBCArticulos);
  EXPECT_FALSE(n.DeshabilitarBCTodos);
  // A key without a row gives one blank and not an empty text. An empty text means that the row
  // exists and its value is empty, as with OtroMensaje in the next test.
  EXPECT_EQ(n.sp_Cfg(QStringLiteral("NO_EXISTE")), " ");
  EXPECT_EQ(prompts->asked().size(), 0u);
}

// The two rows differ only in their key. The auxiliary value stands in for an empty one when the
// key begins with "Mensaje"; having the word further on is not enough. Keys are found whatever
// their letter case.
TEST_F(BancoBusqueda, ConfigurationMessagesFallBackToTheAuxiliaryValue) {
  Ejecuta(sesiontest::kBase,
          QStringLiteral("INSERT INTO TA_CONFIGURACION (CLAVE, GRUPO, VALOR, VALORAUX) VALUES "
                         "('Mensaje_Bienvenida', 'DATOS', '', 'Hola'), ('OtroMensaje', 'DATOS', '', 'Hola')"));
  NucleoBusqueda n;
  Conecta(n);
  QString aux;
  EXPECT_EQ(n.sp_Cfg(QStringLiteral("mensaje_bienvenida"), &aux), "Hola");
  EXPECT_EQ(aux, "Hola");
  EXPECT_EQ(n.sp_Cfg(QStringLiteral("OtroMensaje"), &aux), "");
}

// Blank text counts as nothing to open and ends without a dialog, whereas a failed attempt asks
// the operator. Conectado stays false in both cases.
TEST_F(BancoBusqueda, EmptyTextAndFailedOpenLeaveItDisconnected) {
  NucleoBusqueda n;
  n.ConnString = QStringLiteral("   ");
  n.AbrirConexion();
  EXPECT_FALSE(n.Conectado);
  EXPECT_EQ(prompts->asked().size(), 0u);

  // A wrong password: the dialog, and ignoring it does not make the box connected.
  n.ConnString = QStringLiteral("Provider=SQLOLEDB;Server=X;Database=VENTAS;UId=VENTAS;Pwd=mala");
  // Answers are queued before the call because the dialog comes up inside AbrirConexion.
  prompts->queueAnswer(plat::vbIgnore);
  n.AbrirConexion();
  EXPECT_FALSE(n.Conectado);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_TRUE(prompts->asked()[0].text.startsWith("Ha ocurrido el Siguiente Error ("));
  EXPECT_TRUE(prompts->asked()[0].title.endsWith(" Aviso al operador!!! "));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbAbortRetryIgnore | plat::vbCritical);
  // The message may carry details of the failure but must not show the password of the connection
  // text.
  EXPECT_FALSE(prompts->asked()[0].text.contains("mala"));

  // Retry repeats the open: the second try opens with the mended text.
  prompts->clear();
  n.ConnString = QStringLiteral("Provider=SQLOLEDB;Server=X;UId=VENTAS;Pwd=clave-de-ventas");
  // The answers are used up in order, one for each failed attempt: Retry leads to the second
  // attempt and Abort ends the loop.
  prompts->queueAnswer(plat::vbRetry);
  prompts->queueAnswer(plat::vbAbort);
  n.AbrirConexion();
  EXPECT_EQ(prompts->asked().size(), 2u);  // no database entry: asked twice, then left
  EXPECT_FALSE(n.Conectado);
  EXPECT_EQ(n.TratamientoErrores(plat::VbError{}), 0);
}

// Both cores search the same rows for the same text and differ only in the user, so the gap
// between one match and two comes from the vendor filter.
TEST_F(BancoBusqueda, SearchFindsRowsByEitherColumnWithTheVendorFilter) {
  NucleoBusqueda n;
  // The blanks around the user name do not keep it from being matched to its vendor, whose code is
  // V'1.
  n.Usuario = QStringLiteral(" vende ");
  n.ConnString = Cadena();
  // There is no separate open here: PrepararTabla connects with ConnString by itself, so text and
  // user must be set before it runs.
  lookupbox::PreparacionTabla p = n.PrepararTabla(QStringLiteral("VT_CLIENTES"));
  EXPECT_TRUE(p.disponible);
  EXPECT_FALSE(p.mostrarMas);
  // The catalogue's filter comes first and FiltroVendedor's text is put behind it, with the quote
  // in V'1 doubled.
  EXPECT_EQ(n.FiltroExtra, "and Dada_De_Baja = 0 and IDVENDEDOR = 'V''1'");
  n.Buscar = QStringLiteral("pa ca");
  QList<lookupbox::ItemBusqueda> items = n.Busqueda();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].clave, "C1");
  // The text of an item is the description, 50 blanks and the key. Code that needs the key alone
  // takes clave.
  EXPECT_EQ(items[0].texto, QStringLiteral("Pablo Castro") + QString(50, ' ') + "C1");
  // A search uses up its text, so Buscar has to be set again before the next one, as the steps
  // below do.
  EXPECT_TRUE(n.Buscar.isEmpty());

  // A user without a vendor sees every customer still active.
  NucleoBusqueda libre;
  libre.Usuario = QStringLiteral("libre");
  libre.ConnString = Cadena();
  libre.PrepararTabla(QStringLiteral("VT_CLIENTES"));
  EXPECT_EQ(libre.FiltroExtra, "and Dada_De_Baja = 0");
  libre.Buscar = QStringLiteral("pa ca");
  EXPECT_EQ(libre.Busqueda().size(), 2);
  libre.Buscar = QStringLiteral("c3");  // by the key; the one taken out is not shown
  EXPECT_EQ(libre.Busqueda().size(), 0);

  // A table that does not exist gives an empty list, silently.
  libre.Tabla = QStringLiteral("NO_EXISTE");
  // Tabla was changed directly, so columns and filter are still those of VT_CLIENTES. The failed
  // query shows no dialog, which matters for a search that runs while the user types.
  libre.Buscar = QStringLiteral("x");
  EXPECT_TRUE(libre.Busqueda().isEmpty());
  EXPECT_EQ(prompts->asked().size(), 0u);
}

// The answer depends on table and user together: V_TA_VENDEDORES is refused to ana and granted to
// beto. A blank user gets nothing, and a quote in the user name is compared as text. The length of
// the code is set even when the answer is no.
TEST_F(BancoBusqueda, PermissionByTaskAndUser) {
  struct C {
    const char* tabla;
    const char* usuario;
    bool alta;
    int largo;
  };
  const C casos[] = {
      {"v_ta_rubros", "ana", true, 4},      {"V_MA_MANTENIMIENTOS", "ana", true, 25},
      {"V_TA_VENDEDORES", "ana", false, 4}, {"V_TA_VENDEDORES", "beto", true, 4},
      {"V_TA_Rubros", "   ", false, 4},     {"V_TA_Rubros", "", false, 4},
      {"VT_CLIENTES", "ana", false, 4},     {"V_TA_Rubros", "ana' OR '1'='1", false, 4},
  };
  NucleoBusqueda n;
  Conecta(n);
  for (const C& c : casos) {
    SCOPED_TRACE(std::string(c.tabla) + "/" + c.usuario);
    n.Tabla = QString::fromLatin1(c.tabla);
    n.Usuario = QString::fromLatin1(c.usuario);
    // Cleared so that the length checked below was set by this call and is not left over from the
    // row before.
    n.LargoCodigo = 0;
    EXPECT_EQ(n.AltaDisponible(), c.alta);
    EXPECT_EQ(n.LargoCodigo, c.largo);
  }
  // A permission table that cannot be read raises to the caller.
  Ejecuta(sesiontest::kBase, QStringLiteral("DROP TABLE TA_TAREAS"));
  n.Tabla = QStringLiteral("V_TA_Rubros");
  n.Usuario = QStringLiteral("ana");
  // AltaDisponible lets the error through, and its two callers deal with it differently:
  // CrearRegistro reports it in a dialog, PrepararTabla just does not offer creation.
  EXPECT_THROW(n.AltaDisponible(), plat::VbException);
  // Creation reports it with the table and no statement yet.
  n.CampoCodigo = QStringLiteral("IDRubro");
  // The columns are set by hand because PrepararTabla, which normally fills them from the
  // catalogue, has not run on this core.
  n.CampoDescripcion = QStringLiteral("DESCRIPCION");
  EXPECT_EQ(n.CrearRegistro(QStringLiteral("Frenos")).estado, EstadoAlta::Fallida);
  ASSERT_EQ(prompts->asked().size(), 1u);
  // The text ends with the table name because the failure came before an INSERT was built. Later
  // failures add the statement behind it.
  EXPECT_EQ(prompts->asked()[0].text, lookupbox::kMensajeErrorAlta + "\r\nV_TA_Rubros");
  EXPECT_FALSE(n.PrepararTabla(QStringLiteral("V_TA_Rubros")).mostrarMas);
}

// A core set up for `tabla` as user ana.
void Prepara(NucleoBusqueda& n, const QString& cadena, const QString& tabla) {
  n.ConnString = cadena;
  n.Usuario = QStringLiteral("ana");
  const lookupbox::PreparacionTabla p = n.PrepararTabla(tabla);
  // A failed ASSERT leaves this helper but not the test that called it. Creation asks for the
  // permission again anyway, so a test that goes on fails there as well.
  ASSERT_TRUE(p.mostrarMas) << tabla.toStdString();
}

// Codes are compared as numbers and those that are not numeric are passed over. 'A001' is ignored,
// 1000 is the greatest and 1001 follows. Compared as text, 'A001' would come after '1000'.
TEST_F(BancoBusqueda, CreationNumbersAfterTheGreatestNumericCode) {
  Ejecuta(sesiontest::kBase,
          QStringLiteral("INSERT INTO V_TA_Rubros VALUES ('   1', 'Uno'), ('  12', 'Doce'), ('A001', 'Letra'), "
                         "('1000', 'Mil')"));
  NucleoBusqueda n;
  Prepara(n, Cadena(), QStringLiteral("V_TA_Rubros"));
  const lookupbox::ResultadoAlta r = n.CrearRegistro(QStringLiteral("  Filtro, de 'aire'  "));
  ASSERT_EQ(r.estado, EstadoAlta::Creada);
  EXPECT_EQ(r.codigo, "1001");
  const QList<QStringList> filas =
      Filas(sesiontest::kBase,
            QStringLiteral("SELECT IDRubro, DESCRIPCION, DATALENGTH(DESCRIPCION) FROM V_TA_Rubros WHERE IDRubro = '1001'"));
  ASSERT_EQ(filas.size(), 1);
  // The trimmed text has 17 characters and gets 33 blanks to reach 50. The comma and the two
  // quotes are taken out after that, which leaves 14 characters plus 33 blanks, 47 in all.
  EXPECT_EQ(filas[0][1], QStringLiteral("Filtro de aire") + QString(33, ' '));
  EXPECT_EQ(filas[0][2], "47");

  // The same description typed again (as it is stored) is a duplicate.
  const lookupbox::ResultadoAlta d = n.CrearRegistro(QStringLiteral("Filtro de aire"));
  // The number of trailing blanks does not matter to the duplicate check: this text has no
  // punctuation to lose and so carries 36 blanks, against the 33 stored.
  EXPECT_EQ(d.estado, EstadoAlta::Duplicado);
  const lookupbox::ResultadoAlta d2 = n.CrearRegistro(QStringLiteral("Filtro, de aire'"));
  EXPECT_EQ(d2.estado, EstadoAlta::Duplicado);
  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_EQ(prompts->asked()[0].text, lookupbox::kMensajeDuplicado);
  // A description of blanks only is turned away with its own state, neither a failure nor a
  // duplicate.
  EXPECT_EQ(n.CrearRegistro(QStringLiteral("   ")).estado, EstadoAlta::NadaHecho);
}

// With no numeric code to follow, the first is 1, set to the right in the four characters of the
// code. The second half shows that CrearRegistro does not rely on the permission found when the
// table was prepared.
TEST_F(BancoBusqueda, EmptyTableStartsAtOneAndPermissionIsAskedAgain) {
  NucleoBusqueda n;
  Prepara(n, Cadena(), QStringLiteral("V_TA_Rubros"));
  EXPECT_EQ(n.CrearRegistro(QStringLiteral("Frenos")).codigo, "   1");
  // The host changes the table to one the user may not create in.
  n.Tabla = QStringLiteral("V_TA_VENDEDORES");
  n.CampoCodigo = QStringLiteral("idvendedor");
  n.CampoDescripcion = QStringLiteral("NOMBRE");
  // Permission was granted for V_TA_Rubros, but Tabla is read again at the moment of creation, so
  // the answer is that of the new table.
  EXPECT_EQ(n.CrearRegistro(QStringLiteral("Juan Perez")).estado, EstadoAlta::SinPermiso);
  EXPECT_TRUE(Filas(sesiontest::kBase, QStringLiteral("SELECT * FROM V_TA_VENDEDORES")).isEmpty());
}

TEST_F(BancoBusqueda, SaleConditionsAndMaintenanceGetTheirExtraColumns) {
  NucleoBusqueda n;
  Prepara(n, Cadena(), QStringLiteral("V_TA_Cpra_Vta"));
  ASSERT_EQ(n.CrearRegistro(QStringLiteral("Contado")).estado, EstadoAlta::Creada);
  const QList<QStringList> c = Filas(sesiontest::kBase,
                                     QStringLiteral("SELECT IDCOND_CPRA_VTA, CantidadDias, HabilitadoPara, DtoMaximo, "
                                                    "CONVERT(varchar(30), FechaHora_Grabacion, 120) FROM V_TA_Cpra_Vta"));
  ASSERT_EQ(c.size(), 1);
  // The columns beyond code and description get fixed values. The recording date is the test's
  // current day with the time at zero.
  EXPECT_EQ(c[0], QStringList({"   1", "1", "VC", "100", "2026-12-17 00:00:00"}));

  NucleoBusqueda m;
  // The account is read when the row is created. Its outer blanks are dropped and its quote is
  // stored as it is, while a comma or quote in a description would be removed.
  m.Cuenta = QStringLiteral("  C'7  ");
  Prepara(m, Cadena(), QStringLiteral("V_MA_MANTENIMIENTOS"));
  ASSERT_EQ(m.CrearRegistro(QStringLiteral("Service")).estado, EstadoAlta::Creada);
  m.Cuenta.clear();
  ASSERT_EQ(m.CrearRegistro(QStringLiteral("Lavado")).estado, EstadoAlta::Creada);
  const QList<QStringList> f = Filas(sesiontest::kBase,
                                     QStringLiteral("SELECT CODIGO, CUENTA FROM V_MA_MANTENIMIENTOS ORDER BY CODIGO"));
  ASSERT_EQ(f.size(), 2);
  // This table has codes of 25 characters, so the number is preceded by 24 blanks. The equal width
  // also makes the order by text agree with the order by number.
  EXPECT_EQ(f[0], QStringList({QString(24, ' ') + "1", "C'7"}));
  EXPECT_EQ(f[1], QStringList({QString(24, ' ') + "2", ""}));
}

// The new motive takes code 2 and gets one input row for each CondIva from 1 to 8, although the
// template is a single row with CondIva 3. The other columns are copied from it.
TEST_F(BancoBusqueda, NewSalesMotiveGetsEightInputRowsFromTheTemplate) {
  Ejecuta(sesiontest::kBase, QStringLiteral("INSERT INTO V_TA_MotivoVta VALUES ('   1', 'Venta')"));
  // The template has a NULL and a text with a quote because the copy has to carry both into new
  // INSERT statements.
  Ejecuta(sesiontest::kBase,
          QStringLiteral("INSERT INTO V_TA_Input_Ventas (IdMotivoVta, CondIva, Repuestos, Otros, V_DFI_IMPITC) "
                         "VALUES ('   1', '   3', NULL, 'it''s', '4.1.01')"));
  NucleoBusqueda n;
  Prepara(n, Cadena(), QStringLiteral("v_ta_motivovta"));
  const lookupbox::ResultadoAlta r = n.CrearRegistro(QStringLiteral("Exportacion"));
  ASSERT_EQ(r.estado, EstadoAlta::Creada);
  EXPECT_EQ(r.codigo, "   2");
  const QList<QStringList> f = Filas(
      sesiontest::kBase,
      QStringLiteral(
          "SELECT CondIva, Repuestos, Otros, V_DFI_IMPITC FROM V_TA_Input_Ventas WHERE IdMotivoVta = '   2' ORDER BY CondIva"));
  ASSERT_EQ(f.size(), 8);
  // Code and CondIva are the columns that change. The quote in "it's" arrives once, neither lost
  // nor doubled.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], QStringList({QStringLiteral("   %1").arg(i + 1), "", "it's", "4.1.01"}));
}

// The motive and its eight input rows are written as one transaction, so a clash in any of them
// has to undo the motive as well.
TEST_F(BancoBusqueda, AFailureMidBatchLeavesNothingWritten) {
  Ejecuta(sesiontest::kBase, QStringLiteral("INSERT INTO V_TA_MotivoVta VALUES ('   1', 'Venta')"));
  Ejecuta(sesiontest::kBase, QStringLiteral("INSERT INTO V_TA_Input_Ventas (IdMotivoVta, CondIva) VALUES ('   1', '   1')"));
  // An orphan input row of the code the new motive will take: the fifth insert clashes.
  Ejecuta(sesiontest::kBase, QStringLiteral("INSERT INTO V_TA_Input_Ventas (IdMotivoVta, CondIva) VALUES ('   2', '   5')"));
  NucleoBusqueda n;
  Prepara(n, Cadena(), QStringLiteral("V_TA_MotivoVta"));
  // The new code is 2. Its input rows 1 to 4 go in, and the one for CondIva 5 meets the orphan.
  const lookupbox::ResultadoAlta r = n.CrearRegistro(QStringLiteral("Exportacion"));
  EXPECT_EQ(r.estado, EstadoAlta::Fallida);
  ASSERT_EQ(prompts->asked().size(), 1u);
  // The statement shown is the INSERT of the motive, which opens the batch, and not the input row
  // that clashed. It follows the table name without a separator, and the description has its 39
  // blanks up to 50.
  EXPECT_EQ(prompts->asked()[0].text,
            lookupbox::kMensajeErrorAlta + "\r\nV_TA_MotivoVta" +
                "INSERT INTO V_TA_MotivoVta (IDMotivoVta, DESCRIPCION) VALUES ('   2', 'Exportacion" + QString(39, ' ') +
                "')");
  EXPECT_EQ(prompts->asked()[0].style, plat::vbOKOnly);
  // One motive and two input rows are what the test put there itself, so the four inserts that had
  // succeeded are gone too.
  EXPECT_EQ(Filas(sesiontest::kBase, QStringLiteral("SELECT * FROM V_TA_MotivoVta")).size(), 1);
  EXPECT_EQ(Filas(sesiontest::kBase, QStringLiteral("SELECT * FROM V_TA_Input_Ventas")).size(), 2);
  // The connection is usable afterwards: no transaction was left open.
  const lookupbox::ResultadoAlta otra = n.CrearRegistro(QStringLiteral("Stock"));
  EXPECT_EQ(otra.estado, EstadoAlta::Fallida);  // the orphan row still clashes
  Ejecuta(sesiontest::kBase, QStringLiteral("DELETE FROM V_TA_Input_Ventas WHERE IdMotivoVta = '   2'"));
  EXPECT_EQ(n.CrearRegistro(QStringLiteral("Stock")).estado, EstadoAlta::Creada);
  // The template row and the eight rows of the new motive make nine; the orphan was deleted just
  // before.
  EXPECT_EQ(Filas(sesiontest::kBase, QStringLiteral("SELECT * FROM V_TA_Input_Ventas")).size(), 9);
}

// With no template row there is nothing to copy. That is not an error: the motive is created alone
// and no dialog comes up.
TEST_F(BancoBusqueda, MotiveWithoutTemplateAndRefusedInsert) {
  NucleoBusqueda n;
  Prepara(n, Cadena(), QStringLiteral("V_TA_MotivoVta"));
  EXPECT_EQ(n.CrearRegistro(QStringLiteral("Exportacion")).estado, EstadoAlta::Creada);
  EXPECT_TRUE(Filas(sesiontest::kBase, QStringLiteral("SELECT * FROM V_TA_Input_Ventas")).isEmpty());
  EXPECT_EQ(prompts->asked().size(), 0u);

  // The description column is too narrow for the stored text: refused, nothing written.
  Ejecuta(sesiontest::kBase,
          QStringLiteral("CREATE TABLE TA_PAISES (CODIGO varchar(4) NOT NULL, DESCRIPCION varchar(5) NULL)"));
  NucleoBusqueda p;
  Prepara(p, Cadena(), QStringLiteral("TA_PAISES"));
  // The description is padded to 50 characters, far more than the column holds, so the server
  // refuses the row.
  EXPECT_EQ(p.CrearRegistro(QStringLiteral("Argentina")).estado, EstadoAlta::Fallida);
  EXPECT_TRUE(Filas(sesiontest::kBase, QStringLiteral("SELECT * FROM TA_PAISES")).isEmpty());
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, lookupbox::kMensajeErrorAlta + "\r\nTA_PAISES" +
                                          "INSERT INTO TA_PAISES (CODIGO, DESCRIPCION) VALUES ('   1', 'Argentina" +
                                          QString(41, ' ') + "')");
}

TEST_F(BancoBusqueda, FailuresBeforeTheRowOrOfItsTemplateWriteNothing) {
  // The key column the catalogue names is missing: the numbering fails.
  Ejecuta(sesiontest::kBase,
          QStringLiteral("CREATE TABLE TA_ESTADOS (CODIGOX varchar(4) NULL, DESCRIPCION varchar(50) NULL)"));
  NucleoBusqueda e;
  // Preparing works although the key column is missing, because the column names come from the
  // catalogue and are not checked against the table. The error appears when the codes are read for
  // numbering.
  Prepara(e, Cadena(), QStringLiteral("TA_ESTADOS"));
  EXPECT_EQ(e.CrearRegistro(QStringLiteral("Activo")).estado, EstadoAlta::Fallida);
  ASSERT_EQ(prompts->asked().size(), 1u);
  // No INSERT had been built when the numbering failed, so the text stops at the table name.
  EXPECT_EQ(prompts->asked()[0].text, lookupbox::kMensajeErrorAlta + "\r\nTA_ESTADOS");

  // The template of the input rows cannot be read: the motive is not kept either.
  Ejecuta(sesiontest::kBase, QStringLiteral("DROP TABLE V_TA_Input_Ventas"));
  NucleoBusqueda m;
  Prepara(m, Cadena(), QStringLiteral("V_TA_MotivoVta"));
  EXPECT_EQ(m.CrearRegistro(QStringLiteral("Exportacion")).estado, EstadoAlta::Fallida);
  ASSERT_EQ(prompts->asked().size(), 2u);
  // The INSERT of the motive is already in the message, which puts this failure later than the
  // previous one. The empty table below shows that the motive was undone with it.
  EXPECT_TRUE(
      prompts->asked()[1].text.startsWith(lookupbox::kMensajeErrorAlta + "\r\nV_TA_MotivoVtaINSERT INTO V_TA_MotivoVta"));
  EXPECT_TRUE(Filas(sesiontest::kBase, QStringLiteral("SELECT * FROM V_TA_MotivoVta")).isEmpty());
}

}  // namespace
}  // namespace lookupboxtest
