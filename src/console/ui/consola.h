#pragma once
// The backup console as the program's start-up sees it: the main window,
// created and shown to the operator; an unattended run is the console
// without a window (console/desatendido.h), whose exit code tells whether
// every database ended "OK".

#include "console/desatendido.h"

#include <memory>

namespace console {

class FrmBackup;

class ConsolaBackup : public ConsolaDesatendida {
 public:
  ConsolaBackup();
  ~ConsolaBackup() override;
  // Creates the window on first use and shows it without waiting.
  void Mostrar() override;
  // The window once shown; null before.
  FrmBackup* Ventana() const { return ventana_.get(); }

 private:
  std::unique_ptr<FrmBackup> ventana_;
};

}  // namespace console
