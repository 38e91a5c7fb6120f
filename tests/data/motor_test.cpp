// DB_Dll on the embedded SQL Server: the administrator check, the lookups'
// results, truncation, and the statement-level recovery against a database
// whose file is moved away and back.

#include "support/entorno.h"
#include "support/db_fixture.h"

#include "standins/sqlserver/engine.h"

#include <QFile>
#include <QFileInfo>

using namespace data;
using datatest::BancoDB;

namespace {

// A prompter that lets a test act when a question comes up (bring the
// database back, say) and answers it.
class PrompterConAccion : public plat::Prompter {
 public:
  // Runs before the question is added to preguntas, so while it acts that list holds just the
  // earlier questions. When no responder is set, the answer comes from plat::safeDefaultAnswer.
  std::function<int(const plat::PromptRecord&)> responder;
  std::vector<plat::PromptRecord> preguntas;
  int messageBox(const QString& text, int style, const QString& title) override {
    plat::PromptRecord r;
    r.text = text;
    r.style = style;
    r.title = title;
    r.answer = responder ? responder(r) : plat::safeDefaultAnswer(style);
    preguntas.push_back(r);
    return r.answer;
  }
  std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
  int runDialog(QObject&, int safeDefault, const QString&) override { return safeDefault; }
};

// Starts a test with DBPrincipal() open as sa on a newly created EMPRESA database holding three
// users and three configuration rows. The tests quote these values back, for example 5, 2 and 9 in
// NUM, so changing a row here changes the expected minimum, maximum and lookups below.
class Motor : public BancoDB {
 protected:
  void SetUp() override {
    BancoDB::SetUp();
    entorno_.emplace();
    // Set before the first connection opens. ArchivoBase repeats this folder and the sa password
    // to reach the same instance, so the values in both places have to stay equal.
    entorno_->set("ZQ_SQLSERVER_DIR", dir.file("sqlserver"));
    entorno_->set("ZQ_SQLSERVER_SA_PASSWORD", "Clave-sa-1");
    entorno_->set("ZQ_ODBC_DSN", QByteArray());
    entorno_->set("ZQ_SQLSERVER_ODBC_DRIVER", QByteArray());

    ado::Connection master;
    // EMPRESA does not exist yet, so the first connection goes to master and creates it from
    // there.
    ASSERT_TRUE(master.Open("PROVIDER=SQLOLEDB;Server=SRV;Database =master;UId=sa;Pwd=Clave-sa-1;"))
        << master.lastError().description.toStdString();
    master.Execute("CREATE DATABASE EMPRESA");
    // The outcome of Execute is read from lastError, where 0 means success. Checked here, a failed
    // creation is not mistaken for a failure of the open on EMPRESA further down.
    ASSERT_EQ(master.lastError().number, 0) << master.lastError().description.toStdString();
    master.Close();

    DB_Dll& p = DBPrincipal();
    p.gServidor = "SRV";
    p.gDBName = "EMPRESA";
    p.gUsuario = "sa";
    p.gUserPassWord = "Clave-sa-1";
    // The administrator check, the fourth argument, is off because ta_usuarios is created only
    // after this open.
    p.OpenServerADODB(false, 3, QString(), false, false);
    ASSERT_TRUE(p.gOpenFlag) << p.gCnn.lastError().description.toStdString();
    Ejecuta(p, "CREATE TABLE ta_usuarios (nombre VARCHAR(20), Administrador INT)");
    Ejecuta(p, "INSERT INTO ta_usuarios VALUES ('ADMIN', 1)");
    Ejecuta(p, "INSERT INTO ta_usuarios VALUES ('PEPE', 0)");
    // The stored blanks let the administrator check prove that it finds this row by the bare name
    // RAUL.
    Ejecuta(p, "INSERT INTO ta_usuarios VALUES ('  RAUL  ', 1)");
    // VALOR takes three characters, narrow enough for the truncation test to overflow it.
    Ejecuta(p, "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(50), VALOR VARCHAR(3), NUM INT)");
    // The blanks around the key let the lookups tell a trimmed comparison from an exact one.
    Ejecuta(p, "INSERT INTO TA_CONFIGURACION VALUES (' ULTIMO_BCK ', 'OK', 5)");
    // The doubled quote is SQL escaping: the stored key is O'Brien, and the lookups receive it
    // with a single quote.
    Ejecuta(p, "INSERT INTO TA_CONFIGURACION VALUES ('O''Brien', 'x', 2)");
    Ejecuta(p, "INSERT INTO TA_CONFIGURACION VALUES ('NULO', NULL, 9)");
  }
  // The base is torn down while the environment variables are still set; they are given up last.
  void TearDown() override {
    BancoDB::TearDown();
    entorno_.reset();
  }

