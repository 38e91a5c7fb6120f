#pragma once
// The batch interpreter: runs the suite's generated ".CMD" files (the backup
// batch, the cloud-copy batch, the task batches) as the Windows command
// interpreter would, for the commands those files use:
//
//   @ECHO OFF/ON, ECHO text, ECHO., REM, ::, :label, CD [/D] path, drive lines
//   ("C:", or "/h" where a writer took the drive from a path of this machine), DEL/ERASE (wildcards, any letter case), COPY and MOVE [/Y] (a destination is replaced only by a whole file; setting
//   ERRORLEVEL 0 or 1), SET NAME=value, %VAR%, %ERRORLEVEL%, %CD%,
//   IF [NOT] ERRORLEVEL n ..., IF [NOT] EXIST path ... (the command may be
//   in parentheses on the same line; a malformed IF is a syntax error that
//   ends the batch with error level 255), "> file", ">> file",
//   EXIT [/B] [n].
//
// Programs are reached only through one mapping table (ProgramTable): the SQL
// Server client names (SQLcmd.EXE, OSQL.EXE) run the configured client, RAR
// the archiver, SCHTASKS the scheduler layer, taskkill ends this program's
// own running instance. Any other command or program prints Windows' "not
// recognised" error and sets ERRORLEVEL 9009. Programs start with an argument
// list, never through a shell, and die with the interpreter. The client's
// password is the table's `clientPassword` (handed to the interpreter on its
// standard input) or a "-P" of its line; either goes into the client's
// SQLCMDPASSWORD variable, the client's alone, so it never shows in a
// process list nor reaches another program.
//
// COPY and MOVE give a new file the source's mode less the umask, and say
// "No hay espacio suficiente en el disco." when the volume is full.
//
// No file is written, read for a copy or deleted through a link at its own
// name: a redirection opens its file without following one (and refuses
// anything but a regular file with one name), COPY and MOVE refuse a link as
// source or destination, and DEL removes regular files only; what is
// refused stays as it is and the command says "Acceso denegado.".
//
// Input is Windows-1252 with CR LF, CR CR LF or LF line ends. Paths are
// Windows paths mapped to this machine (a drive is dropped, "\" becomes "/"),
// and an existing file is found without regard to letter case. Messages are
// the Spanish Windows ones. Console output is UTF-8; redirected output goes
// to its file in Windows-1252 with CR LF.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace batch {

struct ParsedLine;

struct ProgramTable {
  QString client;     // SQLcmd.EXE / OSQL.EXE
  QString archiver;   // RAR / RAR.EXE / Rar.exe
  QString scheduler;  // SCHTASKS; empty: not available (9009)
  // The running program's own per-user lock (plat::instanceLockPath), for
  // taskkill: a regular file of this account that nobody else can write,
  // holding the pid of the process that holds its lock.
  QString instanceLock;
  QString ownImage = QStringLiteral("ZQ_BACKUP");        // the only image taskkill may end
  std::optional<QString> clientPassword = std::nullopt;  // for the client alone
};

// Starts one program of the table and waits for it: the exit code, or
// nullopt when it could not be started. The interpreter's own starts
// processes; tests and the fuzz targets install a recorder with
// plat::ScopedService.
struct ProgramStart {
  QString program;
  QStringList args;
  QString folder;
  QHash<QString, QString> environment;  // the whole environment
  QString stdoutFile, stderrFile;       // appended to; empty: inherited
  // The same files, open (a redirection opens its file once, never through
  // a link): the program writes to these descriptors; -1: by name.
  int stdoutFd = -1, stderrFd = -1;
};
class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // The exit code; -1073741510 when it ended by a signal; nullopt when it
  // could not be started.
  virtual std::optional<int> run(const ProgramStart& start) = 0;
};

// The process of the running program named in the lock, when the lock is
// this account's regular file that no one else can write, its lock is
// held, and the pid it records is a process of this account running
// `image` that holds the file open; nullopt otherwise.
std::optional<qint64> runningInstance(const QString& lockPath, const QString& image);

// Which program of the table a command word names; nullopt for any other.
enum class Program { Client, Archiver, Scheduler, TaskKill };
std::optional<Program> programFor(const QString& commandWord);

// Client arguments with the password taken out: "-P value" and "-Pvalue"
// are removed and the value returned in `password` (nullopt when absent).
QStringList takePassword(const QStringList& args, std::optional<QString>* password);

// The error level Windows gives a command or program it cannot find.
inline constexpr int kNotFound = 9009;

// The exit status this system can give for an error level: Windows keeps
// the whole signed 32-bit level, a process here ends with one byte. The low
// byte is kept, except that a level whose low byte is 0 (256, 512, -256...)
// gives 255, so a failure never reads as success.
int exitStatusFor(int errorLevel);

class Interpreter {
 public:
  explicit Interpreter(ProgramTable programs);

  // Runs the batch file (its folder becomes the current folder first, as the
  // program starts it there) and returns the exit code: EXIT's number, or the
  // last ERRORLEVEL. `args` are %1..%9. A file that cannot be read gives 1.
  int runFile(const QString& path, const QStringList& args = {});
  // The same with the file's bytes already read (from a descriptor the
  // caller handed over): `path` only names it (its folder, %0).
  int runContent(const QString& path, const QByteArray& bytes, const QStringList& args = {});

  // Runs lines as a batch file would, in the current folder.
  int runLines(const QStringList& lines);

  // Variables (upper-case names); starts from the process environment.
  QHash<QString, QString>& variables() { return vars_; }
  int errorLevel() const { return errorLevel_; }
  QString currentFolder() const { return cwd_; }
  void setCurrentFolder(const QString& folder) { cwd_ = folder; }

 private:
  struct Out;
  bool runLine(const QString& raw);             // false: EXIT ended the batch
  bool execute(const ParsedLine& p, Out& out);  // false: EXIT ended the batch
  void internalCd(const QString& rest, Out& out);
  void internalDel(const QStringList& args, Out& out);
  void internalCopyMove(const QStringList& args, bool move, Out& out);
  bool internalIf(const QString& rest, Out& out);
  void internalSet(const QString& rest, Out& out);
  void runProgram(Program which, const QString& word, const QStringList& args, Out& out);
  void taskKill(const QStringList& args, Out& out);
  QString resolve(const QString& windowsPath) const;  // absolute, mapped
  std::optional<QString> lookup(const QString& upperName) const;

  ProgramTable programs_;
  QHash<QString, QString> vars_;
  QStringList batchArgs_;
  QString cwd_;
  int errorLevel_ = 0;
  int exitCode_ = 0;
  bool echoOn_ = true;
  bool cmdFile_ = true;  // ".CMD" files clear ERRORLEVEL on a good SET
};

}  // namespace batch
