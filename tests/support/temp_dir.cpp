/*
 * Gives tests a scratch folder to write and read, and reads the fixture and sample files from
 * folders fixed at build time. With redirection, both subfolders are created before the
 * environment variables point to them.
 */
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

TempDir::TempDir(bool redirectFolders) {
  if (!redirectFolders) return;
  QDir().mkpath(programFolder());
  QDir().mkpath(tempFolder());
  redirigidas_.emplace();
  redirigidas_->set("ZQ_PROGRAM_DIR", programFolder());
  redirigidas_->set("ZQ_TEMP_DIR", tempFolder());
}

// The folders are given back before the folder itself goes.
TempDir::~TempDir() { redirigidas_.reset(); }

QString TempDir::write(const QString& name, const QByteArray& bytes) const {
  const QString p = file(name);
  QDir().mkpath(QFileInfo(p).absolutePath());
  QFile f(p);
  // Truncate matters when a test rewrites a file with shorter content: no old tail remains.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  return p;
}

QByteArray TempDir::read(const QString& name) const {
  QFile f(file(name));
  // A file that can't be opened reads as empty, so a test that must tell the two apart has to
  // check existence itself.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString fixturePath(const QString& relative) { return QStringLiteral(ZQ_FIXTURES_DIR) + QLatin1Char('/') + relative; }

QByteArray readFixture(const QString& relative) {
  QFile f(fixturePath(relative));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QByteArray readSample(const QString& name) {
  QFile f(QStringLiteral(ZQ_SAMPLE_DIR) + QLatin1Char('/') + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace testsupport
