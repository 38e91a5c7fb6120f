/*
 * Pins down, character for character, the texts the data layer builds: connection strings, SQL
 * statements, names, messages and log lines. Tables of cases drive the longer tests, and a failing
 * row names itself through the text streamed after the assertion. The connection strings are also
 * read back through AtributoConexion and ado::parseConnectionString, so the builder and both
 * readers must agree on quoting. Blanks count in the expected texts, even doubled ones, so a
 * change of spacing in a builder breaks a test here.
 */
#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "platform/regional.h"
#include "platform/vb.h"
#include "support/qt_print.h"

#include "ado/ado.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace data;

// ------------------------------------------------------------ connection strings

TEST(CadenaConexion, ServidorTabla) {
  // The values of p stand in the order server, database, user, password, extended text. A dada
  // that is not blank replaces the whole built string, and p then plays no part.
  struct Caso {
    const char* nombre;
    ParametrosConexion p;
    const char* dada;  // the ConnString argument
    // A null marks a row that the loop passes over; its case is checked by the assertion after the
    // loop.
    const char* esperada;
  };
  // The server name chooses the form. Both Oracle rows come out without a connect time-out, and
  // the extended text Extra=1; is left out there, while the SQL Server form puts its extended text
  // after the time-out. In "{{SRV}" the inner opening brace is not doubled; the outer pair is the
  // quoting.
  const Caso casos[] = {
      {"sql server",
       {"SRV\\INST", "EMPRESA", "EMPRESA", "s3cr3t", ""},
       "",
       "PROVIDER=SQLOLEDB;Server=SRV\\INST;Database =EMPRESA;UId=EMPRESA;Pwd=s3cr3t;Connect Timeout=5;"},
      {"extended at the very end",
       {"SRV", "DB", "U", "P", "Application Name=ZQ;"},
       "",
       "PROVIDER=SQLOLEDB;Server=SRV;Database =DB;UId=U;Pwd=P;Connect Timeout=5;Application Name=ZQ;"},
      {"blank ConnString counts as absent",
       {"SRV", "DB", "U", "P", ""},
       "   ",
       "PROVIDER=SQLOLEDB;Server=SRV;Database =DB;UId=U;Pwd=P;Connect Timeout=5;"},
      {"given ConnString kept untrimmed", {"SRV", "DB", "U", "P", ""}, " DSN=x; ", " DSN=x; "},
      {"existing connect timeout, any case", {"SRV", "DB", "U", "P", ""}, "", nullptr},
      {"oracle mark in front",
       {"#ORA", "XE", "scott", "tiger", "Extra=1;"},
       "",
       "Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=scott;Password=tiger;"},
      {"oracle mark in the middle",
       {"ora#1", "XE", "u", "p", ""},
       "",
       "Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=u;Password=p;"},
      {"a semicolon in the password is quoted",
       {"SRV", "DB", "U", "a;Server=evil", ""},
       "",
       "PROVIDER=SQLOLEDB;Server=SRV;Database =DB;UId=U;Pwd={a;Server=evil};Connect Timeout=5;"},
      {"a leading quote is quoted",
       {"SRV", "DB", "U", "\"x", ""},
       "",
       "PROVIDER=SQLOLEDB;Server=SRV;Database =DB;UId=U;Pwd={\"x};Connect Timeout=5;"},
      // A name's edge blanks go in as they stand (the provider drops them);
      // a password's are kept by braces.
      {"edge blanks",
       {" SRV ", " DB", "U ", " p ", ""},
       "",
       "PROVIDER=SQLOLEDB;Server= SRV ;Database = DB;UId=U ;Pwd={ p };Connect Timeout=5;"},
      {"a braced name loses its edge blanks",
       {" {SRV", "DB", "U", "P", ""},
       "",
       "PROVIDER=SQLOLEDB;Server={{SRV};Database =DB;UId=U;Pwd=P;Connect Timeout=5;"},
      {"empty values", {"", "", "", "", ""}, "", "PROVIDER=SQLOLEDB;Server=;Database =;UId=;Pwd=;Connect Timeout=5;"},
  };
  for (const auto& c : casos) {
    // Without this skip, fromUtf8 would turn the null into a null QString, and comparing that with
    // a built string would fail.
    if (!c.esperada) continue;
    EXPECT_EQ(CadenaConexionApertura(QString::fromUtf8(c.dada), c.p), QString::fromUtf8(c.esperada)) << c.nombre;
  }
  // The text already names a connect time-out (through the database name
  // here): no second one is added, in any case of the keyword.
  ParametrosConexion p{"SRV", "DB;connect timeout=30", "U", "P", ""};
  // The semicolon puts the database name in braces, so the keyword sits inside a value and still
  // counts. The search therefore covers the raw text, not the parsed attributes, and the string
  // ends at Pwd=P; with no time-out of its own.
  EXPECT_EQ(CadenaConexionServidor(p), "PROVIDER=SQLOLEDB;Server=SRV;Database ={DB;connect timeout=30};UId=U;Pwd=P;");
}

