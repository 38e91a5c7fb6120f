#pragma once
// Starting the outside programs of a backup run and waiting for them.
//
// The run names programs the way its Windows batch files do ("BCKDB.CMD",
// "...\RAR.EXE", "SQLcmd.EXE"); ProcesoDeLinea splits such a command line
// (blanks separate, double quotes group) and maps the program through one
// table to what runs here:
//   *.CMD, *.BAT          the batch interpreter, given the file
//   RAR, RAR.EXE          the named file when it is an executable program,
//                         otherwise the archiver
//   SQLcmd.EXE, OSQL.EXE  the SQL Server command-line client
//   anything else         the program as named
// Programs are always started with an argument list, never through a shell,
// and a file the run generated is started as one: ProcesoDeBatch gives the
// interpreter the file as its argument, ProcesoDePrograma a mapped program
// its arguments; nothing of a setting is ever split into words.
//
// The Ejecutor interface starts one process and waits for it: the default
// waits in the event loop (no polling), and at the time limit ends the
// process and everything it started (its own process group) and reports
// `vencido`. Every program it starts dies with the run (a run that is
// killed leaves no batch or client behind) and creates its files private to
// the account (mode 0600, folders 0700, whatever the run's umask): backups,
// volumes, logs and cloud copies are never readable by another account.
// Tests install their own with plat::ScopedService.

#include "platform/servicio.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace engine {

struct Proceso {
  QString programa;
  QStringList argumentos;
  QString carpeta;  // working folder; empty: the current one
  // Variables added to the program's environment (passwords travel here,
  // never in the argument list).
  QProcessEnvironment entornoExtra;
  // Written to the program's standard input, which is then closed (a
  // secret handed to one program only: it never shows in an environment
  // or an argument list). Empty: the standard input is the null device.
  QByteArray entrada;
  // A descriptor of this process the program inherits under the same
  // number (the batch file as it was written); -1: none.
  int descriptorHeredado = -1;
  // Keep the end of what the program writes (both outputs, as the console
  // would show it): the archiver says there why it failed.
  bool guardarSalida = false;
};

struct FinProceso {
  bool iniciado = false;  // the program could be started
  bool vencido = false;   // ended by the time limit
  int codigo = -1;        // exit code when it ended on its own
  QString error;          // why it could not start
  QString salida;         // with guardarSalida: the last few KB it wrote
};

class Ejecutor {
 public:
  virtual ~Ejecutor() = default;
  // limiteMs <= 0: no limit.
  virtual FinProceso ejecutar(const Proceso& proceso, qint64 limiteMs) = 0;
};

inline Ejecutor& ejecutor() { return plat::Service<Ejecutor>::get(); }

// The words of a Windows command line: blanks separate, a pair of double
// quotes groups (and is dropped), "" inside quotes is one quote.
QStringList PartirLineaComando(const QString& linea);

// The program that stands for a name of the run (see the table above).
// Settings (installation file "Programas/Interprete", "Programas/Archivador",
// "Programas/ClienteSQL", or the environment variables ZQ_CMD,
// ZQ_RAR, ZQ_SQLCMD, which the interpreter reads too) name them; by default the stand-ins
// "zqcmd", "zqrar" and "zqsqlcmd" beside the executable, else on the PATH.
QString ProgramaMapeado(const QString& nombre);

// A command line made into a process (program mapped, batch files given to
// the interpreter, working folder: the batch file's folder for a batch).
// For command lines of the operator's; the run's own files and programs
// start through the two below.
Proceso ProcesoDeLinea(const QString& linea);

// A batch file as a process: the mapped interpreter with the file's path
// as its one argument, in the file's folder. With a password, the
// interpreter is told to read it from its standard input
// ("--password-stdin") and gives it to the SQL Server client it maps, and
// to no other program. With `descriptor` (the file, open as the run wrote
// it), the interpreter inherits it and reads the batch from it
// ("--batch-fd N"): what runs is what was written, whatever happens to the
// name in between.
Proceso ProcesoDeBatch(const QString& rutaBatch, const std::optional<QString>& clave = std::nullopt,
                       int descriptor = -1);

// A program of the run's table (ProgramaMapeado) with its arguments as given.
Proceso ProcesoDePrograma(const QString& nombre, const QStringList& argumentos);

// The time limit of one started program of the run, in milliseconds: the
// installation setting "Backup/TiempoLimiteSegundos" (default 4 hours).
qint64 TiempoLimiteMs();

}  // namespace engine
