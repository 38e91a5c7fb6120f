#pragma once
// The backup run of one database: EjecutarBackupBase backs up the database
// that DBPrincipal points to, full or differential, through the generated
// script and batch, packs the backup files, reads the outcome the script
// recorded ("ULTIMO_BCK_ESTADO") and then delivers the archives (cloud
// folder, uploads, housekeeping) or handles the failure (report, message,
// one restart when a differential backup has no base), and ends with the
// clean-up of its generated files. Every pass that gets past the
// preconditions sends one status report through engine::Entrega.
//
// It runs on the caller's thread and returns when the run is over; waits
// for started programs yield to the event loop and end at the configured
// time limit. Message boxes go through the prompt interface, so an
// unattended run (no display) logs them and goes on with the safe default.

#include <QString>

class cFindFiles;

namespace engine {

// Destino: the database's backup folder (empty: the "<PC>_DESTINO_BCK"
// setting). MostrarSplash: show the progress splash during the run.
// NombreBackup: the prefix of the backup files; empty gives
// "<server with \ as _>_<database>", written back. ForzarCompleto: a full
// backup whatever the day and the age of the last one.
void EjecutarBackupBase(QString& Destino, bool& MostrarSplash, QString& NombreBackup, bool& ForzarCompleto);

// The upload errors of the current delivery joined by " | " (emptied when a
// delivery starts, appended by the upload dispatch, sent in the report).
QString& gErroresSubida();

// The outcome of the last pass of the last run, as its status report gave
// it ("OK", "ADVERTENCIA" or "ERROR" and the report's message); empty when
// the run stopped before any report (a precondition failed).
struct ResultadoBackup {
  QString resultado, mensaje;
};
ResultadoBackup& gUltimoResultado();

// The file utility object of the last run (created by every run's
// production phase and kept); null before the first run.
cFindFiles* gBuscadorArchivos();

}  // namespace engine
