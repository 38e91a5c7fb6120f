// Theming: the arithmetic, the palettes, the control kinds, and a themed
// fixture window whose control colours and fonts are read back.

#include "session/ui/estilo.h"

#include "data/db_dll.h"

#include "session/ui/fss_statusch.h"

#include "platform/marvik.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QTest>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

using namespace session;

// The activity bar as theming sees it: a class named UtilDock with a Theme
// property and an ApplyColorStyle method reached by name.
class UtilDock : public QWidget {
  Q_OBJECT
  Q_PROPERTY(short Theme READ theme WRITE setTheme)

 public:
  using QWidget::QWidget;
  short theme() const { return theme_; }
  void setTheme(short t) {
    theme_ = t;
    // Both entry points write to the same list, so a test can check their order as well as their
    // values.
    llamadas << QStringLiteral("Theme=%1").arg(t);
  }
  // Q_INVOKABLE puts the method in the meta-object; without it a lookup by name would not find it.
  Q_INVOKABLE void ApplyColorStyle(short n) { llamadas << QStringLiteral("Apply=%1").arg(n); }
  QStringList llamadas;

 private:
  short theme_ = 0;
};

namespace {

QColor Qc(int r, int g, int b) { return QColor(r, g, b); }

// The style keys of the current user for no database (the session start has
// not named one in these tests).
void EscribirIni(const testsupport::TempDir& dir, const QString& font, const QString& size, const QString& styles) {
  // Each key has a section of its own, named user, underscore, key: for user ANA, Styles is
  // written as Styles=2 under [ANA_Styles]. A database name, once there is one, goes between the
  // underscore and the key.
  const QString s = plat::gLibSistema().UsuarioPC().toUpper() + "_";
  QByteArray ini;
  auto par = [&](const QString& clave, const QString& valor) {
    // A null string leaves the whole section out, which differs from an empty string: that would
    // write the key with no value.
    if (valor.isNull()) return;
    ini += "[" + (s + clave).toLatin1() + "]\r\n" + clave.toLatin1() + "=" + valor.toLatin1() + "\r\n";
  };
  par("Font", font);
  par("FontSize", size);
  par("Styles", styles);
  dir.write("program/RB774pz.INI", ini);
}

}  // namespace

TEST(Estilo, MezclarColorPorCanalRedondeandoAlPar) {
  struct Caso {
    qint32 base, tinte;
    float f;
    qint32 esperado;
  };
  // A channel is base + (tint - base) * f. In the last row 1, 3 and 5 at 0.5 give 0.5, 1.5 and
  // 2.5, which become 0, 2 and 2; rounding halves up would give 1, 2 and 3.
  const Caso casos[] = {
      // the accept and cancel tints of style 4
      {ColorRGB(218, 221, 224), kTinteAceptar, 0.55f, ColorRGB(123, 187, 138)},
      {ColorRGB(218, 221, 224), kTinteCancelar, 0.55f, ColorRGB(206, 131, 132)},
      {ColorRGB(10, 20, 30), ColorRGB(200, 100, 0), 0.0f, ColorRGB(10, 20, 30)},
      {ColorRGB(10, 20, 30), ColorRGB(200, 100, 0), 1.0f, ColorRGB(200, 100, 0)},
      // halves go to the even neighbour: 0.5, 1.5, 2.5
      {ColorRGB(0, 0, 0), ColorRGB(1, 3, 5), 0.5f, ColorRGB(0, 2, 2)},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(MezclarColor(c.base, c.tinte, c.f), c.esperado) << std::hex << c.base << " " << c.tinte;
  }
}

TEST(Estilo, EsColorOscuroPorLuminancia) {
  struct Caso {
    qint32 color;
    bool oscuro;
  };
  // The weights are 0.299, 0.587 and 0.114 for red, green and blue, so pure blue gives 29.1 and is
  // dark. The greys 139 and 141 lie on either side of the limit of 140.
  const Caso casos[] = {
      {ColorRGB(123, 187, 138), false},  // luminance 162.3
      {ColorRGB(206, 131, 132), false},
      {ColorRGB(255, 0, 0), true},   // 76.2
      {ColorRGB(0, 255, 0), false},  // 149.7
      {ColorRGB(0, 0, 255), true},
      {ColorRGB(139, 139, 139), true},
      {ColorRGB(141, 141, 141), false},
      {vbBlack, true},
      {vbWhite, false},
      {ColorRGB(38, 40, 42), true},
  };
  for (const auto& c : casos) EXPECT_EQ(EsColorOscuro(c.color), c.oscuro) << std::hex << c.color;
  // A system colour is judged by what it paints, not by its index bits.
  EXPECT_EQ(EsColorOscuro(vbButtonFace), ColorQt(vbButtonFace).lightness() < 140);
}

