#pragma once
// The program's exit codes, and the end of the program as the start-up and
// the session start use it (platform/finprograma.h: the reason goes to
// QXERR.LOG, the end unwinds as FinPrograma to whoever runs the start-up,
// which turns it into its exit code; a test never ends its own process).

#include "platform/finprograma.h"

namespace session {

// Exit codes of the program.
inline constexpr int kSalidaOk = 0;
inline constexpr int kSalidaErrorSesion = 1;      // no connection, no login, start-up error
inline constexpr int kSalidaInstanciaPrevia = 2;  // another copy is running
inline constexpr int kSalidaBackupFallido = 4;    // an unattended run where some database did not end "OK"

using plat::FinPrograma;
using plat::RegistrarEnLogErrores;
using plat::TerminarPrograma;

// While alive, an end of the program asked for inside (a session start that
// fails for one database of a list) unwinds as FinPrograma instead of ending
// the process, so the caller can go on with the next database. The
// terminator in force before is put back at the end.
class ContenerFinPrograma {
 public:
  ContenerFinPrograma() = default;
  ContenerFinPrograma(const ContenerFinPrograma&) = delete;
  ContenerFinPrograma& operator=(const ContenerFinPrograma&) = delete;

 private:
  plat::Terminador seDesenrolla_;
  plat::ScopedTerminador guard_{seDesenrolla_};
};

}  // namespace session
