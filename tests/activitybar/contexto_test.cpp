// The user and database context and the theme kept for them in rb774pz.ini.

#include "activitybar/modutildockbar.h"

#include "platform/marvik.h"
#include "support/entorno.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace activitybar;

namespace {

ProcessContext Ctx(const char* user, const char* pc = "", const char* line = "") {
  ProcessContext c;
  c.userName = QString::fromLatin1(user);
  c.computerName = QString::fromLatin1(pc);
  c.commandLine = QString::fromLatin1(line);
  c.libraryUser = QStringLiteral("libuser");
  return c;
}

TEST(Contexto, CommandLineValueOfAKey) {
  struct Caso {
    const char* line;
    const char* value;
  };
  const Caso casos[] = {
      {"prog.exe @Server=S1;@DbName=Ventas;@Usuario=ana", "Ventas"},
      {"@dbname = \"Mi Base\" ;x", "Mi Base"},
      {"@DbName=a=b;c", "a=b"},
      {"@DbName=  ", ""},
      {"@DbNameX=Otra", ""},      // more letters before "=": nothing
      {"@Server=S @DbName", ""},  // no "=" after the key
      {"@DbName=\"\"", ""},
      {"@DbName=\"solo", "\"solo"},  // an unmatched quote stays
      {"@DbName=\"", "\""},
      {"", ""},
      {"@DbName=Uno;@DbName=Dos", "Uno"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(ValorLineaComando(QString::fromLatin1(c.line), QStringLiteral("@DbName")), QString::fromLatin1(c.value))
        << c.line;
  EXPECT_EQ(ValorLineaComando(QStringLiteral("@DbName=x"), QStringLiteral("  ")), QString());
}

TEST(Contexto, UserAndDatabaseOfTheProcess) {
  EXPECT_EQ(UsuarioActual(Ctx(" ana ")), QStringLiteral("ana"));
  EXPECT_EQ(UsuarioActual(Ctx("")), QStringLiteral("DEFAULT"));
  ProcessContext c = Ctx("ana");
  EXPECT_EQ(BaseActual(c), QStringLiteral("DEFAULT"));
  c.dbName = QStringLiteral(" tercera ");
  EXPECT_EQ(BaseActual(c), QStringLiteral("tercera"));
  c.gDbName = QStringLiteral("segunda");
  EXPECT_EQ(BaseActual(c), QStringLiteral("segunda"));
  c.trvDbName = QStringLiteral("primera");
  EXPECT_EQ(BaseActual(c), QStringLiteral("primera"));
  c.commandLine = QStringLiteral("x @DbName=Linea;");
  EXPECT_EQ(BaseActual(c), QStringLiteral("Linea"));
  c.commandLine = QStringLiteral("x @DbNames=Linea;");
  EXPECT_EQ(BaseActual(c), QStringLiteral("primera"));
}

TEST(Contexto, PathHelpers) {
  testsupport::TempDir dir(true);
  EXPECT_EQ(AgregarBarraFinal(QStringLiteral(" /a/b ")), QStringLiteral("/a/b/"));
  EXPECT_EQ(AgregarBarraFinal(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
  EXPECT_EQ(AgregarBarraFinal(QStringLiteral("C:\\x\\")), QStringLiteral("C:\\x\\"));
  EXPECT_EQ(AgregarBarraFinal(QStringLiteral("  ")), QString());
  EXPECT_EQ(RutaIni(QStringLiteral("rb774pz.ini")), dir.programFolder() + QStringLiteral("/rb774pz.ini"));
  EXPECT_EQ(RutaIni(QStringLiteral("otra/x.ini")), QStringLiteral("otra/x.ini"));
  EXPECT_EQ(RutaIni(QStringLiteral(" ")), QString());
  // The file there is found whatever the letter case of its name.
  dir.write(QStringLiteral("program/RB774pz.INI"), "[S]\r\nK=v\r\nVacio=\r\n");
  EXPECT_EQ(RutaIni(QStringLiteral("rb774pz.ini")), dir.programFolder() + QStringLiteral("/RB774pz.INI"));
  EXPECT_EQ(LeerValorIni(QStringLiteral("rb774pz.ini"), QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("d")),
            QStringLiteral("v"));
  EXPECT_EQ(LeerValorIni(QStringLiteral("rb774pz.ini"), QStringLiteral("S"), QStringLiteral("Vacio"), QStringLiteral("d")),
            QStringLiteral("d"));
  EXPECT_EQ(LeerValorIni(QStringLiteral("rb774pz.ini"), QStringLiteral("S"), QStringLiteral("No"), QStringLiteral("d")),
            QStringLiteral("d"));
  EXPECT_EQ(LeerValorIni(QString(), QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(Contexto, IndexToTheme) {
  const short esperado[] = {2, 1, 2, 3, 4, 5, 2, 2};
  for (int n = -1; n <= 6; ++n) EXPECT_EQ(EstiloDesdeIndice(n), esperado[n + 1]) << n;
}

class ContextoIni : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{true};
  void Ini(const QByteArray& text) { dir_.write(QStringLiteral("program/RB774pz.INI"), text); }
};

TEST_F(ContextoIni, SectionCandidatesInOrder) {
  struct Caso {
    const char* ini;
    const char* user;
    const char* db;
    const char* pc;
    const char* section;  // taken by BuscarSeccionStyles
    short theme;          // EstiloPorContexto
  };
  const Caso casos[] = {
      {"[ANAStyles]\r\nStyles=2\r\n", "ana", "ventas", "", "ANAStyles", 3},
      {"[PC1|ANAStyles]\r\nStyles=4\r\n", "ana", "ventas", "pc1", "PC1|ANAStyles", 5},
      {"[ANA_VENTASStyles]\r\nStyles=2\r\n", "ana", "ventas", "", "ANA_VENTASStyles", 3},
      {"[PC1|ANA_VENTASStyles]\r\nStyles=1\r\n", "Ana", "Ventas", "Pc1", "PC1|ANA_VENTASStyles", 2},
      {"[VENTAS_VENTASStyles]\r\nStyles=3\r\n", "ana", "ventas", "", "VENTAS_VENTASStyles", 4},
      // The user's own section comes before the database's.
      {"[ANA_VENTASStyles]\r\nStyles=2\r\n[ANAStyles]\r\nStyles=0\r\n", "ana", "ventas", "", "ANAStyles", 1},
      // 7 is a usable index (0..99) that no theme has: theme 2.
      {"[ANAStyles]\r\nStyles=7\r\n", "ana", "ventas", "", "ANAStyles", 2},
      // 150 is skipped: the search goes on.
      {"[ANAStyles]\r\nStyles=150\r\n[ANA_VENTASStyles]\r\nStyles=4\r\n", "ana", "ventas", "", "ANA_VENTASStyles", 5},
      // No candidate: the first section ending in STYLES, in the file's case.
      {"[x]\r\na=1\r\n[otrosstyles]\r\nStyles=3\r\n", "ana", "ventas", "", "otrosstyles", 4},
      // ... even without a usable index; its value is read like any other.
      {"[zzStyles]\r\nOtra=1\r\n", "ana", "ventas", "", "zzStyles", 1},
      // A number past 16 bits ends the search at once.
      {"[ANAStyles]\r\nStyles=99999\r\n[VENTAS_VENTASStyles]\r\nStyles=3\r\n", "ana", "ventas", "", "", 1},
      // Halves go to the even number: 2.5 is 2, 3.5 is 4.
      {"[ANAStyles]\r\nStyles=2.5\r\n", "ana", "ventas", "", "ANAStyles", 3},
      {"[ANAStyles]\r\nStyles=3.5\r\n", "ana", "ventas", "", "ANAStyles", 5},
      // No leading number: index 0.
      {"[ANAStyles]\r\nStyles=abc\r\n", "ana", "ventas", "", "ANAStyles", 1},
  };
  for (const Caso& c : casos) {
    Ini(c.ini);
    const ProcessContext ctx = Ctx("otro", c.pc);
    EXPECT_EQ(BuscarSeccionStyles(QStringLiteral("rb774pz.ini"), QString::fromLatin1(c.user), QString::fromLatin1(c.db),
                                  ctx),
              QString::fromLatin1(c.section))
        << c.ini;
    EXPECT_EQ(EstiloPorContexto(QString::fromLatin1(c.user), QString::fromLatin1(c.db), ctx), c.theme) << c.ini;
  }
}

TEST_F(ContextoIni, FallbacksAfterTheSections) {
  ProcessContext ctx = Ctx("ana");
  // No file: the library's read of "<LIBUSER>Styles" with default "0".
  EXPECT_EQ(EstiloPorContexto(QString(), QString(), ctx), 1);
  // Without the library: the bar's own section, then index 4.
  ctx.libraryAvailable = false;
  EXPECT_EQ(EstiloPorContexto(QString(), QString(), ctx), 5);
  Ini("[UtilDockBar_DEFAULT]\r\nEstilo=2\r\n");
  EXPECT_EQ(EstiloPorContexto(QString(), QString(), ctx), 3);
  Ini("[UtilDockBar_VENTAS]\r\nEstilo=3\r\n");
  ctx.dbName = QStringLiteral("ventas");
  EXPECT_EQ(EstiloPorContexto(QString(), QString(), ctx), 4);
  // The library's read finds the section of its own user.
  ctx.libraryAvailable = true;
  Ini("[LIBUSERStyles]\r\nStyles=3\r\n[UtilDockBar_VENTAS]\r\nEstilo=0\r\n");
  // "LIBUSERStyles" ends in STYLES: the section search takes it first anyway.
  EXPECT_EQ(EstiloPorContexto(QString(), QString(), ctx), 4);
}

TEST_F(ContextoIni, ProcessUserAndDatabaseWhenTheContextIsEmpty) {
  Ini("[ANA_LINEAStyles]\r\nStyles=3\r\n[ANA_ENTORNOStyles]\r\nStyles=2\r\n");
  ProcessContext ctx = Ctx("ana", "", "prog @DbName=Linea");
  ctx.dbName = QStringLiteral("entorno");
  EXPECT_EQ(EstiloPorContexto(QString(), QString(), ctx), 4);
  ctx.commandLine.clear();
  EXPECT_EQ(EstiloPorContexto(QString(), QString(), ctx), 3);
  // A context given by the host wins over the process's.
  EXPECT_EQ(EstiloPorContexto(QStringLiteral(" ana "), QStringLiteral("linea"), ctx), 4);
}

TEST_F(ContextoIni, FirstStylesSection) {
  EXPECT_EQ(PrimeraSeccionStyles(QStringLiteral("rb774pz.ini")), QString());  // no file
  Ini("; comment\r\n[]\r\n [ a ]\r\n[KestGestion]\r\n[Mis Styles] x\r\n[MisSTYLES]\r\n[OtroStyles]\r\n");
  EXPECT_EQ(PrimeraSeccionStyles(QStringLiteral("rb774pz.ini")), QStringLiteral("MisSTYLES"));
  EXPECT_EQ(EstiloDeSeccion(QStringLiteral("rb774pz.ini"), QStringLiteral("  ")), -1);
}

TEST(Contexto, CurrentProcessContextReadsTheEnvironment) {
  {
    testsupport::ScopedEnv usuario("USERNAME", "  luisa ");
    EXPECT_EQ(UsuarioActual(), QStringLiteral("luisa"));
    usuario.set("");
    EXPECT_EQ(UsuarioActual(), QStringLiteral("DEFAULT"));
  }
  EXPECT_EQ(ProcessContext::current().libraryUser, plat::gLibSistema().UsuarioPC());
}

}  // namespace
