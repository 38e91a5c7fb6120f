/*
 * Turns names, paths and hours into finished texts: scheduler XML, command files, T-SQL scripts
 * and parameter strings. Values pass through the helper that suits the place where they land:
 * enLiteral or LiteralSql inside quoted SQL, enComando inside SQL quoted twice, NombreSql for
 * bracketed names, EscaparXml for markup, ArgumentoLote for command lines. Parameter strings have
 * no escape form, so ValorLineaValido refuses a bad value and the builder returns nullopt. The
 * functions share only constants and hold nothing between calls; CarpetaDatosServidor is the one
 * that reads an installation setting.
 */
#include "console/textos.h"

#include "platform/instalacion.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace console {
namespace {

// Joins the XML, the job script, the restore statements and the task-runner batch. TareaCmd,
// CerrarExeCmd and ScriptLogin return separate lines and leave the line ends to their caller.
const QString kCrLf = QStringLiteral("\r\n");

// A CR or LF would split a command-file line or a parameter string in two, so both
// ValorLineaValido and ArgumentoLote refuse what this finds. The tab (9) counts as a control
// character too.
bool tieneControl(const QString& v) {
  for (QChar c : v)
    if (c.unicode() < 32 || c.unicode() == 127) return true;
  return false;
}

// A value inside a quoted text that itself stands inside the job step's
// quoted command: each apostrophe written four times.
QString enComando(const QString& v) {
  // The server removes one level when it reads the job script and the other when the step runs:
  // O'Neil is written O''''Neil, stored in the step as O''Neil and read there as O'Neil.
  QString r = v;
  return r.replace(QLatin1Char('\''), QStringLiteral("''''"));
}

// A value inside one quoted text of the script: apostrophes doubled.
QString enLiteral(const QString& v) {
  QString r = v;
  return r.replace(QLatin1Char('\''), QStringLiteral("''"));
}

}  // namespace

// ---- hours -----------------------------------------------------------------

