#include "standins/sqlserver/dbuse.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sqlsrv::detail {

QString DatabaseUse::lockPath(const QString& folder, const QString& database) {
  return folder + QStringLiteral("/.use/") + QString::fromLatin1(database.trimmed().toLower().toUtf8().toHex());
}

DatabaseUse::~DatabaseUse() { set(QString(), QString()); }

void DatabaseUse::set(const QString& folder, const QString& database) {
  if (fd_ >= 0 && database.compare(database_, Qt::CaseInsensitive) == 0) return;
  if (fd_ >= 0) {
    ::close(fd_);  // releases the lock
    fd_ = -1;
  }
  database_ = database;
  if (database.isEmpty() || folder.isEmpty()) return;
  QDir().mkpath(folder + QStringLiteral("/.use"));
  fd_ = ::open(QFile::encodeName(lockPath(folder, database)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
    // Someone holds it exclusively (a restore swapping the file in): the
    // session still works; it just does not count as a user for that moment.
    ::close(fd_);
    fd_ = -1;
  }
}

bool DatabaseUse::inUse(const QString& folder, const QString& database) {
  const int fd = ::open(QFile::encodeName(lockPath(folder, database)).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return busy;
}

}  // namespace sqlsrv::detail
