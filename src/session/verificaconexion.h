#pragma once
// The session start: reads the session parameter string, fills the session
// values, opens the main and statistics connections, prepares the lookups
// and the most-used settings and checks the application login, giving the
// operator up to three attempts in the connection dialog. When no
// connection or no login is reached the program ends here.

#include "platform/servicio.h"

#include <QString>

#include <memory>

namespace session {

// What the session start hands the record lookups (their connection, the
// query-mask switch and the mask file).
struct PreparacionConsultas {
  QString gConnString;
  bool gUsarMascarasConsultas = false;
  QString gRutaMascaraConsultas;
};
PreparacionConsultas& gConsultaSesion();

// Writes the default query masks to the mask file. The record lookups
// provide it (a ScopedService<MascarasConsultas> for the program's run);
// until they do, nothing is written.
class MascarasConsultas {
 public:
  virtual ~MascarasConsultas() = default;
  virtual void Crear(const QString& rutaMascaras) {}
};

// The session start. `lineaComando` empty: the program's own command line
// (its arguments joined by blanks). `ultimoValor` asks for the INI file's
// last connection when the string is blank. `connString` is given to the
// opening and receives the Oracle string when the server carries "#".
// `lCursor` is the cursor location of the main connection.
void VerificaConexion(bool ultimoValor, const QString& lineaComando, QString& connString, long lCursor);

// The session layer's pieces installed into the layers below and beside it
// for as long as the object lives: the stored-password lookup of the data
// layer, the configuration of the shared services, the most-used settings'
// sources and the start-up's services. The program holds one for its whole
// run (beside the windows, session/ui/ventanassesion.h); a test holds one
// where it runs the real session start.
class ServiciosSesion {
 public:
  ServiciosSesion();
  ~ServiciosSesion();
  ServiciosSesion(const ServiciosSesion&) = delete;
  ServiciosSesion& operator=(const ServiciosSesion&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace session
