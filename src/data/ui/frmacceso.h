#pragma once
// The connection dialog "Control de Acceso": the operator names the database
// and server and types the application user and password. It lists the
// registered connections of BASES.TXT, fills the boxes from a picked entry,
// and offers the registration of the typed connection, a desktop shortcut
// for it and the maker's web link; what those do is in data/acceso.h and
// data/accesodirecto.h, this class only maps its boxes to and from them.
//
// Callers (the opening of a connection and the login check) create it,
// fill its boxes with Cargar(), show it with Mostrar() and read Respuesta():
// what was typed, returned, never written anywhere by the dialog. "Conectar"
// and "Cancelar" only hide it.

#include "data/acceso.h"
#include "data/db_dll.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <memory>

class QLineEdit;

namespace Ui {
class frmAcceso;
}

namespace data {

class frmAcceso : public QDialog {
  Q_OBJECT

 public:
  // Loads the dialog: centres it, fills the list, puts the hints in and
  // applies the common look.
  explicit frmAcceso(QWidget* parent = nullptr);
  ~frmAcceso() override;

  // True when closed with "Conectar", False when closed with "Cancelar".
  bool Aceptar = false;

  // The callers' filling: database, server, application user and password,
  // and "SQL Server" selected.
  void Cargar(const DatosAcceso& datos);
  // With Aceptar: the database, server and platform the boxes hold now, and
  // the user and password as they were typed when "Conectar" was pressed.
  RespuestaAcceso Respuesta() const;

  // Registers the typed connection when the registered-connections file
  // does not exist yet.
  void RegistrarBases();
  // Refills lstBases from the file and picks its first entry.
  void llenarlist();
  // Looks up the first entry whose description, trimmed, equals Nombre,
  // trimmed (letter case counts) and keeps it as the looked-up entry. False
  // when none matched (or the file is missing or could not be read).
  bool DatosBase(const QString& Nombre);
  // True when a private test connection opened with these values.
  bool ExisteBaseDeDatos(const QString& Servidor, const QString& Dbname, const QString& Usuario, const QString& Password,
                         const QString& Proveedor);
  // Fills the boxes from the entry picked in lstBases.
  void AsignarDatosBase();
  // Puts the box's hint in when it is blank or already holds the hint.
  void MensajeInicial(QLineEdit* ObjTxt);
  // data::EjecutarCmdRegDB; nothing in this program calls it.
  bool EjecutarCmdRegDB(const QString& Archivo, QString& ErrDevuelto);

  // Shows the dialog modally through the prompt interface (a run without a
  // person gets "Cancelar"). Returns the dialog's result code.
  int Mostrar();
  // A connection dialog is being shown modally right now.
  static bool EnUso();

  // The looked-up entry (after DatosBase) and the port value.
  const BaseBuscada& buscada() const { return buscada_; }
  QVariant puerto() const { return puerto_; }

 protected:
  // Esc answers like "Cancelar".
  void reject() override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  // The window has no frame of its own: a thin line sets it off from what
  // lies behind it.
  void paintEvent(QPaintEvent* evento) override;
  void showEvent(QShowEvent* evento) override;

 private:
  // The boxes widen, and the window with them, until each hint is read
  // whole in the boxes' font.
  void AnchoParaPistas();
  void Conectar();
  void Cancelar();
  void Registrar();
  void TeclaEnter(QLineEdit* desde);
  ConexionTecleada Tecleada() const;

  std::unique_ptr<Ui::frmAcceso> ui_;
  BaseBuscada buscada_;
  QVariant puerto_;
  QString usuarioTecleado_, passwordTecleado_;
  bool poniendoPista_ = false;
};

// Shows the dialog for the opening of a connection: the boxes take the
// given values and "SQL Server" is selected. While a connection dialog is
// already on screen the call counts as cancelled (a dialog never opens over
// itself).
RespuestaAcceso MostrarDialogoAcceso(const DatosAcceso& datos);

// The data layer's openings ask through this dialog while one is installed
// (plat::ScopedService<DialogoAcceso>).
class VentanaAcceso final : public DialogoAcceso {
 public:
  RespuestaAcceso Pedir(const DatosAcceso& datos) override;
};

}  // namespace data
