#pragma once
// Connections of a session beyond the application database: the suite's
// statistics database on the same server (which holds this program's
// options and the command time-out), the central database where control
// events are recorded, and the entry record of a program of the suite.

#include <QString>

namespace session {

// Opens DBEstadisticas on the main connection's server and loads gTimeOut
// from its setting "TimeOut" (45 when the setting gives nothing usable or
// the database cannot be opened). Failing steps are skipped silently.
void VerificaConexionQX();

// Opens DBRemota on the given central server, or, when `servidorDado` is
// empty, from the two sets of settings of the statistics database (the
// second set is tried when the first fails). A terminal code marks that
// terminal of V_TA_TPV as connected or not. True when DBRemota is open.
// Port 3306 is refused at once. `flag` is not read.
bool ConexionBaseRemota(const QString& servidorDado, const QString& baseDada, const QString& usuarioDado,
                        const QString& claveDada, const QString& codigoTerminal, const QString& puertoDado,
                        bool flag = true);

// Records that the session user entered a form or program of the suite
// (empty: the running program) in Control_Acceso. This program records
// nothing.
void RegistraIngresoTarea(const QString& nombreIngreso);

}  // namespace session
