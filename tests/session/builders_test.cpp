/*
 * Checks the SQL text builders and the batch runner against a fake connection, which records the
 * texts executed and the rows added and answers with the errors a test chooses. AgregarCampoValor
 * turns values into literals in gCamposValores, ArmarSentencia or ArmarInsert turns that list into
 * a statement, and GActualizarDatoScript sends a list of statements as one transaction.
 * gCamposValores is global and outlives a test, so building a statement has to begin with a call
 * whose last argument is true. The runner is judged by the texts executed, the AUX_ERR row, the
 * prompts and its output arguments.
 */
#include "session/builders.h"
#include "platform/programa.h"
#include "session/ocultarclaves.h"
#include "support/servicios_prueba.h"

#include "support/fake_conexion.h"

#include "platform/prompts.h"
#include "support/scripted_prompter.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

using namespace session;
using testsession::ConexionInstalada;
using testsession::err;
using testsession::FakeConexion;

// The value is passed by reference, so both the literal and what is left in the caller's variable
// are checked. Dropping quotes changes the variable as well, O'Brien becoming OBrien, while the
// decimal comma is changed only in the literal: 1234,5 gives 1234.5 and the variable stays as it
// was.
TEST(Builders, LiteralsOfAgregarCampoValor) {
  struct Caso {
    const char* dato;
    const char* tipo;
    const char* literal;
    const char* datoDespues;
  };
  // NULL is recognised in any case and for both the quoted and the numeric type, but only as the
  // whole value: with a leading blank it is ordinary text. Numeric text that is empty or cannot be
  // read becomes 0. The value with 19 digits must come out digit for digit, which a double could
  // not hold.
  const Caso casos[] = {
      {"O'Brien", "'", "'OBrien'", "OBrien"},
      {"''", "'", "''", ""},
      {"NULL", "'", "Null", "NULL"},
      {"nUlL", "@", "Null", "nUlL"},
      {" NULL", "'", "' NULL'", " NULL"},
      {"1234,5", "@", "1234.5", "1234,5"},
      {"-3.25", "@", "-3.25", "-3.25"},
      {"922337203685477.5807", "@", "922337203685477.5807", "922337203685477.5807"},
      {"100000000000.0001", "@", "100000000000.0001", "100000000000.0001"},
      {"", "@", "0", ""},
      {"abc", "@", "0", "abc"},
      {"5", "", "5", "5"},
      {"x y", "#", "x y", "x y"},
  };
  for (const auto& c : casos) {
    QString dato = QString::fromUtf8(c.dato);
    AgregarCampoValor("COL", dato, QString::fromUtf8(c.tipo), true);
    ASSERT_EQ(gCamposValores.size(), 1) << c.dato;
    EXPECT_EQ(gCamposValores[0].columna, "COL");
    EXPECT_EQ(gCamposValores[0].literal, QString::fromUtf8(c.literal)) << c.dato << " " << c.tipo;
    EXPECT_EQ(dato, QString::fromUtf8(c.datoDespues)) << c.dato;
  }
}

namespace {
// Leaves exactly two pairs, A = 1 and B = 'x', whatever the list held before, because the first
// call restarts it. The values need variables since AgregarCampoValor can write to them.
void paresAB() {
  QString a = "1", b = "x";
  AgregarCampoValor("A", a, "", true);
  AgregarCampoValor("B", b, "'", false);
}
}  // namespace

