// The application login against TA_USUARIOS and the action-log row.

#include "support/session_fixture.h"

#include "session/usuariovalido.h"

using sesiontest::BancoSesion;
using sesiontest::kBase;

namespace {

// Prepares three users for the login cases. The last argument marks an administrator, as the
// rights after each login show, and the second one is what makes "tolo" fail even with the right
// password.
class LoginTest : public BancoSesion {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before the main connection is opened and the rows are
    // added.
    BancoSesion::SetUp();
    AbrePrincipal();
    AgregaUsuario("ana", "KEST", "Secreta", true);
    AgregaUsuario("O'Brien", "rb774pz", "x", false);
    AgregaUsuario("tolo", "TOLVEN", "t", false);
  }
};

TEST_F(LoginTest, ElUsuarioDeLaBasePasaSinDerechosHeredados) {
  // Both flags start raised, so the case proves that a login clears what an earlier session left
  // behind. "ventas" is not among the rows added, and any password serves.
  data::gSesion().gEsAdministrador = true;
  data::DBPrincipal().gEsAdmin = true;
  EXPECT_TRUE(session::UsuarioValido("ventas", "cualquiera"));
  EXPECT_EQ(data::gSesion().gUsuarioSistema, "ventas");
  EXPECT_FALSE(data::gSesion().gEsAdministrador);
  EXPECT_FALSE(data::DBPrincipal().gEsAdmin);
}

TEST_F(LoginTest, ClaveSinDistinguirMayusculasYAdministrador) {
  EXPECT_TRUE(session::UsuarioValido("ana", "SECRETA"));
  EXPECT_EQ(data::gSesion().gUsuarioSistema, "ana");
  EXPECT_TRUE(data::gSesion().gEsAdministrador);
  EXPECT_TRUE(data::DBPrincipal().gEsAdmin);
  // The apostrophe must survive the query, and this second login must also take away the rights
  // just given to ana.
  EXPECT_TRUE(session::UsuarioValido("O'Brien", "x"));
  EXPECT_FALSE(data::gSesion().gEsAdministrador);
}

TEST_F(LoginTest, ClaveErroneaFijaElUsuarioPeroNoDaDerechos) {
  data::gSesion().gUsuarioSistema = "otro";
  EXPECT_FALSE(session::UsuarioValido("ana", "mala"));
  // A known user with a wrong password still replaces the current name; an unknown one, or one of
  // another family, leaves it alone.
  EXPECT_EQ(data::gSesion().gUsuarioSistema, "ana");
  EXPECT_FALSE(data::gSesion().gEsAdministrador);
  EXPECT_FALSE(data::DBPrincipal().gEsAdmin);
}

TEST_F(LoginTest, OtraFamiliaODesconocidoNoPasan) {
  data::gSesion().gUsuarioSistema = "previo";
  EXPECT_FALSE(session::UsuarioValido("tolo", "t"));
  EXPECT_FALSE(session::UsuarioValido("nadie", ""));
  EXPECT_EQ(data::gSesion().gUsuarioSistema, "previo");
}

TEST_F(LoginTest, TablaDeUsuariosIlegibleLlegaAlLlamador) {
  // With the table gone the lookup itself fails, and that must arrive as an exception, not as a
  // refused login.
  Ejecuta(kBase, "DROP TABLE TA_USUARIOS");
  prompts->queueAnswer(plat::vbAbort);
  EXPECT_THROW(session::UsuarioValido("ana", "x"), data::ErrorBD);
}

TEST_F(LoginTest, FilaDeIntentoFallido) {
  data::gSesion().gUsuarioSistema = "ana";
  data::gSesion().gParametroAdicional = "1";
  QString complemento;
  // An empty complement is changed to "0" in the caller's variable, and an empty TC is stored as
  // four blanks.
  session::RegistraAccionCpte("", "", complemento, true, false, "", "Intento de inicio de sesion fallido", "", false);
  EXPECT_EQ(complemento, "0");
  const auto filas = Filas(kBase, "SELECT TC, Tipo_accion, IdComplemento, SYSTEMUSER, Usuario, DATALENGTH(Proceso), "
                                  "CASE WHEN FECHAHORA IS NULL THEN 0 ELSE 1 END FROM V_MV_CPTEACCIONES");
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(filas[0], (QStringList{"    ", "A", "0", "Intento de inicio de sesion fallido", "ana", "255", "1"}));
}

TEST_F(LoginTest, TipoDeAccionSegunLasBanderas) {
  QString c = "5";
  // Raising the first flag and the last gives "ER"; with the first lowered, the second chooses
  // between "M" and "B". "FA" is padded on the left to four characters, and a complement already
  // set stays "5".
  session::RegistraAccionCpte("FA", "12", c, true, true, "", "d", "CTA", true);
  session::RegistraAccionCpte("FA", "12", c, false, true, "", "d", "CTA", false);
  session::RegistraAccionCpte("FA", "12", c, false, false, "", "d", "CTA", false);
  EXPECT_EQ(Filas(kBase, "SELECT TC, Tipo_accion, IdComplemento, Cuenta FROM V_MV_CPTEACCIONES"),
            (QList<QStringList>{{"  FA", "ER", "5", "CTA"}, {"  FA", "M", "5", "CTA"}, {"  FA", "B", "5", "CTA"}}));
}

}  // namespace
