#pragma once
// The backup console of an unattended run ("1" or "|COMPLETO"), without a
// window: what the main window's load and its backup request do, on the
// same logic. Loading reads the settings and the database list as the
// window's load shows them; the request saves the settings as the window's
// save would write them back, backs up every ticked database in the order
// the window lists them, and leaves the exit code. Nothing here shows or
// needs a window, so a scheduled run links no widgets.

#include "console/ajustes.h"
#include "console/ejecutabck.h"
#include "console/lista.h"
#include "session/entrada.h"

#include <QList>

namespace console {

// The settings as the main window's load puts them in its boxes and its
// save reads them back: each text cut to its box's length, and, when the
// system folder is included and none is set, the program folder.
AjustesBackup AjustesComoLaVentana(AjustesBackup a);

// The rows the request walks, in the window's order: by the tick text,
// descending (as text, letter case counting), the list's order kept among
// equal ones.
QList<FilaRespaldo> FilasEnOrden(const QList<FilaLista>& filas);

class ConsolaDesatendida : public session::ConsolaPrincipal {
 public:
  // Reads the settings and the list (BASES.TXT of the program folder and
  // the configuration's rows); again on every call.
  void Cargar() override;
  void MarcarCompleto(bool completo) override { completo_ = completo; }
  // Loads first when not loaded. Settings that cannot be saved are not
  // saved (the window's message is logged); a refused destination is each
  // ticked database's recorded and reported error, a refused system or
  // cloud folder leaves only that part out of each backup.
  void EjecutaBck() override;
  int CodigoSalida() const override { return codigo_; }
  // The settings' problem that stopped the request, or each database that
  // did not end "OK" with its outcome and error ("VENTAS: ERROR (...)").
  QString MotivoSalida() const override;
  const QList<ResultadoRespaldo>& UltimosResultados() const { return resultados_; }

 private:
  bool cargada_ = false;
  bool completo_ = false;
  int codigo_ = 0;
  QString problemaAjustes_;
  AjustesBackup ajustes_;
  QList<FilaLista> filas_;
  QList<ResultadoRespaldo> resultados_;
};

}  // namespace console