TEST(Builders, StatementTexts) {
  struct Caso {
    bool update;
    const char* condicion;
    const char* sentencia;
    const char* condicionDespues;
  };
  // For an UPDATE, " WHERE " is put before a condition that lacks it, and the result is also
  // written back to the caller's variable: "ID = 5" comes back as " WHERE ID = 5". A condition
  // that brings its own "where" is used as it is. An INSERT ignores the condition and leaves it
  // alone.
  const Caso casos[] = {
      {true, "ID = 5", "UPDATE T SET A = 1,B = 'x'  WHERE ID = 5", " WHERE ID = 5"},
      {true, "where ID = 5", "UPDATE T SET A = 1,B = 'x' where ID = 5", "where ID = 5"},
      {true, "", "UPDATE T SET A = 1,B = 'x'  WHERE ", " WHERE "},
      {true, "NOWHERECOL = 1", "UPDATE T SET A = 1,B = 'x' NOWHERECOL = 1", "NOWHERECOL = 1"},
      {false, "ID = 5", "INSERT INTO T (A,B) VALUES (1,'x')", "ID = 5"},
  };
  for (const auto& c : casos) {
    paresAB();
    // One blank entry is already in the list, so finding the statement at index 1 shows that it is
    // appended and does not replace what was there.
    QStringList sentencias{QString()};
    QString condicion = QString::fromUtf8(c.condicion);
    ArmarSentencia(gCamposValores, sentencias, "T", c.update, condicion, false);
    ASSERT_EQ(sentencias.size(), 2);
    EXPECT_EQ(sentencias[1], QString::fromUtf8(c.sentencia));
    EXPECT_EQ(condicion, QString::fromUtf8(c.condicionDespues));
    // The list is left with one empty pair, which a next statement would
    // carry unless restarted.
    ASSERT_EQ(gCamposValores.size(), 1);
    EXPECT_TRUE(gCamposValores[0].columna.isEmpty());
  }
  paresAB();
  QStringList sentencias;
  QString condicion;
  // With the last argument true the pairs survive the call, so the same values can feed a further
  // statement.
  ArmarSentencia(gCamposValores, sentencias, "T", false, condicion, true);
  EXPECT_EQ(gCamposValores.size(), 2);
}

TEST(Builders, ArmarInsertAndEmptiedList) {
  paresAB();
  QString texto = "INSERT INTO T ";
  // The columns and values are added to the text already in the variable. Here true empties the
  // list completely, unlike ArmarSentencia, which leaves one empty pair behind.
  ArmarInsert(texto, gCamposValores, true);
  EXPECT_EQ(texto, "INSERT INTO T (A,B) VALUES (1,'x')");
  EXPECT_TRUE(gCamposValores.isEmpty());
  QString d = "1";
  // Appending without a restart needs a list that still has an entry. On an emptied one it raises
  // error 9, Visual Basic's subscript out of range; the try block is there to check that number.
  try {
    AgregarCampoValor("A", d, "", false);
    FAIL() << "an emptied list must be restarted";
  } catch (const plat::VbError& e) {
    EXPECT_EQ(e.number, 9);
  }
  QStringList s;
  QString c;
  EXPECT_THROW(ArmarSentencia(gCamposValores, s, "T", false, c, false), plat::VbError);
}

TEST(Builders, DateFormats) {
  EXPECT_EQ(FmtFechaHora(), "dd/mm/yy hh:mm");
  EXPECT_EQ(FmtFecha(), "dd/mm/yy");
  EXPECT_EQ(FmtHora(), "hh:mm");
  // The one-digit day, month and hour show the zero padding, and 42 seconds show that seconds are
  // cut and not rounded: the result is 09:07, not 09:08. In these formats mm is the month in the
  // date part and the minutes after hh.
  const QDateTime m(QDate(2024, 3, 5), QTime(9, 7, 42));
  EXPECT_EQ(FormatearFecha(m, FmtFechaHora()), "05/03/24 09:07");
  EXPECT_EQ(FormatearFecha(m, FmtFecha()), "05/03/24");
  EXPECT_EQ(FormatearFecha(m, FmtHora()), "09:07");
}

