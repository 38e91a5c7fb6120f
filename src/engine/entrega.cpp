/*
 * Gives the delivery used when none is installed, which sends nothing and reports that as an error
 * text.
 */
#include "engine/entrega.h"

namespace engine {

namespace {

class SinEntrega final : public Entrega {
 public:
  Via SubirArchivoBackup(const QString& archivo, const QString&, const QString&, bool, const QString&,
                         QString& erroresSubida) override {
    AgregarError(erroresSubida, QStringLiteral("No hay entrega remota instalada; no se subio ") + archivo);
    return Via::Ninguna;
  }
  bool ReportarEstadoBackup(const QStringList&) override { return false; }
};

}  // namespace

// The separator goes only between texts: "a" then "b" gives "a | b", and an empty error leaves the
// list as it was.
void AgregarError(QString& lista, const QString& error) {
  if (error.isEmpty()) return;
  if (!lista.isEmpty()) lista += QStringLiteral(" | ");
  lista += error;
}

}  // namespace engine

template <>
engine::Entrega& plat::DefaultService<engine::Entrega>::get() {
  static engine::SinEntrega e;
  return e;
}
