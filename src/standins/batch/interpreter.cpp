#include "standins/batch/interpreter.h"

#include "platform/cp1252.h"
#include "platform/filefinder.h"
#include "platform/hijos.h"
#include "platform/rutawindows.h"
#include "platform/servicio.h"
#include "platform/settingsfile.h"
#include "platform/sinenlaces.h"
#include "standins/batch/batchline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace batch {

namespace {

const QString kNoPath = QStringLiteral("El sistema no puede encontrar la ruta especificada.");
const QString kNoFile = QStringLiteral("El sistema no puede encontrar el archivo especificado.");
const QString kSyntax = QStringLiteral("La sintaxis del comando no es correcta.");

// "/Y", "/-Y", "/Q": a switch. A path of this machine also starts with "/",
// so only a short word without a second "/" counts as one.
bool isSwitch(const QString& a) { return a.startsWith(u'/') && a.size() <= 3 && a.indexOf(u'/', 1) < 0; }

bool hasWildcard(const QString& s) { return s.contains(u'*') || s.contains(u'?'); }

QString stripExe(const QString& name) {
  return name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? name.left(name.size() - 4) : name;
}

QString baseName(const QString& word) {
  const QString mapped = plat::mapWindowsPath(word);
  return mapped.mid(mapped.lastIndexOf(u'/') + 1);
}

const QString kDiskFull = QStringLiteral("No hay espacio suficiente en el disco.");

enum class CopyResult { Done, Failed, DiskFull };

bool isDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

mode_t currentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

bool writeAll(int fd, const char* data, ssize_t size, int* err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// Copies a file as COPY does: the destination is replaced, the last-modified
// time kept, a new file gets the source's mode less the umask. Data goes
// through a fixed buffer into a temporary file beside the destination,
// which takes its name only once every byte is on the disk: a copy cut
// short (a full disk) leaves the file that was there before, never a part
// of the new one in its place. Only a regular file is read (a FIFO is
// never waited on).
CopyResult copyFile(const QString& from, const QString& to) {
  const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (in < 0) return CopyResult::Failed;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return CopyResult::Failed;
  }
  const QFileInfo target(to);
  // Named for this program and process, so that what a killed copy left
  // is told apart from anyone else's file and removed by the next run.
  QByteArray tmp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.zqcmd-copia-%1-XXXXXX").arg(::getpid()));
  const int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return isDiskFull(err) ? CopyResult::DiskFull : CopyResult::Failed;
  }
  int err = 0;
  bool ok = ::fchmod(out, (st.st_mode & 0777) & ~currentUmask()) == 0;
  QByteArray buf(1 << 20, Qt::Uninitialized);
  while (ok) {
    const ssize_t n = ::read(in, buf.data(), size_t(buf.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    ok = writeAll(out, buf.constData(), n, &err);
  }
  if (ok && ::fsync(out) != 0) {
    err = errno;
    ok = false;
  }
  if (ok) {
    const struct timespec times[2] = {{0, UTIME_NOW}, st.st_mtim};
    ::futimens(out, times);
  }
  if (::close(out) != 0 && ok) {
    err = errno;
    ok = false;
  }
  ::close(in);
  if (ok && ::rename(tmp.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
    err = errno;
    ok = false;
  }
  if (ok) return CopyResult::Done;
  ::unlink(tmp.constData());
  return isDiskFull(err) ? CopyResult::DiskFull : CopyResult::Failed;
}

// Moves a file over the destination: one rename on the same file system
// (the old destination is replaced in the same step); across file systems
// a copy as above, and the source removed only after it.
CopyResult moveFile(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return CopyResult::Done;
  if (errno != EXDEV) return CopyResult::Failed;
  const CopyResult r = copyFile(from, to);
  if (r != CopyResult::Done) return r;
  return QFile::remove(from) ? CopyResult::Done : CopyResult::Failed;
}

// The interpreter's own way of starting a program: QProcess, an argument
// list, tied to the interpreter (it dies when the interpreter dies).
class ProcessRunner final : public ProgramRunner {
 public:
  std::optional<int> run(const ProgramStart& st) override {
    QProcessEnvironment env;
    for (auto it = st.environment.constBegin(); it != st.environment.constEnd(); ++it) env.insert(it.key(), it.value());
    std::fflush(stdout);
    std::fflush(stderr);
    QProcess proc;
    proc.setProgram(st.program);
    proc.setArguments(st.args);
    proc.setWorkingDirectory(st.folder);
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    if (st.stdoutFd < 0 && !st.stdoutFile.isEmpty()) proc.setStandardOutputFile(st.stdoutFile, QIODevice::Append);
    if (st.stderrFd < 0 && !st.stderrFile.isEmpty()) proc.setStandardErrorFile(st.stderrFile, QIODevice::Append);
    const pid_t parent = ::getpid();
    const int outFd = st.stdoutFd, errFd = st.stderrFd;
    proc.setChildProcessModifier([parent, outFd, errFd] {
      plat::PrepararHijo(parent, false);
      // The redirection's own open file, never its name looked up again.
      if (outFd >= 0) ::dup2(outFd, 1);
      if (errFd >= 0) ::dup2(errFd, 2);
    });
    proc.start();
    if (!proc.waitForStarted(-1)) return std::nullopt;
    proc.waitForFinished(-1);
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1073741510;  // as a console window closed
  }
};

}  // namespace

std::optional<qint64> runningInstance(const QString& lockPath, const QString& image) {
  const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
    return std::nullopt;
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  bool ok = false;
  const qint64 pid = QByteArray(text, n).split('\n').value(0).trimmed().toLongLong(&ok);
  if (!ok || pid <= 1 || pid == ::getpid()) return std::nullopt;
  // Taking the lock ourselves means nobody holds it: no instance runs.
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return std::nullopt;
  }
  if (errno != EWOULDBLOCK) return std::nullopt;
  const QString proc = QStringLiteral("/proc/%1").arg(pid);
  struct stat ps {};
  if (::stat(QFile::encodeName(proc).constData(), &ps) != 0 || ps.st_uid != ::geteuid()) return std::nullopt;
  const QString exe = QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget();
  if (stripExe(QFileInfo(exe).fileName()).compare(image, Qt::CaseInsensitive) != 0) return std::nullopt;
  // The recorded process holds the lock file open: it is the one running.
  const QString fds = proc + QStringLiteral("/fd");
  for (const QString& e : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    struct stat fs {};
    if (::stat(QFile::encodeName(fds + u'/' + e).constData(), &fs) == 0 && fs.st_dev == st.st_dev && fs.st_ino == st.st_ino)
      return pid;
  }
  return std::nullopt;
}

int exitStatusFor(int errorLevel) {
  const int low = errorLevel & 0xff;
  return errorLevel != 0 && low == 0 ? 255 : low;
}

std::optional<Program> programFor(const QString& commandWord) {
  const QString name = stripExe(baseName(commandWord)).toUpper();
  if (name == u"SQLCMD" || name == u"OSQL") return Program::Client;
  if (name == u"RAR") return Program::Archiver;
  if (name == u"SCHTASKS") return Program::Scheduler;
  if (name == u"TASKKILL") return Program::TaskKill;
  return std::nullopt;
}

QStringList takePassword(const QStringList& args, std::optional<QString>* password) {
  QStringList out;
  password->reset();
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == u"-P") {
      *password = args.value(i + 1);
      ++i;
    } else if (a.startsWith(u"-P") && a.size() > 2) {
      *password = a.mid(2);
    } else {
      out.append(a);
    }
  }
  return out;
}

