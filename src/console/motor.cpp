/*
 * Connects the console's backup service to the engine: each call goes straight through, and the
 * engine's result is cut down to its outcome and message.
 */
#include "console/motor.h"

#include "engine/backup.h"
#include "platform/servicio.h"

namespace console {
namespace {

class MotorDelPrograma : public MotorBackup {
 public:
  SalidaMotor EjecutarBackupBase(const engine::AjustesBackup& ajustes, QString& destino, bool splash, QString& nombre,
                                 bool completo) override {
    // destino and nombre are handed on by reference, so what the engine writes into them reaches
    // the caller.
    const engine::ResultadoBackup r = engine::EjecutarBackup(ajustes, destino, splash, nombre, completo);
    return {r.resultado, r.mensaje};
  }
  SalidaMotor Rechazar(const engine::AjustesBackup& ajustes, const QString& problema) override {
    const engine::ResultadoBackup r = engine::RechazarBackup(ajustes, problema);
    return {r.resultado, r.mensaje};
  }
};

}  // namespace
}  // namespace console

template <>
console::MotorBackup& plat::DefaultService<console::MotorBackup>::get() {
  // One shared object is enough, since the class holds no state.
  static console::MotorDelPrograma m;
  return m;
}