std::optional<QTime> LeerHora(const QString& texto) {
  // The anchors make the whole text match, so "7:05 h" is refused. At most two digits per part
  // also means that toInt cannot overflow below.
  static const QRegularExpression re(QStringLiteral("^([0-9]{1,2}):([0-9]{1,2})$"));
  const QRegularExpressionMatch m = re.match(texto.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const int h = m.captured(1).toInt();
  const int n = m.captured(2).toInt();
  // The pattern still lets 24:00 and 12:75 through; this check keeps the QTime built below valid.
  if (h > 23 || n > 59) return std::nullopt;
  return QTime(h, n);
}

// An invalid QTime formats as an empty text, so callers need an hour that was checked before, for
// example by LeerHora.
QString FormatoHora(QTime hora) { return hora.toString(QStringLiteral("HH:mm")); }

// ---- session parameter strings ---------------------------------------------

bool ValorLineaValido(const QString& valor) {
  // The session start reads a value up to its ";", drops every "=" in it
  // and trims it: a value that would not read back as written is refused
  // rather than sign in to another name.
  return !valor.contains(QLatin1Char(';')) && !valor.contains(QLatin1Char('@')) && !valor.contains(QLatin1Char('=')) &&
         !tieneControl(valor) && valor.trimmed() == valor;
}

// An empty server passes, but an empty database does not. For server S and database V the result
// is "@Server=S; @DbName=V; @Usuario=V; @ParametroAdicional=; kest@": the database name serves as
// the user too.
std::optional<QString> LineaBackupBase(const QString& servidor, const QString& base) {
  if (!ValorLineaValido(servidor) || !ValorLineaValido(base) || base.isEmpty()) return std::nullopt;
  return QStringLiteral("@Server=") + servidor + QStringLiteral("; @DbName=") + base + QStringLiteral("; @Usuario=") + base +
         QStringLiteral("; @ParametroAdicional=; kest@");
}

// Unlike LineaBackupBase, this accepts an empty database, writes its keys in lower case and sets
// the additional parameter to 1.
std::optional<QString> ParametrosTarea(const QString& servidor, const QString& base) {
  if (!ValorLineaValido(servidor) || !ValorLineaValido(base)) return std::nullopt;
  return QStringLiteral("@server=") + servidor + QStringLiteral("; @dbname=") + base + QStringLiteral("; @usuario=") + base +
         QStringLiteral("; @ParametroAdicional=1; kest@");
}

// With "CERRAR", the text "@dbname=V; @ParametroAdicional=1; kest@" becomes "@dbname=V;
// @ParametroAdicional=CERRAR; kest@". The new value is inserted without a check, so it must not
// hold a ";" of its own.
QString CambiarParametroAdicional(const QString& texto, const QString& valor) {
  const QString clave = QStringLiteral("@ParametroAdicional=");
  // The search ignores case, and the key keeps the spelling it had because left(inicio) copies it
  // from the text. Just the first occurrence is changed.
  const qsizetype i = texto.indexOf(clave, 0, Qt::CaseInsensitive);
  if (i < 0) return texto;
  const qsizetype inicio = i + clave.size();
  // The ";" itself stays in the part copied by mid(fin). Without one, the value runs to the end of
  // the text and all of it is replaced.
  qsizetype fin = texto.indexOf(QLatin1Char(';'), inicio);
  if (fin < 0) fin = texto.size();
  return texto.left(inicio) + valor + texto.mid(fin);
}

// ---- markup and command-file values ------------------------------------------

QString EscaparXml(const QString& valor) {
  // One pass over the input, so the "&" of an entity just written is not escaped again; chained
  // replaces would depend on treating "&" first. "A&B" gives "A&amp;B", and a text that is already
  // escaped gets escaped once more.
  QString r;
  r.reserve(valor.size());
  for (QChar c : valor) {
    switch (c.unicode()) {
      case '&': r += QStringLiteral("&amp;"); break;
      case '<': r += QStringLiteral("&lt;"); break;
      case '>': r += QStringLiteral("&gt;"); break;
      case '"': r += QStringLiteral("&quot;"); break;
      case '\'': r += QStringLiteral("&apos;"); break;
      default: r += c;
    }
  }
  return r;
}

std::optional<QString> ArgumentoLote(const QString& valor) {
  // Inside double quotes a command line has no dependable way to write another double quote, and a
  // line break would start a new command, so both cases end in nullopt.
  if (valor.contains(QLatin1Char('"')) || tieneControl(valor)) return std::nullopt;
  QString v = valor;
  // In a command file "%%" stands for one "%", while a single one could start a variable: "50%" is
  // written "50%%". The result suits files, not commands typed at the prompt.
  v.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QLatin1Char('"') + v + QLatin1Char('"');
}

// ---- daily task and verification task ----------------------------------------

namespace {

// Ends with the CalendarTrigger element still open, so that TareaVerificarXml can add its
// Repetition there; cuerpoTarea must follow to close it. The declaration says UTF-16, so whoever
// writes the file has to use that encoding. horaRegistro goes into the registration date and has
// no effect on when the task runs.
QStringList cabeceraTarea(QDate hoy, const QString& horaRegistro) {
  const QString dq = QStringLiteral("\"");
  return {
      QStringLiteral("<?xml version=") + dq + QStringLiteral("1.0") + dq + QStringLiteral(" encoding=") + dq +
          QStringLiteral("UTF-16") + dq + QStringLiteral("?>"),
      QStringLiteral("<Task version=") + dq + QStringLiteral("1.2") + dq + QStringLiteral(" xmlns=") + dq +
          QLatin1String(kEspacioTareas) + dq + QStringLiteral(">"),
      QStringLiteral("  <RegistrationInfo>"),
      QStringLiteral("    <Date>") + hoy.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + horaRegistro +
          QStringLiteral("</Date>"),
      QStringLiteral("    <Author>KEST</Author>"),
      QStringLiteral("  </RegistrationInfo>"),
      QStringLiteral("  <Triggers>"),
      QStringLiteral("    <CalendarTrigger>"),
  };
}

// Continues inside the trigger that cabeceraTarea opened, closes it and ends with Actions open;
// the caller adds the Exec elements and closes Actions and Task. The settings matter for a missed
// backup: on battery power the task does not start, a start missed while the machine was off is
// not made up, and a second start is ignored while one is running. InteractiveToken means that it
// runs only while its user is logged on.
QStringList cuerpoTarea(QDate hoy, QTime hora) {
  return {
      QStringLiteral("      <StartBoundary>") + hoy.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
          FormatoHora(hora) + QStringLiteral(":00</StartBoundary>"),
      QStringLiteral("      <Enabled>true</Enabled>"),
      QStringLiteral("      <ScheduleByDay>"),
      QStringLiteral("        <DaysInterval>1</DaysInterval>"),
      QStringLiteral("      </ScheduleByDay>"),
      QStringLiteral("    </CalendarTrigger>"),
      QStringLiteral("  </Triggers>"),
      QStringLiteral("  <Principals>"),
      QStringLiteral("    <Principal id=\"Author\">"),
      QStringLiteral("      <LogonType>InteractiveToken</LogonType>"),
      QStringLiteral("      <RunLevel>LeastPrivilege</RunLevel>"),
      QStringLiteral("    </Principal>"),
      QStringLiteral("  </Principals>"),
      QStringLiteral("  <Settings>"),
      QStringLiteral("    <IdleSettings>"),
      QStringLiteral("      <Duration>PT10M</Duration>"),
      QStringLiteral("      <WaitTimeout>PT1H</WaitTimeout>"),
      QStringLiteral("      <StopOnIdleEnd>true</StopOnIdleEnd>"),
      QStringLiteral("      <RestartOnIdle>false</RestartOnIdle>"),
      QStringLiteral("    </IdleSettings>"),
      QStringLiteral("    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"),
      QStringLiteral("    <DisallowStartIfOnBatteries>true</DisallowStartIfOnBatteries>"),
      QStringLiteral("    <StopIfGoingOnBatteries>true</StopIfGoingOnBatteries>"),
      QStringLiteral("    <AllowHardTerminate>true</AllowHardTerminate>"),
      QStringLiteral("    <StartWhenAvailable>false</StartWhenAvailable>"),
      QStringLiteral("    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>"),
      QStringLiteral("    <AllowStartOnDemand>true</AllowStartOnDemand>"),
      QStringLiteral("    <Enabled>true</Enabled>"),
      QStringLiteral("    <Hidden>false</Hidden>"),
      QStringLiteral("    <RunOnlyIfIdle>false</RunOnlyIfIdle>"),
      QStringLiteral("    <WakeToRun>false</WakeToRun>"),
      QStringLiteral("    <ExecutionTimeLimit>PT72H</ExecutionTimeLimit>"),
      QStringLiteral("    <Priority>7</Priority>"),
      QStringLiteral("  </Settings>"),
      QStringLiteral("  <Actions Context=\"Author\">"),
  };
}

// Adds a line end after the last line too, unlike the plain join in ScriptTrabajo and
// SentenciaTareaDiaria.
QString unir(const QStringList& lineas) { return lineas.join(kCrLf) + kCrLf; }

}  // namespace

QString TareaXml(const DefinicionTarea& d) {
  // The fixed time goes into the registration date; the daily start comes from d.hora in the next
  // call.
  QStringList l = cabeceraTarea(d.hoy, QStringLiteral("05:18:33.8972515"));
  l += cuerpoTarea(d.hoy, d.hora);
  // The scheduler runs the actions in the order written, so CerrarExe.CMD has finished before the
  // program starts. d.carpeta is joined directly to the file name and needs its trailing
  // separator. d.parametros is escaped for XML but not checked as a parameter string;
  // ParametrosTarea does that.
  l += {
      QStringLiteral("    <Exec>"),
      QStringLiteral("      <Command>") + EscaparXml(d.carpeta + QStringLiteral("CerrarExe.CMD")) +
          QStringLiteral("</Command>"),
      QStringLiteral("    </Exec>"),
      QStringLiteral("    <Exec>"),
      QStringLiteral("      <Command>") + EscaparXml(d.proceso) + QStringLiteral("</Command>"),
      QStringLiteral("      <Arguments>") + EscaparXml(d.parametros) + QStringLiteral("</Arguments>"),
      QStringLiteral("    </Exec>"),
      QStringLiteral("  </Actions>"),
      QStringLiteral("</Task>"),
  };
  return unir(l);
}

std::optional<QString> TareaVerificarXml(QDate hoy, QTime hora, const QString& carpetaPrograma, const QString& servidor,
                                         const QString& base) {
  // Checked on the raw values, because escaping for XML would leave a ";" or "@" as it is, and
  // that would change the parameter string. An empty server or database passes.
  if (!ValorLineaValido(servidor) || !ValorLineaValido(base)) return std::nullopt;
  QStringList l = cabeceraTarea(hoy, QStringLiteral("09:18:33.8972515"));
  // Has to stand between the two calls, while the trigger is open. The daily start repeats every
  // 30 minutes for one day, so the program is started around the clock and not just once at hora.
  l += {
      QStringLiteral("    <Repetition>"),
      QStringLiteral("        <Interval>PT30M</Interval>"),
      QStringLiteral("        <Duration>P1D</Duration>"),
      QStringLiteral("        <StopAtDurationEnd>false</StopAtDurationEnd>"),
      QStringLiteral("    </Repetition>"),
  };
  l += cuerpoTarea(hoy, hora);
  // Built as plain text first and escaped as a whole below. It has the keys of ParametrosTarea,
  // but asks for CERRAR and has no closing "kest@".
  const QString argumentos = QStringLiteral("@server=") + servidor + QStringLiteral("; @dbname=") + base +
                             QStringLiteral("; @usuario=") + base + QStringLiteral("; @ParametroAdicional=CERRAR;");
  l += {
      QStringLiteral("    <Exec>"),
      QStringLiteral("      <Command>") + EscaparXml(carpetaPrograma + QStringLiteral("VOVIDAZUDUD-URA.exe")) +
          QStringLiteral("</Command>"),
      QStringLiteral("      <Arguments>") + EscaparXml(argumentos) + QStringLiteral("</Arguments>"),
      QStringLiteral("    </Exec>"),
      QStringLiteral("  </Actions>"),
      QStringLiteral("</Task>"),
  };
  return unir(l);
}

// Ends processes by image name, so every running instance that the user may end is closed, and /F
// gives them no chance to finish their work.
QStringList CerrarExeCmd() { return {QStringLiteral("taskkill /F /IM ZQ_BACKUP.exe")}; }

std::optional<QStringList> TareaCmd(const QString& nombreTarea, const QString& rutaXml) {
  const auto nombre = ArgumentoLote(nombreTarea);
  const auto ruta = ArgumentoLote(rutaXml);
  // A name made of blanks gets through ArgumentoLote as a quoted blank, so it is refused here.
  if (!nombre || !ruta || nombreTarea.trimmed().isEmpty()) return std::nullopt;
  // The old task goes first because /Create without /F asks for confirmation when the name exists,
  // which would stall an unattended run. On a first run the /Delete fails, and the command file
  // goes on to the next line.
  return QStringList{QStringLiteral("SCHTASKS /Delete /TN ") + *nombre + QStringLiteral(" /F"),
                     QStringLiteral("SCHTASKS /Create /TN ") + *nombre + QStringLiteral(" /xml ") + *ruta};
}

std::optional<QStringList> TareaVerificarCmd(const QString& rutaXml) {
  // The task name is a constant that always passes, so a nullopt from here means that the path was
  // refused.
  return TareaCmd(QStringLiteral("VERIFICAR-BCK"), rutaXml);
}

// ---- per-database login ---------------------------------------------------------

QStringList ScriptLogin(const QString& base, const QString& password) {
  // The same name serves as login, default database and database user; it goes in as a literal
  // everywhere except after USE, where NombreSql brackets it.
  const QString n = enLiteral(base);
  const QString p = enLiteral(password);
  QStringList l;
  // The first three lines carry one more carriage return before their end.
  l << QStringLiteral("DECLARE @BASE NVARCHAR(50)\r") << QStringLiteral("SET @BASE = '") + n + QStringLiteral("'\r")
    << QStringLiteral("USE ") + NombreSql(base) + QLatin1Char('\r');
  // The login must exist before the role and access calls below refer to it. The third argument
  // makes the database its default.
  l << QStringLiteral("EXEC sp_addlogin N'") + n + QStringLiteral("', '") + p + QStringLiteral("', '") + n +
           QLatin1Char('\'');
  // Each entry starts with its own comma because the literal before it has just been closed; the
  // role follows as a bare word, which EXEC accepts as a string: EXEC sp_addsrvrolemember N'V',
  // sysadmin.
  for (const char* rol :
       {", sysadmin", ", securityadmin", ", serveradmin", ",  setupadmin", ", processadmin", ", diskadmin", ", dbcreator"})
    l << QStringLiteral("EXEC sp_addsrvrolemember N'") + n + QLatin1Char('\'') + QLatin1String(rol);
  // Creates the user in the database chosen by USE above. The role lines that follow need that
  // user, so this one must stay ahead of them.
  l << QStringLiteral("EXEC sp_grantdbaccess @loginame = '") + n + QStringLiteral("' , @name_in_db ='") + n +
           QLatin1Char('\'');
  for (const char* rol : {"db_accessadmin", "db_backupoperator", "db_datareader", "db_datawriter", "db_ddladmin", "db_owner",
                          "db_securityadmin"})
    l << QStringLiteral("EXEC sp_addrolemember N'") + QLatin1String(rol) + QStringLiteral("', N'") + n + QLatin1Char('\'');
  return l;
}

QString NuevaClaveLogin() {
  // Leaves out I, O, l, 0 and 1, which are easily confused when read or typed. With letters and
  // digits alone, enLiteral leaves the password unchanged in the login script.
  static const QString letras = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
  QString r;
  // The system generator takes its numbers from the operating system, so there is no seed to set
  // or repeat.
  QRandomGenerator* g = QRandomGenerator::system();
  // bounded excludes its upper limit, so the index stays inside the alphabet.
  for (int i = 0; i < 24; ++i) r += letras.at(int(g->bounded(quint32(letras.size()))));
  return r;
}

// ---- SQL Server Agent job --------------------------------------------------------

QString CarpetaTrabajo(const QString& destino) {
  // Without any separator there is no folder: the backup goes to the
  // server's default backup folder.
  if (!destino.contains(QLatin1Char('\\')) && !destino.contains(QLatin1Char('/'))) return {};
  // A text with both kinds of separator counts as a "/" path: "D:\bk" gets "\", "//srv/bk" gets
  // "/" and "D:\bk/x" gets "/" as well.
  const bool barraInvertida = destino.contains(QLatin1Char('\\')) && !destino.contains(QLatin1Char('/'));
  const QChar sep = barraInvertida ? QLatin1Char('\\') : QLatin1Char('/');
  // "D:\bk\\" loses both trailing separators and gets one back: "D:\bk\". The loop stops at one
  // character, so a text of separators alone does not become empty.
  QString r = destino;
  while (r.size() > 1 && (r.endsWith(QLatin1Char('\\')) || r.endsWith(QLatin1Char('/')))) r.chop(1);
  // A lone root is already a separator; adding another would give "//" or "\\".
  if (r == QStringLiteral("/") || r == QStringLiteral("\\")) return QString(sep);
  return r + sep;
}

// The script is a single batch: it deletes a local job of the same name, then adds the job, its
// step, seven weekly schedules and the target server in one transaction. A failed check jumps to
// QuitWithRollback, so the old job is not lost when the new one cannot be created. No GO may be
// inserted, because the variables and labels live only within one batch.
QString ScriptTrabajo(const DatosTrabajo& d) {
  // Indexed from Monday like d.horas and kBits; all three must keep the same order. The names end
  // up in the backup file names and the schedule names.
  static const char* const kDias[7] = {"LUNES", "MARTES", "MIERCOLES", "JUEVES", "VIERNES", "SABADO", "DOMINGO"};
  // Day bits for @freq_interval in a weekly schedule (@freq_type = 8), where Sunday is 1 and
  // Monday 2; that is why the last entry, Sunday, holds the lowest bit.
  static const int kBits[7] = {2, 4, 8, 16, 32, 64, 1};
  const QString f = CarpetaTrabajo(d.destino);
  const QString dLit = enLiteral(d.base);
  // The database named inside the step's command (a quoted text itself).
  const QString dCmd = enLiteral(NombreSql(d.base));
  // With "D:\bk" and database V this is D:\bk\V, and the step adds the weekday: D:\bk\V_LUNES. An
  // empty folder leaves the bare name, which the server places in its default backup folder.
  const QString rutaBase = enComando(f + d.base);
  // RAISERROR reads "%" as the start of a format item.
  QString dMensaje = dLit;
  dMensaje.replace(QLatin1Char('%'), QStringLiteral("%%"));
  // Has to follow directly after the call it checks, since the next statement resets @@ERROR.
  const QString fallo = QStringLiteral("IF (@@ERROR <> 0 OR @ReturnCode <> 0) GOTO QuitWithRollback");

  QStringList l;
  // @JobID is set back to NULL after the delete because sp_add_job fills it through OUTPUT, and
  // the later calls use that new id. A job that belongs to another server is not deleted: the
  // script raises an error and rolls back. The text opened by @command = N' stays open until the
  // line that starts with its closing apostrophe, so apostrophes in between must be doubled.
  l << QStringLiteral("BEGIN TRANSACTION") << QStringLiteral("DECLARE @JobID BINARY(16)")
    << QStringLiteral("DECLARE @ReturnCode INT") << QStringLiteral("SELECT @ReturnCode = 0")
    << QStringLiteral("IF (SELECT COUNT(*) FROM msdb.dbo.syscategories WHERE name = N'[Uncategorized (Local)]') < 1")
    << QStringLiteral("EXECUTE msdb.dbo.sp_add_category @name = N'[Uncategorized (Local)]'")
    << QStringLiteral("-- Eliminar el trabajo con el mismo nombre (si existe)") << QStringLiteral("SELECT @JobID = job_id")
    << QStringLiteral("From msdb.dbo.sysjobs") << QStringLiteral("WHERE (name = N'BACKUP_") + dLit + QStringLiteral("')")
    << QStringLiteral("IF (@JobID IS NOT NULL)") << QStringLiteral("BEGIN")
    << QStringLiteral("-- Comprobar si el trabajo es un trabajo multiservidor") << QStringLiteral("IF (EXISTS (SELECT  *")
    << QStringLiteral("From msdb.dbo.sysjobservers") << QStringLiteral("WHERE   (job_id = @JobID) AND (server_id <> 0)))")
    << QStringLiteral("BEGIN") << QStringLiteral("-- Asi es, anular la secuencia de comandos")
    << QStringLiteral("RAISERROR (N'No se puede importar el trabajo ''BACKUP_") + dMensaje +
           QStringLiteral("'' porque ya existe un trabajo multiservidor con este nombre.', 16, 1)")
    << QStringLiteral("GoTo QuitWithRollback") << QStringLiteral("End") << QStringLiteral("Else")
    << QStringLiteral("-- Eliminar el trabajo [local]")
    << QStringLiteral("EXECUTE msdb.dbo.sp_delete_job @job_name = N'BACKUP_") + dLit + QLatin1Char('\'')
    << QStringLiteral("SELECT @JobID = NULL") << QStringLiteral("End") << QStringLiteral("BEGIN")
    << QStringLiteral("-- Agregar el trabajo")
    << QStringLiteral("EXECUTE @ReturnCode = msdb.dbo.sp_add_job @job_id = @JobID OUTPUT , @job_name = N'BACKUP_") + dLit +
           QStringLiteral("', @owner_login_name = N'sa', @description = N'No hay ninguna descripcion.', "
                          "@category_name = N'[Uncategorized (Local)]', @enabled = 1, @notify_level_email = 0, "
                          "@notify_level_page = 0, @notify_level_netsend = 0, @notify_level_eventlog = 2, "
                          "@delete_level= 0")
    << fallo << QStringLiteral("-- Agregar los pasos del trabajo")
    << QStringLiteral("EXECUTE @ReturnCode = msdb.dbo.sp_add_jobstep @job_id = @JobID, @step_id = 1, @step_name = "
                      "N'BACKUP', @command = N'")
    << QStringLiteral("DECLARE @RUTA NVARCHAR(500)")
    // The weekday counted from Monday (1) to Sunday (7) whatever the
    // server's first day of the week is.
    << QStringLiteral("DECLARE @DIA INT")
    << QStringLiteral("SET @DIA = (DATEPART(WEEKDAY,GETDATE()) + @@DATEFIRST - 2) % 7 + 1");
  // Numbers match @DIA. With Sunday as the server's first day (@@DATEFIRST 7), Monday has DATEPART
  // 2, and (2 + 7 - 2) % 7 + 1 = 1, so LUNES is chosen; Sunday gives (1 + 7 - 2) % 7 + 1 = 7.
  for (int i = 0; i < 7; ++i) {
    l << QStringLiteral("IF @DIA = ") + QString::number(i + 1) + QLatin1Char(' ')
      << QStringLiteral("   SET @RUTA = ''") + rutaBase + QLatin1Char('_') + QLatin1String(kDias[i]) + QStringLiteral("''");
  }
  // INIT overwrites the file, and the name repeats every week, so each weekday keeps its latest
  // backup and the folder holds at most seven files per database.
  l << QStringLiteral("USE MASTER") << QStringLiteral("BACKUP DATABASE ") + dCmd << QStringLiteral("TO DISK = @RUTA")
    << QStringLiteral("WITH  INIT ,  NOUNLOAD ,NAME = N''Copia de seguridad ") + enComando(d.base) +
           QStringLiteral("'' ,  NOSKIP ,  STATS = 10,  NOFORMAT ");
  // The log: current servers have no "BACKUP LOG ... WITH NO_LOG"; a
  // checkpoint lets the shrink release what the simple recovery model no
  // longer needs.
  l << QString() << QStringLiteral("-- REDUCIR EL LOG") << QStringLiteral("USE ") + dCmd << QStringLiteral("CHECKPOINT")
    << QStringLiteral("DBCC SHRINKFILE (N''") + enComando(d.archivoLog) + QStringLiteral("'')");
  // The first apostrophe closes the step's command; from here on, quoted texts are back to one
  // level and use dLit. The step ends the job with success (1) or failure (2), as it is the only
  // one.
  l << QStringLiteral("', @database_name = N'") + dLit +
           QStringLiteral("', @server = N'', @database_user_name = N'', @subsystem = N'TSQL', "
                          "@cmdexec_success_code = 0, @flags = 0, @retry_attempts = 0, @retry_interval = 1, "
                          "@output_file_name = N'', @on_success_step_id = 0, @on_success_action = 1, "
                          "@on_fail_step_id = 0, @on_fail_action = 2")
    << fallo << QStringLiteral("EXECUTE @ReturnCode = msdb.dbo.sp_update_job @job_id = @JobID, @start_step_id = 1") << fallo
    << QStringLiteral("-- Agregar las programaciones del trabajo");
  // Seven schedules are added in every case. An hour that LeerHora refuses, an empty one included,
  // gives a disabled schedule with start time 0 and no error to the caller.
  for (int i = 0; i < 7; ++i) {
    const std::optional<QTime> h = LeerHora(d.horas[size_t(i)]);
    // The job tables keep times as the number HHMMSS: 22:30 gives 22 * 10000 + 30 * 100 = 223000,
    // and 7:05 gives 70500.
    const int inicio = h ? h->hour() * 10000 + h->minute() * 100 : 0;
    l << QStringLiteral("EXECUTE @ReturnCode = msdb.dbo.sp_add_jobschedule @job_id = @JobID, @name = N'BKP_") +
             QLatin1String(kDias[i]) + QStringLiteral("', @enabled = ") + (h ? QStringLiteral("1") : QStringLiteral("0")) +
             QStringLiteral(", @freq_type = 8, @active_start_date = 20051021, @active_start_time = ") +
             QString::number(inicio) + QStringLiteral(", @freq_interval = ") + QString::number(kBits[i]) +
             QStringLiteral(", @freq_subday_type = 1, @freq_subday_interval = 0, @freq_relative_interval = 0, "
                            "@freq_recurrence_factor = 1, @active_end_date = 99991231, @active_end_time = 235959")
      << fallo;
  }
  // Without a target server the job would exist but never run. After the commit, GoTo EndSave
  // skips the rollback part.
  l << QStringLiteral("-- Agregar los servidores de destino")
    << QStringLiteral("EXECUTE @ReturnCode = msdb.dbo.sp_add_jobserver @job_id = @JobID, @server_name = N'(local)'") << fallo
    << QStringLiteral("End") << QStringLiteral("COMMIT TRANSACTION") << QStringLiteral("GoTo EndSave")
    << QStringLiteral("QuitWithRollback:") << QStringLiteral("IF (@@TRANCOUNT > 0) ROLLBACK TRANSACTION")
    << QStringLiteral("EndSave:");
  return l.join(kCrLf);
}

// ---- restore statements --------------------------------------------------------------

QString LiteralSql(const QString& valor) { return QLatin1Char('\'') + enLiteral(valor) + QLatin1Char('\''); }

// Only the closing bracket can end the name: "a]b" gives [a]]b]. Apostrophes stay single, so a
// name placed inside a quoted text needs enLiteral on top, as ScriptTrabajo does for dCmd.
QString NombreSql(const QString& nombre) {
  QString r = nombre;
  return QLatin1Char('[') + r.replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
}

QString RestaurarOrigen(const QString& base, const QString& archivo) {
  return QStringLiteral("RESTORE DATABASE  ") + NombreSql(base) + QStringLiteral(" FROM DISK = ") + LiteralSql(archivo);
}

// Two statements in one text: the file list comes back as the first result, before the restore.
// WITH REPLACE lets the server overwrite a database that the backup was not taken from.
QString RestaurarExistente(const QString& base, const QString& archivo) {
  return ListaArchivosBackup(archivo) + kCrLf + QStringLiteral(" RESTORE DATABASE ") + NombreSql(base) +
         QStringLiteral(" FROM DISK = ") + LiteralSql(archivo) + QStringLiteral(" WITH REPLACE ");
}

QString ListaArchivosBackup(const QString& archivo) {
  return QStringLiteral("RESTORE FILELISTONLY FROM DISK = ") + LiteralSql(archivo);
}

// The logical names must be those stored in the backup, which ListaArchivosBackup returns. Without
// MOVE the server would use the file paths recorded in the backup, which may belong to the
// original database.
QString RestaurarNueva(const QString& base, const QString& archivo, const QString& logicoDatos, const QString& rutaDatos,
                       const QString& logicoLog, const QString& rutaLog) {
  return ListaArchivosBackup(archivo) + kCrLf + QStringLiteral(" RESTORE DATABASE ") + NombreSql(base) +
         QStringLiteral(" FROM DISK = ") + LiteralSql(archivo) + QLatin1Char(' ') + kCrLf + QStringLiteral(" WITH MOVE ") +
         LiteralSql(logicoDatos) + QStringLiteral(" TO ") + LiteralSql(rutaDatos) + QLatin1Char(',') + kCrLf +
         QStringLiteral(" MOVE ") + LiteralSql(logicoLog) + QStringLiteral(" TO ") + LiteralSql(rutaLog);
}

QString CarpetaDatosServidor() {
  const QString v = plat::ValorInstalacion(QStringLiteral("Restauracion/CarpetaDatos")).toString();
  // An empty setting counts as unset. The folder is used as it stands, so a configured one must
  // end in a separator: UbicacionDatos simply joins folder, name and extension.
  return v.isEmpty() ? QStringLiteral("C:\\mssql7\\data\\") : v;
}

QString UbicacionDatos(const QString& carpeta, const QString& base) { return carpeta + base + QStringLiteral(".mdf"); }
QString UbicacionLog(const QString& carpeta, const QString& base) { return carpeta + base + QStringLiteral("_log.ldf"); }

// ---- task-runner row ----------------------------------------------------------------

QString CarpetaDeRuta(const QString& ruta) {
  // Takes whichever separator comes last, so mixed paths work: "C:\app/bin\x.exe" gives
  // "C:\app/bin". With no separator both searches return -1, and the check below gives an empty
  // text.
  const qsizetype i = std::max(ruta.lastIndexOf(QLatin1Char('\\')), ruta.lastIndexOf(QLatin1Char('/')));
  if (i <= 0) return {};
  return ruta.left(i);
}

QString SentenciaTareaDiaria(const FilaTareaDiaria& f) {
  // These literals already include their apostrophes and go into both branches, so the statement
  // adds none around them.
  const QString hora = LiteralSql(FormatoHora(f.hora));
  const QString ejecutable = LiteralSql(f.ejecutable);
  const QString parametros = LiteralSql(f.parametros);
  const QString directorio = LiteralSql(f.directorio);
  const QString equipo = LiteralSql(f.equipo);
  QStringList l;
  // Each branch is a single statement, which is why IF and ELSE need no BEGIN and END; a second
  // statement in the first branch would cut the ELSE off. The update clears PROXIMAEJECUCION but
  // leaves ESTADO alone, while the insert starts it as ESPERANDO.
  l << QStringLiteral("IF EXISTS (SELECT 1 FROM TA_TAREAS_AUTOMATICAS WHERE CODIGO = 'BACKUP_DIARIO')")
    << QStringLiteral("  UPDATE TA_TAREAS_AUTOMATICAS SET NOMBRE = 'Backup automatico', HABILITADA = 1, "
                      "TIPOEJECUCION = 'DIARIA', EJECUTABLE = ") +
           ejecutable + QStringLiteral(", PARAMETROS = ") + parametros + QStringLiteral(", DIRECTORIOTRABAJO = ") +
           directorio + QStringLiteral(", HORAEJECUCION = ") + hora +
           QStringLiteral(", DIASSEMANA = '1234567', INTERVALOMINUTOS = 5, TIMEOUTMINUTOS = 180, "
                          "MOSTRARVENTANA = 1, EQUIPOEJECUCION = ") +
           equipo +
           QStringLiteral(", PROXIMAEJECUCION = NULL, FECHAMODIFICACION = GETDATE() WHERE CODIGO = "
                          "'BACKUP_DIARIO'")
    << QStringLiteral("ELSE")
    << QStringLiteral("  INSERT INTO TA_TAREAS_AUTOMATICAS (CODIGO, NOMBRE, HABILITADA, TIPOEJECUCION, EJECUTABLE, "
                      "PARAMETROS, DIRECTORIOTRABAJO, HORAEJECUCION, DIASSEMANA, INTERVALOMINUTOS, TIMEOUTMINUTOS, "
                      "MOSTRARVENTANA, EQUIPOEJECUCION, ESTADO, PROXIMAEJECUCION) VALUES ('BACKUP_DIARIO', "
                      "'Backup automatico', 1, 'DIARIA', ") +
           ejecutable + QStringLiteral(", ") + parametros + QStringLiteral(", ") + directorio + QStringLiteral(", ") + hora +
           QStringLiteral(", '1234567', 5, 180, 1, ") + equipo + QStringLiteral(", 'ESPERANDO', NULL)");
  return l.join(kCrLf);
}

}  // namespace console
