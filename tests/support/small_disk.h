#pragma once
// A tiny volume (a tmpfs of a few KiB mounted on a fresh folder) to see how
// the program meets a full disk. Mounting needs root rights: where it cannot
// be done, ok() is false and the test skips with skipReason().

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
  static const char* skipReason() { return "a small volume can only be mounted with root rights"; }
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  // Fills the volume to the last byte.
  void fill() const;

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

}  // namespace testsupport