TEST(Builders, AdaptarSQLOracle) {
  ConexionInstalada cn;
  const QString top = "Select TOP 1 * from Control_Acceso  with(nolock) ";
  EXPECT_EQ(AdaptarSQLOracle(top), top);
  EXPECT_EQ(AdaptarSQLOracle("len"), "len");
  // The connection string decides whether anything is rewritten, and it is consulted on every
  // call, so changing it here switches the same function to Oracle. TOP 1 is then taken out of the
  // select and comes back at the end as a ROWNUM condition.
  cn->cadena = "Provider=OraOLEDB.Oracle;Data Source=x";
  EXPECT_EQ(AdaptarSQLOracle(top),
            QString("Select ") + " * " + " from Control_Acceso  with(nolock) " + " WHERE ROWNUM <= " + " 1 ");
  EXPECT_EQ(AdaptarSQLOracle("select top 3 * from T where A = 1"), "select  *  from T where A = 1 WHERE ROWNUM <=  3 ");
  // The bare word len, in any case, is translated to LENGTH; a longer name that merely starts with
  // it is not.
  EXPECT_EQ(AdaptarSQLOracle("LeN"), "LENGTH");
  EXPECT_EQ(AdaptarSQLOracle("LENX"), "LENX");
  EXPECT_EQ(AdaptarSQLOracle("select a from b"), "select a from b");
  EXPECT_THROW(AdaptarSQLOracle("select top 3 a from b"), plat::VbError);
}

// Every password is replaced by the same four asterisks, so not even its length remains. Which
// argument counts depends on the statement: the second of sp_addlogin or the one named @passwd,
// the first two of sp_password, and the literals after PASSWORD = and OLD_PASSWORD = in the login
// statements.
TEST(Builders, PasswordsAreMasked) {
  struct Caso {
    const char* entrada;
    const char* salida;
  };
  // A doubled quote or a semicolon inside a literal does not end it, so no tail of the password
  // may be left over. NULL is kept because it reveals nothing, and the word password as plain data
  // in an INSERT triggers no masking.
  const Caso casos[] = {
      {"EXEC sp_addlogin 'emp1', 'S3cr''et', 'emp1'", "EXEC sp_addlogin 'emp1', '****', 'emp1'"},
      {"exec master..sp_addlogin @loginame = N'a', @passwd = N'x'",
       "exec master..sp_addlogin @loginame = N'a', @passwd = '****'"},
      {"EXEC sp_password 'old', 'new', 'emp1'", "EXEC sp_password '****', '****', 'emp1'"},
      {"EXEC sp_password NULL, 'new', 'emp1'", "EXEC sp_password NULL, '****', 'emp1'"},
      {"CREATE LOGIN [a] WITH PASSWORD = N'p;w', CHECK_POLICY = OFF",
       "CREATE LOGIN [a] WITH PASSWORD = N'****', CHECK_POLICY = OFF"},
      {"ALTER LOGIN a WITH PASSWORD='n' OLD_PASSWORD='o'", "ALTER LOGIN a WITH PASSWORD='****' OLD_PASSWORD='****'"},
      {"INSERT INTO T (A) VALUES ('password')", "INSERT INTO T (A) VALUES ('password')"},
  };
  for (const auto& c : casos) EXPECT_EQ(OcultarClaves(QString::fromUtf8(c.entrada)), QString::fromUtf8(c.salida));
}

// Runs GActualizarDatoScript with a fake connection, a fixed clock and scripted prompts. A test
// that expects a message queues its answer first.
class BatchRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    // This name must turn up in the Usuario column of the AUX_ERR row.
    serv.usuarioSistema = [] { return QStringLiteral("ANA"); };
  }
  ConexionInstalada cn;
  testsession::ServiciosPrueba serv;
  ManualClock reloj{QDateTime(QDate(2024, 3, 15), QTime(10, 15, 42))};
  plat::ScopedClock guardaReloj{reloj};
  plat::ScopedScriptedPrompter prompts;
};

TEST_F(BatchRunner, BlankListSendsNothing) {
  // With nothing to send, only hubo is written. It starts as true to show that it is reset, while
  // 77 and "antes" show that the other outputs keep the caller's values.
  QStringList lista{QString(), "   "};
  bool hubo = true;
  int nativo = 77;
  QString enviada = "antes", detalle = "antes";
  GActualizarDatoScript(lista, hubo, nativo, false, false, enviada, detalle, true);
  EXPECT_FALSE(hubo);
  EXPECT_EQ(nativo, 77);
  EXPECT_EQ(enviada, "antes");
  EXPECT_TRUE(cn->ejecutadas.isEmpty());
}

