/*
 * Mounts a size-limited tmpfs over a temporary folder and can use up its space. A failed mount is
 * kept as a text for why() instead of stopping the test. The destructor body unmounts before dir_
 * is destroyed and removes the folder.
 */
#include "support/small_disk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

SmallDisk::SmallDisk(int kib) {
  if (!dir_.isValid()) {
    why_ = QStringLiteral("no folder to mount it on");
    return;
  }
  const QByteArray p = QFile::encodeName(dir_.path());
  const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0700";
  mounted_ = ::mount("tmpfs", p.constData(), "tmpfs", 0, options.constData()) == 0;
  if (!mounted_)
    why_ = QStringLiteral("a small volume could not be mounted on %1: %2 (does the test run in its own mount namespace?)")
               .arg(dir_.path(), QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH lets the unmount succeed even while a file on the volume is still open.
  if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill() const {
  const QByteArray p = QFile::encodeName(file(QStringLiteral("relleno")));
  const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const QByteArray block(4096, 'x');
  // Whole blocks first for speed, then single bytes for a remainder too small for a block.
  while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
  }
  while (::write(fd, block.constData(), 1) > 0) {
  }
  ::close(fd);
}

}  // namespace testsupport
