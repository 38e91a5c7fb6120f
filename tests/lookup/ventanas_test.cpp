// The lookup windows driven offscreen against the embedded server: the list
// window through the lookup class (mask statement, search, F5, accept), its
// keys, checks, quantities, stock colours, widths and lazy rows; the tree
// window (builders, search, ticks, accept); and the pickers.

#include "lookup/anchos.h"
#include "lookup/lanzador.h"
#include "lookup/mascaras.h"
#include "lookup/sentencias.h"
#include "lookup/ui/lib_clscons3.h"
#include "lookup/ui/lib_frmcons3.h"
#include "lookup/ui/lib_frmcons3tree.h"

#include "al_mostrar.h"
#include "support/qt_print.h"
#include "support/session_fixture.h"

#include "platform/folders.h"
#include "platform/servicio.h"
#include "session/manejoerror.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

namespace {

using lookup::Lib_ClsCons3;
using lookup::Lib_FrmCons3;
using lookup::Lib_FrmCons3Tree;
using lookuptest::AlMostrar;

void Teclea(QWidget* w, const QString& texto) {
  QTest::keyClicks(w, texto);
  QApplication::processEvents();
}

class Ventanas : public sesiontest::BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    AbrePrincipal();
    // Tables are read as they stand, without the restricted views of a
    // user who is not an administrator.
    data::DBPrincipal().gEsAdmin = true;
    Ejecuta(sesiontest::kBase,
            "CREATE TABLE VT_CLIENTES (CODIGO VARCHAR(10), RAZON_SOCIAL VARCHAR(50), CONTACTO VARCHAR(30), "
            "Dada_De_Baja INT)");
    Ejecuta(sesiontest::kBase, "INSERT INTO VT_CLIENTES VALUES ('1', 'Lima', 'ana', 0), ('2', 'MARTILLO', 'bea', 0), "
                               "('3', 'Martes', 'ceci', 0), ('4', 'O''Brien', 'dora', 0), ('5', 'Marbella', 'eva', 1)");
    QDir().mkpath(plat::programFolder());
    ruta = QDir(plat::programFolder()).filePath("consultas.vtq");
    ASSERT_FALSE(lookup::CrearMascarasConsultas(ruta).isError());
    c.gUsarMascarasConsultas = true;
    c.gRutaMascaraConsultas = ruta;
  }
  QString ruta;
  Lib_ClsCons3 c{[](const QString&) { return QStringLiteral(" "); }};
};

TEST_F(Ventanas, MascaraBuscaTecleandoYAceptaConEnter) {
  c.CampoDevuelto = "CODIGO";
  QString campo;
  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) {
    EXPECT_EQ(w.Modelo().Titulos(), (QStringList{"RAZON_SOCIAL", "CODIGO", "CONTACTO"}));
    // Given without its baja rows, ordered by the mask's first column.
    EXPECT_EQ(w.Modelo().rowCount(), 4);
    EXPECT_EQ(w.Modelo().Texto(0, 0), "Lima");
    EXPECT_EQ(w.Modelo().Texto(1, 0), "Martes");
    EXPECT_TRUE(w.sql.contains("ORDER BY RAZON_SOCIAL"));
    Teclea(w.CmbSearch(0)->lineEdit(), "mar");
    EXPECT_EQ(w.ListView1()->currentIndex().row(), 1);
    // Search box 2 matches the third column only.
    Teclea(w.CmbSearch(2)->lineEdit(), "BEA");
    EXPECT_EQ(w.ListView1()->currentIndex().row(), 2);
    w.ListView1()->setFocus();
    QTest::keyClick(w.ListView1(), Qt::Key_Return);
  });
  c.ConsultaSearch("vt_clientes", nullptr, {}, &campo);
  EXPECT_EQ(campo, "RAZON_SOCIAL");
  // Columns after the first show the suite's code form.
  EXPECT_EQ(c.ValorDevuelto.toString(), "   2");
  EXPECT_EQ(c.CampoDevuelto, "");
}

TEST_F(Ventanas, F5ConComillaYNuevaBusqueda) {
  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) {
    w.CmbSearch(0)->setFocus();
    w.CmbSearch(0)->setEditText("O'Brien");
    QTest::keyClick(w.CmbSearch(0)->lineEdit(), Qt::Key_F5);
    EXPECT_EQ(w.Modelo().rowCount(), 1);
    EXPECT_EQ(w.Modelo().Texto(0, 0), "O'Brien");
    EXPECT_TRUE(w.sql.contains("LIKE 'O''Brien%'")) << w.sql.toStdString();
    EXPECT_EQ(w.CmbSearch(0)->currentText(), "");
    // A second F5 narrows the first.
    w.CmbSearch(1)->setEditText("9");
    QTest::keyClick(w.CmbSearch(1)->lineEdit(), Qt::Key_F5);
    EXPECT_EQ(w.Modelo().rowCount(), 0);
    QTest::mouseClick(w.findChild<QPushButton*>("CmdNueva"), Qt::LeftButton);
    EXPECT_EQ(w.Modelo().rowCount(), 4);
    QTest::mouseClick(w.findChild<QPushButton*>("CmdCancelar"), Qt::LeftButton);
  });
  c.ValorDevuelto = "antes";
  c.ConsultaSearch("VT_CLIENTES");
  EXPECT_EQ(c.ValorDevuelto.toString(), "");
  EXPECT_FALSE(c.Valores.has_value());
}

TEST_F(Ventanas, MascaraQueNoSirveMuestraElAvisoSinVentana) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(lookup::CodificarMascara(lookup::MascaraPorDefecto("MALA", "T_MALA", "|A|B|"))
              .replace(700, 30, "1=1; DROP TABLE VT_CLIENTES   "));
  f.close();
  prompts->queueAnswer(plat::vbOK);
  c.Checks = true;
  c.CampoDevuelto = "A";
  c.ConsultaSearch("T_MALA");
  EXPECT_TRUE(c.Checks);
  EXPECT_EQ(c.CampoDevuelto, "A");
  EXPECT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, "Debe configurar la consulta para esta tabla");
  // The error log says which field was refused and why.
  QFile log(session::RutaQxErrLog());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString lineas = QString::fromLatin1(log.readAll());
  EXPECT_TRUE(lineas.contains("T_MALA") && lineas.contains("filtro") && lineas.contains("DROP TABLE"))
      << lineas.toStdString();
}