  QString ArchivoBase() {
    sqlsrv::InstanceSettings st;
    st.folder = dir.file("sqlserver");
    st.saPassword = "Clave-sa-1";
    return sqlsrv::Instance::open(st)->databaseFile("EMPRESA");
  }
  // The database's file goes away: statements on the open connection fail
  // with the provider's network error, and it cannot be reopened.
  void Cae() {
    // The path is kept so that Vuelve can undo the rename without asking the instance again.
    archivo_ = ArchivoBase();
    ASSERT_FALSE(archivo_.isEmpty());
    ASSERT_TRUE(QFile::rename(archivo_, archivo_ + ".fuera"));
  }
  // A repeated call finds no .fuera file and leaves the database where it is, so a responder that
  // runs more than once can call this each time.
  void Vuelve() { QFile::rename(archivo_ + ".fuera", archivo_); }

  PrompterConAccion& Preguntas() {
    preguntas_ = std::make_unique<PrompterConAccion>();
    // The guard is given a reference, so the prompter has to exist before it and outlive it. The
    // member order sees to the second part: guardaPreguntas_ is declared after preguntas_ and is
    // therefore destroyed first.
    guardaPreguntas_.emplace(*preguntas_);
    return *preguntas_;
  }
  void QuitaPreguntas() { guardaPreguntas_.reset(); }

  std::optional<testsupport::ScopedEnvs> entorno_;
  std::unique_ptr<PrompterConAccion> preguntas_;
  std::optional<plat::ScopedPrompter> guardaPreguntas_;
  QString archivo_;
};

}  // namespace

