#pragma once
// The installation settings file "ZQ_BACKUP.ini" of the program folder: the
// program's own settings that an installation provisions (stored database
// credentials, the central database's defaults, the maker's web address, the
// script unlock word). The file is found whatever its letter case; a new one
// is written with that exact spelling. Keys read "Group/Name": the section
// "Group" and its key "Name" ("General" for a key without a group), with the
// INI rules of platform/inifile.h. The file is read and rewritten as a
// settings file (platform/settingsfile.h): regular files only, a size limit,
// every rewrite under the file's exclusive lock, never a rewrite of a file
// that does not read as INI text, lines not changed kept byte for byte.

#include "platform/settingsfile.h"

#include <QString>
#include <QVariant>

namespace plat {

// Where the file is: the existing one (found without regard to case), or
// where a new one is written.
QString RutaInstalacion();

// The file's content; empty when there is no file. nullopt and *error when
// it exists but cannot be read (not a regular file, too large, ...).
std::optional<QByteArray> ContenidoInstalacion(VbError* error = nullptr);

// The value of `clave` as text; `porDefecto` when the file or the key is
// missing, or the file cannot be read (said on stderr).
QVariant ValorInstalacion(const QString& clave, const QVariant& porDefecto = {});

// Writes one value (the program folder is made when missing). False (and
// *error) when the file could not be written.
bool GrabarValorInstalacion(const QString& clave, const QVariant& valor, VbError* error = nullptr);

// A read-modify-write of the whole file under its lock (rewriteSettingsFile).
bool ModificarInstalacion(const SettingsChange& cambio, VbError* error = nullptr);

}  // namespace plat
