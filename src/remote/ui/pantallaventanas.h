#pragma once
// The windows behind the FTP batch's screen (remote/pantallaftp.h): the
// transfer toast FrmNotificacionRecepcioon, slid in and out as a desktop
// notification, the interactive FTP window and the client's hidden message
// window FrmMsg. The program installs them for its run where it has a
// display (PantallaDelPrograma); a test installs them with
//   remote::ui::PantallaVentanas pantalla;
//   plat::ScopedService<remote::PantallaFTP> g(pantalla);

#include "remote/pantallaftp.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class FrmNotificacionRecepcioon;
class FrmMsg;
}

namespace remote::ui {

class frmMainFTP;

// The toast: a tool window with a title, a line of information, a progress
// text and a progress bar.
class FrmNotificacionRecepcioon : public QWidget {
  Q_OBJECT
 public:
  explicit FrmNotificacionRecepcioon(QWidget* parent = nullptr);
  ~FrmNotificacionRecepcioon() override;
  Ui::FrmNotificacionRecepcioon& ui() { return *ui_; }

 private:
  std::unique_ptr<Ui::FrmNotificacionRecepcioon> ui_;
};

// The FTP client's message window: a fixed dialog with two lines and a
// progress bar. It only receives the server's reply text (lblArchivo);
// nothing shows it.
class FrmMsg : public QDialog {
  Q_OBJECT
 public:
  explicit FrmMsg(QWidget* parent = nullptr);
  ~FrmMsg() override;
  Ui::FrmMsg& ui() { return *ui_; }

 private:
  std::unique_ptr<Ui::FrmMsg> ui_;
};

class PantallaVentanas final : public PantallaFTP {
 public:
  ~PantallaVentanas() override;
  void actualizarAviso(const QString& caption, const QString& titulo, const QString& info) override;
  void mostrarAviso() override;
  void cerrarAviso() override;
  void progresoAviso(qint64 maximo, qint64 valor) override;
  void textoProgresoAviso(const QString& texto) override;
  void abrirVentanaFTP() override;
  void cerrarVentanaFTP() override;
  void respuestaServidor(const QString& texto) override;

  FrmNotificacionRecepcioon* aviso() const { return aviso_; }
  FrmMsg* mensajes() const { return mensajes_; }
  frmMainFTP* ventana() const;

 private:
  FrmNotificacionRecepcioon& asegurarAviso();
  QPointer<FrmNotificacionRecepcioon> aviso_;
  QPointer<QWidget> ventana_;
  QPointer<FrmMsg> mensajes_;
};

// Installs the windows for the program's run where it has a display: a run
// without one (the scheduled backup) keeps showing nothing.
class PantallaDelPrograma {
 public:
  explicit PantallaDelPrograma(bool conVentanas);
  ~PantallaDelPrograma();
  PantallaDelPrograma(const PantallaDelPrograma&) = delete;
  PantallaDelPrograma& operator=(const PantallaDelPrograma&) = delete;

 private:
  PantallaVentanas ventanas_;
  std::optional<plat::ScopedService<PantallaFTP>> guarda_;
};

}  // namespace remote::ui
