#pragma once
// ModUtilDockBar: the user and database an activity bar is used with, and
// the colour theme the suite's INI file "rb774pz.ini" keeps for them.
//
//  - UsuarioActual: the environment's "USERNAME", trimmed; "DEFAULT" when
//    empty. Where the variable is not set at all (it is Windows' own), the
//    login name of "USER" stands for it.
//  - BaseActual: the "@DbName" value of the program's command line, else the
//    first non-empty of "TRV_DBNAME", "GDBNAME" and "DBNAME", else "DEFAULT".
//  - EstiloPorContexto: the theme 1..5 of a user and database, from the first
//    candidate "...Styles" section that holds an index 0..99, else the user's
//    section as the utility library reads it (default "0"), else
//    "UtilDockBar_<DB>"/"Estilo", else index 4.
//  - The computer name is "COMPUTERNAME"; where it is not set, the host's name.
//
// Paths are completed with the platform's separator; "\" is accepted as a
// final separator in what the suite gives. The INI file is found in the
// program folder without regard to the letter case of its name. Nothing here
// raises: a missing or unreadable file gives the defaults.

#include <QString>

namespace activitybar {

// What the lookups read of the process; current() takes it from the
// environment and the program's arguments.
struct ProcessContext {
  QString userName;      // USERNAME (or USER where USERNAME is not set)
  QString computerName;  // COMPUTERNAME (or the host name where not set)
  QString trvDbName;     // TRV_DBNAME
  QString gDbName;       // GDBNAME
  QString dbName;        // DBNAME
  QString commandLine;   // the program's arguments joined by blanks
  QString libraryUser;   // the utility library's user name (UsuarioPC)
  bool libraryAvailable = true;
  static ProcessContext current();
};

inline constexpr char kIniFile[] = "rb774pz.ini";

QString AgregarBarraFinal(const QString& path);
QString UsuarioActual(const ProcessContext& ctx = ProcessContext::current());
QString BaseActual(const ProcessContext& ctx = ProcessContext::current());
// The value of `key` on a command line: an "=" must follow the key (blanks
// between allowed), the value runs to the next ";", is trimmed, loses one
// pair of surrounding double quotes and keeps any further "=". Only the
// first occurrence of the key is looked at.
QString ValorLineaComando(const QString& commandLine, const QString& key);
// A bare file name lies in the program folder; a name with a folder part is
// used as given.
QString RutaIni(const QString& file);
// The stored value, or `defaultValue` when the entry is missing or empty.
QString LeerValorIni(const QString& file, const QString& section, const QString& key, const QString& defaultValue);
// The theme index stored in the section (0..99), or -1. A value whose
// leading number does not fit 16 bits is -2 (it ends the section search).
short EstiloDeSeccion(const QString& file, const QString& section);
QString PrimeraSeccionStyles(const QString& file);
QString BuscarSeccionStyles(const QString& file, const QString& user, const QString& db,
                            const ProcessContext& ctx = ProcessContext::current());
short EstiloPorContexto(const QString& user, const QString& db, const ProcessContext& ctx = ProcessContext::current());
short EstiloDesdeIndice(int index);

}  // namespace activitybar
