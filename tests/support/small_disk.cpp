#include "support/small_disk.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

SmallDisk::SmallDisk(int kib) {
  if (!dir_.isValid()) return;
  const QByteArray p = QFile::encodeName(dir_.path());
  const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
  mounted_ = ::mount("tmpfs", p.constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill() const {
  const QByteArray p = QFile::encodeName(file(QStringLiteral("relleno")));
  const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const QByteArray block(4096, 'x');
  while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
  }
  while (::write(fd, block.constData(), 1) > 0) {
  }
  ::close(fd);
}

}  // namespace testsupport