TEST(Estilo, TemaBarraPorEstilo) {
  // Styles 0 to 4 map to the style plus one. The other values tried here, including 5 and a
  // negative one, fall back to theme 2.
  const std::pair<short, short> casos[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 2}, {6, 2}, {-1, 2}, {99, 2}};
  for (auto [estilo, tema] : casos) EXPECT_EQ(TemaBarra(estilo), tema) << estilo;
}

TEST(Estilo, PaletasPorEstilo) {
  struct Caso {
    short estilo;
    qint32 fondo, campo, texto, cara;
  };
  // The rows for 5 and -3 hold the same colours: a style outside the known range still gets a
  // complete palette instead of an error.
  const Caso casos[] = {
      {0, ColorRGB(239, 245, 250), ColorRGB(255, 255, 255), ColorRGB(34, 48, 62), ColorRGB(216, 229, 242)},
      {1, ColorRGB(205, 208, 211), ColorRGB(242, 243, 244), ColorRGB(0, 0, 0), ColorRGB(218, 220, 222)},
      {2, ColorRGB(242, 241, 225), ColorRGB(255, 255, 244), ColorRGB(58, 56, 46), ColorRGB(224, 221, 205)},
      {3, ColorRGB(238, 238, 244), ColorRGB(255, 255, 255), ColorRGB(48, 48, 62), ColorRGB(220, 220, 232)},
      {4, ColorRGB(235, 236, 238), ColorRGB(255, 255, 255), ColorRGB(42, 44, 46), ColorRGB(218, 221, 224)},
      {5, ColorRGB(244, 245, 247), ColorRGB(255, 255, 255), ColorRGB(38, 42, 46), ColorRGB(224, 229, 234)},
      {-3, ColorRGB(244, 245, 247), ColorRGB(255, 255, 255), ColorRGB(38, 42, 46), ColorRGB(224, 229, 234)},
  };
  for (const auto& c : casos) {
    const PaletaEstilo p = PaletaParaEstilo(c.estilo);
    EXPECT_EQ(p.fondoFormulario, c.fondo) << c.estilo;
    EXPECT_EQ(p.fondoCampo, c.campo) << c.estilo;
    EXPECT_EQ(p.texto, c.texto) << c.estilo;
    EXPECT_EQ(p.caraBoton, c.cara) << c.estilo;
  }
  const PaletaEstilo g = PaletaParaEstilo(4);
  EXPECT_EQ(g.fondoCabecera, ColorRGB(218, 220, 222));
  EXPECT_EQ(g.textoMarco, ColorRGB(88, 90, 92));
  EXPECT_EQ(g.textoBoton, ColorRGB(36, 38, 40));
  EXPECT_EQ(g.lineasGrilla, ColorRGB(210, 212, 214));
  EXPECT_EQ(g.lineasCabecera, ColorRGB(188, 192, 196));
  // Style 1 on the MDI window, whatever the letter case; no other style or window.
  EXPECT_EQ(PaletaParaEstilo(1, "frmMdi").fondoFormulario, ColorRGB(38, 40, 42));
  // The dark background of the MDI window doesn't bring its own text colour; the text stays the
  // black of style 1.
  EXPECT_EQ(PaletaParaEstilo(1, "frmMdi").texto, ColorRGB(0, 0, 0));
  EXPECT_EQ(PaletaParaEstilo(1, "frmOtra").fondoFormulario, ColorRGB(205, 208, 211));
  EXPECT_EQ(PaletaParaEstilo(2, "FRMMDI").fondoFormulario, ColorRGB(242, 241, 225));
}

