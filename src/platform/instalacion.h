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

// ---- where the installation's parts are --------------------------------------
//
// Everything a run needs to find its installation is a setting of this file,
// so that a run started by the system's scheduler, with an empty environment,
// finds the same key, server and folders as the console that scheduled it.
// An environment variable, when set (not blank), overrides the setting; a
// relative path in the file is taken from the program folder. Empty: neither
// is set, and the caller's default applies.
//
// | location        | variable                 | setting                  |
// |-----------------|--------------------------|--------------------------|
// | ArchivoClave    | ZQ_KEY_FILE              | Instalacion/ArchivoClave |
// | CarpetaTemporal | ZQ_TEMP_DIR              | Instalacion/CarpetaTemporal |
// | CarpetaServidor | ZQ_SQLSERVER_DIR         | Servidor/CarpetaEmbebido |
// | DriverOdbc      | ZQ_SQLSERVER_ODBC_DRIVER | Servidor/DriverODBC      |
// | OrigenOdbc      | ZQ_ODBC_DSN              | Servidor/OrigenODBC      |
//
// The server kind follows: a data source (OrigenOdbc) or a driver
// (DriverOdbc) reaches a real SQL Server through ODBC; neither, the embedded
// server in CarpetaServidor.
enum class Ubicacion { ArchivoClave, CarpetaTemporal, CarpetaServidor, DriverOdbc, OrigenOdbc };
QString UbicacionInstalacion(Ubicacion u);

// Where a location is when neither names it, from this process's home:
// the key "~/.config/zq-backup/clave.key", the temporary folder's base the
// system's temporary location, the embedded server
// "~/.local/share/zq-backup/sqlserver"; empty for the ODBC names.
QString UbicacionPredeterminada(Ubicacion u);

// The location this process uses: UbicacionInstalacion, or else the default.
QString UbicacionEfectiva(Ubicacion u);

// Whether the embedded server is the one in use (no ODBC data source or
// driver named).
bool UsaServidorEmbebido();

// Writes into the file every location, and every companion program
// (ZQ_CMD, ZQ_RAR, ZQ_SQLCMD, ZQ_SCHTASKS, ZQ_ORDOVAN: "Programas/Interprete",
// "Programas/Archivador", "Programas/ClienteSQL", "Programador/Ejecutor",
// "Programador/EjecutorTareas"), that the environment sets now and the file
// does not hold with the same value: what a scheduled run will need without
// that environment. The key, the temporary folder and, when it is the one in
// use, the embedded server's folder are written as this process finds them
// even when they are its defaults: a scheduled run may have another home, or
// none. Paths are written absolute. False (and *error) when the file could
// not be written.
bool FijarUbicacionesInstalacion(QString* error = nullptr);

}  // namespace plat
