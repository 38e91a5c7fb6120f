#include "console/entrega.h"

#include "engine/entrega.h"
#include "platform/servicio.h"
#include "remote/estadobackup.h"
#include "remote/subida.h"

namespace console {

namespace {

class EntregaRemota final : public engine::Entrega {
 public:
  void SubirArchivoBackup(const QString& archivo, const QString& nombreRemoto, const QString& extension, bool esVolumen,
                          const QString& carpeta, QString& erroresSubida) override {
    remote::SubirArchivoBackup(archivo, nombreRemoto, extension, esVolumen, carpeta, erroresSubida);
  }
  bool ReportarEstadoBackup(const QStringList& campos) override { return remote::ReportarEstadoBackup(campos); }
};

}  // namespace

struct EntregaDelPrograma::Impl {
  EntregaRemota entrega;
  plat::ScopedService<engine::Entrega> guarda{entrega};
};

EntregaDelPrograma::EntregaDelPrograma() : impl_(std::make_unique<Impl>()) {}
EntregaDelPrograma::~EntregaDelPrograma() = default;

}  // namespace console
