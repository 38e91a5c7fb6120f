#pragma once
// Temporary folders and fixture files for tests.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "support/entorno.h"

#include <optional>

namespace testsupport {

// A fresh folder removed with the object. Also points ZQ_PROGRAM_DIR and
// ZQ_TEMP_DIR at subfolders of it while it lives when asked, so a test never
// reads or writes the real program or temporary folder.
class TempDir {
 public:
  explicit TempDir(bool redirectFolders = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }
  // Writes bytes as they stand (no line-end translation); makes parent folders.
  QString write(const QString& name, const QByteArray& bytes) const;
  QByteArray read(const QString& name) const;
  QString programFolder() const { return file(QStringLiteral("program")); }
  QString tempFolder() const { return file(QStringLiteral("temp")); }

 private:
  QTemporaryDir dir_;
  std::optional<ScopedEnvs> redirigidas_;
};

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);
QByteArray readFixture(const QString& relative);
// A file of the sample installation (scripts/sample), shared with the run command.
QByteArray readSample(const QString& name);

}  // namespace testsupport
