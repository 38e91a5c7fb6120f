#include "session/ui/estilo.h"

#include "data/db_dll.h"
#include "platform/marvik.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <cmath>

namespace session {

short gEstilo = 4;

namespace {

const QString kArchivoIni = QStringLiteral("RB774pz.INI");
const QString kFuenteDefecto = QStringLiteral("Segoe UI");

bool Igual(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The leading number of a text as VB's Val reads it (a text without one is 0).
double ValorInicial(const QString& texto) {
  static const QRegularExpression re(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?))"));
  const auto m = re.match(texto);
  if (!m.hasMatch()) return 0;
  QString n = m.captured(1);
  n.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
  return n.toDouble();
}

// Digits with an optional full stop as decimal point, from the start.
double TamanoInicial(const QString& texto) {
  static const QRegularExpression re(QStringLiteral(R"(^\d*(\.\d*)?)"));
  const QString n = re.match(texto).captured(0);
  bool ok = false;
  const double v = n.toDouble(&ok);
  return ok ? v : 0;
}

QString LeerIniEstilo(const QString& clave, const QString& defecto) {
  // The main connection's database, as the session start named it.
  const QString base = data::DBPrincipal().gDBName;
  const QString seccion = plat::gLibSistema().UsuarioPC().toUpper() + QLatin1Char('_') + base.toUpper() + clave;
  return plat::gLibIni().LeerIni(kArchivoIni, seccion, clave, defecto);
}

bool EsCompuesto(const QWidget* w) {
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w)) ||
         qobject_cast<const QTabBar*>(w) || qobject_cast<const QCalendarWidget*>(w) || w->inherits("UtilDock") ||
         w->inherits("UtilDockBar") || w->property("ControlCompuesto").toBool();
}

bool EsInterno(const QWidget* w) { return w->objectName().startsWith(QLatin1String("qt_")); }

// The control's container as the suite counts them: Qt's own inner widgets
// and the pages of a tab widget are skipped.
const QWidget* Contenedor(const QWidget* w) {
  const QWidget* p = w->parentWidget();
  while (p && !p->isWindow()) {
    const QWidget* pp = p->parentWidget();
    const bool pagina = pp && pp->objectName() == QLatin1String("qt_tabwidget_stackedwidget");
    if (!EsInterno(p) && !pagina) break;
    p = pp;
  }
  return p;
}

// The named widgets of the window, in creation order, without the inner
// parts of composite controls.
QList<QWidget*> ControlesDe(QWidget& ventana) {
  QList<QWidget*> lista;
  const auto todos = ventana.findChildren<QWidget*>();
  for (QWidget* w : todos) {
    if (w->isWindow() || w->window() != &ventana) continue;
    if (w->objectName().isEmpty() || EsInterno(w)) continue;
    bool dentro = false;
    for (const QWidget* p = w->parentWidget(); p && p != &ventana; p = p->parentWidget()) {
      if (EsCompuesto(p)) {
        dentro = true;
        break;
      }
    }
    if (!dentro) lista << w;
  }
  return lista;
}

void Propiedad(QWidget* w, const char* nombre, const QVariant& valor) { w->setProperty(nombre, valor); }

// The one-line text a label or button shows and the width it has for it;
// nothing for controls whose text wraps, pictures and empty texts.
std::optional<std::pair<QString, int>> TextoEnUnaLinea(const QWidget* w) {
  if (w->width() <= 1) return std::nullopt;
  if (const auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->wordWrap() || !l->pixmap().isNull() || l->text().isEmpty() || l->text().contains(QLatin1Char('\n')) ||
        l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
      return std::nullopt;
    return std::pair{l->text(), l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent())};
  }
  if (const auto* b = qobject_cast<const QPushButton*>(w); b && !b->text().isEmpty())
    return std::pair{b->text(), b->width() - kRellenoFocoBoton};
  return std::nullopt;
}

