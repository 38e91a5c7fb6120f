#pragma once
// Client of the file web service (KestArchivos): a form login that leaves
// cookies, an anti-forgery token read from the home page, folder creation
// and the upload of one archive into "CLIENTES/<code>/BACKUP".
//
// Every function returns false on failure with one error text in
// UltimoErrorArchivos() (entrega.h), in the words the suite's logs carry.
// The login is kept for the run and reused; a login that the service has
// dropped (a later request answered 401, or 302 to the login page) is made
// again once and the request repeated. The upload streams the file from
// disk with constant memory at any size. An empty password (none
// configured, or one the key file cannot decode) sends no login at all.

#include "remote/respuestahttp.h"

#include <QByteArray>
#include <QString>

namespace remote {

// The client's state for the run.
struct SesionArchivos {
  QString cookies;        // gCookiesArchivos: "a=1; b=2", one character per byte received (sent back as Latin-1)
  QString token;          // gTokenArchivos
  bool activa = false;    // gSesionArchivos
  QString ultimaCarpeta;  // gUltimaCarpetaCliente
};
SesionArchivos& gSesionArchivos();
// Forgets the state (a new run; tests).
void ReiniciarSesionArchivos();

bool LoginArchivos();
bool CrearCarpetaArchivos(const QString& padre, const QString& nombre);
bool AsegurarCarpetaCliente(const QString& codigo);
bool SubirArchivoHTTP(const QString& rutaLocal, const QString& codigo, const QString& nombreRemoto);

}  // namespace remote
