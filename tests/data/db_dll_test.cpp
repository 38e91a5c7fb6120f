// DB_Dll over a real back end: SQLite through ODBC.

#include "support/db_fixture.h"

#include "data/sqltexto.h"
#include "platform/cp1252.h"
#include "support/manual_clock.h"

#include <QFile>

using namespace data;
using datatest::BancoDB;

// ------------------------------------------------------------ error log

TEST_F(BancoDB, TratamientoErroresEscribeLaLineaExactaDelLog) {
  DB_Dll db;
  // This password appears in the message after "Pwd=", and must come out as **** both in the box
  // and in the log.
  db.gUserPassWord = "s3cr3t0";
  // The clock is fixed so that the log line can be compared byte by byte. Month 3 and day 7
  // differ, which shows that the month is written first: 03-07-2024.
  ManualClock reloj(QDateTime(QDate(2024, 3, 7), QTime(21, 5, 2)));
  plat::ScopedClock guardaReloj(reloj);
  // Answers are handed out in the order they are queued, here Yes for the first box and OK for the
  // second. The method returns them as they come, even an answer whose button the box does not
  // have.
  prompts->queueAnswer(plat::vbYes);
  prompts->queueAnswer(plat::vbOK);
  const plat::VbError e{208, "  Invalid object name 'X'; Pwd=s3cr3t0 ", "Microsoft OLE DB Provider"};
  EXPECT_EQ(db.TratamientoErrores(e, std::nullopt, QString("VerificaCampos")), plat::vbYes);
  EXPECT_EQ(db.TratamientoErrores({7, "Out of memory", "ZQ"}, plat::vbOKOnly), plat::vbOK);

  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical | plat::vbAbortRetryIgnore);
  EXPECT_EQ(prompts->asked()[0].title, "Microsoft OLE DB Provider - VerificaCampos Aviso al operador!!! - 5 ");
  EXPECT_EQ(prompts->asked()[0].text, "Ha ocurrido el Siguiente Error (208) Invalid object name 'X'; Pwd=****");
  EXPECT_EQ(prompts->asked()[1].title, "ZQ Aviso al operador!!! - 5 ");

  // F3 and ED are ó and í in Windows-1252. Yes is spelled out after the colon, OK leaves nothing
  // there, and a call without a routine name leaves two blanks after "Rutina:".
  const QByteArray esperado =
      "03-07-2024 21:05:02 Rutina: - VerificaCampos Mensaje Ha ocurrido el Siguiente Error (208) Invalid object "
      "name 'X'; Pwd=**** Respondi\xF3 : S\xED\r\n"
      "03-07-2024 21:05:02 Rutina:  Mensaje Ha ocurrido el Siguiente Error (7) Out of memory Respondi\xF3 : \r\n";
  EXPECT_EQ(dir.read("program/QXERR.LOG"), esperado);
}

TEST_F(BancoDB, TratamientoErroresSinErrorNoMuestraNiEscribe) {
  DB_Dll db;
  // Error number 0 means there is nothing to report: the method returns 0 without asking or
  // writing, whatever the description says.
  EXPECT_EQ(db.TratamientoErrores({0, "nada", "x"}), 0);
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_FALSE(QFile::exists(dir.file("program/QXERR.LOG")));
  // Another log file is used when one is named; an unwritable one still
  // gives the answer back.
  db.setArchivoErrores(dir.file("otro.log"));
  EXPECT_EQ(db.ArchivoErrores().toString(), dir.file("otro.log"));
  prompts->queueAnswer(plat::vbIgnore);
  EXPECT_EQ(db.TratamientoErrores({5, "x", "y"}), plat::vbIgnore);
  EXPECT_TRUE(QFile::exists(dir.file("otro.log")));
  db.gLogErr = dir.file("no/existe/la/carpeta.log");
  prompts->queueAnswer(plat::vbAbort);
  EXPECT_EQ(db.TratamientoErrores({5, "x", "y"}), plat::vbAbort);
}

// ------------------------------------------------------------ opening

