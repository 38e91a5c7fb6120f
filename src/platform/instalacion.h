#pragma once
// The installation settings file "ZQ_BACKUP.ini" of the program folder: the
// program's own settings that an installation provisions (stored database
// credentials, the central database's defaults, the maker's web address, the
// script unlock word). The file is found whatever its letter case; a new one
// is written with that exact spelling. Keys read "Group/Name", as QSettings
// writes them in an INI file.

#include <QString>
#include <QVariant>

namespace plat {

// Where the file is: the existing one (found without regard to case), or
// where a new one is written.
QString RutaInstalacion();

// The value of `clave`; `porDefecto` when the file or the key is missing.
QVariant ValorInstalacion(const QString& clave, const QVariant& porDefecto = {});

// Writes one value. False when the file could not be written.
bool GrabarValorInstalacion(const QString& clave, const QVariant& valor);

}  // namespace plat
