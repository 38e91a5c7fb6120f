#include "platform/instalacion.h"

#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/inifile.h"

#include <QDebug>
#include <QDir>

namespace plat {
namespace {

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

}  // namespace plat