// A caller's condition joined to a given statement with an OR of its own
// narrows the statement; it never widens it.
TEST_F(Ventanas, CondicionDelLlamadorNoCambiaElSentidoDeLaSentencia) {
  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) {
    EXPECT_EQ(w.Modelo().rowCount(), 0) << w.sql.toStdString();
    w.Cancelar();
  });
  QString where = "CODIGO = '2'";
  c.ConsultaSearch("SELECT CODIGO FROM VT_CLIENTES WHERE Dada_De_Baja = 1 OR CODIGO = '1'", nullptr, {}, nullptr, &where);
}

// Conditions the lookup joins to a statement: written with the word WHERE,
// or given to a statement that joins two SELECTs with UNION. Each gives a
// statement the server runs, with only the rows that meet the condition.
TEST_F(Ventanas, CondicionesDelLlamadorCorrenEnElServidor) {
  Ejecuta(sesiontest::kBase, "CREATE TABLE T_SIN_MASCARA (CODIGO VARCHAR(10), NOMBRE VARCHAR(20))");
  Ejecuta(sesiontest::kBase, "INSERT INTO T_SIN_MASCARA VALUES ('1', 'uno'), ('2', 'dos')");
  const QString unionDe =
      "SELECT CODIGO, RAZON_SOCIAL FROM VT_CLIENTES WHERE CODIGO = '1' UNION SELECT CODIGO, RAZON_SOCIAL FROM "
      "VT_CLIENTES WHERE Dada_De_Baja = 1 ORDER BY CODIGO";
  struct Caso {
    QString sql, where;
    QStringList codigos;  // of the first column
  };
  const QList<Caso> casos = {
      {"VT_CLIENTES", "WHERE CODIGO = '2'", {"MARTILLO"}},
      {"T_SIN_MASCARA", "where CODIGO = '2'", {"dos"}},
      {"SELECT CODIGO FROM VT_CLIENTES WHERE Dada_De_Baja = 0 ORDER BY CODIGO", " WHERE CODIGO > '2'", {"3", "4"}},
      {unionDe, "CODIGO <> '1'", {"5"}},
      {unionDe, "WHERE CODIGO <> '5'", {"1"}},
      {"(SELECT CODIGO FROM VT_CLIENTES WHERE CODIGO < '3') UNION ALL SELECT CODIGO FROM VT_CLIENTES",
       "CODIGO = '2'",
       {"2", "2"}},
  };
  for (const Caso& caso : casos) {
    QStringList filas;
    QString sentencia;
    AlMostrar<Lib_FrmCons3>([&](Lib_FrmCons3& w) {
      sentencia = w.sql;
      for (int i = 0; i < w.Modelo().rowCount(); ++i) filas << w.Modelo().Texto(i, 0);
      w.Cancelar();
    });
    QString where = caso.where;
    c.ConsultaSearch(caso.sql, nullptr, {}, nullptr, &where);
    EXPECT_EQ(filas, caso.codigos) << sentencia.toStdString();
    EXPECT_EQ(prompts->asked().size(), 0u) << sentencia.toStdString();
  }
}

TEST_F(Ventanas, DevueltosPorNombreYNombreDesconocidoVacio) {
  std::optional<QStringList> campos = QStringList{"CODIGO", "NADA", "CONTACTO"};
  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) {
    w.ListView1()->setCurrentIndex(w.Modelo().index(3, 0));
    QTest::mouseClick(w.findChild<QPushButton*>("CmdAceptar"), Qt::LeftButton);
  });
  c.ConsultaSearch("VT_CLIENTES", &campos);
  EXPECT_EQ(c.Valores, (QStringList{"   4", "", "dora"}));
  EXPECT_EQ(c.ValorDevuelto.toString(), "dora");
  EXPECT_FALSE(campos.has_value());
}

TEST_F(Ventanas, ChecksEmpiezanSinMarcaYMarcarInvierte) {
  c.Checks = true;
  c.CampoDevuelto = "CODIGO";
  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) {
    for (int i = 0; i < w.Modelo().rowCount(); ++i) EXPECT_FALSE(w.Modelo().Marcada(i));
    w.ListView1()->setFocus();
    w.ListView1()->setCurrentIndex(w.Modelo().index(1, 0));
    QTest::keyClick(w.ListView1(), Qt::Key_Space);
    EXPECT_TRUE(w.Modelo().Marcada(1));
    QTest::mouseClick(w.findChild<QPushButton*>("CmdTodos"), Qt::LeftButton);
    EXPECT_FALSE(w.Modelo().Marcada(1));
    EXPECT_TRUE(w.Modelo().Marcada(0));
    w.Modelo().setMarcada(2, false);
    w.Modelo().setMarcada(3, false);
    QTest::mouseClick(w.findChild<QPushButton*>("CmdAceptar"), Qt::LeftButton);
  });
  c.ConsultaSearch("VT_CLIENTES", nullptr, {}, nullptr, nullptr, {}, false, "1,2,3,4");
  EXPECT_EQ(c.Valores, (QStringList{"   1"}));
  EXPECT_FALSE(c.Checks);
}

class VentanaLista : public Ventanas {
 protected:
  // As the lookup class does: the list sorts itself only for a statement
  // without its own order.
  void Carga(Lib_FrmCons3& w, const QString& sql) {
    w.OrdenarPorLwv = !sql.contains("ORDER BY", Qt::CaseInsensitive);
    w.sql = sql;
    w.carpetaAnchos = dir.path();
    w.Cargar();
  }
  // Creates a table and fills it with `n` rows, `fila(i)` giving the values
  // of row i.
  void Llena(const QString& crear, int n, const std::function<QString(int)>& fila) {
    Ejecuta(sesiontest::kBase, crear);
    QStringList valores;
    for (int i = 0; i < n; ++i) valores << QLatin1Char('(') + fila(i) + QLatin1Char(')');
    const QString tabla = crear.section(QLatin1Char(' '), 2, 2);
    Ejecuta(sesiontest::kBase, "INSERT INTO " + tabla + " VALUES " + valores.join(QLatin1Char(',')));
  }
  void LlenaGrande() {
    Llena("CREATE TABLE T_GRANDE (CODIGO INT, NOMBRE VARCHAR(20))", 1500,
          [](int i) { return QStringLiteral("%1,'N%2'").arg(i).arg(i, 5, 10, QChar('0')); });
  }
};

