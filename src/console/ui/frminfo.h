#pragma once
// The information windows: FrmInfo2 (system summary and activity monitor),
// FrmSplashDatos (the data-sending panel) and FrmMvVentas (a form without
// behaviour). Nothing in the program opens them; a caller shows them.

#include "console/info.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QTimer;

namespace Ui {
class FrmInfo2;
class FrmSplashDatos;
class FrmMvVentas;
}  // namespace Ui

namespace console {

// Whether the activity display is on.
bool& MostrarActividad();

class FrmInfo2 : public QDialog {
  Q_OBJECT

 public:
  explicit FrmInfo2(QWidget* parent = nullptr);
  ~FrmInfo2() override;
  void Aviso(const QString& mensaje, bool Secundario);
  void AjustaPantalla();
  int PasoSpinnerActual() const { return paso_; }

 protected:
  void done(int r) override;

 private:
  std::unique_ptr<Ui::FrmInfo2> ui_;
  int paso_ = 0;
};

class FrmSplashDatos : public QWidget {
  Q_OBJECT

 public:
  explicit FrmSplashDatos(QWidget* parent = nullptr);
  ~FrmSplashDatos() override;
  QVariant ActualizarInfo(int Index, const QString& dato, const QString& Titulo, const QString& Estado);
  QTimer* Timer1() const { return timer_; }

 private:
  std::unique_ptr<Ui::FrmSplashDatos> ui_;
  QTimer* timer_;
};

class FrmMvVentas : public QWidget {
  Q_OBJECT

 public:
  explicit FrmMvVentas(QWidget* parent = nullptr);
  ~FrmMvVentas() override;
  void AgregoRegargo(const QVariant&) {}
  void AnulacionCompleta(const QVariant&, const QVariant&, const QVariant&, const QVariant&) {}
  void ObtieneBorrador() {}

 private:
  std::unique_ptr<Ui::FrmMvVentas> ui_;
};

}  // namespace console
