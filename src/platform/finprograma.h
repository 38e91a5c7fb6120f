#pragma once
// Ending the program at once, from anywhere (a failed session start, a
// connection lost for good, the end of an unattended run), without returning
// to the interrupted operation.
//
// TerminarPrograma writes the reason, when there is one, as a dated line of
// the error log QXERR.LOG in the temporary folder (never a password), hands
// the exit code to the Terminador in force and, when that returns, throws
// FinPrograma. The default Terminador returns: the end unwinds to whoever
// runs the start-up, which turns it into its exit code; a test never ends its
// own process. Once the program lives in its event loop it installs a
// Terminador that leaves the process with the code.

#include "platform/servicio.h"

#include <QString>

namespace plat {

// The one end-of-program type: thrown by TerminarPrograma with the exit code.
struct FinPrograma {
  int codigo = 0;
};

class Terminador {
 public:
  virtual ~Terminador() = default;
  // Receives the exit code; returning lets the end unwind as FinPrograma.
  virtual void Terminar(int codigo) {}
};
using ScopedTerminador = ScopedService<Terminador>;

// `rutina` labels the reason's line in the log (may be empty).
[[noreturn]] void TerminarPrograma(int codigo, const QString& motivo = {}, const QString& rutina = {});

// The reason given to the last TerminarPrograma of this process (empty:
// none, or none given).
QString MotivoFinPrograma();

// Where QXERR.LOG is: in the temporary folder (empty when there is none).
QString RutaLogErrores();

// Appends one line to QXERR.LOG in the temporary folder, in the log's one
// format (platform/lineaqxerr.h), with an empty answer word, through the safe
// appender (platform/errorlog.h).
void RegistrarEnLogErrores(const QString& rutina, const QString& mensaje);

}  // namespace plat
