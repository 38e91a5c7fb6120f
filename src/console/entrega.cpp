#include "console/entrega.h"

// ZQ_CON_ENTREGA: the build has both the engine and the remote delivery.
#ifdef ZQ_CON_ENTREGA
#include "engine/entrega.h"
#include "platform/servicio.h"
#include "remote/estadobackup.h"
#include "remote/subida.h"
#endif

namespace console {

#ifdef ZQ_CON_ENTREGA
namespace {

class EntregaRemota final : public engine::Entrega {
 public:
  void SubirArchivoBackup(const QString& archivo, const QString& nombreRemoto, const QString& extension,
                          bool esVolumen, const QString& carpeta, QString& erroresSubida) override {
    remote::SubirArchivoBackup(archivo, nombreRemoto, extension, esVolumen, carpeta, erroresSubida);
  }
  bool ReportarEstadoBackup(const QStringList& campos) override { return remote::ReportarEstadoBackup(campos); }
};

}  // namespace

struct EntregaDelPrograma::Impl {
  EntregaRemota entrega;
  plat::ScopedService<engine::Entrega> guarda{entrega};
};
#else
struct EntregaDelPrograma::Impl {};
#endif

EntregaDelPrograma::EntregaDelPrograma() : impl_(std::make_unique<Impl>()) {}
EntregaDelPrograma::~EntregaDelPrograma() = default;

}  // namespace console
