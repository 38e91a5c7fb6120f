// Connection strings: reading the ADO forms, choosing the back end, and the
// ODBC strings built from them (hostile values included).

#include "support/entorno.h"
#include <gtest/gtest.h>

#include <QByteArray>

#include "ado/ado.h"

namespace {

using testsupport::ScopedEnv;

// Follows a connection string through its stages: parseConnectionString splits it into parts,
// sqlServerOdbcString and chooseBackend turn those parts into a back end and an ODBC string, and
// maskPassword hides the password in text meant for reports. No database is opened; the results
// are compared as text. The choice of back end depends on environment variables as well as on the
// provider, so the tests that call chooseBackend set or clear them through ScopedEnv for the
// length of a scope. A quoted value must stay one value all the way, whatever semicolons, quotes
// or braces it holds.
TEST(ConnectionString, ReadsTheFormsTheProgramBuilds) {
  // The keywords differ in case and spacing, as in "PROVIDER", "UId" and "Database =", and must
  // still fill the right fields.
  const auto p = ado::parseConnectionString(
      QStringLiteral("PROVIDER=SQLOLEDB;Server=PC1\\MARVIK;Database =ERP1;UId=erp1;Pwd=s3;cret;Connect Timeout=5;"));
  EXPECT_EQ(p.provider, "SQLOLEDB");
  EXPECT_EQ(p.server, "PC1\\MARVIK");
  EXPECT_EQ(p.database, "ERP1");
  EXPECT_EQ(p.user, "erp1");
  // An unquoted ';' ends the value, as OLE DB reads it.
  EXPECT_EQ(p.password, "s3");
  // The leftover piece "cret" has no equals sign and must not stop the reading of the keywords
  // after it.
  EXPECT_EQ(p.connectTimeout, 5);

  const auto o = ado::parseConnectionString(
      QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=ORCL;User Id=scott;Password=\"ti;ger\";"));
  EXPECT_EQ(o.provider, "OraOLEDB.Oracle.1");
  // "Data Source" fills the same field as "Server"; for the Jet string below that field holds a
  // file path.
  EXPECT_EQ(o.server, "ORCL");
  EXPECT_EQ(o.user, "scott");
  EXPECT_EQ(o.password, "ti;ger");

