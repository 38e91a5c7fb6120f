#pragma once
// The backup console as the program's start-up sees it: the main window
// created on first use, shown to the operator, or loaded unseen for an
// unattended run whose exit code tells whether every database ended "OK".

#include "session/entrada.h"

#include <memory>

namespace console {

class FrmBackup;

class ConsolaBackup : public session::ConsolaPrincipal {
 public:
  ConsolaBackup();
  ~ConsolaBackup() override;
  void Cargar() override;
  void Mostrar() override;
  void MarcarCompleto(bool completo) override;
  void EjecutaBck() override;
  int CodigoSalida() const override;
  FrmBackup* Ventana() const { return ventana_.get(); }

 private:
  std::unique_ptr<FrmBackup> ventana_;
  int codigo_ = 0;
};

}  // namespace console
