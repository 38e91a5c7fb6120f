/*
 * Fills the connection dialog from the registered connections and the caller's values, and hands
 * back what the operator typed. The constructor wires the signals and event filters before it
 * fills the list, and the first entry goes into the boxes; Cargar then overwrites them, Mostrar
 * runs the dialog, and Respuesta must be read while the object still lives. A pick in the list
 * passes through AsignarDatosBase, whose writes to the database, server and password boxes come
 * back to MensajeInicial through textChanged. The user and password are copied when the dialog is
 * accepted, because a refill of the list empties their boxes.
 */
#include "data/ui/frmacceso.h"

#include "data/accesodirecto.h"
#include "data/ui/estiloventanas.h"
#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "ui_frmacceso.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace data {

namespace vb = plat::vb;

namespace {

const QString kArchivoBases = QStringLiteral("BASES.TXT");
// The hints sit in the boxes as ordinary text. MensajeInicial tells them from typed text by exact
// comparison, so a changed wording must stay in these constants and not be repeated elsewhere.
const QString kPistaUsuario = QStringLiteral("Ingrese el usuario");
const QString kPistaBase = QStringLiteral("ingrese el nombre de la base de datos");
const QString kPistaServidor = QStringLiteral("ingrese el nombre del servidor e instancia");

// Text colour of a box that shows its hint: the colour value 2.
const QColor kColorPista(2, 0, 0);

// Number of dialogs inside Mostrar. EnUso reads it, and MostrarDialogoAcceso turns a second
// request away while it is above zero.
int gModales = 0;

// The password box marks every character with "*", whatever mark the style
// in force would draw.
class EstiloClave : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* opcion, const QWidget* widget,
                QStyleHintReturn* retorno) const override {
    // The result of this hint is a character code, so '*' goes back as 42.
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, opcion, widget, retorno);
  }
};

}  // namespace

// ------------------------------------------------------------ loading

bool frmAcceso::EnUso() { return gModales > 0; }

frmAcceso::frmAcceso(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::frmAcceso>()) {
  ui_->setupUi(this);
  setModal(true);
  setSizeGripEnabled(false);

  // Colours of the labels (red, green, blue).
  const auto colores = [](QLabel* l, const QColor& fondo, const QColor& texto) {
    QPalette p = l->palette();
    // An invalid colour means "leave the background alone". With a valid one the label must also
    // fill itself, or the Window colour of its palette would not be painted.
    if (fondo.isValid()) {
      p.setColor(QPalette::Window, fondo);
      l->setAutoFillBackground(true);
    }
    p.setColor(QPalette::WindowText, texto);
    l->setPalette(p);
  };
  colores(ui_->Label1_2, Qt::black, Qt::white);
  colores(ui_->Label7, QColor(), QColor(35, 35, 35));
  colores(ui_->Label8, QColor(), Qt::blue);
  colores(ui_->Label1_0, QColor(35, 95, 185), Qt::white);
  colores(ui_->Label1_1, QColor(35, 95, 185), Qt::white);
  for (QLineEdit* e : {ui_->TxtUserId, ui_->TxtUserPassword, ui_->TxtDbName, ui_->TxtServidor, ui_->TxtPuerto}) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    e->setPalette(p);
    e->installEventFilter(this);
  }
  auto* estiloClave = new EstiloClave;
  // setStyle does not take ownership of a style, so the password box is made its parent and
  // deletes it.
  estiloClave->setParent(ui_->TxtUserPassword);
  ui_->TxtUserPassword->setStyle(estiloClave);
  ui_->Label8->setText(DireccionWeb());
  // A QLabel has no clicked signal; eventFilter watches this one for the mouse release.
  ui_->Label8->installEventFilter(this);

  connect(ui_->bcAceptar, &QPushButton::clicked, this, &frmAcceso::Conectar);
  connect(ui_->bcCancelar, &QPushButton::clicked, this, &frmAcceso::Cancelar);
  connect(ui_->CmdRegistrar, &QPushButton::clicked, this, &frmAcceso::Registrar);
  connect(ui_->CmdLineaComando, &QPushButton::clicked, this,
          [this] { data::CrearAccesoDirecto(ui_->TxtServidor->text(), ui_->TxtDbName->text(), ui_->TxtUserId->text()); });
  // A pick follows the entry the click or key makes current; a click on the
  // current entry picks it again.
  connect(ui_->lstBases, &QListWidget::currentRowChanged, this, [this](int) { AsignarDatosBase(); });
  connect(ui_->lstBases, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { AsignarDatosBase(); });
  // The pick empties the user and password boxes before Conectar copies them, so a double click
  // answers with both empty.
  connect(ui_->lstBases, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    AsignarDatosBase();
    Conectar();
  });
  // The user box is left out: it gets its hint here in the constructor and when it receives the
  // focus, so it can stay empty while the operator is typing in it.
  for (QLineEdit* e : {ui_->TxtDbName, ui_->TxtServidor, ui_->TxtUserPassword}) {
    connect(e, &QLineEdit::textChanged, this, [this, e](const QString&) { MensajeInicial(e); });
  }

  // Centred on the screen.
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->geometry();
    // The screen's own origin is added because a primary screen need not start at 0. On a screen
    // 1920 wide at x 0, a window 600 wide goes to 960 - 300 = 660.
    move(r.x() + r.width() / 2 - width() / 2, r.y() + r.height() / 2 - height() / 2);
  }
  // The list comes before the hints, since its first pick clears the user box, which has no
  // textChanged connection to put the hint back.
  llenarlist();
  for (QLineEdit* e : {ui_->TxtUserId, ui_->TxtUserPassword, ui_->TxtDbName, ui_->TxtServidor}) MensajeInicial(e);
  AplicarEstiloVentana(*this);
  // Measured after the common look is applied, as that may change the boxes' font.
  AnchoParaPistas();
}

