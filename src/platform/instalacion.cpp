#include "platform/instalacion.h"

#include "platform/filefinder.h"
#include "platform/folders.h"

#include <QSettings>

namespace plat {

QString RutaInstalacion() { return pathForWriting(programFolder(), QStringLiteral("ZQ_BACKUP.ini")); }

QVariant ValorInstalacion(const QString& clave, const QVariant& porDefecto) {
  const QSettings ini(RutaInstalacion(), QSettings::IniFormat);
  return ini.value(clave, porDefecto);
}

bool GrabarValorInstalacion(const QString& clave, const QVariant& valor) {
  QSettings ini(RutaInstalacion(), QSettings::IniFormat);
  ini.setValue(clave, valor);
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace plat
