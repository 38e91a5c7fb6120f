/*
 * Animates a strip of picture labels above a message: the timer, running from construction,
 * refreshes the text and makes the label at the counter's index visible in the chosen set.
 * Inicializar settles the option and message, while the public fields can be changed at any time
 * and take effect on the next tick.
 */
#include "session/ui/fss_statusch.h"

#include "session/ui/imagenes.h"
#include "session/reloj.h"
#include "ui_fss_statusch.h"

#include <QTimer>

namespace session {

namespace {

int Tamano(int juego) { return juego == 1 ? 6 : 3; }

}  // namespace

FSS_StatusCH::FSS_StatusCH(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::FSS_StatusCH>()), timer1_(new QTimer(this)) {
  ui_->setupUi(this);
  setProperty("ControlCompuesto", true);
  ui_->Image1_1->setPixmap(imagenes::IconoBaseDatos(ui_->Image1_1->size()));
  ui_->Image2->setPixmap(imagenes::IconoArchivo(ui_->Image2->size()));
  // Every label from Img1_0 to Img14_2 has to exist in the form, as the pointer is used directly.
  for (int juego = 1; juego <= 14; ++juego) {
    for (int i = 0; i < Tamano(juego); ++i) {
      QLabel* l = Img(juego, i);
      l->setPixmap(juego == 1 ? imagenes::CuadroDocumento(l->size()) : imagenes::CuadroJuego(juego, i, l->size()));
    }
  }
  connect(timer1_, &QTimer::timeout, this, &FSS_StatusCH::Timer1_Timer);
  timer1_->start(IntervaloEscalado(1000));
}

FSS_StatusCH::~FSS_StatusCH() = default;

QLabel* FSS_StatusCH::Img(int juego, int indice) const {
  if (juego < 1 || juego > 14 || indice < 0 || indice >= Tamano(juego)) return nullptr;
  // Labels are looked up by object name, so Img(2, 0) finds "Img2_0"; renaming one in the form
  // breaks the link.
  return findChild<QLabel*>(QStringLiteral("Img%1_%2").arg(juego).arg(indice));
}

QLabel* FSS_StatusCH::lblMsn() const { return ui_->lblMsn; }

void FSS_StatusCH::Inicializar(const QString& MensajeInicial) {
  // With an option of 1 to 6 already set, MensajeInicial is ignored and no step is taken.
  if (opcion < 1 || opcion > 6) {
    opcion = 1;
    mensaje = MensajeInicial;
    Timer1_Timer();
  }
  Img(1, opcion - 1)->setVisible(true);
}

void FSS_StatusCH::Timer1_Timer() {
  ui_->lblMsn->setText(mensaje);
  // The text is set before this test so that a stopped strip still shows a new message.
  if (gStop) return;
  // The counter runs 0 to 5 whatever the option.
  if (contador_ > 5) contador_ = 0;
  if (opcion >= 1 && opcion <= 6) {
    for (int i = 0; i < Tamano(opcion); ++i) Img(opcion, i)->setVisible(i == contador_);
  }
  // This also counts while no valid option is set.
  ++contador_;
}

QSize FSS_StatusCH::sizeHint() const { return {330, 68}; }
QSize FSS_StatusCH::minimumSizeHint() const { return sizeHint(); }

void FSS_StatusCH::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Only the horizontal position follows the width; the frame keeps its design height position.
  ui_->FrmEstado->move((width() - ui_->FrmEstado->width()) / 2, ui_->FrmEstado->y());
}

}  // namespace session
