/*
 * Works out the folders and the lock file that the program uses. The program folder comes from the
 * environment or the executable, and the settings found there can name the base of the temporary
 * folder, so programFolder must not depend on tempFolder. A candidate temporary folder is accepted
 * only after makePrivateFolder has checked its type, owner and mode.
 */
#include "platform/folders.h"

#include "platform/instalacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// A lone "/" is kept; "/a//" becomes "/a".
QString stripTrailing(QString p) {
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

QString executableFolder() {
  // applicationDirPath needs a live QCoreApplication; before there is one, the kernel's link to
  // the running binary gives the folder.
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  return self.canonicalPath();
}

// Owned by us, a real folder (not a link) and not reachable by others.
bool isPrivateFolder(const QString& path) {
  struct stat st {};
  const QByteArray p = QFile::encodeName(path);
  // lstat looks at a link itself, so a link to a folder fails the next test.
  if (lstat(p.constData(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != getuid()) return false;
  // 077 covers group and others: 0700 passes, 0750 leaves 050 and fails.
  return (st.st_mode & 077) == 0;
}

}  // namespace

QString programFolder() {
  const QString env = qEnvironmentVariable("ZQ_PROGRAM_DIR");
  if (!env.isEmpty()) return stripTrailing(QDir::cleanPath(env));
  return stripTrailing(executableFolder());
}

bool makePrivateFolder(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  if (lstat(p.constData(), &st) != 0) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // EEXIST means another process made it since the lstat; the checks below decide whether it is
    // usable.
    if (mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(p.constData(), 0700) != 0) return false;
  return isPrivateFolder(path);
}

QString tempFolder() {
  const QString base = UbicacionEfectiva(Ubicacion::CarpetaTemporal);
  const QString name = QStringLiteral("zq-backup-%1").arg(getuid());
  QString path = stripTrailing(QDir::cleanPath(base)) + QLatin1Char('/') + name;
  if (makePrivateFolder(path)) return path;
  // Somebody else holds that name: take a numbered one of our own.
  for (int i = 1; i < 1000; ++i) {
    // For uid 1000 the names tried are zq-backup-1000, then zq-backup-1000-1 and so on up to -999.
    const QString alt = path + QLatin1Char('-') + QString::number(i);
    if (makePrivateFolder(alt)) return alt;
  }
  return QString();
}

QString instanceLockPath() {
  const QString env = qEnvironmentVariable("ZQ_INSTANCE_LOCK");
  if (!env.isEmpty()) return env;
  const QString carpeta = tempFolder();
  if (carpeta.isEmpty()) return QString();
  return carpeta + QStringLiteral("/zq-backup-instance.lock");
}

}  // namespace plat
