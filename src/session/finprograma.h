#pragma once
// Ending the program at once, from anywhere in the start-up or the session
// start, without returning to the interrupted operation.
//
// The real program installs a terminator that leaves the process with the
// exit code. Without one (tests), or when the terminator returns, the end is
// thrown as FinPrograma and unwinds to whoever runs the start-up, which turns
// it into its exit code; a test never ends its own process.

#include <QString>

#include <functional>

namespace session {

// Exit codes of the program.
inline constexpr int kSalidaOk = 0;
inline constexpr int kSalidaErrorSesion = 1;      // no connection, no login, start-up error
inline constexpr int kSalidaInstanciaPrevia = 2;  // another copy is running
inline constexpr int kSalidaSinConsola = 3;       // the main window is not part of this build
inline constexpr int kSalidaBackupFallido = 4;    // an unattended run where some database did not end "OK"

struct FinPrograma {
  int codigo = 0;
};

// Installs the terminator (nullptr: none). It receives the exit code.
void EstablecerTerminador(std::function<void(int)> terminador);

// While alive, an end of the program asked for inside (a session start that
// fails for one database of a list) is thrown as FinPrograma instead of
// ending the process, so the caller can go on with the next database. The
// terminator in force before is put back at the end.
class ContenerFinPrograma {
 public:
  ContenerFinPrograma();
  ~ContenerFinPrograma();
  ContenerFinPrograma(const ContenerFinPrograma&) = delete;
  ContenerFinPrograma& operator=(const ContenerFinPrograma&) = delete;

 private:
  std::function<void(int)> anterior_;
};

// Ends the program. A non-empty `motivo` is written first as one line of the
// error log QXERR.LOG in the temporary folder (never a password), under the
// routine label `rutina` (may be empty).
[[noreturn]] void TerminarPrograma(int codigo, const QString& motivo = {}, const QString& rutina = {});

// The running program's name (its executable's file name without folder and
// extension), as the session's rules that depend on it read it. Tests set
// another (nullptr: the real one).
QString NombreProgramaSesion();
void EstablecerNombreProgramaSesion(std::function<QString()> nombre);

// Appends one line to QXERR.LOG in the temporary folder, in the log's one
// format (platform/lineaqxerr.h), with an empty answer word.
void RegistrarEnLogErrores(const QString& rutina, const QString& mensaje);

}  // namespace session