// Where a command's output goes: the console, or the files its
// redirections name (opened, and emptied for ">", before the command runs).
struct Interpreter::Out {
  QString files[3];
  int fds[3] = {-1, -1, -1};
  bool failed = false;

  Out() = default;
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  ~Out() {
    for (int& fd : fds)
      if (fd >= 0) ::close(fd);
  }

  void write(int handle, const QString& text) {
    if (fds[handle] >= 0) {
      QString t = text;
      t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
      const QByteArray b = plat::toCp1252(t);
      int err = 0;
      if (!writeAll(fds[handle], b.constData(), b.size(), &err)) failed = true;
      return;
    }
    const QByteArray b = text.toUtf8();
    FILE* stream = handle == 2 ? stderr : stdout;
    std::fwrite(b.constData(), 1, size_t(b.size()), stream);
    std::fflush(stream);
  }
  void line(const QString& text) { write(1, text + u'\n'); }
  void error(const QString& text) { write(2, text + u'\n'); }
};

Interpreter::Interpreter(ProgramTable programs) : programs_(std::move(programs)) {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& k : env.keys()) vars_.insert(k.toUpper(), env.value(k));
  vars_.remove(QStringLiteral("SQLCMDPASSWORD"));  // only a client line gives a password
  cwd_ = QDir::currentPath();
}

