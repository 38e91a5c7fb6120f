#pragma once
// The connection dialog "Control de Acceso": the operator names the database
// and server and types the application user and password. It lists the
// registered connections of BASES.TXT, fills the boxes from a picked entry,
// registers a new connection after a test connection opens, and writes a
// desktop shortcut that starts the program for the typed connection.
//
// Callers (the opening of a connection and the login check) create it,
// fill its boxes, show it with Mostrar() and read Aceptar and the boxes.
// "Conectar" and "Cancelar" only hide it.
//
// Test connections are made on a private connection of their own; the
// program's main connection is never closed, reopened or re-pointed by the
// dialog.

#include "platform/vberror.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Ui {
class frmAcceso;
}

namespace data {

struct DatosAcceso;
struct RespuestaAcceso;

// What a test connection is opened with.
struct PruebaConexion {
  QString servidor;
  QString dbName;
  QString usuario;
  QString password;
  QString proveedor;  // "SQLOLEDB"
};

class frmAcceso : public QDialog {
  Q_OBJECT

 public:
  // Loads the dialog: centres it, fills the list, puts the hints in and
  // applies the common look.
  explicit frmAcceso(QWidget* parent = nullptr);
  ~frmAcceso() override;

  // True when closed with "Conectar", False when closed with "Cancelar".
  bool Aceptar = false;

  // Registers the typed connection when the registered-connections file
  // does not exist yet.
  void RegistrarBases();
  // Refills lstBases from the file and picks its first entry.
  void llenarlist();
  // Looks up the first entry whose description, trimmed, equals Nombre,
  // trimmed (letter case counts); its password is decoded. False when none
  // matched (or the file is missing or could not be read).
  bool DatosBase(const QString& Nombre);
  // True when a private test connection opened with these values.
  bool ExisteBaseDeDatos(const QString& Servidor, const QString& Dbname, const QString& Usuario,
                         const QString& Password, const QString& Proveedor);
  // Fills the boxes from the entry picked in lstBases.
  void AsignarDatosBase();
  // Puts the box's hint in when it is blank or already holds the hint.
  void MensajeInicial(QLineEdit* ObjTxt);
  // Starts a command line (split as a shell would, never run by one) and
  // waits for it, keeping the window events flowing. False with ErrDevuelto
  // "Error al ejecutar el comando" when it could not be started.
  bool EjecutarCmdRegDB(const QString& Archivo, QString& ErrDevuelto);

  // Shows the dialog modally through the prompt interface (a run without a
  // person gets "Cancelar"). Returns the dialog's result code.
  int Mostrar();
  // A connection dialog is being shown modally right now.
  static bool EnUso();

  // The looked-up entry (after DatosBase) and the port value.
  QString servidorBuscado() const { return servidor_; }
  QString baseBuscada() const { return base_; }
  QString usuarioBuscado() const { return usuario_; }
  QString passwordBuscado() const { return password_; }
  QVariant puerto() const { return puerto_; }

  QLineEdit* TxtUserId() const;
  QLineEdit* TxtUserPassword() const;
  QLineEdit* TxtDbName() const;
  QLineEdit* TxtServidor() const;
  QLineEdit* TxtPuerto() const;
  QComboBox* CboPlataformaDB() const;
  QListWidget* lstBases() const;
  QPushButton* CmdRegistrar() const;
  QPushButton* CmdLineaComando() const;
  QPushButton* bcAceptar() const;
  QPushButton* bcCancelar() const;
  QLabel* Label8() const;

  // ---------------------------------------------------------- services
  // The test connection. `mostrarError` false: quietly, as the first test
  // with the database's own login; true: the opening with its own error
  // box, as the second test with the typed login. The default opens a
  // private connection and closes it again.
  using ProbadorConexion = std::function<bool(const PruebaConexion&, bool mostrarError)>;
  static ProbadorConexion& ProbarConexion();
  // The shared error dialog; answers 4 retry, 5 skip, else leave. The
  // default is the utility library's error dialog; the session layer
  // installs its own.
  static std::function<int(const plat::VbError&, const QString& rutina)>& ManejoError();
  // Opens the maker's web address (only http and https reach it). The
  // default hands it to the system's opener.
  static std::function<plat::VbError(const QString& direccion)>& AbrirDireccion();

  // The maker's web address ("Acceso/WebFabricante" of the installation
  // settings) and the companion program started after a registration
  // ("Acceso/ProgramaODBC"; else "ODBC.exe" of the program folder, found
  // whatever its letter case; empty when there is none).
  static QString DireccionWeb();
  static QString ProgramaODBC();

 protected:
  // Esc answers like "Cancelar".
  void reject() override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  // The window has no frame of its own: a thin line sets it off from what
  // lies behind it.
  void paintEvent(QPaintEvent* evento) override;

 private:
  void Conectar();
  void Cancelar();
  void Registrar();
  void CrearAccesoDirecto();
  void AbrirWeb();
  void TeclaEnter(QLineEdit* desde);

  std::unique_ptr<Ui::frmAcceso> ui_;
  QString rutaBases_;
  // The last entry read from the file.
  QString campoDescripcion_, campoBase_, campoUsuario_, campoPassword_, campoServidor_;
  // The looked-up entry.
  QString servidor_, base_, usuario_, password_;
  QVariant puerto_;
  bool poniendoPista_ = false;
};

// Shows the dialog for the opening of a connection: the boxes take the
// given values and "SQL Server" is selected. While a connection dialog is
// already on screen the call counts as cancelled (a dialog never opens over
// itself).
RespuestaAcceso MostrarDialogoAcceso(const DatosAcceso& datos);

// Makes the data layer's openings ask through this dialog.
void InstalarDialogoAcceso();

}  // namespace data
