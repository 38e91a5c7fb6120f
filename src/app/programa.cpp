/*
 * Supplies what main() needs around the run itself: the process environment, the checks before an
 * unattended start, the closing error line and the installed services. PrepararEntorno must run
 * before the application object exists, while the command-line test takes its arguments from that
 * object. FaltaEnInstalacion returns its finding as text, and the caller decides whether to stop.
 * On the way out, AvisarSalida picks the reason and LineaDeSalida turns it into the single line to
 * print.
 */
#include "app/programa.h"

#include "console/entrega.h"
#include "lookup/lanzador.h"
#include "lookup/mascaras.h"
#include "platform/finprograma.h"
#include "platform/folders.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/servicio.h"
#include "remote/lanzador.h"
#include "session/entrada.h"
#include "session/finprograma.h"
#include "session/lineacomando.h"
#include "session/verificaconexion.h"
#include "standins/sqlserver/engine.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace app {

void PrepararEntorno() {
  // A value already set wins. With no temporary folder, or one that cannot be made private, the
  // variable stays unset and the start goes on.
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const QString temporal = plat::tempFolder();
  if (temporal.isEmpty()) return;
  const QString runtime = temporal + QStringLiteral("/runtime");
  if (plat::makePrivateFolder(runtime)) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

bool EsEjecucionDesatendida(const QStringList& argumentos) {
  const QString linea = session::LineaComandoDelPrograma(argumentos);
  return session::EsEjecucionDesatendida(session::ParsearLineaComando(linea).parametroAdicional);
}

QString FaltaEnInstalacion() {
  const QString ini = plat::RutaInstalacion();
  const QString clave = plat::passwordKeyFile();
  // Counts as missing only when both hold: no setting names a place and the default file does not
  // exist. A place that is named is not checked for existence here.
  if (plat::UbicacionInstalacion(plat::Ubicacion::ArchivoClave).isEmpty() && !QFileInfo::exists(clave))
    return QStringLiteral("No se encuentra el archivo de clave de las contraseñas guardadas: se buscó en %1, el lugar "
                          "predeterminado, porque ni ZQ_KEY_FILE ni Instalacion/ArchivoClave de %2 nombran otro. "
                          "Indique su ubicación en ese ajuste (vuelva a crear la tarea programada desde la consola).")
        .arg(clave, ini);
  // The server folder matters only when the embedded server is in use, and the key is reported
  // first if both are missing.
  if (plat::UsaServidorEmbebido() && plat::UbicacionInstalacion(plat::Ubicacion::CarpetaServidor).isEmpty()) {
    const QString carpeta = sqlsrv::Instance::defaultFolder();
    if (!sqlsrv::Instance::existsIn(carpeta))
      return QStringLiteral("No se encuentra el SQL Server embebido: se buscó en %1, la carpeta predeterminada, porque "
                            "ni ZQ_SQLSERVER_DIR ni Servidor/CarpetaEmbebido de %2 nombran otra; no se crea uno vacío. "
                            "Indique su carpeta en ese ajuste (vuelva a crear la tarea programada desde la consola).")
          .arg(carpeta, ini);
  }
  return {};
}

QString LineaDeSalida(int codigo, const QString& motivo) {
  if (codigo == session::kSalidaOk) return {};
  // Returns before `motivo` and the error log are considered, so this line names the lock path
  // instead.
  if (codigo == session::kSalidaInstanciaPrevia)
    return QStringLiteral("ZQ_BACKUP: otra copia del programa ya se está ejecutando (código 2, bloqueo %1); esta "
                          "corrida no hizo nada.")
        .arg(plat::instanceLockPath());
  QString linea = codigo == session::kSalidaErrorSesion ? QStringLiteral("ZQ_BACKUP: no se inició la sesión (código 1)")
                  : codigo == session::kSalidaBackupFallido
                      ? QStringLiteral("ZQ_BACKUP: el backup no terminó OK (código 4)")
                      : QStringLiteral("ZQ_BACKUP: terminó con el código %1").arg(codigo);
  // Collapsing line breaks and runs of blanks keeps a multi-line reason on one line. With code 4
  // and "VENTAS: ERROR (x)" the text becomes "ZQ_BACKUP: el backup no terminó OK (código 4):
  // VENTAS: ERROR (x)", and the full stop is added next.
  const QString m = motivo.simplified();
  if (!m.isEmpty()) linea += QStringLiteral(": ") + m;
  if (!linea.endsWith(QLatin1Char('.'))) linea += QLatin1Char('.');
  const QString log = plat::RutaLogErrores();
  if (!log.isEmpty()) linea += QStringLiteral(" Detalle en %1.").arg(log);
  return linea;
}

void AvisarSalida(int codigo, const session::ConsolaPrincipal& consola) {
  const QString motivo = codigo == session::kSalidaBackupFallido ? consola.MotivoSalida() : plat::MotivoFinPrograma();
  const QString linea = LineaDeSalida(codigo, motivo);
  if (!linea.isEmpty()) QTextStream(stderr) << linea << Qt::endl;
}

namespace {

// The lookups' New button starts the suite's programs through the launcher.
struct ProgramasPorLanzador final : lookup::ProgramasSuite {
  void MenuExes(QString& destino, QString& parametroAdicional, qint64& pid) override {
    remote::MenuExes(destino, parametroAdicional, pid);
  }
};

}  // namespace

// Member order matters: each guard follows the object it refers to, so it is built after that
// object and destroyed before it.
struct ServiciosPrograma::Impl {
  explicit Impl(session::ConsolaPrincipal& consola) : guardaConsola(consola) {}
  session::ServiciosSesion sesion;
  // The session start writes the default query masks when the file is missing.
  lookup::MascarasDelPrograma mascaras;
  plat::ScopedService<session::MascarasConsultas> guardaMascaras{mascaras};
  ProgramasPorLanzador lanzador;
  plat::ScopedService<lookup::ProgramasSuite> guardaLanzador{lanzador};
  // The backup runs deliver through the remote clients.
  console::EntregaDelPrograma entrega;
  plat::ScopedService<session::ConsolaPrincipal> guardaConsola;
};

ServiciosPrograma::ServiciosPrograma(session::ConsolaPrincipal& consola) : impl_(std::make_unique<Impl>(consola)) {}
// Defined here, where Impl is complete, because unique_ptr cannot delete the type the header only
// declares.
ServiciosPrograma::~ServiciosPrograma() = default;

}  // namespace app
