/*
 * Runs external programs to their end and does small file and clock chores for the backup.
 * EjecutarYEsperar turns a command line into a Proceso and passes it to EjecutarProcesoYEsperar,
 * which sorts the ending three ways: not started throws, out of time returns false with a text,
 * anything else returns true. A caller that cares whether the program succeeded must therefore ask
 * for the exit code as well.
 */
#include "engine/rutinas.h"

#include "engine/ejecutor.h"
#include "platform/clock.h"
#include "platform/marvik.h"
#include "platform/fdio.h"
#include "platform/sinenlaces.h"
#include "platform/textfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace engine {

bool EjecutarProcesoYEsperar(const Proceso& p, QString& error, int* codigo, QString* salida) {
  // Set before anything can throw, so a caller that catches the error still reads a defined code.
  if (codigo) *codigo = -1;
  if (p.programa.isEmpty()) throw plat::LibError(plat::VbError{53, QStringLiteral("Archivo no encontrado"), {}});
  const qint64 limite = TiempoLimiteMs();
  const FinProceso fin = ejecutor().ejecutar(p, limite);
  if (!fin.iniciado)
    throw plat::LibError(plat::VbError{53,
                                       QStringLiteral("Archivo no encontrado: ") + p.programa +
                                           (fin.error.isEmpty() ? QString() : QStringLiteral(" (") + fin.error + u')'),
                                       {}});
  // After a time-out the -1 from above stays, whatever code the executor reported.
  if (codigo && !fin.vencido) *codigo = fin.codigo;
  // Copied before the time-out return, so the output of a stopped program reaches the caller too.
  if (salida) *salida = fin.salida;
  if (fin.vencido) {
    // The command is filled in last, so a "%1" inside one of its arguments is not taken for a
    // place marker.
    error = QStringLiteral("El programa no termino en el tiempo limite de %1 segundos y se detuvo: %2")
                .arg(limite / 1000)
                .arg((QStringList{p.programa} + p.argumentos).join(u' '));
    return false;
  }
  return true;
}

bool EjecutarYEsperar(QString& lineaComando, QString& error, const QProcessEnvironment& entornoExtra, int* codigo) {
  Proceso p = ProcesoDeLinea(lineaComando);
  p.entornoExtra = entornoExtra;
  return EjecutarProcesoYEsperar(p, error, codigo);
}

bool AbrirDocumentoYEsperar(const QString& documento, const QString&, int modoVentana) {
  const qint64 r = plat::gLibSistema().EjecutarShell(0, QString(), documento, QString(), QString(), modoVentana);
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  // The result is cut to a signed 32-bit number before the comparison, so only its low half
  // decides.
  return static_cast<qint32>(r) > 32;
}

double TamanioArchivo(const QString& ruta) {
  QFile f(ruta);
  // -1 keeps a failure apart from an empty file, which gives 0.
  if (ruta.isEmpty() || !QFileInfo(ruta).isFile() || !f.open(QIODevice::ReadOnly)) return -1;
  return static_cast<double>(f.size());
}

QString MarcaTiempo() {
  const QDateTime t = plat::now();
  if (!t.isValid()) return QStringLiteral("123");
  return t.toString(QStringLiteral("ddMMyyyyHHmmss"));
}

void GrabarLinea(const QString& ruta, const QString& linea, bool sobreescribir) {
  // The run's logs are the account's alone, whatever the umask, and never
  // written through a link at their name.
  const int fd = plat::AbrirParaEscribirSinEnlaces(ruta, !sobreescribir, 0600);
  if (fd >= 0) {
    const QByteArray bytes = plat::encodeLines({linea});
    plat::writeAll(fd, bytes.constData(), bytes.size());
    ::close(fd);
  }
  // Pending events are handled even when the file could not be opened, so other handlers may run
  // before this returns. Without an application object the step is skipped.
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace engine