TEST(Estilo, RolBotonPorCancelDefaultYTexto) {
  struct Caso {
    const char* texto;
    bool defecto, cancelar;
    short rol;
  };
  // Role 1 is accept, 2 is cancel and 0 is neither. The Cancel property wins over an accept word
  // and over the default flag, and the default flag gives role 1 to a caption without a known
  // word. A leading & does no harm, but one inside a word stops the match.
  const Caso casos[] = {
      {"&Aceptar", false, false, 1},        {"&Cancelar", false, false, 2},
      {"Guardar y Salir", false, false, 1},  // accept words come first
      {"&Buscar", false, false, 0},         {"&Buscar", true, false, 1},
      {"&Aceptar", false, true, 2},         {"&Buscar", true, true, 2},
      {"cargar datos", false, false, 1},    {"Conectar", false, false, 1},
      {"Eliminar", false, false, 2},        {"cerrar", false, false, 2},
      {"Gu&ardar", false, false, 0},  // the mnemonic splits the word
  };
  for (const auto& c : casos) {
    QPushButton b(QString::fromUtf8(c.texto));
    b.setDefault(c.defecto);
    // QPushButton has no cancel setting of its own, so a dynamic property carries it. It is left
    // unset for the other rows, so these also cover a button that lacks the property.
    if (c.cancelar) b.setProperty("Cancel", true);
    EXPECT_EQ(RolBoton(&b), c.rol) << c.texto << c.defecto << c.cancelar;
  }
}

TEST(Estilo, NombreTipoControlPorClase) {
  QWidget w;
  struct Caso {
    QWidget* control;
    const char* tipo;
  };
  auto* linea = new QFrame(&w);
  // The shape alone makes the difference: a plain QFrame counts as "Frame", one drawn as a
  // horizontal line as "Line".
  linea->setFrameShape(QFrame::HLine);
  auto* imagen = new QLabel(&w);
  // The property overrides the class, so this QLabel is reported as an image.
  imagen->setProperty("TipoControl", "Image");
  // QLabel, the text editors, the lists and the table all derive from QFrame in Qt, so they must
  // be recognised before the general "Frame" case. A class without a mapping gives its own name,
  // as the last row shows.
  const Caso casos[] = {
      {new QPushButton(&w), "CommandButton"},
      {new QLabel(&w), "Label"},
      {new QLineEdit(&w), "TextBox"},
      {new QTextEdit(&w), "TextBox"},
      {new QPlainTextEdit(&w), "TextBox"},
      {new QGroupBox(&w), "Frame"},
      {new QFrame(&w), "Frame"},
      {linea, "Line"},
      {new QCheckBox(&w), "CheckBox"},
      {new QRadioButton(&w), "OptionButton"},
      {new QComboBox(&w), "ComboBox"},
      {new QListWidget(&w), "ListBox"},
      {new QTreeWidget(&w), "ListView"},
      {new QTableWidget(&w), "MSFlexGrid"},
      {new QTabWidget(&w), "SSTab"},
      {new UtilDock(&w), "UtilDock"},
      {imagen, "Image"},
      {new QWidget(&w), "QWidget"},
  };
  for (const auto& c : casos) EXPECT_EQ(NombreTipoControl(c.control), c.tipo);
}

TEST(Estilo, EstaEnSSTabHastaQuinceContenedores) {
  QWidget ventana;
  auto* tab = new QTabWidget(&ventana);
  auto* pagina = new QWidget;
  tab->addTab(pagina, "Uno");
  auto* directo = new QCheckBox(pagina);
  EXPECT_TRUE(EstaEnSSTab(directo));
  EXPECT_FALSE(EstaEnSSTab(new QCheckBox(&ventana)));
  // The tab widget is not inside itself: only containers above the control count.
  EXPECT_FALSE(EstaEnSSTab(tab));

  // A chain of frames on the page: the tab widget is container number
  // (frames + 1) of the innermost control.
  auto cadena = [&](int marcos) {
    QWidget* padre = pagina;
    // Each frame becomes the parent of the next. With 14 frames the tab widget is number 15 and is
    // still found, which means that the page and the stacked widget Qt keeps inside a QTabWidget
    // don't use up the count.
    for (int i = 0; i < marcos; ++i) padre = new QGroupBox(padre);
    return new QCheckBox(padre);
  };
  EXPECT_TRUE(EstaEnSSTab(cadena(1)));
  EXPECT_TRUE(EstaEnSSTab(cadena(14)));   // the 15th container
  EXPECT_FALSE(EstaEnSSTab(cadena(15)));  // the 16th is not looked at
}

