/*
 * Creates the main window on the first request and shows that same one afterwards.
 */
#include "console/ui/consola.h"

#include "console/ui/frmbackup.h"

namespace console {

ConsolaBackup::ConsolaBackup() = default;
ConsolaBackup::~ConsolaBackup() = default;

void ConsolaBackup::Mostrar() {
  if (!ventana_) ventana_ = std::make_unique<FrmBackup>();
  ventana_->show();
}

}  // namespace console
