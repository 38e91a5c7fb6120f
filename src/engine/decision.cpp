/*
 * Chooses between a full backup and one named after the weekday, and builds the names that go with
 * that choice. DecidirTipo tests its rules in order: a pending full, then Sunday or a forced full,
 * then the age of the marker, or of the last full archive when there is no marker. File dates are
 * compared with the server's date, not with this machine's clock.
 */
#include "engine/decision.h"

#include "platform/filefinder.h"
#include "platform/regional.h"
#include "platform/sinenlaces.h"
#include "session/fileutil.h"

#include <QFile>
#include <QFileInfo>

namespace engine {

QString NombreBackupPorDefecto(const QString& servidor, const QString& base) {
  QString s = servidor.trimmed();
  s.replace(u'\\', u'_');
  return s + u'_' + base.trimmed();
}

QString DiaSemana(const QDate& fecha) {
  // DecidirTipo compares the day with the literal DOMINGO, so case and accents must already be
  // settled here.
  return plat::regional::upperWithoutAccents(plat::regional::weekdayName(fecha.dayOfWeek()).trimmed());
}

QDate FechaArchivo(const QString& ruta) {
  const QFileInfo fi(ruta);
  if (ruta.isEmpty() || !fi.exists()) return {};
  return fi.lastModified().date();
}

namespace {

// A name that is not found still gives a path, so callers can test it like one that exists.
QString enCarpeta(const QString& carpeta, const QString& nombre) {
  const QString encontrado = plat::findFile(carpeta, nombre);
  return encontrado.isEmpty() ? carpeta + u'/' + nombre : encontrado;
}

void borrarSiSePuede(const QString& ruta) {
  if (session::ArchivoAccesible(ruta)) plat::BorrarArchivoComun(ruta);
}

}  // namespace

QString DecidirTipo(const EntradaDecision& e, bool desdeReinicio, const QString& tipoActual) {
  QString tipo = desdeReinicio ? tipoActual : e.dia;
  const QString marcador = enCarpeta(e.carpeta, QStringLiteral("completo.txt"));
  if (e.completoPendiente) {
    borrarSiSePuede(marcador);
    return kCompleto;
  }
  if (!desdeReinicio) {
    if (e.dia == QLatin1String("DOMINGO") || e.forzarCompleto) {
      tipo = kCompleto;
      borrarSiSePuede(marcador);
    }
    // Sunday goes on to the checks below, but none of them turns a full back into a weekday.
    if (e.forzarCompleto) return tipo;
  }
  if (!session::ArchivoAccesible(marcador)) {
    // The last full archive decides: found under the database's own name.
    QString archivo = enCarpeta(e.carpeta, e.base + QStringLiteral("_COMPLETO.RAR"));
    if (!session::ExisteArchivo(archivo)) archivo = enCarpeta(e.carpeta, e.base + QStringLiteral("_COMPLETO.BAK"));
    if (!session::ExisteArchivo(archivo)) return kCompleto;
    const QDate f = FechaArchivo(archivo);
    // A full written on 1 March still allows a differential on the 7th (6 days) but not on the 8th
    // (7 days). An unreadable date counts as too old.
    if (!f.isValid() || f.daysTo(e.fechaServidor) >= 7) tipo = kCompleto;
    return tipo;
  }
  const QDate f = FechaArchivo(marcador);
  // The marker lasts one day longer than the archive does: written on 1 March, it expires on the
  // 9th.
  if (!f.isValid() || f.daysTo(e.fechaServidor) >= 8) {
    tipo = kCompleto;
    borrarSiSePuede(marcador);
  }
  return tipo;
}

QString SufijoArchivo(const QString& tipo, const QDateTime& ahora) {
  if (tipo == kCompleto) return kCompleto;
  return tipo + u'_' + QString::number(ahora.time().hour()) + QString::number(ahora.time().minute());
}

}  // namespace engine