// The fixture window of the theming tests: one control of every kind.
class VentanaTema : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<testsupport::TempDir>(true);
    ventana.setObjectName("frmPrueba");
    // Takes the widget by its own pointer type and returns it, so the result can go straight into
    // the typed members.
    auto nuevo = [&](auto* w, const char* nombre) {
      w->setObjectName(nombre);
      return w;
    };
    normal = nuevo(new QLabel("Normal", &ventana), "lblNormal");
    blancaTransparente = nuevo(new QLabel("Blanca", &ventana), "lblBlanca");
    // White text without a background of its own: filling is left off here, which is what marks
    // the label as transparent next to the two that follow.
    Pintar(blancaTransparente, QPalette::WindowText, Qt::white);
    blancaOscura = nuevo(new QLabel("Oscura", &ventana), "lblOscura");
    Pintar(blancaOscura, QPalette::WindowText, Qt::white);
    Pintar(blancaOscura, QPalette::Window, Qc(20, 30, 90));
    blancaOscura->setAutoFillBackground(true);
    blancaClara = nuevo(new QLabel("Clara", &ventana), "lblClara");
    Pintar(blancaClara, QPalette::WindowText, Qt::white);
    Pintar(blancaClara, QPalette::Window, Qc(250, 240, 200));
    blancaClara->setAutoFillBackground(true);
    total = nuevo(new QLabel("0.00", &ventana), "LBLTOTAL");
    Pintar(total, QPalette::WindowText, Qc(200, 0, 0));
    marlett = nuevo(new QLabel("a", &ventana), "lblMarlett");
    marlett->setFont(QFont("Marlett", 8));
    grande = nuevo(new QLabel("Grande", &ventana), "lblGrande");
    grande->setFont(QFont("Tahoma", 14));
    // Keeps the default palette, in contrast to the next box, whose white background is set
    // explicitly. Theming has to tell these two apart even if both look white on screen.
    texto = nuevo(new QLineEdit(&ventana), "txtNormal");
    textoBlanco = nuevo(new QLineEdit(&ventana), "txtBlanco");
    Pintar(textoBlanco, QPalette::Base, Qt::white);
    Pintar(textoBlanco, QPalette::Text, Qc(0, 0, 200));
    memo = nuevo(new QTextEdit(&ventana), "txtMemo");
    combo = nuevo(new QComboBox(&ventana), "cboLista");
    lista = nuevo(new QListWidget(&ventana), "lstBases");
    arbol = nuevo(new QTreeWidget(&ventana), "lvwArchivos");
    grilla = nuevo(new QTableWidget(2, 2, &ventana), "grdDatos");
    marco = nuevo(new QGroupBox("Opciones", &ventana), "fraOpciones");
    chkMarco = nuevo(new QCheckBox("Comprimir", marco), "chkComprimir");
    opcion = nuevo(new QRadioButton("Diario", &ventana), "optDiario");
    tab = nuevo(new QTabWidget(&ventana), "SSTab1");
    auto* pagina = nuevo(new QWidget, "pagUno");
    tab->addTab(pagina, "Uno");
    chkTab = nuevo(new QCheckBox("En la ficha", pagina), "chkFicha");
    marcoTab = nuevo(new QGroupBox("Marco en ficha", pagina), "fraFicha");
    aceptar = nuevo(new QPushButton("&Aceptar", &ventana), "cmdAceptar");
    cancelar = nuevo(new QPushButton("&Cancelar", &ventana), "cmdCancelar");
    buscar = nuevo(new QPushButton("&Buscar", &ventana), "cmdBuscar");
    barra = nuevo(new UtilDock(&ventana), "UtilDock1");
  }
  // The database name is global and forms part of the section names. Left set, it would make later
  // tests look for their keys in another section.
  void TearDown() override { data::DBPrincipal().gDBName.clear(); }

  static void Pintar(QWidget* w, QPalette::ColorRole rol, const QColor& c) {
    // Changes one role on a copy and sets it back on the widget. That role then counts as
    // explicitly set, so later code can tell it from an inherited colour.
    QPalette p = w->palette();
    p.setColor(rol, c);
    w->setPalette(p);
  }
  static qint32 Color(const QWidget* w, QPalette::ColorRole rol) {
    // Asks for the Active group by name, so the result doesn't depend on whether the window has
    // the focus, and converts it to the integer form that PaletaEstilo uses.
    return ColorVB(w->palette().color(QPalette::Active, rol));
  }

  std::unique_ptr<testsupport::TempDir> dir_;
  QDialog ventana;
  // Apart from the window itself, the controls are owned by their Qt parents and go with ventana,
  // so these pointers must not be deleted here.
  QLabel *normal, *blancaTransparente, *blancaOscura, *blancaClara, *total, *marlett, *grande;
  QLineEdit *texto, *textoBlanco;
  QTextEdit* memo;
  QComboBox* combo;
  QListWidget* lista;
  QTreeWidget* arbol;
  QTableWidget* grilla;
  QGroupBox *marco, *marcoTab;
  QCheckBox *chkMarco, *chkTab;
  QRadioButton* opcion;
  QTabWidget* tab;
  QPushButton *aceptar, *cancelar, *buscar;
  UtilDock* barra;
};