TEST_F(VentanaLista, PremarcaPorClaveEnteraYNuncaNulos) {
  Ejecuta(sesiontest::kBase, "CREATE TABLE T_COD (CODIGO VARCHAR(5), NOMBRE VARCHAR(10))");
  Ejecuta(sesiontest::kBase, "INSERT INTO T_COD VALUES ('1','a'),('0','b'),('10','c'),('11','d'),('','e'),(NULL,'f')");
  // Whole keys, whatever separates them.
  for (const char* defecto : {"10, '11'", "10;11", "10|11", "10 11", " 10 ;| '11' "}) {
    Lib_FrmCons3 w;
    w.CheckBoxes = true;
    w.CampoDevuelto = "codigo";
    w.ValoresDefault = defecto;
    Carga(w, "SELECT CODIGO, NOMBRE FROM T_COD ORDER BY NOMBRE");
    QList<bool> marcas;
    for (int i = 0; i < w.Modelo().rowCount(); ++i) marcas << w.Modelo().Marcada(i);
    EXPECT_EQ(marcas, (QList<bool>{false, false, true, true, false, false})) << defecto;
    w.Aceptar();
    EXPECT_EQ(w.Valores, (QStringList{"10", "11"})) << defecto;
  }
}

TEST_F(VentanaLista, TextosDespuesDeLaPrimeraColumnaSinFormaDeCodigo) {
  Lib_FrmCons3 w;
  w.CmpsDevueltos = QStringList{"CONTACTO", "CODIGO"};
  Carga(w, "SELECT RAZON_SOCIAL, CONTACTO, CODIGO FROM VT_CLIENTES ORDER BY CODIGO");
  w.ListView1()->setCurrentIndex(w.Modelo().index(0, 0));
  w.Aceptar();
  // Only the code takes the code form.
  EXPECT_EQ(w.Valores, (QStringList{"ana", "   1"}));
}