void frmAcceso::showEvent(QShowEvent* evento) {
  // (the font may have changed since the window was made)
  AnchoParaPistas();
  QDialog::showEvent(evento);
}

void frmAcceso::AnchoParaPistas() {
  // A box's frame and inner margins take a few pixels of its width.
  constexpr int kAireCaja = 10;
  int necesario = 0;
  for (const auto& [caja, pista] : {std::pair{ui_->TxtUserId, kPistaUsuario}, std::pair{ui_->TxtDbName, kPistaBase},
                                    std::pair{ui_->TxtServidor, kPistaServidor}})
    necesario = std::max(necesario, QFontMetrics(caja->font()).horizontalAdvance(pista) + kAireCaja);
  // The server box stands for all of them: each widens by the same amount. With a longest hint of
  // 250 pixels, 250 + 10 = 260 are needed, and a box of 180 gives a delta of 80. A second call
  // then finds 260 and returns, so calling this again on each show does not keep widening the
  // window.
  const int delta = necesario - ui_->TxtServidor->width();
  if (delta <= 0) return;
  const auto ensanchar = [delta](QWidget* w) { w->resize(w->width() + delta, w->height()); };
  const auto correr = [delta](QWidget* w, int cuanto) { w->move(w->x() + cuanto, w->y()); };
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->TxtUserId, ui_->TxtUserPassword, ui_->TxtDbName,
                                                    ui_->TxtServidor, ui_->framAcceso, ui_->Label1_0, ui_->Label1_2,
                                                    ui_->Label7, ui_->Label8, ui_->Line1})
    ensanchar(w);
  // The port box keeps its place at the boxes' right edge; what stands to
  // the right of the boxes moves over, and the buttons stay centred.
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->TxtPuerto, ui_->Label1_1, ui_->lstBases, ui_->CmdRegistrar,
                                                    ui_->CmdLineaComando})
    correr(w, delta);
  // Half the growth keeps the buttons centred: a delta of 80 moves them 40.
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->bcAceptar, ui_->bcCancelar}) correr(w, delta / 2);
  // Taken before the resize, which keeps the left edge and so shifts the centre. A window not yet
  // visible is moved back around the old centre; a visible one stays put and grows to the right.
  const QPoint centro = geometry().center();
  setFixedSize(width() + delta, height());
  if (!isVisible()) move(centro.x() - width() / 2, y());
}

// Defined here because the unique_ptr can only delete Ui::frmAcceso where that type is complete.
frmAcceso::~frmAcceso() = default;

// A blank database or server turns into its hint at once through textChanged; a blank user waits
// until its box gets the focus.
void frmAcceso::Cargar(const DatosAcceso& datos) {
  ui_->TxtDbName->setText(datos.dbName);
  ui_->TxtServidor->setText(datos.servidor);
  ui_->TxtUserId->setText(datos.userId);
  ui_->TxtUserPassword->setText(datos.password);
  ui_->CboPlataformaDB->setCurrentIndex(0);
}