// Whether a layout of the control's container places it: such a control
// takes the room its text asks for from the layout itself.
bool EnDisposicion(const QWidget* w) {
  const QWidget* p = w->parentWidget();
  if (!p || !p->layout()) return false;
  const std::function<bool(const QLayout*)> contiene = [&](const QLayout* l) {
    for (int i = 0; i < l->count(); ++i) {
      QLayoutItem* item = l->itemAt(i);
      if (item->widget() == w) return true;
      if (item->layout() && contiene(item->layout())) return true;
    }
    return false;
  };
  return contiene(p->layout());
}

// The width a one-line text needs in a font.
int AnchoTexto(const QFont& f, const QString& texto) { return QFontMetrics(f).size(Qt::TextShowMnemonic, texto).width(); }

// A control placed by hand (no layout) whose one-line text the new font
// would cut grows to its text where its container has the room on its
// row; only where it has not does the text give up size, half a point at a
// time and never more than one point below the window's size. A control in
// a layout is left to the layout, which sizes it to its text.
void AjustarAlTexto(QWidget* w, QFont& f, double tamanoVentana) {
  if (EnDisposicion(w)) return;
  const auto texto = TextoEnUnaLinea(w);
  if (!texto) return;
  const int falta = AnchoTexto(f, texto->first) - texto->second;
  if (falta <= 0) return;
  // The room up to the nearest visible sibling to the right on its row,
  // or the container's edge.
  const QWidget* p = w->parentWidget();
  if (p) {
    const QRect g = w->geometry();
    int limite = p->contentsRect().right() + 1;
    for (const QObject* o : p->children()) {
      const auto* h = qobject_cast<const QWidget*>(o);
      if (!h || h == w || h->isWindow() || !h->isVisibleTo(p)) continue;
      const QRect r = h->geometry();
      if (r.left() >= g.right() && r.top() < g.bottom() && r.bottom() > g.top()) limite = std::min(limite, r.left());
    }
    const int crece = std::min(falta, limite - g.right() - 1);
    if (crece > 0) w->resize(g.width() + crece, g.height());
  }
  const double minimo = std::max(1.0, tamanoVentana - 1);
  while (f.pointSizeF() - 0.5 >= minimo - 1e-9 && AnchoTexto(f, texto->first) > TextoEnUnaLinea(w)->second)
    f.setPointSizeF(f.pointSizeF() - 0.5);
}

void AplicarFuente(QWidget* w, const QString& cara, double tamano) {
  QFont f = w->font();
  if (f.family().compare(QLatin1String("Marlett"), Qt::CaseInsensitive) == 0) return;
  if (f.pointSizeF() > 12) return;
  f.setFamily(cara);
  if (tamano > 0) f.setPointSizeF(tamano);  // a size of 0 cannot be set: that step is skipped
  AjustarAlTexto(w, f, f.pointSizeF());
  w->setFont(f);
  // A button a layout sizes asks for its caption, the focus frame and air
  // on each side; the style's own padding may be less.
  if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty() && EnDisposicion(b))
    b->setMinimumWidth(std::max(b->minimumWidth(), AnchoTexto(f, b->text()) + kRellenoFocoBoton + 4));
}

// A flat button draws no frame of its own, so the keyboard focus would not
// show on it. This style draws one inside its edge, in the button's text
// colour, which the theming chose to stand out from its face in every
// palette.
class EstiloFoco final : public QProxyStyle {
 public:
  void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override {
    QProxyStyle::drawControl(e, o, p, w);
    if (e != CE_PushButton || !(o->state & State_HasFocus)) return;
    const auto* b = qstyleoption_cast<const QStyleOptionButton*>(o);
    if (!b || !(b->features & QStyleOptionButton::Flat)) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QPen(o->palette.color(QPalette::ButtonText), 1));
    p->setBrush(Qt::NoBrush);
    p->drawRect(o->rect.adjusted(kMargenFoco, kMargenFoco, -kMargenFoco - 1, -kMargenFoco - 1));
    p->restore();
  }
};

