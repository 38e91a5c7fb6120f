#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

TempDir::TempDir(bool redirectFolders) : redirect_(redirectFolders) {
  if (!redirect_) return;
  hadProgram_ = qEnvironmentVariableIsSet("ZQ_PROGRAM_DIR");
  hadTemp_ = qEnvironmentVariableIsSet("ZQ_TEMP_DIR");
  oldProgram_ = qgetenv("ZQ_PROGRAM_DIR");
  oldTemp_ = qgetenv("ZQ_TEMP_DIR");
  QDir().mkpath(programFolder());
  QDir().mkpath(tempFolder());
  qputenv("ZQ_PROGRAM_DIR", QFile::encodeName(programFolder()));
  qputenv("ZQ_TEMP_DIR", QFile::encodeName(tempFolder()));
}

TempDir::~TempDir() {
  if (!redirect_) return;
  if (hadProgram_) qputenv("ZQ_PROGRAM_DIR", oldProgram_); else qunsetenv("ZQ_PROGRAM_DIR");
  if (hadTemp_) qputenv("ZQ_TEMP_DIR", oldTemp_); else qunsetenv("ZQ_TEMP_DIR");
}

QString TempDir::write(const QString& name, const QByteArray& bytes) const {
  const QString p = file(name);
  QDir().mkpath(QFileInfo(p).absolutePath());
  QFile f(p);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  return p;
}

QByteArray TempDir::read(const QString& name) const {
  QFile f(file(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString fixturePath(const QString& relative) {
  return QStringLiteral(ZQ_FIXTURES_DIR) + QLatin1Char('/') + relative;
}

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