RespuestaAcceso frmAcceso::Respuesta() const {
  RespuestaAcceso r;
  r.aceptar = Aceptar;
  // A cancelled dialog answers with the record's defaults, so nothing from the boxes leaves it.
  if (!Aceptar) return r;
  r.dbName = ui_->TxtDbName->text();
  r.servidor = ui_->TxtServidor->text();
  r.plataforma = ui_->CboPlataformaDB->currentIndex();
  r.usuario = usuarioTecleado_;
  r.password = passwordTecleado_;
  return r;
}

// The values are matched to the fields of ConexionTecleada by position, so this order must follow
// the declaration there.
ConexionTecleada frmAcceso::Tecleada() const {
  return {ui_->TxtServidor->text(), ui_->TxtDbName->text(), ui_->TxtUserId->text(), ui_->TxtUserPassword->text(),
          ui_->TxtPuerto->text()};
}

int frmAcceso::Mostrar() {
  // Raised before the modal run, because events handled during it may ask for another connection
  // dialog.
  ++gModales;
  const int r = plat::prompter().runDialog(*this, QDialog::Rejected, QString());
  --gModales;
  return r;
}

// ------------------------------------------------------------ boxes

void frmAcceso::MensajeInicial(QLineEdit* ObjTxt) {
  // setText below emits textChanged, which calls this method again for the same box; the flag ends
  // that inner call.
  if (!ObjTxt || poniendoPista_) return;
  QString pista;
  if (ObjTxt == ui_->TxtUserId) pista = kPistaUsuario;
  else if (ObjTxt == ui_->TxtDbName) pista = kPistaBase;
  else if (ObjTxt == ui_->TxtServidor) pista = kPistaServidor;
  const QString texto = ObjTxt->text();
  // Only a blank box or one already showing its hint goes on. "   " is replaced, "ventas" is left
  // as it is. The password box has no hint, so for it the hint text is empty.
  if (texto != pista && !vb::trim(texto).isEmpty()) return;
  poniendoPista_ = true;
  if (texto != pista) ObjTxt->setText(pista);
  QPalette p = ObjTxt->palette();
  p.setColor(QPalette::Text, kColorPista);
  ObjTxt->setPalette(p);
  // Selected from its end back to its start, so typing replaces it and the
  // box shows the hint's beginning however narrow it is.
  const int largo = int(vb::trim(ObjTxt->text()).size());
  // A negative length puts the cursor at the start: "Ingrese el usuario" has 18 characters, so the
  // selection runs from 18 back to 0.
  ObjTxt->setSelection(largo, -largo);
  ObjTxt->update();
  poniendoPista_ = false;
}

// The chain is user, password, database, server, then the accept button. The port box is not part
// of it: Enter there leaves the focus where it is.
void frmAcceso::TeclaEnter(QLineEdit* desde) {
  if (desde == ui_->TxtUserId) ui_->TxtUserPassword->setFocus();
  else if (desde == ui_->TxtUserPassword) ui_->TxtDbName->setFocus();
  else if (desde == ui_->TxtDbName) ui_->TxtServidor->setFocus();
  else if (desde == ui_->TxtServidor) ui_->bcAceptar->setFocus();
}