QStyle* EstiloFocoUnico() {
  static QPointer<EstiloFoco> estilo;
  if (!estilo) {
    estilo = new EstiloFoco;
    estilo->setParent(QCoreApplication::instance());
  }
  return estilo;
}

void AplicarColor(QWidget* w, const QString& tipo, const PaletaEstilo& p, bool planos) {
  const auto fondoSegunTab = [&](const QWidget* c) { return EstaEnSSTab(c) ? vbButtonFace : p.fondoFormulario; };
  if (Igual(tipo, "Label")) {
    const QString n = w->objectName();
    if (Igual(n, "LblDescAux") || Igual(n, "LblTotal") || Igual(n, "LblVuelto")) return;
    const bool opaco = w->autoFillBackground();
    if (LeerColor(w, QPalette::WindowText) != vbWhite) {
      PonerColor(w, QPalette::WindowText, p.texto);
      w->setAutoFillBackground(false);
    } else if (opaco) {
      PonerColor(w, QPalette::WindowText, EsColorOscuro(LeerColor(w, QPalette::Window)) ? vbWhite : vbBlack);
    } else {
      PonerColor(w, QPalette::Window, vbBlack);
      w->setAutoFillBackground(true);
      PonerColor(w, QPalette::WindowText, vbWhite);
    }
  } else if (Igual(tipo, "Frame")) {
    PonerColor(w, QPalette::Window, fondoSegunTab(w));
    w->setAutoFillBackground(true);
    PonerColor(w, QPalette::WindowText, p.textoMarco);
  } else if (Igual(tipo, "TextBox")) {
    if (LeerColor(w, QPalette::Base) != vbWhite) {
      PonerColor(w, QPalette::Base, p.fondoCampo);
      PonerColor(w, QPalette::Text, p.texto);
    }
    if (planos) {
      Propiedad(w, "BorderStyle", 1);
      Propiedad(w, "Appearance", 0);
      if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setFrame(true);
      } else if (auto* f = qobject_cast<QFrame*>(w)) {
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(QFrame::Plain);
        f->setLineWidth(1);
      }
    }
  } else if (Igual(tipo, "ComboBox")) {
    PonerColor(w, QPalette::Base, p.fondoCampo);
    PonerColor(w, QPalette::Button, p.fondoCampo);
    PonerColor(w, QPalette::Text, p.texto);
    PonerColor(w, QPalette::ButtonText, p.texto);
    if (planos) Propiedad(w, "Appearance", 0);
  } else if (Igual(tipo, "ListBox") || Igual(tipo, "ListView")) {
    PonerColor(w, QPalette::Base, p.fondoCampo);
    PonerColor(w, QPalette::Text, p.texto);
  } else if (Igual(tipo, "CheckBox") || Igual(tipo, "OptionButton")) {
    // The back colour matches the container's; the style paints the
    // container, so the box is not filled on its own (no patch over a
    // group box's or tab page's shading).
    PonerColor(w, QPalette::Window, fondoSegunTab(w));
    PonerColor(w, QPalette::WindowText, p.texto);
  } else if (Igual(tipo, "CommandButton")) {
    auto* b = qobject_cast<QPushButton*>(w);
    if (planos) {
      Propiedad(w, "Style", 1);
      Propiedad(w, "Appearance", 0);
      if (b) {
        b->setFlat(true);
        b->setStyle(EstiloFocoUnico());
      }
      w->setAutoFillBackground(true);
      qint32 fondo = p.caraBoton;
      switch (b ? RolBoton(b) : 0) {
        case 1: fondo = MezclarColor(p.caraBoton, kTinteAceptar, kFactorTinte); break;
        case 2: fondo = MezclarColor(p.caraBoton, kTinteCancelar, kFactorTinte); break;
        default: break;
      }
      PonerColor(w, QPalette::Button, fondo);
      PonerColor(w, QPalette::ButtonText, EsColorOscuro(LeerColor(w, QPalette::Button)) ? vbWhite : vbBlack);
    } else {
      PonerColor(w, QPalette::ButtonText, p.textoBoton);
    }
  } else if (Igual(tipo, "SSTab")) {
    PonerColor(w, QPalette::Window, vbButtonFace);
    PonerColor(w, QPalette::WindowText, p.texto);
  } else if (Igual(tipo, "MSFlexGrid")) {
    PonerColor(w, QPalette::Base, p.fondoCampo);
    PonerColor(w, QPalette::Text, p.texto);
    Propiedad(w, "BackColorFixed", p.fondoCabecera);
    Propiedad(w, "ForeColorFixed", p.texto);
    Propiedad(w, "GridColor", p.lineasGrilla);
    Propiedad(w, "GridColorFixed", p.lineasCabecera);
    if (auto* t = qobject_cast<QTableView*>(w)) {
      for (QHeaderView* h : {t->horizontalHeader(), t->verticalHeader()}) {
        PonerColor(h, QPalette::Button, p.fondoCabecera);
        PonerColor(h, QPalette::Window, p.fondoCabecera);
        PonerColor(h, QPalette::ButtonText, p.texto);
        PonerColor(h, QPalette::Mid, p.lineasCabecera);
      }
      t->setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(ColorQt(p.lineasGrilla).name()));
    }
  }
}

}  // namespace

