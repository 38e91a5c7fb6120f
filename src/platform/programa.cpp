/*
 * Takes the program's name from the path Qt reports once an application object exists, and
 * otherwise from the /proc/self/exe link, so it can be asked for before then.
 */
#include "platform/programa.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace plat {

QString NombreDelPrograma::Nombre() const {
  QString ruta;
  if (QCoreApplication::instance()) ruta = QCoreApplication::applicationFilePath();
  if (ruta.isEmpty()) ruta = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return QFileInfo(ruta).completeBaseName();
}

template <>
NombreDelPrograma& DefaultService<NombreDelPrograma>::get() {
  static NombreDelPrograma real;
  return real;
}

}  // namespace plat
