#pragma once
// What the interactive FTP window (frmMainFTP) needs that is not a widget:
// the texts of its list rows and messages, and the last connection it
// remembers. The server, user and password are kept per user in the
// settings store (QSettings, organisation "DEZADEridozu", group "Settings",
// keys "Server", "User", "Password"); the password only encoded with the
// program's password encoding. A stored password that is not in encoded form
// is read as plain text and stored encoded at the next successful connection.

#include "remote/cftp.h"

#include <QString>

namespace remote {

// Nine three-character marks: " A ", " C ", " D ", " H ", " N ", " O ",
// " R ", " S ", " T " for the flags that are set, " - " for the others.
QString AtributosFila(const cDirItem& item);

// Seconds with grouped thousands and two decimals ("###,##0.00").
QString SegundosTexto(double segundos);

struct ConexionFtpGuardada {
  QString servidor;
  QString usuario;
  QString clave;
};
ConexionFtpGuardada LeerConexionFtp();
// False when the password could not be encoded (then nothing is stored).
bool GrabarConexionFtp(const ConexionFtpGuardada& c);

}  // namespace remote
