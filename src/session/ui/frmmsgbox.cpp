#include "session/ui/frmmsgbox.h"

#include "session/ui/estilo.h"
#include "session/ui/imagenes.h"
#include "platform/clock.h"
#include "session/reloj.h"
#include "ui_frmmsgbox.h"

#include "platform/prompts.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace session {

FrmMsgBox::FrmMsgBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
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
  } catch (...) {
    // Nothing reaches the caller.
  }
}

}  // namespace session
