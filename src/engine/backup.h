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
// A run works from the settings it is handed (engine/ajustesbackup.h),
// read once before it starts: a setting changed while it runs counts from
// the next run.
//
// It runs on the caller's thread and returns when the run is over; waits
// for started programs yield to the event loop and end at the configured
// time limit. Message boxes go through the prompt interface, so an
// unattended run (no display) logs them and goes on with the safe default.

#include "engine/ajustesbackup.h"

#include <QString>
#include <QStringList>

class cFindFiles;

namespace engine {

// What one run gives back.
struct ResultadoBackup {
  // The outcome of the last pass, as its status report gave it ("OK",
  // "ADVERTENCIA" or "ERROR" and the report's message); empty when the run
  // stopped before any report (a precondition failed).
  QString resultado, mensaje;
  // The upload errors of the last delivery joined by " | " (what the
  // report sent); empty when every upload went through or none was asked.
  QString erroresSubida;
  // What the run could not find out or do without stopping for it, and the
  // report has no place for (the disk figures it could not read), one text
  // each; the same lines go to QXERR.LOG.
  QStringList incidencias;
};

// Ajustes: the settings of the database the main connection points to.
// Destino: the database's backup folder (empty: the settings' destination,
// "<PC>_DESTINO_BCK"). MostrarSplash: show the progress splash during the
// run. NombreBackup: the prefix of the backup files; empty gives
// "<server with \ as _>_<database>", written back. ForzarCompleto: a full
// backup whatever the day and the age of the last one.
ResultadoBackup EjecutarBackup(const AjustesBackup& Ajustes, const QString& Destino, bool MostrarSplash,
                               QString& NombreBackup, bool ForzarCompleto);
// The same with the settings read now (LeerAjustes).
ResultadoBackup EjecutarBackup(const QString& Destino, bool MostrarSplash, QString& NombreBackup, bool ForzarCompleto);

// The same run with the suite's by-reference arguments; its result is only
// what it recorded (ULTIMO_BCK_ESTADO) and reported.
void EjecutarBackupBase(QString& Destino, bool& MostrarSplash, QString& NombreBackup, bool& ForzarCompleto);

// No run: the database the main connection points to records "ERROR" with
// `problema` (ULTIMO_BCK_ESTADO), the error log and the status report (with
// the settings' client code) say it, as a run that refuses its folder
// does. For a setting refused before any run (the console's destination).
ResultadoBackup RechazarBackup(const AjustesBackup& Ajustes, const QString& problema);

// The file utility object of the last run (created by every run's
// production phase and kept); null before the first run.
cFindFiles* gBuscadorArchivos();

// The free and total bytes of a drive text's volume (cFindFiles drive
// texts: "c:\\" or a folder), as the run reads them for its report. The
// run asks the one in force (plat::Service<EspacioDiscos>); the default
// asks the run's cFindFiles. False, with the reason, when the volume has no
// figures to give.
class EspacioDiscos {
 public:
  virtual ~EspacioDiscos() = default;
  virtual bool Leer(const QString& unidad, double& libre, double& total, QString& error);
};

}  // namespace engine