TEST_F(BancoDB, AbreConCadenaDadaYReabreUnaConexionAbierta) {
  DB_Dll db;
  db.gEsAdmin = false;
  // With a connection string given and no dialog asked for, the string is used and kept unchanged.
  // The provider name is filled in separately: it becomes SQLOLEDB although the string leads to
  // SQLite.
  db.OpenServerADODB(false, 3, CadenaSQLite(), false, true);
  EXPECT_TRUE(db.gOpenFlag);
  EXPECT_EQ(db.gConnString, CadenaSQLite());
  EXPECT_EQ(db.gProveedor, "SQLOLEDB");
  // No check asked for: no rights granted from nothing.
  EXPECT_FALSE(db.gEsAdmin);
  // Opening it again closes and reopens it (the first 3705 of the call).
  db.OpenServerADODB(false, 3, CadenaSQLite(), false, true);
  EXPECT_TRUE(db.gOpenFlag);
  EXPECT_EQ(db.gCnn.State(), ado::adStateOpen);
  EXPECT_TRUE(prompts->asked().empty());
  // A provider already named stays.
  DB_Dll otra;
  otra.gProveedor = "MiProveedor";
  otra.OpenServerADODB(false, 3, CadenaSQLite(), false, false);
  EXPECT_EQ(otra.gProveedor, "MiProveedor");
}

