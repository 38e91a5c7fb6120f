// The configuration store on the embedded server.

#include "support/session_fixture.h"

#include "session/cfgsql.h"
#include "session/conexionqx.h"

using sesiontest::BancoSesion;
using sesiontest::kBase;

namespace {

// Runs the store's reads and writes (Cfg, CfgAux, GrabaCfg and their QX counterparts) against real
// configuration tables. A test seeds rows with Config, calls the session function, then checks the
// returned text, the rows read back with Filas, or the dialogs recorded in prompts. SetUp opens
// the main connection and names the table in the global session state, which some tests then blank
// or misname to reach the failure paths. Dialog answers are queued before the call that raises the
// dialogs.
class CfgTest : public BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    AbrePrincipal();
    data::gSesion().gTablaConfig = "TA_CONFIGURACION";
  }
  QString qx() const { return session::NombreBaseEstadisticas(); }
};

TEST_F(CfgTest, ClaveFaltanteLeeUnBlancoYThemeUno) {
  // The output starts non-empty to tell clearing from leaving alone: a missing key returns one
  // blank but sets the auxiliary value to "".
  QString aux = "previo";
  EXPECT_EQ(session::Cfg("NO_EXISTE", &aux), " ");
  EXPECT_EQ(aux, "");
  EXPECT_EQ(session::CfgAux("NO_EXISTE"), " ");
  EXPECT_EQ(session::Cfg("THEME"), "1");
  // A value of nothing but blanks counts as no theme, so the default "1" still applies.
  Config(kBase, "THEME", "DATOS", "  ");
  EXPECT_EQ(session::Cfg("theme"), "1");
  EXPECT_EQ(session::Cfg("Theme"), "1");
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(CfgTest, GrupoDatosEsCualquierGrupoYClaveRecortada) {
  Config(kBase, "RUTA", "BACKUP", "/datos/bk");
  QString aux;
  EXPECT_EQ(session::Cfg("  ruta ", &aux), "/datos/bk");
  // The row is in BACKUP, yet asking for DATOS in any case finds it because DATOS adds no group
  // filter; OTRO does filter and finds nothing.
  EXPECT_EQ(session::Cfg("RUTA", nullptr, "datos"), "/datos/bk");
  EXPECT_EQ(session::Cfg("RUTA", nullptr, "BACKUP"), "/datos/bk");
  EXPECT_EQ(session::Cfg("RUTA", nullptr, "OTRO"), " ");
}

TEST_F(CfgTest, ConexionCerradaDevuelveVacioSinConsultar) {
  // A closed connection gives "", not the single blank of a missing key, so the two outcomes stay
  // distinguishable.
  data::DBPrincipal().gOpenFlag = false;
  EXPECT_EQ(session::Cfg("RUTA"), "");
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(CfgTest, TablaEnBlancoPasaATaConfiguracion) {
  data::gSesion().gTablaConfig = "  ";
  Config(kBase, "K", "DATOS", "v");
  EXPECT_EQ(session::Cfg("K"), "v");
  // The read also repairs the session's table name, which later writes depend on.
  EXPECT_EQ(data::gSesion().gTablaConfig, "TA_CONFIGURACION");
}

TEST_F(CfgTest, EscrituraNormalizaLaClaveYConservaElAuxiliar) {
  // Key, value and auxiliary value are trimmed, the key is uppercased as well, and true is stored
  // as 1.
  ASSERT_TRUE(session::GrabaCfg(" ruta destino ", "  /bk  ", " aux ", true));
  EXPECT_EQ(Filas(kBase, "SELECT CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio FROM TA_CONFIGURACION"),
            (QList<QStringList>{{"RUTA DESTINO", "DATOS", "/bk", "aux", "1"}}));
  // Update: an empty auxiliary value keeps the stored one, the flag resets.
  ASSERT_TRUE(session::GrabaCfg("RUTA DESTINO", "/otro"));
  EXPECT_EQ(Filas(kBase, "SELECT CLAVE, GRUPO, VALOR, VALORAUX, PoliticaNegocio FROM TA_CONFIGURACION"),
            (QList<QStringList>{{"RUTA DESTINO", "DATOS", "/otro", "aux", "0"}}));
  // Untrimmed when asked; quotes kept.
  ASSERT_TRUE(session::GrabaCfg("O'K", " a'b ", QString(), false, "DATOS", false));
  EXPECT_EQ(session::Cfg("o'k"), " a'b ");
}

TEST_F(CfgTest, EscrituraConGrupoDatosMueveLaFilaYOtroGrupoAgregaOtra) {
  Config(kBase, "HORA", "BACKUP", "10:00");
  // A group other than DATOS takes part in the lookup, so the BACKUP row does not match and a
  // second row is added.
  ASSERT_TRUE(session::GrabaCfg("HORA", "11:00", QString(), false, "NOCHE"));
  EXPECT_EQ(Filas(kBase, "SELECT GRUPO, VALOR FROM TA_CONFIGURACION ORDER BY GRUPO"),
            (QList<QStringList>{{"BACKUP", "10:00"}, {"NOCHE", "11:00"}}));
  ASSERT_TRUE(session::GrabaCfg("HORA", "12:00"));
  // DATOS looks up by key alone and either row could be the one moved, so only the number of DATOS
  // rows is checked.
  EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM TA_CONFIGURACION WHERE GRUPO = 'DATOS'"), (QList<QStringList>{{"1"}}));
}

TEST_F(CfgTest, BorradoQuitaLaFilaYUnaClaveSinFilaNoSeAgrega) {
  Config(kBase, "X", "DATOS", "1");
  ASSERT_TRUE(session::GrabaCfg("X", "", QString(), false, "DATOS", true, true));
  // Deleting a key that has no row still succeeds, and the value "2" is not inserted.
  ASSERT_TRUE(session::GrabaCfg("Y", "2", QString(), false, "DATOS", true, true));
  EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM TA_CONFIGURACION"), (QList<QStringList>{{"0"}}));
}

TEST_F(CfgTest, EscrituraFallidaLoDiceAlLlamador) {
  data::gSesion().gTablaConfig = "";    // a write before any read: no table
  prompts->queueAnswer(plat::vbAbort);  // the data layer's own dialog
  EXPECT_FALSE(session::GrabaCfg("K", "v"));
}

TEST_F(CfgTest, LecturaFallidaPreguntaYReintentarVuelveALeer) {
  data::gSesion().gTablaConfig = "TABLA_INEXISTENTE";
  // Data layer dialog (abort), then the store's: Retry; after a retry the
  // table exists.
  prompts->queueAnswer(plat::vbAbort);
  prompts->queueAnswer(plat::vbRetry);
  prompts->queueAnswer(plat::vbAbort);
  prompts->queueAnswer(plat::vbAbort);
  // Each failed pass uses two answers: Abort and Retry for the first, Abort and Abort for the
  // second, after which Cfg gives up with "".
  EXPECT_EQ(session::Cfg("K"), "");
  int delAlmacen = 0;
  for (const auto& p : prompts->asked())
    if (p.title.contains("Cfg")) ++delAlmacen;
  EXPECT_EQ(delAlmacen, 2);  // asked again after Retry
}

TEST_F(CfgTest, CopiaDeEstadisticasPorClave) {
  session::VerificaConexionQX();
  ASSERT_TRUE(data::DBEstadisticas().gOpenFlag);
  Config(qx(), "DESTINO", "BACKUP", "/srv/bk");
  QString aux = "x";
  // The row is found although it is in BACKUP, since no group is passed.
  EXPECT_EQ(session::CfgQX("destino", &aux), "/srv/bk");
  EXPECT_EQ(session::CfgQX("NADA", &aux), " ");
  EXPECT_EQ(aux, "");
  ASSERT_TRUE(session::GrabaCfgQX("destino", "/nuevo", " a ", false, "DATOS", false));
  EXPECT_EQ(Filas(qx(), "SELECT CLAVE, GRUPO, VALOR, VALORAUX FROM TA_CONFIGURACION WHERE CLAVE = 'DESTINO'"),
            (QList<QStringList>{{"DESTINO", "DATOS", "/nuevo", "a"}}));
}

TEST_F(CfgTest, CacheEncendidaRespondeDeMemoriaYLaEscrituraInvalidaSuGrupo) {
  session::CfgCacheForzarHabilitada(true);
  Config(kBase, "COLOR", "DATOS", "rojo");
  Config(kBase, "THEME", "DATOS", "");
  // Preloading comes after the seeding because the cache answers with what it saw at this moment.
  session::CfgCachePrecargarConfiguracion(true);
  // The table is changed behind the store's back, so a later "rojo" can only come from memory.
  Ejecuta(kBase, "UPDATE TA_CONFIGURACION SET VALOR = 'azul' WHERE CLAVE = 'COLOR'");
  EXPECT_EQ(session::Cfg("COLOR"), "rojo");  // from the cache
  EXPECT_EQ(session::Cfg("THEME"), "");      // preloaded empty stays empty
  ASSERT_TRUE(session::GrabaCfg("COLOR", "verde", QString(), false, "OTRO"));
  EXPECT_EQ(session::Cfg("COLOR"), "rojo");  // only OTRO's entry was dropped
  session::CfgCacheInvalidar("", "");
  // DATOS ignores the group and the table now holds "azul" and "verde", so either may come back.
  EXPECT_NE(session::Cfg("COLOR"), "rojo");
}

TEST_F(CfgTest, ClavesDeFechaSeLeenEnMayusculas) {
  Config(kBase, "[FECHA DESDE]", "DATOS", "01/01/2020");
  EXPECT_EQ(session::Cfg("[fecha desde]"), "01/01/2020");
}

}  // namespace