// Here the password holds a separator, something that looks like another attribute, and a quote.
// It must come back as one value and leave the real server alone.
TEST(CadenaConexion, ValoresCitadosSeLeenEnterosYNoAgreganAtributos) {
  ParametrosConexion p{"SRV", "DB", "U", "a;Server=evil;x\"y", ""};
  const QString s = CadenaConexionServidor(p);
  EXPECT_EQ(AtributoConexion(s, "Pwd"), QString("a;Server=evil;x\"y"));
  // The key is asked for in lower case but written as Server, so the lookup ignores case. The
  // answer is SRV because the Server=evil inside the braces is part of the password.
  EXPECT_EQ(AtributoConexion(s, "server"), QString("SRV"));
  // The builder writes this key as "Database =", so the reader has to drop the blank before the
  // equals sign.
  EXPECT_EQ(AtributoConexion(s, "Database"), QString("DB"));
  // An absent key gives nullopt, which a caller can tell apart from an empty text.
  EXPECT_EQ(AtributoConexion(s, "Missing"), std::nullopt);
}

// Every shape of value the server accepts reads back from the string built
// for it, by both readers of connection strings: a password whole, a name
// without the blanks at its edges (the provider drops them there).
TEST(CadenaConexion, CualquierValorVuelveEnteroPorAmbosLectores) {
  // The shapes stress the quoting: braces alone, paired and doubled, quotes at the start and
  // inside, separators, equals signs, blanks or a tab at the edges, and letters outside ASCII.
  // Closing braces matter most, because one of them also ends a braced value.
  const char* const formas[] = {
      "plain",  "{brace", "{a}",           "}x",   "a}b",    "a}}b}", " lead",  "trail ", "  both  ", "\ttab", "\"q", "'q",
      "x\"y'z", "a;b",    "a;Server=evil", "=a=b", "{a;b}}", " {x} ", "ñandú€", "a b c",  "}",        "{",     "{}",  "}}",
  };
  for (const char* f : formas) {
    const QString v = QString::fromUtf8(f);
    // trimmed() removes tabs as well as blanks, so "\ttab" is expected back as "tab" when it is a
    // name, but with its tab when it is the password.
    const QString nombre = v.trimmed();
    // The same value goes into all four fields, so one pass tries it as server, database, user and
    // password.
    ParametrosConexion p{v, v, v, v, ""};
    const QString s = CadenaConexionServidor(p);
    const ado::ConnectionStringParts parts = ado::parseConnectionString(s);
    EXPECT_EQ(parts.server, nombre) << f << " in " << s.toStdString();
    EXPECT_EQ(parts.database, nombre) << f;
    EXPECT_EQ(parts.user, nombre) << f;
    EXPECT_EQ(parts.password, v) << f;
    // The time-out is written after the password, so reading 5 here also shows that the password
    // ended where it should. A value that ran on would swallow it.
    EXPECT_EQ(parts.connectTimeout, 5) << f;
    for (const char* k : {"Server", "Database", "UId"}) EXPECT_EQ(AtributoConexion(s, k), nombre) << f << k;
    EXPECT_EQ(AtributoConexion(s, "Pwd"), v) << f;
    // The Oracle form too.
    const QString o = CadenaConexionServidor({"#ORA", v, v, v, ""});
    // Server "#ORA" selects the Oracle form, where the keys are User Id and Password instead of
    // UId and Pwd. The rule for edge blanks is the same: kept in the password, dropped from the
    // name.
    EXPECT_EQ(ado::parseConnectionString(o).password, v) << f;
    EXPECT_EQ(AtributoConexion(o, "User Id"), nombre) << f;
  }
}

TEST(CadenaConexion, JetYClaveDeBase) {
  // The caller supplies the keywords for user and password, since they differ between callers:
  // User Id and Password here, UID and PWD below. An empty password still writes its key, as
  // "Password=;".
  EXPECT_EQ(CadenaConexionJet(kJetOLEDB40, "/datos/a.mdb", "User Id", "Password", "admin", "", ""),
            "PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source =/datos/a.mdb;User Id=admin;Password=;");
  // The extended text is appended as given, so it has to bring its own closing semicolon.
  EXPECT_EQ(CadenaConexionJet(kJetOLEDB35, "b.mdb", "UID", "PWD", "u", "p", "Extra=1;"),
            "PROVIDER=Microsoft.Jet.OLEDB.3.51;Data Source =b.mdb;UID=u;PWD=p;Extra=1;");
  EXPECT_EQ(ClausulaPasswordJet("k", false), "Jet OLEDB:Database Password=k;");
  // With true the clause begins with a blank, for joining to text that comes before it.
  EXPECT_EQ(ClausulaPasswordJet("k", true), " Jet OLEDB:Database Password=k;");
}