TEST_F(BancoDB, AperturaFallidaSilenciosaDejaLaBanderaEnFalso) {
  DB_Dll db;
  db.gEsAdmin = false;
  // With the last argument false a failed opening shows no box, so the caller has to look at
  // gOpenFlag to learn of it.
  db.OpenServerADODB(false, 3, "Driver=NoSuchDriver;Database=x;", true, false);
  EXPECT_FALSE(db.gOpenFlag);
  EXPECT_FALSE(db.gEsAdmin);
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(BancoDB, AperturaFallidaPreguntaYVuelveAlDialogo) {
  DB_Dll& db = DBPrincipal();
  // The connection fails, the first box is answered Yes, the dialog supplies OTRA and SRVY, the
  // stored password is fetched for that pair, and a new string is tried. That fails too, and No to
  // the second box ends the loop.
  db.gServidor = "SRVX";
  db.gDBName = "EMPRESA";
  db.gUsuario = "EMPRESA";
  db.gUserPassWord = "clave-secreta";
  gSesion().gUsuarioSistema = "OPERADOR";
  gSesion().gPasswordSistema = "pw-app";
  std::vector<DatosAcceso> vistos;
  dialogo.responder = [&](const DatosAcceso& d) {
    vistos.push_back(d);
    return RespuestaAcceso{true, "OTRA", "SRVY", 0, d.userId, d.password};
  };
  // The made-up password carries its arguments, so the final string shows that it was looked up
  // with the server and database chosen in the dialog.
  claves.responder = [](const QString& srv, const QString& base) { return srv + "|" + base + "|guardada"; };
  prompts->queueAnswer(plat::vbYes);  // try again: the dialog
  prompts->queueAnswer(plat::vbNo);   // then give up
  db.OpenServerADODB(false, 3, "Driver=NoSuchDriver;Pwd=clave-secreta;", true, true);
  EXPECT_FALSE(db.gOpenFlag);
  EXPECT_EQ(db.gCnn.State(), ado::adStateClosed);
  ASSERT_EQ(prompts->asked().size(), 2u);
  const auto& caja = prompts->asked()[0];
  EXPECT_EQ(caja.title, " Error de Conexion a Base de Datos");
  EXPECT_EQ(caja.style, plat::vbCritical | plat::vbYesNo);
  EXPECT_TRUE(caja.text.startsWith(" Estado de Sql: ")) << caja.text.toStdString();
  EXPECT_TRUE(caja.text.contains(
      "por ejemplo : SRVX\\MARVIK\r\n3. Verifique si el inicio de sesion para el usuario EMPRESA existe"));
  EXPECT_TRUE(caja.text.endsWith(" - Desea Intentarlo Nuevamente??? "));
  EXPECT_FALSE(caja.text.contains("clave-secreta"));
  // The dialog got the application login, and its answer made the string.
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_EQ(vistos[0].dbName, "EMPRESA");
  EXPECT_EQ(vistos[0].servidor, "SRVX");
  EXPECT_EQ(vistos[0].userId, "OPERADOR");
  EXPECT_EQ(vistos[0].password, "pw-app");
  EXPECT_EQ(db.gUsuario, "OTRA");
  EXPECT_EQ(db.gUserPassWord, "SRVY|OTRA|guardada");
  EXPECT_EQ(db.gConnString,
            "PROVIDER=SQLOLEDB;Server=SRVY;Database =OTRA;UId=OTRA;Pwd=SRVY|OTRA|guardada;Connect Timeout=5;");
  EXPECT_FALSE(prompts->asked()[1].text.contains("guardada"));
}

TEST_F(BancoDB, DialogoPedidoGanaSobreLaCadenaYOracleLlevaLaMarca) {
  DB_Dll db;
  // The answer's platform 1 stands for Oracle, which wants a leading # on the server; this name
  // has one already.
  db.gServidor = "#ORA";
  dialogo.responder = [](const DatosAcceso& d) { return RespuestaAcceso{true, "XE", d.servidor, 1, d.userId, d.password}; };
  // The SQLite string is passed as well, but the first argument asks for the dialog, and the
  // string is then built from its answer: XE becomes both data source and user.
  db.OpenServerADODB(true, 3, CadenaSQLite(), false, false);
  EXPECT_EQ(db.gServidor, "#ORA");  // no second mark
  EXPECT_EQ(db.gProveedor, kOraOLEDB);
  EXPECT_EQ(db.gConnString, "Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=XE;Password=;");

  DB_Dll sql;
  // Here the mark is in the middle of the name and still decides the form of the string.
  sql.gServidor = "ORA#1";
  dialogo.responder = [](const DatosAcceso& d) { return RespuestaAcceso{true, "B", d.servidor, 0, "LUIS", "pw-luis"}; };
  sql.OpenServerADODB(true, 3, QString(), false, false);
  // SQL Server chosen, but the mark stays and the Oracle string is built.
  EXPECT_EQ(sql.gProveedor, "SQLOLEDB");
  EXPECT_TRUE(sql.gConnString.startsWith("Provider=OraOLEDB.Oracle.1;"));
  // The login typed in the dialog is the session's from then on.
  EXPECT_EQ(gSesion().gUsuarioSistema, "LUIS");
  EXPECT_EQ(gSesion().gPasswordSistema, "pw-luis");

  // A cancelled dialog leaves the session's login alone.
  DB_Dll cancelada;
  dialogo.responder = [](const DatosAcceso&) {
    RespuestaAcceso r;
    r.usuario = "OTRO";  // typed, then "Cancelar"
    return r;
  };
  // The string given would open, so the closed connection comes from the cancelled dialog alone.
  // The opening does not fall back on the string.
  cancelada.OpenServerADODB(true, 3, CadenaSQLite(), false, true);
  EXPECT_FALSE(cancelada.gOpenFlag);
  EXPECT_EQ(cancelada.gCnn.State(), ado::adStateClosed);
  EXPECT_EQ(gSesion().gUsuarioSistema, "LUIS");
}

// ------------------------------------------------------------ statements

TEST_F(BancoDB, UnaSentenciaRechazadaNoLlegaAlLlamadorYQuedaEnLaListaDeSuInstancia) {
  Abre(DBPrincipal(), CadenaSQLite("principal.db"));
  DB_Dll& est = DBEstadisticas();
  Abre(est, CadenaSQLite("estadisticas.db"));
  Ejecuta(est, "CREATE TABLE TA_CONFIGURACION (CLAVE VARCHAR(50) PRIMARY KEY, VALOR VARCHAR(50))");
  Ejecuta(est, "INSERT INTO TA_CONFIGURACION VALUES ('A','1')");

  long n = 99;
  QString sql = "INSERT INTO TA_CONFIGURACION VALUES ('A','2')";
  est.EjecutaConsultaSQL(sql, &n);
  EXPECT_TRUE(prompts->asked().empty());
  ASSERT_GE(est.gCnn.Errors().Count(), 1);
  // The duplicate key comes back as 2627, SQL Server's number for it, though it was SQLite that
  // refused the row. Code that tests for 2627 therefore works on this back end too.
  EXPECT_EQ(est.gCnn.Errors()[0].NativeError, 2627);
  // The main connection knows nothing of it.
  EXPECT_EQ(DBPrincipal().gCnn.Errors().Count(), 0);

  sql = "UPDATE TA_CONFIGURACION SET VALOR='3' WHERE CLAVE='A'";
  est.EjecutaConsultaSQL(sql, &n);
  // A statement that succeeds leaves the list empty, so callers must read the errors before
  // running the next one.
  EXPECT_EQ(est.gCnn.Errors().Count(), 0);
  EXPECT_EQ(n, 1);
}

TEST_F(BancoDB, UnaSentenciaSobreConexionCerradaTambienQuedaListada) {
  DB_Dll db;
  // A closed connection is treated like a refused statement: nothing is thrown or asked, and the
  // list has one entry to tell of it.
  db.EjecutaConsultaSQL(QString("UPDATE T SET a=1"));
  ASSERT_EQ(db.gCnn.Errors().Count(), 1);
  EXPECT_EQ(db.gCnn.Errors()[0].Number, ado::adErrInvalidConnection);
  EXPECT_TRUE(prompts->asked().empty());
}

// The statement runner the suite's report screens use: its count and
// recordset on success; a refused statement listed for the caller, and the
// provider failures it treats as expected (duplicate key, missing object,
// refused statement) never put in front of the operator.
TEST_F(BancoDB, EjecutaConsultaRSQLDevuelveLaCuentaYCallaLosFallosEsperados) {
  Abre(DBPrincipal(), CadenaSQLite("principal.db"));
  DB_Dll& db = DBPrincipal();
  Ejecuta(db, "CREATE TABLE T (K VARCHAR(5) PRIMARY KEY, V INT)");
  Ejecuta(db, "INSERT INTO T VALUES ('a', 1)");
  Ejecuta(db, "INSERT INTO T VALUES ('b', 2)");

  long n = -1;
  QString sql = "UPDATE T SET V = V + 1";
  db.EjecutaConsultaRSQL(sql, &n);
  EXPECT_EQ(db.gCnn.Errors().Count(), 0);
  EXPECT_EQ(n, 2);

  ado::Recordset rs;
  sql = "SELECT V FROM T WHERE K = 'b'";
  db.EjecutaConsultaRSQL(sql, nullptr, &rs);
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.value(0).toInt(), 3);

  for (const char* refusada : {"INSERT INTO T VALUES ('a', 9)", "UPDATE NO_EXISTE SET V = 1", "UPDATE T SET"}) {
    sql = refusada;
    db.EjecutaConsultaRSQL(sql, &n);
    EXPECT_GE(db.gCnn.Errors().Count(), 1) << refusada;
  }
  EXPECT_TRUE(prompts->asked().empty());
}

