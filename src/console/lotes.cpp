/*
 * Starts a batch file as a child process, keeps the caller in a nested event loop until it exits
 * or the limit passes, and hands back the merged output with an exit code. EjecutarLote gets its
 * program from InterpreteLotes and an optional scheduler argument from ProgramadorTareas, both
 * looked up afresh on each run. Callers that go through the EjecutorLotes service get the same
 * function with the fixed limit kLimiteLoteMs. EjecutorTareasAutomaticas is a separate lookup that
 * uses the scheduler's folder as its second place to search.
 */
#include "console/lotes.h"

#include "platform/folders.h"
#include "platform/hijos.h"
#include "platform/instalacion.h"
#include "platform/servicio.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace console {
namespace {

class EjecutorDelPrograma : public EjecutorLotes {
 public:
  ResultadoLote Ejecutar(const QString& rutaCmd) override { return EjecutarLote(rutaCmd, kLimiteLoteMs); }
};

}  // namespace

ResultadoLote EjecutarLote(const QString& rutaCmd, qint64 limiteMs) {
  ResultadoLote r;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.setWorkingDirectory(QFileInfo(rutaCmd).absolutePath());
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  entorno.insert(QStringLiteral("ZQ_PROGRAM_DIR"), plat::programFolder());
  p.setProcessEnvironment(entorno);
  // A group of its own, so that the limit also ends what it started; it
  // dies with the program.
  const pid_t padre = ::getpid();
  // The modifier runs in the child after the fork, so the parent's pid is captured beforehand;
  // getpid() in there would give the child's own.
  p.setChildProcessModifier([padre] { plat::PrepararHijo(padre, true); });
  // SCHTASKS lines go to the scheduler stand-in beside the program.
  QStringList argumentos;
  const QString programador = ProgramadorTareas();
  if (!programador.isEmpty()) argumentos << QStringLiteral("--scheduler") << programador;
  argumentos << rutaCmd;
  p.start(InterpreteLotes(), argumentos);
  // On this path iniciado stays false and codigo stays -1, and the reason goes into error rather
  // than salida.
  if (!p.waitForStarted(30000)) {
    r.error = QStringLiteral("No se pudo ejecutar ") + rutaCmd + QStringLiteral(": ") + p.errorString();
    return r;
  }
  r.iniciado = true;
  // Waits in the event loop, so the windows keep repainting.
  QEventLoop espera;
  QTimer limite;
  limite.setSingleShot(true);
  bool vencido = false;
  QObject::connect(&p, &QProcess::finished, &espera, &QEventLoop::quit);
  QObject::connect(&limite, &QTimer::timeout, &espera, [&] {
    vencido = true;
    espera.quit();
  });
  // A limit of zero or less starts no timer, so the wait has no end of its own. QTimer takes an
  // int, hence the cap at INT_MAX milliseconds, about 24.8 days.
  if (limiteMs > 0) limite.start(static_cast<int>(std::min<qint64>(limiteMs, INT_MAX)));
  // A quick child may have finished before the signal was connected; entering the loop then would
  // wait for a quit that never comes.
  if (p.state() != QProcess::NotRunning) espera.exec();
  // The state is checked again because the child may end just as the timer fires; it then counts
  // as a normal finish.
  if (vencido && p.state() != QProcess::NotRunning) {
    const pid_t grupo = static_cast<pid_t>(p.processId());
    // A negative pid signals the whole group. The guard matters because kill(0, ...) would signal
    // this program's own group.
    if (grupo > 0) ::kill(-grupo, SIGTERM);
    // SIGTERM gives the group three seconds to close down before SIGKILL ends it.
    if (!p.waitForFinished(3000)) {
      if (grupo > 0) ::kill(-grupo, SIGKILL);
      p.waitForFinished(3000);
    }
    r.salida = QString::fromLocal8Bit(p.readAll()) +
               QStringLiteral("\nEl programa no termino en el tiempo limite de %1 segundos y se detuvo: %2")
                   .arg(limiteMs / 1000)
                   .arg(rutaCmd);
    return r;
  }
  r.salida = QString::fromLocal8Bit(p.readAll());
  // A child ended by a signal has no exit code of its own, so it reports -1, which callers treat
  // as a failure like other nonzero codes.
  r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

QString InterpreteLotes() {
  // Here the setting comes before the environment variable, the reverse of the two lookups below.
  // A setting of blanks counts as unset.
  const QString v = plat::ValorInstalacion(QStringLiteral("Programador/InterpreteLotes")).toString().trimmed();
  if (!v.isEmpty()) return v;
  if (!qEnvironmentVariableIsEmpty("ZQ_CMD")) return qEnvironmentVariable("ZQ_CMD");
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  // Without an application object there is no program folder, so the bare name is left for the
  // system's search path.
  return dir.isEmpty() ? QStringLiteral("zqcmd") : dir + QStringLiteral("/zqcmd");
}

QString ProgramadorTareas() {
  if (!qEnvironmentVariableIsEmpty("ZQ_SCHTASKS")) return qEnvironmentVariable("ZQ_SCHTASKS");
  const QString v = plat::ValorInstalacion(QStringLiteral("Programador/Ejecutor")).toString().trimmed();
  if (!v.isEmpty()) return v;
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  const QString junto = dir + QStringLiteral("/zqschtasks");
  // The file must exist, because an empty result is what makes EjecutarLote leave out --scheduler.
  return !dir.isEmpty() && QFileInfo::exists(junto) ? junto : QString();
}

QString EjecutorTareasAutomaticas() {
  if (!qEnvironmentVariableIsEmpty("ZQ_ORDOVAN")) return qEnvironmentVariable("ZQ_ORDOVAN");
  const QString v = plat::ValorInstalacion(QStringLiteral("Programador/EjecutorTareas")).toString().trimmed();
  if (!v.isEmpty()) return v;
  QStringList carpetas;
  if (QCoreApplication::instance()) carpetas << QCoreApplication::applicationDirPath();
  const QString programador = ProgramadorTareas();
  if (!programador.isEmpty()) carpetas << QFileInfo(programador).absolutePath();
  for (const QString& c : carpetas) {
    const QString junto = c + QStringLiteral("/zqordovan");
    // A file that is present but not executable is passed over, and the next folder is tried.
    if (QFileInfo(junto).isExecutable()) return junto;
  }
  return {};
}

}  // namespace console

template <>
console::EjecutorLotes& plat::DefaultService<console::EjecutorLotes>::get() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static console::EjecutorDelPrograma e;
  return e;
}
