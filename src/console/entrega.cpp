/*
 * Carries the engine's uploads and status reports out through the remote-delivery functions.
 * Creating an EntregaDelPrograma registers an adapter as the engine's delivery service, and
 * destroying it ends that registration, so it has to outlive the backup runs that deliver through
 * it.
 */
#include "console/entrega.h"

#include "engine/entrega.h"
#include "platform/servicio.h"
#include "remote/estadobackup.h"
#include "remote/subida.h"

namespace console {

namespace {

class EntregaRemota final : public engine::Entrega {
 public:
  engine::Via SubirArchivoBackup(const QString& archivo, const QString& nombreRemoto, const QString& extension,
                                 bool esVolumen, const QString& carpeta, QString& erroresSubida) override {
    switch (remote::SubirArchivoBackup(archivo, nombreRemoto, extension, esVolumen, carpeta, erroresSubida)) {
      case remote::ViaSubida::Servicio:
        return engine::Via::Servicio;
      case remote::ViaSubida::Ftp:
        return engine::Via::Ftp;
      case remote::ViaSubida::Ninguna:
        break;
    }
    return engine::Via::Ninguna;
  }
  bool ReportarEstadoBackup(const QStringList& campos) override { return remote::ReportarEstadoBackup(campos); }
};

}  // namespace

struct EntregaDelPrograma::Impl {
  EntregaRemota entrega;
  // Has to stay declared after entrega: members are destroyed in reverse order, so the
  // registration ends while the object it refers to still exists.
  plat::ScopedService<engine::Entrega> guarda{entrega};
};

EntregaDelPrograma::EntregaDelPrograma() : impl_(std::make_unique<Impl>()) {}
EntregaDelPrograma::~EntregaDelPrograma() = default;

}  // namespace console
