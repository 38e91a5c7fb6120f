#pragma once
// The small routines of the backup engine: start a command line and wait
// for it, open a document and wait, the size of a file, a time stamp for
// log names and one line written to a text file.

#include "engine/ejecutor.h"

#include <QProcessEnvironment>
#include <QString>

namespace engine {

// Starts the command line (ejecutor.h maps its program) and waits for it
// in the event loop, up to TiempoLimiteMs(). True when the process was
// started and ended on its own (its exit code is not looked at). At the
// time limit the process and what it started are ended, and the result is
// false with a text saying so in `error`. A program that cannot be started
// throws plat::LibError (53 "Archivo no encontrado"): the caller decides
// whether to skip it. `entornoExtra` goes into the program's environment.
// `codigo`, when given, receives the program's exit code (-1 when it did not
// end on its own: killed, crashed or stopped at the time limit).
bool EjecutarYEsperar(QString& lineaComando, QString& error, const QProcessEnvironment& entornoExtra = QProcessEnvironment(),
                      int* codigo = nullptr);

// The same for a process already made (ProcesoDeBatch, ProcesoDePrograma):
// nothing of it is split or mapped again. `salida` receives the end of
// what it wrote when the process asked for it to be kept.
bool EjecutarProcesoYEsperar(const Proceso& proceso, QString& error, int* codigo = nullptr, QString* salida = nullptr);

// Opens a document, folder or address with its program
// (plat::Sistema::EjecutarShell, window mode as given). True when the shell
// call's result is above 32. What the shell starts is not waited for here:
// it is not a child that can be followed.
bool AbrirDocumentoYEsperar(const QString& documento, const QString& carpeta, int modoVentana);

// Size in bytes of a file that can be opened for reading; -1 otherwise
// (missing, unreadable, a folder). Exact beyond 4 GB.
double TamanioArchivo(const QString& ruta);

// "ddMMyyyyHHmmss" of the program's clock, e.g. "05032024071502"; "123"
// when the clock gives no valid time.
QString MarcaTiempo();

// Writes the line and CR LF in Windows-1252: replacing the file with
// `sobreescribir`, appending (creating a missing file) otherwise. A file it
// creates or replaces is mode 0600. Failures are passed over.
void GrabarLinea(const QString& ruta, const QString& linea, bool sobreescribir);

}  // namespace engine
