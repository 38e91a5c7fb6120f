/*
 * Loads Qt's Spanish base translations and installs them on the running application, using a named
 * child object to mark that this was attempted.
 */
#include "platform/ui/traducciones.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace plat {

bool InstalarTraduccionesQt() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // Once per application: the translator lives as long as it does.
  if (QTranslator* ya = app->findChild<QTranslator*>(QStringLiteral("TraduccionesQt"))) return !ya->isEmpty();
  auto* t = new QTranslator(app);
  // Named before loading, so a failed load leaves an empty translator that later calls find,
  // returning false without retrying.
  t->setObjectName(QStringLiteral("TraduccionesQt"));
  const QLocale espanol(QLocale::Spanish);
  if (!t->load(espanol, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  return QCoreApplication::installTranslator(t);
}

}  // namespace plat
