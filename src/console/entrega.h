#pragma once
// The delivery the engine's backup run uses (uploads of the archives and the
// status report), given the remote-delivery clients while the object lives.
// The program's start-up installs it for the whole run.

#include <memory>

namespace console {

class EntregaDelPrograma {
 public:
  EntregaDelPrograma();
  ~EntregaDelPrograma();
  EntregaDelPrograma(const EntregaDelPrograma&) = delete;
  EntregaDelPrograma& operator=(const EntregaDelPrograma&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace console
