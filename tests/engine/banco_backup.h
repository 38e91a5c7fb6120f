#pragma once
// A backup-run test bed: the session bed on the embedded server (VENTAS and
// the statistics database), the main and statistics connections open, a
// backup folder, a recorded delivery and helpers for the run's options.

#include "support/session_fixture.h"

#include "engine/backup.h"
#include "engine/ejecutor.h"
#include "engine/entrega.h"
#include "platform/instalacion.h"
#include "session/conexionqx.h"
#include "support/shifted_clock.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace backuptest {

using sesiontest::kBase;

// Records uploads and reports; an upload of a missing file fails, any
// other leaves the way `via` says (with the service's failure in the
// errors when that is the FTP fallback).
class EntregaAnotada final : public engine::Entrega {
 public:
  engine::Via SubirArchivoBackup(const QString& archivo, const QString& remoto, const QString&, bool esVolumen,
                                 const QString&, QString& errores) override {
    subidas << archivo;
    remotos << remoto + (esVolumen ? "*" : "");
    if (!QFile::exists(archivo)) {
      engine::AgregarError(errores, "no existe " + QFileInfo(archivo).fileName());
      return engine::Via::Ninguna;
    }
    if (via != engine::Via::Servicio) engine::AgregarError(errores, "servicio caido");
    return via;
  }
  engine::Via via = engine::Via::Servicio;
  bool ReportarEstadoBackup(const QStringList& campos) override {
    informes.push_back(campos);
    return true;
  }
  QStringList subidas, remotos;
  std::vector<QStringList> informes;
};

class BancoBackup : public sesiontest::BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    // Every run happens on a weekday (a Sunday always takes a full backup);
    // a test of the Sunday path installs its own day over this one.
    entreSemana_ = std::make_unique<plat::ScopedClock>(miercoles_);
    AbrePrincipal();
    data::gSesion().gTablaConfig = "TA_CONFIGURACION";
    session::VerificaConexionQX();
    ASSERT_TRUE(data::DBEstadisticas().gOpenFlag);
    Ejecuta(kBase, "CREATE TABLE CLIENTES (ID int PRIMARY KEY, NOMBRE varchar(50))");
    Ejecuta(kBase, "INSERT INTO CLIENTES VALUES (1, 'Ana')");
    Ejecuta(kBase, "INSERT INTO CLIENTES VALUES (2, 'Luis')");
    QDir().mkpath(dir.programFolder());
  }
  void TearDown() override {
    BancoSesion::TearDown();
    entreSemana_.reset();
  }

  // Today as the run sees it.
  static QDate Hoy() { return plat::now().date(); }

  QString qx() const { return session::NombreBaseEstadisticas(); }
  void Opcion(const QString& clave, const QString& valor) { Config(qx(), clave, "DATOS", valor); }
  QString Estado() {
    const auto f = Filas(kBase, "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'ULTIMO_BCK_ESTADO'");
    return f.isEmpty() ? QString() : f[0][0];
  }
  engine::ResultadoBackup Corre(const QString& destino, bool forzar = false, QString nombre = QString()) {
    return engine::EjecutarBackup(destino, false, nombre, forzar);
  }

  testsupport::TempDir bck;
  EntregaAnotada entrega;
  plat::ScopedService<engine::Entrega> guardaEntrega{entrega};

 private:
  ShiftedClock miercoles_{Qt::Wednesday};
  std::unique_ptr<plat::ScopedClock> entreSemana_;
};

}  // namespace backuptest
