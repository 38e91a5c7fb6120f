/*
 * Connects the data layer to the session through replaceable functions for window style, error
 * handling and opening addresses, then installs the access dialog. Until InstalarServiciosDatos
 * runs, these session versions are not in place.
 */
#include "session/basesarchivo.h"

#include "data/db_dll.h"
#include "data/frmacceso.h"
#include "session/estilo.h"
#include "session/manejoerror.h"

#include <QWidget>

namespace session {

void InstalarServiciosDatos() {
  data::gEstiloFormulario() = [](QWidget* ventana) {
    if (ventana) AplicarEstiloFormulario(*ventana, true, -1);
  };
  data::frmAcceso::ManejoError() = [](const plat::VbError& e, const QString& rutina) {
    return ManejoError(e, std::nullopt, rutina);
  };
  data::frmAcceso::AbrirDireccion() = [](const QString& direccion) { return EjecutarArchivo(direccion, true); };
  data::InstalarDialogoAcceso();
}

}  // namespace session
