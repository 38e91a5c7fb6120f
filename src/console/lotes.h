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

// The interpreter the program uses: the installation setting
// "Programador/InterpreteLotes", else ZQ_CMD, else "zqcmd" beside the
// running program.
QString InterpreteLotes();
// The program SCHTASKS lines run: "Programador/Ejecutor", else ZQ_SCHTASKS,
// else "zqschtasks" beside the running program when it is there; empty: none.
QString ProgramadorTareas();

}  // namespace console