TEST_F(BatchRunner, CommitsAGoodBatch) {
  QStringList lista{QString(), "INSERT INTO T (A) VALUES (1)", " ", "UPDATE T SET A = 2  WHERE A = 1"};
  bool hubo = true;
  int nativo = 77;
  QString enviada, detalle;
  GActualizarDatoScript(lista, hubo, nativo, false, false, enviada, detalle, true);
  // Each statement that is not blank is followed by one carriage return, and blank entries vanish.
  // The batch goes out in a single execution and the commit in a second one, sent only after the
  // first brought no errors.
  const QString lote = "BEGIN TRANSACTION \r\r\rINSERT INTO T (A) VALUES (1)\rUPDATE T SET A = 2  WHERE A = 1\r";
  EXPECT_EQ(cn->ejecutadas, QStringList({lote, "COMMIT TRANSACTION"}));
  EXPECT_EQ(enviada, lote);
  EXPECT_FALSE(hubo);
  EXPECT_EQ(nativo, 0);
  EXPECT_TRUE(cn->filas.isEmpty());
  EXPECT_TRUE(prompts->asked().empty());
}

// A commit the server refuses (the connection dropped, a statement of the
// list ended the transaction) saved nothing: the caller must hear of it.
TEST_F(BatchRunner, RefusedCommitIsAFailure) {
  // The batch itself succeeds and only the commit is refused, so the failure has to be noticed
  // from the second execution.
  cn->regla = [](const QString& s) {
    return s == "COMMIT TRANSACTION"
               ? QList{err(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.")}
               : QList<ErrorProveedor>{};
  };
  prompts->queueAnswer(plat::vbOK);
  QStringList lista{"INSERT INTO T (A) VALUES (1)"};
  bool hubo = false;
  int nativo = 0;
  QString enviada, detalle;
  // Tolerating duplicates does not hide a failed commit.
  GActualizarDatoScript(lista, hubo, nativo, true, true, enviada, detalle, true);
  // Each reported error takes the form number, " : ", text and line break. The same text goes to
  // the caller and to the operator.
  const QString mensaje = "3902 : The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.\r\n";
  EXPECT_TRUE(hubo);
  EXPECT_EQ(nativo, 3902);
  EXPECT_EQ(detalle, mensaje);
  ASSERT_EQ(cn->filas.size(), 1);
  EXPECT_EQ(FakeConexion::columna(cn->filas[0], "Error").toInt(), 3902);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, mensaje);
  EXPECT_TRUE(cn->errores().isEmpty());
}

TEST_F(BatchRunner, ToleratedDuplicateRollsBackQuietly) {
  // The server sends two errors for one failure. The first one gives the native number and decides
  // whether the failure is tolerated; 3621 merely follows it.
  cn->regla = [](const QString& s) {
    return s.startsWith("BEGIN")
               ? QList{err(2627, "Violation of PRIMARY KEY constraint"), err(3621, "The statement has been terminated.")}
               : QList<ErrorProveedor>{};
  };
  QStringList lista{"INSERT INTO T (A) VALUES (1)"};
  bool hubo = false;
  int nativo = 0;
  QString enviada, detalle;
  GActualizarDatoScript(lista, hubo, nativo, true, false, enviada, detalle, true);
  EXPECT_TRUE(hubo);
  EXPECT_EQ(nativo, 2627);
  // For a tolerated error the detail is the first error's text alone, without number or line
  // break, and the recorded description is 250 blanks. The row is still written with the number
  // 2627.
  EXPECT_EQ(detalle, "Violation of PRIMARY KEY constraint");
  ASSERT_EQ(cn->ejecutadas.size(), 2);
  EXPECT_EQ(cn->ejecutadas[1], "ROLLBACK TRANSACTION");
  ASSERT_EQ(cn->filas.size(), 1);
  EXPECT_EQ(FakeConexion::columna(cn->filas[0], "Descripcion").toString(), QString(250, ' '));
  EXPECT_EQ(FakeConexion::columna(cn->filas[0], "Error").toInt(), 2627);
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(BatchRunner, FailedBatchIsRecordedAndShownWithEveryError) {
  cn->regla = [](const QString& s) {
    return s.startsWith("BEGIN")
               ? QList{err(547, "conflicted with the FOREIGN KEY"), err(3621, "terminated"), err(50000, "last one")}
               : QList<ErrorProveedor>{};
  };
  prompts->queueAnswer(plat::vbOK);
  // The first statement carries a password, so this failure also shows that it is masked in the
  // recorded row but not in the text handed back to the caller.
  QStringList lista{"EXEC sp_addlogin 'emp1', 'clave', 'emp1'", "INSERT INTO T (A) VALUES (1)"};
  bool hubo = false;
  int nativo = 0;
  QString enviada, detalle;
  // The reference error is tolerated only when asked.
  GActualizarDatoScript(lista, hubo, nativo, true, false, enviada, detalle, true);
  // All three errors are listed in the order received, while nativo takes only the first, 547. The
  // tolerated duplicate does not cover that number, so the operator is told.
  const QString mensaje = "547 : conflicted with the FOREIGN KEY\r\n3621 : terminated\r\n50000 : last one\r\n";
  EXPECT_TRUE(hubo);
  EXPECT_EQ(nativo, 547);
  EXPECT_EQ(detalle, mensaje);
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].text, mensaje);
  EXPECT_EQ(prompts->asked()[0].title, "Aviso al Operador!");
  EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical | plat::vbOKOnly);
  ASSERT_EQ(cn->filas.size(), 1);
  const auto& f = cn->filas[0];
  EXPECT_EQ(f.consulta, "select  top 1 * from AUX_ERR  with(nolock) ");
  EXPECT_EQ(FakeConexion::columna(f, "Proceso").toString(), plat::NombrePrograma());
  EXPECT_EQ(FakeConexion::columna(f, "fecha").toString(), "15/03/24 10:15");
  // The description is padded with blanks on the right up to 250 characters.
  EXPECT_EQ(FakeConexion::columna(f, "Descripcion").toString(), mensaje.leftJustified(250, ' '));
  EXPECT_EQ(FakeConexion::columna(f, "sql").toString(),
            "BEGIN TRANSACTION \r\r\rEXEC sp_addlogin 'emp1', '****', 'emp1'\rINSERT INTO T (A) VALUES (1)\r");
  EXPECT_EQ(FakeConexion::columna(f, "Usuario").toString(), "ANA");
  EXPECT_FALSE(FakeConexion::columna(f, "PC").toString().isEmpty());
  // The caller's statement stays as it was sent.
  EXPECT_TRUE(enviada.contains("'clave'"));
}

