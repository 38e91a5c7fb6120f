// The session parameter string as the session start reads it.

#include "session/lineacomando.h"
#include "support/entorno.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

using session::ObtieneIP;
using session::ParametrosSesion;
using session::ParsearLineaComando;

namespace {

struct CasoClave {
  const char* nombre;
  const char* linea;
  const char* clave;
  // nullopt means that the key is not in the line; an empty string means that it is there with no
  // value.
  std::optional<QString> esperado;
};

// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const CasoClave& c, std::ostream* os) { *os << c.nombre; }

class ValorClaveTest : public ::testing::TestWithParam<CasoClave> {};

TEST_P(ValorClaveTest, SigueLaReglaDelValor) {
  const CasoClave& c = GetParam();
  auto v = session::ValorClave(QString::fromUtf8(c.linea), QString::fromUtf8(c.clave));
  EXPECT_EQ(v, c.esperado) << c.nombre;
}

// A value runs from the end of the key to the next ";" or the end of the line, loses every "=" and
// is then trimmed. The key needs no boundary after it: "@Usuario" matches inside
// "@UsuarioLogeado=ana;", what follows is "Logeado=ana", and the result is "Logeadoana".
INSTANTIATE_TEST_SUITE_P(
    Casos, ValorClaveTest,
    ::testing::Values(CasoClave{"clave_sin_mayusculas", "@server=SRV1;@usuario=pepe;", "@Usuario", QString("pepe")},
                      CasoClave{"sin_punto_y_coma_final", "@Server=SRV1; @DbName= VENTAS", "@DbName", QString("VENTAS")},
                      CasoClave{"iguales_quitados", "@Menu= a=b==c ;", "@Menu", QString("abc")},
                      CasoClave{"clave_ausente", "@Server=SRV1;", "@DbName", std::nullopt},
                      CasoClave{"valor_vacio", "@Caja=;", "@Caja", QString("")},
                      CasoClave{"blancos_alrededor", "  @Caja =  7  ;kest@", "@Caja", QString("7")},
                      CasoClave{"usuario_dentro_de_usuariologeado", "@UsuarioLogeado=ana; @Usuario=VENTAS;", "@Usuario",
                                QString("Logeadoana")},
                      CasoClave{"primera_aparicion_gana", "@Caja=2;@Caja=3;", "@Caja", QString("2")},
                      // Case is ignored within the code page only: the long s is no "s".
                      CasoClave{"ese_larga_no_es_ese", "@ſerver=FALSO; @Server=SRV1;", "@Server", QString("SRV1")},
                      CasoClave{"mayusculas_del_codigo", "@CAJA=ÿ1;", "@caja", QString("ÿ1")}),
    [](const ::testing::TestParamInfo<CasoClave>& i) { return std::string(i.param.nombre); });

TEST(LineaComando, LeeLaCadenaDelAccesoDirecto) {
  // The connection dialog's shortcut: blank user and password values.
  const ParametrosSesion p = ParsearLineaComando(
      QStringLiteral("@Server=SRV\\MARVIK; @DbName=VENTAS; @Usuario=VENTAS; @Password=; @ParametroAdicional=; "
                     "kest@ ; @UsuarioLogeado = ; @Caja=;"));
  EXPECT_EQ(p.servidor, "SRV\\MARVIK");
  EXPECT_EQ(p.baseDatos, "VENTAS");
  // Read correctly because @Usuario stands before @UsuarioLogeado in the string; the first match
  // wins, and the longer key would match as well.
  EXPECT_EQ(p.usuario, "VENTAS");
  // Comparing with an empty QString also proves that the value is present, since an empty optional
  // is not equal to it.
  EXPECT_EQ(p.password, QString(""));
  EXPECT_EQ(p.parametroAdicional, "");
  EXPECT_EQ(p.usuarioLogeado, QString(""));
  EXPECT_EQ(p.caja, QString(""));
}

TEST(LineaComando, LeeLaCadenaDeLaTareaProgramada) {
  const ParametrosSesion p = ParsearLineaComando(
      QStringLiteral("@Server=SRV1; @DbName=VENTAS; @usuario=VENTAS; @ParametroAdicional=|completo; kest@"));
  EXPECT_EQ(p.parametroAdicional, "|completo");
  EXPECT_EQ(p.usuario, "VENTAS");
  // Keys left out of the string stay without a value here, while menu reads as empty text.
  EXPECT_FALSE(p.usuarioLogeado.has_value());
  EXPECT_FALSE(p.password.has_value());
  EXPECT_FALSE(p.caja.has_value());
  EXPECT_EQ(p.menu, "");
}

// The password departs from the general rule: " ab=c==" loses its leading blank and keeps its
// signs, where ValorClave would give "abc".
TEST(LineaComando, LaClaveConservaLosIgualesInternos) {
  // Only the separator is dropped: a password may hold "=".
  EXPECT_EQ(ParsearLineaComando(QStringLiteral("@Password= ab=c==; @Caja=1")).password, QString("ab=c=="));
  // Blanks between the key and its "=" are allowed.
  EXPECT_EQ(ParsearLineaComando(QStringLiteral("@Password =x")).password, QString("x"));
}

TEST(LineaComando, MarcaOracleQuedaEnElServidor) {
  // The "#" is the session start's business; the parser keeps it.
  EXPECT_EQ(ParsearLineaComando(QStringLiteral("@Server=#ORA; @DbName=XE;")).servidor, "#ORA");
}

TEST(LineaComando, ArgumentosUnidosPorUnBlanco) {
  // The first argument is the program itself and is left out; alone, it gives an empty string.
  EXPECT_EQ(session::LineaComandoDelPrograma({"ZQ_BACKUP", "@Server=A;", "@DbName=B;"}), "@Server=A; @DbName=B;");
  EXPECT_EQ(session::LineaComandoDelPrograma({"ZQ_BACKUP"}), "");
}

// The text up to the first "/" goes, then everything from the first ":" on: "a/b/c:1:2" becomes
// "b/c:1:2" and then "b/c". A backslash is not a separator, so an instance name stays.
TEST(ObtieneIP, ReduceElServidorASuHost) {
  const struct {
    const char* entrada;
    const char* salida;
  } casos[] = {
      {"SRV1", "SRV1"},
      {"SRV1/10.0.0.5:1433", "10.0.0.5"},
      {"SRV1:1433", "SRV1"},
      {"SRV1\\MARVIK", "SRV1\\MARVIK"},
      {"SRV1/10.0.0.5", "10.0.0.5"},
      {"a/b/c:1:2", "b/c"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(ObtieneIP(QString::fromUtf8(c.entrada)), c.salida) << c.entrada;
}

TEST(SegundosTranscurridos, CuentaYPasaLaMedianoche) {
  const QDate dia(2026, 1, 5);
  ManualClock reloj(QDateTime(dia, QTime(0, 1, 40, 500)));  // 100.5 s after midnight
  {
    plat::ScopedClock guarda(reloj);
    EXPECT_FLOAT_EQ(session::Timer(), 100.5f);
    EXPECT_FLOAT_EQ(session::SegundosTranscurridos(90.0f), 10.5f);
    // The difference is about 0.005, and anything under 0.01 counts as zero.
    EXPECT_FLOAT_EQ(session::SegundosTranscurridos(100.495f), 0.0f);  // below 0.01
    reloj.set(QDateTime(dia.addDays(1), QTime(0, 0, 5)));
    // It is now 5 seconds after midnight, less than the start, so a day is added: 5 - 86395 +
    // 86400 = 10.
    EXPECT_FLOAT_EQ(session::SegundosTranscurridos(86395.0f), 10.0f);  // past midnight
  }
  // The guard is gone and the reading no longer comes from the test's clock, so only its sign can
  // be checked.
  EXPECT_GE(session::Timer(), 0.0f);
}

}  // namespace

TEST(LineaComando, ThePasswordFromTheLauncherComesFromTheEnvironmentOnce) {
  // The ";" would end a value inside the parameter string; through the environment the password
  // arrives whole.
  testsupport::ScopedEnv variable(session::kVariablePasswordSesion, "de;entorno");
  session::ParametrosSesion p = ParsearLineaComando(
      QStringLiteral(" ; @server=S; @dbname=D; @usuario=U; @Password=; @ParametroAdicional=1;"));
  // The string has "@Password=;", which is present but empty, and that still lets the environment
  // supply the value. Taking it also removes the variable, so a second call would find nothing.
  session::TomarPasswordDelEntorno(p);
  EXPECT_EQ(p.password, std::optional<QString>(QStringLiteral("de;entorno")));
  EXPECT_FALSE(qEnvironmentVariableIsSet(session::kVariablePasswordSesion));

  // A password given in the string wins; the variable is still removed.
  variable.set("otra");
  session::ParametrosSesion q = ParsearLineaComando(QStringLiteral("@Password=propia;"));
  session::TomarPasswordDelEntorno(q);
  EXPECT_EQ(q.password, std::optional<QString>(QStringLiteral("propia")));
  EXPECT_FALSE(qEnvironmentVariableIsSet(session::kVariablePasswordSesion));
}
