#pragma once
// The program and URL launcher: starts another program of the suite with the
// current session appended, a page of a local web module on the database
// server, the browser, or a module of the central web application (through
// the web-module opener).
//
// Programs are always started with an argument list, never through a shell.
// The session string travels as the started program's one argument, except
// the application password: it goes in the child's environment
// (session::kVariablePasswordSesion), never on a command line that every user
// can read in /proc; the suite's session reader takes it from there.
//
// The browser ("msedge" of the suite's targets) is the program that the
// installation setting "Acceso/Navegador" names; without it the first of
// microsoft-edge, chromium and google-chrome found on the PATH.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "platform/servicio.h"

namespace remote {

// How programs and documents are started; tests install a recording one.
class Lanzador {
 public:
  virtual ~Lanzador() = default;
  // Starts the program detached with these arguments and extra environment
  // variables; the process id, or 0 when it could not be started.
  virtual qint64 iniciar(const QString& programa, const QStringList& argumentos,
                         const QProcessEnvironment& entornoExtra) = 0;
  // The shell's "open" of a web address; above 32 means opened.
  virtual qint64 abrirUrl(const QString& url) = 0;
};
Lanzador& lanzador();

// The session string appended for a started program (pieces in the order the
// suite's programs expect, password included).
QString LineaSesionLanzador(const QString& parametroAdicional);

// MenuExes: `destino` and `parametroAdicional` may be rewritten (see the
// routing rules); `pid` receives the started process id, 1 for an address,
// the browser or a web module, and stays 0 when nothing started.
void MenuExes(QString& destino, QString& parametroAdicional, qint64& pid);

// Starts the browser with what follows "msedge " in the command.
bool AbrirEdge(const QString& comando);
// The browser's program, or empty text.
QString RutaEdge();
// Opens an address with the shell; failures are shown to the operator.
void AbrirURL(const QString& url);

}  // namespace remote
