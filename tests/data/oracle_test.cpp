/*
 * Checks the translation of SQL Server statements into Oracle syntax and the execution of whole
 * scripts, without any database. TraduceOracle maps one text to another, so its tests compare
 * exact strings, spaces included. EjecutaScriptOracle cuts a script into statements and passes
 * them to the callbacks of an EjecutorOracle, removing from the caller's string what has been
 * dealt with. Registro supplies those callbacks and notes the calls in order, so a test can
 * compare both what ran and what is left in the script.
 */
#include "data/oracle.h"
#include "data/vbtexto.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace data;

// A lone function name is translated whatever its case, and a word that is not one comes back
// unchanged.
TEST(Oracle, PalabraSola) {
  EXPECT_EQ(TraduceOracle("len"), "LENGTH");
  EXPECT_EQ(TraduceOracle("LEN"), "LENGTH");
  EXPECT_EQ(TraduceOracle("codigo"), "codigo");
  EXPECT_EQ(TraduceOracle(""), "");
}

TEST(Oracle, Traducciones) {
  struct Caso {
    const char* sql;
    const char* esperada;
  };
  // TOP n becomes a ROWNUM condition: a new WHERE when the statement has none, otherwise an AND
  // placed before ORDER BY or GROUP BY. Date literals are read day first and padded, so '5/1/2024'
  // gives TO_DATE('05/01/2024','DD/MM/YYYY').
  const Caso casos[] = {
      {"SELECT TOP 10 a FROM t", "SELECT  a FROM t  WHERE ROWNUM <= 10  "},
      {"SELECT TOP 10 a FROM t WHERE x=1 ORDER BY a", "SELECT  a FROM t WHERE x=1    AND ROWNUM <= 10  ORDER BY a"},
      {"SELECT TOP 5 a, COUNT(*) FROM t WHERE x=1 GROUP BY a",
       "SELECT  a, COUNT(*) FROM t WHERE x=1    AND ROWNUM <= 5  GROUP BY a "},
      // A limit written with a parenthesis right after the keyword is not
      // a limit; "top" inside a column name cuts there.
      {"SELECT TOP(5) a FROM t", "SELECT TOP(5) a FROM t"},
      {"SELECT stopped, x FROM t WHERE top 1", "SELECT s x FROM t WHERE top 1  AND ROWNUM <= ped,  "},
      {"SELECT [Mi Tabla].a FROM [Mi Tabla]", "SELECT \"Mi Tabla\".a FROM \"Mi Tabla\""},
      {"SELECT a FROM t WHERE f = '05/01/2024' OR g = '5/1/2024' OR h='05/01/2024' OR n = 'hola'",
       "SELECT a FROM t WHERE f = TO_DATE('05/01/2024','DD/MM/YYYY') OR g = TO_DATE('05/01/2024','DD/MM/YYYY') "
       "OR h=TO_DATE('05/01/2024','DD/MM/YYYY') OR n = 'hola'"},
      {"SELECT a = '' FROM t WHERE b = '' AND c=''", "SELECT a = '' FROM t WHERE b  IS NULL  AND c IS NULL "},
      {"SELECT CONVERT(NVARCHAR,fecha,103) FROM t", "SELECT TO_CHAR(fecha,'DD/MM/YYYY') FROM t"},
      {"SELECT CONVERT(NVARCHAR,GETDATE(),103) FROM t", "SELECT TO_CHAR(GETDATE(),103) FROM t"},
      {"SELECT Charindex('a', b), CONVERT(INT,c) FROM t", "SELECT InStr('a', b), TO_NUMBER(c) FROM t"},
      {"SELECT SUBSTRING(a,1,2), ISNULL(b,0), x LEN  (c) FROM t", "SELECT SUBSTR(a,1,2), NVL(b,0), x LENGTH(c) FROM t"},
  };
  for (const auto& c : casos) EXPECT_EQ(TraduceOracle(QString::fromUtf8(c.sql)), QString::fromUtf8(c.esperada)) << c.sql;
}

TEST(Oracle, TextosQueNoSePuedenTraducir) {
  // Nothing follows the limit, so there is no statement left to restrict; the next case has a
  // quote that is never closed. Both are reported by exception instead of returning
  // half-translated text.
  EXPECT_THROW(TraduceOracle("SELECT TOP 10"), ErrorArgumento);
  EXPECT_THROW(TraduceOracle("SELECT a FROM t WHERE b = 'abierta"), ErrorArgumento);
}

