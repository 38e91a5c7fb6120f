/*
 * Reads and writes the installation's settings and resolves where its parts are. Nothing is cached
 * here, so each lookup of a setting goes through readSettingsFile again. For a location the order
 * is environment, file, then default: UbicacionInstalacion covers the first two and
 * UbicacionEfectiva adds the third. FijarUbicacionesInstalacion works in the other direction and
 * stores the values in force, so that later runs can find them in the file.
 */
#include "platform/instalacion.h"

#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/inifile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace plat {
namespace {

// Splits at the first "/": "Servidor/DriverODBC" gives "Servidor" and "DriverODBC", while "A/b/c"
// gives "A" and "b/c".
std::pair<QString, QString> seccionYClave(const QString& clave) {
  const qsizetype barra = clave.indexOf(QLatin1Char('/'));
  if (barra < 0) return {QStringLiteral("General"), clave};
  return {clave.left(barra), clave.mid(barra + 1)};
}

}  // namespace

QString RutaInstalacion() { return pathForWriting(programFolder(), QStringLiteral("ZQ_BACKUP.ini")); }

std::optional<QByteArray> ContenidoInstalacion(VbError* error) {
  bool missing = false;
  VbError e;
  std::optional<QByteArray> bytes = readSettingsFile(RutaInstalacion(), &e, &missing);
  // A missing file counts as empty content, not as a failure, and *error is left alone.
  if (bytes || missing) return bytes.value_or(QByteArray());
  if (error) *error = e;
  return std::nullopt;
}

QVariant ValorInstalacion(const QString& clave, const QVariant& porDefecto) {
  VbError e;
  const std::optional<QByteArray> bytes = ContenidoInstalacion(&e);
  if (!bytes) {
    qWarning().noquote() << e.description;
    return porDefecto;
  }
  const auto [seccion, nombre] = seccionYClave(clave);
  const std::optional<QString> v = iniValue(*bytes, seccion, nombre);
  // A key that is present with an empty value gives an empty text, not porDefecto.
  return v ? QVariant(*v) : porDefecto;
}

bool GrabarValorInstalacion(const QString& clave, const QVariant& valor, VbError* error) {
  QDir().mkpath(programFolder());
  const auto [seccion, nombre] = seccionYClave(clave);
  return writeIniValue(RutaInstalacion(), seccion, nombre, valor.toString(), error);
}

bool ModificarInstalacion(const SettingsChange& cambio, VbError* error) {
  QDir().mkpath(programFolder());
  return rewriteSettingsFile(RutaInstalacion(), cambio, error);
}

namespace {

struct DatoUbicacion {
  const char* variable;
  const char* clave;
  bool ruta;  // a path (made absolute) rather than a name
};

// The five locations first, in the order of Ubicacion.
constexpr DatoUbicacion kUbicaciones[] = {
    {"ZQ_KEY_FILE", "Instalacion/ArchivoClave", true},
    {"ZQ_TEMP_DIR", "Instalacion/CarpetaTemporal", true},
    {"ZQ_SQLSERVER_DIR", "Servidor/CarpetaEmbebido", true},
    {"ZQ_SQLSERVER_ODBC_DRIVER", "Servidor/DriverODBC", false},
    {"ZQ_ODBC_DSN", "Servidor/OrigenODBC", false},
    {"ZQ_CMD", "Programas/Interprete", true},
    {"ZQ_RAR", "Programas/Archivador", true},
    {"ZQ_SQLCMD", "Programas/ClienteSQL", true},
    {"ZQ_SCHTASKS", "Programador/Ejecutor", true},
    {"ZQ_ORDOVAN", "Programador/EjecutorTareas", true},
};

}  // namespace

QString UbicacionInstalacion(Ubicacion u) {
  // The enum value is the index, so reordering the table or the enum alone would read another
  // location's names.
  const DatoUbicacion& d = kUbicaciones[static_cast<int>(u)];
  const QString env = qEnvironmentVariable(d.variable).trimmed();
  // Returned as given: the program folder is the base just for relative paths from the file.
  if (!env.isEmpty()) return env;
  const QString v = ValorInstalacion(QString::fromLatin1(d.clave)).toString().trimmed();
  if (v.isEmpty() || !d.ruta) return v;
  // With the program folder /opt/zq, "datos/clave.key" becomes /opt/zq/datos/clave.key; an
  // absolute path stays where it is.
  return QDir::cleanPath(QDir(programFolder()).absoluteFilePath(v));
}

QString UbicacionPredeterminada(Ubicacion u) {
  auto enCasa = [](QStandardPaths::StandardLocation l, const char* bajoCasa) {
    QString base = QStandardPaths::writableLocation(l);
    if (base.isEmpty()) base = QDir::homePath() + QLatin1String(bajoCasa);
    return base;
  };
  switch (u) {
    case Ubicacion::ArchivoClave:
      return enCasa(QStandardPaths::GenericConfigLocation, "/.config") + QStringLiteral("/zq-backup/clave.key");
    case Ubicacion::CarpetaTemporal: {
      const QString t = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
      return t.isEmpty() ? QDir::tempPath() : t;
    }
    case Ubicacion::CarpetaServidor:
      return enCasa(QStandardPaths::GenericDataLocation, "/.local/share") + QStringLiteral("/zq-backup/sqlserver");
    case Ubicacion::DriverOdbc:
    case Ubicacion::OrigenOdbc: break;
  }
  return {};
}

QString UbicacionEfectiva(Ubicacion u) {
  const QString v = UbicacionInstalacion(u);
  return v.isEmpty() ? UbicacionPredeterminada(u) : v;
}

bool UsaServidorEmbebido() {
  // Goes through UbicacionInstalacion, so a name set in either the environment or the file counts.
  return UbicacionInstalacion(Ubicacion::OrigenOdbc).isEmpty() && UbicacionInstalacion(Ubicacion::DriverOdbc).isEmpty();
}

bool FijarUbicacionesInstalacion(QString* error) {
  for (const DatoUbicacion& d : kUbicaciones) {
    QString v = qEnvironmentVariable(d.variable).trimmed();
    // What a run finds by default depends on its home: those are written
    // as found.
    const auto u = static_cast<Ubicacion>(&d - kUbicaciones);
    // u is the position in the table. Entries after the fifth match none of these names, so a
    // companion program is written only when its variable is set.
    if (v.isEmpty() && (u == Ubicacion::ArchivoClave || u == Ubicacion::CarpetaTemporal ||
                        (u == Ubicacion::CarpetaServidor && UsaServidorEmbebido())))
      v = UbicacionEfectiva(u);
    if (v.isEmpty()) continue;
    // A relative path from a variable is resolved against the current folder, which may be another
    // one in a later run.
    if (d.ruta) v = QDir::cleanPath(QFileInfo(v).absoluteFilePath());
    const QString clave = QString::fromLatin1(d.clave);
    // Compared with the text as stored, so a relative path in the file counts as different and is
    // replaced by the absolute one.
    if (ValorInstalacion(clave).toString().trimmed() == v) continue;
    VbError e;
    if (!GrabarValorInstalacion(clave, v, &e)) {
      if (error) *error = e.description + QStringLiteral(": ") + RutaInstalacion();
      // Stops at the first failure; values already written stay in the file.
      return false;
    }
  }
  return true;
}

}  // namespace plat
