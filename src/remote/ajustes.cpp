/*
 * Looks up delivery settings: configuration rows through the replaceable Configuracion service,
 * plain installation values directly, and secrets by decoding such a value, with an empty string
 * when that fails.
 */
#include "remote/ajustes.h"

#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "session/cfg.h"
#include "session/credenciales.h"

namespace remote {
namespace {

class ConfiguracionSesion final : public Configuracion {
 public:
  QString CfgQX(const QString& clave) override { return session::CfgQX(clave); }
};

}  // namespace

QString LeerCfgQX(const QString& clave) { return plat::Service<Configuracion>::get().CfgQX(clave); }

QString AjusteEntrega(const QString& nombre) {
  return plat::ValorInstalacion(QStringLiteral("Entrega/") + nombre).toString().trimmed();
}

QString SecretoEntrega(const QString& nombre) {
  const QString codificado = AjusteEntrega(nombre);
  // An unset secret returns before decoding, so it causes no notice.
  if (codificado.isEmpty()) return {};
  const std::optional<QString> claro = plat::gLibFunciones().Desencriptar(codificado);
  if (!claro) {
    session::AvisarNoDecodificable(QStringLiteral("Entrega"),
                                   QStringLiteral("el ajuste Entrega/") + nombre + QStringLiteral(" de ZQ_BACKUP.ini"));
    return {};
  }
  return *claro;
}

}  // namespace remote

template <>
remote::Configuracion& plat::DefaultService<remote::Configuracion>::get() {
  // Built on first use and kept until the program ends, so the returned reference stays valid.
  static remote::ConfiguracionSesion c;
  return c;
}