TEST_F(BatchRunner, NoMessageWhenNotAsked) {
  cn->regla = [](const QString& s) {
    return s.startsWith("BEGIN") ? QList{err(8152, "String or binary data would be truncated.")} : QList<ErrorProveedor>{};
  };
  cn->filasFallan = true;  // no AUX_ERR table: the row is skipped silently
  QStringList lista{"INSERT INTO T (A) VALUES ('xxxxxxxx')"};
  bool hubo = false;
  int nativo = 0;
  QString enviada, detalle;
  // The last argument is false, so the operator is not asked even though the error is not
  // tolerated. The rollback and the output arguments do not depend on it.
  GActualizarDatoScript(lista, hubo, nativo, false, false, enviada, detalle, false);
  EXPECT_TRUE(hubo);
  EXPECT_EQ(nativo, 8152);
  EXPECT_EQ(cn->ejecutadas.last(), "ROLLBACK TRANSACTION");
  EXPECT_TRUE(prompts->asked().empty());
}

// An empty process name is filled in for the caller, while one already set is left as it is. The
// Proceso column takes the program's name in both cases, as the second row shows.
TEST_F(BatchRunner, GrabaAuxErrFillsTheProcessName) {
  QString proceso;
  GrabaAuxErr("x", proceso, 1, "d");
  EXPECT_EQ(proceso, plat::NombrePrograma());
  QString otro = "OTRO";
  GrabaAuxErr("x", otro, 1, "d");
  EXPECT_EQ(otro, "OTRO");
  ASSERT_EQ(cn->filas.size(), 2);
  EXPECT_EQ(FakeConexion::columna(cn->filas[1], "Proceso").toString(), plat::NombrePrograma());
}