std::optional<QString> Interpreter::lookup(const QString& upperName) const {
  if (auto it = vars_.find(upperName); it != vars_.end()) return *it;
  if (upperName == u"ERRORLEVEL") return QString::number(errorLevel_);
  if (upperName == u"CD") return cwd_;
  return std::nullopt;
}

QString Interpreter::resolve(const QString& windowsPath) const {
  QString p = plat::mapWindowsPath(windowsPath);
  if (!p.startsWith(u'/')) p = cwd_ + u'/' + p;
  return QDir::cleanPath(p);
}

int Interpreter::runFile(const QString& path, const QStringList& args) {
  // Read as a settings file is: a FIFO or a device is refused, never waited on.
  const std::optional<QByteArray> bytes = plat::readSettingsFile(path);
  if (!bytes) {
    Out out;
    out.error(kNoFile);
    return 1;
  }
  return runContent(path, *bytes, args);
}

int Interpreter::runContent(const QString& path, const QByteArray& bytes, const QStringList& args) {
  const QString text = plat::fromCp1252(bytes);
  cwd_ = QFileInfo(path).absolutePath();
  cmdFile_ = !path.endsWith(QStringLiteral(".bat"), Qt::CaseInsensitive);
  batchArgs_ = QStringList{path} + args;
  QStringList lines = text.split(u'\n');
  if (text.endsWith(u'\n')) lines.removeLast();
  return runLines(lines);
}

int Interpreter::runLines(const QStringList& lines) {
  exitCode_ = -1;
  for (QString line : lines) {
    line.remove(u'\r');
    line.remove(QChar(0x1A));
    if (!runLine(line)) return exitCode_;
  }
  return errorLevel_;
}

bool Interpreter::runLine(const QString& raw) {
  QString trimmed = raw.trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(u':')) return true;  // labels and "::" remarks
  const QString expanded = expandVariables(
      raw, [this](const QString& n) { return lookup(n); }, batchArgs_);
  const ParsedLine p = parseLine(expanded);
  if (echoOn_ && !p.quiet && !p.empty()) {
    Out o;
    o.line(QStringLiteral("\n") + cwd_ + u'>' + expanded.trimmed());
  }
  if (p.empty() && p.redirections.isEmpty()) return true;

  Out out;
  for (const Redirection& r : p.redirections) {
    const QString target = plat::resolveForWriting(resolve(r.target));
    const bool exists = QFileInfo::exists(target) || plat::EsEnlace(target);
    const int fd = plat::AbrirParaEscribirSinEnlaces(target, r.append, -1);
    if (fd < 0) {
      Out err;
      err.error(exists ? QStringLiteral("Acceso denegado.") : kNoPath);
      errorLevel_ = 1;
      return true;
    }
    if (out.fds[r.handle] >= 0) ::close(out.fds[r.handle]);
    out.fds[r.handle] = fd;
    out.files[r.handle] = target;
  }
  return execute(p, out);
}

