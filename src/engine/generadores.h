#pragma once
// The files a backup run writes before it runs anything: the T-SQL script
// BCKDB.SQL, the batch BCKDB.CMD with the list SISTEMA.LST, and the cloud
// copy batch BCKDB2.CMD. Pure builders: they take the run's values and give
// the exact bytes (Windows-1252, CR LF; the lines that the batch files mark
// carry CR CR LF), so the run and the tests write and compare the same thing.
//
// The run's folder paths use the platform's separator; "<folder>" below is
// the backup folder ending in exactly one separator.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace engine {

// A text as a T-SQL string literal's content (apostrophes doubled) and a
// name as a bracketed identifier's content ("]" doubled).
QString LiteralSql(const QString& texto);
QString NombreSql(const QString& nombre);

struct DatosScript {
  QString carpeta;  // the backup folder, as the run received it
  QString nombre;   // backup name
  QString sufijo;   // file suffix ("COMPLETO", "LUNES_95")
  QString tipo;     // backup kind ("COMPLETO" or the weekday)
  QString base;     // gDBName
  QString tabla;    // gTablaConfig
  QString log;      // logical name of the log file
  bool compresionServidor = false;
  bool incluirDbMaestras = false;                                // read only for a full backup
  QString baseEstadisticas = QStringLiteral("QX_ESTADISTICAS");  // the suite's statistics database
  bool completo() const { return tipo == QLatin1String("COMPLETO"); }
};

// BCKDB.SQL: lines 1 to 52 as they apply.
QStringList LineasScript(const DatosScript& d);
QByteArray ArchivoScript(const DatosScript& d);

// The first number of a version text up to its second point ("10.50.6000"
// gives 10.5, "9.00" gives 9); 0 when there is none.
double NumeroVersion(const QString& version);
// True when the version is 10 or more and the edition is not Express.
bool CompresionServidor(const QString& version, const QString& edicion);
// "OSQL.EXE" for a version starting "8." (any case), else "SQLcmd.EXE".
QString ClienteSql(const QString& version);

struct DatosBatch {
  QString rutaBatch;     // full path of BCKDB.CMD
  QString carpeta;       // the backup folder as the run received it
  QString rutaScript;    // full path of BCKDB.SQL
  QString log;           // client log name
  QString cliente;       // ClienteSql()
  QString servidor;      // gServidor
  QString base;          // gDBName, also the SQL login
  bool sistema = false;  // full backup and "IncluirSistema"
};

// A value written into a batch line: every "%" doubled, so that a folder
// or a name holding one ("100%", "%TEMP%") reaches the command as it is
// instead of being read as a variable.
QString TextoBatch(const QString& valor);

// A batch argument as the interpreter reads it: TextoBatch, in double quotes
// when it holds a blank or a character the command interpreter treats
// specially.
QString ArgumentoBatch(const QString& valor);

// BCKDB.CMD. The client's line carries no password: the run hands it to the
// interpreter on its standard input and the interpreter to the client alone
// (SQLCMDPASSWORD), so any password works and no other program sees it.
QByteArray ArchivoBatch(const DatosBatch& d);

// The patterns of the system files packed (with the folders below):
// *.RPT *.CRT *.KEY *.CRS *.TXT *.CMD.
QStringList PatronesSistema();

// SISTEMA.LST: the program folder (one trailing separator) with each of
// PatronesSistema().
QByteArray ArchivoListaSistema(const QString& carpetaPrograma);

struct DatosCopiaNube {
  QString carpeta;        // the backup folder as the run received it
  QString nube;           // the cloud folder, ending in one separator
  QString nombre;         // backup name
  QString sufijo;         // file suffix
  QString base;           // gDBName
  bool comprime = false;  // "ComprimeOriginalBck"
  bool compresionServidor = false;
  bool completo = false;
  bool incluirDbMaestras = false;
  bool incluirSistema = false;
  // Volumes of the database's archive in the backup folder (file names, in
  // order); empty when it is one "<name>_<suffix>.RAR".
  QStringList volumenes;
  QString baseEstadisticas = QStringLiteral("QX_ESTADISTICAS");
};

// BCKDB2.CMD. Every copy appends its error level to Resultado.log (">>"),
// so one failed copy is not hidden by a later good one, and so does the
// packing of the database's backup when the batch packs it; every volume of
// the database's archive is copied. An archive the batch packs itself and
// whose archiver failed is deleted before its copy, so that its copy fails
// and the copy already in the cloud folder stays.
QByteArray ArchivoCopiaNube(const DatosCopiaNube& d);

// The values of each generated file checked with plat::ProblemaValorGenerado
// (folders, names, server): the first problem, or nullopt. The run checks
// before it writes a file and writes nothing a check refuses.
std::optional<QString> ProblemaDatos(const DatosScript& d);
std::optional<QString> ProblemaDatos(const DatosBatch& d);
std::optional<QString> ProblemaDatos(const DatosCopiaNube& d);
std::optional<QString> ProblemaCarpetaSistema(const QString& carpetaPrograma);

// The lines of Resultado.log tell a failed copy: any line holding a number
// other than 0, or no number at all (no copy got as far as writing its
// level, so none is known to have been made).
bool ResultadoConFallo(const QStringList& lineas);

}  // namespace engine
