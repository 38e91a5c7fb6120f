// The statistics connection with its time-out, the central connection and
// the entry record, on the embedded server.

#include "support/session_fixture.h"

#include "platform/instalacion.h"
#include "session/conexionqx.h"
#include "session/manejoerror.h"

#include <QSettings>

using sesiontest::BancoSesion;
using sesiontest::kBase;

namespace {

// Exercises the session's secondary connections and the entry record, then checks rows, global
// connection state and dialogs. VerificaConexionQX opens the statistics database and loads the
// time-out from it. ConexionBaseRemota opens the central database from its arguments or, when they
// are empty, from two sets of keys kept in the statistics database, so those tests open statistics
// first. RegistraIngresoTarea writes to the main database, which SetUp has opened.
class ConexionQXTest : public BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    AbrePrincipal();
  }
  QString qx() const { return session::NombreBaseEstadisticas(); }
};

TEST_F(ConexionQXTest, TiempoDeEspera) {
  // Missing, empty, zero and non-numeric values give 45 and leave "0" in the row. Otherwise the
  // leading number counts ("60 s" is 60) and halves round to even: 2.5 gives 2, 3.5 gives 4. 70000
  // also falls back to 45, but its row is left as it was.
  const struct {
    const char* valor;  // nullptr: no row
    int esperado;
    const char* fila;  // what the row holds afterwards (nullptr: no row)
  } casos[] = {
      {nullptr, 45, "0"},   {"", 45, "0"},     {"0", 45, "0"},    {"abc", 45, "0"},       {"60", 60, "60"},
      {"60 s", 60, "60 s"}, {"2.5", 2, "2.5"}, {"3.5", 4, "3.5"}, {"70000", 45, "70000"},
  };
  for (const auto& c : casos) {
    // The previous case leaves a row behind, even the one that started without any.
    Ejecuta(qx(), "DELETE FROM TA_CONFIGURACION");
    if (c.valor) Config(qx(), "TimeOut", "BaseDeDatos", c.valor);
    session::VerificaConexionQX();
    ASSERT_TRUE(data::DBEstadisticas().gOpenFlag);
    EXPECT_EQ(data::gSesion().gTimeOut, c.esperado) << (c.valor ? c.valor : "<sin fila>");
    const auto filas = Filas(qx(), "SELECT VALOR, GRUPO FROM TA_CONFIGURACION WHERE CLAVE = 'TIMEOUT'");
    // Exactly one row: a missing key is inserted once and an existing one is not duplicated.
    ASSERT_EQ(filas.size(), 1) << (c.valor ? c.valor : "<sin fila>");
    EXPECT_EQ(filas[0][0], c.fila) << (c.valor ? c.valor : "<sin fila>");
    EXPECT_EQ(filas[0][1], "BaseDeDatos");
  }
}

TEST_F(ConexionQXTest, SinBaseDeEstadisticasNoAvisaYQuedaEn45) {
  Ejecuta(QString(), "DROP DATABASE " + qx());
  // Any value other than 45 would do; it shows that a failed opening resets the time-out instead
  // of keeping the old one.
  data::gSesion().gTimeOut = 7;
  session::VerificaConexionQX();
  EXPECT_FALSE(data::DBEstadisticas().gOpenFlag);
  EXPECT_EQ(data::gSesion().gTimeOut, 45);
  EXPECT_TRUE(prompts->asked().empty());
  // Not asked, but never silent: the error log says which database and why.
  QFile log(session::RutaQxErrLog());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray texto = log.readAll();
  // The log is compared as Latin-1 bytes, hence the escaped accented letter and the toLatin1
  // conversion.
  EXPECT_TRUE(texto.contains("No se pudo abrir la base de estad\xEDsticas " + qx().toLatin1() + " en LOCALHOST: ("))
      << texto.data();
  EXPECT_FALSE(texto.contains("clave-de-estadisticas"));
}

