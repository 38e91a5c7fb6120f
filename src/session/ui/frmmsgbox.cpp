#include "session/ui/frmmsgbox.h"

#include "session/ui/estilo.h"
#include "session/ui/imagenes.h"
#include "platform/clock.h"
#include "session/reloj.h"
#include "ui_frmmsgbox.h"

#include "platform/finprograma.h"
#include "platform/prompts.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace session {

FrmMsgBox::FrmMsgBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::FrmMsgBox>()),
      despertador_(new QTimer(this)) {
  ui_->setupUi(this);
  despertador_->setSingleShot(true);
  QLabel* iconos[] = {ui_->Image1_0, ui_->Image1_1, ui_->Image1_2, ui_->Image1_3, ui_->Image1_4};
  for (int i = 0; i < 5; ++i) iconos[i]->setPixmap(imagenes::IconoAviso(i, iconos[i]->size()));
  connect(ui_->CmdAceptar, &QPushButton::clicked, this, &FrmMsgBox::Aceptar);
}

FrmMsgBox::~FrmMsgBox() = default;

QLabel* FrmMsgBox::Image1(int indice) {
  Cargar();
  switch (indice) {
    case 0: return ui_->Image1_0;
    case 1: return ui_->Image1_1;
    case 2: return ui_->Image1_2;
    case 3: return ui_->Image1_3;
    case 4: return ui_->Image1_4;
    default: return nullptr;
  }
}

void FrmMsgBox::Cargar() {
  if (cargado_) return;
  cargado_ = true;
  if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
    const QRect r = pantalla->geometry();
    move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
  }
  setWindowTitle(Titulo);
  ui_->LblMensaje->setText(mensaje);
  AplicarEstiloFormulario(*this, true);
  AjustarAlMensaje();
}

// A message longer than the design's place makes the box grow as a message
// box does: wider first (up to two thirds of the screen), then taller (up
// to the screen), then wider again (up to the screen) for a text that the
// screen's height cannot hold; the line and the button move with it. It
// stays centred.
void FrmMsgBox::AjustarAlMensaje() {
  QLabel* l = ui_->LblMensaje;
  const QSize diseno = l->size();
  const QSize ventana = size();
  const QScreen* pantalla = QGuiApplication::primaryScreen();
  const QRect area = pantalla ? pantalla->availableGeometry() : QRect(0, 0, 1024, 768);
  const int marcoAncho = ventana.width() - diseno.width();
  const int marcoAlto = ventana.height() - diseno.height();
  const int anchoMaximo = std::max(diseno.width(), area.width() * 2 / 3 - marcoAncho);
  const int altoMaximo = std::max(diseno.height(), area.height() - marcoAlto - 40);
  int ancho = diseno.width();
  while (l->heightForWidth(ancho) > diseno.height() && ancho < anchoMaximo) ancho = std::min(anchoMaximo, ancho + 16);
  // A text taller than the screen at that width takes the rest of the
  // screen's width before any line is cut.
  const int anchoPantalla = std::max(anchoMaximo, area.width() - marcoAncho - 16);
  while (l->heightForWidth(ancho) > altoMaximo && ancho < anchoPantalla) ancho = std::min(anchoPantalla, ancho + 16);
  const int alto = std::clamp(l->heightForWidth(ancho), diseno.height(), altoMaximo);
  const int dx = ancho - diseno.width(), dy = alto - diseno.height();
  if (dx == 0 && dy == 0) return;
  l->resize(ancho, alto);
  ui_->Line1->setGeometry(ui_->Line1->x(), ui_->Line1->y() + dy, ui_->Line1->width() + dx, ui_->Line1->height());
  ui_->CmdAceptar->move(ui_->CmdAceptar->x() + dx / 2, ui_->CmdAceptar->y() + dy);
  setFixedSize(ventana.width() + dx, ventana.height() + dy);
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void FrmMsgBox::ActualizarLeyenda() {
  setWindowTitle(Titulo);
  ui_->LblMensaje->setText(mensaje);
  ui_->LblMensaje->repaint();
}

void FrmMsgBox::showEvent(QShowEvent* e) {
  Cargar();
  QDialog::showEvent(e);
  // The modal display starts with the window becoming active; the platform
  // may or may not report that activation, so the show counts as one.
  Activar();
}

bool FrmMsgBox::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Activar();
  return QDialog::event(e);
}

void FrmMsgBox::keyPressEvent(QKeyEvent* e) {
  // The window has no cancel button: Esc does nothing.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// Each activation starts the wait afresh: the window hides Espera seconds
// after its latest activation. A wait already running takes the new deadline.
void FrmMsgBox::Activar() {
  if (Espera <= 0) return;
  plazo_ = plat::monotonicMs() + static_cast<qint64>(Espera) * 1000;
  if (esperando_ || esperaPendiente_) return;
  esperaPendiente_ = true;
  // Started from the window's own event loop, so the modal call returns only
  // when the wait is over.
  QTimer::singleShot(0, this, &FrmMsgBox::Esperar);
}

void FrmMsgBox::Esperar() {
  esperaPendiente_ = false;
  if (esperando_) return;
  esperando_ = true;
  QPointer<FrmMsgBox> yo(this);
  for (;;) {
    const qint64 resta = plazo_ - plat::monotonicMs();
    if (resta <= 0) break;
    // Wake at the deadline at the latest, and often enough for a replaced clock.
    despertador_->start(static_cast<int>(std::clamp<qint64>(resta, 1, 50)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!yo) return;
  }
  despertador_->stop();
  esperando_ = false;
  hide();
}

void FrmMsgBox::Aceptar() {
  setWindowTitle(QStringLiteral("ATENCION"));
  ui_->LblMensaje->clear();
  close();
}

int SlotIcono(short estilo) {
  switch (estilo) {
    case 16: return 0;
    case 64: return 1;
    case 32: return 2;
    case 48: return 3;
    default: return 4;
  }
}

void MensajeTemporal(const QString& texto, short estilo, const QString& titulo, short espera) {
  try {
    auto frm = std::make_unique<FrmMsgBox>();
    frm->mensaje = texto;
    frm->Titulo = titulo;
    frm->Espera = espera;
    for (int i = 0; i < 5; ++i) {
      if (QLabel* l = frm->Image1(i)) l->setVisible(false);
    }
    if (QLabel* l = frm->Image1(SlotIcono(estilo))) l->setVisible(true);
    plat::prompter().runDialog(*frm, plat::vbOK, texto);
  } catch (const std::exception& falla) {
    // The message is only a notice: its caller goes on, the error log keeps
    // why it was not shown.
    plat::RegistrarEnLogErrores(QStringLiteral("MensajeTemporal"), QStringLiteral("No se pudo mostrar el mensaje \"%1\": %2")
                                                                       .arg(texto, QString::fromLocal8Bit(falla.what())));
  }
}

}  // namespace session
