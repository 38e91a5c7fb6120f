#include "console/motor.h"

#include "platform/servicio.h"
#include "session/cfg.h"

// ZQ_CON_MOTOR: the build has the engine (the console links it).
#ifdef ZQ_CON_MOTOR
#include "engine/backup.h"
#endif

namespace console {
namespace {

class MotorDelPrograma : public MotorBackup {
 public:
  SalidaMotor EjecutarBackupBase(QString& destino, bool splash, QString& nombre, bool completo) override {
#ifdef ZQ_CON_MOTOR
    bool mostrar = splash;
    bool forzar = completo;
    engine::EjecutarBackupBase(destino, mostrar, nombre, forzar);
    return {engine::gUltimoResultado().resultado, engine::gUltimoResultado().mensaje};
#else
    // A build without the engine records the run as failed, so nobody
    // mistakes it for a backup.
    session::GrabaCfg(QStringLiteral("ULTIMO_BCK_ESTADO"), QStringLiteral("ERROR"),
                      QStringLiteral("El motor de backup no forma parte de esta compilacion"));
    return {};
#endif
  }
};

}  // namespace
}  // namespace console

template <>
console::MotorBackup& plat::DefaultService<console::MotorBackup>::get() {
  static console::MotorDelPrograma m;
  return m;
}
