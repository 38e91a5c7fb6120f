#pragma once
// The scheduler window's work: registering the daily unattended backup.
//
// Under the program's standard name the daily backup is the row
// BACKUP_DIARIO of the suite's task runner (TA_TAREAS_AUTOMATICAS); under any
// other name the window writes tarea.xml, CerrarExe.CMD and TAREA.CMD into
// the backup folder and runs TAREA.CMD, whose SCHTASKS lines the batch
// interpreter hands to the scheduler stand-in. The suite's task runner has
// no counterpart here: its stand-in (zqordovan) gets a daily task of its
// own, which reads the row. Either way the installation's locations are
// recorded in its settings first, since a scheduled run starts with an empty
// environment. The operator is told the task was registered only when the
// scheduler says so; otherwise he gets the scheduler's own error.
//
// The scheduled command carries no password: the program reads the
// database's stored credentials when it starts.

#include "console/ajustes.h"

#include <QString>
#include <QTime>

#include <functional>

namespace console {

// Task-runner mode: the executable's name, trimmed, is the standard one.
bool ModoTareaAutomatica(const QString& nombreEjecutable);

// What loading the window puts into it; the backup folder is the
// settings' destination.
struct CargaTarea {
  bool automatica = false;
  QString carpBck;
  QString parametros;
  QString nombre;
  QString proceso;
};
CargaTarea CargarTarea(const QString& nombreEjecutable, const AjustesBackup& ajustes);

// Copies the accepted hour ("HH:mm") into the main window's seven hour
// boxes and saves its settings.
using AplicarHora = std::function<void(const QString& hora)>;

struct ResultadoTarea {
  bool registrada = false;
  QString mensaje;  // what the operator is shown (empty: nothing more)
};

// Aceptar in scheduled-task mode. Refuses a hour that is not H:mm / HH:mm
// ("Corrija o ingrese una hora valida") before writing anything.
ResultadoTarea CrearTareaWindows(const QString& carpBck, const QString& nombre, const QString& proceso,
                                 const QString& parametros, const QString& hora, const AplicarHora& aplicar);

// Aceptar in task-runner mode (the messages go through the prompts).
ResultadoTarea ProgramarTareaAutomatica(const QString& proceso, const QString& hora, bool completo,
                                        const QString& nombreTarea, const AplicarHora& aplicar);

// The task runner stand-in's daily task for the database (zqordovan at the
// row's hour, in this installation), registered or moved. `mensaje` holds
// the scheduler's error, or on success its warning (lingering), if any.
ResultadoTarea RegistrarEjecutorTareas(const QString& servidor, const QString& base, QTime hora);

bool EsAdministrador();
bool TablasTareasInstaladas();
// Removes a scheduled task of that name, silently.
void EliminarTareaWindows(const QString& nombre);

// The verification task "VERIFICAR-BCK" for the current database.
ResultadoTarea CrearTareaVerificador(const QString& carpBck, const QString& hora);

}  // namespace console
