// The shared services on the program's main connection, over the SQLite
// ODBC driver as the database.

#include "session/builders.h"
#include "session/conexionsql.h"
#include "support/servicios_prueba.h"

#include "data/db_dll.h"
#include "platform/prompts.h"
#include "support/scripted_prompter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace session;

namespace {

class MainConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    data::DB_Dll& db = data::DBPrincipal();
    cadena_ = QStringLiteral("Driver=SQLite3;Database=%1;").arg(dir_.file("app.db"));
    ASSERT_TRUE(db.gCnn.Open(cadena_)) << db.gCnn.lastError().description.toStdString();
    db.gConnString = cadena_;
    db.gDBName = "empresa1";
    db.gOpenFlag = true;
    ejecutar("CREATE TABLE AUX_ERR (ID INTEGER PRIMARY KEY, Proceso VARCHAR(50), fecha VARCHAR(20), Error INT,"
             " Descripcion VARCHAR(250), sql TEXT, PC VARCHAR(50), Usuario VARCHAR(50))");
    ejecutar("CREATE TABLE T (A INT PRIMARY KEY, B VARCHAR(10))");
    serv_.usuarioSistema = [] { return QStringLiteral("ANA"); };
  }
  void TearDown() override {
    data::DB_Dll& db = data::DBPrincipal();
    db.gCnn.Close();
    db.gOpenFlag = false;
  }
  void ejecutar(const QString& sql) {
    data::DBPrincipal().gCnn.Execute(sql);
    ASSERT_EQ(data::DBPrincipal().gCnn.Errors().Count(), 0) << sql.toStdString();
  }
  QVariant valor(const QString& sql) { return conexionPrincipal().primerValor(sql).value_or(QVariant()); }

  testsupport::TempDir dir_;
  QString cadena_;
  testsession::ServiciosPrueba serv_;
  plat::ScopedScriptedPrompter prompts_;
};

}  // namespace

TEST_F(MainConnection, StatementsErrorsValuesAndRowsGoThroughDBPrincipal) {
  ConexionSQL& cn = conexionPrincipal();
  EXPECT_EQ(cn.nombreBase(), "empresa1");
  EXPECT_EQ(cn.cadenaConexion(), cadena_);
  cn.ejecutar("INSERT INTO T (A, B) VALUES (1, 'x')");
  EXPECT_TRUE(cn.errores().isEmpty());
  EXPECT_EQ(valor("SELECT B FROM T WHERE A = 1").toString(), "x");
  EXPECT_FALSE(cn.primerValor("SELECT B FROM T WHERE A = 2").has_value());

  // A failing statement leaves its error in the list until it is cleared.
  cn.ejecutar("INSERT INTO T (A, B) VALUES (1, 'y')");
  ASSERT_FALSE(cn.errores().isEmpty());
  EXPECT_FALSE(cn.errores().first().descripcion.isEmpty());
  cn.limpiarErrores();
  EXPECT_TRUE(cn.errores().isEmpty());

  // A row added through an updatable recordset.
  ASSERT_TRUE(cn.agregarFila("SELECT * FROM AUX_ERR", {{"Proceso", "P"}, {"Error", 547}, {"sql", "s"}}));
  EXPECT_EQ(valor("SELECT Error FROM AUX_ERR WHERE Proceso = 'P'").toInt(), 547);
  // A query that cannot open gives false, and no dialog.
  EXPECT_FALSE(cn.agregarFila("SELECT * FROM NOEXISTE", {{"A", 1}}));
  EXPECT_FALSE(cn.primerValor("SELECT x FROM NOEXISTE").has_value());
  QString proceso;
  GrabaAuxErr("x", proceso, 1, "d");  // the T-SQL row query does not open here: skipped
  EXPECT_TRUE(prompts_->asked().empty());
}
