#pragma once
// The registered-connections file as the session's services offer it, and
// the wiring of the data layer's windows to the session's shared services.

#include "data/basestxt.h"

#include <QString>

namespace session {

// Appends one entry to BASES.TXT (data::AgregarBaseArchivo: the file named
// by data::gArchivoBases(), the program folder's by default, with
// data::gPuertoBases() as port). The error, if any, is the caller's to
// handle; nothing is written then.
inline plat::VbError AgregarBaseArchivo(const QString& descripcion, const QString& baseDatos,
                                        const QString& login, const QString& password,
                                        const QString& servidor, const QString& direccion, bool& oracle) {
  return data::AgregarBaseArchivo(descripcion, baseDatos, login, password, servidor, direccion, oracle);
}

// Gives the data layer's windows the session's services: the common look
// (flat buttons, the configured style), the shared error dialog, the shell
// opener for the maker's web address, and the connection dialog for the
// openings that ask for parameters. Called once at start-up.
void InstalarServiciosDatos();

}  // namespace session