PaletaEstilo PaletaParaEstilo(short estilo, const QString& nombreVentana) {
  // form back, field back, header back, text, frame text, button face,
  // button text, grid lines, header grid lines
  static const std::array<PaletaEstilo, 6> kPaletas{{
      {ColorRGB(239, 245, 250), ColorRGB(255, 255, 255), ColorRGB(214, 228, 240), ColorRGB(34, 48, 62),
       ColorRGB(78, 94, 110), ColorRGB(216, 229, 242), ColorRGB(28, 44, 60), ColorRGB(210, 222, 234),
       ColorRGB(184, 202, 218)},
      {ColorRGB(205, 208, 211), ColorRGB(242, 243, 244), ColorRGB(184, 188, 192), ColorRGB(0, 0, 0), ColorRGB(20, 20, 20),
       ColorRGB(218, 220, 222), ColorRGB(0, 0, 0), ColorRGB(198, 202, 206), ColorRGB(170, 176, 182)},
      {ColorRGB(242, 241, 225), ColorRGB(255, 255, 244), ColorRGB(220, 218, 200), ColorRGB(58, 56, 46), ColorRGB(95, 92, 76),
       ColorRGB(224, 221, 205), ColorRGB(54, 52, 42), ColorRGB(212, 208, 188), ColorRGB(188, 184, 164)},
      {ColorRGB(238, 238, 244), ColorRGB(255, 255, 255), ColorRGB(222, 222, 232), ColorRGB(48, 48, 62),
       ColorRGB(86, 86, 104), ColorRGB(220, 220, 232), ColorRGB(42, 42, 56), ColorRGB(210, 210, 222),
       ColorRGB(188, 188, 206)},
      {ColorRGB(235, 236, 238), ColorRGB(255, 255, 255), ColorRGB(218, 220, 222), ColorRGB(42, 44, 46), ColorRGB(88, 90, 92),
       ColorRGB(218, 221, 224), ColorRGB(36, 38, 40), ColorRGB(210, 212, 214), ColorRGB(188, 192, 196)},
      {ColorRGB(244, 245, 247), ColorRGB(255, 255, 255), ColorRGB(232, 235, 239), ColorRGB(38, 42, 46), ColorRGB(86, 90, 96),
       ColorRGB(224, 229, 234), ColorRGB(34, 38, 42), ColorRGB(214, 219, 224), ColorRGB(190, 198, 206)},
  }};
  PaletaEstilo p = kPaletas[(estilo >= 0 && estilo <= 4) ? estilo : 5];
  if (estilo == 1 && Igual(nombreVentana, "FRMMDI")) p.fondoFormulario = ColorRGB(38, 40, 42);
  return p;
}

