/*
 * Supplies the behaviour used when no window layer is installed: banner and progress calls do
 * nothing, and messages go to the prompts.
 */
#include "session/avisos.h"

#include "platform/prompts.h"

namespace session {

void AvisosOperador::CartelInicio(const QString&, short) {}
void AvisosOperador::CartelMostrar(bool& cancelado, const std::optional<QVariant>&, const std::optional<QVariant>&,
                                   const std::optional<QVariant>&) {
  // The caller reads this flag back, so it is set even though nobody can cancel here.
  cancelado = false;
}
void AvisosOperador::CartelCerrar() {}
void AvisosOperador::MensajeTemporal(const QString& texto, int estilo, const QString& titulo, int) {
  plat::MsgBox(texto, estilo, titulo);
}
void AvisosOperador::MostrarAvance(int, const QString&, QWidget*) {}

}  // namespace session

template <>
session::AvisosOperador& plat::DefaultService<session::AvisosOperador>::get() {
  // Built on the first request and then shared by later callers.
  static session::AvisosOperador sinVentanas;
  return sinVentanas;
}
