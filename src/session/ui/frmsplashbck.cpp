/*
 * Drives the backup splash: callers push text through ActualizarDatos, which also starts the
 * timer, and each tick shows the next of four clock pictures drawn once in the constructor. The
 * pictures, the step counter and the timer are all members, so every splash turns its own clock.
 * Nothing turns before the first ActualizarDatos, because the constructor sets only the interval.
 */
#include "session/ui/frmsplashbck.h"

#include "session/ui/estilo.h"
#include "session/ui/imagenes.h"
#include "session/reloj.h"
#include "ui_frmsplashbck.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace session {

FrmSplashBCK::FrmSplashBCK(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      ui_(std::make_unique<Ui::FrmSplashBCK>()),
      timer1_(new QTimer(this)) {
  RegistrarSustitutosFuentes();
  ui_->setupUi(this);
  for (int i = 0; i < 4; ++i) iml1_[i] = imagenes::Reloj(i + 1, QSize(64, 64));
  timer1_->setInterval(IntervaloEscalado(1000));
  connect(timer1_, &QTimer::timeout, this, &FrmSplashBCK::Timer1_Timer);
}

FrmSplashBCK::~FrmSplashBCK() { timer1_->stop(); }

void FrmSplashBCK::ActualizarDatos(const QString& Titulo, const QString& Estado, const QString& mensaje) {
  const std::pair<const QString*, QLabel*> lineas[] = {{&Titulo, ui_->LblTitulo},
                                                       {&Estado, ui_->LblEstado},
                                                       {&mensaje, ui_->LblMensaje}};
  for (const auto& [texto, etiqueta] : lineas) {
    // A blank or all-space text keeps the line's previous caption, so a caller can update one line
    // alone.
    if (texto->trimmed().isEmpty()) continue;
    etiqueta->setText(*texto);
    etiqueta->repaint();
  }
  // Starting a running timer restarts it, so the next picture comes a full interval after the
  // latest update.
  timer1_->start(IntervaloEscalado(1000));
}

void FrmSplashBCK::MostrarReloj(int n) {
  if (n < 1 || n > 4) return;
  ui_->ImgReloj->setPixmap(iml1_[n - 1]);
  mostrado_ = n;
}

void FrmSplashBCK::Timer1_Timer() {
  // From 0 the ticks show 1, 2, 3, 4 and then 1 again; 0 occurs only before the first tick.
  if (contador_ == 0) contador_ = 1;
  if (contador_ < 1 || contador_ > 4) return;
  // The yield may run the window's own end (a slide-out's deferred delete):
  // the tick then stops there.
  QPointer<FrmSplashBCK> yo(this);
  QCoreApplication::processEvents();
  if (!yo) return;
  if (contador_ <= 3) {
    MostrarReloj(contador_);
    ++contador_;
  } else {
    MostrarReloj(4);
    contador_ = 1;
  }
}

void FrmSplashBCK::closeEvent(QCloseEvent* e) {
  // A closed splash shows nothing more: its clock ends with it.
  timer1_->stop();
  QWidget::closeEvent(e);
}

}  // namespace session