namespace {

// The callbacks capture this, so the object has to outlive the executor it hands out.
struct Registro {
  QStringList hechos;
  // Calls are counted from 1, so the default of -1 never matches.
  int fallaEn = -1;  // number of the execute call that fails
  int llamadas = 0;
  EjecutorOracle ejecutor() {
    EjecutorOracle e;
    e.iniciaTransaccion = [this] { hechos << "BEGIN"; };
    e.confirmaTransaccion = [this] { hechos << "COMMIT"; };
    e.deshaceTransaccion = [this] { hechos << "ROLLBACK"; };
    e.ejecuta = [this](const QString& s) -> long {
      // The failing call is counted but not noted in hechos, which therefore lists just what took
      // effect.
      if (++llamadas == fallaEn) throw ErrorArgumento{"ORA-00942"};
      hechos << s;
      return 2;
    };
    e.traduce = [](const QString& s) { return TraduceOracle(s); };
    return e;
  }
};

}  // namespace

TEST(OracleScript, TransaccionYUnInsert) {
  Registro r;
  QString script = "BEGIN TRANSACTION\r\nINSERT INTO t VALUES (1)\r\nCOMMIT TRANSACTION";
  long n = 0;
  EjecutaScriptOracle(script, n, r.ejecutor());
  EXPECT_EQ(r.hechos, QStringList({"BEGIN", "INSERT INTO t VALUES (1)", "COMMIT"}));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(script.isEmpty());
}

TEST(OracleScript, NocountGuardasYTextoSinClave) {
  Registro r;
  long n = 0;
  QString script = "SET NOCOUNT ON\r\nUPDATE t SET a=1\r\nGO\r\nIF NOT EXISTS (SELECT 1 FROM x) CREATE TABLE x (a int)";
  EjecutaScriptOracle(script, n, r.ejecutor());
  // The guard is dropped, so the creation runs unconditionally.
  EXPECT_EQ(r.hechos, QStringList({"UPDATE t SET a=1", "CREATE TABLE x (a int)"}));

  Registro r2;
  QString sel = "SELECT *\r\nFROM t";
  EjecutaScriptOracle(sel, n, r2.ejecutor());
  // No statement keyword was recognised, so nothing runs. The text stays in the string with its
  // line break turned into a space, for the caller to use.
  EXPECT_TRUE(r2.hechos.isEmpty());
  EXPECT_EQ(sel, "SELECT * FROM t");
}

TEST(OracleScript, UnFalloDejaLoQueFaltaYLaTransaccionAbierta) {
  Registro r;
  // BEGIN goes through its own callback and is not counted, so the second execute call is the
  // insert into b.
  r.fallaEn = 2;
  long n = 0;
  QString script = "BEGIN TRANS INSERT INTO a VALUES (1) INSERT INTO b VALUES (2) INSERT INTO c VALUES (3) COMMIT";
  EXPECT_THROW(EjecutaScriptOracle(script, n, r.ejecutor()), ErrorArgumento);
  EXPECT_EQ(r.hechos, QStringList({"BEGIN", "INSERT INTO a VALUES (1)"}));
  EXPECT_EQ(n, 2);
  // The failed statement stays at the front, so what is left begins exactly where execution
  // stopped. No ROLLBACK was noted either: closing the transaction is up to the caller.
  EXPECT_EQ(script, "INSERT INTO b VALUES (2) INSERT INTO c VALUES (3) COMMIT");
}

TEST(OracleScript, ClaveDentroDeUnaSentenciaAbreOtra) {
  const QString s = "CREATE TABLE t (a int REFERENCES p ON DELETE CASCADE)";
  const auto tramo = PrimeraSentenciaOracle(s);
  ASSERT_TRUE(tramo);
  EXPECT_EQ(tramo->inicio, 0);
  // siguiente is 38, the position of DELETE, where the next statement is taken to begin.
  EXPECT_EQ(s.mid(tramo->inicio, tramo->siguiente - tramo->inicio), "CREATE TABLE t (a int REFERENCES p ON ");
}
