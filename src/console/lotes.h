#pragma once
// Running a command file (TAREA.CMD, TAREAVerificar.CMD) and waiting for it,
// as the scheduler window does: through the batch interpreter, never a
// shell. A service, so tests can record the files run.

#include <QString>

namespace console {

struct ResultadoLote {
  bool iniciado = false;  // the interpreter started
  int codigo = -1;        // its exit code (the last command's errorlevel)
  QString salida;         // what it printed (standard output and error)
  QString error;          // why it did not start
};

class EjecutorLotes {
 public:
  virtual ~EjecutorLotes() = default;
  virtual ResultadoLote Ejecutar(const QString& rutaCmd) = 0;
};

// How long a command file may run before it is ended, with everything it
// started: a scheduler call that never answers must not keep the window
// waiting for ever.
inline constexpr qint64 kLimiteLoteMs = 10 * 60 * 1000;

// Runs a command file through the interpreter and waits for it (in the
// event loop) up to `limiteMs`, with this program folder as ZQ_PROGRAM_DIR
// (a task it registers names this installation); at the limit the interpreter's whole process
// group is ended and the result carries codigo -1 and a text saying so.
ResultadoLote EjecutarLote(const QString& rutaCmd, qint64 limiteMs);

// The interpreter the program uses: the installation setting
// "Programador/InterpreteLotes", else ZQ_CMD, else "zqcmd" beside the
// running program.
QString InterpreteLotes();
// The program SCHTASKS lines run: ZQ_SCHTASKS, else "Programador/Ejecutor",
// else "zqschtasks" beside the running program when it is there; empty: none.
QString ProgramadorTareas();
// The suite's task runner stand-in that the daily runner task starts: ZQ_ORDOVAN,
// else "Programador/EjecutorTareas", else "zqordovan" beside the running
// program or beside the scheduler program; empty when there is none.
QString EjecutorTareasAutomaticas();

}  // namespace console
