#pragma once
// The backup run of one database as the console calls it: the engine's
// EjecutarBackupBase on the database the main connection points to. The
// console reaches it through this service so that its tests can record the
// calls; the program's own implementation is the engine's.

#include "engine/ajustesbackup.h"

#include <QString>

namespace console {

// What the run reported of its last pass: "OK", "ADVERTENCIA" (the backup
// was made, something after it failed) or "ERROR", with the report's
// message; empty when it sent no report.
struct SalidaMotor {
  QString resultado, mensaje;
};

class MotorBackup {
 public:
  virtual ~MotorBackup() = default;
  // ajustes: the database's settings, read once for this run; destino: the
  // database's backup folder (no trailing separator); splash:
  // show the progress splash; nombre: the name that prefixes the backup
  // files (empty: server and database, written back); completo: force a
  // full backup. Returns when the run is over; its outcome is what it
  // recorded as ULTIMO_BCK_ESTADO, and what its report said.
  virtual SalidaMotor EjecutarBackupBase(const engine::AjustesBackup& ajustes, QString& destino, bool splash,
                                         QString& nombre, bool completo) = 0;
  // No backup of that database: its run records "ERROR" with `problema` and
  // reports it, as a run that refuses its folder does.
  virtual SalidaMotor Rechazar(const engine::AjustesBackup& ajustes, const QString& problema) = 0;
};

}  // namespace console
