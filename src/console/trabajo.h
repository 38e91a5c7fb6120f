#pragma once
// The SQL Server Agent job "BACKUP_" + database: one step that backs the
// database up into a file named after the weekday, and one weekly schedule
// per weekday with an hour. Nothing in the program offers it; it works from
// the main window's destination and hours.

#include <QString>

#include <array>

namespace console {

// The logical name of the main connection's log file (the last "LOG ONLY"
// row of sp_helpfile), empty when there is none.
QString ArchivoLogPrincipal();

// Creates the job on the main connection's server and returns the report
// the operator is shown ("Proceso Finalizado" or the server's error).
QString GenerarTrabajoSQL(const QString& destino, const std::array<QString, 7>& horas);

}  // namespace console