  const auto j = ado::parseConnectionString(
      QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source =C:\\d\\a.mdb;User Id=admin;Password='it''s';"));
  EXPECT_EQ(j.server, "C:\\d\\a.mdb");
  // Inside single quotes a doubled quote stands for one, so 'it''s' is read as it's.
  EXPECT_EQ(j.password, "it's");
}

TEST(ConnectionString, FreeTdsMappingQuotesEveryValue) {
  struct Case {
    const char* server;
    const char* database;
    const char* user;
    const char* password;
    const char* expected;
  };
  // Besides quoting, the rows cover the server forms: a comma or a colon splits off the port,
  // "(local)" becomes localhost, and an empty database leaves out its keyword.
  const Case cases[] = {
      {"db1", "ERP", "sa", "x", "DRIVER={FreeTDS};SERVER={db1};DATABASE={ERP};UID={sa};PWD={x};"},
      {"db1,1433", "ERP", "u", "p", "DRIVER={FreeTDS};SERVER={db1};PORT={1433};DATABASE={ERP};UID={u};PWD={p};"},
      {"10.0.0.5:14330", "ERP", "u", "p", "DRIVER={FreeTDS};SERVER={10.0.0.5};PORT={14330};DATABASE={ERP};UID={u};PWD={p};"},
      {"PC1\\MARVIK", "", "u", "p", "DRIVER={FreeTDS};SERVER={PC1\\MARVIK};UID={u};PWD={p};"},
      {"(local)", "ERP", "u", "p", "DRIVER={FreeTDS};SERVER={localhost};DATABASE={ERP};UID={u};PWD={p};"},
      // Hostile values: a ';' cannot start a keyword, '}' is doubled inside braces.
      {"db1", "ERP", "u", "a;DRIVER=evil", "DRIVER={FreeTDS};SERVER={db1};DATABASE={ERP};UID={u};PWD={a;DRIVER=evil};"},
      {"db1", "ERP", "u", "p}w;UID=sa", "DRIVER={FreeTDS};SERVER={db1};DATABASE={ERP};UID={u};PWD={p}}w;UID=sa};"},
      {"db1", "x};Trusted_Connection={yes", "u", "p",
       "DRIVER={FreeTDS};SERVER={db1};DATABASE={x}};Trusted_Connection={yes};UID={u};PWD={p};"},
      {"db1", "ERP", "o'brien}}", "{p}", "DRIVER={FreeTDS};SERVER={db1};DATABASE={ERP};UID={o'brien}}}}};PWD={{p}}};"},
  };
  for (const Case& c : cases) {
    ado::ConnectionStringParts parts;
    parts.server = QString::fromUtf8(c.server);
    parts.database = QString::fromUtf8(c.database);
    parts.user = QString::fromUtf8(c.user);
    parts.password = QString::fromUtf8(c.password);
    // For the user o'brien}} each closing brace is doubled to make four, and a fifth ends the
    // value: {o'brien}}}}}.
    EXPECT_EQ(ado::sqlServerOdbcString(parts, QStringLiteral("FreeTDS")), QString::fromUtf8(c.expected)) << c.password;
  }
  // Through a configured data source instead of a driver.
  ado::ConnectionStringParts parts;
  // Must not appear in the result: with a data source name, DSN takes the place of both DRIVER and
  // SERVER.
  parts.server = QStringLiteral("ignored");
  parts.database = QStringLiteral("ERP");
  parts.user = QStringLiteral("u");
  parts.password = QStringLiteral("p");
  EXPECT_EQ(ado::sqlServerOdbcString(parts, QString(), QStringLiteral("PROD")),
            "DSN={PROD};DATABASE={ERP};UID={u};PWD={p};");
}

TEST(ConnectionString, HostilePasswordReachesOdbcAsOneValue) {
  // A password read from an ADO string with quotes must stay one value.
  ScopedEnv driver("ZQ_SQLSERVER_ODBC_DRIVER", "FreeTDS");
  // Cleared so that a setting on the machine running the test cannot switch the result to the DSN
  // form.
  ScopedEnv dsn("ZQ_ODBC_DSN", QByteArray());
  const auto parts = ado::parseConnectionString(
      QStringLiteral("Provider=SQLOLEDB;Server=h;Database =d;UId=u;Pwd=\"x};DSN={other\";"));
  const auto choice = ado::chooseBackend(parts);
  ASSERT_EQ(choice.backend, ado::Backend::Odbc);
  EXPECT_TRUE(choice.sqlServer);
  // The parsed password is x};DSN={other. Its closing brace is doubled, so an ODBC reader stays
  // inside the value until the last brace and sees no second DSN keyword.
  EXPECT_EQ(choice.odbcConnectString, "DRIVER={FreeTDS};SERVER={h};DATABASE={d};UID={u};PWD={x}};DSN={other};");
}

TEST(ConnectionString, BackendChoiceFollowsTheSettings) {
  // All four settings are cleared first, which makes the first choices below those of an
  // unconfigured machine. Inner scopes then set one at a time.
  ScopedEnv driver("ZQ_SQLSERVER_ODBC_DRIVER", QByteArray());
  ScopedEnv dsn("ZQ_ODBC_DSN", QByteArray());
  ScopedEnv ora("ZQ_ORACLE_DSN", QByteArray());
  ScopedEnv jet("ZQ_JET_DSN", QByteArray());
  const auto sql = ado::parseConnectionString(
      QStringLiteral("PROVIDER=SQLOLEDB;Server=S;Database =D;UId=u;Pwd=p;Connect Timeout=5;"));
  // SQL Server strings have a back end even with nothing configured, unlike the Oracle and Jet
  // ones that follow.
  EXPECT_EQ(ado::chooseBackend(sql).backend, ado::Backend::Embedded);

  const auto oracle = ado::parseConnectionString(
      QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=ORCL;User Id=u;Password=p;"));
  auto c = ado::chooseBackend(oracle);
  EXPECT_EQ(c.backend, ado::Backend::Unavailable);
  // The reason must name the variable to set, since that text is what tells a user how to get a
  // connection.
  EXPECT_TRUE(c.why.contains("ZQ_ORACLE_DSN"));

  const auto access = ado::parseConnectionString(
      QStringLiteral("PROVIDER=Microsoft.Jet.OLEDB.4.0;Data Source =/d/a.mdb;User Id=u;Password=p;"));
  c = ado::chooseBackend(access);
  EXPECT_EQ(c.backend, ado::Backend::Unavailable);
  EXPECT_TRUE(c.why.contains("ZQ_JET_DSN"));

  {
    ScopedEnv ora2("ZQ_ORACLE_DSN", "ORA");
    c = ado::chooseBackend(oracle);
    EXPECT_EQ(c.backend, ado::Backend::Odbc);
    // The ADO data source moves to DBQ, because DSN is taken by the configured name. These plain
    // values go without braces.
    EXPECT_EQ(c.odbcConnectString, "DSN=ORA;DBQ=ORCL;UID=u;PWD=p;");
  }
  {
    ScopedEnv drv("ZQ_SQLSERVER_ODBC_DRIVER", "FreeTDS");
    c = ado::chooseBackend(sql);
    EXPECT_EQ(c.backend, ado::Backend::Odbc);
    EXPECT_TRUE(c.odbcConnectString.startsWith("DRIVER={FreeTDS};SERVER={S};"));
  }
  // A string naming its own ODBC driver or data source goes to ODBC as it
  // is; a value that could add a keyword is brace-quoted.
  const auto direct = ado::parseConnectionString(QStringLiteral("Driver=SQLite3;Database=/t/x.db;PWD=\"a;Driver=x\";"));
  c = ado::chooseBackend(direct);
  EXPECT_EQ(c.backend, ado::Backend::Odbc);
  // Only the password holds a semicolon, so it alone gets braces; the quotes it had in the input
  // are gone.
  EXPECT_EQ(c.odbcConnectString, "Driver=SQLite3;Database=/t/x.db;PWD={a;Driver=x};");

  EXPECT_EQ(ado::chooseBackend(ado::parseConnectionString(QStringLiteral("Provider=Foo.1;Data Source=x"))).backend,
            ado::Backend::Unavailable);
}

TEST(ConnectionString, PasswordsAreMaskedInReportedStrings) {
  EXPECT_EQ(ado::maskPassword(QStringLiteral("PROVIDER=SQLOLEDB;Server=S;UId=u;Pwd=secret;Connect Timeout=5;")),
            "PROVIDER=SQLOLEDB;Server=S;UId=u;Pwd=****;Connect Timeout=5;");
  EXPECT_EQ(ado::maskPassword(QStringLiteral("Data Source=X;Password=\"a;b\";User Id=u")),
            "Data Source=X;Password=****;User Id=u");
  // The doubled brace is part of the value, so the semicolon after it is too. Stopping there would
  // leave "q}" of the password in the report.
  EXPECT_EQ(ado::maskPassword(QStringLiteral("DSN=x;PWD={p}};q};UID=u;")), "DSN=x;PWD=****;UID=u;");
  // The keyword may have a longer name that ends in "Password". The mask is four asterisks here as
  // well, so it does not give away the length.
  EXPECT_EQ(ado::maskPassword(QStringLiteral("a=1; Jet OLEDB:Database Password=zz;")),
            "a=1; Jet OLEDB:Database Password=****;");
}

}  // namespace