TEST_F(VentanaTema, SinIniEstiloCuatroSegoeNueveYBotonesTenidos) {
  // gEstilo is global and may keep the value of an earlier test. Starting at 0 shows that the call
  // itself sets the default of 4.
  gEstilo = 0;
  AplicarEstiloFormulario(ventana, true);
  const PaletaEstilo p = PaletaParaEstilo(4);
  EXPECT_EQ(gEstilo, 4);
  EXPECT_EQ(Color(&ventana, QPalette::Window), p.fondoFormulario);

  // Fonts: the configured face and size, except symbol and large fonts.
  for (QWidget* w :
       std::initializer_list<QWidget*>{normal, texto, combo, lista, marco, chkMarco, opcion, aceptar, grilla, tab}) {
    EXPECT_EQ(w->font().family(), "Segoe UI") << w->objectName().toStdString();
    EXPECT_DOUBLE_EQ(w->font().pointSizeF(), 9.0) << w->objectName().toStdString();
  }
  EXPECT_EQ(marlett->font().family(), "Marlett");
  EXPECT_DOUBLE_EQ(marlett->font().pointSizeF(), 8.0);
  EXPECT_EQ(grande->font().family(), "Tahoma");
  EXPECT_DOUBLE_EQ(grande->font().pointSizeF(), 14.0);

  // Labels.
  EXPECT_EQ(Color(normal, QPalette::WindowText), p.texto);
  EXPECT_FALSE(normal->autoFillBackground());
  EXPECT_EQ(Color(blancaTransparente, QPalette::Window), vbBlack);
  EXPECT_EQ(Color(blancaTransparente, QPalette::WindowText), vbWhite);
  EXPECT_TRUE(blancaTransparente->autoFillBackground());
  // A white label with its own background is judged by that background. (20, 30, 90) has a
  // luminance of about 34, so the text stays white; (250, 240, 200) has about 238, so the next
  // label's text turns black.
  EXPECT_EQ(Color(blancaOscura, QPalette::WindowText), vbWhite);
  EXPECT_EQ(Color(blancaOscura, QPalette::Window), ColorRGB(20, 30, 90));
  EXPECT_EQ(Color(blancaClara, QPalette::WindowText), vbBlack);
  EXPECT_EQ(Color(total, QPalette::WindowText), ColorRGB(200, 0, 0));  // left as designed

  // Text boxes: the system colour is recoloured, exact white is kept; both flat.
  EXPECT_EQ(Color(texto, QPalette::Base), p.fondoCampo);
  EXPECT_EQ(Color(texto, QPalette::Text), p.texto);
  EXPECT_EQ(Color(textoBlanco, QPalette::Text), ColorRGB(0, 0, 200));
  for (QWidget* w : std::initializer_list<QWidget*>{texto, textoBlanco, memo}) {
    EXPECT_EQ(w->property("BorderStyle").toInt(), 1);
    EXPECT_EQ(w->property("Appearance").toInt(), 0);
  }
  EXPECT_EQ(memo->frameShape(), QFrame::Box);

  for (QWidget* w : std::initializer_list<QWidget*>{combo, lista, arbol, grilla}) {
    EXPECT_EQ(Color(w, QPalette::Base), p.fondoCampo) << w->objectName().toStdString();
    EXPECT_EQ(Color(w, QPalette::Text), p.texto) << w->objectName().toStdString();
  }
  // QTableWidget has no settings for these grid colours, so they are kept as dynamic properties
  // and read back as integers.
  EXPECT_EQ(grilla->property("BackColorFixed").toInt(), p.fondoCabecera);
  EXPECT_EQ(grilla->property("GridColor").toInt(), p.lineasGrilla);
  EXPECT_EQ(grilla->property("GridColorFixed").toInt(), p.lineasCabecera);
  EXPECT_EQ(Color(grilla->horizontalHeader(), QPalette::Button), p.fondoCabecera);

  // Frames, check boxes and option buttons: form back, or the button face
  // inside the tab widget.
  const qint32 cara = ColorVB(ColorQt(vbButtonFace));
  EXPECT_EQ(Color(marco, QPalette::Window), p.fondoFormulario);
  EXPECT_EQ(Color(marco, QPalette::WindowText), p.textoMarco);
  EXPECT_EQ(Color(chkMarco, QPalette::Window), p.fondoFormulario);
  EXPECT_EQ(Color(chkMarco, QPalette::WindowText), p.texto);
  EXPECT_EQ(Color(opcion, QPalette::Window), p.fondoFormulario);
  EXPECT_EQ(Color(chkTab, QPalette::Window), cara);
  EXPECT_EQ(Color(marcoTab, QPalette::Window), cara);
  EXPECT_EQ(Color(tab, QPalette::Window), cara);
  EXPECT_EQ(Color(tab, QPalette::WindowText), p.texto);

  // Flat buttons tinted by role, black text on these light faces.
  EXPECT_TRUE(aceptar->isFlat());
  // The button face (218, 221, 224) mixed with the accept tint at 0.55. The result has a luminance
  // of 162.3, above the limit of 140, hence the black text checked below.
  EXPECT_EQ(Color(aceptar, QPalette::Button), ColorRGB(123, 187, 138));
  EXPECT_EQ(Color(cancelar, QPalette::Button), ColorRGB(206, 131, 132));
  EXPECT_EQ(Color(buscar, QPalette::Button), p.caraBoton);
  for (QPushButton* b : {aceptar, cancelar, buscar}) {
    EXPECT_EQ(Color(b, QPalette::ButtonText), vbBlack);
    EXPECT_EQ(b->property("Style").toInt(), 1);
  }

  // The activity bar: Theme first, then ApplyColorStyle, both with theme 5.
  EXPECT_EQ(barra->llamadas, QStringList({"Theme=5", "Apply=5"}));
}

