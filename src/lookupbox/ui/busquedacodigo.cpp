/*
 * Draws the lookup box and turns typing, keys and clicks into calls on the NucleoBusqueda it
 * holds, which runs the searches and inserts. Data flows through the text box: a change of its
 * text, typed or set by code, reaches CambioTexto, which copies it into the core and calls
 * Busqueda to refill the list or, in date mode, move the calendar. The ways to confirm meet in
 * ObtieneCodigo, which stores the code and then raises CodigoElegido. The text box's "Tag"
 * property, set by BusquedaDisponible, decides between list and calendar, so a host names its
 * table before the user types.
 */
#include "lookupbox/ui/busquedacodigo.h"

#include "lookupbox/alta.h"
#include "lookupbox/busqueda.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "ui_busquedacodigo.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace lookupbox {

namespace vb = plat::vb;

namespace {

// The key travels as item data, so ObtieneCodigo takes it from there and need not cut it out of
// the shown text.
constexpr int kRolClave = Qt::UserRole;
constexpr int kRolDescripcion = Qt::UserRole + 1;
// This property of the text box holds the table name the caller gave. Distribuir tests it against
// "Fecha" and ObtieneCodigo against "FECHA", so date mode depends on a comparison that ignores
// case.
const char* const kTag = "Tag";

// The font scale is applied before rounding, so a size is rounded once. Where a pixel is 15 twips,
// 285 gives 19 and, at a scale of 1.25, 24 (23.75 rounded).
int Px(int twips, double escala = 1.0) { return int(std::lround(vb::twipsToPixels(twips) * escala)); }

QColor ColorDe(ColorDia c) {
  switch (c) {
    case ColorDia::Azul: return QColor(0, 0, 255);
    case ColorDia::Rojo: return QColor(255, 0, 0);
    case ColorDia::Negro: break;
  }
  return QColor(0, 0, 0);
}

// The three small pictures: a green tick, a blue plus and a red cross.
QIcon Imagen(char cual) {
  QPixmap pm(32, 32);
  // A new pixmap has undefined contents, so it is cleared before the strokes are drawn.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (cual) {
    case 'v':
      p.setPen(QPen(QColor(0, 150, 0), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygon({QPoint(5, 17), QPoint(13, 25), QPoint(27, 7)}));
      break;
    case '+':
      p.setPen(QPen(QColor(0, 90, 200), 6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(16, 5, 16, 27);
      p.drawLine(5, 16, 27, 16);
      break;
    default:
      p.setPen(QPen(QColor(200, 0, 0), 6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(7, 7, 25, 25);
      p.drawLine(25, 7, 7, 25);
      break;
  }
  return QIcon(pm);
}

// Weekday initials, Sunday first, with the index each label carries.
struct Inicial {
  int indice;
  const char* texto;
};
// The array order is the column on screen and the index is the label's name and its place in
// etiquetas_: Sunday stands in column 0 but is LblDesc_6.
const Inicial kIniciales[] = {{6, "D"}, {0, "L"}, {1, "Ma"}, {2, "Mi"}, {3, "J"}, {4, "V"}, {5, "S"}};

}  // namespace

// The order matters: setupUi makes the form's children, CrearCalendario makes the year list, day
// buttons and weekday labels, and the connections and Distribuir then use those pointers.
BusquedaCodigo::BusquedaCodigo(QWidget* parent) : QWidget(parent), ui_(new Ui::BusquedaCodigo) {
  ui_->setupUi(this);
  ui_->Calendar->hide();
  ui_->IMGOK->setIcon(Imagen('v'));
  ui_->imgMas->setIcon(Imagen('+'));
  ui_->ImgX->setIcon(Imagen('x'));
  // Clicking an image must not take the focus away from the text box or the list.
  for (QToolButton* b : {ui_->IMGOK, ui_->imgMas, ui_->ImgX}) b->setFocusPolicy(Qt::NoFocus);
  QFont fuente(QStringLiteral("Arial Rounded MT Bold"));
  // pointSizeF is -1 for a font sized in pixels, so the lower limit also keeps the size valid.
  fuente.setPointSizeF(std::max(8.25, font().pointSizeF()));
  ui_->TxtBusqueda->setFont(fuente);
  CrearCalendario();

  // textChanged also fires when code sets a different text, so PonerTexto leads to a search just
  // as typing does.
  connect(ui_->TxtBusqueda, &QLineEdit::textChanged, this, [this] { CambioTexto(); });
  // An emptied list reports row -1, which is not a choice.
  connect(ui_->LstBusqueda, &QListWidget::currentRowChanged, this, [this](int fila) {
    if (fila >= 0) ClickLista();
  });
  // Clicking the row that is already current raises no row change, hence this second connection.
  // When both fire, the second finds the text already equal and ClickLista returns.
  connect(ui_->LstBusqueda, &QListWidget::itemClicked, this, [this] { ClickLista(); });
  connect(ui_->LstBusqueda, &QListWidget::itemDoubleClicked, this, [this] { ObtieneCodigo(false); });
  connect(ui_->IMGOK, &QToolButton::clicked, this, [this] { Confirmar(); });
  connect(ui_->ImgX, &QToolButton::clicked, this, [this] {
    PonerTexto(QString());
    ObtieneCodigo(true);
  });
  connect(ui_->imgMas, &QToolButton::clicked, this, [this] { CrearAlta(); });
  // activated is raised by the user's choice and not by setCurrentText, so CargarCalendario can
  // set both lists without rebuilding the grid through here.
  connect(ui_->CmbMes, &QComboBox::activated, this, [this] { CambioMesAnio(); });
  connect(cmbAnio_, &QComboBox::activated, this, [this] { CambioMesAnio(); });
  for (QWidget* w : {static_cast<QWidget*>(ui_->TxtBusqueda), static_cast<QWidget*>(ui_->LstBusqueda)})
    w->installEventFilter(this);
  AplicarAspecto();
  Distribuir();
}

// Defined here because the header merely declares Ui::BusquedaCodigo, and unique_ptr needs the
// complete type to delete it.
BusquedaCodigo::~BusquedaCodigo() = default;

// Builds the calendar's year list, day buttons and weekday labels once. They are children of the
// frame, which deletes them, so the pointers kept here do not own anything.
void BusquedaCodigo::CrearCalendario() {
  QFrame* marco = ui_->Calendar;
  cmbAnio_ = new QComboBox(marco);
  cmbAnio_->setObjectName(QStringLiteral("CmbAño"));
  for (QComboBox* c : {ui_->CmbMes, cmbAnio_}) c->setEditText(QStringLiteral(" "));
  grupoDias_ = new QButtonGroup(this);
  grupoDias_->setExclusive(true);
  for (int i = 0; i < kBotonesDia; ++i) {
    // "." is the caption Seleccionar takes for a cell without a day. The buttons stay disabled
    // until ArmarAlmanaque gives them a month.
    auto* b = new QPushButton(QStringLiteral("."), marco);
    b->setObjectName(QStringLiteral("OptDia_%1").arg(i));
    b->setCheckable(true);
    b->setEnabled(false);
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(std::max(8.25, font().pointSizeF()));
    f.setBold(true);
    b->setFont(f);
    grupoDias_->addButton(b, i);
    b->installEventFilter(this);
    connect(b, &QPushButton::clicked, this, [this, i] { ClickDia(i); });
    dias_[size_t(i)] = b;
  }
  for (const Inicial& ini : kIniciales) {
    auto* l = new QLabel(QString::fromLatin1(ini.texto), marco);
    l->setObjectName(QStringLiteral("LblDesc_%1").arg(ini.indice));
    l->setAlignment(Qt::AlignCenter);
    etiquetas_[size_t(ini.indice)] = l;
  }
  almanaque_ = Almanaque{};
  colores_.fill(ColorDia::Negro);
}

void BusquedaCodigo::AplicarAspecto() {
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  // A child widget does not paint its Window colour unless this is on.
  setAutoFillBackground(true);
  QPalette t = ui_->TxtBusqueda->palette();
  t.setColor(QPalette::Base, Qt::white);
  t.setColor(QPalette::Text, Qt::black);
  ui_->TxtBusqueda->setPalette(t);
  ui_->TxtBusqueda->setFrame(false);
  QPalette c = ui_->Calendar->palette();
  c.setColor(QPalette::Window, Qt::white);
  ui_->Calendar->setPalette(c);
}

// Asks whether the calendar was hidden explicitly. isVisible would also be false while the box
// itself is not yet on screen, and date mode would then be missed during set-up.
bool BusquedaCodigo::CalendarioVisible() const { return !ui_->Calendar->isHidden(); }

// The layout: the design's twips, grown with the font so bigger text fits.
void BusquedaCodigo::Distribuir() {
  // The resize further down can deliver a resize event that calls this method again; the flag ends
  // that inner call.
  if (distribuyendo_) return;
  distribuyendo_ = true;
  AplicarAspecto();
  const QFontMetrics fm(font());
  // A font 20 pixels high gives 20 / 16 = 1.25; smaller fonts keep the design size.
  const double escala = std::max(1.0, fm.height() / 16.0);
  QLineEdit* txt = ui_->TxtBusqueda;
  const int altoTexto = std::max(Px(285), QFontMetrics(txt->font()).height() + 4);
  const int lado = std::max(Px(200), altoTexto - 4);

  // The calendar: month and year lists, weekday initials, six rows of days.
  QFrame* marco = ui_->Calendar;
  const int margen = Px(120, escala);
  const int altoLista = std::max(Px(315), ui_->CmbMes->sizeHint().height());
  // The lists are as wide as their longest entry needs, arrow included, and
  // the grid at least as wide as both lists side by side.
  const int flecha = altoLista + 8;
  const int anchoMes = std::max(Px(1335, escala), fm.horizontalAdvance(QStringLiteral("Septiembre")) + flecha);
  const int anchoAnio = std::max(Px(975, escala), fm.horizontalAdvance(QStringLiteral("0000")) + flecha);
  // Adding 6 before dividing by 7 rounds the column up, so seven columns never fall short of the
  // two lists and the gap between them. For lists of 100 and 70 with a margin of 8, 184 / 7 gives
  // 26, and 7 * 26 = 182 covers the 178 needed.
  const int boton = std::max(Px(360, escala), (anchoMes + anchoAnio + margen + 6) / 7);
  ui_->CmbMes->setGeometry(margen, Px(120, escala), anchoMes, altoLista);
  // The year list ends flush with the right edge of the day grid.
  cmbAnio_->setGeometry(margen + boton * 7 - anchoAnio, Px(120, escala), anchoAnio, altoLista);
  const int topEtiquetas = Px(120, escala) + altoLista + Px(120, escala);
  const int altoEtiqueta = fm.height() + 2;
  for (int columna = 0; columna < 7; ++columna) {
    QLabel* l = etiquetas_[size_t(kIniciales[columna].indice)];
    l->setGeometry(margen + boton * columna, topEtiquetas, boton, altoEtiqueta);
  }
  const int topDias = topEtiquetas + altoEtiqueta + 2;
  // Cells run left to right, then down: button 9 lands in column 2 of the second row.
  for (int i = 0; i < kBotonesDia; ++i)
    dias_[size_t(i)]->setGeometry(margen + boton * (i % 7), topDias + boton * (i / 7), boton, boton);
  marco->resize(margen * 2 + boton * 7, topDias + boton * 6 + margen);

  // The mode comes from the tag, not from what is showing, so each layout puts the calendar or the
  // list in place again.
  const bool fecha = vb::textEquals(txt->property(kTag).toString(), u"Fecha");
  if (fecha) {
    marco->move(0, altoTexto);
    marco->show();
    ui_->LstBusqueda->hide();
    resize(marco->width(), altoTexto + marco->height());
  } else {
    marco->hide();
    ui_->LstBusqueda->show();
  }
  // Read after the resize above, so in date mode the text box and images fit the calendar's width.
  const int ancho = width();
  txt->setGeometry(0, 0, std::max(10, ancho - 3 * lado - Px(100) - 20), altoTexto);
  int x = txt->x() + txt->width() + 1;
  // Hidden images take their place too, so nothing shifts when the "+" appears or goes.
  for (QToolButton* b : {ui_->IMGOK, ui_->imgMas, ui_->ImgX}) {
    b->setGeometry(x, (altoTexto - lado) / 2, lado, lado);
    b->setIconSize(QSize(lado - 2, lado - 2));
    x += lado + 1;
  }
  ui_->LstBusqueda->setGeometry(1, altoTexto + 1, std::max(10, ancho - 3), std::max(10, height() - altoTexto - 2));
  distribuyendo_ = false;
}

void BusquedaCodigo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Distribuir();
}

// A different text raises textChanged before this returns, so CambioTexto and Busqueda have
// already run when the caller goes on. An equal text raises nothing.
void BusquedaCodigo::PonerTexto(const QString& texto) { ui_->TxtBusqueda->setText(texto); }

// ------------------------------------------------------------- connection

void BusquedaCodigo::AbrirConexion() { n_.AbrirConexion(); }
QString BusquedaCodigo::sp_Cfg(const QString& Campo, QString* ValorAux) { return n_.sp_Cfg(Campo, ValorAux); }
int BusquedaCodigo::TratamientoErrores(const plat::VbError& CodErr, std::optional<int> Botones,
                                       const std::optional<QString>& Rutina) {
  return n_.TratamientoErrores(CodErr, Botones, Rutina);
}
QString BusquedaCodigo::FieldVal(const QVariant& recFieldVal) const { return NucleoBusqueda::FieldVal(recFieldVal); }
QString BusquedaCodigo::FmtLeerCodigo(const QString& codigo, std::optional<int> Largo) const {
  // Without the namespace the name would find this same method and call itself.
  return lookupbox::FmtLeerCodigo(codigo, Largo);
}

// ------------------------------------------------------------- table set-up

bool BusquedaCodigo::AltaDisponible() { return n_.AltaDisponible(); }

// Returns whether the lookup can be used for the table. The tag takes the caller's name before
// PrepararTabla may rewrite TB, and it is set even when DeshabilitarBCTodos ends the call at once.
bool BusquedaCodigo::BusquedaDisponible(QString& TB) {
  ui_->TxtBusqueda->setProperty(kTag, TB);
  if (n_.DeshabilitarBCTodos) return false;
  // Hidden before any text is set: a calendar left from an earlier table would send the PonerTexto
  // below into date handling instead of a list search.
  ui_->Calendar->hide();
  const PreparacionTabla p = n_.PrepararTabla(TB);
  TB = p.tb;
  if (p.detenida) {
    ui_->imgMas->hide();
    Distribuir();
    return false;
  }
  if (p.fecha) CargarCalendario();
  ui_->imgMas->setVisible(p.mostrarMas);
  ui_->TxtBusqueda->setMaxLength(50);
  // A search text the host left in Buscar goes into the box, and that change of text is what
  // starts the first search.
  if (!n_.Tabla.isEmpty() && !n_.Buscar.isEmpty()) PonerTexto(vb::trim(n_.Buscar));
  Distribuir();
  return p.disponible;
}

// ------------------------------------------------------------- search

void BusquedaCodigo::CambioTexto() {
  n_.Buscar = ui_->TxtBusqueda->text();
  // The core's search empties Buscar, so the unconfirmed text is kept in its own variable.
  n_.CodigoNoConfirmado = n_.Buscar;
  Busqueda();
}

void BusquedaCodigo::Busqueda() {
  QLineEdit* txt = ui_->TxtBusqueda;
  // Date mode never fills the list: the text goes to the core and the calendar follows it. A blank
  // box leaves Buscar as it stands.
  if (CalendarioVisible()) {
    const QString t = vb::trim(txt->text());
    if (!t.isEmpty()) n_.TextoIngresado = n_.Buscar = t;
    else n_.TextoIngresado = n_.Buscar;
    CargarCalendario();
    txt->setFocus();
    return;
  }
  // Set by ClickLista for a single change: the text came from the list, and searching it would
  // replace the rows the user is choosing from.
  if (omitirBusqueda_) {
    omitirBusqueda_ = false;
    return;
  }
  QListWidget* lista = ui_->LstBusqueda;
  // Clearing and refilling must not reach ClickLista through the row signals, which could
  // overwrite what the user is typing.
  const QSignalBlocker bloqueo(lista);
  lista->clear();
  // Taken from the box before the search, because the core empties Buscar while running it.
  n_.TextoIngresado = txt->text();
  for (const ItemBusqueda& item : n_.Busqueda()) {
    lista->show();
    auto* it = new QListWidgetItem(item.texto, lista);
    it->setData(kRolClave, item.clave);
    it->setData(kRolDescripcion, item.descripcion);
  }
}

void BusquedaCodigo::ClickLista() {
  QListWidgetItem* it = ui_->LstBusqueda->currentItem();
  if (!it) return;
  const QString descripcion = DescripcionDeItem(it->text());
  // Only a change of the text starts a search: an equal text must not leave
  // the next typed change unsearched.
  if (descripcion == ui_->TxtBusqueda->text()) return;
  // Set before the text, since the search it must stop runs inside PonerTexto.
  omitirBusqueda_ = true;
  PonerTexto(descripcion);
}

// ------------------------------------------------------------- confirmation

void BusquedaCodigo::ObtieneCodigo(bool DesdeTxt) {
  // A date field confirms a date that exists or nothing at all: any other
  // text is cleared and not confirmed.
  const bool fecha = vb::textEquals(ui_->TxtBusqueda->property(kTag).toString(), u"FECHA");
  // A blank text passes this test, which is how Esc and the cross confirm an empty date.
  if (fecha && (DesdeTxt || CalendarioVisible()) && !vb::trim(ui_->TxtBusqueda->text()).isEmpty() &&
      !EsFechaEntera(ui_->TxtBusqueda->text())) {
    PonerTexto(QString());
    return;
  }
  // With DesdeTxt the typed text itself is the code. Without it, the calendar also gives the box's
  // text, while the list gives the key of its current row.
  if (DesdeTxt) {
    n_.codigo = vb::trim(ui_->TxtBusqueda->text());
  } else if (CalendarioVisible()) {
    n_.codigo = vb::trim(ui_->TxtBusqueda->text());
    ui_->Calendar->hide();
  } else {
    // With no current item the confirmation is an empty code, raised like
    // any other.
    QListWidgetItem* it = ui_->LstBusqueda->currentItem();
    n_.codigo = ClaveConfirmada(it ? it->data(kRolClave).toString() : QString()).value_or(QString());
  }
  // Raised last, because a host reads `codigo` from its handler.
  emit CodigoElegido();
}

void BusquedaCodigo::Confirmar() {
  // A chosen row wins over the typed text; with none, the tick image acts like Enter.
  QListWidgetItem* it = ui_->LstBusqueda->currentItem();
  if (it && !vb::trim(it->text()).isEmpty()) ObtieneCodigo(false);
  else TeclaEnter();
}

void BusquedaCodigo::TeclaEnter() {
  // The "+" image stands for the right to create: once hidden, DecidirEnter is told that creation
  // is not on offer.
  const AccionEnter accion = DecidirEnter(!ui_->imgMas->isHidden(), ui_->LstBusqueda->count(), ui_->TxtBusqueda->text());
  if (accion == AccionEnter::Confirmar) {
    ObtieneCodigo(true);
    return;
  }
  const int r = plat::MsgBox(PreguntaAlta(n_.Tabla), plat::vbYesNo | plat::vbDefaultButton1,
                             QStringLiteral("Aviso al operador"));
  // Declining the creation still confirms, with the typed text as the code.
  if (r == plat::vbYes) CrearAlta();
  else ObtieneCodigo(true);
}

void BusquedaCodigo::CrearAlta() {
  const ResultadoAlta r = n_.CrearRegistro(ui_->TxtBusqueda->text());
  // The permission is read again at creation, so it may be refused after the image was shown; the
  // image then goes and the text stays for the user.
  if (r.estado == EstadoAlta::SinPermiso) ui_->imgMas->hide();
  if (r.estado != EstadoAlta::Creada) return;
  // The new code replaces the description in the box, because ObtieneCodigo(true) reads it from
  // there and trims its padding.
  PonerTexto(r.codigo);
  ObtieneCodigo(true);
}

void BusquedaCodigo::LimpiarYConfirmar() {
  PonerTexto(QString());
  // Cleared here as well, because an already empty box raises no change and Buscar would keep its
  // old value.
  n_.Buscar.clear();
  ObtieneCodigo(true);
}

void BusquedaCodigo::keyPressEvent(QKeyEvent* event) {
  // Serves Esc from children without the event filter, such as the month and year lists, and from
  // the box itself. Filtered children consume the key first, so it confirms once.
  if (event->key() == Qt::Key_Escape) {
    LimpiarYConfirmar();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Returning true keeps the event from the child. KeyPress branches that act on a key do so, while
// the focus and key release branches fall through to normal handling.
bool BusquedaCodigo::eventFilter(QObject* watched, QEvent* event) {
  QLineEdit* txt = ui_->TxtBusqueda;
  QListWidget* lista = ui_->LstBusqueda;
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (k->key() == Qt::Key_Escape) {
      // One confirmation per Esc, wherever the focus is.
      LimpiarYConfirmar();
      return true;
    }
    if (watched == txt) {
      if (enter) {
        TeclaEnter();
        return true;
      }
      if (k->key() == Qt::Key_Down && !CalendarioVisible()) {
        lista->setFocus();
        // Making the first row current also copies its description into the box through
        // ClickLista, without a new search.
        if (lista->count() > 0) lista->setCurrentRow(0);
        return true;
      }
      // Keys are passed to the mask as character codes, 8 for Backspace. Keys without printable
      // text, such as the arrows, stay 0 and go to the box untouched.
      int tecla = 0;
      if (k->key() == Qt::Key_Backspace) tecla = 8;
      else if (!k->text().isEmpty() && k->text().at(0).unicode() >= 32) tecla = k->text().at(0).unicode();
      if (tecla != 0) {
        ClsDatosOk(txt, tecla);
        // The mask zeroes the code when it has applied the key itself; letting the key through as
        // well would enter it twice.
        return tecla == 0;
      }
      return false;
    }
    if (watched == lista && enter) {
      ObtieneCodigo(false);
      return true;
    }
    for (int i = 0; i < kBotonesDia; ++i) {
      if (watched == dias_[size_t(i)] && enter) {
        // Confirms the date already in the box, not the caption of the button that has the focus.
        ObtieneCodigo(false);
        return true;
      }
    }
  } else if (event->type() == QEvent::KeyRelease && watched == lista) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Backspace) {
      const QString t = vb::trim(txt->text());
      // Backspace in the list shortens the box's text while the focus stays on the list: "CAJA"
      // becomes "CAJ", and that change searches again.
      if (!t.isEmpty()) PonerTexto(txt->text().left(t.size() - 1));
    }
  } else if (event->type() == QEvent::FocusIn && watched == txt) {
    const int fin = int(txt->text().size());
    // In date mode the caret goes to the host's start position, capped at the text's length;
    // otherwise it goes to the end so typing continues.
    txt->setCursorPosition(CalendarioVisible() ? std::min(n_.SelStartInicial, fin) : fin);
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    for (int i = 0; i < kBotonesDia; ++i) {
      if (watched == dias_[size_t(i)]) {
        if (dias_[size_t(i)]->isEnabled()) DobleClickDia(i);
        // Swallowed for a disabled cell too, so a double click there does nothing.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------- date mode

void BusquedaCodigo::ClsDatosOk(QLineEdit* Textos, int& KeyAscii) {
  if (!Textos || !vb::textEquals(Textos->property(kTag).toString(), u"FECHA")) return;
  const EdicionMascara e = TeclaMascara(Textos->text(), Textos->cursorPosition(), KeyAscii, Textos->maxLength());
  Textos->setText(e.texto);
  // Must follow setText, which moves the caret and, through CargarCalendario, may put it at
  // SelStartInicial or change the text; hence the cap on the length as it is now.
  Textos->setCursorPosition(std::min(e.caret, int(Textos->text().size())));
  KeyAscii = 0;
}

void BusquedaCodigo::CargarCalendario() {
  QLineEdit* txt = ui_->TxtBusqueda;
  // Shown before any text is set, so that the change is handled as a date and not searched as a
  // description.
  ui_->Calendar->show();
  ui_->LstBusqueda->hide();
  txt->setMaxLength(kLargoFecha);
  // The mask keeps its blanks while a date is typed: the box only takes a
  // text that says something else.
  if (vb::trim(txt->text()) != vb::trim(n_.Buscar)) PonerTexto(n_.Buscar);
  txt->setCursorPosition(std::min(n_.SelStartInicial, int(txt->text().size())));
  const QDate hoy = plat::now().date();
  // Runs once, while the lists are still unfilled, and opens the calendar on today's month.
  if (ui_->CmbMes->count() < 2) {
    CargarMesAnio();
    ArmarAlmanaque(hoy.month(), hoy.year());
    Seleccionar(IndCaption(hoy.day()), false);
    ui_->CmbMes->setCurrentText(lookupbox::NombreMes(hoy.month()));
    cmbAnio_->setCurrentText(QString::number(hoy.year()));
  }
  // An incomplete date leaves the month on show unchanged. The grid is rebuilt before IndCaption
  // is called, since that looks the day up in the buttons' captions.
  if (const std::optional<QDate> f = FechaCompleta(n_.Buscar)) {
    ArmarAlmanaque(f->month(), f->year());
    // A text that differs from the box re-enters this method through Busqueda; the inner pass
    // finds the texts equal and ends the recursion.
    PonerTexto(f->toString(QStringLiteral("dd/MM/yyyy")));
    Seleccionar(IndCaption(f->day()), false);
    ui_->CmbMes->setCurrentText(lookupbox::NombreMes(f->month()));
    cmbAnio_->setCurrentText(QString::number(f->year()));
  }
  Distribuir();
  txt->setFocus();
}

// Adds to both lists without clearing them, so it must run once per box; CargarCalendario checks
// the month count first.
void BusquedaCodigo::CargarMesAnio() {
  const QDate hoy = plat::now().date();
  for (int m = 1; m <= 12; ++m) ui_->CmbMes->addItem(lookupbox::NombreMes(m));
  ui_->CmbMes->setCurrentText(lookupbox::NombreMes(hoy.month()));
  for (int a = kPrimerAnio; a <= kUltimoAnio; ++a) cmbAnio_->addItem(QString::number(a));
  cmbAnio_->setCurrentText(QString::number(hoy.year()));
}

void BusquedaCodigo::ArmarAlmanaque(int Mes, int anio) {
  almanaque_ = lookupbox::ArmarAlmanaque(Mes, anio);
  calendarioListo_ = false;
  // An exclusive group will not let its checked button be unchecked, so the rule is lifted while
  // the old selection is cleared.
  grupoDias_->setExclusive(false);
  for (int i = 0; i < kBotonesDia; ++i) {
    QPushButton* b = dias_[size_t(i)];
    const CeldaDia& c = almanaque_[size_t(i)];
    b->setText(c.caption);
    b->setEnabled(c.habilitado);
    // Kept beside the palette because Seleccionar decides the next colour from this value.
    colores_[size_t(i)] = c.color;
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, ColorDe(c.color));
    p.setColor(QPalette::Button, Qt::white);
    b->setPalette(p);
    b->setChecked(false);
  }
  grupoDias_->setExclusive(true);
  calendarioListo_ = true;
}

// Marks cell DIA as the chosen day, after turning the cells without a day black. An index outside
// the grid selects nothing. With Asignar the cell also swaps red and blue, and black stays black.
void BusquedaCodigo::Seleccionar(int DIA, bool Asignar) {
  for (int i = 0; i < kBotonesDia; ++i) {
    if (dias_[size_t(i)]->text() != QLatin1String(".")) continue;
    colores_[size_t(i)] = ColorDia::Negro;
    QPalette p = dias_[size_t(i)]->palette();
    p.setColor(QPalette::ButtonText, ColorDe(ColorDia::Negro));
    dias_[size_t(i)]->setPalette(p);
  }
  if (DIA < 0 || DIA >= kBotonesDia) return;
  QPushButton* b = dias_[size_t(DIA)];
  if (Asignar) {
    ColorDia& c = colores_[size_t(DIA)];
    if (c == ColorDia::Rojo) c = ColorDia::Azul;
    else if (c == ColorDia::Azul) c = ColorDia::Rojo;
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, ColorDe(c));
    b->setPalette(p);
  }
  calendarioListo_ = false;
  b->setChecked(true);
  calendarioListo_ = true;
}

int BusquedaCodigo::IndCaption(const QVariant& Caption) const {
  // Built from what the buttons show now; the other fields of the cells keep their defaults, as
  // the search is by caption.
  Almanaque actual;
  for (int i = 0; i < kBotonesDia; ++i) actual[size_t(i)].caption = dias_[size_t(i)]->text();
  return lookupbox::IndCaption(actual, Caption.toString());
}

QString BusquedaCodigo::NombreMes(int Nromes) const { return lookupbox::NombreMes(Nromes); }
int BusquedaCodigo::Nromes(const QString& NombreMes) const { return lookupbox::Nromes(NombreMes); }
int BusquedaCodigo::CantidadDeDiasDelmes(int Mes, int anio) const { return lookupbox::CantidadDeDiasDelmes(Mes, anio); }

void BusquedaCodigo::ClickDia(int i) {
  if (!calendarioListo_) return;
  // Copied first, because setting the text may rebuild the grid and change this button's caption.
  const QString caption = dias_[size_t(i)]->text();
  PonerTexto(TextoDia(caption, ui_->CmbMes->currentText(), cmbAnio_->currentText()));
  // Needed when the text did not change: no signal is raised then, and the calendar would not
  // select the day by itself.
  Seleccionar(IndCaption(caption), false);
}

void BusquedaCodigo::DobleClickDia(int i) {
  const QString caption = dias_[size_t(i)]->text();
  PonerTexto(TextoDia(caption, ui_->CmbMes->currentText(), cmbAnio_->currentText()));
  // With the calendar showing, this confirms the text just set and hides the calendar.
  ObtieneCodigo(false);
}

// Rebuilds the grid alone: the box keeps its date and no day is selected until the user clicks
// one.
void BusquedaCodigo::CambioMesAnio() {
  ArmarAlmanaque(lookupbox::Nromes(ui_->CmbMes->currentText()), vb::trim(cmbAnio_->currentText()).toInt());
}

}  // namespace lookupbox