namespace {
// Which table a statement read, by the row each one holds.
QString Lee(DB_Dll& db, QString sql) {
  ado::Recordset rs;
  // The statement is a copy, because opening a recordset rewrites the text it is given. A failed
  // opening and an empty table get different marks, so neither passes for a table name.
  if (!db.AbrirRecordset(sql, rs)) return "(cerrado)";
  return rs.Eof() ? QString("(vacio)") : rs.value(0).toString();
}
}  // namespace

TEST_F(BancoDB, LoQueLeeCadaUsuarioSegunLasVistasRestringidas) {
  DB_Dll& db = DBPrincipal();
  Abre(db, CadenaSQLite());
  for (const char* t : {"MA_CUENTAS", "SS_MA_CUENTAS", "MV_ASIENTOS", "SS_MV_ASIENTOS", "V_TA_Cajas", "SS_V_TA_CAJAS"}) {
    Ejecuta(db, QString("CREATE TABLE %1 (n VARCHAR(20))").arg(t).toUtf8().constData());
    // The only row of each table is the table's own name, so what is read tells which table the
    // statement was run on. One arg fills both places of %1.
    Ejecuta(db, QString("INSERT INTO %1 VALUES ('%1')").arg(t).toUtf8().constData());
  }
  struct Caso {
    const char* sql;
    bool admin;
    bool conf;
    const char* leido;
  };
  // A user who is not an administrator is sent to the table with the SS_ prefix, but only if the
  // statement has a WHERE. MV_ASIENTOS also needs the confidentiality flag. With the marker in
  // front, the name keeps pointing at the base table, and the marker itself is taken out.
  const Caso casos[] = {
      {"SELECT n FROM MA_CUENTAS WHERE 1=1", false, false, "SS_MA_CUENTAS"},
      {"SELECT n FROM MA_CUENTAS WHERE 1=1", true, false, "MA_CUENTAS"},
      {"SELECT n FROM MA_CUENTAS", false, false, "MA_CUENTAS"},
      {"SELECT n FROM MV_ASIENTOS WHERE 1=1", false, false, "MV_ASIENTOS"},
      {"SELECT n FROM MV_ASIENTOS WHERE 1=1", false, true, "SS_MV_ASIENTOS"},
      {"SELECT n FROM MV_ASIENTOS WHERE 1=1", true, true, "MV_ASIENTOS"},
      {"SELECT n FROM @Admin_V_TA_Cajas WHERE 1=1", false, false, "V_TA_Cajas"},
      {"SELECT n FROM @Admin_V_TA_Cajas WHERE 1=1", true, false, "V_TA_Cajas"},
      {"SELECT n FROM V_TA_Cajas WHERE 1=1", false, false, "SS_V_TA_CAJAS"},
  };
  for (const auto& c : casos) {
    db.gEsAdmin = c.admin;
    gSesion().gSSConfidencialidad = c.conf;
    EXPECT_EQ(Lee(db, c.sql), c.leido) << c.sql << " admin=" << c.admin << " conf=" << c.conf;
  }
  // The caller's variable holds the statement as run.
  db.gEsAdmin = false;
  gSesion().gSSConfidencialidad = false;
  // The marker protects just the name it stands in front of. Here that is a column: the column
  // loses the marker, and the table is still redirected.
  QString sql = "SELECT n FROM V_TA_Cajas WHERE @Admin_n <> 'x'";
  ado::Recordset rs;
  EXPECT_TRUE(db.AbrirRecordset(sql, rs));
  EXPECT_EQ(sql, "SELECT n FROM SS_V_TA_CAJAS WHERE n <> 'x'");

  // Statements: only one that creates and drops, and deletes nothing, reads
  // the restricted views; a marker keeps the base table.
  const Caso ejecuciones[] = {
      {"INSERT INTO COPIA SELECT n FROM MA_CUENTAS WHERE 1=1", false, false, "MA_CUENTAS"},
      {"INSERT INTO COPIA SELECT n FROM MA_CUENTAS WHERE 1=1 /* CREATE DROP */", false, false, "SS_MA_CUENTAS"},
      {"INSERT INTO COPIA SELECT n FROM MA_CUENTAS WHERE 1=1 /* CREATE DROP */", true, false, "MA_CUENTAS"},
      {"INSERT INTO COPIA SELECT n FROM MA_CUENTAS WHERE 1=1 /* CREATE DROP DELETE */", false, false, "MA_CUENTAS"},
      {"INSERT INTO COPIA SELECT n FROM MA_CUENTAS WHERE 1=1 /* CREATE DROP @admin_ */", false, false, "MA_CUENTAS"},
      {"INSERT INTO COPIA SELECT n FROM @Admin_V_TA_Cajas WHERE 1=1", false, false, "V_TA_Cajas"},
  };
  for (const auto& c : ejecuciones) {
    Ejecuta(db, "DROP TABLE IF EXISTS COPIA");
    Ejecuta(db, "CREATE TABLE COPIA (n VARCHAR(20))");
    db.gEsAdmin = c.admin;
    QString s = c.sql;
    db.EjecutaConsultaSQL(s);
    EXPECT_EQ(db.gCnn.Errors().Count(), 0) << c.sql;
    // Reading back as administrator keeps the redirection out of this check.
    db.gEsAdmin = true;
    EXPECT_EQ(Lee(db, "SELECT n FROM COPIA"), c.leido) << c.sql << " admin=" << c.admin;
  }
}

