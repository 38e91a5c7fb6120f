#pragma once
// The operator message box: a caption, a centred message, one icon slot out
// of five and an "&Aceptar" button, with an optional timed close.
//
// A caller sets Titulo, mensaje and Espera, then shows the window modally
// (through plat::prompter().runDialog, so an unattended run never waits on
// it). The window loads (copies the values, centres and themes itself) when
// it is first shown or when one of its icon slots is first touched. With a
// positive Espera the window hides itself Espera seconds after its latest
// activation; the wait yields to the event loop on every pass, so the button
// keeps working, and the modal call returns when the wait has run out.

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class FrmMsgBox;
}

namespace session {

class FrmMsgBox : public QDialog {
  Q_OBJECT

 public:
  explicit FrmMsgBox(QWidget* parent = nullptr);
  ~FrmMsgBox() override;

  QString Titulo;
  QString mensaje;
  short Espera = 0;  // seconds; 0 or less: no timed close
  short Boton = 0;   // reserved

  // Icon slot 0 to 4 (stop, information, question, exclamation, neutral);
  // touching one loads the window.
  QLabel* Image1(int indice);
  // Copies Titulo and mensaje to the window again and repaints the text.
  void ActualizarLeyenda();
  // Loads the window once: centre, caption and text, theming.
  void Cargar();
  bool Cargado() const { return cargado_; }
  // The deadline (clock milliseconds) of the running wait, 0 when none.
  qint64 Plazo() const { return esperando_ ? plazo_ : 0; }

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Activar();
  void AjustarAlMensaje();
  void Esperar();
  void Aceptar();

  std::unique_ptr<Ui::FrmMsgBox> ui_;
  QTimer* despertador_;
  bool cargado_ = false;
  bool esperando_ = false;
  bool esperaPendiente_ = false;
  qint64 plazo_ = 0;
};

// Shows a message in a fresh FrmMsgBox with the icon of the style (16 stop,
// 64 information, 32 question, 48 exclamation, anything else neutral) and
// waits until it is closed or has hidden itself after `espera` seconds.
// A window that cannot be shown is a line in the error log, never an error
// of the caller's; only the end of the program (plat::FinPrograma) passes.
void MensajeTemporal(const QString& texto, short estilo, const QString& titulo, short espera);

// The icon slot that a message-box style shows.
int SlotIcono(short estilo);

}  // namespace session
