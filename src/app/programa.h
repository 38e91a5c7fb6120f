#pragma once
// The program's services, installed in one place for the whole run: the
// session layer's pieces (stored passwords, configuration, most-used
// settings, the start-up's services), the lookups' query masks and their
// launcher of the suite's programs, the remote delivery of the backup runs
// and the console the start-up hands over to. None of them needs a window:
// main() puts the windows on top (real dialogs for the prompts, the
// session's windows, the console with its main window), and an unattended
// run needs none of them.

#include <QString>
#include <QStringList>

#include <memory>

namespace session {
class ConsolaPrincipal;
}

namespace app {

// Before Qt starts: a run without a login session (a system service, cron)
// has no runtime folder; it gets a private one in the temporary folder, as
// a service manager would give it, instead of Qt's warning on every run.
void PrepararEntorno();

// Whether the program's command line (its arguments as the application
// object gives them, its name first) asks for an unattended run.
bool EsEjecucionDesatendida(const QStringList& argumentos);

// What an unattended run lacks before it may start: the key that decodes
// the stored passwords, or the embedded server, missing from a place that
// neither a variable nor the installation settings name (the defaults of
// this process's home). Such a run never makes a new empty one there; the
// text names what was looked for. Empty when nothing is missing.
QString FaltaEnInstalacion();

// The one line the program writes on its error output as it ends with
// `codigo`: what happened and where the error log is. Empty for 0.
// `motivo` is what went wrong as the exit path knows it (the reason of a
// failed start, the databases that did not end "OK").
QString LineaDeSalida(int codigo, const QString& motivo);

// Writes LineaDeSalida on the error output (nothing for an empty line);
// every way out of the program calls it once. The reason comes from the
// console for an unattended run's outcome, otherwise from the end of the
// program (plat::MotivoFinPrograma).
void AvisarSalida(int codigo, const session::ConsolaPrincipal& consola);

class ServiciosPrograma {
 public:
  // `consola`: the console the start-up loads or shows; it must outlive
  // this object.
  explicit ServiciosPrograma(session::ConsolaPrincipal& consola);
  ~ServiciosPrograma();
  ServiciosPrograma(const ServiciosPrograma&) = delete;
  ServiciosPrograma& operator=(const ServiciosPrograma&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