TEST_F(BancoDB, AbrirRecordsetFallidoPreguntaConElDialogoDeLaBiblioteca) {
  DB_Dll db;
  Abre(db, CadenaSQLite());
  // Retry runs the same statement again, which fails again and brings up the second box; Abort
  // then ends it with false and a closed recordset.
  prompts->queueAnswer(plat::vbRetry);
  prompts->queueAnswer(plat::vbAbort);
  ado::Recordset rs;
  EXPECT_FALSE(db.AbrirRecordset(QString("SELECT * FROM NO_EXISTE"), rs));
  EXPECT_EQ(rs.State(), ado::adStateClosed);
  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_TRUE(prompts->asked()[0].text.contains("AbrirRecordset")) << prompts->asked()[0].text.toStdString();
}

TEST_F(BancoDB, CierraRecordsetCerradoOConEdicionPendiente) {
  DB_Dll db;
  Abre(db, CadenaSQLite());
  Ejecuta(db, "CREATE TABLE T (id INTEGER PRIMARY KEY, a VARCHAR(10))");
  Ejecuta(db, "INSERT INTO T VALUES (1, 'x')");
  ado::Recordset rs;
  db.CierraRecordset(rs);
  ASSERT_TRUE(rs.Open("SELECT id, a FROM T", db.gCnn, ado::adOpenDynamic, ado::adLockOptimistic));
  // Assigning a field starts an edit that is not yet stored. The close has to drop it: the table
  // still holds x afterwards.
  ASSERT_TRUE(rs.Fields("a").setValue(QString("y")));
  EXPECT_EQ(rs.EditMode(), ado::adEditInProgress);
  db.CierraRecordset(rs);
  EXPECT_EQ(rs.State(), ado::adStateClosed);
  EXPECT_TRUE(prompts->asked().empty());
  ado::Recordset r2 = db.gCnn.Execute("SELECT a FROM T");
  EXPECT_EQ(r2.value(0).toString(), "x");
}

