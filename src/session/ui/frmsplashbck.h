#pragma once
// The backup splash: a small borderless window with a title, a state line, a
// message line and a four-picture clock that turns once a second after the
// first ActualizarDatos. The backup run slides it in as a notification.
// The clock lives with the window: it stops when the window closes, and a
// tick that finds the window gone on its way does nothing more.

#include <QPixmap>
#include <QWidget>

#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class FrmSplashBCK;
}

namespace session {

class FrmSplashBCK : public QWidget {
  Q_OBJECT

 public:
  explicit FrmSplashBCK(QWidget* parent = nullptr);
  ~FrmSplashBCK() override;

  // Sets the lines whose text is not blank and starts the clock.
  void ActualizarDatos(const QString& Titulo, const QString& Estado, const QString& mensaje);
  // One clock step (the timer's tick).
  void Timer1_Timer();

  QTimer* Timer1() const { return timer1_; }
  short Contador() const { return contador_; }
  // The clock picture shown (1 to 4), 0 before any.
  int RelojMostrado() const { return mostrado_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void MostrarReloj(int n);

  std::unique_ptr<Ui::FrmSplashBCK> ui_;
  QTimer* timer1_;
  QPixmap iml1_[4];
  short contador_ = 0;
  int mostrado_ = 0;
};

}  // namespace session
