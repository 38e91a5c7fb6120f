/*
 * Builds the progress banner's window and steps its spinner. The constructor renders all the
 * frames once, so a timer tick only swaps a ready pixmap into the label. The timer gets its
 * interval here but is not started; whoever holds the window does that through Timer1().
 */
#include "session/ui/lbf_ctrldisplay.h"

#include "session/ui/estilo.h"
#include "session/ui/imagenes.h"
#include "session/reloj.h"
#include "ui_lbf_ctrldisplay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace session {

Lbf_CtrlDisplay::Lbf_CtrlDisplay(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      ui_(std::make_unique<Ui::Lbf_CtrlDisplay>()),
      timer1_(new QTimer(this)) {
  ui_->setupUi(this);
  // Must follow setupUi, since the frames are drawn at the size the label has at this point.
  for (int i = 0; i < kCuadros; ++i) {
    imageList1_[i] = imagenes::CuadroEspera(i + 1, ui_->Image1->size());
  }
  timer1_->setInterval(IntervaloEscalado(100));
  connect(timer1_, &QTimer::timeout, this, &Lbf_CtrlDisplay::Timer1_Timer);
  // A click changes nothing but the caption; no signal or flag is raised here.
  connect(ui_->CmdDisplayCancelar, &QPushButton::clicked, this,
          [this] { ui_->CmdDisplayCancelar->setText(QStringLiteral("Abortado")); });

  // Loading: theming, centred on the screen, the caption without the
  // design's trailing blank, frame 1, whole-window opacity.
  AplicarEstiloFormulario(*this, true);
  if (const QScreen* pantalla = QGuiApplication::primaryScreen()) {
    const QRect r = pantalla->geometry();
    // Adding the screen's origin keeps this right when it isn't 0: at x 1920, 1000 wide, a
    // 400-wide window lands at 2220.
    move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
  }
  ui_->CmdDisplayCancelar->setText(QStringLiteral("&Cancelar"));
  MostrarCuadro(1);
  setWindowOpacity(200.0 / 255.0);
}

Lbf_CtrlDisplay::~Lbf_CtrlDisplay() = default;

QLabel* Lbf_CtrlDisplay::LblCtrol(int indice) const {
  switch (indice) {
    case 0: return ui_->LblCtrol_0;
    case 1: return ui_->LblCtrol_1;
    case 2: return ui_->LblCtrol_2;
    default: return nullptr;
  }
}

QLabel* Lbf_CtrlDisplay::Image1() const { return ui_->Image1; }

QPushButton* Lbf_CtrlDisplay::CmdDisplayCancelar() const { return ui_->CmdDisplayCancelar; }

void Lbf_CtrlDisplay::MostrarCuadro(int n) {
  // A frame the list does not hold leaves the picture as it is.
  if (n < 1 || n > kCuadros) return;
  ui_->Image1->setPixmap(imageList1_[n - 1]);
  cuadro_ = n;
}

void Lbf_CtrlDisplay::Timer1_Timer() {
  ++contador_;
  MostrarCuadro(contador_);
  // Tick 12 shows frame 12 and resets the counter, so tick 13 shows frame 1.
  if (contador_ == kCuadros) contador_ = 0;
}

}  // namespace session
