/*
 * Starts each test with the two global values empty, gives it a temporary program folder to write
 * and read files in, and clears the globals again at the end.
 */
#pragma once
// A private program folder and password key for tests of the
// registered-connections file and the connection dialog.

#include "data/basestxt.h"
#include "platform/marvik.h"
#include "support/entorno.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

namespace datatest {

using EnvGuard = testsupport::ScopedEnv;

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
  // A file that is missing or can't be opened gives the same empty array as an empty file.
  QByteArray Leer(const QString& nombre = QStringLiteral("BASES.TXT")) const {
    QFile f(Programa(nombre));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void Escribir(const QByteArray& bytes, const QString& nombre = QStringLiteral("BASES.TXT")) const {
    dir.write(QStringLiteral("program/") + nombre, bytes);
  }
  static QString Codificar(const QString& plano) { return plat::gLibFunciones().Encriptar(plano); }

  testsupport::TempDir dir{true};
  // Declared after dir because its initializer uses it; being destroyed first, it restores the
  // variable while dir still exists.
  EnvGuard clave{"ZQ_KEY_FILE", dir.file(QStringLiteral("config/clave.key"))};
};

}  // namespace datatest
