#include "console/ui/consola.h"

#include "console/ui/frmbackup.h"
#include "session/finprograma.h"

#include <QCheckBox>

namespace console {

ConsolaBackup::ConsolaBackup() = default;
ConsolaBackup::~ConsolaBackup() = default;

void ConsolaBackup::Cargar() {
  if (!ventana_) ventana_ = std::make_unique<FrmBackup>();
}

void ConsolaBackup::Mostrar() {
  Cargar();
  ventana_->show();
}

void ConsolaBackup::MarcarCompleto(bool completo) {
  Cargar();
  ventana_->findChild<QCheckBox*>(QStringLiteral("ChkCompleto"))->setChecked(completo);
}

void ConsolaBackup::EjecutaBck() {
  Cargar();
  ventana_->EjecutaBck();
  codigo_ = TodoCorrecto(ventana_->UltimosResultados()) ? session::kSalidaOk : session::kSalidaBackupFallido;
}

int ConsolaBackup::CodigoSalida() const { return codigo_; }

}  // namespace console
