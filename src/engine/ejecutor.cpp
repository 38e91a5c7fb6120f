/*
 * Turns the program names and command lines of a run into processes, starts them and waits for
 * their end. A line is split into words, its first word is mapped to an executable, and the
 * resulting Proceso goes to the executor, which reports the outcome in a FinProceso. Batch files
 * and programs known in advance skip the splitting. Waiting takes place in a local event loop that
 * ends when the process finishes, fails to start or reaches the time limit.
 */
#include "engine/ejecutor.h"

#include "platform/hijos.h"
#include "platform/instalacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace engine {

QStringList PartirLineaComando(const QString& linea) {
  QStringList palabras;
  QString actual;
  // `hay` records that a word has begun even if it has no characters yet, so a bare "" becomes an
  // empty argument instead of vanishing.
  bool comillas = false, hay = false;
  for (qsizetype i = 0; i < linea.size(); ++i) {
    const QChar c = linea.at(i);
    if (c == u'"') {
      // A doubled quote stands for one quote only inside quotes: "x""y" gives x"y as one word.
      if (comillas && i + 1 < linea.size() && linea.at(i + 1) == u'"') {
        actual += u'"';
        ++i;
      } else {
        comillas = !comillas;
      }
      hay = true;
    } else if ((c == u' ' || c == u'\t') && !comillas) {
      if (hay) palabras << actual;
      actual.clear();
      hay = false;
    } else {
      actual += c;
      hay = true;
    }
  }
  // The last word has no blank after it; an unclosed quote also ends here, taking the rest of the
  // line.
  if (hay) palabras << actual;
  return palabras;
}

namespace {

// The first source that answers wins: environment, installation setting, the executable's own
// folder, then the PATH. The first two are taken as written, without checking that the file
// exists; if all fail, the bare name is returned and the start reports the error.
QString buscarPrograma(const char* variable, const QString& clave, const QString& porDefecto) {
  const QByteArray env = qgetenv(variable);
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  const QString ajuste = plat::ValorInstalacion(clave).toString().trimmed();
  if (!ajuste.isEmpty()) return ajuste;
  if (QCoreApplication::instance()) {
    const QString junto = QDir(QCoreApplication::applicationDirPath()).filePath(porDefecto);
    if (QFileInfo(junto).isExecutable()) return junto;
  }
  const QString enPath = QStandardPaths::findExecutable(porDefecto);
  return enPath.isEmpty() ? porDefecto : enPath;
}

QString nombreBase(const QString& programa) {
  QString n = programa;
  // Windows paths arrive here too, and on Linux the backslash is no separator: C:\X\RAR.EXE must
  // give RAR.EXE.
  n.replace(u'\\', u'/');
  return n.section(u'/', -1);
}

}  // namespace

QString ProgramaMapeado(const QString& nombre) {
  const QString base = nombreBase(nombre).toUpper();
  if (base.endsWith(QLatin1String(".CMD")) || base.endsWith(QLatin1String(".BAT")))
    return buscarPrograma("ZQ_CMD", QStringLiteral("Programas/Interprete"), QStringLiteral("zqcmd"));
  if (base == QLatin1String("RAR") || base == QLatin1String("RAR.EXE")) {
    const QFileInfo fi(nombre);
    // The slash is required because a bare RAR would otherwise be looked up in the current folder.
    if (nombre.contains(u'/') && fi.isFile() && fi.isExecutable()) return fi.absoluteFilePath();
    return buscarPrograma("ZQ_RAR", QStringLiteral("Programas/Archivador"), QStringLiteral("zqrar"));
  }
  if (base == QLatin1String("SQLCMD.EXE") || base == QLatin1String("OSQL.EXE") || base == QLatin1String("SQLCMD") ||
      base == QLatin1String("OSQL"))
    return buscarPrograma("ZQ_SQLCMD", QStringLiteral("Programas/ClienteSQL"), QStringLiteral("zqsqlcmd"));
  return nombre;
}

Proceso ProcesoDeLinea(const QString& linea) {
  Proceso p;
  QStringList palabras = PartirLineaComando(linea);
  if (palabras.isEmpty()) return p;
  const QString primero = palabras.takeFirst();
  const QString base = nombreBase(primero).toUpper();
  p.programa = ProgramaMapeado(primero);
  if (base.endsWith(QLatin1String(".CMD")) || base.endsWith(QLatin1String(".BAT"))) {
    p.argumentos = QStringList{primero} + palabras;
    p.carpeta = QFileInfo(primero).absolutePath();
  } else {
    p.argumentos = palabras;
  }
  return p;
}

Proceso ProcesoDeBatch(const QString& rutaBatch, const std::optional<QString>& clave, int descriptor) {
  Proceso p;
  p.programa = ProgramaMapeado(rutaBatch);
  // An empty password still adds the option; with no input to write, ejecutar connects the null
  // device and the interpreter reads end of file at once.
  if (clave) {
    p.argumentos << QStringLiteral("--password-stdin");
    p.entrada = clave->toUtf8();
  }
  if (descriptor >= 0) {
    p.argumentos << QStringLiteral("--batch-fd") << QString::number(descriptor);
    p.descriptorHeredado = descriptor;
  }
  p.argumentos << rutaBatch;
  p.carpeta = QFileInfo(rutaBatch).absolutePath();
  return p;
}

