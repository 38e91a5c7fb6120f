#pragma once
// A DB_Dll test bed: a private program folder (for QXERR.LOG), scripted
// prompts, an "end the program" hook that only counts, and the four global
// instances put back to their first-use state around every test.

#include "data/db_dll.h"
#include "data/session_state.h"
#include "platform/prompts.h"
#include "support/scripted_prompter.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>

namespace datatest {

inline void Reinicia(data::DB_Dll& db) { db.Reiniciar(); }

class BancoDB : public ::testing::Test {
 protected:
  void SetUp() override {
    for (data::DB_Dll* db : {&data::DBPrincipal(), &data::DBVerificacion(), &data::DBRemota(), &data::DBEstadisticas()})
      Reinicia(*db);
    data::gSesion() = data::SessionState{};
  }
  void TearDown() override {
    for (data::DB_Dll* db : {&data::DBPrincipal(), &data::DBVerificacion(), &data::DBRemota(), &data::DBEstadisticas()})
      Reinicia(*db);
  }

  // A fresh SQLite database reached through ODBC.
  QString CadenaSQLite(const QString& nombre = QStringLiteral("base.db")) const {
    return QStringLiteral("Driver=SQLite3;Database=%1;").arg(dir.file(nombre));
  }
  // Opens `db` on the connection string, silently, without the
  // administrator check.
  void Abre(data::DB_Dll& db, const QString& cadena) {
    db.OpenServerADODB(false, 3, cadena, false, false);
    ASSERT_TRUE(db.gOpenFlag) << db.gCnn.lastError().description.toStdString();
  }
  void Ejecuta(data::DB_Dll& db, const char* sql) {
    db.gCnn.Execute(QString::fromUtf8(sql));
    ASSERT_EQ(db.gCnn.lastError().number, 0) << sql << ": " << db.gCnn.lastError().description.toStdString();
  }

  testsupport::TempDir dir{true};
  plat::ScopedScriptedPrompter prompts;
  // Each end of the program is counted (and then unwinds as FinPrograma).
  int terminaciones = 0;
  struct CuentaTerminaciones final : plat::Terminador {
    explicit CuentaTerminaciones(int& n) : n_(n) {}
    void Terminar(int) override { ++n_; }
    int& n_;
  } cuentaTerminaciones{terminaciones};
  plat::ScopedTerminador guardaTerminador{cuentaTerminaciones};
  // The connection dialog and the stored passwords as the test answers them
  // (none: Cancelar, an empty password).
  struct DialogoDePrueba final : data::DialogoAcceso {
    data::RespuestaAcceso Pedir(const data::DatosAcceso& d) override {
      return responder ? responder(d) : data::RespuestaAcceso{};
    }
    std::function<data::RespuestaAcceso(const data::DatosAcceso&)> responder;
  } dialogo;
  plat::ScopedService<data::DialogoAcceso> guardaDialogo{dialogo};
  struct ClavesDePrueba final : data::ClavesBases {
    QString PasswordBaseDatos(const QString& servidor, const QString& base) override {
      return responder ? responder(servidor, base) : QString();
    }
    std::function<QString(const QString&, const QString&)> responder;
  } claves;
  plat::ScopedService<data::ClavesBases> guardaClaves{claves};
};

}  // namespace datatest
