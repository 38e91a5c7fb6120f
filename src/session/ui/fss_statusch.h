#pragma once
// The status strip: a control a window hosts, with a row of pictures of
// which one at a time is shown, moving along once a second, above a one-line
// message. Option 1 walks the six pictures of Img1 from left to right;
// options 2 to 6 use the three-picture sets Img2 to Img6.
//
// The control's inner widgets belong to it, not to the host window: the host's
// theming leaves them alone (dynamic property "ControlCompuesto").

#include <QWidget>

#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class FSS_StatusCH;
}

namespace session {

class FSS_StatusCH : public QWidget {
  Q_OBJECT

 public:
  explicit FSS_StatusCH(QWidget* parent = nullptr);
  ~FSS_StatusCH() override;

  short opcion = 0;    // 1 to 6; any other value: not set up yet
  QString mensaje;     // shown under the pictures
  bool gStop = false;  // stops the animation; the message is still refreshed

  // One animation step; the control's timer calls it every second.
  void Timer1_Timer();
  // Sets the strip up: the first call takes the message and steps at once.
  void Inicializar(const QString& MensajeInicial);

  // Picture `indice` of the set `Img<juego>` (juego 1 to 14), or nullptr.
  QLabel* Img(int juego, int indice) const;
  QLabel* lblMsn() const;
  QTimer* Timer1() const { return timer1_; }
  short Contador() const { return contador_; }

  // The strip's design size (4950 x 1020 twips): the room a host's layout
  // gives it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::unique_ptr<Ui::FSS_StatusCH> ui_;
  QTimer* timer1_;
  short contador_ = 0;
};

}  // namespace session