// The decision rests on the value of the provider key alone. Case and the blanks around the key,
// the equals sign and the value are ignored, and the name matches with or without the ".1" at its
// end.
TEST(CadenaConexion, OracleSoloPorProveedor) {
  EXPECT_TRUE(EsConexionOracle("Provider=OraOLEDB.Oracle.1;Data Source=XE;User Id=u;Password=p;"));
  EXPECT_TRUE(EsConexionOracle("provider = OraOLEDB.Oracle ; data source=x"));
  // A name or password that mentions oracle does not make the connection one.
  EXPECT_FALSE(
      EsConexionOracle("PROVIDER=SQLOLEDB;Server=oracle-host;Database =ORACLE_DB;UId=oracle;Pwd=oracle;Connect Timeout=5;"));
  EXPECT_FALSE(EsConexionOracle(""));
}

TEST(CadenaConexion, Reconexion) {
  // The added part starts with its own semicolon, so a string that already ends in one gets two.
  // It has no semicolon at the end, unlike the time-out written by CadenaConexionServidor.
  EXPECT_EQ(CadenaReconexion("PROVIDER=SQLOLEDB;Server=S;"), "PROVIDER=SQLOLEDB;Server=S;;Connect Timeout=5");
  // A time-out already present, in any case, returns the string unchanged, so the caller's 9 is
  // not replaced by 5.
  EXPECT_EQ(CadenaReconexion("Server=S;CONNECT TIMEOUT=9;"), "Server=S;CONNECT TIMEOUT=9;");
}

// ------------------------------------------------------------ restricted views

TEST(Sinonimos, ReglasPorUsuarioYConfidencialidad) {
  struct Caso {
    const char* sql;
    bool admin;
    // The switch for MV_ASIENTOS. When it is false, a statement that names that view is left
    // whole, including the other tables in it.
    bool conf;
    const char* esperada;
  };
  // Redirecting has to come before the markers are removed. With the marker gone first, "
  // V_TA_Cajas " would match its rule and turn into SS_V_TA_CAJAS. A replaced name takes the
  // spelling of the rule, so ma_cuentas becomes SS_MA_CUENTAS. A marker also undoes an
  // SS_MA_CUENTAS that was already in the text. The last row shows that a view's name is not
  // simply the prefix plus the table: AC_CUENTASDIARIO_CCOSTO gains an underscore.
  const Caso casos[] = {
      // After FROM and followed by a blank: redirected; last word: left alone.
      {"SELECT * FROM MA_CUENTAS WHERE 1=1", false, false, "SELECT * FROM SS_MA_CUENTAS WHERE 1=1"},
      {"SELECT * FROM MA_CUENTAS", false, false, "SELECT * FROM MA_CUENTAS"},
      {"select * from ma_cuentas where x", false, false, "select * from SS_MA_CUENTAS where x"},
      // Administrator: only the markers go.
      {"SELECT * FROM MA_CUENTAS WHERE @Admin_V_TA_Cajas.x=1", true, false, "SELECT * FROM MA_CUENTAS WHERE V_TA_Cajas.x=1"},
      // Every surrounding of rule 1, including "{".
      {"X (MA_CUENTAS a, MA_CUENTAS.b (MA_CUENTAS.c ,MA_CUENTAS.d {MA_CUENTAS.e", false, false,
       "X (SS_MA_CUENTAS a, SS_MA_CUENTAS.b (SS_MA_CUENTAS.c ,SS_MA_CUENTAS.d {SS_MA_CUENTAS.e"},
      // Owner prefix, brackets, comma after: left alone.
      {"SELECT * FROM dbo.MA_CUENTAS , [MA_CUENTAS] ", false, false, "SELECT * FROM dbo.MA_CUENTAS , [MA_CUENTAS] "},
      // MV_ASIENTOS without the switch: nothing rewritten at all.
      {"SELECT * FROM MV_ASIENTOS a JOIN MA_CUENTAS c ON 1=1", false, false,
       "SELECT * FROM MV_ASIENTOS a JOIN MA_CUENTAS c ON 1=1"},
      {"SELECT * FROM MV_ASIENTOS a JOIN MA_CUENTAS c ON 1=1", false, true,
       "SELECT * FROM SS_MV_ASIENTOS a JOIN SS_MA_CUENTAS c ON 1=1"},
      {"SELECT * FROM MV_ASIENTOS a JOIN MA_CUENTAS c ON 1=1", true, true,
       "SELECT * FROM MV_ASIENTOS a JOIN MA_CUENTAS c ON 1=1"},
      // The marker keeps the base table everywhere for MA_CUENTAS, others
      // still redirected.
      {"SELECT * FROM MA_CUENTAS m JOIN V_TA_DEPOSITO d ON 1=1 WHERE @admin_x", false, false,
       "SELECT * FROM MA_CUENTAS m JOIN SS_V_TA_DEPOSITO d ON 1=1 WHERE x"},
      {"SELECT * FROM SS_MA_CUENTAS m, @Admin_MA_CUENTAS.x ", false, false, "SELECT * FROM MA_CUENTAS m, MA_CUENTAS.x "},
      {"SELECT * FROM @Admin_V_TA_Cajas WHERE 1=1", false, false, "SELECT * FROM V_TA_Cajas WHERE 1=1"},
      // Every other rule.
      {" v_ta_deposito  V_TA_FAMILIAS  V_TA_CAJAS  AC_CUENTASDIARIO  AC_CUENTASDIARIO_CCOSTO ", false, false,
       " SS_V_TA_DEPOSITO  SS_V_TA_FAMILIAS  SS_V_TA_CAJAS  SS_AC_CUENTASDIARIO  SS_AC_CUENTAS_DIARIO_CCOSTO "},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(SS_TSinonimos(QString::fromUtf8(c.sql), c.admin, c.conf), QString::fromUtf8(c.esperada))
        << c.sql << " admin=" << c.admin << " conf=" << c.conf;
  }
}

