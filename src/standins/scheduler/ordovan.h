#pragma once
// The suite's task runner, as a stand-in: what it does with the rows of
// TA_TAREAS_AUTOMATICAS of one application database.
//
// The runner is a daily job of the scheduler stand-in (programador.h), one
// per database, named NombreTareaOrdovan(base): the console registers it
// (or moves it to the row's new hour) whenever it writes a row. Each time
// the job fires, one pass (Pasada) reads the rows and starts every due one:
//  - due: enabled, for this computer (EQUIPOEJECUCION, letter case
//    ignored; blank means any), of type "DIARIA", today's weekday in
//    DIASSEMANA (1 Monday ... 7 Sunday; blank means every day), and its
//    time come: PROXIMAEJECUCION when the runner set one, else today's
//    HORAEJECUCION. A job that fires late (Persistent timers after the
//    machine was off) still starts what is due.
//  - started: EJECUTABLE (Windows separators and ".EXE" mapped to this
//    system) in DIRECTORIOTRABAJO, with the session items of the database it
//    was read from ("@Server=", "@DbName=", "@Usuario=", the database's own
//    login, whose password the program takes from the installation) unless
//    PARAMETROS names a server itself, then PARAMETROS, then "kest@"; ended
//    when it passes TIMEOUTMINUTOS.
//  - recorded: ESTADO "EJECUTANDO" while it runs, then "ESPERANDO" (exit 0)
//    or "ERROR"; PROXIMAEJECUCION the next allowed day at the hour; one row
//    of CONTROL_TAREAS_AUTOMATICAS per start with its end, result and exit
//    code.
// When no enabled row for this computer is left, the pass removes the job
// itself: disabling the row ends the daily runs.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ordovan {

struct FilaTarea {
  QString codigo;
  bool habilitada = false;
  QString tipo;
  QString ejecutable;
  QString parametros;
  QString directorio;
  QString hora;  // "HH:mm" (or "H:mm")
  QString dias;  // weekday digits, 1 Monday ... 7 Sunday
  int timeoutMinutos = 0;
  QString equipo;
  QDateTime proxima;  // invalid: NULL
};

// The scheduler task of a database's runner.
QString NombreTareaOrdovan(const QString& base);

// The row's hour, nullopt when it is not H:mm / HH:mm.
std::optional<QTime> HoraFila(const FilaTarea& f);
// Whether the row is for this computer and enabled (due some day).
bool EsDeEsteEquipo(const FilaTarea& f, const QString& equipo);
bool EsDebida(const FilaTarea& f, const QDateTime& ahora, const QString& equipo);
// The next allowed day after `ahora`'s date, at the row's hour.
QDateTime ProximaEjecucion(const FilaTarea& f, const QDateTime& ahora);

// The program's arguments (see above). nullopt when server or database
// cannot be carried by a session string (";", "@", "=", a control
// character or a blank at either end).
std::optional<QStringList> ArgumentosFila(const FilaTarea& f, const QString& servidor, const QString& base);

// What a pass needs of the database and of the computer.
class Fuente {
 public:
  virtual ~Fuente() = default;
  // nullopt and *error when the table cannot be read.
  virtual std::optional<QList<FilaTarea>> Filas(QString* error) = 0;
  virtual void MarcarInicio(const FilaTarea& f) = 0;
  virtual void MarcarFin(const FilaTarea& f, int codigo, const QDateTime& proxima) = 0;
  // Runs the program and waits (at most `limiteMs`, none when <= 0); its
  // exit code, 124 when the limit ended it, -1 when it could not start.
  virtual int Ejecutar(const QString& programa, const QStringList& argumentos, const QString& carpeta, qint64 limiteMs,
                       QString* error) = 0;
  // Removes the runner's own scheduler task.
  virtual void Retirar() = 0;
};

struct ResultadoPasada {
  int codigo = 0;         // 0: everything due ran and ended 0 (or nothing was due)
  QStringList iniciadas;  // codes of the rows started
  bool retirada = false;  // no enabled row left: the task was removed
  QStringList mensajes;   // what went wrong, one line each
};

ResultadoPasada Pasada(Fuente& fuente, const QString& servidor, const QString& base, const QString& equipo,
                       const QDateTime& ahora);

// The runner's own process runner: the program mapped to this system
// (programador::ProgramaLocal), started in the folder (or the program's own
// when that is not one) in a process group of its own, which the limit ends.
int EjecutarPrograma(const QString& programa, const QStringList& argumentos, const QString& carpeta, qint64 limiteMs,
                     QString* error);

}  // namespace ordovan