bool Interpreter::execute(const ParsedLine& p, Out& out) {
  const QString& c = p.commandUpper;
  if (c.isEmpty()) return true;
  if (c == u"REM") return true;
  if (c == u"ECHO" || c == u"ECHO.") {
    if (c == u"ECHO.") {
      out.line(p.rest);
      return true;
    }
    const QString word = p.rest.trimmed().toUpper();
    if (word == u"OFF" || word == u"ON") {
      echoOn_ = word == u"ON";
    } else if (p.rest.trimmed().isEmpty()) {
      out.line(echoOn_ ? QStringLiteral("ECHO está activado.") : QStringLiteral("ECHO está desactivado."));
    } else {
      out.line(p.rest);
    }
    return true;
  }
  // A drive line: "C:", or the first two characters of a path of this
  // machine ("/h") where the batch writer took a drive from a path.
  if (c.size() == 2 && ((c.at(1) == u':' && c.at(0).isLetter()) || c.at(0) == u'/') && p.rest.trimmed().isEmpty())
    return true;
  if (c == u"CD" || c == u"CHDIR") {
    internalCd(p.rest, out);
    return true;
  }
  if (c == u"DEL" || c == u"ERASE") {
    internalDel(p.args, out);
    return true;
  }
  if (c == u"COPY" || c == u"MOVE") {
    internalCopyMove(p.args, c == u"MOVE", out);
    return true;
  }
  if (c == u"SET") {
    internalSet(p.rest, out);
    return true;
  }
  if (c == u"IF") return internalIf(p.rest, out);
  if (c == u"EXIT") {
    QStringList a = p.args;
    if (!a.isEmpty() && a.first().compare(QStringLiteral("/B"), Qt::CaseInsensitive) == 0) a.removeFirst();
    bool ok = false;
    const int n = a.value(0).toInt(&ok);
    exitCode_ = a.isEmpty() ? errorLevel_ : (ok ? n : 0);
    errorLevel_ = exitCode_;
    return false;
  }
  if (const std::optional<Program> prog = programFor(p.command)) {
    if (*prog == Program::TaskKill) {
      taskKill(p.args, out);
    } else {
      runProgram(*prog, p.command, p.args, out);
    }
    return true;
  }
  out.error(u'\'' + p.command +
            QStringLiteral("' no se reconoce como un comando interno o externo,\n"
                           "programa o archivo por lotes ejecutable."));
  errorLevel_ = kNotFound;
  return true;
}

void Interpreter::internalCd(const QString& rest, Out& out) {
  QString arg = rest.trimmed();
  if (arg.startsWith(QStringLiteral("/D"), Qt::CaseInsensitive) && (arg.size() == 2 || arg.at(2).isSpace()))
    arg = arg.mid(2).trimmed();
  arg.remove(u'"');
  arg = arg.trimmed();
  if (arg.isEmpty() || (arg.size() == 2 && arg.at(1) == u':')) {
    out.line(cwd_);
    return;
  }
  const QString found = plat::findFolderPath(resolve(arg));
  if (found.isEmpty()) {
    out.error(kNoPath);
    errorLevel_ = 1;
    return;
  }
  cwd_ = QDir::cleanPath(found);
}

void Interpreter::internalDel(const QStringList& args, Out& out) {
  bool any = false;
  for (const QString& a : args) {
    if (isSwitch(a)) continue;  // /F /Q /S /A: no prompts are asked here anyway
    any = true;
    const QString full = resolve(a);
    const QString folder = QFileInfo(full).path();
    const QString pattern = QFileInfo(full).fileName();
    const QString realFolder = plat::findFolderPath(folder);
    QStringList victims;
    if (!realFolder.isEmpty()) {
      if (hasWildcard(pattern)) {
        for (const QString& n : plat::listFolder(realFolder, pattern, plat::ListKinds::Files))
          victims << realFolder + u'/' + n;
      } else if (const QString f = plat::findFile(realFolder, pattern); !f.isEmpty()) {
        victims << f;
      }
    }
    if (victims.isEmpty()) {
      out.error(QStringLiteral("No se pudo encontrar ") + a);
      continue;
    }
    for (const QString& v : victims) {
      if (!plat::BorrarArchivoComun(v)) out.error(v + QStringLiteral("\nAcceso denegado."));
    }
  }
  if (!any) {
    out.error(kSyntax);
    errorLevel_ = 1;
  }
}