// Covers the gate in front of the redirection. PreparaSentenciaEjecucion looks at the whole
// statement first, and a text that passes the gate then follows the rules tested above. The
// confidentiality switch stays false throughout.
TEST(Sinonimos, LoQueLlegaAlServidorEnEjecucion) {
  struct Caso {
    const char* sql;
    bool admin;
    const char* esperada;
  };
  // In the first row MA_CUENTAS stands between blanks and would match the redirection rule, yet
  // the update reaches the base table because the statement neither creates nor drops anything.
  const Caso casos[] = {
      // Neither CREATE and DROP: never rewritten, markers removed.
      {"UPDATE MA_CUENTAS SET a=1 WHERE x=1", false, "UPDATE MA_CUENTAS SET a=1 WHERE x=1"},
      {"SELECT * FROM @Admin_V_TA_Cajas WHERE 1", false, "SELECT * FROM V_TA_Cajas WHERE 1"},
      // Creates and drops, deletes nothing: restricted views for a
      // non-administrator only.
      {"DROP TABLE #T CREATE TABLE #T (a int) INSERT INTO #T SELECT a FROM MA_CUENTAS WHERE 1=1", false,
       "DROP TABLE #T CREATE TABLE #T (a int) INSERT INTO #T SELECT a FROM SS_MA_CUENTAS WHERE 1=1"},
      {"DROP TABLE #T CREATE TABLE #T (a int) INSERT INTO #T SELECT a FROM MA_CUENTAS WHERE 1=1", true,
       "DROP TABLE #T CREATE TABLE #T (a int) INSERT INTO #T SELECT a FROM MA_CUENTAS WHERE 1=1"},
      // ... unless it also deletes, or carries a marker anywhere.
      {"DROP TABLE #T CREATE TABLE #T (a int) DELETE FROM MA_CUENTAS WHERE 1=1", false,
       "DROP TABLE #T CREATE TABLE #T (a int) DELETE FROM MA_CUENTAS WHERE 1=1"},
      {"DROP TABLE #T CREATE TABLE #T (a int) SELECT * FROM MA_CUENTAS JOIN @ADMIN_V_TA_CAJAS x ", false,
       "DROP TABLE #T CREATE TABLE #T (a int) SELECT * FROM MA_CUENTAS JOIN V_TA_CAJAS x "},
  };
  for (const auto& c : casos)
    EXPECT_EQ(PreparaSentenciaEjecucion(QString::fromUtf8(c.sql), c.admin, false), QString::fromUtf8(c.esperada)) << c.sql;
}

