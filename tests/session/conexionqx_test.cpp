// The statistics connection with its time-out, the central connection and
// the entry record, on the embedded server.

#include "support/session_fixture.h"

#include "platform/instalacion.h"
#include "session/conexionqx.h"

#include <QSettings>

using sesiontest::BancoSesion;
using sesiontest::kBase;

namespace {

class ConexionQXTest : public BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    AbrePrincipal();
  }
  QString qx() const { return session::NombreBaseEstadisticas(); }
};

TEST_F(ConexionQXTest, TiempoDeEspera) {
  const struct {
    const char* valor;  // nullptr: no row
    int esperado;
    const char* fila;   // what the row holds afterwards (nullptr: no row)
  } casos[] = {
      {nullptr, 45, "0"}, {"", 45, "0"},   {"0", 45, "0"},         {"abc", 45, "0"},
      {"60", 60, "60"},   {"60 s", 60, "60 s"}, {"2.5", 2, "2.5"}, {"3.5", 4, "3.5"},
      {"70000", 45, "70000"},
  };
  for (const auto& c : casos) {
    Ejecuta(qx(), "DELETE FROM TA_CONFIGURACION");
    if (c.valor) Config(qx(), "TimeOut", "BaseDeDatos", c.valor);
    session::VerificaConexionQX();
    ASSERT_TRUE(data::DBEstadisticas().gOpenFlag);
    EXPECT_EQ(data::gSesion().gTimeOut, c.esperado) << (c.valor ? c.valor : "<sin fila>");
    const auto filas = Filas(qx(), "SELECT VALOR, GRUPO FROM TA_CONFIGURACION WHERE CLAVE = 'TIMEOUT'");
    ASSERT_EQ(filas.size(), 1) << (c.valor ? c.valor : "<sin fila>");
    EXPECT_EQ(filas[0][0], c.fila) << (c.valor ? c.valor : "<sin fila>");
    EXPECT_EQ(filas[0][1], "BaseDeDatos");
  }
}

TEST_F(ConexionQXTest, SinBaseDeEstadisticasNoAvisaYQuedaEn45) {
  Ejecuta(QString(), "DROP DATABASE " + qx());
  data::gSesion().gTimeOut = 7;
  session::VerificaConexionQX();
  EXPECT_FALSE(data::DBEstadisticas().gOpenFlag);
  EXPECT_EQ(data::gSesion().gTimeOut, 45);
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(ConexionQXTest, PuertoMySqlSeRechazaSinTocarNada) {
  EXPECT_FALSE(session::ConexionBaseRemota(sesiontest::kServidor, kBase, kBase, sesiontest::kClaveBase, "1",
                                           " 3306 "));
  EXPECT_FALSE(data::DBRemota().gOpenFlag);
}

TEST_F(ConexionQXTest, ParametrosDadosMarcanLaTerminal) {
  Ejecuta(kBase, "INSERT INTO V_TA_TPV (CODIGO, CONECTADO) VALUES ('   7', 1)");
  // Fails: no such database on the server; the terminal is marked as lost.
  EXPECT_FALSE(session::ConexionBaseRemota(sesiontest::kServidor, "CENTRAL", "CENTRAL", "x", "7", ""));
  EXPECT_EQ(Filas(kBase, "SELECT CONECTADO, CASE WHEN ULTIMA_DETECCION IS NULL THEN 0 ELSE 1 END FROM V_TA_TPV"),
            (QList<QStringList>{{"0", "1"}}));
  // Succeeds: connected again; the remote values stay as they were.
  EXPECT_TRUE(session::ConexionBaseRemota(sesiontest::kServidor, kBase, kBase, sesiontest::kClaveBase, "7", ""));
  EXPECT_EQ(Filas(kBase, "SELECT CONECTADO FROM V_TA_TPV"), (QList<QStringList>{{"1"}}));
  EXPECT_EQ(data::gSesion().gServidorRemoto, "");
  EXPECT_EQ(data::DBRemota().gCnn.CommandTimeout(), 360);
}

TEST_F(ConexionQXTest, DesdeLaConfiguracionConDefectosYDireccionRetirada) {
  {
    QSettings ini(plat::RutaInstalacion(), QSettings::IniFormat);
    ini.setValue("Central/Servidor", sesiontest::kServidor);
    ini.setValue("Central/Servidor1", sesiontest::kServidor);
    ini.setValue("Central/Base", kBase);
    ini.setValue("Central/Usuario", kBase);
    ini.setValue("Central/Password", plat::gLibFunciones().Encriptar(sesiontest::kClaveBase));
    ini.setValue("Central/DireccionesRetiradas", QStringList{"10.9.9.9"});
  }
  session::VerificaConexionQX();
  Config(qx(), "grServer", "DATOS", "10.9.9.9");
  Config(qx(), "grdbname", "DATOS", "NO_EXISTE");
  Config(qx(), "gruser", "DATOS", "x");
  Config(qx(), "grpass", "DATOS", "y");
  // The first set fails (no such database); the second set's keys are
  // missing, get their defaults written (the password only used, never
  // stored), and connect.
  EXPECT_TRUE(session::ConexionBaseRemota("", "", "", "", "", ""));
  EXPECT_EQ(Filas(qx(), "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'GRSERVER'"),
            (QList<QStringList>{{sesiontest::kServidor}}));
  EXPECT_EQ(Filas(qx(), "SELECT CLAVE, VALOR FROM TA_CONFIGURACION WHERE CLAVE LIKE 'GR%1' ORDER BY CLAVE"),
            (QList<QStringList>{{"GRDBNAME1", kBase}, {"GRSERVER1", sesiontest::kServidor}, {"GRUSER1", kBase}}));
  EXPECT_EQ(data::gSesion().gPasswordRemoto, sesiontest::kClaveBase);
  EXPECT_EQ(data::gSesion().gBaseRemota, kBase);
  EXPECT_EQ(data::gSesion().gServidorRemoto, sesiontest::kServidor);
}

TEST_F(ConexionQXTest, IngresoDeEsteProgramaNoEscribeYOtroNombreSi) {
  data::gSesion().gUsuarioSistema = "ana";
  session::RegistraIngresoTarea("");
  EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM Control_Acceso"), (QList<QStringList>{{"0"}}));
  session::RegistraIngresoTarea("zq_backup");
  EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM Control_Acceso"), (QList<QStringList>{{"0"}}));
  // Under another file name the program records its entry like any other;
  // without a menu task, the database's own login names the program.
  {
    NombreProgramaFijo copia(QStringLiteral("ZQ_BACKUP_COPIA"));
    session::RegistraIngresoTarea("");
    EXPECT_EQ(Filas(kBase, "SELECT Formulario, Tarea FROM Control_Acceso"),
              (QList<QStringList>{{"ZQ_BACKUP_COPIA", "ZQ_BACKUP_COPIA"}}));
  }
  Ejecuta(kBase, "DELETE FROM Control_Acceso");
  Ejecuta(kBase, "INSERT INTO TA_MENU (Clave, Proceso, Nombre) VALUES ('T1', 'x INFORMES x', 'Informes varios')");
  Ejecuta(kBase, "INSERT INTO TA_TAREAS (USUARIO, TAREA) VALUES ('ana ', 'T1')");
  session::RegistraIngresoTarea("Informes");
  const auto filas = Filas(kBase, "SELECT Usuario, Formulario, Tarea, NombreUsuario FROM Control_Acceso");
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(filas[0], (QStringList{"ANA", "INFORMES", "INFORMES VARIOS", "ana"}));
}

}  // namespace