void Interpreter::internalCopyMove(const QStringList& args, bool move, Out& out) {
  QStringList paths;
  for (const QString& a : args)
    if (!isSwitch(a)) paths << a;
  const QString done = move ? QStringLiteral("        %1 archivo(s) movido(s).")
                            : QStringLiteral("        %1 archivo(s) copiado(s).");
  if (paths.isEmpty() || paths.size() > 2) {
    out.error(kSyntax);
    errorLevel_ = 1;
    return;
  }
  const QString src = resolve(paths.at(0));
  const QString srcFolder = plat::findFolderPath(QFileInfo(src).path());
  const QString pattern = QFileInfo(src).fileName();
  QStringList sources;
  if (!srcFolder.isEmpty()) {
    if (hasWildcard(pattern)) {
      for (const QString& n : plat::listFolder(srcFolder, pattern, plat::ListKinds::Files)) sources << srcFolder + u'/' + n;
    } else if (const QString f = plat::findFile(srcFolder, pattern); !f.isEmpty()) {
      sources << f;
    }
  }
  if (sources.isEmpty()) {
    out.error(kNoFile);
    if (!move) out.line(done.arg(0));
    errorLevel_ = 1;
    return;
  }
  QString dest = paths.size() == 2 ? resolve(paths.at(1)) : cwd_;
  const QString destFolderExisting = plat::findFolderPath(dest);
  const bool intoFolder = !destFolderExisting.isEmpty();
  if (!intoFolder && sources.size() > 1) {
    out.error(kSyntax);
    errorLevel_ = 1;
    return;
  }
  int count = 0;
  bool failed = false;
  for (const QString& s : sources) {
    const QString target = intoFolder ? plat::pathForWriting(destFolderExisting, QFileInfo(s).fileName())
                                      : plat::resolveForWriting(dest);
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(s).absoluteFilePath()) {
      out.error(QStringLiteral("El archivo no se puede copiar sobre sí mismo."));
      failed = true;
      continue;
    }
    if (plat::EsEnlace(s) || plat::EsEnlace(target)) {
      out.error(QStringLiteral("Acceso denegado."));
      failed = true;
      continue;
    }
    const CopyResult r = move ? moveFile(s, target) : copyFile(s, target);
    if (r == CopyResult::Done) {
      ++count;
    } else {
      out.error(r == CopyResult::DiskFull ? kDiskFull : move ? QStringLiteral("Acceso denegado.") : kNoPath);
      failed = true;
    }
  }
  out.line(done.arg(count));
  errorLevel_ = failed ? 1 : 0;
}

// The command of an IF line once its condition is taken off: "(command)"
// on the same line loses its parentheses. Empty when the line is not
// complete: no command, an opening parenthesis never closed (or text after
// the closing one), or a continuation mark at the end; this interpreter
// joins no lines, and a command cut in half must not run.
QString ifCommand(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.endsWith(u'^') || t.startsWith(u')')) return QString();
  if (!t.startsWith(u'(')) return t;
  int depth = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t.at(i);
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'(') ++depth;
    if (c == u')' && --depth == 0) return i == t.size() - 1 ? t.mid(1, i - 1).trimmed() : QString();
  }
  return QString();
}

