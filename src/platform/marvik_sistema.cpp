// Sistema (computer, user, temporary folder, shell opening) and ArchivoIni.

#include "platform/marvik.h"

#include "platform/folders.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace plat {
namespace {

// The shell call's error numbers.
constexpr qint64 kFileNotFound = 2;
constexpr qint64 kPathNotFound = 3;
constexpr qint64 kBadExe = 11;
constexpr qint64 kNoAssociation = 31;
// Success without a process that could be waited on.
constexpr qint64 kStartedNoHandle = 33;

qint64 successValue(qint64 pid) { return pid > 32 ? pid : kStartedNoHandle; }

// A program file: executable by us and a real program (a binary or a script
// with "#!"), not merely a document on a volume that marks every file
// executable.
bool isProgramFile(const QFileInfo& info) {
  if (!info.isFile() || !info.isExecutable()) return false;
  QFile f(info.absoluteFilePath());
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(4);
  return head == QByteArray("\x7F"
                            "ELF",
                            4) ||
         head.startsWith("#!");
}

// The program that opens documents, folders and addresses: ZQ_OPEN_COMMAND
// (a command line of its own) when set, else xdg-open.
QStringList openCommand() {
  QStringList cmd = QProcess::splitCommand(qEnvironmentVariable("ZQ_OPEN_COMMAND"));
  if (cmd.isEmpty()) cmd << QStringLiteral("xdg-open");
  return cmd;
}

qint64 openWithAssociatedProgram(const QString& target, const QString& workFolder) {
  QStringList cmd = openCommand();
  const QString program = cmd.takeFirst();
  cmd << target;
  qint64 pid = 0;
  if (!QProcess::startDetached(program, cmd, workFolder, &pid)) return kNoAssociation;
  return successValue(pid);
}

QString stripQuotes(QString s) {
  s = s.trimmed();
  if (s.size() >= 2 && s.front() == QLatin1Char('"') && s.back() == QLatin1Char('"')) s = s.mid(1, s.size() - 2).trimmed();
  return s;
}

// The file that a bare INI name means: in the program folder, with whatever
// letter case the file already has there (the suite writes "RB774pz.INI" and
// reads "rb774pz.ini"); a new file takes the name as given.
QString iniPath(const QString& file) {
  if (file.contains(QLatin1Char('/'))) return file;
  const QString folder = programFolder();
  const QString exact = folder + QLatin1Char('/') + file;
  if (QFileInfo::exists(exact)) return exact;
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& name : names)
    if (name.compare(file, Qt::CaseInsensitive) == 0) return folder + QLatin1Char('/') + name;
  return exact;
}

}  // namespace

QString Sistema::NombrePC() const {
  QString host = QSysInfo::machineHostName();
  const qsizetype dot = host.indexOf(QLatin1Char('.'));
  if (dot > 0) host.truncate(dot);
  return host;
}

QString Sistema::UsuarioPC() const {
  const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(static_cast<size_t>(size > 0 ? size : 16384));
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  QString name = qEnvironmentVariable("USER");
  if (name.isEmpty()) name = qEnvironmentVariable("LOGNAME");
  return name;
}

QString Sistema::CarpetaTemporal() const { return tempFolder(); }

qint64 Sistema::EjecutarShell(qint64 window, const QString& verb, const QString& file, const QString& parameters,
                              const QString& folder, int show) const {
  const QString v = verb.trimmed();
  if (!v.isEmpty() && v.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0) return kNoAssociation;
  const QString target = stripQuotes(file);
  if (target.isEmpty()) return kFileNotFound;
  const QString work = folder.trimmed();
  if (!work.isEmpty() && !QFileInfo(work).isDir()) return kPathNotFound;

  // An address: only web pages are opened; any other scheme ("javascript:",
  // "ftp:", ...) is refused as having no associated program.
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
  const auto m = scheme.match(target);
  QString path = target;
  if (m.hasMatch()) {
    const QString s = m.captured(1).toLower();
    if (s == QLatin1String("http") || s == QLatin1String("https")) {
      const QUrl url(target);
      if (!url.isValid() || url.host().isEmpty()) return kFileNotFound;
      return openWithAssociatedProgram(url.toString(QUrl::FullyEncoded), work);
    }
    if (s != QLatin1String("file")) return kNoAssociation;
    path = QUrl(target).toLocalFile();
    if (path.isEmpty()) return kFileNotFound;
  }

  QFileInfo info(path);
  if (info.isRelative() && !work.isEmpty()) info = QFileInfo(QDir(work), path);
  if (!info.exists()) return kFileNotFound;
  // Always an absolute path, so no target can pass for an option.
  const QString absolute = info.absoluteFilePath();
  if (isProgramFile(info)) {
    qint64 pid = 0;
    if (!QProcess::startDetached(absolute, QProcess::splitCommand(parameters), work, &pid)) return kBadExe;
    return successValue(pid);
  }
  return openWithAssociatedProgram(absolute, work);
}

QString ArchivoIni::LeerIni(const QString& file, const QString& section, const QString& key,
                            const QString& defaultValue) const {
  return readIniValue(iniPath(file), section, key, defaultValue);
}

bool ArchivoIni::GrabarIni(const QString& file, const QString& section, const QString& key, const QString& value) const {
  return writeIniValue(iniPath(file), section, key, value);
}

}  // namespace plat