TEST_F(VentanaTema, SinBotonesPlanosSoloElTextoDelBoton) {
  AplicarEstiloFormulario(ventana, false);
  EXPECT_FALSE(aceptar->isFlat());
  EXPECT_EQ(Color(aceptar, QPalette::ButtonText), PaletaParaEstilo(4).textoBoton);
  // isBrushSet tells whether the role was set on the widget itself: without flat buttons the face
  // must stay inherited, and only the text colour is applied.
  EXPECT_FALSE(aceptar->palette().isBrushSet(QPalette::Active, QPalette::Button));
  // The same argument also governs the text boxes, which keep their own border here.
  EXPECT_FALSE(texto->property("BorderStyle").isValid());
}

TEST_F(VentanaTema, EstiloDelIniYEstiloForzado) {
  // The spaces around the face name and the "pt" after the size are there to be ignored: the
  // expected results are "DejaVu Serif" and 10.5.
  EscribirIni(*dir_, " DejaVu Serif ", "10.5pt", "2");
  // The third argument forces style 0 over the 2 in the file, but the font still comes from the
  // file.
  AplicarEstiloFormulario(ventana, true, 0);
  EXPECT_EQ(gEstilo, 0);
  EXPECT_EQ(Color(&ventana, QPalette::Window), PaletaParaEstilo(0).fondoFormulario);
  EXPECT_EQ(barra->llamadas.last(), "Apply=1");
  EXPECT_EQ(normal->font().family(), "DejaVu Serif");
  EXPECT_DOUBLE_EQ(normal->font().pointSizeF(), 10.5);

  AplicarEstiloFormulario(ventana, true);
  EXPECT_EQ(gEstilo, 2);
  EXPECT_EQ(barra->llamadas.last(), "Apply=3");
}

