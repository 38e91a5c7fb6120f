#pragma once
// The scheduler window: the task name, the program it starts, the daily
// hour and "Backup completo"; Aceptar registers the daily backup through the
// console's scheduler logic (task-runner row or scheduled task).

#include "console/tareas.h"

#include <QDialog>

#include <memory>

class QLineEdit;

namespace Ui {
class FrmTareaProgramada;
}

namespace console {

class FrmTareaProgramada : public QDialog {
  Q_OBJECT

 public:
  // `aplicar` copies the accepted hour into the main window and saves it.
  explicit FrmTareaProgramada(QWidget* parent = nullptr, AplicarHora aplicar = {});
  ~FrmTareaProgramada() override;

  QLineEdit* TxtFields(int indice) const;
  // The backup folder; kept for the whole run, like the window's default
  // instance keeps it.
  static QString& CarpBck();
  // The executable name the window works under (tests set another).
  static QString& NombreEjecutable();

  void CrearTareaVerificador();
  // What the last Aceptar told the operator.
  const ResultadoTarea& UltimoResultado() const { return resultado_; }

 protected:
  // Entry boxes: Enter moves on, the hour box filters what is typed, the
  // box with the focus shows the focus colours.
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void aceptar();
  void completo(bool marcado);

  std::unique_ptr<Ui::FrmTareaProgramada> ui_;
  AplicarHora aplicar_;
  bool automatica_ = false;
  ResultadoTarea resultado_;
};

}  // namespace console
