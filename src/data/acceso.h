#pragma once
// What the connection dialog "Control de Acceso" (data/ui/frmacceso.h) does
// besides showing its boxes: the single read of the registered connections
// it lists and looks up, the test connections, the registration of a typed
// connection, the maker's web link and the companion programs (the desktop
// shortcut is in data/accesodirecto.h). Nothing here has a window: the
// dialog hands in what was typed and shows what comes back; messages to the
// operator go through the prompts (platform/prompts.h).
//
// The services the dialog's work calls on (the shared error dialog, the
// opener of web addresses, the test connection) are interfaces reached with
// plat::Service<I>::get(); the session layer and tests install their own
// with plat::ScopedService<I>.

#include "data/basestxt.h"
#include "platform/servicio.h"
#include "platform/vberror.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace data {

// ------------------------------------------------------------ services

// The shared error dialog: answers 4 retry, 5 skip, anything else leave.
// The base class is the utility library's error dialog; the session layer
// installs its own.
class DialogoErrorAcceso {
 public:
  virtual ~DialogoErrorAcceso() = default;
  virtual int Mostrar(const plat::VbError& error, const QString& rutina);
};

// Opens the maker's web address (already checked to be http or https). The
// base class hands it to the system's opener.
class AbridorWeb {
 public:
  virtual ~AbridorWeb() = default;
  virtual plat::VbError Abrir(const QString& direccion);
};

// What a test connection is opened with.
struct PruebaConexion {
  QString servidor;
  QString dbName;
  QString usuario;
  QString password;
  QString proveedor;  // "SQLOLEDB"
};

// The test connection. `mostrarError` false: quietly, as the first test
// with the database's own login; true: the opening with its own error box,
// as the second test with the typed login. The base class opens a private
// connection and closes it again: the program's main connection is never
// closed, reopened or re-pointed.
class ProbadorConexion {
 public:
  virtual ~ProbadorConexion() = default;
  virtual bool Probar(const PruebaConexion& prueba, bool mostrarError);
};

// ------------------------------------------------------------ the registered connections

// How a read of the file meets an error. Preguntar: the error dialog's
// answer counts (retry repeats the failed step, skip keeps what the entry
// got and goes on, anything else ends the read). Informar: the error is
// shown and the read ends, whatever the answer.
enum class AnteErrorBases { Preguntar, Informar };

struct LecturaBases {
  QList<EntradaBase> entradas;  // in file order
  bool completa = true;         // false: an error ended the read early
};

// The one read of the registered-connections file at `ruta` (data/basestxt.h
// for its format). Errors go to the error dialog with `rutina` as the
// routine's label. `hasta`, when given, ends the read after the first entry
// for which it answers true.
LecturaBases LeerBasesAcceso(const QString& ruta, const QString& rutina, AnteErrorBases modo,
                             const std::function<bool(const EntradaBase&)>& hasta = {});

// The program folder's BASES.TXT (whatever its letter case) read for the
// dialog's list: empty and complete when there is no such file. Errors as
// "FormLoad", Preguntar.
LecturaBases LeerListaBases();

// A looked-up entry, its password decoded (empty when it does not decode).
struct BaseBuscada {
  QString servidor;
  QString baseDatos;
  QString login;
  QString password;
};

// The first entry of the program folder's BASES.TXT whose description,
// trimmed, equals `nombre`, trimmed (letter case counts). Nothing when none
// matched, the file is missing or a read error came first (shown as
// "DatosBase").
std::optional<BaseBuscada> DatosBase(const QString& nombre);

// A server field split at its first ":": the part before it upper-cased and
// trimmed, and the text after it as the port. Without ":" the server is as
// given and there is no port.
struct ServidorYPuerto {
  QString servidor;
  std::optional<QString> puerto;
};
ServidorYPuerto SepararPuerto(const QString& servidorCampo);

// ------------------------------------------------------------ test connection and registration

// True when a test connection opened quietly with these values.
bool ExisteBaseDeDatos(const QString& Servidor, const QString& Dbname, const QString& Usuario, const QString& Password,
                       const QString& Proveedor);

// The boxes of the dialog as typed.
struct ConexionTecleada {
  QString servidor;   // TxtServidor
  QString baseDatos;  // TxtDbName
  QString usuario;    // TxtUserId
  QString password;   // TxtUserPassword
  QString puerto;     // TxtPuerto
};

// What a registration leaves for the dialog to show.
struct ResultadoRegistro {
  // The lookup of the new description, when it ran (an empty entry when
  // nothing matched): the dialog's looked-up entry.
  std::optional<BaseBuscada> buscada;
  // The port value, once the description proved new: the number typed, or
  // 1433 for 0.
  std::optional<QVariant> puerto;
  // The boxes trimmed, once the description proved new.
  std::optional<ConexionTecleada> recortada;
  // An entry was appended (or its writing failed and was reported): the
  // list is to be read again.
  bool releerLista = false;
};

// Registers the typed connection: refuses names the file cannot hold and a
// description already registered with a server; tests a connection with the
// database's own login (its stored password, data/db_dll.h ClavesBases),
// then with the typed login; appends the entry when one opened; and tells
// the companion program, if installed, of the new connection. Each refusal
// or failure is told to the operator.
ResultadoRegistro RegistrarConexion(const ConexionTecleada& tecleada);

// ------------------------------------------------------------ settings, web link, programs

// The program's title: the application name trimmed, else its executable
// name.
QString TituloPrograma();

// The maker's web address ("Acceso/WebFabricante" of the installation
// settings); empty when none.
QString DireccionWeb();

// The companion program started after a registration ("Acceso/ProgramaODBC"
// of the installation settings; else "ODBC.exe" of the program folder, found
// whatever its letter case; empty when there is none).
QString ProgramaODBC();

// Opens the maker's address when it is an http or https address; anything
// else, or a failed opening, is told to the operator. Empty: nothing.
void AbrirWeb(const QString& direccion);

// Starts a command line (split as a shell would, never run by one) and
// waits for it, keeping the event loop turning. False with ErrDevuelto
// "Error al ejecutar el comando" when it could not be started.
bool EjecutarCmdRegDB(const QString& Archivo, QString& ErrDevuelto);

}  // namespace data