bool Interpreter::internalIf(const QString& rest, Out& out) {
  // IF [NOT] ERRORLEVEL n command / IF [NOT] EXIST path command. The
  // condition words are taken one at a time so the command keeps its text.
  // The whole line is read before anything is decided, as the Windows
  // interpreter parses it: a malformed line is a syntax error that ends the
  // batch file (error level 255) whatever its condition, and runs nothing.
  QString r = rest;
  auto nextWord = [&r]() {
    r = r.trimmed();
    qsizetype i = 0;
    bool q = false;
    while (i < r.size() && (q || !r.at(i).isSpace())) {
      if (r.at(i) == u'"') q = !q;
      ++i;
    }
    const QString w = r.left(i);
    r = r.mid(i);
    return w;
  };
  auto syntaxError = [&] {
    out.error(kSyntax);
    errorLevel_ = 255;
    exitCode_ = 255;
    return false;
  };
  QString w = nextWord();
  bool negate = false;
  if (w.compare(QStringLiteral("NOT"), Qt::CaseInsensitive) == 0) {
    negate = true;
    w = nextWord();
  }
  std::function<bool()> condition;
  if (w.compare(QStringLiteral("ERRORLEVEL"), Qt::CaseInsensitive) == 0) {
    bool ok = false;
    const int n = nextWord().toInt(&ok);
    if (!ok) return syntaxError();
    // Windows compares the whole signed level: a program ended by a signal
    // (a negative level) is below every positive n.
    condition = [this, n] { return errorLevel_ >= n; };
  } else if (w.compare(QStringLiteral("EXIST"), Qt::CaseInsensitive) == 0) {
    QString path = nextWord();
    path.remove(u'"');
    if (path.isEmpty()) return syntaxError();
    condition = [this, path] {
      const QString full = resolve(path);
      const QString folder = plat::findFolderPath(QFileInfo(full).path());
      const QString name = QFileInfo(full).fileName();
      return !folder.isEmpty() &&
             (hasWildcard(name) ? !plat::listFolder(folder, name, plat::ListKinds::FilesAndFolders).isEmpty()
                                : (!plat::findFile(folder, name).isEmpty() || !plat::findFolder(folder, name).isEmpty()));
    };
  } else {
    return syntaxError();
  }
  const QString command = ifCommand(r);
  const ParsedLine inner = parseLine(command);
  if (command.isEmpty() || inner.empty()) return syntaxError();
  if (condition() == negate) return true;
  return execute(inner, out);
}

void Interpreter::internalSet(const QString& rest, Out& out) {
  QString r = rest;
  while (!r.isEmpty() && (r.front() == u' ' || r.front() == u'\t')) r.remove(0, 1);
  if (r.startsWith(u'/')) {  // SET /A and SET /P are not used by the suite's batch files
    out.error(kSyntax);
    errorLevel_ = 1;
    return;
  }
  if (r.startsWith(u'"')) {
    const qsizetype last = r.lastIndexOf(u'"');
    r = last > 0 ? r.mid(1, last - 1) : r.mid(1);
  }
  const qsizetype eq = r.indexOf(u'=');
  if (eq < 0) {
    const QString prefix = r.trimmed().toUpper();
    QStringList names = vars_.keys();
    names.sort();
    bool any = false;
    for (const QString& n : names)
      if (n.startsWith(prefix)) {
        out.line(n + u'=' + vars_.value(n));
        any = true;
      }
    if (!any) {
      out.error(QStringLiteral("La variable de entorno %1 no está definida").arg(r.trimmed()));
      errorLevel_ = 1;
    }
    return;
  }
  const QString name = r.left(eq).toUpper();
  if (name.isEmpty()) {
    out.error(kSyntax);
    errorLevel_ = 1;
    return;
  }
  const QString value = r.mid(eq + 1);
  if (value.isEmpty()) {
    vars_.remove(name);
  } else {
    vars_.insert(name, value);
  }
  if (cmdFile_) errorLevel_ = 0;
}