void RegistrarSustitutosFuentes() {
  static bool hecho = false;
  if (hecho || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  hecho = true;
  // Debian's fonts-wine keeps its faces outside fontconfig's folders: Tahoma
  // (the same metrics as the face the windows were drawn with) and Marlett.
  // Its bold Tahoma is drawn with the strokes of the regular face (bold
  // captions read as regular), so bold Tahoma is the regular face
  // emboldened instead.
  for (const char* archivo : {"tahoma.ttf", "marlett.ttf"}) {
    const QString ruta = QStringLiteral("/usr/share/wine/fonts/") + QLatin1String(archivo);
    if (QFileInfo::exists(ruta)) QFontDatabase::addApplicationFont(ruta);
  }
  const QStringList familias = QFontDatabase::families();
  const auto hay = [&familias](const char* f) { return familias.contains(QLatin1String(f), Qt::CaseInsensitive); };
  // Faces with the widths of the suite's fonts, so texts fit the places the
  // windows give them; DejaVu Sans (wider) only when none is installed.
  const auto sustituir = [&](const char* cara, std::initializer_list<const char*> opciones) {
    QStringList lista;
    for (const char* o : opciones)
      if (hay(o)) lista << QLatin1String(o);
    lista << QStringLiteral("DejaVu Sans");
    QFont::removeSubstitutions(QLatin1String(cara));
    QFont::insertSubstitutions(QLatin1String(cara), lista);
  };
  for (const char* cara : {"MS Sans Serif", "Microsoft Sans Serif", "Arial", "Verdana"})
    sustituir(cara, {"Liberation Sans", "Arimo"});
  sustituir("Calibri", {"Carlito", "Liberation Sans"});
  sustituir("Tahoma", {"Liberation Sans"});
  // Not Tahoma: its widths match, but fonts-wine's Tahoma gives a line
  // height smaller than its letters (at 9 points the descenders of g, p and
  // y fall below the line and are cut in every label a layout sizes to it).
  sustituir("Segoe UI", {"Liberation Sans", "Arimo"});
}

QString NombreTipoControl(const QWidget* c) {
  if (!c) return {};
  const QVariant declarado = c->property("TipoControl");
  if (declarado.isValid() && !declarado.toString().isEmpty()) return declarado.toString();
  if (c->inherits("UtilDockBar")) return QStringLiteral("UtilDockBar");
  if (c->inherits("UtilDock")) return QStringLiteral("UtilDock");
  if (qobject_cast<const QPushButton*>(c)) return QStringLiteral("CommandButton");
  if (qobject_cast<const QLabel*>(c)) return QStringLiteral("Label");
  if (qobject_cast<const QLineEdit*>(c) || qobject_cast<const QTextEdit*>(c) || qobject_cast<const QPlainTextEdit*>(c)) {
    return QStringLiteral("TextBox");
  }
  if (qobject_cast<const QGroupBox*>(c)) return QStringLiteral("Frame");
  if (qobject_cast<const QCheckBox*>(c)) return QStringLiteral("CheckBox");
  if (qobject_cast<const QRadioButton*>(c)) return QStringLiteral("OptionButton");
  if (qobject_cast<const QComboBox*>(c)) return QStringLiteral("ComboBox");
  if (qobject_cast<const QTreeView*>(c)) return QStringLiteral("ListView");
  if (qobject_cast<const QTableView*>(c)) return QStringLiteral("MSFlexGrid");
  if (qobject_cast<const QListView*>(c)) return QStringLiteral("ListBox");
  if (qobject_cast<const QTabWidget*>(c)) return QStringLiteral("SSTab");
  if (c->metaObject() == &QFrame::staticMetaObject) {
    const auto forma = static_cast<const QFrame*>(c)->frameShape();
    if (forma == QFrame::HLine || forma == QFrame::VLine) return QStringLiteral("Line");
    return QStringLiteral("Frame");
  }
  QString clase = QString::fromLatin1(c->metaObject()->className());
  const int dos = clase.lastIndexOf(QLatin1String("::"));
  return dos >= 0 ? clase.mid(dos + 2) : clase;
}

qint32 LeerColor(const QWidget* control, int rolPaleta) {
  const auto rol = static_cast<QPalette::ColorRole>(rolPaleta);
  for (const QWidget* w = control; w; w = w->parentWidget()) {
    if (w->palette().isBrushSet(QPalette::Active, rol)) {
      return ColorVB(control->palette().color(QPalette::Active, rol));
    }
    if (w->isWindow()) break;
  }
  switch (rol) {
    case QPalette::Base: return vbWindowBackground;
    case QPalette::Text: return vbWindowText;
    case QPalette::ButtonText:
    case QPalette::WindowText: return vbButtonText;
    default: return vbButtonFace;
  }
}

void PonerColor(QWidget* control, int rolPaleta, qint32 color) {
  const auto rol = static_cast<QPalette::ColorRole>(rolPaleta);
  QPalette p = control->palette();
  const QColor c = ColorQt(color);
  const bool deTexto = rol == QPalette::WindowText || rol == QPalette::Text || rol == QPalette::ButtonText;
  if (deTexto) {
    p.setColor(QPalette::Active, rol, c);
    p.setColor(QPalette::Inactive, rol, c);
  } else {
    p.setColor(rol, c);
  }
  control->setPalette(p);
}

bool EstaEnSSTab(const QWidget* control) {
  if (!control) return false;
  const QWidget* w = control;
  for (int i = 0; i < 15; ++i) {
    const QWidget* c = Contenedor(w);
    if (!c || c->isWindow()) return false;
    if (Igual(NombreTipoControl(c), "SSTab")) return true;
    w = c;
  }
  return false;
}

short RolBoton(const QPushButton* boton) {
  if (!boton) return 0;
  if (boton->property("Cancel").toBool()) return 2;
  if (boton->isDefault()) return 1;
  const QString t = boton->text().toUpper();
  for (const char* p : {"ACEPTAR", "CARGAR", "GUARDAR", "GRABAR", "CONFIRMAR", "CONECTAR"}) {
    if (t.contains(QLatin1String(p), Qt::CaseInsensitive)) return 1;
  }
  for (const char* p : {"CANCELAR", "BORRAR", "ELIMINAR", "SALIR", "CERRAR"}) {
    if (t.contains(QLatin1String(p), Qt::CaseInsensitive)) return 2;
  }
  return 0;
}

qint32 MezclarColor(qint32 base, qint32 tinte, float factor) {
  const double f = factor;
  const auto canal = [f](int b, int t) { return static_cast<int>(std::nearbyint(f * (t - b) + b)); };
  return ColorRGB(canal(Rojo(base), Rojo(tinte)), canal(Verde(base), Verde(tinte)), canal(Azul(base), Azul(tinte)));
}

bool EsColorOscuro(qint32 color) {
  const qint32 c = ColorEfectivo(color);
  const float luminancia = 0.299f * Rojo(c) + 0.587f * Verde(c) + 0.114f * Azul(c);
  return luminancia < 140.0f;
}

short TemaBarra(short estilo) {
  switch (estilo) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return 2;
  }
}