TEST_F(ConexionQXTest, PuertoMySqlSeRechazaSinTocarNada) {
  // An open remote connection stays open: the port is refused before
  // anything is closed or changed.
  ASSERT_TRUE(session::ConexionBaseRemota(sesiontest::kServidor, kBase, kBase, sesiontest::kClaveBase, "", ""));
  data::DB_Dll& remota = data::DBRemota();
  ASSERT_EQ(remota.gCnn.State(), ado::adStateOpen);
  // Blanks around the port are ignored, but the whole number must match: 33060 further down is
  // accepted.
  for (const char* puerto : {"3306", " 3306 "}) {
    // The other arguments all differ from the open connection, so a value stored before the
    // refusal would show, for instance as gDBName turning into "OTRA".
    EXPECT_FALSE(session::ConexionBaseRemota("OTRO", "OTRA", "x", "y", "1", puerto)) << puerto;
    EXPECT_TRUE(remota.gOpenFlag) << puerto;
    EXPECT_EQ(remota.gCnn.State(), ado::adStateOpen) << puerto;
    EXPECT_EQ(remota.gDBName, kBase) << puerto;
  }
  // Any other port is tried.
  EXPECT_TRUE(session::ConexionBaseRemota(sesiontest::kServidor, kBase, kBase, sesiontest::kClaveBase, "", "33060"));
}

TEST_F(ConexionQXTest, ParametrosDadosMarcanLaTerminal) {
  // Terminal codes are stored right-aligned in four characters, while the call passes a plain "7".
  // The second terminal is there to catch an update without a proper filter.
  Ejecuta(kBase, "INSERT INTO V_TA_TPV (CODIGO, CONECTADO) VALUES ('   7', 1)");
  Ejecuta(kBase, "INSERT INTO V_TA_TPV (CODIGO, CONECTADO) VALUES ('   8', 1)");
  // The detection time comes from the server, so both ends of the interval get about two seconds
  // of slack for clock and rounding differences.
  const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
  // Fails: no such database on the server; the terminal is marked as lost,
  // with the server's time of the detection.
  EXPECT_FALSE(session::ConexionBaseRemota(sesiontest::kServidor, "CENTRAL", "CENTRAL", "x", "7", ""));
  const auto filas = Filas(kBase, "SELECT CODIGO, CONECTADO, ULTIMA_DETECCION FROM V_TA_TPV ORDER BY CODIGO");
  ASSERT_EQ(filas.size(), 2);
  EXPECT_EQ(filas[0][1], "0");
  // The first 19 characters are the date and time without fractions, and the T makes them the ISO
  // form Qt parses.
  const QDateTime deteccion = QDateTime::fromString(filas[0][2].left(19).replace(u' ', u'T'), Qt::ISODate);
  ASSERT_TRUE(deteccion.isValid()) << filas[0][2].toStdString();
  EXPECT_GE(deteccion, antes.addSecs(-1));
  EXPECT_LE(deteccion, QDateTime::currentDateTime().addSecs(2));
  EXPECT_EQ(filas[1], (QStringList{"   8", "1", "<null>"}));  // another terminal is left alone
  // Succeeds: connected again; the remote values stay as they were.
  EXPECT_TRUE(session::ConexionBaseRemota(sesiontest::kServidor, kBase, kBase, sesiontest::kClaveBase, "7", ""));
  EXPECT_EQ(Filas(kBase, "SELECT CONECTADO FROM V_TA_TPV ORDER BY CODIGO"), (QList<QStringList>{{"1"}, {"1"}}));
  // Values passed as arguments are used for this connection only; the session's remote fields are
  // filled when the set comes from the configuration.
  EXPECT_EQ(data::gSesion().gServidorRemoto, "");
  // The central connection has its own command time-out of 360 seconds, separate from gTimeOut.
  EXPECT_EQ(data::DBRemota().gCnn.CommandTimeout(), 360);
  EXPECT_EQ(data::DBRemota().gDBName, kBase);
}

TEST_F(ConexionQXTest, ParametrosDadosQueNoAbrenSinTerminalFallanEnSilencio) {
  // The terminal exists so that marking it by mistake, with an empty terminal code, would be
  // visible.
  Ejecuta(kBase, "INSERT INTO V_TA_TPV (CODIGO, CONECTADO) VALUES ('   7', 1)");
  EXPECT_FALSE(session::ConexionBaseRemota(sesiontest::kServidor, "CENTRAL", "CENTRAL", "x", "", ""));
  EXPECT_FALSE(data::DBRemota().gOpenFlag);
  // The caller reports the failure: nothing is asked and no terminal is marked.
  EXPECT_TRUE(prompts->asked().empty());
  EXPECT_EQ(Filas(kBase, "SELECT CONECTADO FROM V_TA_TPV"), (QList<QStringList>{{"1"}}));
}