void Interpreter::runProgram(Program which, const QString& word, const QStringList& rawArgs, Out& out) {
  QString program;
  QStringList args;
  QHash<QString, QString> env = vars_;
  switch (which) {
    case Program::Client: {
      program = programs_.client;
      std::optional<QString> password;
      const QStringList a = takePassword(rawArgs, &password);
      if (!password) password = programs_.clientPassword;
      if (password) env.insert(QStringLiteral("SQLCMDPASSWORD"), *password);
      // The input and output files are paths; everything else (a server
      // "HOST\INSTANCE", a login) goes as written.
      for (qsizetype i = 0; i < a.size(); ++i) {
        const QString& x = a.at(i);
        if ((x == u"-i" || x == u"-o") && i + 1 < a.size()) {
          args << x << plat::mapWindowsPath(a.at(i + 1));
          ++i;
        } else if ((x.startsWith(u"-i") || x.startsWith(u"-o")) && x.size() > 2) {
          args << x.left(2) + plat::mapWindowsPath(x.mid(2));
        } else {
          args << x;
        }
      }
      break;
    }
    case Program::Archiver:
      program = programs_.archiver;
      for (const QString& x : rawArgs) {
        if (x.startsWith(u'-')) args << x;
        else if (x.startsWith(u'@')) args << u'@' + plat::mapWindowsPath(x.mid(1));
        else args << plat::mapWindowsPath(x);
      }
      break;
    case Program::Scheduler:
      program = programs_.scheduler;
      for (qsizetype i = 0; i < rawArgs.size(); ++i) {
        args << rawArgs.at(i);
        if (rawArgs.at(i).compare(QStringLiteral("/xml"), Qt::CaseInsensitive) == 0 && i + 1 < rawArgs.size())
          args << plat::mapWindowsPath(rawArgs.at(++i));
      }
      break;
    case Program::TaskKill: return;
  }
  const QFileInfo exe(program);
  if (program.isEmpty() || !exe.isFile() || !exe.isExecutable()) {
    out.error(u'\'' + word +
              QStringLiteral("' no se reconoce como un comando interno o externo,\n"
                             "programa o archivo por lotes ejecutable."));
    errorLevel_ = kNotFound;
    return;
  }
  const std::optional<int> code = plat::Service<ProgramRunner>::get().run(
      ProgramStart{program, args, cwd_, env, out.files[1], out.files[2], out.fds[1], out.fds[2]});
  if (!code) {
    out.error(u'\'' + word +
              QStringLiteral("' no se reconoce como un comando interno o externo,\n"
                             "programa o archivo por lotes ejecutable."));
    errorLevel_ = kNotFound;
    return;
  }
  errorLevel_ = *code;
}

void Interpreter::taskKill(const QStringList& args, Out& out) {
  bool force = false;
  QString image;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString a = args.at(i).toUpper();
    if (a == u"/F") force = true;
    else if (a == u"/IM" && i + 1 < args.size()) image = args.at(++i);
  }
  if (image.isEmpty()) {
    out.error(QStringLiteral("ERROR: argumento u opción no válido."));
    errorLevel_ = 1;
    return;
  }
  const auto notFound = [&] {
    out.error(QStringLiteral("ERROR: no se encontró el proceso \"%1\".").arg(image));
    errorLevel_ = 128;
  };
  // Only this program's own image, and only the copy that holds its
  // single-instance lock: nothing else on the machine can be ended from a
  // batch file.
  if (stripExe(image).compare(programs_.ownImage, Qt::CaseInsensitive) != 0 || programs_.instanceLock.isEmpty()) {
    notFound();
    return;
  }
  const std::optional<qint64> instance = runningInstance(programs_.instanceLock, programs_.ownImage);
  if (!instance) {
    // No earlier copy of the program to end (what CerrarExe.CMD finds
    // before every daily run): nothing went wrong, so nothing is said; the
    // error level stays taskkill's.
    errorLevel_ = 128;
    return;
  }
  const qint64 pid = *instance;
  if (::kill(pid_t(pid), force ? SIGKILL : SIGTERM) != 0) {
    notFound();
    return;
  }
  out.line(QStringLiteral("CORRECTO: se terminó el proceso \"%1\" con PID %2.").arg(image).arg(pid));
  errorLevel_ = 0;
}

}  // namespace batch

template <>
batch::ProgramRunner& plat::DefaultService<batch::ProgramRunner>::get() {
  static batch::ProcessRunner r;
  return r;
}
