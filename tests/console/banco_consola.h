#pragma once
// The console's test bed: the session test bed (embedded server with VENTAS
// and the statistics database, stored credentials, scripted prompts) with
// the main connection open as a session start leaves it, and recording
// stand-ins for the backup run and the command-file runner.

#include "console/lotes.h"
#include "console/motor.h"
#include "platform/servicio.h"
#include "support/session_fixture.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace consolatest {

// Records each run: the database the main connection points to, the folder,
// the name and the full flag, and the settings it was handed; records the
// outcome the test chose.
class MotorGrabador : public console::MotorBackup {
 public:
  console::SalidaMotor EjecutarBackupBase(const engine::AjustesBackup& a, QString& destino, bool splash, QString& nombre,
                                          bool completo) override {
    ajustes.push_back(a);
    llamadas << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(data::DBPrincipal().gDBName, destino, nombre,
                         completo ? QStringLiteral("completo") : QStringLiteral("dif"),
                         splash ? QStringLiteral("splash") : QStringLiteral("-"));
    session::GrabaCfg(QStringLiteral("ULTIMO_BCK_ESTADO"), estado, QString());
    if (durante) durante();
    return salida;
  }
  console::SalidaMotor Rechazar(const engine::AjustesBackup& a, const QString& problema) override {
    ajustes.push_back(a);
    llamadas << QStringLiteral("%1|rechazo|%2").arg(data::DBPrincipal().gDBName, problema);
    session::GrabaCfg(QStringLiteral("ULTIMO_BCK_ESTADO"), QStringLiteral("ERROR"), problema);
    return {QStringLiteral("ERROR"), problema};
  }
  QStringList llamadas;
  std::vector<engine::AjustesBackup> ajustes;
  std::function<void()> durante;  // runs inside each run, as the run's own yields would
  QString estado = QStringLiteral("OK");
  console::SalidaMotor salida;  // what the run's report said
};

class LotesGrabador : public console::EjecutorLotes {
 public:
  console::ResultadoLote Ejecutar(const QString& ruta) override {
    archivos << ruta;
    return resultado;
  }
  QStringList archivos;
  console::ResultadoLote resultado{true, 0, QString(), QString()};
};

class BancoConsola : public sesiontest::BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    AbrePrincipal();
    data::gSesion().gTablaConfig = QStringLiteral("TA_CONFIGURACION");
    AbreEstadisticas();
  }

  void AbreEstadisticas() {
    data::DB_Dll& e = data::DBEstadisticas();
    e.gServidor = sesiontest::kServidor;
    e.gDBName = session::NombreBaseEstadisticas();
    e.gUsuario = e.gDBName;
    e.gUserPassWord = QStringLiteral("clave-de-estadisticas");
    e.OpenServerADODB(false, 3, QString(), false, false);
    ASSERT_TRUE(e.gOpenFlag);
  }

  // A database with its own login and stored password, made like VENTAS.
  void OtraBase(const QString& nombre) {
    CreaBase(nombre, QStringLiteral("clave-") + nombre, QStringLiteral("tablas_aplicacion.sql"));
  }

  QString ValorQX(const QString& clave, QString* aux = nullptr) {
    const auto f = Filas(session::NombreBaseEstadisticas(),
                         QStringLiteral("SELECT VALOR, VALORAUX FROM TA_CONFIGURACION WHERE CLAVE = '%1'").arg(clave));
    if (f.isEmpty()) return QStringLiteral("<sin fila>");
    if (aux) *aux = f[0][1];
    return f[0][0];
  }

  MotorGrabador motor;
  plat::ScopedService<console::MotorBackup> guardaMotor{motor};
  LotesGrabador lotes;
  plat::ScopedService<console::EjecutorLotes> guardaLotes{lotes};
};

}  // namespace consolatest
