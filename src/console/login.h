#pragma once
// The per-database login: CDB7.SQL creates the login named after a database,
// with that database as its default, its server roles, its user in the
// database and the user's roles, and runs it on the main connection.
//
// The password is generated here, stored encoded among the installation's
// credentials (where the session start reads it) and returned; it is never
// the database's name. The script holds it only while it runs: the file is
// written privately into the per-user temporary folder and removed
// afterwards.

#include <QString>

#include <optional>

namespace console {

// The script's folder: TEMP, or the per-user temporary folder when TEMP is
// blank; with one trailing separator.
QString CarpetaScriptLogin();

// Whether the server has a login of that name; nullopt when the main
// connection cannot tell.
std::optional<bool> ExisteLogin(const QString& nombre);

// Creates the login and returns the password its database signs in with:
// the generated one, stored, when the script created the login; otherwise
// (the login existed, or the connection may not create logins) the stored
// one is kept and returned, after a message to the operator. Empty when the
// script could not be written, after the message box the operator is shown.
// The main connection is back in its database afterwards.
QString RegistrarUsuario(const QString& nombre);

}  // namespace console