TEST_F(ConexionQXTest, UnaTerminalPerdidaQuedaConLoPendienteDeSuPrograma) {
  // The running program decides which data the lost terminal must receive later: Clientes flags
  // customers and suppliers, TABLAS and vendedores flag tables, ARTICULOS and Planilla2 flag
  // articles and prices, and ZQ_BACKUP flags nothing.
  struct Caso {
    const char* programa;
    const char* pendientes;  // CLIENTES, PROVEEDORES, TABLAS, ARTICULOS, PRECIOS
  } casos[] = {
      {"Clientes", "1,1,-,-,-"},  {"TABLAS", "-,-,1,-,-"},    {"vendedores", "-,-,1,-,-"},
      {"ARTICULOS", "-,-,-,1,1"}, {"Planilla2", "-,-,-,1,1"}, {"ZQ_BACKUP", "-,-,-,-,-"},
  };
  for (const auto& c : casos) {
    // Fresh rows start with null flags, so marks from the previous program cannot leak into this
    // case.
    Ejecuta(kBase, "DELETE FROM V_TA_TPV");
    Ejecuta(kBase, "INSERT INTO V_TA_TPV (CODIGO, CONECTADO) VALUES ('   7', 1)");
    Ejecuta(kBase, "INSERT INTO V_TA_TPV (CODIGO, CONECTADO) VALUES ('   8', 1)");
    const QString programa = QString::fromLatin1(c.programa);
    NombreProgramaFijo como(programa);
    EXPECT_FALSE(session::ConexionBaseRemota(sesiontest::kServidor, "CENTRAL", "CENTRAL", "x", "7", ""));
    // Folds the five flags into one text to compare at once. Each needs its ISNULL, because a
    // single null would make the whole concatenation null; a dash therefore means the flag was not
    // set.
    const auto fila = [&](const char* codigo) {
      return Filas(kBase, QStringLiteral("SELECT ISNULL(CAST(PEND_CLIENTES AS varchar(2)), '-') + ',' + "
                                         "ISNULL(CAST(PEND_PROVEEDORES AS varchar(2)), '-') + ',' + "
                                         "ISNULL(CAST(PEND_TABLAS AS varchar(2)), '-') + ',' + "
                                         "ISNULL(CAST(PEND_ARTICULOS AS varchar(2)), '-') + ',' + "
                                         "ISNULL(CAST(PEND_PRECIOS AS varchar(2)), '-') FROM V_TA_TPV "
                                         "WHERE CODIGO = '%1'")
                              .arg(QString::fromLatin1(codigo)));
    };
    EXPECT_EQ(fila("   7"), (QList<QStringList>{{QString::fromLatin1(c.pendientes)}})) << c.programa;
    EXPECT_EQ(fila("   8"), (QList<QStringList>{{"-,-,-,-,-"}})) << c.programa;
  }
}

TEST_F(ConexionQXTest, DesdeLaConfiguracionConDefectosYDireccionRetirada) {
  {
    // The block matters: QSettings flushes to disk when destroyed, so the file is complete before
    // the session code reads it.
    QSettings ini(plat::RutaInstalacion(), QSettings::IniFormat);
    ini.setValue("Central/Servidor", "OTRO");
    ini.setValue("Central/Servidor1", sesiontest::kServidor);
    ini.setValue("Central/Base", kBase);
    ini.setValue("Central/Usuario", kBase);
    // The default password is kept encoded in the settings and has to be decoded before
    // connecting.
    ini.setValue("Central/Password", plat::gLibFunciones().Encriptar(sesiontest::kClaveBase));
    // The first set's server, configured below, is in this list, which is what makes it be
    // replaced.
    ini.setValue("Central/DireccionesRetiradas", QStringList{"10.9.9.9"});
  }
  session::VerificaConexionQX();
  Config(qx(), "grServer", "DATOS", "10.9.9.9");
  Config(qx(), "grdbname", "DATOS", "NO_EXISTE");
  Config(qx(), "gruser", "DATOS", "x");
  Config(qx(), "grpass", "DATOS", "y");
  // The first set fails (its retired address becomes the default server,
  // which does not answer); the second set's keys are missing, get their
  // defaults written (the password only used, never stored), and connect.
  EXPECT_TRUE(session::ConexionBaseRemota("", "", "", "", "", ""));
  // The replacement server is stored even though connecting with it failed.
  EXPECT_EQ(Filas(qx(), "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'GRSERVER'"), (QList<QStringList>{{"OTRO"}}));
  // The pattern covers the second set's keys, so a stored GRPASS1 would add a row and fail the
  // check.
  EXPECT_EQ(Filas(qx(), "SELECT CLAVE, VALOR FROM TA_CONFIGURACION WHERE CLAVE LIKE 'GR%1' ORDER BY CLAVE"),
            (QList<QStringList>{{"GRDBNAME1", kBase}, {"GRSERVER1", sesiontest::kServidor}, {"GRUSER1", kBase}}));
  // The session ends up with the values of the set that connected, not those of the first one
  // tried.
  EXPECT_EQ(data::gSesion().gPasswordRemoto, sesiontest::kClaveBase);
  EXPECT_EQ(data::gSesion().gBaseRemota, kBase);
  EXPECT_EQ(data::gSesion().gServidorRemoto, sesiontest::kServidor);
}

