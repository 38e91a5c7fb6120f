#pragma once
// The texts the backup console writes or sends: the daily task definition
// and its command files, the verification task, the per-database login
// script, the SQL Server Agent job script, the restore statements, the
// task-runner row and the session parameter strings.
//
// Pure functions: no file, no connection, no window. Values that come from
// the operator or from the installation (database and task names, folders,
// paths, hours) are placed so that they cannot change what a statement, a
// command line or an XML document does:
//  - SQL: apostrophes doubled inside literals, closing brackets doubled in
//    bracketed names;
//  - XML: the five markup characters written as entities;
//  - command files: names and paths in double quotes, "%" doubled; a value
//    that cannot be quoted safely (a double quote or a control character)
//    is refused with an error instead of being written;
//  - session parameter strings: a value with ";" or "@" is refused, since
//    it would end its pair or start another key.
// No builder writes a password: the scheduled and requested runs take the
// database's stored credentials, and the per-database login's password is
// given to the login script by the caller, who generated it.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <optional>

namespace console {

// ---- hours -----------------------------------------------------------------

// An hour as the operator types it: one or two digits, ":", one or two
// digits ("7:5" is 07:05; 00:00 to 23:59), blanks around it ignored.
// nullopt for anything else.
std::optional<QTime> LeerHora(const QString& texto);
// The hour as the files and rows keep it: "HH:mm".
QString FormatoHora(QTime hora);

// ---- session parameter strings ---------------------------------------------

// A value fits a session parameter string and reads back from it as it
// stands: no ";", "@", "=", control character (CR, LF...) nor blank at
// either end.
bool ValorLineaValido(const QString& valor);

// The string with which the backup request re-points the session to one
// database: "@Server=<server>; @DbName=<db>; @Usuario=<db>;
// @ParametroAdicional=; kest@". nullopt when a value does not fit or the
// database is empty.
std::optional<QString> LineaBackupBase(const QString& servidor, const QString& base);

// The parameter text of the daily task in scheduled-task mode:
// "@server=<server>; @dbname=<db>; @usuario=<db>; @ParametroAdicional=1;
// kest@". nullopt when a value does not fit.
std::optional<QString> ParametrosTarea(const QString& servidor, const QString& base);

// The parameter text of the daily task in task-runner mode.
inline QString ParametrosTareaAutomatica(bool completo) {
  return completo ? QStringLiteral("@ParametroAdicional=|COMPLETO;") : QStringLiteral("@ParametroAdicional=1;");
}

// The text with the value of "@ParametroAdicional=" (up to the next ";")
// replaced; the rest stays as it is. A text without the key is returned
// unchanged.
QString CambiarParametroAdicional(const QString& texto, const QString& valor);

// ---- markup and command-file values ------------------------------------------

QString EscaparXml(const QString& valor);

// A value as one quoted argument of a command-file line ("%" doubled).
// nullopt when it holds a double quote or a control character.
std::optional<QString> ArgumentoLote(const QString& valor);

// ---- daily task and verification task ----------------------------------------

// Task Scheduler's task namespace, as its own exports declare it.
inline constexpr const char* kEspacioTareas = "http://schemas.microsoft.com/windows/2004/02/mit/task";

struct DefinicionTarea {
  QDate hoy;
  QTime hora;          // start of the daily run
  QString carpeta;     // the task files' folder, ending in one separator
  QString proceso;     // the program the task starts (as the window shows it)
  QString parametros;  // its arguments
};

// tarea.xml: lines joined by CR LF, one CR LF after the last.
QString TareaXml(const DefinicionTarea& d);
// tareaVerificar.xml for the verification program of the program folder
// (ending in one separator) with the session string of server and database.
// nullopt when server or database do not fit a session string.
std::optional<QString> TareaVerificarXml(QDate hoy, QTime hora, const QString& carpetaPrograma, const QString& servidor,
                                         const QString& base);

// The command files' lines (each to be ended by CR LF). nullopt when a value
// cannot be quoted safely.
QStringList CerrarExeCmd();
std::optional<QStringList> TareaCmd(const QString& nombreTarea, const QString& rutaXml);
// TAREAVerificar.CMD.
std::optional<QStringList> TareaVerificarCmd(const QString& rutaXml);

// ---- per-database login ---------------------------------------------------------

// CDB7.SQL's lines: the login `base` with `password` and `base` as default
// database, its seven server roles, its user in the database and the user's
// seven database roles.
QStringList ScriptLogin(const QString& base, const QString& password);

// A fresh password for a per-database login (random, 24 characters of
// letters and digits).
QString NuevaClaveLogin();

// ---- SQL Server Agent job --------------------------------------------------------

struct DatosTrabajo {
  QString base;                  // D
  QString destino;               // the destination setting as typed
  QString archivoLog;            // L, logical name of the log file
  std::array<QString, 7> horas;  // Monday to Sunday, as typed
};

// The folder the job writes into: the destination with exactly one trailing
// separator ("\" when the text uses backslashes, "/" otherwise); empty when
// it has no separator at all (the server's default backup folder).
QString CarpetaTrabajo(const QString& destino);

// The job script (lines joined by CR LF, none after the last).
QString ScriptTrabajo(const DatosTrabajo& d);

// ---- restore statements --------------------------------------------------------------

QString LiteralSql(const QString& valor);  // 'value' with apostrophes doubled
QString NombreSql(const QString& nombre);  // [name] with closing brackets doubled

// O: the database restored in place from the file (sent once the
// connection has left the database: one in use cannot be restored).
QString RestaurarOrigen(const QString& base, const QString& archivo);
// E: over an existing database.
QString RestaurarExistente(const QString& base, const QString& archivo);
// L: the backup's file list.
QString ListaArchivosBackup(const QString& archivo);
// N: into a new database with its two files moved.
QString RestaurarNueva(const QString& base, const QString& archivo, const QString& logicoDatos, const QString& rutaDatos,
                       const QString& logicoLog, const QString& rutaLog);

// Default file locations of a new database in the server's data folder
// (the installation setting "Restauracion/CarpetaDatos", "C:\mssql7\data\"
// unless set): <folder><db>.mdf and <folder><db>_log.ldf.
QString CarpetaDatosServidor();
QString UbicacionDatos(const QString& carpeta, const QString& base);
QString UbicacionLog(const QString& carpeta, const QString& base);

// ---- task-runner row ----------------------------------------------------------------

struct FilaTareaDiaria {
  QString ejecutable;
  QString parametros;
  QString directorio;
  QTime hora;
  QString equipo;
};

// The folder part of a path (before its last "\" or "/"), without the
// separator; empty when there is none or it is the first character.
QString CarpetaDeRuta(const QString& ruta);

// One batch that updates the row BACKUP_DIARIO of TA_TAREAS_AUTOMATICAS when
// it exists and inserts it otherwise.
QString SentenciaTareaDiaria(const FilaTareaDiaria& f);

}  // namespace console
