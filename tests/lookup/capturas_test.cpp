// The lookup windows at the suite's two usual font sizes (9 and 11 points,
// set per user and database in RB774pz.INI): every caption and button text
// fits its control. With ZQ_CAPTURAS naming a folder, each window is also
// written there as a PNG, to be looked at.

#include "lookup/ui/lib_clscons3.h"
#include "lookup/ui/lib_frmcons3.h"
#include "lookup/ui/lib_frmcons3tree.h"

#include "al_mostrar.h"
#include "support/capturas.h"
#include "support/qt_print.h"
#include "support/session_fixture.h"

#include "platform/marvik.h"
#include "session/ui/estilo.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

namespace {

using testsupport::TextosCortados;

class Capturas : public sesiontest::BancoSesion, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    session::RegistrarSustitutosFuentes();
    const QString usuario = plat::gLibSistema().UsuarioPC().toUpper();
    dir.write("program/RB774pz.INI",
              QStringLiteral("[%1_VENTASFontSize]\r\nFontSize=%2\r\n").arg(usuario).arg(GetParam()).toLatin1());
    AbrePrincipal();
    data::DBPrincipal().gEsAdmin = true;
    Ejecuta(sesiontest::kBase,
            "CREATE TABLE VT_CLIENTES (CODIGO VARCHAR(10), RAZON_SOCIAL VARCHAR(50), CONTACTO VARCHAR(30))");
    Ejecuta(sesiontest::kBase,
            "INSERT INTO VT_CLIENTES VALUES ('1', 'FERRETERIA EL MARTILLO SRL', 'Ana Perez'), "
            "('2', 'O''Brien y Asociados', 'Bea Lopez'), ('3', 'Martes Distribuciones', 'Ceci Diaz')");
    Ejecuta(sesiontest::kBase, "CREATE TABLE MA_CUENTAS (CODIGO VARCHAR(10), DESCRIPCION VARCHAR(30))");
    Ejecuta(sesiontest::kBase,
            "INSERT INTO MA_CUENTAS VALUES ('1','ACTIVO'),('10','CAJA Y BANCOS'),('101','CAJA CHICA'),('2','PASIVO')");
  }
  void Revisar(QWidget& v, const char* nombre) {
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QApplication::processEvents();
    testsupport::Capturar(v, QStringLiteral("%1-%2").arg(QLatin1String(nombre)).arg(GetParam()));
    EXPECT_EQ(TextosCortados(v), QStringList()) << nombre << " a " << GetParam() << " puntos";
  }
};

TEST_P(Capturas, Lista) {
  lookup::Lib_FrmCons3 w;
  w.sql = "SELECT TOP 1000 RAZON_SOCIAL,CODIGO,CONTACTO FROM VT_CLIENTES ORDER BY RAZON_SOCIAL";
  w.OrdenarPorLwv = false;
  w.CheckBoxes = true;
  w.Cargar();
  Revisar(w, "lista");
  w.hide();
}

TEST_P(Capturas, Arbol) {
  lookup::Lib_FrmCons3Tree w;
  w.sql = "SELECT CODIGO, DESCRIPCION FROM MA_CUENTAS ORDER BY CODIGO";
  w.CheckBoxes = true;
  w.Cargar();
  w.TreeV()->expandAll();
  Revisar(w, "arbol");
  w.hide();
}

TEST_P(Capturas, Menu) {
  lookuptest::AlMostrar<lookup::Lib_FrmCons3>([this](lookup::Lib_FrmCons3& w) {
    Revisar(w, "menu");
    EXPECT_GE(w.ListView1()->header()->sectionSize(0),
              w.ListView1()->fontMetrics().horizontalAdvance("Una opcion bastante larga del menu"));
    w.Cancelar();
  });
  lookup::Lib_ClsCons3 c([](const QString&) { return QStringLiteral(" "); });
  c.MenuOpciones("Elegir una opcion", {"Primera opcion", "Una opcion bastante larga del menu"});
}

// A narrow column still carries a search box one can type in, the bottom
// buttons keep room around their captions, and a long tree text widens its
// column with a sideways scroll instead of being cut.
TEST_P(Capturas, ColumnaAngostaBotonesYArbolLargo) {
  Ejecuta(sesiontest::kBase, "CREATE TABLE T_ID (ID INT, NOMBRE VARCHAR(40))");
  Ejecuta(sesiontest::kBase, "INSERT INTO T_ID VALUES (1, 'Uno'), (2, 'Dos')");
  lookup::Lib_FrmCons3 w;
  w.sql = "SELECT ID, NOMBRE FROM T_ID ORDER BY ID";
  w.OrdenarPorLwv = false;
  w.Cargar();
  Revisar(w, "columna_angosta");
  for (int k = 0; k < 2; ++k) {
    QComboBox* c = w.CmbSearch(k);
    EXPECT_GE(c->lineEdit()->width(), c->fontMetrics().horizontalAdvance("XXX")) << k << " a " << GetParam();
  }
  for (const char* nombre : {"CmdAceptar", "CmdCancelar", "CmdNueva"}) {
    auto* b = w.findChild<QPushButton*>(nombre);
    const QString texto = b->text().remove('&');
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(texto) + 2 * b->fontMetrics().averageCharWidth())
        << nombre << " a " << GetParam();
  }
  w.hide();

  Ejecuta(sesiontest::kBase, "CREATE TABLE MA_LARGAS (CODIGO VARCHAR(10), DESCRIPCION VARCHAR(120))");
  Ejecuta(sesiontest::kBase,
          "INSERT INTO MA_LARGAS VALUES ('1','ACTIVO'),"
          "('3','CUENTA CON UNA DESCRIPCION MUY LARGA QUE NO ENTRA EN LA VENTANA')");
  lookup::Lib_FrmCons3Tree t;
  t.sql = "SELECT CODIGO, DESCRIPCION FROM MA_LARGAS ORDER BY CODIGO";
  t.Cargar();
  t.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
  QApplication::processEvents();
  testsupport::Capturar(t, QStringLiteral("arbol_largo-%1").arg(GetParam()));
  QTreeWidget* arbol = t.TreeV();
  const QString largo = "3 - CUENTA CON UNA DESCRIPCION MUY LARGA QUE NO ENTRA EN LA VENTANA";
  EXPECT_GE(arbol->header()->sectionSize(0), arbol->fontMetrics().horizontalAdvance(largo));
  EXPECT_GT(arbol->horizontalScrollBar()->maximum(), 0);
  t.hide();
}

INSTANTIATE_TEST_SUITE_P(Fuentes, Capturas, ::testing::Values(9, 11));

}  // namespace
