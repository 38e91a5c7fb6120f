#pragma once
// The windows behind the FTP batch's screen (remote/pantallaftp.h): the
// transfer toast FrmNotificacionRecepcioon, slid in and out as a desktop
// notification, and the interactive FTP window. The program installs it
// for its run:
//   remote::ui::PantallaVentanas pantalla;
//   plat::ScopedService<remote::PantallaFTP> g(pantalla);

#include "remote/pantallaftp.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class FrmNotificacionRecepcioon;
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

  FrmNotificacionRecepcioon* aviso() const { return aviso_; }
  frmMainFTP* ventana() const;

 private:
  FrmNotificacionRecepcioon& asegurarAviso();
  QPointer<FrmNotificacionRecepcioon> aviso_;
  QPointer<QWidget> ventana_;
};

}  // namespace remote::ui
