#pragma once
// The reconnection window: shown while the data layer tries to reopen a lost
// connection, with the progress of the current cycle of tries, "Reintentar"
// (start a new cycle at once) and "Cerrar Sistema" (end the program).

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

}  // namespace data
