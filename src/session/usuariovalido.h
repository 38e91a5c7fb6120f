#pragma once
// The application login against the suite's user table, and the action log
// row of a voucher or of a failed login.

#include <QString>

namespace session {

// True when the user and password pass. A user named like the current
// database passes at once (the account of the unattended runs). Otherwise
// the user's row of TA_USUARIOS for this program family decides: the
// password, decoded, must match (letter case ignored). The session user
// becomes the name found; the administrator flags are set from the row only
// when the password matched, and are cleared on every other outcome.
// A user table that cannot be read throws data::ErrorBD.
bool UsuarioValido(const QString& usuario, const QString& password);

// Adds one row to V_MV_CPTEACCIONES. An empty complement becomes "0" (the
// caller's variable too). Failing steps are skipped; nothing is reported.
void RegistraAccionCpte(const QString& tipoComprobante, const QString& idComprobante, QString& complemento, bool esInsercion,
                        bool esModificacion, const QString& noUsado, const QString& descripcion, const QString& cuenta,
                        bool esError);

}  // namespace session