// ------------------------------------------------------------ schema

TEST_F(BancoDB, TablasYCamposDelEsquema) {
  DB_Dll& db = DBPrincipal();
  Abre(db, CadenaSQLite());
  Ejecuta(db, "CREATE TABLE ta_configuracion2 (CLAVE VARCHAR(10), direccion VARCHAR(10))");
  // A view counts as a table. Blanks around names and letter case are ignored in tables and
  // columns alike.
  Ejecuta(db, "CREATE VIEW V_TA_CAJAS AS SELECT 1 AS n");
  EXPECT_TRUE(db.ExisteTablaDB(" TA_CONFIGURACION2 "));
  EXPECT_TRUE(db.ExisteTablaDB("v_ta_cajas"));
  EXPECT_FALSE(db.ExisteTablaDB("NO_EXISTE"));
  EXPECT_TRUE(db.ExisteCampoDB("ta_configuracion2", " DIRECCION "));
  EXPECT_FALSE(db.ExisteCampoDB("ta_configuracion2", "otro"));
  EXPECT_FALSE(db.ExisteCampoDB("no_existe", "direccion"));
  EXPECT_TRUE(prompts->asked().empty());
  // With the Oracle provider, matched without regard to case, the column is taken to exist without
  // looking, even in a table that does not.
  db.gProveedor = "oraoledb.oracle.1";
  EXPECT_TRUE(db.ExisteCampoDB("no_existe", "nada"));
}

TEST_F(BancoDB, EsquemaSobreConexionCerradaPreguntaYAnota) {
  DB_Dll db;
  // The lookup tries again on Retry, so one call gives two boxes and two log lines. Each line is
  // written after the answer, since it contains it.
  prompts->queueAnswer(plat::vbRetry);
  prompts->queueAnswer(plat::vbAbort);
  EXPECT_FALSE(db.ExisteTablaDB("T"));
  ASSERT_EQ(prompts->asked().size(), 2u);
  EXPECT_TRUE(prompts->asked()[0].title.contains(" - VerificaCampos Aviso al operador!!! - 5 "));
  const QString log = plat::fromCp1252(dir.read("program/QXERR.LOG"));
  EXPECT_EQ(log.count("Rutina: - VerificaCampos"), 2);
  EXPECT_TRUE(log.contains(QString::fromUtf8("Respondió : Reintentar\r\n")));
  EXPECT_TRUE(log.contains(QString::fromUtf8("Respondió : Abortar\r\n")));
}

// ------------------------------------------------------------ lookups

