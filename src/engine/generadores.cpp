/*
 * Builds as text the T-SQL backup script, the batch that runs it, the archiver's list of system
 * files and the batch that copies the results to the cloud folder; it runs none of them. Each
 * generator takes a plain data struct, escapes its values for the language they land in (SQL
 * literal, SQL name or batch argument) and encodes the lines with plat::encodeLines. The
 * generators do not check their input, so the matching ProblemaDatos has to be asked first. The
 * copy batch logs exit levels to Resultado.log, and ResultadoConFallo judges such lines
 * afterwards.
 */
#include "engine/generadores.h"

#include "platform/marvik.h"
#include "platform/textfile.h"
#include "platform/valorgenerado.h"

#include <initializer_list>
#include <tuple>

#include <QRegularExpression>

#include <algorithm>

namespace engine {

namespace {

// Sits inside the text of some batch lines, before plat::encodeLines sees them, so it is separate
// from the line ending.
const QString kCR = QStringLiteral("\r");
const QString kEstrellas = QStringLiteral("ECHO *******************************************************************");

QString conBarra(const QString& carpeta) { return plat::gLibFunciones().BarraFinal(carpeta); }

// The text followed by blanks up to `ancho` characters, at least one.
QString columna(const QString& texto, qsizetype ancho) {
  // With width 39 a 15-character name gets 24 blanks; a 40-character one would give -1, so the
  // minimum of 1 keeps the name apart from the "---" that follows.
  return texto + QString(std::max<qsizetype>(1, ancho - texto.size()), u' ');
}

// After a packing in a batch: a failed archiver leaves no archive behind
// for the copy to take ("IF ERRORLEVEL 1" is true for 1 and above).
QString sinArchivoFallido(const QString& archivo) {
  // IF ERRORLEVEL reads the level of the last command that set one, so this line must come after
  // the archiver and before any other command that changes the level.
  return QStringLiteral("IF ERRORLEVEL 1 DEL ") + ArgumentoBatch(archivo);
}

}  // namespace

// For text between single quotes, which the caller adds: O'Higgins becomes O''Higgins, and the
// literal does not end at the name's own quote.
QString LiteralSql(const QString& texto) {
  QString t = texto;
  return t.replace(u'\'', QStringLiteral("''"));
}

// For names between brackets, which the caller adds. Only the closing bracket can end the name, so
// "a]b" becomes "a]]b" and "[" stays single.
QString NombreSql(const QString& nombre) {
  QString t = nombre;
  return t.replace(u']', QStringLiteral("]]"));
}

// The script has to stay a single batch: the variables declared at the top are used to the last
// line and GOTO needs its label in the same batch, so a GO line anywhere would break it.
QStringList LineasScript(const DatosScript& d) {
  const QString carpeta = LiteralSql(conBarra(d.carpeta));
  const QString db = NombreSql(d.base);
  const QString tabla = NombreSql(d.tabla);
  const QString tipo = LiteralSql(d.tipo);
  // The statistics database's name as the server reads it: bare when it is
  // a plain name (the suite's own), bracketed otherwise.
  static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  // QX_ESTADISTICAS stays bare and its log is QX_ESTADISTICAS_log; MI-BASE becomes [MI-BASE] and
  // its log the literal 'MI-BASE_log', since a hyphen is not valid in a bare name.
  const bool esSimple = simple.match(d.baseEstadisticas).hasMatch();
  const QString est = esSimple ? d.baseEstadisticas : u'[' + NombreSql(d.baseEstadisticas) + u']';
  const QString logEst = esSimple ? d.baseEstadisticas + QStringLiteral("_log")
                                  : u'\'' + LiteralSql(d.baseEstadisticas + QStringLiteral("_log")) + u'\'';
  QStringList l;
  l << QStringLiteral("SET LANGUAGE Spanish") << QStringLiteral("DECLARE @ERROR INT")
    << QStringLiteral("DECLARE @MENSAJE NVARCHAR(255)") << QStringLiteral("DECLARE @RUTA NVARCHAR(500)")
    << QStringLiteral("DECLARE @RUTAMASTER NVARCHAR(500)") << QStringLiteral("DECLARE @RUTAMODEL NVARCHAR(500)")
    << QStringLiteral("DECLARE @RUTAMSDB NVARCHAR(500)") << QStringLiteral("DECLARE @RUTAQX_ESTADISTICAS NVARCHAR(500)");
  // The main file takes d.sufijo and the four below take d.tipo. ArchivoCopiaNube looks for those
  // four under its own sufijo, so the two values must agree in a full backup whose master
  // databases go to the cloud.
  l << QStringLiteral("        SET @RUTA = '") + carpeta + LiteralSql(d.nombre + u'_' + d.sufijo) + QStringLiteral(".BAK'");
  l << QStringLiteral("        SET @RUTAMASTER = '") + carpeta + QStringLiteral("MASTER_") + tipo + QStringLiteral(".BAK'");
  l << QStringLiteral("        SET @RUTAMODEL = '") + carpeta + QStringLiteral("MODEL_") + tipo + QStringLiteral(".BAK'");
  l << QStringLiteral("        SET @RUTAMSDB = '") + carpeta + QStringLiteral("MSDB_") + tipo + QStringLiteral(".BAK'");
  l << QStringLiteral("        SET @RUTAQX_ESTADISTICAS = '") + carpeta + LiteralSql(d.baseEstadisticas) + u'_' + tipo +
           QStringLiteral(".BAK'");
  l << QStringLiteral("use master");
  if (d.completo()) {
    l << QStringLiteral("backup database [") + db + QStringLiteral("] to disk = @RUTA") +
             (d.compresionServidor ? QStringLiteral(" WITH COMPRESSION") : QString());
  } else {
    // DIFFERENTIAL has already opened the WITH list, so compression joins it after a comma, while
    // the full backup has to open the list itself.
    l << QStringLiteral("backup database  [") + db + QStringLiteral("] TO DISK = @RUTA WITH DIFFERENTIAL") +
             (d.compresionServidor ? QStringLiteral(", COMPRESSION") : QString());
  }
  // Nearly every statement resets @@ERROR, so it is saved directly after the backup. In a full
  // backup the shrink steps run before the IF, which would otherwise test their result.
  l << QStringLiteral("SET @ERROR = @@ERROR");
  if (d.completo()) {
    // DBCC SHRINKFILE works on a file of the current database, hence the USE before each one. Its
    // second argument is the target size in MB: 1 for the base's log, 10 for that of the
    // statistics database.
    l << QStringLiteral("-- por ultimo reduzco la base y realizo el backup de las bases maestras")
      << QStringLiteral("-- *************************************************************************")
      << QStringLiteral("-- TAREAS DE REDUCCION DE LOG Y BASE ---------------------------------------")
      << QStringLiteral("-- *************************************************************************")
      << QStringLiteral("USE [") + db + u']' << QStringLiteral("ALTER DATABASE [") + db + QStringLiteral("]       --- *")
      << QStringLiteral("SET RECOVERY SIMPLE;")
      << QStringLiteral("--Reduce el log (en SIMPLE se autotrunca solo, no hace falta BACKUP LOG)")
      << QStringLiteral("DBCC SHRINKFILE('") + LiteralSql(d.log) + QStringLiteral("',1) ")
      << QStringLiteral("---------------------------") << QStringLiteral("---------------------------")
      << QStringLiteral("--*** ") + d.baseEstadisticas +
             QStringLiteral(" *****************************************************")
      << QStringLiteral("USE ") + columna(est, 39) + QStringLiteral("--- *")
      << QStringLiteral("ALTER DATABASE  ") + columna(est, 27) + QStringLiteral("--- *")
      << QStringLiteral("SET RECOVERY SIMPLE;")
      << QStringLiteral("DBCC SHRINKFILE (") + logEst + QStringLiteral(",10)   --- * VER EL NOMBRE LOGICO DEL LOG")
      << QStringLiteral("--**********************************************************************");
  }
  // The table is named with its database because the current one differs here: the statistics
  // database after a full backup, master after a differential.
  const QString upd = QStringLiteral("   UPDATE [") + db + QStringLiteral("].dbo.[") + tabla +
                      QStringLiteral("] SET VALOR = ");
  // Success writes the date and 'OK', then jumps over the error branch. A failure leaves
  // ULTIMO_BCK untouched, so it still holds the last good date, and puts the message in VALORAUX:
  // error 3013 gives "ERROR AL REALIZAR EL BACKUP: NRO 3013".
  l << QStringLiteral("-- ANALIZA ERROR ") << QStringLiteral("IF @ERROR<>0 GOTO ERRORBCK")
    << upd + QStringLiteral(" GETDATE (), VALORAUX = '' WHERE CLAVE = 'ULTIMO_BCK'")
    << upd + QStringLiteral("'OK', VALORAUX = '' WHERE CLAVE = 'ULTIMO_BCK_ESTADO'")
    << QStringLiteral("   SET @ERROR = NULL") << QStringLiteral("   SET @MENSAJE = 'CORRECTO'")
    << QStringLiteral("   GOTO FIN") << QStringLiteral("-----------------------") << QStringLiteral("-- SI HAY ERROR ")
    << QStringLiteral("ERRORBCK:")
    << QStringLiteral("   SET @MENSAJE = 'ERROR AL REALIZAR EL BACKUP: NRO ' + CAST(@ERROR AS VARCHAR(10))")
    << upd + QStringLiteral("'ERROR', VALORAUX = @MENSAJE WHERE CLAVE = 'ULTIMO_BCK_ESTADO'")
    << QStringLiteral("-----------------------") << QStringLiteral("FIN:");
  // These lines follow the FIN label, so both branches reach them. No UPDATE comes after, so their
  // outcome does not show in ULTIMO_BCK_ESTADO.
  if (d.completo() && d.incluirDbMaestras) {
    l << QStringLiteral("use master") << QStringLiteral("backup database master to disk = @RUTAMASTER")
      << QStringLiteral("backup database model to disk = @RUTAMODEL")
      << QStringLiteral("backup database msdb to disk = @RUTAMSDB")
      << QStringLiteral("backup database ") + est + QStringLiteral(" to disk = @RUTAQX_ESTADISTICAS");
  }
  return l;
}

QByteArray ArchivoScript(const DatosScript& d) { return plat::encodeLines(LineasScript(d)); }

// Keeps the first two parts so that the text has at most one point: "10.50.1600.1" is read as
// "10.50". An empty version passes an empty text on, because value(0) tolerates a missing part.
double NumeroVersion(const QString& version) {
  const QStringList partes = version.trimmed().split(u'.');
  QString texto = partes.value(0);
  if (partes.size() > 1) texto += u'.' + partes.at(1);
  return plat::gLibFunciones().ValorNumerico(texto);
}

// "9.00.5000" is too old and "10.50.1600" qualifies, unless the edition holds "express" in any
// case. The answer matters because a server without the feature rejects WITH COMPRESSION.
bool CompresionServidor(const QString& version, const QString& edicion) {
  return NumeroVersion(version) >= 10 && !edicion.contains(QLatin1String("express"), Qt::CaseInsensitive);
}

// The point is part of the comparison, so "8.00.194" gets OSQL, while "10.50" (compared as "10")
// and an empty version get SQLcmd.
QString ClienteSql(const QString& version) {
  return version.left(2).compare(QLatin1String("8."), Qt::CaseInsensitive) == 0 ? QStringLiteral("OSQL.EXE")
                                                                                : QStringLiteral("SQLcmd.EXE");
}

// A batch file reads "%%" as one percent sign, so "100%" is written "100%%" and is not taken for
// the start of a variable.
QString TextoBatch(const QString& valor) {
  QString t = valor;
  return t.replace(u'%', QStringLiteral("%%"));
}

// Quotes are added only when a blank or an operator of the interpreter is present: "BCK 1" is
// quoted, while "50%" becomes 50%% without quotes. An empty value stays empty.
QString ArgumentoBatch(const QString& valor) {
  static const QString especiales = QStringLiteral(" \t&|<>^");
  const QString t = TextoBatch(valor);
  for (const QChar c : valor)
    if (especiales.contains(c)) return u'"' + t + u'"';
  return t;
}

QByteArray ArchivoBatch(const DatosBatch& d) {
  const QString unidad = d.rutaBatch.left(2);
  // "D:\bck\x.bat" gives "D:", which is written; "/home/x.bat" gives "/h", which is not a drive.
  const bool esUnidad = unidad.size() == 2 && unidad.at(0).isLetter() && unidad.at(1) == u':';
  QStringList l;
  l << QStringLiteral("@ECHO OFF") << kEstrellas + kCR
    << QStringLiteral("ECHO *** REALIZA EL BACKUP DE LA BASE ") + TextoBatch(d.base) + kCR << kEstrellas + kCR
    << QStringLiteral("ECHO *** REALIZANDO TAREA DE BACKUP") + kCR
    // There are no drive letters here: the line stays, empty, where the
    // batch would change drive.
    << (esUnidad ? TextoBatch(unidad) : QString()) << QStringLiteral("CD ") + ArgumentoBatch(d.carpeta)
    << d.cliente + QStringLiteral(" -S") + ArgumentoBatch(d.servidor) + QStringLiteral(" -d master -U ") +
           ArgumentoBatch(d.base) + QStringLiteral(" -i ") + ArgumentoBatch(d.rutaScript) + QStringLiteral(" -o ") +
           ArgumentoBatch(d.log) + kCR;
  // A system archive the archiver did not finish is not left to be taken
  // for one: the run then neither copies nor uploads it.
  if (d.sistema)
    l << QStringLiteral("DEL SISTEMA.RAR") << QStringLiteral("RAR a -r SISTEMA.RAR @SISTEMA.LST")
      << sinArchivoFallido(QStringLiteral("SISTEMA.RAR"));
  // Written directly, not through TextoBatch: doubled percent signs would print the variable's
  // name instead of the level.
  l << QStringLiteral("ECHO %ERRORLEVEL%") + kCR << kCR;
  return plat::encodeLines(l);
}

QStringList PatronesSistema() {
  return {QStringLiteral("*.RPT"), QStringLiteral("*.CRT"), QStringLiteral("*.KEY"),
          QStringLiteral("*.CRS"), QStringLiteral("*.TXT"), QStringLiteral("*.CMD")};
}

// The archiver reads this list itself, one pattern per line, so the paths take neither batch
// quotes nor doubled percent signs.
QByteArray ArchivoListaSistema(const QString& carpetaPrograma) {
  const QString c = conBarra(carpetaPrograma);
  QStringList l;
  for (const QString& p : PatronesSistema()) l << c + p;
  return plat::encodeLines(l);
}

namespace {

// The quotes are part of the variables' values, so %ORIG% and %DEST% expand already quoted and a
// path with blanks remains one argument of COPY.
void copia(QStringList& l, const QString& origen, const QString& destino) {
  const QChar q = u'"';
  // The blank before ">>" is needed: in "echo 1>> file" the 1 would be taken as a stream number
  // and not logged.
  l << QStringLiteral("SET ORIG=") + q + TextoBatch(origen) + q << QStringLiteral("SET DEST=") + q + TextoBatch(destino) + q
    << QStringLiteral("COPY %ORIG% %DEST%") << QStringLiteral("echo %errorlevel% >> Resultado.log");
}

}  // namespace

// With d.comprime the run has already packed the main backup and the batch only copies it;
// otherwise the batch packs first. d.nube is joined to file names as it comes, so it must already
// end in a separator.
QByteArray ArchivoCopiaNube(const DatosCopiaNube& d) {
  const QString carpeta = conBarra(d.carpeta);
  const QString archivo = d.nombre + u'_' + d.sufijo;
  const QChar q = u'"';
  // A base listed in d.sinArchivo gets no copy lines. Otherwise two volumes give two copies, and
  // an empty volume list gives one copy of the single ".RAR".
  auto copiasBase = [&](QStringList& l) {
    if (d.sinArchivo.contains(archivo, Qt::CaseInsensitive)) return;
    if (d.volumenes.isEmpty()) {
      copia(l, carpeta + archivo + QStringLiteral(".RAR"), d.nube + archivo + QStringLiteral(".RAR"));
    } else {
      for (const QString& v : d.volumenes) copia(l, carpeta + v, d.nube + v);
    }
  };
  QStringList l;
  l << QStringLiteral("@ECHO OFF") << kEstrellas + kCR;
  if (d.comprime) {
    l << QStringLiteral("ECHO *** COPIANDO DRIVER CLOUD") + kCR << QStringLiteral("CD ") + ArgumentoBatch(d.carpeta);
    copiasBase(l);
  } else {
    l << QStringLiteral("ECHO *** COMPRIMIENDO EL BACKUP DE LA BASE ") + TextoBatch(d.base) + kCR << kEstrellas + kCR
      << QStringLiteral("ECHO *** REALIZANDO TAREA DE COMPRIMIR BACKUP") + kCR
      << QStringLiteral("CD ") + ArgumentoBatch(d.carpeta);
    if (d.compresionServidor) {
      // The server's file only changes its name, so the copy below finds the same ".RAR" in both
      // cases. No archiver runs, which is why the deletion after a failed packing is left out for
      // this case.
      l << QStringLiteral("ECHO *** EL BACKUP YA SALIO COMPRIMIDO (WITH COMPRESSION)") + kCR
        << QStringLiteral("MOVE /Y ") + q + TextoBatch(carpeta + archivo) + QStringLiteral(".BAK") + q + u' ' + q +
               TextoBatch(carpeta + archivo) + QStringLiteral(".RAR") + q + kCR;
    } else {
      l << QStringLiteral("RAR a ") + ArgumentoBatch(archivo + QStringLiteral(".RAR")) + u' ' +
               ArgumentoBatch(carpeta + archivo + QStringLiteral(".BAK")) + kCR;
    }
    // The packing's own level goes to the log too: an archiver that warns
    // it could not read the backup still leaves an archive for the copy.
    l << QStringLiteral("echo %errorlevel% >> Resultado.log");
    // Comes after the echo so that the log receives the archiver's level and not that of DEL. A
    // mere warning, level 1, also deletes the archive.
    if (!d.compresionServidor) l << sinArchivoFallido(archivo + QStringLiteral(".RAR"));
    l << QStringLiteral("ECHO *** COPIANDO DRIVER CLOUD") + kCR;
    copiasBase(l);
  }
  l << kCR;
  if (d.completo && d.incluirDbMaestras) {
    // The heading goes with the first database not skipped: if master has no archive, it appears
    // with model.
    bool primero = true;
    for (const QString& X :
         {QStringLiteral("master"), QStringLiteral("model"), QStringLiteral("msdb"), d.baseEstadisticas}) {
      // A backup whose packing by the run failed is neither packed again
      // nor copied.
      if (d.sinArchivo.contains(X + u'_' + d.sufijo, Qt::CaseInsensitive)) continue;
      // This line is written even when the run has already packed the file. Its ".bak" is then
      // normally gone and RAR fails, so the deletion below is limited to the other case: it would
      // remove the run's good archive. The level is not logged here, only that of the copy.
      l << QStringLiteral("RAR a ") + TextoBatch(X) + u'_' + TextoBatch(d.sufijo) + QStringLiteral(".RAR ") +
               ArgumentoBatch(carpeta + X + u'_' + d.sufijo + QStringLiteral(".bak")) + u' ' + kCR;
      // Packed here only when the run did not pack it already.
      if (!d.comprime) l << sinArchivoFallido(X + u'_' + d.sufijo + QStringLiteral(".RAR"));
      if (primero) l << QStringLiteral("ECHO *** COPIANDO BASES MAESTRAS A DRIVER CLOUD") + kCR;
      primero = false;
      // The cloud name drops the suffix: master_COMPLETO.RAR arrives as master.RAR, so each run
      // writes over the same name.
      copia(l, carpeta + X + u'_' + d.sufijo + QStringLiteral(".RAR"), d.nube + X + QStringLiteral(".RAR"));
      l << kCR;
    }
  }
  if (d.completo && d.incluirSistema) {
    l << QStringLiteral("ECHO *** COPIANDO SISTEMA A DRIVER CLOUD") + kCR;
    copia(l, carpeta + QStringLiteral("SISTEMA.RAR"), d.nube + QStringLiteral("SISTEMA.RAR"));
  }
  return plat::encodeLines(l);
}

// Repeats the conditions of ArchivoCopiaNube and must change with them. Without d.comprime there
// is always packing to do. A batch with no copies would log no level, which ResultadoConFallo
// counts as a failure.
bool HayCopiasNube(const DatosCopiaNube& d) {
  if (!d.comprime || !d.sinArchivo.contains(d.nombre + u'_' + d.sufijo, Qt::CaseInsensitive)) return true;
  if (d.completo && d.incluirSistema) return true;
  if (d.completo && d.incluirDbMaestras)
    for (const QString& X : {QStringLiteral("master"), QStringLiteral("model"), QStringLiteral("msdb"), d.baseEstadisticas})
      if (!d.sinArchivo.contains(X + u'_' + d.sufijo, Qt::CaseInsensitive)) return true;
  return false;
}

namespace {

using plat::ClaseValor;

// The first problem of a list of (setting, value, class).
std::optional<QString> primerProblema(std::initializer_list<std::tuple<QString, QString, ClaseValor>> valores) {
  // Stops at the first problem, so the order of the list decides which setting is reported when
  // several are wrong.
  for (const auto& [campo, valor, clase] : valores)
    if (auto p = plat::ProblemaValorGenerado(campo, valor, clase)) return p;
  return std::nullopt;
}

const QString kCampoCarpeta = QStringLiteral("carpeta de backup (DESTINO_BCK)");
const QString kCampoNombre = QStringLiteral("nombre del backup (Alias)");
const QString kCampoBase = QStringLiteral("base de datos");

}  // namespace

// The escaping above only doubles a few characters; whether a value is acceptable at all is
// decided here. The table and the log's logical name are checked as plain text because they appear
// only inside the SQL, never in a file name.
std::optional<QString> ProblemaDatos(const DatosScript& d) {
  return primerProblema({{kCampoCarpeta, d.carpeta, ClaseValor::Carpeta},
                         {kCampoNombre, d.nombre, ClaseValor::NombreArchivo},
                         {kCampoBase, d.base, ClaseValor::NombreArchivo},
                         {QStringLiteral("sufijo"), d.sufijo, ClaseValor::NombreArchivo},
                         {QStringLiteral("tipo"), d.tipo, ClaseValor::NombreArchivo},
                         {QStringLiteral("tabla de configuracion"), d.tabla, ClaseValor::Texto},
                         {QStringLiteral("nombre logico del log"), d.log, ClaseValor::Texto}});
}

// Both paths carry the backup folder's label, so a problem in either one names the same setting as
// the folder itself.
std::optional<QString> ProblemaDatos(const DatosBatch& d) {
  return primerProblema({{kCampoCarpeta, d.carpeta, ClaseValor::Carpeta},
                         {kCampoCarpeta, d.rutaBatch, ClaseValor::Carpeta},
                         {kCampoCarpeta, d.rutaScript, ClaseValor::Carpeta},
                         {QStringLiteral("log del cliente"), d.log, ClaseValor::NombreArchivo},
                         {QStringLiteral("servidor"), d.servidor, ClaseValor::Texto},
                         {kCampoBase, d.base, ClaseValor::NombreArchivo},
                         {QStringLiteral("cliente SQL"), d.cliente, ClaseValor::NombreArchivo}});
}

// The volume names come from a list of any length, so they are checked one by one after the fixed
// fields.
std::optional<QString> ProblemaDatos(const DatosCopiaNube& d) {
  if (auto p = primerProblema({{kCampoCarpeta, d.carpeta, ClaseValor::Carpeta},
                               {QStringLiteral("DirectorioGDrive"), d.nube, ClaseValor::Carpeta},
                               {kCampoNombre, d.nombre, ClaseValor::NombreArchivo},
                               {QStringLiteral("sufijo"), d.sufijo, ClaseValor::NombreArchivo},
                               {kCampoBase, d.base, ClaseValor::NombreArchivo}}))
    return p;
  for (const QString& v : d.volumenes)
    if (auto p = plat::ProblemaValorGenerado(QStringLiteral("volumen"), v, ClaseValor::NombreArchivo)) return p;
  return std::nullopt;
}

// The folder given to ArchivoListaSistema is a field of none of the structs checked above, so it
// needs a check of its own.
std::optional<QString> ProblemaCarpetaSistema(const QString& carpetaPrograma) {
  return plat::ProblemaValorGenerado(QStringLiteral("CARPETA_SISTEMA"), carpetaPrograma, ClaseValor::Carpeta);
}

// Lines that are not whole numbers are ignored. "0 " and "0" mean success, "0" and "1" a failure,
// and a log with no number at all also counts as a failure, since nothing shows that a copy ran.
bool ResultadoConFallo(const QStringList& lineas) {
  bool alguna = false;
  for (const QString& linea : lineas) {
    bool ok = false;
    const int n = linea.trimmed().toInt(&ok);
    if (ok && n != 0) return true;
    alguna = alguna || ok;
  }
  return !alguna;
}

}  // namespace engine
