#pragma once
// The progress banner's window: borderless, translucent (opacity 200 of
// 255), centred, three lines of large text, a twelve-frame animation on a
// 100 ms timer and an optional "&Cancelar" button. Only Dll_Display drives it.

#include <QPixmap>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace Ui {
class Lbf_CtrlDisplay;
}

namespace session {

class Lbf_CtrlDisplay : public QWidget {
  Q_OBJECT

 public:
  explicit Lbf_CtrlDisplay(QWidget* parent = nullptr);
  ~Lbf_CtrlDisplay() override;

  QLabel* LblCtrol(int indice) const;
  QLabel* Image1() const;
  QPushButton* CmdDisplayCancelar() const;
  QTimer* Timer1() const { return timer1_; }

  // One animation step (the timer's tick).
  void Timer1_Timer();
  short Contador() const { return contador_; }
  // The frame shown in Image1 (1 to 12), 0 before any.
  int CuadroMostrado() const { return cuadro_; }
  static constexpr int kCuadros = 12;

 private:
  void MostrarCuadro(int n);

  std::unique_ptr<Ui::Lbf_CtrlDisplay> ui_;
  QTimer* timer1_;
  QPixmap imageList1_[kCuadros];
  short contador_ = 0;
  int cuadro_ = 0;
};

}  // namespace session