TEST_F(ConexionQXTest, IngresoDeEsteProgramaNoEscribeYOtroNombreSi) {
  data::gSesion().gUsuarioSistema = "ana";
  session::RegistraIngresoTarea("");
  EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM Control_Acceso"), (QList<QStringList>{{"0"}}));
  // The name is matched without regard to case, so this still counts as the program itself.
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
  // The menu entry is found by the program name inside Proceso, surrounded here by other text, and
  // Nombre then supplies the task recorded.
  Ejecuta(kBase, "INSERT INTO TA_MENU (Clave, Proceso, Nombre) VALUES ('T1', 'x INFORMES x', 'Informes varios')");
  Ejecuta(kBase, "INSERT INTO TA_TAREAS (USUARIO, TAREA) VALUES ('ana ', 'T1')");
  session::RegistraIngresoTarea("Informes");
  const auto filas = Filas(kBase, "SELECT Usuario, Formulario, Tarea, NombreUsuario FROM Control_Acceso");
  ASSERT_EQ(filas.size(), 1);
  // User, form and task are stored in upper case, while NombreUsuario keeps the login as typed.
  EXPECT_EQ(filas[0], (QStringList{"ANA", "INFORMES", "INFORMES VARIOS", "ana"}));
}

TEST_F(ConexionQXTest, SinConjuntoQueAbraDaFalsoYNoCambiaUnServidorNoRetirado) {
  {
    QSettings ini(plat::RutaInstalacion(), QSettings::IniFormat);
    ini.setValue("Central/Servidor", "OTRO");
    ini.setValue("Central/Servidor1", "OTRO1");
    ini.setValue("Central/Base", kBase);
    ini.setValue("Central/Usuario", kBase);
    // A wrong password on top of an unknown server makes the second set fail; the first fails
    // because its database does not exist.
    ini.setValue("Central/Password", plat::gLibFunciones().Encriptar("no-es"));
    ini.setValue("Central/DireccionesRetiradas", QStringList{"", "10.9.9.9"});
  }
  session::VerificaConexionQX();
  Config(qx(), "grServer", "DATOS", sesiontest::kServidor);
  Config(qx(), "grdbname", "DATOS", "NO_EXISTE");
  Config(qx(), "gruser", "DATOS", "x");
  Config(qx(), "grpass", "DATOS", "y");
  EXPECT_FALSE(session::ConexionBaseRemota("", "", "", "", "", ""));
  EXPECT_FALSE(data::DBRemota().gOpenFlag);
  // An empty retired address matches nothing: the configured server stays.
  EXPECT_EQ(Filas(qx(), "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'GRSERVER'"),
            (QList<QStringList>{{sesiontest::kServidor}}));
  // The default server of the second set was written before the attempt and remains after it
  // fails.
  EXPECT_EQ(Filas(qx(), "SELECT VALOR FROM TA_CONFIGURACION WHERE CLAVE = 'GRSERVER1'"), (QList<QStringList>{{"OTRO1"}}));
  // With no set connected, the session is not given a remote server.
  EXPECT_EQ(data::gSesion().gServidorRemoto, "");
}

}  // namespace
