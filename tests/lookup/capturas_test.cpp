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
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <functional>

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
    Ejecuta(sesiontest::kBase, "INSERT INTO VT_CLIENTES VALUES ('1', 'FERRETERIA EL MARTILLO SRL', 'Ana Perez'), "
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
  Ejecuta(sesiontest::kBase, "INSERT INTO MA_LARGAS VALUES ('1','ACTIVO'),"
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

// What the picker on view cuts: its column's title, a row on view whose
// text the column cannot hold (check box and margins taken off as the style
// lays the cell out), a column wider than the list shows, or a search box
// too narrow to type in.
QStringList SelectorCortado(QWidget& ventana) {
  QStringList cortados;
  auto* lista = ventana.findChild<QTreeView*>(QStringLiteral("ListView1"));
  if (!lista) return {QStringLiteral("sin ListView1")};
  QHeaderView* h = lista->header();
  const int columna = h->sectionSize(0);
  if (columna < h->sectionSizeHint(0))
    cortados << QStringLiteral("titulo (%1 en %2): ").arg(h->sectionSizeHint(0)).arg(columna) +
                    lista->model()->headerData(0, Qt::Horizontal).toString();
  // The search box over the column takes a few letters.
  if (auto* busqueda = ventana.findChild<QComboBox*>(QStringLiteral("CmbSearch"));
      !busqueda || busqueda->lineEdit()->width() < busqueda->fontMetrics().horizontalAdvance(QStringLiteral("XXX")))
    cortados << QStringLiteral("caja de busqueda angosta");
  if (h->sectionViewportPosition(0) + columna > lista->viewport()->width() && lista->horizontalScrollBar()->maximum() == 0)
    cortados << QStringLiteral("columna de %1 en una vista de %2").arg(columna).arg(lista->viewport()->width());
  // The one column fills the list, its search box the column; the sideways
  // bar shows where there is something to scroll, and only there.
  if (columna < lista->viewport()->width())
    cortados << QStringLiteral("columna angosta (%1 en %2)").arg(columna).arg(lista->viewport()->width());
  if (auto* busqueda = ventana.findChild<QComboBox*>(QStringLiteral("CmbSearch")); busqueda && busqueda->width() < columna - 4)
    cortados << QStringLiteral("caja de busqueda de %1 sobre una columna de %2").arg(busqueda->width()).arg(columna);
  auto* barra = ventana.findChild<QScrollBar*>(QStringLiteral("HScroll1"));
  const bool hayQueDesplazar = lista->horizontalScrollBar()->maximum() > 0;
  if (!barra || barra->isVisible() != hayQueDesplazar)
    cortados << QStringLiteral("barra lateral %1 con %2 para desplazar")
                    .arg(barra && barra->isVisible() ? QStringLiteral("visible") : QStringLiteral("oculta"))
                    .arg(lista->horizontalScrollBar()->maximum());
  // The view's own delegate is a plain one: this one only lays a cell out.
  struct Delegado : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
  } delegado;
  QStyle* estilo = lista->style();
  const int margen = 2 * (estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lista) + 1);
  for (int fila = 0; fila < lista->model()->rowCount(); ++fila) {
    const QModelIndex i = lista->model()->index(fila, 0);
    const QRect celda = lista->visualRect(i);
    if (!celda.intersects(lista->viewport()->rect())) continue;
    // As the view fills it: its own font under the row's.
    QStyleOptionViewItem op;
    op.initFrom(lista);
    op.widget = lista;
    op.font = lista->font();
    op.rect = celda;
    delegado.initStyleOption(&op, i);
    const QRect texto = estilo->subElementRect(QStyle::SE_ItemViewItemText, &op, lista);
    const int necesario = QFontMetrics(op.font).horizontalAdvance(op.text) + margen;

    if (necesario > texto.width())
      cortados << QStringLiteral("fila %1 (%2 en %3): ").arg(fila).arg(necesario).arg(texto.width()) + op.text;
  }
  return cortados;
}

// The pickers size their one column to what its rows and its title take in
// the window's fonts: the longest text counted in letters is not always the
// widest, a check box takes its room, a long title widens the column, and a
// list long enough to scroll still shows its rows whole beside the bar.
TEST_P(Capturas, SelectorMuestraOpcionesYTituloEnteros) {
  QStringList lineas;
  for (int i = 1; i <= 40; ++i) lineas << QStringLiteral("MMWW DEPOSITO %1").arg(i);
  lineas << QStringLiteral("Linea iiiiiiiiiiiiiiiiiii");
  const QString archivo = dir.write("lineas.txt", lineas.join(QStringLiteral("\r\n")).toLatin1());
  struct Caso {
    const char* nombre;
    std::function<void(lookup::Lib_ClsCons3&)> abrir;
  };
  const Caso casos[] = {
      {"menu_anchas",
       [](lookup::Lib_ClsCons3& c) {
         c.MenuOpciones("Pago", {"Efectivo", "MW MW MW MW MW", "illi illi illi illi illi"});
       }},
      {"casillas",
       [](lookup::Lib_ClsCons3& c) {
         c.CheckOpciones("Marcar", {QStringList{"1WMWMWMWMWMWMWMWMWMWMWMWM", "0AUMENTO MASIVO DE PRECIOS", "1A"}});
       }},
      {"titulo_largo",
       [](lookup::Lib_ClsCons3& c) {
         c.MenuOpciones("Seleccione el deposito de destino de la mercaderia", {"A", "B"});
       }},
      {"corto",
       [](lookup::Lib_ClsCons3& c) {
         c.MenuOpciones("W", {"M", "W"});
       }},
      {"archivo_largo", [archivo](lookup::Lib_ClsCons3& c) { c.ConsultaDesdeArchivo("Depositos", archivo); }},
      {"mas_ancho_que_la_pantalla",
       [](lookup::Lib_ClsCons3& c) {
         c.MenuOpciones("Notas", {"Corta", QStringLiteral("Una nota muy larga ").repeated(12)});
       }},
  };
  for (const Caso& caso : casos) {
    bool visto = false;
    lookuptest::AlMostrar<QDialog>([&](QDialog&) {
      QWidget* selector = nullptr;
      for (QWidget* v : QApplication::topLevelWidgets())
        if (v->isVisible() && v->objectName() == QLatin1String("Lib_FrmCons3")) selector = v;
      ASSERT_NE(selector, nullptr) << caso.nombre;
      visto = true;
      QApplication::processEvents();
      testsupport::Capturar(*selector, QStringLiteral("selector_%1-%2").arg(QLatin1String(caso.nombre)).arg(GetParam()));
      EXPECT_EQ(SelectorCortado(*selector), QStringList()) << caso.nombre << " a " << GetParam() << " puntos";
      EXPECT_EQ(TextosCortados(*selector), QStringList()) << caso.nombre << " a " << GetParam() << " puntos";
      // The window takes the rule's width (120 twips a letter of the
      // longest text), the screen's at most.
      const QRect pantalla = selector->screen()->availableGeometry();
      EXPECT_LE(selector->width(), pantalla.width()) << caso.nombre;
      qobject_cast<lookup::Lib_FrmCons3*>(selector)->Cancelar();
    });
    lookup::Lib_ClsCons3 c([](const QString&) { return QStringLiteral(" "); });
    caso.abrir(c);
    EXPECT_TRUE(visto) << caso.nombre;
  }
}

INSTANTIATE_TEST_SUITE_P(Fuentes, Capturas, ::testing::Values(9, 11));

}  // namespace