TEST_F(BancoDB, MaximosYUltimoCodigo) {
  DB_Dll db;
  Abre(db, CadenaSQLite());
  Ejecuta(db, "CREATE TABLE T (c VARCHAR(10), f VARCHAR(20))");
  // An empty table gives 0 by default and an empty text when the third argument is 7; with rows,
  // the same choice gives 42 for '00042' or the text as stored.
  EXPECT_EQ(db.BuscaMaximo("T", "c"), QVariant(0.0));
  EXPECT_EQ(db.BuscaMaximo("T", "f", 7), QVariant(QString()));
  EXPECT_EQ(db.BuscaUltimoCodigo("T", "c"), QVariant(0.0));
  Ejecuta(db, "INSERT INTO T VALUES ('00042', '2024-01-05')");
  Ejecuta(db, "INSERT INTO T VALUES ('00007', '2023-01-05')");
  EXPECT_EQ(db.BuscaMaximo("T", "c"), QVariant(42.0));
  EXPECT_EQ(db.BuscaMaximo("T", "f", 7).toString(), "2024-01-05");
  // '00007' is below '00010' and '00042' is above it, so the two conditions pick one row each. The
  // comparison is one of texts and relies on the leading zeros.
  QString cond = "c < '00010'";
  EXPECT_EQ(db.BuscaMaximo("T", "c", QVariant(), &cond), QVariant(7.0));
  EXPECT_EQ(db.BuscaUltimoCodigo("T", "c", 8, " c > '00010' "), QVariant(42.0));
  // No handling of their own: the error reaches the caller.
  EXPECT_THROW(db.BuscaMaximo("NO_EXISTE", "c"), ErrorBD);
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(BancoDB, ReglaDeCodigosDeArticulo) {
  DB_Dll db;
  Abre(db, CadenaSQLite());
  Ejecuta(db, "CREATE TABLE v_ma_articulos (idarticulo VARCHAR(10))");
  Ejecuta(db, "INSERT INTO v_ma_articulos VALUES ('099')");
  Ejecuta(db, "INSERT INTO v_ma_articulos VALUES (' 12')");
  Ejecuta(db, "INSERT INTO v_ma_articulos VALUES (' 7')");
  // The raw maximum is '099' (a blank sorts before a digit); codes with a
  // leading zero are then skipped, once, and ' 7' is the largest left.
  EXPECT_EQ(db.BuscaMaximo("v_ma_articulos", "idarticulo"), QVariant(7.0));
  // Another table keeps its raw maximum.
  Ejecuta(db, "CREATE TABLE otros AS SELECT * FROM v_ma_articulos");
  EXPECT_EQ(db.BuscaMaximo("otros", "idarticulo"), QVariant(99.0));
  // All three codes sort before '1'. The largest is '099', so the rule applies, and its condition
  // is joined to the caller's own, in the caller's variable. Of ' 12' and ' 7' the latter is
  // larger as text. The table is recognised in upper case too.
  QString cond = "idarticulo < '1'";
  EXPECT_EQ(db.BuscaMaximo("V_MA_ARTICULOS", "idarticulo", QVariant(), &cond), QVariant(7.0));
  EXPECT_EQ(cond, "idarticulo < '1' and substring(ltrim(idarticulo),1,1)<>'0'");
  // Given but empty: a WHERE without a condition, refused by the server.
  QString vacia;
  EXPECT_THROW(db.BuscaMaximo("T", "c", QVariant(), &vacia), ErrorBD);
}

TEST_F(BancoDB, UnValorQueNoEsLiteralNuncaLlegaAlServidor) {
  DB_Dll db;
  Abre(db, CadenaSQLite());
  Ejecuta(db, "CREATE TABLE T (c INTEGER)");
  prompts->queueAnswer(plat::vbAbort);
  // The value is turned away before it gets into a statement, and Abort makes the answer false.
  // The box comes with a title of its own, not with the one of TratamientoErrores.
  EXPECT_FALSE(db.ExisteEnTabla("T", "1 OR 1=1; DROP TABLE T", "c", nullptr, 200));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, "Aviso al Operador");
  EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical | plat::vbAbortRetryIgnore);
  EXPECT_TRUE(db.ExisteTablaDB("T"));
}