TEST_F(VentanaLista, CantidadesConTeclas) {
  Ejecuta(sesiontest::kBase, "CREATE TABLE T_CANT (CODIGO VARCHAR(5), [**Cantidad**] VARCHAR(10))");
  Ejecuta(sesiontest::kBase, "INSERT INTO T_CANT VALUES ('A','2.5'),('B','2.0'),('C','0.5'),('D','1')");
  Lib_FrmCons3 w;
  w.UsaCantidades = true;
  w.CheckBoxes = true;
  Carga(w, "SELECT CODIGO, [**Cantidad**] FROM T_CANT ORDER BY CODIGO");
  w.show();
  auto tecla = [&](int fila, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    w.ListView1()->setCurrentIndex(w.Modelo().index(fila, 0));
    QTest::keyClick(w.ListView1(), k, m);
  };
  tecla(0, Qt::Key_Insert);
  EXPECT_EQ(w.Modelo().Texto(0, 1), "3.5");
  EXPECT_TRUE(w.Modelo().Marcada(0));
  w.Modelo().setMarcada(1, true);
  tecla(1, Qt::Key_Delete);
  EXPECT_EQ(w.Modelo().Texto(1, 1), "1.0");
  EXPECT_TRUE(w.Modelo().Marcada(1));
  tecla(2, Qt::Key_Delete);
  EXPECT_EQ(w.Modelo().Texto(2, 1), "0.00");
  EXPECT_FALSE(w.Modelo().Marcada(2));
  prompts->queueInput(QStringLiteral("3"));
  tecla(3, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(w.Modelo().Texto(3, 1), "3.00");
  prompts->queueInput(std::nullopt);
  tecla(3, Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(w.Modelo().Texto(3, 1), "0.00");
  EXPECT_TRUE(w.Modelo().Marcada(3));
  // Typing in the list goes to the search box that last had the focus.
  tecla(0, Qt::Key_B);
  EXPECT_EQ(w.CmbSearch(0)->currentText(), "B");
  EXPECT_EQ(w.ListView1()->currentIndex().row(), 1);
  w.hide();
}

TEST_F(VentanaLista, ColoresDeStockUnSoloAvisoPorNulos) {
  Ejecuta(sesiontest::kBase,
          "CREATE TABLE V_MA_ARTICULOS (IDARTICULO VARCHAR(10), DESCRIPCION VARCHAR(40), PUNTOPEDIDO INT, Stock INT, "
          "PRECIO2 MONEY)");
  Ejecuta(sesiontest::kBase,
          "INSERT INTO V_MA_ARTICULOS VALUES ('1','a',0,5,1),('2','b',10,12,1),('3','c',10,4,1),('4','d',10,10,1),"
          "('5','e',NULL,1,1),('6','f',1,NULL,1)");
  Lib_FrmCons3 w;
  w.MuestraStock = "si";
  w.StkNivel1 = "255";
  w.StkNivel2 = "65280";
  w.StkNivel3 = "16711680";
  w.StkNivel4 = qint32(0);
  prompts->queueAnswer(5);
  Carga(w, "SELECT IDARTICULO, DESCRIPCION, PUNTOPEDIDO, Stock, PRECIO2 FROM V_MA_ARTICULOS ORDER BY IDARTICULO");
  QList<QVariant> colores;
  for (int i = 0; i < w.Modelo().rowCount(); ++i) colores << w.Modelo().index(i, 1).data(Qt::ForegroundRole);
  EXPECT_EQ(colores, (QList<QVariant>{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(0, 0, 0), QVariant(),
                                      QVariant()}));
  EXPECT_EQ(prompts->asked().size(), 1u);
  // On an article statement the price columns take the configured captions.
  EXPECT_EQ(w.Modelo().Titulos().value(4), " ");
}

TEST_F(VentanaLista, F12InformaElFaltante) {
  Ejecuta(sesiontest::kBase, "CREATE TABLE VT_MA_ARTICULOS (IDARTICULO VARCHAR(10), DESCRIPCION VARCHAR(40))");
  Ejecuta(sesiontest::kBase, "INSERT INTO VT_MA_ARTICULOS VALUES ('77','O''Brien')");
  Ejecuta(sesiontest::kBase,
          "CREATE TABLE V_MV_FALTANTES (FechaHora DATETIME, IdArticulo VARCHAR(25), Descripcion VARCHAR(40), "
          "Usuario VARCHAR(30))");
  Lib_FrmCons3 w;
  Carga(w, "SELECT IDARTICULO, DESCRIPCION FROM VT_MA_ARTICULOS");
  w.show();
  w.ListView1()->setCurrentIndex(w.Modelo().index(0, 0));
  prompts->queueAnswer(plat::vbYes);
  QTest::keyClick(w.ListView1(), Qt::Key_F12);
  EXPECT_EQ(Filas(sesiontest::kBase, "SELECT IdArticulo, Descripcion FROM V_MV_FALTANTES"),
            (QList<QStringList>{{QString(23, ' ') + "77", "O'Brien"}}));
  EXPECT_EQ(w.CmbSearch(0)->currentText(), "");
  w.hide();
}

TEST_F(VentanaLista, F12FueraDeArticulosEsTecleo) {
  Lib_FrmCons3 w;
  Carga(w, "SELECT CODIGO, RAZON_SOCIAL FROM VT_CLIENTES");
  w.show();
  QTest::keyClick(w.ListView1(), Qt::Key_F12);
  EXPECT_EQ(w.CmbSearch(0)->currentText(), "{");
  w.hide();
}

TEST_F(VentanaLista, NuevoAbreElProgramaDeLaTabla) {
  struct Lanzador final : lookup::ProgramasSuite {
    void MenuExes(QString& d, QString& p, qint64& pid) override {
      destino = d;
      parametro = p;
      pid = 42;
    }
    QString destino, parametro;
  } lanzador;
  plat::ScopedService<lookup::ProgramasSuite> g(lanzador);
  Ejecuta(sesiontest::kBase, "CREATE TABLE VT_PROVEEDORES (CODIGO VARCHAR(10))");
  Lib_FrmCons3 w;
  Carga(w, "SELECT CODIGO FROM VT_PROVEEDORES");
  QTest::mouseClick(w.findChild<QPushButton*>("CmdNuevo"), Qt::LeftButton);
  EXPECT_TRUE(lanzador.destino.startsWith("SHELL:"));
  EXPECT_EQ(lanzador.parametro, "0");
}

// Stk_ma_articulos shares the widths of VT_MA_ARTICULOS only through the
// width file: without one, New starts the program of the table as named.
TEST_F(VentanaLista, SinArchivoDeAnchosLaTablaGuardaSuNombre) {
  struct Lanzador final : lookup::ProgramasSuite {
    void MenuExes(QString& d, QString& p, qint64&) override {
      destino = d;
      parametro = p;
    }
    QString destino, parametro;
  } lanzador;
  plat::ScopedService<lookup::ProgramasSuite> g(lanzador);
  Ejecuta(sesiontest::kBase, "CREATE TABLE Stk_ma_articulos (IDARTICULO VARCHAR(10), DESCRIPCION VARCHAR(40))");
  for (const bool archivo : {false, true}) {
    if (archivo) dir.write("CONSULTASLEN.VTQ", "\"VT_MA_ARTICULOS\",\"1200|\"\r\n");
    Lib_FrmCons3 w;
    Carga(w, "SELECT IDARTICULO, DESCRIPCION FROM Stk_ma_articulos");
    QTest::mouseClick(w.findChild<QPushButton*>("CmdNuevo"), Qt::LeftButton);
    EXPECT_EQ(w.Tabla(), archivo ? "VT_MA_ARTICULOS" : "Stk_ma_articulos");
    EXPECT_EQ(lanzador.destino, archivo ? "SHELL:ZQ_ARTICULOS" : "SHELL:ZQ_TABLAS");
    EXPECT_EQ(lanzador.parametro, archivo ? "" : "Stk_ma_articulos");
  }
}

TEST_F(VentanaLista, AnchosGuardadosSeAplicanYSeGraban) {
  dir.write("CONSULTASLEN.VTQ", "\"OTRA\",\"1|\"\r\n\"vt_clientes\",\"2400|1200|\"\r\n");
  {
    Lib_FrmCons3 w;
    Carga(w, "SELECT CODIGO, RAZON_SOCIAL, CONTACTO FROM VT_CLIENTES WHERE Dada_De_Baja = 0");
    EXPECT_EQ(w.Tabla(), "VT_CLIENTES");
    EXPECT_EQ(w.ListView1()->header()->sectionSize(0), 160);
    EXPECT_EQ(w.ListView1()->header()->sectionSize(1), 80);
    w.ListView1()->header()->resizeSection(2, 64);
    w.GrabarCfg = true;
  }
  EXPECT_EQ(dir.read("CONSULTASLEN.VTQ"), QByteArray("\"OTRA\",\"1|\"\r\n\"VT_CLIENTES\",\"2400|1200|960|\"\r\n"));
  {
    Lib_FrmCons3 w;
    Carga(w, "SELECT CODIGO FROM VT_CLIENTES");
  }
  EXPECT_FALSE(QFile::exists(dir.file("CONSULTASLEN.AUX")));
}

TEST_F(VentanaLista, FilasPerezosasYBusquedaEnLoQueFalta) {
  LlenaGrande();
  const int pagina = lookup::FuenteFilas::kPrimeraPagina;
  // Without a row limit of its own: every row counted, a page at a time read.
  Lib_FrmCons3 w;
  w.OrdenarPorLwv = false;
  Carga(w, "SELECT NOMBRE, CODIGO FROM T_GRANDE ORDER BY CODIGO");
  EXPECT_EQ(w.Modelo().rowCount(), 1500);
  EXPECT_EQ(w.Modelo().Origen()->FilasEnMemoria(), pagina);
  EXPECT_EQ(w.sql.trimmed(), "SELECT NOMBRE, CODIGO FROM T_GRANDE ORDER BY CODIGO");
  EXPECT_EQ(w.Busqueda(0, "n01400"), 1401);
  EXPECT_EQ(w.Modelo().Texto(1400, 1).trimmed(), "1400");
  EXPECT_LE(w.Modelo().Origen()->FilasEnMemoria(), 3 * pagina);
  // The end of the list is one more page.
  EXPECT_EQ(w.Modelo().Texto(1499, 0), "N01499");
  EXPECT_EQ(w.Modelo().Texto(1300, 0), "N01300");
  EXPECT_LE(w.Modelo().Origen()->FilasEnMemoria(), 5 * pagina);
  // A limited statement has its rest read when a search needs it.
  Lib_FrmCons3 t;
  Carga(t, "SELECT TOP 1000 NOMBRE, CODIGO FROM T_GRANDE ORDER BY NOMBRE DESC");
  EXPECT_EQ(t.Modelo().rowCount(), pagina);
  EXPECT_EQ(t.Busqueda(0, "N00600"), 900);
  EXPECT_EQ(t.Modelo().rowCount(), 1000);
  // A statement without its own order is sorted by its first column on the server.
  Lib_FrmCons3 w2;
  Carga(w2, "SELECT NOMBRE FROM T_GRANDE WHERE CODIGO < 300");
  EXPECT_EQ(w2.Modelo().Texto(0, 0), "N00000");
  EXPECT_EQ(w2.sql.trimmed(), "SELECT NOMBRE FROM T_GRANDE WHERE CODIGO < 300");
  w2.ListView1()->scrollToBottom();
}

// Another session adds a row that sorts first while the window shows its
// first page: reading the rest brings a result that no longer begins with
// the rows shown, and what the user ticked and typed stays with its rows.
TEST_F(VentanaLista, MarcasYCantidadesSobrevivenAUnaFilaNuevaDeOtraSesion) {
  Llena("CREATE TABLE T_CONC (NOMBRE VARCHAR(20), CODIGO VARCHAR(5), [**Cantidad**] VARCHAR(10))", 300,
        [](int i) { return QStringLiteral("'N%1','%2','0'").arg(i, 5, 10, QChar('0')).arg(i); });
  Lib_FrmCons3 w;
  w.CheckBoxes = true;
  w.UsaCantidades = true;
  w.CampoDevuelto = "CODIGO";
  Carga(w, "SELECT TOP 1000 NOMBRE, CODIGO, [**Cantidad**] FROM T_CONC ORDER BY NOMBRE");
  w.show();
  ASSERT_EQ(w.Modelo().rowCount(), lookup::FuenteFilas::kPrimeraPagina);
  QTreeView* lista = w.findChild<QTreeView*>("ListView1");
  ASSERT_TRUE(lista);
  lista->setFocus();
  lista->setCurrentIndex(w.Modelo().index(3, 0));
  QTest::keyClick(lista, Qt::Key_Insert);  // one more of this article, and ticked
  for (const int fila : {0, 7}) {
    lista->setCurrentIndex(w.Modelo().index(fila, 0));
    QTest::keyClick(lista, Qt::Key_Space);
  }
  ASSERT_TRUE(w.Modelo().Marcada(3));
  ASSERT_TRUE(w.Modelo().Marcada(7));
  Ejecuta(sesiontest::kBase, "INSERT INTO T_CONC VALUES ('A0000','999','0')");
  w.ListView1()->scrollToBottom();
  EXPECT_EQ(w.Modelo().rowCount(), 301);
  EXPECT_EQ(w.Modelo().Texto(0, 0), "A0000");
  EXPECT_EQ(w.Modelo().Texto(4, 0), "N00003");
  EXPECT_EQ(w.Modelo().Texto(4, 2), "1.0");
  EXPECT_FALSE(w.Modelo().Marcada(0));
  QTest::mouseClick(w.findChild<QPushButton*>("CmdAceptar"), Qt::LeftButton);
  EXPECT_EQ(w.Valores, (QStringList{"   0", "   3", "   7"}));
}

// Ticks and typed quantities belong to the row's key (the column Accept
// returns): another session raises every price, sells one unit of a ticked
// article and deletes another ticked one; the statement may hold the time
// of its own run. Accept returns every ticked row still there and names the
// deleted one to the user, whose "no" keeps the window open.
TEST_F(VentanaLista, MarcasPorClaveAunqueOtraSesionCambieOBorreLasFilas) {
  Llena("CREATE TABLE T_ART (CODIGO INT, DESCRIPCION VARCHAR(20), PRECIO MONEY, STOCK INT)", 300,
        [](int i) { return QStringLiteral("%1,'ART %2',%1,10").arg(i).arg(i, 3, 10, QChar('0')); });
  const QString columnas = "DESCRIPCION, CODIGO, PRECIO, STOCK, '0' AS [**Cantidad**]";
  const QStringList sentencias = {
      // Read a page at a time; ticked rows asked of the server by their keys.
      "SELECT " + columnas + " FROM T_ART",
      "SELECT " + columnas + " FROM T_ART WHERE STOCK > 0 ORDER BY DESCRIPCION",
      // A limited statement, one with the time of its run, and a UNION:
      // read again whole.
      "SELECT TOP 1000 " + columnas + ", GETDATE() AS AHORA FROM T_ART ORDER BY DESCRIPCION",
      "SELECT " + columnas + " FROM T_ART WHERE CODIGO < 100 UNION ALL SELECT " + columnas +
          " FROM T_ART WHERE CODIGO >= 100 ORDER BY 1",
  };
  for (const QString& sql : sentencias) {
    SCOPED_TRACE(sql.toStdString());
    Ejecuta(sesiontest::kBase, "UPDATE T_ART SET PRECIO = CODIGO, STOCK = 10");
    Ejecuta(sesiontest::kBase, "DELETE FROM T_ART WHERE CODIGO = 77");
    Ejecuta(sesiontest::kBase, "INSERT INTO T_ART VALUES (77, 'ART 077', 77, 10)");
    Lib_FrmCons3 w;
    w.CheckBoxes = true;
    w.UsaCantidades = true;
    w.CampoDevuelto = "CODIGO";
    Carga(w, sql);
    w.show();
    QTreeView* lista = w.ListView1();
    lista->setFocus();
    for (const int fila : {5, 30, 77}) {
      ASSERT_EQ(w.Modelo().Texto(fila, 0), QStringLiteral("ART %1").arg(fila, 3, 10, QChar('0')));
      lista->setCurrentIndex(w.Modelo().index(fila, 0));
      QTest::keyClick(lista, Qt::Key_Space);
    }
    lista->setCurrentIndex(w.Modelo().index(5, 0));
    QTest::keyClick(lista, Qt::Key_Insert);  // one more of article 5
    ASSERT_TRUE(w.Modelo().Marcada(30));
    Ejecuta(sesiontest::kBase, "UPDATE T_ART SET PRECIO = PRECIO + 1");
    Ejecuta(sesiontest::kBase, "UPDATE T_ART SET STOCK = STOCK - 1 WHERE CODIGO = 30");
    Ejecuta(sesiontest::kBase, "DELETE FROM T_ART WHERE CODIGO = 77");
    prompts->queueAnswer(plat::vbNo);
    w.Aceptar();
    ASSERT_EQ(prompts->asked().size(), 1u);
    EXPECT_TRUE(prompts->asked()[0].text.contains("77")) << prompts->asked()[0].text.toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Valores, QStringList());
    // The deleted row is no longer ticked; the others still are, with the
    // quantity typed, whatever the rows read again show.
    w.Modelo().TraerTodo();
    EXPECT_TRUE(w.Modelo().Marcada(5));
    EXPECT_EQ(w.Modelo().Texto(5, 4), "1.0");
    EXPECT_EQ(w.Modelo().Texto(6, 4).trimmed(), "0");
    w.Aceptar();
    EXPECT_EQ(prompts->asked().size(), 1u);
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(w.Valores);
    QStringList devueltos;
    for (const QString& v : *w.Valores) devueltos << v.trimmed();
    EXPECT_EQ(devueltos, (QStringList{"5", "30"}));
    prompts->clear();
  }
}

// A search that finds nothing in the rows read asks the server instead of
// reading the rest; a header click on a statement without a row limit sorts
// on the server and shows the first page in the new order, ticks kept.
TEST_F(VentanaLista, BusquedaYOrdenMasAllaDeLoLeidoVanAlServidor) {
  LlenaGrande();
  Lib_FrmCons3 w;
  w.CheckBoxes = true;
  w.CampoDevuelto = "NOMBRE";
  Carga(w, "SELECT NOMBRE, CODIGO FROM T_GRANDE");
  w.show();
  const int pagina = lookup::FuenteFilas::kPrimeraPagina;
  const auto enMemoria = [&] { return w.Modelo().Origen()->FilasEnMemoria(); };
  ASSERT_EQ(w.Modelo().rowCount(), 1500);
  Teclea(w.findChild<QComboBox*>("CmbSearch")->lineEdit(), "zz");
  EXPECT_EQ(enMemoria(), pagina);
  // Wildcards typed are plain characters.
  EXPECT_EQ(w.Busqueda(0, "N0%"), 0);
  EXPECT_EQ(w.Busqueda(0, "N_"), 0);
  EXPECT_EQ(enMemoria(), pagina);
  // A number column is searched on the server too.
  EXPECT_EQ(w.Busqueda(1, "1234"), 1235);
  EXPECT_EQ(w.Busqueda(1, "99999"), 0);
  w.Modelo().setMarcada(2, true);              // N00002
  w.ListView1()->header()->sectionClicked(0);  // descending
  EXPECT_EQ(w.Modelo().rowCount(), 1500);
  EXPECT_EQ(w.Modelo().Texto(0, 0), "N01499");
  EXPECT_EQ(w.sql.trimmed(), "SELECT NOMBRE, CODIGO FROM T_GRANDE");
  // A match further on is found where the server puts it.
  EXPECT_EQ(w.Busqueda(0, "n00010"), 1490);
  EXPECT_EQ(w.Modelo().Texto(1499, 0), "N00000");
  EXPECT_LE(enMemoria(), 4 * pagina);
  w.Aceptar();
  EXPECT_EQ(w.Valores, (QStringList{"N00002"}));
  // Mark inverts every row without reading them; Accept then reads them
  // once, and keeps none.
  w.show();
  QTest::mouseClick(w.findChild<QPushButton*>("CmdTodos"), Qt::LeftButton);
  EXPECT_FALSE(w.Modelo().Marcada(w.Busqueda(0, "N00002") - 1));
  EXPECT_TRUE(w.Modelo().Marcada(1000));
  EXPECT_LE(enMemoria(), 6 * pagina);
  w.Valores = QStringList();
  w.Aceptar();
  ASSERT_TRUE(w.Valores);
  EXPECT_EQ(w.Valores->size(), 1499);
  EXPECT_EQ(w.Valores->first(), "N01499");
  EXPECT_FALSE(w.Valores->contains("N00002"));
  EXPECT_LE(enMemoria(), 6 * pagina);

  // Codes stored right-aligned are found past their blanks, on the server too.
  Llena("CREATE TABLE T_PAD (NOMBRE VARCHAR(20), CODIGO VARCHAR(10))", 300,
        [](int i) { return QStringLiteral("'N%1','%2'").arg(i, 5, 10, QChar('0')).arg(i, 5); });
  Lib_FrmCons3 p;
  Carga(p, "SELECT NOMBRE, CODIGO FROM T_PAD ORDER BY NOMBRE");
  EXPECT_EQ(p.Busqueda(1, "999"), 0);
  EXPECT_EQ(p.Modelo().Origen()->FilasEnMemoria(), pagina);
  EXPECT_EQ(p.Busqueda(1, "299"), 300);
  // And a limited statement is asked whether any row matches before its
  // rest is read.
  Lib_FrmCons3 t;
  Carga(t, "SELECT TOP 500 NOMBRE, CODIGO FROM T_PAD ORDER BY NOMBRE");
  EXPECT_EQ(t.Busqueda(1, "999"), 0);
  EXPECT_EQ(t.Modelo().rowCount(), pagina);
  EXPECT_EQ(t.Busqueda(1, "299"), 300);
  // An order the server cannot be asked about (a qualified name): the rows
  // are read on until one matches.
  Lib_FrmCons3 q;
  Carga(q, "SELECT NOMBRE, CODIGO FROM T_GRANDE ORDER BY T_GRANDE.NOMBRE");
  EXPECT_TRUE(q.Modelo().Origen()->Paginada());
  EXPECT_EQ(q.Busqueda(0, "N01200"), 1201);
}

// Rows that tie in the list's order keep one place whichever page reads
// them (the server breaks ties by the other columns): scrolling through
// shows every row exactly once, in the given order and in a header sort.
TEST_F(VentanaLista, FilasQueEmpatanEnElOrdenSalenUnaVezCadaUna) {
  Llena("CREATE TABLE T_EMP (RUBRO VARCHAR(10), CODIGO INT, NOTA VARCHAR(10))", 2500,
        [](int i) { return QStringLiteral("'R%1',%2,'x'").arg(i % 3).arg((i * 7919) % 2500); });
  for (const char* sql : {"SELECT RUBRO, CODIGO, NOTA FROM T_EMP", "SELECT RUBRO, NOTA, CODIGO FROM T_EMP ORDER BY RUBRO "}) {
    SCOPED_TRACE(sql);
    Lib_FrmCons3 w;
    Carga(w, sql);
    ASSERT_TRUE(w.Modelo().Origen()->Paginada());
    const int codigo = QString(sql).startsWith("SELECT RUBRO, CODIGO") ? 1 : 2;
    for (const int cabecera : {-1, 0, 2}) {
      if (cabecera >= 0) w.ListView1()->header()->sectionClicked(cabecera);
      ASSERT_EQ(w.Modelo().rowCount(), 2500);
      QSet<QString> vistos;
      // Pages from both ends, as scrolling to the end and back reads them.
      for (int i = 2499; i >= 0; --i) vistos.insert(w.Modelo().Texto(i, codigo).trimmed());
      EXPECT_EQ(vistos.size(), 2500) << "header " << cabecera;
    }
  }
}

// A number typed into a number column is compared by the server as a
// number (ranges of values), never as each value's text: wherever the
// server puts the first match, it is the first row whose text, as the list
// shows it, begins with what was typed. Money, decimals, negatives, zero.
TEST_F(VentanaLista, BusquedaDeNumeroEnElServidorHallaLoQueLaListaMuestra) {
  Llena("CREATE TABLE T_NUM (NOMBRE VARCHAR(20), PRECIO MONEY, CANTIDAD INT, PESO DECIMAL(12, 3))", 1200, [](int i) {
    // Prices from -30 up, in quarters, and a few large ones; amounts with
    // every number of digits.
    const double precio = i % 97 == 0 ? 1250000.5 + i : (i - 120) * 0.25;
    return QStringLiteral("'N%1',%2,%3,%4")
        .arg((i * 7919) % 1200, 5, 10, QChar('0'))
        .arg(precio, 0, 'f', 2)
        .arg(i % 3 == 0 ? i * 1001 : i)
        .arg(i % 5 == 0 ? -i / 8.0 : i / 8.0, 0, 'f', 3);
  });
  Lib_FrmCons3 w;
  Carga(w, "SELECT NOMBRE, PRECIO, CANTIDAD, PESO FROM T_NUM");
  ASSERT_TRUE(w.Modelo().Origen()->Paginada());
  ASSERT_EQ(w.Modelo().rowCount(), 1200);
  QStringList textos[4];
  for (int c = 1; c < 4; ++c)
    for (int i = 0; i < 1200; ++i) textos[c] << w.Modelo().Texto(i, c).trimmed();
  const auto primera = [&](int c, const QString& p) {
    for (int i = 0; i < 1200; ++i)
      if (textos[c][i].startsWith(p)) return long(i + 1);
    return 0L;
  };
  // Numbers show as their shortest digits.
  ASSERT_TRUE(textos[1].contains("-29.75"));
  ASSERT_TRUE(textos[3].contains("-0.625"));
  for (int c = 1; c < 4; ++c)
    for (const char* p : {"1", "12", "120", "1250", "25", "0", "0.", "0.2", "0.25", "1.", "1.5", "1.50", "2.75", "-",
                          "-1", "-12", "-12.", "-12.2", "-0", "-0.5", "7007", "9", "99", "101", "1001", "00", "01",
                          ".5", "1e", "x", "12345678901234567"}) {
      SCOPED_TRACE(QStringLiteral("column %1 '%2'").arg(c).arg(p).toStdString());
      Lib_FrmCons3 v;
      Carga(v, "SELECT NOMBRE, PRECIO, CANTIDAD, PESO FROM T_NUM");
      EXPECT_EQ(v.Busqueda(c, p), primera(c, p));
      // The server's ranges hold exactly the rows the list matches.
      const std::optional<QString> rangos =
          lookup::CondicionNumeroEmpiezaCon(QStringList{"", "PRECIO", "CANTIDAD", "PESO"}[c], p);
      if (!rangos) continue;
      QString cuenta = "SELECT COUNT(*) FROM T_NUM WHERE " + *rangos;
      ado::Recordset rs;
      ASSERT_TRUE(data::DBPrincipal().AbrirRecordset(cuenta, rs));
      EXPECT_EQ(rs.value(0).toLongLong(), textos[c].filter(QRegularExpression("^" + QRegularExpression::escape(p))).size());
    }
  // Only the start of a number's text gives ranges.
  for (const char* no : {"-", "00", "01", ".5", "1e", "x", "1 2", "12345678901234567"})
    EXPECT_FALSE(lookup::CondicionNumeroEmpiezaCon("X", no)) << no;
}

TEST_F(VentanaLista, ClickEnCabeceraOrdenaYFechaReconsulta) {
  Ejecuta(sesiontest::kBase, "CREATE TABLE T_F (CODIGO VARCHAR(5), FechaAlta VARCHAR(10))");
  Ejecuta(sesiontest::kBase, "INSERT INTO T_F VALUES ('b','2024-01-02'),('a','2024-01-03'),('c','2024-01-01')");
  Lib_FrmCons3 w;
  Carga(w, "SELECT CODIGO, FechaAlta FROM T_F");
  w.ListView1()->header()->sectionClicked(0);
  EXPECT_EQ(w.Modelo().Texto(0, 0), "c");
  w.ListView1()->header()->sectionClicked(1);
  // Re-run with the date order; the statement keeps no ORDER BY afterwards.
  EXPECT_EQ(w.Modelo().Texto(0, 0), "c");
  EXPECT_FALSE(w.sql.contains("order", Qt::CaseInsensitive));
}

// ---------------------------------------------------------------- tree

class VentanaArbol : public Ventanas {
 protected:
  void SetUp() override {
    Ventanas::SetUp();
    Ejecuta(sesiontest::kBase, "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(10), DESCRIPCION VARCHAR(30))");
    Ejecuta(sesiontest::kBase,
            "INSERT INTO MA_CUENTAS VALUES ('1','ACTIVO'),('10','CAJA'),('101','CAJA CHICA'),('2','PASIVO'),"
            "('2-9','OTRO')");
    Ejecuta(sesiontest::kBase, "CREATE TABLE TA_CCOSTO (CODIGO VARCHAR(10), DESCRIPCION VARCHAR(30))");
  }
  QStringList Hijos(Lib_FrmCons3Tree& w, const QString& clave) {
    QStringList r;
    QTreeWidgetItem* n = w.Nodo(clave);
    for (int i = 0; n && i < n->childCount(); ++i) r << n->child(i)->text(0);
    return r;
  }
};

TEST_F(VentanaArbol, GenericoBuscaTildaYAcepta) {
  Lib_FrmCons3Tree w;
  w.sql = "SELECT CODIGO, DESCRIPCION FROM MA_CUENTAS ORDER BY CODIGO";
  w.CampoDevuelto = "CODIGO";
  w.CheckBoxes = true;
  w.Cargar();
  EXPECT_EQ(Hijos(w, "A"), (QStringList{"1 - ACTIVO", "2 - PASIVO"}));
  EXPECT_EQ(Hijos(w, "A1"), (QStringList{"10 - CAJA"}));
  EXPECT_EQ(Hijos(w, "A2"), (QStringList{"2-9 - OTRO"}));
  Teclea(w.CmbSearch()->lineEdit(), "caja c");
  EXPECT_EQ(w.TreeV()->currentItem(), w.Nodo("A101"));
  w.Nodo("A1")->setCheckState(0, Qt::Checked);
  EXPECT_EQ(w.Nodo("A101")->checkState(0), Qt::Checked);
  EXPECT_EQ(w.Nodo("A2")->checkState(0), Qt::Unchecked);
  w.Aceptar();
  EXPECT_EQ(w.Valores, (QStringList{"1", "10", "101"}));
  // The root's tick returns every code, and no empty value for itself.
  w.Valores = QStringList();
  w.Nodo("A")->setCheckState(0, Qt::Checked);
  w.Aceptar();
  EXPECT_EQ(w.Valores, (QStringList{"1", "10", "101", "2", "2-9"}));
}

TEST_F(VentanaArbol, AceptaSinCasillasBuscaEnCuentas) {
  c.CampoDevuelto = "codigo";
  AlMostrar<Lib_FrmCons3Tree>([](Lib_FrmCons3Tree& w) {
    w.TreeV()->setCurrentItem(w.Nodo("A10"));
    QTest::mouseClick(w.findChild<QPushButton*>("CmdAceptar"), Qt::LeftButton);
  });
  c.ConsultaSearch("SELECT CODIGO, DESCRIPCION FROM MA_CUENTAS", nullptr, {}, nullptr, nullptr, {}, true);
  EXPECT_EQ(c.ValorDevuelto.toString(), "10");
}

TEST_F(VentanaArbol, F5AgregaLaCondicionYDuplicadoSeSalta) {
  Ejecuta(sesiontest::kBase, "INSERT INTO MA_CUENTAS VALUES ('10','CAJA DOBLE')");
  Lib_FrmCons3Tree w;
  w.sql = "SELECT CODIGO, DESCRIPCION FROM MA_CUENTAS WHERE CODIGO <> '2' ORDER BY CODIGO";
  prompts->queueAnswer(5);
  w.Cargar();
  EXPECT_EQ(Hijos(w, "A1"), (QStringList{"10 - CAJA"}));
  w.CmbSearch()->setEditText("caja");
  QTest::keyClick(w.CmbSearch()->lineEdit(), Qt::Key_F5);
  prompts->queueAnswer(5);
  EXPECT_TRUE(w.sql.contains("Descripcion LIKE '%caja%' ORDER BY CODIGO")) << w.sql.toStdString();
  EXPECT_EQ(w.CmbSearch()->currentText(), "");
}

TEST_F(VentanaArbol, Familias) {
  Ejecuta(sesiontest::kBase, "CREATE TABLE V_TA_FAMILIAS (IdFamilia VARCHAR(10), Descripcion VARCHAR(30))");
  Ejecuta(sesiontest::kBase,
          "INSERT INTO V_TA_FAMILIAS VALUES ('01','BEBIDAS'),('0101','AGUAS'),('0102','VINOS'),('02','ALMACEN'),"
          "('0201','HARINAS')");
  Lib_FrmCons3Tree w;
  w.sql = "select * from v_ta_familias";
  w.Cargar();
  EXPECT_EQ(Hijos(w, "A"), (QStringList{"01 - BEBIDAS", "02 - ALMACEN"}));
  EXPECT_EQ(Hijos(w, "A01"), (QStringList{"0101 - AGUAS", "0102 - VINOS"}));
  EXPECT_EQ(Hijos(w, "A02"), (QStringList{"0201 - HARINAS"}));
  Teclea(w.CmbSearch()->lineEdit(), "vin");
  EXPECT_EQ(w.TreeV()->currentItem(), w.Nodo("A0102"));
}

// ---------------------------------------------------------------- pickers

TEST_F(Ventanas, SelectoresDeOpciones) {
  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) {
    EXPECT_EQ(w.windowTitle(), "Elegir");
    EXPECT_FALSE(w.findChild<QPushButton*>("CmdNueva")->isVisible());
    EXPECT_EQ(w.Modelo().rowCount(), 2);
    EXPECT_TRUE(w.Modelo().Marcada(0));
    EXPECT_FALSE(w.Modelo().Marcada(1));
    EXPECT_EQ(w.Modelo().Texto(0, 0), "uno");
    w.Aceptar();
  });
  EXPECT_EQ(c.CheckOpciones("Elegir", {QStringList{"1uno", "0dos"}, "3ignorada"}), "");
  EXPECT_EQ(c.Valores, (QStringList{"uno"}));

  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) {
    w.ListView1()->setCurrentIndex(w.Modelo().index(1, 0));
    w.Aceptar();
  });
  EXPECT_EQ(c.MenuOpciones("Menu", {"a", "b", "c"}), "b");
  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) { w.Cancelar(); });
  EXPECT_EQ(c.MenuOpciones("Menu", {"a"}), "");

  const QString archivo = dir.write("lineas.txt", "primera\r\nsegunda\r\n");
  AlMostrar<Lib_FrmCons3>([](Lib_FrmCons3& w) {
    EXPECT_EQ(w.Modelo().rowCount(), 2);
    w.ListView1()->setCurrentIndex(w.Modelo().index(1, 0));
    w.Aceptar();
  });
  EXPECT_EQ(c.ConsultaDesdeArchivo("Archivo", "\"" + archivo + "\""), "segunda");
  prompts->queueAnswer(plat::vbOK);
  EXPECT_EQ(c.ConsultaDesdeArchivo("Archivo", dir.file("no.txt")), "");
  EXPECT_EQ(prompts->asked().back().text, "No existe el archivo " + dir.file("no.txt") + " que desea consultar consulta ");
}

}  // namespace
