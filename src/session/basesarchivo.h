#pragma once
// The registered-connections file as the session's services offer it.

#include "data/basestxt.h"

#include <QString>

namespace session {

// Appends one entry to BASES.TXT (data::AgregarBaseArchivo: the file named
// by data::gArchivoBases(), the program folder's by default, with
// data::gPuertoBases() as port). The error, if any, is the caller's to
// handle; nothing is written then.
inline plat::VbError AgregarBaseArchivo(const QString& descripcion, const QString& baseDatos, const QString& login,
                                        const QString& password, const QString& servidor, const QString& direccion,
                                        bool& oracle) {
  return data::AgregarBaseArchivo(descripcion, baseDatos, login, password, servidor, direccion, oracle);
}

}  // namespace session
