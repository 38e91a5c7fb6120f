#pragma once
// The shared error dialog and the shell opener.

#include "platform/vberror.h"

#include <QString>

#include <optional>

namespace session {

// Shows the error (Abort/Retry/Ignore with the stop icon unless Botones says
// otherwise), appends the answer to QXERR.LOG in the per-user temporary
// folder and returns the answer code: 4 retry, 5 skip, anything else leave.
// An error number of 0 shows nothing and returns 0.
int ManejoError(const plat::VbError& CodErr, std::optional<int> Botones = std::nullopt,
                std::optional<QString> Rutina = std::nullopt);

// The path of the error-answer log; empty (said once on stderr) when there
// is no private temporary folder: the log is then not written.
QString RutaQxErrLog();

// Opens an existing file or folder, or an http(s) address, with its
// associated program (minimised when asked) without waiting. Anything else
// is refused with an error; a target is never handed to a shell as text.
plat::VbError EjecutarArchivo(const QString& archivo, bool minimizado);

}  // namespace session