bool frmAcceso::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == ui_->Label8 && evento->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) data::AbrirWeb(ui_->Label8->text());
    // The release is not consumed, so the label still handles it as usual.
    return false;
  }
  auto* caja = qobject_cast<QLineEdit*>(objeto);
  if (!caja) return QDialog::eventFilter(objeto, evento);
  // The event goes on to the box after the hint is in, so it takes the focus normally.
  if (evento->type() == QEvent::FocusIn && caja == ui_->TxtUserId) {
    MensajeInicial(caja);
  } else if (evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    // Key_Return is the main key and Key_Enter the one on the keypad.
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      // Enter moves on and never reaches a button.
      TeclaEnter(caja);
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void frmAcceso::paintEvent(QPaintEvent* evento) {
  QDialog::paintEvent(evento);
  QPainter p(this);
  p.setPen(QColor(64, 64, 64));
  // A one-pixel outline falls on the right and bottom edges of the rectangle plus one, so a window
  // of 400 by 300 needs 399 by 299 to show all four sides.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ------------------------------------------------------------ the list

void frmAcceso::llenarlist() {
  QListWidget* lista = ui_->lstBases;
  // Clearing the list and setting its row would each emit currentRowChanged and start a pick. With
  // the signals blocked until the method ends, the single pick is the explicit call at its end.
  const QSignalBlocker bloqueo(lista);
  lista->clear();
  const LecturaBases lectura = LeerListaBases();
  for (const EntradaBase& e : lectura.entradas)
    if (!vb::trim(e.descripcion).isEmpty()) lista->addItem(e.descripcion);
  // A read that an error ended leaves the list as far as it got, unpicked.
  if (!lectura.completa || lista->count() == 0) return;
  lista->setCurrentRow(0);
  AsignarDatosBase();
}

bool frmAcceso::DatosBase(const QString& Nombre) {
  const std::optional<BaseBuscada> b = data::DatosBase(Nombre);
  // A failed lookup empties the kept entry, so the values of an earlier pick do not pass for this
  // one.
  buscada_ = b.value_or(BaseBuscada{});
  return b.has_value();
}

void frmAcceso::AsignarDatosBase() {
  QListWidgetItem* item = ui_->lstBases->currentItem();
  if (!item) return;
  // The result is not checked: without a match the entry is empty, and the database and server
  // boxes go back to their hints.
  DatosBase(vb::trim(item->text()));
  const ServidorYPuerto sp = SepararPuerto(buscada_.servidor);
  if (sp.puerto) {
    puerto_ = *sp.puerto;
    // The kept entry loses the port too, so buscada() and the server box show the same server
    // text.
    buscada_.servidor = sp.servidor;
  }
  ui_->TxtServidor->setText(buscada_.servidor);
  // A registered entry brings no login to the boxes; the operator types it after the pick.
  ui_->TxtUserId->clear();
  ui_->TxtUserPassword->clear();
  ui_->TxtDbName->setText(buscada_.baseDatos);
  // A port never set is an invalid QVariant, whose text is empty.
  ui_->TxtPuerto->setText(puerto_.toString());
}

// ------------------------------------------------------------ buttons

void frmAcceso::Conectar() {
  // The login as typed: registering the first connection refills the list,
  // and the pick that follows clears the two boxes.
  usuarioTecleado_ = ui_->TxtUserId->text();
  passwordTecleado_ = ui_->TxtUserPassword->text();
  Aceptar = true;
  // Runs while the dialog is still open, and its outcome is not looked at: the dialog is accepted
  // either way.
  RegistrarBases();
  done(QDialog::Accepted);
}

void frmAcceso::Cancelar() {
  Aceptar = false;
  // Uses done and not reject, because reject is overridden to call Cancelar and the two would call
  // each other without end.
  done(QDialog::Rejected);
}

void frmAcceso::reject() { Cancelar(); }

void frmAcceso::RegistrarBases() {
  // Once the file exists, accepting the dialog registers nothing; only the register button does.
  if (plat::findFile(plat::programFolder(), kArchivoBases).isEmpty()) Registrar();
}

bool frmAcceso::ExisteBaseDeDatos(const QString& Servidor, const QString& Dbname, const QString& Usuario,
                                  const QString& Password, const QString& Proveedor) {
  return data::ExisteBaseDeDatos(Servidor, Dbname, Usuario, Password, Proveedor);
}

void frmAcceso::Registrar() {
  // Each part of the result is optional, and a missing one leaves the dialog's value as it was.
  const ResultadoRegistro r = RegistrarConexion(Tecleada());
  if (r.buscada) buscada_ = *r.buscada;
  if (r.puerto) puerto_ = *r.puerto;
  if (r.recortada) {
    ui_->TxtServidor->setText(r.recortada->servidor);
    ui_->TxtUserId->setText(r.recortada->usuario);
    ui_->TxtUserPassword->setText(r.recortada->password);
    ui_->TxtDbName->setText(r.recortada->baseDatos);
  }
  // Comes last because a successful refill picks the first entry, which replaces the looked-up
  // entry and the boxes just written.
  if (r.releerLista) llenarlist();
}

bool frmAcceso::EjecutarCmdRegDB(const QString& Archivo, QString& ErrDevuelto) {
  return data::EjecutarCmdRegDB(Archivo, ErrDevuelto);
}

// ------------------------------------------------------------ callers

RespuestaAcceso MostrarDialogoAcceso(const DatosAcceso& datos) {
  if (frmAcceso::EnUso()) return {};
  frmAcceso f;
  f.Cargar(datos);
  f.Mostrar();
  // The answer is a record of copies, taken before the dialog is destroyed on return.
  return f.Respuesta();
}

RespuestaAcceso VentanaAcceso::Pedir(const DatosAcceso& datos) { return MostrarDialogoAcceso(datos); }

}  // namespace data
