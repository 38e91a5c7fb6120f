#pragma once
// The cloud-folder dialog: where the Google Drive and Dropbox desktop
// clients keep their folders, chosen with the folder chooser and saved when
// the dialog closes.

#include <QDialog>

#include <memory>

namespace Ui {
class FrmNube;
}

namespace console {

class FrmNube : public QDialog {
  Q_OBJECT

 public:
  explicit FrmNube(QWidget* parent = nullptr);
  ~FrmNube() override;

  // Shows the folder chooser and returns its choice.
  QString SelCarpeta();

 protected:
  void done(int r) override;

 private:
  void configurar(bool drive);
  // Saves both folders, once.
  void guardar();
  std::unique_ptr<Ui::FrmNube> ui_;
  bool guardado_ = false;
};

// The default folders under the user's profile.
QString CarpetaNubePorDefecto(const QString& producto);

}  // namespace console