TEST_F(VentanaTema, EstiloSinNumeroEsCeroYTamanoSinNumeroNoCambiaElTamano) {
  // An unreadable style gives 0, not the default 4, which applies when the key is missing. An
  // unreadable size leaves each control its own size while the face still changes.
  EscribirIni(*dir_, "Segoe UI", "grande", "abc");
  normal->setFont(QFont("Tahoma", 11));
  AplicarEstiloFormulario(ventana, true);
  EXPECT_EQ(gEstilo, 0);
  EXPECT_EQ(normal->font().family(), "Segoe UI");
  EXPECT_DOUBLE_EQ(normal->font().pointSizeF(), 11.0);
}

// The configured size is the window's: a caption the size would cut gets
// room, and gives up at most one point only where it cannot get room.
TEST_F(VentanaTema, UnTextoQueNoCabeTomaLugarYNuncaBajaMasDeUnPunto) {
  EscribirIni(*dir_, "Segoe UI", "11", "4");
  // Measures with the mnemonic flag, so the & of a caption is not counted as a visible character.
  const auto ancho = [](const QWidget* w, const QString& t) {
    return QFontMetrics(w->font()).size(Qt::TextShowMnemonic, t).width();
  };
  // Placed by hand, with room to its right: it grows and keeps 11 points.
  normal->setText("Base de datos");
  normal->setGeometry(0, 0, 60, 19);
  // Placed by hand, with a neighbour right after it: one point at most.
  aceptar->setText("Crear Acceso Directo");
  aceptar->setGeometry(0, 40, 90, 17);
  // The button above covers x 0 to 89 and this one starts at 92, so there are only two free pixels
  // to grow into.
  buscar->setGeometry(92, 40, 60, 25);
  // In a layout, before the layout gave it its room (it has the width a
  // widget has before it is laid out): the layout will size it.
  auto* caja = new QWidget(&ventana);
  caja->setObjectName("pnlDispuesto");
  auto* disp = new QHBoxLayout(caja);
  auto* dispuesto = new QPushButton("Aplicar y grabar configuracion", caja);
  dispuesto->setObjectName("cmdAplicar");
  disp->addWidget(dispuesto);
  dispuesto->resize(30, 20);
  ventana.resize(900, 400);
  AplicarEstiloFormulario(ventana, true);

  EXPECT_DOUBLE_EQ(normal->font().pointSizeF(), 11.0);
  // Compares with the contents rectangle and not the full width, because the label's own margins
  // take space from the text.
  EXPECT_LE(ancho(normal, normal->text()), normal->contentsRect().width());
  EXPECT_DOUBLE_EQ(dispuesto->font().pointSizeF(), 11.0);
  // The layout has not run yet, so the current width of 30 means nothing; the size hint is what
  // the layout will work from.
  EXPECT_GE(dispuesto->sizeHint().width(), ancho(dispuesto, dispuesto->text()));
  // The limit is the configured 11 points less one, and the next check makes sure that the button
  // didn't grow over its neighbour.
  EXPECT_GE(aceptar->font().pointSizeF(), 10.0);
  EXPECT_LT(aceptar->geometry().right(), buscar->x());
  EXPECT_DOUBLE_EQ(buscar->font().pointSizeF(), 11.0);
}

// Tabbing onto a flat themed button draws a frame in its text colour inside
// its edge; without the focus there is none.
TEST_F(VentanaTema, ElBotonPlanoConElFocoMuestraUnMarco) {
  for (const short estilo : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(estilo);
    AplicarEstiloFormulario(ventana, true, estilo);
    // Set after theming, which may resize controls, so that the sampled pixel below lies at a
    // known place in every round.
    buscar->setGeometry(10, 10, 120, 30);
    ventana.show();
    QApplication::setActiveWindow(&ventana);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    // The focus goes to another button first, so that the first picture really shows this one
    // without it. The window has to be active by then, or hasFocus() would stay false.
    aceptar->setFocus(Qt::TabFocusReason);
    const QImage sinFoco = buscar->grab().toImage();
    buscar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(buscar->hasFocus());
    const QImage conFoco = buscar->grab().toImage();
    const QColor texto = buscar->palette().color(QPalette::ButtonText);
    const QColor cara = buscar->palette().color(QPalette::Button);
    // Halfway along the 120-pixel top edge and two pixels down, clear of the centred caption. The
    // grabbed image is in device pixels, so both coordinates are scaled by its ratio.
    const QPoint borde(60 * conFoco.devicePixelRatio(), 2 * conFoco.devicePixelRatio());
    EXPECT_EQ(conFoco.pixelColor(borde), texto);
    EXPECT_EQ(sinFoco.pixelColor(borde), cara);
    ventana.hide();
  }
}

