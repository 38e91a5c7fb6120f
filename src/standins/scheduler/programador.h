#pragma once
// The scheduler stand-in: what "SCHTASKS /Create /xml", "/Delete" and
// "/Query" do on Windows, done with the user's own scheduler.
//
//  - Where a user systemd manager answers, a task is a timer and a service
//    unit of the user ("zq-backup-<name>.timer", Persistent=true, so a run
//    missed while the machine was off happens when it comes back). A user's
//    timers run only while his manager runs, that is while he is logged in,
//    unless lingering is enabled for him: creating one says so when
//    "loginctl show-user" reports it off.
//  - Otherwise it is a tagged block in the user's crontab ("crontab -l" to
//    read, "crontab -" to write), other lines left as they are.
//  - Run by root, a task is a system timer and service (the system's unit
//    folder, "systemctl" without "--user"; the service names the user it
//    runs as and his home, which systemd gives a system service only when
//    told), or a file of its own in /etc/cron.d; both run whoever is logged
//    in. A file in /etc/cron.d is written only where a cron daemon is
//    installed (nothing else would ever read it), and creating it says so
//    when none is running.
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
  // The program folder of the installation that registered the task: its
  // actions run with it (ZQ_PROGRAM_DIR), and find there the installation's
  // settings, whatever environment the system's scheduler gives them.
  QString carpetaPrograma;
  QTime inicio;               // daily start
  int repeticionMinutos = 0;  // 0: once a day
  qint64 limiteSegundos = 72 * 3600;
  bool ignorarNueva = true;  // MultipleInstancesPolicy IgnoreNew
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

// The name as it appears in unit and file names: "zq-backup-" and the
// lower-case name, letters a-z, digits and "_" as they are, "-" doubled and
// every other UTF-8 byte as "-" and two hex digits ("BACKUP_DIARIO" gives
// "zq-backup-backup_diario"). Only characters that unit names and
// /etc/cron.d file names accept.
QString IdTarea(const QString& nombre);

// A command as a task or a row names it, on this system: Windows separators
// become "/", and a program named with ".EXE" that exists without it (the
// name found without regard to case) is that one.
QString ProgramaLocal(const QString& comando);

// Arguments as one command-line text that QProcess::splitCommand (and so
// the task runner) reads back as the same words.
QString LineaArgumentos(const QStringList& argumentos);

struct Configuracion {
  enum class Modo { Automatico, Systemd, Crontab };
  Modo modo = Modo::Automatico;
  QString systemctl = QStringLiteral("systemctl");
  QString crontab = QStringLiteral("crontab");
  QString loginctl = QStringLiteral("loginctl");
  bool sistema = false;                                 // root: system units, /etc/cron.d
  QString usuario;                                      // whose timers they are (for lingering, User=)
  QString hogar;                                        // his home (HOME of a system service)
  QString carpetaUnidades;                              // the user's (or the system's) systemd unit folder
  QString raiz = QStringLiteral("/");                   // the system's root: its cron daemon and /proc
  QString carpetaCron = QStringLiteral("/etc/cron.d");  // root's cron files
  QString carpetaTareas;                                // registered definitions and their locks
  QString ejecutor;                                     // the program a timer starts (zqschtasks)
  QString interprete;                                   // the batch interpreter for ".CMD" actions

  // From the installation settings ("Programador/Modo" automatico|systemd|
  // crontab, "Programador/Ambito" usuario|sistema, "Programador/Systemctl",
  // "Programador/Crontab", "Programador/Loginctl",
  // "Programador/CarpetaUnidades", "Programador/RaizSistema",
  // "Programador/CarpetaCron", "Programador/CarpetaTareas",
  // "Programador/Ejecutor", "Programador/InterpreteLotes"); defaults: system
  // scope when running as root, the running user and his home (HOME, else
  // his account's), the user's systemd folder (root: /etc/systemd/system),
  // "/" and its etc/cron.d,
  // "zq-backup/tareas" in the user's configuration folder, ZQ_SCHTASKS or
  // "zqschtasks", and ZQ_CMD, "Programas/Interprete" or "zqcmd", beside the
  // running program.
  static Configuracion DeInstalacion();
};

struct Resultado {
  bool ok = false;
  QString mensaje;  // what SCHTASKS would print ("CORRECTO: ..." / "ERROR: ...")
  QString aviso;    // what the operator should still do ("ADVERTENCIA: ..."), or empty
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
  Resultado crearCronSistema(const Tarea& t, const QString& id, const QString& definicion);
  QString avisoPermanencia();
  // The installed cron daemon under the system's root (empty: none), and
  // whether a process of that name runs.
  QString demonioCron() const;
  bool cronEnEjecucion() const;
  bool leerCrontab(QStringList* lineas, QString* error);
  bool escribirCrontab(const QStringList& lineas, QString* error);
  bool systemctl(const QStringList& argumentos, QString* salida, QString* error);

  Configuracion c_;
  std::optional<bool> systemd_;
};

// Runs a registered task definition: takes its lock (another run holding it
// ends this one at once with 0), starts each action in order (with the
// definition's program folder as ZQ_PROGRAM_DIR) and waits,
// killing what still runs when the time limit is reached. Returns the last
// action's exit code; 1 when the definition cannot be read, 124 when the
// time limit ended the run.
int EjecutarTarea(const QString& rutaDefinicion, const Configuracion& c, QString* error = nullptr);

// Where a definition is kept.
QString RutaDefinicion(const Configuracion& c, const QString& nombre);

// The program folder a kept definition names (empty when none or unreadable).
QString CarpetaProgramaDefinicion(const QString& rutaDefinicion);

}  // namespace programador
