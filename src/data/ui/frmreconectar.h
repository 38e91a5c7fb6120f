#pragma once
// The reconnection window: shown while the data layer tries to reopen a lost
// connection, with the progress of the current cycle of tries, "Reintentar"
// (start a new cycle at once) and "Cerrar Sistema" (end the program).

#include "data/reconexion.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class frmReconectar;
}

namespace data {

class frmReconectar : public QDialog {
  Q_OBJECT

 public:
  explicit frmReconectar(QWidget* parent = nullptr);
  ~frmReconectar() override;

  // The operator asked to close the program.
  bool Cancelar = false;
  // The operator asked to restart the tries at once.
  bool Reintentar = false;

  QLabel* lblMensaje() const;
  QProgressBar* prgIntentos() const;
  QPushButton* CmdReintentar() const;
  QPushButton* cmdCancelar() const;

 protected:
  // Closing the window by other means runs nothing of its own.
  void reject() override {}

 private:
  std::unique_ptr<Ui::frmReconectar> ui_;
};

// The reconnection progress on frmReconectar: the window is created when a
// cycle starts and closed at the end.
class VentanaReconexion : public ProgresoReconexion {
 public:
  VentanaReconexion();
  ~VentanaReconexion() override;
  bool Disponible() const override { return true; }
  void Inicio(const QString& mensaje) override;
  void Intento(int intento, int intentos) override;
  void Esperar(int ms) override;
  bool CancelarPedido() const override;
  bool ReintentarPedido() const override;
  void Fin() override;
  // The window while the data layer uses it.
  frmReconectar* Ventana() const { return frm_.get(); }

 private:
  std::unique_ptr<frmReconectar> frm_;
};

}  // namespace data
