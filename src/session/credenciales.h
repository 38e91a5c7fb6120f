#pragma once
// The installation's settings that the session start reads: the stored SQL
// passwords of the suite's databases, the fallback password of the last
// connection, the statistics database's name and the central database's
// defaults. They live in the program folder's "ZQ_BACKUP.ini" (the
// installation settings file, plat::RutaInstalacion); passwords are stored
// only encoded.

#include <QString>
#include <QStringList>

namespace session {

// A problem with the key of the stored passwords (or a value it cannot
// open): one line in QXERR.LOG under `rutina`, and the same on stderr.
void AvisarProblemaClave(const QString& rutina, const QString& mensaje);
// A stored value that cannot be decoded, named: `que` says which setting,
// and the reason follows (the key file's own problem, or a key that is not
// the one the value was encoded with); through AvisarProblemaClave.
void AvisarNoDecodificable(const QString& rutina, const QString& que);

// The stored SQL password of a suite database: the entry whose database
// equals `base` and whose server equals the host part of `servidor`
// (ObtieneIP), both trimmed, letter case ignored. Empty when there is no
// entry or it cannot be decoded (the reason, a key problem or a value the
// key does not open, goes to the error log).
QString PasswordBaseDatos(const QString& servidor, const QString& base);

// Stores (replaces) the entry of a server and database, the password
// encoded, under the settings file's lock: parallel stores all keep their
// entries, and every line not changed stays as it was. False when it could
// not be encoded (a key problem: see plat::Funciones::Encriptar) or written
// (a file that does not read as INI text is never rewritten); *error then
// says why, and the error log has it too.
bool GrabarPasswordBaseDatos(const QString& servidor, const QString& base, const QString& password,
                             QString* error = nullptr);

// The password the last-connection fallback uses when the INI file holds
// none ("Conexion/PasswordPorDefecto", stored encoded; empty by default).
QString PasswordPorDefecto();

// The suite's statistics database, the same name on every server
// ("Instalacion/BaseEstadisticas", default "QX_ESTADISTICAS", the name the
// whole suite and the backup script use).
QString NombreBaseEstadisticas();

// The suite's supervisor login ("Instalacion/LoginSupervisor"; none by
// default).
QString LoginSupervisor();

// Defaults of the central database where control events are recorded
// ("Central/..." settings; none is built in, every default is empty).
struct DefectosCentral {
  QString servidor;       // "Central/Servidor"
  QString servidor1;      // "Central/Servidor1"
  QString base;           // "Central/Base"
  QString usuario;        // "Central/Usuario"
  QString password;       // "Central/Password", stored encoded
  QStringList retiradas;  // "Central/DireccionesRetiradas": retired addresses
};
DefectosCentral LeerDefectosCentral();

}  // namespace session
