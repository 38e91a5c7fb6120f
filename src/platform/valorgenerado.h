#pragma once
// The one check of every value that the backup writes into a file it then
// runs or reads (BCKDB.SQL, BCKDB.CMD, BCKDB2.CMD, SISTEMA.LST): a folder,
// the backup name or alias, a server or database name. A value passes or is
// refused with a text that says which setting and why; it is never altered.
// The settings window and `zqcredencial --ajuste` check a value when it is
// saved, and the run again when it writes the file, since a configuration
// row may have been written by anything.
//
// Refused in every value: control characters (line breaks, tabs, ...) and
// the line and paragraph separators, which would end a line of the file and
// start another; the double quote, which ends a quoted argument; "<", ">"
// and "|", which redirect in a batch line (Windows allows none of these in
// a path either); and a character that Windows-1252, the files' code page,
// cannot hold (it would be written as "?", a wildcard). A folder also refuses "*" and "?" (a path, never a
// pattern). A file name (the backup name or alias, a database name, which
// name files in the backup folder) is one path component: no "/" or "\",
// no "*" or "?", and not "." or "..", so it never names a file outside its
// folder.

#include <QString>

#include <optional>

namespace plat {

enum class ClaseValor {
  Carpeta,        // a folder path
  NombreArchivo,  // one component of a path
  Texto,          // any other value of a generated line (a server name)
};

// The reason the value cannot go into a generated file, in the program's
// language, naming the setting (`campo`); nullopt when it can. An empty
// value passes (whether one may be empty is the caller's rule).
std::optional<QString> ProblemaValorGenerado(const QString& campo, const QString& valor, ClaseValor clase);

}  // namespace plat