// Each case opens its own connection with the flag preset. Where the check is requested, the
// preset is the opposite of the expected result, so a check that did nothing would fail the case:
// ADMIN goes from false to true, PEPE from true to false. Without the check the flag stays false
// even for ADMIN.
TEST_F(Motor, ElIndicadorDeAdministradorSaleDeLaFilaDelUsuario) {
  struct Caso {
    const char* usuario;
    bool validaAdmin;
    bool muestraError;
    bool antes;
    bool despues;
  };
  const Caso casos[] = {
      {"ADMIN", true, true, false, true},    {"admin", true, true, false, true},   // the server compares without case
      {"RAUL", true, true, false, true},                                           // blanks around the stored name
      {"PEPE", true, true, true, false},     {"NADIE", true, true, true, false},   // no row for the user
      {"ADMIN", true, false, false, true},                                         // a silent open checks too
      {"PEPE", true, false, true, false},    {"PEPE", false, true, false, false},  // no check asked: nothing granted
      {"ADMIN", false, false, false, false},
  };
  for (const auto& c : casos) {
    DB_Dll db;
    db.gServidor = "SRV";
    db.gDBName = "EMPRESA";
    db.gUsuario = "sa";
    db.gUserPassWord = "Clave-sa-1";
    db.gEsAdmin = c.antes;
    // The name being checked is the session's user, not the SQL login, which is sa in every case.
    gSesion().gUsuarioSistema = c.usuario;
    db.OpenServerADODB(false, 3, QString(), c.validaAdmin, c.muestraError);
    EXPECT_TRUE(db.gOpenFlag);
    EXPECT_EQ(db.gEsAdmin, c.despues) << c.usuario << " valida=" << c.validaAdmin << " muestra=" << c.muestraError;
  }
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(Motor, SinBaseNoHayPruebaDeAdministrador) {
  DB_Dll db;
  db.gServidor = "SRV";
  db.gUsuario = "sa";
  db.gUserPassWord = "Clave-sa-1";
  // Preset to true so that a check that ran and found nobody would show up as false. With no
  // gDBName the flag stays as it was, although the check is requested.
  db.gEsAdmin = true;
  db.OpenServerADODB(false, 3, QString(), true, true);
  EXPECT_TRUE(db.gOpenFlag);
  EXPECT_TRUE(db.gEsAdmin);
}

TEST_F(Motor, BusquedasDeUnValor) {
  DB_Dll& db = DBPrincipal();
  const QString t = "TA_CONFIGURACION";
  // The stored key has blanks on both sides, yet the bare name finds it: trimming is the default.
  EXPECT_EQ(db.DatosTabla(t, "ULTIMO_BCK", "VALOR", "CLAVE"), QVariant(QString("OK")));
  // With false as the seventh argument the stored blanks count, so the bare name matches no row. A
  // lookup without a match gives a valid but empty string, not an invalid QVariant.
  EXPECT_EQ(db.DatosTabla(t, "ULTIMO_BCK", "VALOR", "CLAVE", 8, QString(), false), QVariant(QString()));
  EXPECT_EQ(db.DatosTabla(t, " ULTIMO_BCK ", "VALOR", "CLAVE", 8, QString(), false), QVariant(QString("OK")));
  // The quote inside the value must not end the SQL literal early. The integer column comes back
  // as the text 2, not as a number.
  EXPECT_EQ(db.DatosTabla(t, "O'Brien", "NUM", "CLAVE", QString("'")), QVariant(QString("2")));
  // A NULL column reads as an empty string, the same result as finding no row, so a caller cannot
  // tell the two apart from the value.
  EXPECT_EQ(db.DatosTabla(t, "NULO", "VALOR", "CLAVE"), QVariant(QString()));
  // Searching by the integer column NUM passes 3 where the text searches pass 8.
  EXPECT_EQ(db.DatosTabla(t, "9", "CLAVE", "NUM", 3), QVariant(QString("NULO")));
  // The extra condition is added to the key comparison: the row exists, but its NUM is 5, so
  // nothing is left.
  EXPECT_EQ(db.DatosTabla(t, "ULTIMO_BCK", "VALOR", "CLAVE", 8, "NUM > 100"), QVariant(QString()));
  EXPECT_TRUE(db.ExisteEnTabla(t, "O'Brien", "CLAVE"));
  EXPECT_FALSE(db.ExisteEnTabla(t, "nada", "CLAVE"));
  EXPECT_TRUE(db.ExisteEnTabla(t, "", "", nullptr, 8, "NUM = 5"));
  EXPECT_TRUE(db.ExisteEnTablaST(t, "O'Brien", "CLAVE"));
  EXPECT_FALSE(db.ExisteEnTablaST(t, "ULTIMO_BCK", "CLAVE"));  // no trimming
  // Over 5, 2 and 9 the results come back as doubles, unlike DatosTabla, which gives text.
  EXPECT_EQ(db.BuscaMinimo(t, "NUM"), QVariant(2.0));
  EXPECT_EQ(db.BuscaMaximo(t, "NUM"), QVariant(9.0));
  EXPECT_TRUE(prompts->asked().empty());

  // A recordset passed in is reopened and left on the matching row.
  ado::Recordset rs;
  ASSERT_TRUE(rs.Open("SELECT * FROM TA_CONFIGURACION", db.gCnn));
  EXPECT_TRUE(db.ExisteEnTabla(t, "NULO", "CLAVE", &rs));
  EXPECT_EQ(rs.State(), ado::adStateOpen);
  EXPECT_EQ(rs.value("NUM").toInt(), 9);

  // A missing column: the operator decides; Abort leaves the result empty.
  prompts->queueAnswer(plat::vbAbort);
  // Abort gives an invalid QVariant, which sets a failed lookup apart from one that merely found
  // nothing.
  EXPECT_FALSE(db.DatosTabla(t, "ULTIMO_BCK", "NO_HAY", "CLAVE").isValid());
  // With IgnoraError the lookup's own failure is quiet.
  EXPECT_EQ(db.DatosTabla(t, "ULTIMO_BCK", "NO_HAY", "CLAVE", 8, QString(), true, true), QVariant(QString()));
  // One question in total: the lookup with the missing column that ran without IgnoraError.
  EXPECT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, "Aviso al Operador");
}

