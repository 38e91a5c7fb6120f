#pragma once
// A tiny volume (a tmpfs of a few KiB mounted on a fresh folder) to see how
// the program meets a full disk. Mounting needs the right to mount, which a
// test has in a child of its own mount namespace, whoever runs the suite:
//   if (!testsupport::runsHere(testsupport::Child::OwnMountNamespace)) return;
// ok() says whether the volume is there; why() says why not.

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SmallDisk {
 public:
  explicit SmallDisk(int kib = 64);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ok() const { return mounted_; }
  const QString& why() const { return why_; }
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  // Fills the volume to the last byte.
  void fill() const;

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
  QString why_;
};

}  // namespace testsupport
