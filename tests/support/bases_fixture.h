#pragma once
// A private program folder and password key for tests of the
// registered-connections file and the connection dialog.

#include "data/basestxt.h"
#include "platform/marvik.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

namespace datatest {

// Restores an environment variable when it goes.
class EnvGuard {
 public:
  EnvGuard(const char* name, const QString& value) : name_(name) {
    had_ = qEnvironmentVariableIsSet(name);
    old_ = qgetenv(name);
    qputenv(name, QFile::encodeName(value));
  }
  ~EnvGuard() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  QByteArray old_;
  bool had_ = false;
};

class BancoBases : public ::testing::Test {
 protected:
  void SetUp() override {
    data::gArchivoBases().clear();
    data::gPuertoBases().clear();
  }
  void TearDown() override {
    data::gArchivoBases().clear();
    data::gPuertoBases().clear();
  }
  QString Programa(const QString& nombre) const { return dir.programFolder() + u'/' + nombre; }
  QByteArray Leer(const QString& nombre = QStringLiteral("BASES.TXT")) const {
    QFile f(Programa(nombre));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Escribir(const QByteArray& bytes, const QString& nombre = QStringLiteral("BASES.TXT")) const {
    dir.write(QStringLiteral("program/") + nombre, bytes);
  }
  static QString Codificar(const QString& plano) { return plat::gLibFunciones().Encriptar(plano); }

  testsupport::TempDir dir{true};
  EnvGuard clave{"ZQ_KEY_FILE", dir.file(QStringLiteral("config/clave.key"))};
};

}  // namespace datatest
