#include "console/lotes.h"

#include "platform/instalacion.h"
#include "platform/servicio.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

namespace console {
namespace {

class EjecutorDelPrograma : public EjecutorLotes {
 public:
  ResultadoLote Ejecutar(const QString& rutaCmd) override {
    ResultadoLote r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QFileInfo(rutaCmd).absolutePath());
    // SCHTASKS lines go to the scheduler stand-in beside the program.
    QStringList argumentos;
    const QString programador = ProgramadorTareas();
    if (!programador.isEmpty()) argumentos << QStringLiteral("--scheduler") << programador;
    argumentos << rutaCmd;
    p.start(InterpreteLotes(), argumentos);
    if (!p.waitForStarted(30000)) {
      r.error = QStringLiteral("No se pudo ejecutar ") + rutaCmd + QStringLiteral(": ") + p.errorString();
      return r;
    }
    r.iniciado = true;
    // Waits in the event loop, so the windows keep repainting.
    QEventLoop espera;
    QObject::connect(&p, &QProcess::finished, &espera, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning) espera.exec();
    r.salida = QString::fromLocal8Bit(p.readAll());
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
  }
};

}  // namespace

QString InterpreteLotes() {
  const QString v = plat::ValorInstalacion(QStringLiteral("Programador/InterpreteLotes")).toString().trimmed();
  if (!v.isEmpty()) return v;
  if (!qEnvironmentVariableIsEmpty("ZQ_CMD")) return qEnvironmentVariable("ZQ_CMD");
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  return dir.isEmpty() ? QStringLiteral("zqcmd") : dir + QStringLiteral("/zqcmd");
}

QString ProgramadorTareas() {
  const QString v = plat::ValorInstalacion(QStringLiteral("Programador/Ejecutor")).toString().trimmed();
  if (!v.isEmpty()) return v;
  if (!qEnvironmentVariableIsEmpty("ZQ_SCHTASKS")) return qEnvironmentVariable("ZQ_SCHTASKS");
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  const QString junto = dir + QStringLiteral("/zqschtasks");
  return !dir.isEmpty() && QFileInfo::exists(junto) ? junto : QString();
}

}  // namespace console

template <>
console::EjecutorLotes& plat::DefaultService<console::EjecutorLotes>::get() {
  static console::EjecutorDelPrograma e;
  return e;
}