void MostrarEstadoInicio(const QString& texto, bool ceder) {
  QString t = texto.trimmed();
  if (t.isEmpty()) t = QStringLiteral("...");
  const auto ventanas = QApplication::topLevelWidgets();
  for (QWidget* v : ventanas) {
    const QString nombre = v->objectName().toLower();
    if (nombre == QLatin1String("frmsplash")) {
      v->setWindowTitle(QStringLiteral("KEST GESTION - ") + t);
      if (auto* l = v->findChild<QLabel*>(QStringLiteral("lblVersion"))) {
        l->setText(t);
        l->setVisible(true);
        l->repaint();
      }
      v->repaint();
    } else if (nombre == QLatin1String("frmmdi")) {
      if (auto* l = v->findChild<QLabel*>(QStringLiteral("LblDescBotonera"))) {
        l->setText(t);
        l->repaint();
      }
    }
  }
  if (ceder) QCoreApplication::processEvents();
}

QFont FuenteFormulario() {
  RegistrarSustitutosFuentes();
  QFont f = QApplication::font();
  f.setFamily(LeerIniEstilo(QStringLiteral("Font"), kFuenteDefecto).trimmed());
  const double tamano = TamanoInicial(LeerIniEstilo(QStringLiteral("FontSize"), QStringLiteral("9")).trimmed());
  if (tamano > 0 && tamano <= 12) f.setPointSizeF(tamano);
  return f;
}