// The function works on its argument in place and also returns the result, so the test checks
// both.
TEST(Sinonimos, DescartaSentenciaSQLServer) {
  struct Caso {
    const char* sql;
    bool vacia;
  };
  // IF NOT EXISTS and set nocount empty the statement, the latter even in lower case. IF EXISTS
  // differs by one word and is kept.
  const Caso casos[] = {{"IF NOT EXISTS (SELECT 1) CREATE TABLE T (a int)", true},
                        {"set nocount on", true},
                        {"IF EXISTS (SELECT 1) DROP TABLE T", false},
                        {"INSERT INTO T VALUES (1)", false}};
  for (const auto& c : casos) {
    QString s = QString::fromUtf8(c.sql);
    // This call has to run before the next assertion, which looks at what it left in s.
    EXPECT_EQ(DescartaSentenciaSQLServer(s).isEmpty(), c.vacia) << c.sql;
    EXPECT_EQ(s.isEmpty(), c.vacia);
  }
}

// ------------------------------------------------------------ lookup statements

TEST(Busquedas, TextosDeMaximoMinimoYUltimo) {
  // nullopt means that no condition was given, so no WHERE is written. An empty QString is a
  // different input, as the third assertion shows.
  EXPECT_EQ(SentenciaBuscaMaximo("T", "C", std::nullopt), "SELECT MAX(C) AS MAYOR FROM T");
  EXPECT_EQ(SentenciaBuscaMaximo("T", "C", QString("  a=1 ")), "SELECT MAX(C) AS MAYOR FROM T WHERE a=1");
  // Given but empty: a WHERE without a condition (the server refuses it).
  EXPECT_EQ(SentenciaBuscaMaximo("T", "C", QString()), "SELECT MAX(C) AS MAYOR FROM T WHERE ");
  // The lock hint carries a blank on both sides, and " WHERE " adds another, which explains the
  // two blanks before WHERE in the next expectation.
  EXPECT_EQ(SentenciaBuscaMinimo("T", "C", std::nullopt), "SELECT MIN(C) AS MENOR FROM T  with(nolock) ");
  EXPECT_EQ(SentenciaBuscaMinimo("T", "C", QString("a=1")), "SELECT MIN(C) AS MENOR FROM T  with(nolock)  WHERE a=1");
  // This one takes a plain string, so blank text plays the part of nullopt. Any other condition
  // goes in untrimmed, unlike in SentenciaBuscaMaximo: " a=1 " keeps both its blanks.
  EXPECT_EQ(SentenciaBuscaUltimoCodigo("T", "C", "  "), "SELECT MAX(C) AS MAYOR FROM T");
  EXPECT_EQ(SentenciaBuscaUltimoCodigo("T", "C", " a=1 "), "SELECT MAX(C) AS MAYOR FROM T WHERE  a=1 ");
  // Without a condition the clause stands alone after its leading blank; with one, it is joined by
  // " and ".
  EXPECT_EQ(CondicionSinCeros(std::nullopt), " substring(ltrim(idarticulo),1,1)<>'0'");
  EXPECT_EQ(CondicionSinCeros(QString("a=1")), "a=1 and substring(ltrim(idarticulo),1,1)<>'0'");
}