Proceso ProcesoDePrograma(const QString& nombre, const QStringList& argumentos) {
  Proceso p;
  p.programa = ProgramaMapeado(nombre);
  p.argumentos = argumentos;
  return p;
}

qint64 TiempoLimiteMs() {
  bool ok = false;
  const qint64 s = plat::ValorInstalacion(QStringLiteral("Backup/TiempoLimiteSegundos")).toLongLong(&ok);
  // A missing, non-numeric, zero or negative setting falls back to 14400 seconds, that is
  // 14,400,000 ms.
  return (ok && s > 0 ? s : 4 * 3600) * 1000;
}

namespace {

// Starts the program in a process group of its own so that the time limit
// ends what it started too (the client under the batch interpreter), tied
// to this process (it is killed when the run dies) and with a private umask.
class EjecutorQProcess final : public Ejecutor {
  static constexpr qsizetype kSalidaGuardada = 4096;

 public:
  FinProceso ejecutar(const Proceso& pr, qint64 limiteMs) override {
    FinProceso fin;
    QProcess proc;
    proc.setProgram(pr.programa);
    proc.setArguments(pr.argumentos);
    if (!pr.carpeta.isEmpty()) proc.setWorkingDirectory(pr.carpeta);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These are inserted last, so they replace inherited variables of the same name.
    for (const QString& k : pr.entornoExtra.keys()) env.insert(k, pr.entornoExtra.value(k));
    proc.setProcessEnvironment(env);
    QByteArray salida;
    if (pr.guardarSalida) {
      proc.setProcessChannelMode(QProcess::MergedChannels);
      // Only the end is kept: a long run's output never piles up here.
      QObject::connect(&proc, &QProcess::readyReadStandardOutput, &proc, [&] {
        salida += proc.readAllStandardOutput();
        if (salida.size() > kSalidaGuardada) salida.remove(0, salida.size() - kSalidaGuardada);
      });
    } else {
      proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      proc.setStandardOutputFile(QProcess::nullDevice());
    }
    if (pr.entrada.isEmpty()) proc.setStandardInputFile(QProcess::nullDevice());
    const pid_t padre = ::getpid();
    const int heredado = pr.descriptorHeredado;
    // This runs in the child between fork and exec, so the parent's id is captured beforehand:
    // getpid there would give the child's own.
    proc.setChildProcessModifier([padre, heredado] {
      plat::PrepararHijo(padre, true, 077);
      // Open close-on-exec here: kept, under its number, for this program only.
      if (heredado >= 0) ::fcntl(heredado, F_SETFD, 0);
    });

    QEventLoop bucle;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&proc, &QProcess::finished, &bucle, &QEventLoop::quit);
    // A program that fails to start never emits finished, so the loop needs this second way out.
    QObject::connect(&proc, &QProcess::errorOccurred, &bucle, [&](QProcess::ProcessError e) {
      if (e == QProcess::FailedToStart) bucle.quit();
    });
    QObject::connect(&limite, &QTimer::timeout, &bucle, [&] {
      fin.vencido = true;
      bucle.quit();
    });
    proc.start();
    if (!proc.waitForStarted(30000)) {
      fin.error = proc.errorString();
      return fin;
    }
    fin.iniciado = true;
    if (!pr.entrada.isEmpty()) {
      proc.write(pr.entrada);
      // The channel closes once the pending bytes are written, which happens while the loop below
      // runs.
      proc.closeWriteChannel();
    }
    // QTimer takes an int, so longer limits are cut to INT_MAX milliseconds, about 24 days.
    if (limiteMs > 0) limite.start(static_cast<int>(std::min<qint64>(limiteMs, INT_MAX)));
    // A very short program may have ended already; its quit would have come before exec and the
    // loop would wait for nothing.
    if (proc.state() != QProcess::NotRunning) bucle.exec();
    if (fin.vencido && proc.state() != QProcess::NotRunning) {
      const pid_t grupo = static_cast<pid_t>(proc.processId());
      // The negative number signals the whole group, so the client under the interpreter ends too.
      // It has 3 seconds before SIGKILL.
      if (grupo > 0) ::kill(-grupo, SIGTERM);
      if (!proc.waitForFinished(3000)) {
        if (grupo > 0) ::kill(-grupo, SIGKILL);
        proc.waitForFinished(3000);
      }
      return fin;
    }
    // If the limit fired just as the program ended by itself, the normal end counts and its code
    // is reported.
    fin.vencido = false;
    // After a crash the code stays at -1.
    if (proc.exitStatus() == QProcess::NormalExit) fin.codigo = proc.exitCode();
    if (pr.guardarSalida) {
      salida += proc.readAllStandardOutput();
      fin.salida = QString::fromLocal8Bit(salida.right(kSalidaGuardada));
    }
    return fin;
  }
};

}  // namespace

}  // namespace engine

// Supplies what ejecutor() returns by default. One shared instance is enough because ejecutar
// keeps all its state in local variables.
template <>
engine::Ejecutor& plat::DefaultService<engine::Ejecutor>::get() {
  static engine::EjecutorQProcess e;
  return e;
}
