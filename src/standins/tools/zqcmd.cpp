// The batch interpreter as a program: runs one ".CMD" file the way the
// Windows command interpreter would (see standins/batch/interpreter.h).
//
//   zqcmd [--client PATH] [--archiver PATH] [--scheduler PATH]
//         [--instance-lock PATH] [--password-stdin] [--batch-fd N]
//         FILE.CMD [ARG...]
//
// Each program of the mapping table also comes from the environment
// (ZQ_SQLCMD, ZQ_RAR, ZQ_SCHTASKS, ZQ_INSTANCE_LOCK); by default the client
// is the zqsqlcmd and the archiver the zqrar next to this program, no
// scheduler is set (SCHTASKS then fails with error level 9009), and the
// instance lock is the running program's own per-user one
// (plat::instanceLockPath). --password-stdin reads the SQL Server client's
// password from the standard input (all of it, as bytes in UTF-8, up to
// 64 KiB) before the batch runs; the client alone receives it.
// --batch-fd N reads the batch from the inherited descriptor N (a regular
// file, read from its start) instead of opening FILE.CMD, which then only
// names it (its folder is the current folder, %0): the program that wrote
// the batch hands over exactly what it wrote. The exit
// code is the batch's: EXIT's number or the last ERRORLEVEL, as one byte
// (batch::exitStatusFor).
#include "platform/fdio.h"
#include "platform/folders.h"
#include "standins/batch/interpreter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole regular file open at `fd`, from its start; nullopt otherwise.
// (at most 64 MB: what is written after it was looked at is not read)
std::optional<QByteArray> readDescriptor(int fd) {
  struct stat st {};
  const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= (64 << 20);
  QByteArray bytes(regular ? qsizetype(st.st_size) : 0, Qt::Uninitialized);
  const bool leido = regular && plat::preadAll(fd, bytes.data(), st.st_size, 0);
  if (fd >= 0) ::close(fd);
  if (!leido) return std::nullopt;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString here = QCoreApplication::applicationDirPath();
  auto env = [](const char* name, const QString& fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
  };
  batch::ProgramTable table;
  table.client = env("ZQ_SQLCMD", here + QStringLiteral("/zqsqlcmd"));
  table.archiver = env("ZQ_RAR", here + QStringLiteral("/zqrar"));
  table.scheduler = env("ZQ_SCHTASKS", QString());
  // The program's own lock (the per-user temporary folder of the
  // installation), so that "taskkill" finds the copy that runs.
  table.instanceLock = plat::instanceLockPath();

  std::optional<QByteArray> batchBytes;
  while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
    const QString opt = args.takeFirst();
    if (opt == u"--password-stdin") {
      QFile in;
      if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zqcmd: the standard input cannot be read\n");
        return 1;
      }
      const QByteArray bytes = in.read(64 << 10);
      table.clientPassword = QString::fromUtf8(bytes);
      continue;
    }
    if (args.isEmpty()) break;
    const QString value = args.takeFirst();
    if (opt == u"--batch-fd") {
      bool ok = false;
      const int fd = value.toInt(&ok);
      batchBytes = ok ? readDescriptor(fd) : std::nullopt;
      if (!batchBytes) {
        std::fprintf(stderr, "zqcmd: the batch cannot be read from descriptor %s\n", qPrintable(value));
        return 1;
      }
      continue;
    }
    if (opt == u"--client") table.client = value;
    else if (opt == u"--archiver") table.archiver = value;
    else if (opt == u"--scheduler") table.scheduler = value;
    else if (opt == u"--instance-lock") table.instanceLock = value;
    else {
      std::fprintf(stderr, "zqcmd: unknown option %s\n", qPrintable(opt));
      return 1;
    }
  }
  if (args.isEmpty()) {
    std::fprintf(
        stderr,
        "usage: zqcmd [--client PATH] [--archiver PATH] [--scheduler PATH] [--instance-lock PATH] [--password-stdin] "
        "[--batch-fd N] FILE.CMD [ARG...]\n");
    return 1;
  }
  batch::Interpreter interpreter(table);
  const QString file = args.takeFirst();
  const QString path = QDir(QDir::currentPath()).absoluteFilePath(file);
  const int code = batchBytes ? interpreter.runContent(path, *batchBytes, args) : interpreter.runFile(path, args);
  std::fflush(stdout);
  return batch::exitStatusFor(code);
}