TEST(Busquedas, TextosDeExistenciaYDatos) {
  struct Caso {
    int cual;  // 0 ExisteEnTabla, 1 ExisteEnTablaST, 2 DatosTabla trim, 3 DatosTabla no trim
    // The type may be a number, the same number as text, or a quote mark, which selects the text
    // form just as 8 does.
    QVariant tipo;
    const char* valor;
    // For the two existence statements a condition replaces the comparison on C, and the value is
    // then not used. For DatosTabla it is added to the comparison with AND.
    const char* condicion;
    const char* esperada;
  };
  // Type 8 doubles the quotes inside the value: " O'Brien " becomes 'O''Brien' when trimmed, and "
  // k'" becomes ' k''' when not. Numeric types write what Val reads, so " 00012abc" gives 12 and
  // "1.50" gives 1.5. For type 7 the existence statement expects the quotes to come with the
  // value, while DatosTabla trims the value and puts # around it.
  const Caso casos[] = {
      {0, 8, " O'Brien ", "", "SELECT TOP 1  * FROM T with(nolock)  WHERE LTRIM(RTRIM(C)) ='O''Brien'"},
      {0, QString("8"), "x", "", "SELECT TOP 1  * FROM T with(nolock)  WHERE LTRIM(RTRIM(C)) ='x'"},
      {0, 7, " '01/02/2024' ", "", "SELECT TOP 1 * FROM T with(nolock)  WHERE C = '01/02/2024' "},
      {0, 3, " 00012abc", "", "SELECT TOP 1 * FROM T with(nolock)  WHERE C = 12"},
      {0, 5, "1.50", "", "SELECT TOP 1 * FROM T with(nolock)  WHERE C = 1.5"},
      {0, 131, "N'x'", "", "SELECT TOP 1 * FROM T with(nolock)  WHERE C = N'x'"},
      {0, 8, "x", "a=1", "SELECT TOP 1 * FROM T with(nolock)  WHERE a=1"},
      {0, 8, "x", "x WHERE a=1", "SELECT TOP 1 * FROM T with(nolock)  x WHERE a=1"},
      {0, 8, "x", "WHERE a=1", "SELECT TOP 1 * FROM T with(nolock)  WHERE WHERE a=1"},
      {1, 8, " O'B ", "", "SELECT * FROM T with(nolock)   WHERE C =' O''B '"},
      {1, 4, "2", "", "SELECT * FROM T with(nolock)   WHERE C = 2"},
      {1, 8, "x", "a=1", "SELECT * FROM T with(nolock)   WHERE a=1"},
      {2, 8, " k ", "", "SELECT TOP 1 * FROM T with(nolock)  WHERE LTRIM(RTRIM(C)) ='k' "},
      {2, QString("'"), "k", " b=2 ", "SELECT TOP 1 * FROM T with(nolock)  WHERE LTRIM(RTRIM(C)) ='k'  AND  b=2 "},
      {3, 8, " k'", "", "SELECT TOP 1 * FROM T with(nolock)  WHERE C =' k''' "},
      {2, 7, " 01/02/2024 ", "", "SELECT TOP 1 * FROM T with(nolock)  WHERE C = #01/02/2024# "},
      {2, 3, "7", "b=2", "SELECT TOP 1 * FROM T with(nolock)  WHERE C = 7 AND b=2"},
  };
  for (const auto& c : casos) {
    const QString v = QString::fromUtf8(c.valor), cond = QString::fromUtf8(c.condicion);
    QString got;
    switch (c.cual) {
      case 0: got = SentenciaExisteEnTabla("T", v, "C", c.tipo, cond); break;
      case 1: got = SentenciaExisteEnTablaST("T", v, "C", c.tipo, cond); break;
      case 2: got = SentenciaDatosTabla("T", v, "C", c.tipo, cond, true); break;
      default: got = SentenciaDatosTabla("T", v, "C", c.tipo, cond, false); break;
    }
    EXPECT_EQ(got, QString::fromUtf8(c.esperada)) << c.cual << " " << c.valor;
  }
}

TEST(Busquedas, ValoresQueNoSonUnLiteralSeRechazan) {
  // Types 7 and "other" take a complete literal from the caller; anything
  // that would add SQL of its own is refused.
  EXPECT_THROW(SentenciaExisteEnTabla("T", "1 OR 1=1", "C", 7, ""), ErrorArgumento);
  EXPECT_THROW(SentenciaExisteEnTabla("T", "'a' OR 'b'='b'", "C", 200, ""), ErrorArgumento);
  EXPECT_THROW(SentenciaExisteEnTablaST("T", "x; DROP TABLE T", "C", 72, ""), ErrorArgumento);
  // DatosTabla adds its own # marks, so a # inside the value would close the literal early and
  // leave the rest as SQL.
  EXPECT_THROW(SentenciaDatosTabla("T", "1# OR 1=1 OR #1", "C", 7, "", true), ErrorArgumento);
  EXPECT_THROW(SentenciaDatosTabla("T", "1 OR 1=1", "C", 11, "", true), ErrorArgumento);
  // A doubled quote stays inside the literal, so this is still a single value. The same goes for
  // the word NULL and for a signed number with an exponent.
  EXPECT_NO_THROW(SentenciaExisteEnTabla("T", "'it''s'", "C", 200, ""));
  EXPECT_NO_THROW(SentenciaExisteEnTabla("T", "NULL", "C", 200, ""));
  EXPECT_NO_THROW(SentenciaExisteEnTabla("T", "-1.5e3", "C", 6, ""));
}

// ------------------------------------------------------------ numbers and types

// The data layer reads numbers with the language's Val and writes them into
// SQL text as below.
TEST(Numeros, ValLeeElNumeroInicial) {
  struct Caso {
    const char* t;
    double v;
  };
  // Blanks, tabs and line breaks are skipped even between digits, so "1 2 3" reads as 123. Reading
  // stops at the first character that does not fit: "1.2.3" gives 1.2 and "1,5" gives 1, because
  // the comma is no decimal mark here. D works as an exponent like E, and an exponent without
  // digits is ignored. &H1F is 1*16+15 = 31 and &o17 is 1*8+7 = 15.
  const Caso casos[] = {{"", 0},        {"abc", 0},    {"  12abc", 12}, {"1 2 3", 123}, {"-1.5", -1.5}, {"1.2.3", 1.2},
                        {"\t3\n4", 34}, {"1e3", 1000}, {"2D2", 200},    {"1e", 1},      {"&H1F", 31},   {"&o17", 15},
                        {".5", 0.5},    {"+7", 7},     {"0012", 12},    {"1,5", 1}};
  for (const auto& c : casos) EXPECT_DOUBLE_EQ(plat::vb::val(QString::fromUtf8(c.t)), c.v) << c.t;
}

