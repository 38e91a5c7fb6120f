#include "console/motor.h"

#include "engine/backup.h"
#include "platform/servicio.h"

namespace console {
namespace {

class MotorDelPrograma : public MotorBackup {
 public:
  SalidaMotor EjecutarBackupBase(QString& destino, bool splash, QString& nombre, bool completo) override {
    bool mostrar = splash;
    bool forzar = completo;
    engine::EjecutarBackupBase(destino, mostrar, nombre, forzar);
    return {engine::gUltimoResultado().resultado, engine::gUltimoResultado().mensaje};
  }
};

}  // namespace
}  // namespace console

template <>
console::MotorBackup& plat::DefaultService<console::MotorBackup>::get() {
  static console::MotorDelPrograma m;
  return m;
}