void AplicarEstiloFormulario(QWidget& ventana, bool botonesPlanos, short estiloForzado) {
  RegistrarSustitutosFuentes();

  const QString cara = LeerIniEstilo(QStringLiteral("Font"), kFuenteDefecto).trimmed();
  const QString tamanoTexto = LeerIniEstilo(QStringLiteral("FontSize"), QStringLiteral("9")).trimmed();
  {
    // A value beyond the 16-bit range fails this step; the style stays.
    const double estilo = std::nearbyint(ValorInicial(LeerIniEstilo(QStringLiteral("Styles"), QStringLiteral("4"))));
    if (estilo >= -32768 && estilo <= 32767) gEstilo = static_cast<short>(estilo);
  }
  if (estiloForzado >= 0) gEstilo = estiloForzado;

  const short temaBarra = TemaBarra(gEstilo);
  const QString nombre = ventana.objectName();
  const PaletaEstilo paleta = PaletaParaEstilo(gEstilo, nombre);

  MostrarEstadoInicio(QStringLiteral("Aplicando estilo liviano..."), true);

  PonerColor(&ventana, QPalette::Window, paleta.fondoFormulario);

  const auto controles = ControlesDe(ventana);
  const double tamano = TamanoInicial(tamanoTexto);
  if (!Igual(nombre, "FRMMDI")) {
    for (QWidget* c : controles) {
      const QString tipo = NombreTipoControl(c);
      for (const char* t : {"CommandButton", "Label", "TextBox", "CheckBox", "OptionButton", "ComboBox", "ListBox", "SSTab",
                            "ListView", "MSFlexGrid", "Frame"}) {
        if (Igual(tipo, t)) {
          AplicarFuente(c, cara, tamano);
          break;
        }
      }
      AplicarColor(c, tipo, paleta, botonesPlanos);
    }
  }

  // A window that a layout arranges grows to what the themed font needs
  // (its wrapped texts included) instead of squeezing its controls.
  if (QLayout* l = ventana.layout(); l && !ventana.isVisible()) {
    l->invalidate();
    l->activate();
    const QSize minimo = l->totalMinimumSize();
    const int ancho = std::max(ventana.width(), minimo.width());
    const int alto = std::max(minimo.height(), l->hasHeightForWidth() ? l->totalHeightForWidth(ancho) : 0);
    if (ancho > ventana.width() || alto > ventana.height()) ventana.resize(ancho, std::max(ventana.height(), alto));
  }

  for (QWidget* c : ventana.findChildren<QWidget*>()) {
    const QString tipo = NombreTipoControl(c);
    if (!Igual(tipo, "UtilDockBar") && !Igual(tipo, "UtilDock")) continue;
    c->setProperty("Theme", QVariant::fromValue<short>(temaBarra));
    QMetaObject::invokeMethod(c, "ApplyColorStyle", Qt::DirectConnection, Q_ARG(short, temaBarra));
  }
}

}  // namespace session