TEST_F(Motor, ExisteEnTablaSTMiraLaBasePrincipal) {
  ado::Connection master;
  ASSERT_TRUE(master.Open("PROVIDER=SQLOLEDB;Server=SRV;Database =master;UId=sa;Pwd=Clave-sa-1;"));
  master.Execute("CREATE DATABASE OTRA");
  DB_Dll& otra = DBVerificacion();
  otra.gServidor = "SRV";
  otra.gDBName = "OTRA";
  otra.gUsuario = "sa";
  otra.gUserPassWord = "Clave-sa-1";
  otra.OpenServerADODB(false, 3, QString(), false, false);
  ASSERT_TRUE(otra.gOpenFlag);
  Ejecuta(otra, "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(50))");
  // The table in OTRA has no rows, while EMPRESA has the NULO row. The same arguments therefore
  // answer false here and true through ExisteEnTablaST, which shows which database each one reads.
  EXPECT_FALSE(otra.ExisteEnTabla("TA_CONFIGURACION", "NULO", "CLAVE"));
  EXPECT_TRUE(otra.ExisteEnTablaST("TA_CONFIGURACION", "NULO", "CLAVE"));
  EXPECT_TRUE(otra.ExisteCampoDB("TA_CONFIGURACION", "clave"));
  otra.gDBName = "EMPRESA";  // not the database the connection uses
  // Both databases have this column, so the false answer comes from the mismatch between gDBName
  // and the open connection, not from a missing column.
  EXPECT_FALSE(otra.ExisteCampoDB("TA_CONFIGURACION", "clave"));
}

TEST_F(Motor, UnaTruncacionNoSeBorraComoSiFueraUnExito) {
  DB_Dll& db = DBPrincipal();
  // The new text has 15 characters and VALOR holds 3.
  QString sql = "UPDATE TA_CONFIGURACION SET VALOR = 'demasiado largo' WHERE NUM = 5";
  db.EjecutaConsultaSQL(sql);
  ASSERT_GE(db.gCnn.Errors().Count(), 1);
  // 8152 is SQL Server's error for string data that would be truncated. It has to remain in the
  // error list, since no question is asked and the list is how a caller learns of the failure.
  EXPECT_EQ(db.gCnn.Errors()[0].NativeError, 8152);
  EXPECT_TRUE(prompts->asked().empty());
  // The server refused the whole statement, so the old value is intact rather than cut to three
  // characters.
  EXPECT_EQ(db.DatosTabla("TA_CONFIGURACION", "5", "VALOR", "NUM", 3), QVariant(QString("OK")));
}

TEST_F(Motor, AgregarCampoYVerCampo) {
  DB_Dll& db = DBPrincipal();
  EXPECT_TRUE(db.VerCampoDB("ta_configuracion", "direccion", true, "VARCHAR(100)", true, QString("'x'")));
  EXPECT_TRUE(db.ExisteCampoDB("ta_configuracion", "direccion"));
  EXPECT_EQ(db.gCnn.Errors().Count(), 0);
  // True here does not mean that the column exists: the table is missing, none is created, and the
  // answer is still true.
  EXPECT_TRUE(db.VerCampoDB("no_existe", "c", true, "INT"));
  EXPECT_FALSE(db.ExisteTablaDB("no_existe"));
}

TEST_F(Motor, ExisteEnTablaReconectaCuandoLaBaseVuelve) {
  DB_Dll& db = DBPrincipal();
  auto& p = Preguntas();
  Cae();
  // The file is put back before the answer is given, so the attempt that follows Yes succeeds. A
  // question with another title gets No, which keeps an unexpected dialog from passing as the
  // recovery.
  p.responder = [&](const plat::PromptRecord& r) {
    Vuelve();
    return r.title == "AVISO AL OPERADOR" ? plat::vbYes : plat::vbNo;
  };
  EXPECT_TRUE(db.ExisteEnTabla("TA_CONFIGURACION", "NULO", "CLAVE"));
  ASSERT_EQ(p.preguntas.size(), 1u);
  EXPECT_EQ(p.preguntas[0].text, TextoPerdidaRed("EMPRESA", "SRV"));
  EXPECT_EQ(p.preguntas[0].style, plat::vbCritical | plat::vbYesNo);
  EXPECT_EQ(terminaciones, 0);
  QuitaPreguntas();
}

