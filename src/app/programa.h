#pragma once
// The program's services, installed in one place for the whole run: the
// session layer's pieces (stored passwords, configuration, most-used
// settings, the start-up's services), the lookups' query masks and their
// launcher of the suite's programs, the remote delivery of the backup runs
// and the console the start-up hands over to. None of them needs a window:
// main() puts the windows on top (real dialogs for the prompts, the
// session's windows, the console with its main window), and an unattended
// run needs none of them.

#include <memory>

namespace session {
class ConsolaPrincipal;
}

namespace app {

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