TEST_F(VentanaTema, ClavesPorUsuarioYBaseDeDatos) {
  // The database name appears in capitals here while gDBName is set as "Empresa1" below, so the
  // lookup has to convert it.
  const QString s = plat::gLibSistema().UsuarioPC().toUpper() + "_EMPRESA1Styles";
  dir_->write("program/RB774pz.INI", "[" + s.toLatin1() + "]\r\nStyles=3\r\n");
  AplicarEstiloFormulario(ventana, true);
  EXPECT_EQ(gEstilo, 4);  // no database named yet: another section
  data::DBPrincipal().gDBName = QStringLiteral("Empresa1");
  // The file was written once, before both calls. Only the database name changed, so the keys must
  // be looked up again on every call.
  AplicarEstiloFormulario(ventana, true);
  EXPECT_EQ(gEstilo, 3);
}

TEST_F(VentanaTema, VentanaMdiSoloFondoYBarra) {
  ventana.setObjectName("frmMDI");
  AplicarEstiloFormulario(ventana, true, 1);
  EXPECT_EQ(Color(&ventana, QPalette::Window), ColorRGB(38, 40, 42));
  // On the MDI window the controls are left alone: no text colour, no flat button and no
  // configured font. Only the window background and the activity bar follow the style, here theme
  // 2 for style 1.
  EXPECT_FALSE(normal->palette().isBrushSet(QPalette::Active, QPalette::WindowText));
  EXPECT_FALSE(aceptar->isFlat());
  EXPECT_NE(normal->font().family(), "Segoe UI");
  EXPECT_EQ(barra->llamadas, QStringList({"Theme=2", "Apply=2"}));
}

TEST_F(VentanaTema, LasPartesDeUnControlCompuestoNoSonControlesDeLaVentana) {
  auto* tira = new FSS_StatusCH(&ventana);
  tira->setObjectName("FSS_StatusCH1");
  auto* editable = new QComboBox(&ventana);
  editable->setObjectName("cboEditable");
  editable->setEditable(true);
  // The editor inside the combo box gets a name like any other control, so that being a part of
  // the combo is the only reason left to skip it.
  editable->lineEdit()->setObjectName("txtDentroDelCombo");
  AplicarEstiloFormulario(ventana, true);
  EXPECT_FALSE(tira->lblMsn()->palette().isBrushSet(QPalette::Active, QPalette::WindowText));
  EXPECT_NE(tira->lblMsn()->font().family(), "Segoe UI");
  EXPECT_FALSE(editable->lineEdit()->property("BorderStyle").isValid());
  // The combo box as a whole is still themed; only its inner parts are passed over.
  EXPECT_EQ(Color(editable, QPalette::Base), PaletaParaEstilo(4).fondoCampo);
}

TEST(Estilo, MostrarEstadoInicioEnLasVentanasDeArranque) {
  QWidget splash;
  splash.setObjectName("FrmSplash");
  auto* version = new QLabel(&splash);
  version->setObjectName("lblVersion");
  // Hidden explicitly, so the call has to show it again. The check uses isHidden() because the
  // parent is never shown here, and isVisible() would be false in either case.
  version->hide();
  QWidget mdi;
  mdi.setObjectName("frmMDI");
  auto* botonera = new QLabel(&mdi);
  botonera->setObjectName("LblDescBotonera");
  QWidget otra;
  otra.setObjectName("frmOtra");
  otra.setWindowTitle("Otra");

  MostrarEstadoInicio("  Cargando  ", false);
  EXPECT_EQ(splash.windowTitle(), "KEST GESTION - Cargando");
  EXPECT_EQ(version->text(), "Cargando");
  EXPECT_FALSE(version->isHidden());
  EXPECT_EQ(botonera->text(), "Cargando");
  // A top-level window with another name keeps its title, so the text goes to the start-up windows
  // alone.
  EXPECT_EQ(otra.windowTitle(), "Otra");

  // Text that is blank after trimming shows as "..." so that the label is not left empty.
  MostrarEstadoInicio("   ", true);
  EXPECT_EQ(version->text(), "...");
}

#include "estilo_test.moc"