TEST(Numeros, NumeroEnTextoSQL) {
  EXPECT_EQ(plat::regional::numberToSqlText(0), "0");
  EXPECT_EQ(plat::regional::numberToSqlText(1234.5), "1234.5");
  EXPECT_EQ(plat::regional::numberToSqlText(-12), "-12");
  EXPECT_EQ(plat::regional::numberToSqlText(1e20), "1E+20");
  // In binary the sum is 0.30000000000000004. The text is cut to fewer digits than the double
  // holds, which hides the rounding error.
  EXPECT_EQ(plat::regional::numberToSqlText(0.1 + 0.2), "0.3");
}

// These groups are wider than the ones the lookup statements use. 131 counts as numeric here, yet
// SentenciaExisteEnTabla accepts N'x' for it as a ready literal.
TEST(Tipos, Clasificadores) {
  for (int c : {7, 64, 133, 134, 135, 137}) EXPECT_TRUE(adodate(c)) << c;
  for (int c : {8, 129, 130, 200, 201, 202, 203}) EXPECT_TRUE(ADOText(c)) << c;
  for (int c : {2, 3, 4, 5, 14, 16, 17, 18, 19, 20, 21, 131}) EXPECT_TRUE(ADONumeric(c)) << c;
  EXPECT_TRUE(ADOCurrency(6));
  EXPECT_TRUE(ADOBoolean(11));
  EXPECT_TRUE(ADONumeric(QString("3")));
  // These codes belong to no group, so a caller that tests the groups in turn needs a final branch
  // for them.
  for (int c : {72, 139}) {
    EXPECT_FALSE(adodate(c) || ADOText(c) || ADONumeric(c) || ADOCurrency(c) || ADOBoolean(c)) << c;
  }
  EXPECT_EQ(ADOComilla(135), "'");
  EXPECT_EQ(ADOComilla(200), "'");
  EXPECT_EQ(ADOComilla(3), "");
  // An unset variant is not an error; it simply belongs to no text type.
  EXPECT_FALSE(ADOText(QVariant()));
}

// ------------------------------------------------------------ name helpers

TEST(Nombres, Ayudantes) {
  // With three parts the first is cut off in the caller's own string, and the rest is returned
  // too. With two parts the index picks the owner (0) or the table (1), and b keeps both parts
  // between the calls.
  QString a = "db.dbo.t";
  EXPECT_EQ(stSTF(a, 0), "dbo.t");
  EXPECT_EQ(a, "dbo.t");
  QString b = "dbo.t";
  EXPECT_EQ(stSTF(b, 0), "dbo");
  EXPECT_EQ(stSTF(b, 1), "t");
  QString c = "t";
  // A name without a dot is returned whole for the table index.
  EXPECT_EQ(stSTF(c, 1), "t");
  // Brackets are added for the blank in the name, and a name that already has them does not get a
  // second pair.
  EXPECT_EQ(AddBrackets("Order Lines"), "[Order Lines]");
  EXPECT_EQ(AddBrackets("[Order Lines]"), "[Order Lines]");
  EXPECT_EQ(AddBrackets("Orders"), "Orders");
  EXPECT_EQ(StripConnect("T ->conn"), "T");
  // The cut falls one character before the arrow, where a blank is expected: "T ->conn" gives "T".
  // An arrow at the very start leaves no room for that cut and throws.
  EXPECT_EQ(StripConnect("ab->c"), "a");
  EXPECT_EQ(StripConnect("abc"), "abc");
  EXPECT_THROW(StripConnect("->c"), ErrorArgumento);
  EXPECT_EQ(StripBrackets("[Order Lines]"), "Order Lines");
  // A leading bracket is enough for both the first and the last character to be dropped. A lone
  // "[" is too short for that and throws.
  EXPECT_EQ(StripBrackets("[abc"), "ab");
  EXPECT_THROW(StripBrackets("["), ErrorArgumento);
  QString d = "dbo.t";
  // The owner is removed from the caller's string as well as from the result.
  EXPECT_EQ(StripOwner(d), "t");
  EXPECT_EQ(d, "t");
  // The cut is at the last backslash, which goes too. A path without one has no folder part and
  // gives empty text.
  EXPECT_EQ(StripFileName("C:\\a\\b.txt"), "C:\\a");
  EXPECT_EQ(StripFileName("C:\\a\\"), "C:\\a");
  EXPECT_EQ(StripFileName("\\x"), "");
  EXPECT_EQ(StripFileName("b.txt"), "");
  // A path of 40002 characters gives empty text even though it contains a backslash.
  EXPECT_EQ(StripFileName(QString(40000, 'a') + "\\b"), "");
}