TEST_F(Motor, UnaSentenciaReconectaYSeRepite) {
  DB_Dll& db = DBPrincipal();
  // A value set by hand, so that a reopened connection that lost its settings would be noticed at
  // the end.
  db.gCnn.setCommandTimeout(45);
  auto& p = Preguntas();
  Cae();
  p.responder = [&](const plat::PromptRecord&) {
    Vuelve();
    return plat::vbYes;
  };
  long n = 0;
  QString sql = "UPDATE TA_CONFIGURACION SET NUM = 7 WHERE NUM = 5";
  db.EjecutaConsultaSQL(sql, &n);
  // The network error of the first attempt must be gone after the repeat, or the caller would take
  // the statement for a failed one.
  EXPECT_EQ(db.gCnn.Errors().Count(), 0);
  EXPECT_EQ(n, 1);
  // Asked once, after the quiet reopen attempts failed.
  EXPECT_EQ(p.preguntas.size(), 1u);
  EXPECT_EQ(db.gCnn.CommandTimeout(), 45);
  QuitaPreguntas();
  EXPECT_TRUE(db.ExisteEnTabla("TA_CONFIGURACION", "7", "NUM", nullptr, 3));
}

TEST_F(Motor, ConTransNuncaReconectaYNoTerminaElPrograma) {
  DB_Dll& db = DBPrincipal();
  Cae();
  // The table name contains TRANS, and that is enough to hold back the recovery. Reopening would
  // lose a transaction begun on the old connection, so the error is left in the list for the
  // caller.
  QString sql = "UPDATE TRANSFERENCIAS SET a = 1";
  db.EjecutaConsultaSQL(sql);
  ASSERT_GE(db.gCnn.Errors().Count(), 1);
  EXPECT_EQ(db.gCnn.Errors()[0].NativeError, 11);
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_EQ(terminaciones, 0);
  Vuelve();
}

TEST_F(Motor, ContestarNoALaPerdidaDeRedTerminaElPrograma) {
  DB_Dll& db = DBPrincipal();
  Cae();
  prompts->queueAnswer(plat::vbNo);
  QString sql = "UPDATE TA_CONFIGURACION SET NUM = 1";
  // In the tests the end of the program is an exception, counted in terminaciones, so the code
  // after the failed statement does not run.
  EXPECT_THROW(db.EjecutaConsultaSQL(sql), FinPrograma);
  EXPECT_EQ(terminaciones, 1);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, "AVISO AL OPERADOR");
  Vuelve();
}

TEST_F(Motor, TrasElDialogoUnFalloPosteriorALaAperturaVuelveAAbrirConLosDatosNuevos) {
  // The database's own login, as the dialog's values call for.
  ado::Connection master;
  ASSERT_TRUE(master.Open("PROVIDER=SQLOLEDB;Server=SRV;Database =master;UId=sa;Pwd=Clave-sa-1;"));
  master.Execute("EXEC sp_addlogin 'EMPRESA', 'clave-empresa', 'EMPRESA'");
  master.Close();
  // The new login needs a user inside EMPRESA, so this runs on the main connection, whose current
  // database that is, and not on master.
  Ejecuta(DBPrincipal(), "EXEC sp_grantdbaccess 'EMPRESA'");
  Ejecuta(DBPrincipal(), "EXEC sp_addrolemember 'db_owner', 'EMPRESA'");
  dialogo.responder = [](const DatosAcceso& d) {
    RespuestaAcceso r;
    r.aceptar = true;
    r.usuario = d.userId;
    r.password = d.password;
    r.dbName = "EMPRESA";
    r.servidor = "SRV";
    return r;
  };
  claves.responder = [](const QString&, const QString&) { return QStringLiteral("clave-empresa"); };
  DB_Dll db;
  db.gServidor = "SRV";
  db.gDBName = "NO_EXISTE";
  // Opens on master, then fails to make the missing database its default.
  prompts->queueAnswer(plat::vbYes);
  // The connection string names master while gDBName names a missing database, so the open itself
  // works and the failure comes one step later.
  db.OpenServerADODB(false, 3, "PROVIDER=SQLOLEDB;Server=SRV;Database =master;UId=sa;Pwd=Clave-sa-1;", true, true);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, " Error de Conexion a Base de Datos");
  EXPECT_TRUE(db.gOpenFlag);
  EXPECT_EQ(db.gUsuario, "EMPRESA");
  // The connection in use is the one the dialog's values open, not the
  // first one with a new default database.
  EXPECT_EQ(db.gCnn.ConnectionString(), db.gConnString);
  EXPECT_TRUE(db.gConnString.contains("EMPRESA"));
  EXPECT_FALSE(db.gConnString.contains("Clave-sa-1"));
}
