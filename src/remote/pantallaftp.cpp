/*
 * Supplies the PantallaFTP that shows nothing: Pantalla() asks plat::Service for the
 * implementation in force, and the DefaultService specialisation provides this silent one.
 */
#include "remote/pantallaftp.h"

namespace remote {
namespace {

class SinPantalla final : public PantallaFTP {
 public:
  void actualizarAviso(const QString&, const QString&, const QString&) override {}
  void mostrarAviso() override {}
  void cerrarAviso() override {}
  void progresoAviso(qint64, qint64) override {}
  void textoProgresoAviso(const QString&) override {}
  void abrirVentanaFTP() override {}
  void cerrarVentanaFTP() override {}
  void respuestaServidor(const QString&) override {}
};

}  // namespace

PantallaFTP& Pantalla() { return plat::Service<PantallaFTP>::get(); }

}  // namespace remote

template <>
remote::PantallaFTP& plat::DefaultService<remote::PantallaFTP>::get() {
  // Built on the first call and shared by later ones, so no caller owns it.
  static remote::SinPantalla p;
  return p;
}
