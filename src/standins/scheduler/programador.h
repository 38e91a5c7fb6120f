#pragma once
// The scheduler stand-in: what "SCHTASKS /Create /xml", "/Delete" and
// "/Query" do on Windows, done with the user's own scheduler.
//
//  - Where a user systemd manager answers, a task is a timer and a service
//    unit of the user ("zq-<name>.timer", Persistent=true, so a run missed
//    while the machine was off happens when it comes back).
//  - Otherwise it is a tagged block in the user's crontab ("crontab -l" to
//    read, "crontab -" to write), other lines left as they are.
// The commands ("systemctl", "crontab"), the unit folder and the folder
// where registered task definitions are kept are settings, so tests point
// them at their own folders and recording programs.
//
// A registered task does not start the task's programs directly: the timer
// or crontab line starts the task runner (`EjecutarTarea`, through the
// zqschtasks program), which honours the task's settings: IgnoreNew (a lock,
// so a start while the previous run still runs does nothing) and the
// execution time limit (the run is killed when it is reached). Command files
// (".CMD") are run by the batch interpreter, never by a shell.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace programador {

struct Accion {
  QString comando;     // as the definition names it
  QString argumentos;  // one command-line text
};

struct Tarea {
  QString nombre;
  QTime inicio;                  // daily start
  int repeticionMinutos = 0;     // 0: once a day
  qint64 limiteSegundos = 72 * 3600;
  bool ignorarNueva = true;      // MultipleInstancesPolicy IgnoreNew
  QList<Accion> acciones;
};

// Reads the Task Scheduler XML that the console writes (Windows-1252 bytes
// whatever the declaration says, or UTF-16 with its byte-order mark). The
// error text says what is missing or malformed.
std::optional<Tarea> LeerTareaXml(const QByteArray& bytes, QString* error);

// ISO 8601 durations as the schema uses them ("PT30M", "PT72H", "P1D").
// nullopt when malformed.
std::optional<qint64> SegundosDuracion(const QString& texto);

// The task's start times as a systemd calendar expression and as the five
// time fields of a crontab line. nullopt when the repetition interval does
// not divide an hour or a day evenly.
std::optional<QString> ExpresionCalendario(const Tarea& t);
std::optional<QString> CamposCron(const Tarea& t);

// The name as it appears in unit and file names: "zq-" and the lower-case
// name with every character other than a-z, 0-9, "-" and "_" written as
// "_x" and two hex digits per UTF-8 byte.
QString IdTarea(const QString& nombre);

struct Configuracion {
  enum class Modo { Automatico, Systemd, Crontab };
  Modo modo = Modo::Automatico;
  QString systemctl = QStringLiteral("systemctl");
  QString crontab = QStringLiteral("crontab");
  QString carpetaUnidades;  // the user's systemd unit folder
  QString carpetaTareas;    // registered definitions and their locks
  QString ejecutor;         // the program a timer starts (zqschtasks)
  QString interprete;       // the batch interpreter for ".CMD" actions

  // From the installation settings ("Programador/Modo" automatico|systemd|
  // crontab, "Programador/Systemctl", "Programador/Crontab",
  // "Programador/CarpetaUnidades", "Programador/CarpetaTareas",
  // "Programador/Ejecutor", "Programador/InterpreteLotes"); defaults: the
  // user's systemd folder, "zq-backup/tareas" in the user's configuration
  // folder, and "zqschtasks" / "zqcmd" beside the running program.
  static Configuracion DeInstalacion();
};

struct Resultado {
  bool ok = false;
  QString mensaje;  // what SCHTASKS would print ("CORRECTO: ..." / "ERROR: ...")
};

class Programador {
 public:
  explicit Programador(Configuracion c);

  // Registers (replaces) the task.
  Resultado Crear(const Tarea& t);
  // Removes the task; a task that is not registered is an error.
  Resultado Eliminar(const QString& nombre);
  // The names of the registered tasks, as the scheduler lists them.
  QStringList Listar(QString* error = nullptr);
  // Whether tasks go to systemd (otherwise to the crontab).
  bool UsaSystemd();

 private:
  Resultado crearSystemd(const Tarea& t, const QString& id, const QString& definicion);
  Resultado crearCron(const Tarea& t, const QString& id, const QString& definicion);
  bool leerCrontab(QStringList* lineas, QString* error);
  bool escribirCrontab(const QStringList& lineas, QString* error);
  bool systemctl(const QStringList& argumentos, QString* salida, QString* error);

  Configuracion c_;
  std::optional<bool> systemd_;
};

// Runs a registered task definition: takes its lock (another run holding it
// ends this one at once with 0), starts each action in order and waits,
// killing what still runs when the time limit is reached. Returns the last
// action's exit code; 1 when the definition cannot be read, 124 when the
// time limit ended the run.
int EjecutarTarea(const QString& rutaDefinicion, const Configuracion& c, QString* error = nullptr);

// Where a definition is kept.
QString RutaDefinicion(const Configuracion& c, const QString& nombre);

}  // namespace programador
