#pragma once
// frmMainFTP: the small interactive FTP client. The operator types a server,
// user and password, connects (port 21), browses the remote folders in the
// list and uploads, downloads, renames and deletes files and creates and
// removes folders. The window holds one cFTP and remembers the last
// connection (ventanaftp.h). Every message goes through the prompts.

#include "remote/cftp.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class frmMainFTP;
}
class QTreeWidgetItem;

namespace remote::ui {

class frmMainFTP : public QDialog {
  Q_OBJECT
 public:
  // `puerto`: the FTP port the window connects to (21; tests give another).
  explicit frmMainFTP(QWidget* parent = nullptr, int puerto = 21);
  ~frmMainFTP() override;

  cFTP& cliente() { return *mFTP; }

 protected:
  // The file dialogs of `cd`; nullopt when the operator cancels.
  virtual std::optional<QString> elegirGuardar(const QString& nombre);
  virtual std::optional<QString> elegirAbrir();
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void ajustarColumnas();
  void conectar();
  void desconectar();
  void refrescar();
  void bajar();
  void subir();
  void renombrar();
  void eliminar();
  void crearCarpeta();
  void dobleClic();
  // The entry of the selected row; nullptr for none or "..".
  const cDirItem* seleccion(bool* esPadre = nullptr) const;
  void progreso(qint64 actual, qint64 total);

  std::unique_ptr<Ui::frmMainFTP> ui_;
  std::unique_ptr<cFTP> mFTP;
  int puerto_;
};

}  // namespace remote::ui