// ------------------------------------------------------------ messages and log

TEST(Mensajes, LineaDelLogDeErrores) {
  // A fixed time keeps the line repeatable. 7 March also shows the order of the date, month first:
  // 03-07-2024.
  const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 2));
  // The line is put together from the results of two helpers. MensajeTratamiento trims the
  // description and puts the error number in parentheses, and answer 4 becomes the word
  // Reintentar.
  EXPECT_EQ(LineaLogErrores(t, ParteRutina(QString("CierraRecordset")), MensajeTratamiento(3219, "  No se permite. "), 4),
            "03-07-2024 09:05:02 Rutina: - CierraRecordset Mensaje Ha ocurrido el Siguiente Error (3219) "
            "No se permite. Respondió : Reintentar\r\n");
  // Without a routine " Rutina: " is followed directly by " Mensaje "; an OK
  // answer logs an empty word.
  EXPECT_EQ(LineaLogErrores(t, ParteRutina(std::nullopt), "m", 1),
            "03-07-2024 09:05:02 Rutina:  Mensaje m Respondió : \r\n");
  EXPECT_EQ(TituloTratamiento("ADO", std::nullopt), "ADO Aviso al operador!!! - 5 ");
  EXPECT_EQ(TituloTratamiento("ADO", QString("VerificaCampos")), "ADO - VerificaCampos Aviso al operador!!! - 5 ");
  const char* palabras[] = {"", "", "Cancelar", "Abortar", "Reintentar", "Ignorar", "Sí", "No"};
  // The position in the table is the answer's code. Codes 0 and 1 have no word, so the log line
  // ends right after the colon and its blank.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(PalabraRespuesta(i), QString::fromUtf8(palabras[i]));
}

TEST(Mensajes, TextosDeConexion) {
  // The line ends are mixed on purpose of the format: a bare \r between the first fields, \r\r\n
  // around the process name, \r\n in the advice. The server name goes into the second piece of
  // advice and the user into the third.
  EXPECT_EQ(TextoErrorConexion("28000", ado::kErrLoginFailed, "Login failed", 18456, "ZQ_BACKUP", "SRV", "sa"),
            QString::fromUtf8(" Estado de Sql: 28000\rNumero de Error: -2147217843\rDescripcion: Login failed\r"
                              "Codigo Nativo: 18456\r\r\nNombre de Proceso: ZQ_BACKUP\r\r\n\r\n"
                              "1. Verifique el Usuario, contraseña y base de datos\r\n"
                              "2. Verifique el nombre del servidor, quizas necesite agregarle el nombre de la "
                              "instancia, por ejemplo : SRV\\MARVIK\r\n"
                              "3. Verifique si el inicio de sesion para el usuario sa existe\r\n\r\n\r\n"
                              " - Desea Intentarlo Nuevamente??? "));
  EXPECT_EQ(TextoPerdidaRed("EMP", "SRV"),
            "\r\n\r\n\r\nSe perdio la conexion con la base de datos EMP\r\n Servidor SRV\r\n\r\n"
            "Elija SI para reintentar conectarse\r\nElija NO para cerrar la aplicacion\r\n\r\n\r\n");
  EXPECT_EQ(TextoPerdidaConexion("SRV"),
            QString::fromUtf8("SE PERDIÓ LA CONEXION CON EL SERVIDOR. (SRV) \r\n\r\n¿Querés que intentemos "
                              "reconectar (Sí) \r\no cerrar la aplicación (No)?"));
}

TEST(Mensajes, SecretosOcultos) {
  // The value is found by its key and replaced up to the next semicolon, so the rest of the string
  // stays readable in a log.
  EXPECT_EQ(OcultaSecretos("fallo PROVIDER=SQLOLEDB;UId=u;Pwd=s3cr3t;Connect Timeout=5;", ""),
            "fallo PROVIDER=SQLOLEDB;UId=u;Pwd=****;Connect Timeout=5;");
  // A semicolon inside quotes does not end the value. Stopping there would leave the second half
  // of the password in view.
  EXPECT_EQ(OcultaSecretos("Password=\"a;b\";x", ""), "Password=****;x");
  // With no key to go by, the secret has to be passed in, and it is then masked wherever it occurs
  // in free text.
  EXPECT_EQ(OcultaSecretos("la clave s3cr3t no sirve", "s3cr3t"), "la clave **** no sirve");
}
