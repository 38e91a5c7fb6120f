#pragma once
// Control events of a backup run in the maker's central SQL Server: one
// call of sp_insertaControl on DBRemota per event. Events of one sequence
// share the control id the server hands out with the first one. Best
// effort: nothing the central server does raises or stops the run; an event
// it refuses goes to QXERR.LOG. Only the end of the program (a connection
// lost for good, plat::FinPrograma) passes through, as everywhere.

#include <QString>

namespace engine {

// Sends one event (type "A", "V", "F"...; message up to 255 characters).
// With idControl 0 the server's id is written back into it; otherwise it is
// sent unchanged. Without a central connection nothing happens.
void RegistrarControl(qint32& idControl, const QString& tipo, const QString& mensaje);

}  // namespace engine
