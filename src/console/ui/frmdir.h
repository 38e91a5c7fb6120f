#pragma once
// The folder chooser: a drive (mount point) and a folder of it; "&Aceptar"
// leaves the folder in SelPath, "&Cancelar" leaves it empty.

#include <QDialog>

#include <memory>

class QFileSystemModel;

namespace Ui {
class FrmDir;
}

namespace console {

class FrmDir : public QDialog {
  Q_OBJECT

 public:
  explicit FrmDir(QWidget* parent = nullptr);
  ~FrmDir() override;

  // The last choice; kept for the whole run.
  static QString& SelPath();
  // Shows `carpeta` in the tree (tests and callers that know a start).
  void IrA(const QString& carpeta);
  QString CarpetaActual() const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  std::unique_ptr<Ui::FrmDir> ui_;
  QFileSystemModel* modelo_;
  bool siguiendo_ = false;  // the tree keeps the folder of IrA in view
};

}  // namespace console
