// The start-up flow over its services: unattended and interactive runs, a
// second copy, the configuration-table choice and the way it ends.

#include "session/entrada.h"
#include "session/estado.h"
#include "session/finprograma.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include "platform/folders.h"

#include <QFile>
#include <QStringList>

#include <functional>

namespace {

// Runs session::Main() with test doubles installed as its services and its main window, so no
// connection, second process or real window is needed. EntradaFalsa supplies the answers the
// start-up asks for and records the messages, while ConsolaFalsa logs the calls it gets, in order,
// as text. Each test sets the answers first, calls Main(), and then checks results such as the
// exit code, the logged calls or the session state. That state is global, so the fixture resets it
// before and after each test.
class ConsolaFalsa : public session::ConsolaPrincipal {
 public:
  void Cargar() override { llamadas << "Cargar"; }
  void Mostrar() override { llamadas << "Mostrar"; }
  void MarcarCompleto(bool c) override { llamadas << (c ? "Completo" : "NoCompleto"); }
  // Logs the flag as it stands at the moment of the call, which proves that gEsAutomatico is set
  // before the backup starts and not after it.
  void EjecutaBck() override { llamadas << QStringLiteral("EjecutaBck automatico=%1").arg(data::gSesion().gEsAutomatico); }
  QStringList llamadas;
};

struct Mensaje {
  QString texto, titulo;
  int segundos = 0;
};

// The start-up's services over the test's answers.
class EntradaFalsa final : public session::ServiciosEntrada {
 public:
  void VerificaConexion() override {
    // When set, the function replaces the whole body: neither the parameter nor the table name
    // below is stored.
    if (verificaConexion) return verificaConexion();
    data::gSesion().gParametroAdicional = parametro;
    // Lower case on purpose for the checks: the upper-case names expected later can only come from
    // Main() itself.
    data::gSesion().gTablaConfig = "ta_configuracion";
  }
  bool InstanciaPrevia(QString& n) override {
    nombrePedido = n;
    return otraCopia;
  }
  bool ExisteCampo(const QString& t, const QString& c) override {
    // Only this one table and field can exist, and only while tieneDireccion is true. Letter case
    // is ignored, so the tests don't depend on how the caller writes the names.
    return t.compare("ta_configuracion2", Qt::CaseInsensitive) == 0 && c.compare("direccion", Qt::CaseInsensitive) == 0 &&
           tieneDireccion;
  }
  void MensajeTemporal(const QString& t, int, const QString& ti, int seg) override { mensajes.push_back({t, ti, seg}); }

  std::function<void()> verificaConexion;  // replaces the session start when set
  QString parametro;
  bool otraCopia = false;
  bool tieneDireccion = false;
  QString nombrePedido;
  std::vector<Mensaje> mensajes;
};

class EntradaTest : public ::testing::Test {
 protected:
  void SetUp() override { data::gSesion() = data::SessionState{}; }
  void TearDown() override { data::gSesion() = data::SessionState{}; }

  testsupport::TempDir dir_{true};
  EntradaFalsa entrada_;
  // Declared after the object it installs, so it is destroyed first and the service never outlives
  // its target. The same holds for the console pair below.
  plat::ScopedService<session::ServiciosEntrada> guardaEntrada_{entrada_};
  ConsolaFalsa consola_;
  plat::ScopedService<session::ConsolaPrincipal> guardaConsola_{consola_};
  QString& parametro_ = entrada_.parametro;
  bool& otraCopia_ = entrada_.otraCopia;
  bool& tieneDireccion_ = entrada_.tieneDireccion;
  QString& nombrePedido_ = entrada_.nombrePedido;
  std::vector<Mensaje>& mensajes_ = entrada_.mensajes;
};

TEST_F(EntradaTest, DesatendidaConUnoRespaldaSinMostrarYTermina) {
  parametro_ = "1";
  const auto r = session::Main();
  EXPECT_FALSE(r.enEjecucion);
  EXPECT_EQ(r.codigo, session::kSalidaOk);
  EXPECT_EQ(consola_.llamadas, QStringList({"Cargar", "EjecutaBck automatico=1"}));
  EXPECT_TRUE(data::gSesion().gEsAutomatico);
  EXPECT_EQ(nombrePedido_, "ZQ_BACKUP.EXE");
}

TEST_F(EntradaTest, DesatendidaCompletoEnCualquierCasoMarcaForzarCompleto) {
  // The leading bar and the lower-case word still select a full backup, and "Completo" has to be
  // logged before the backup runs.
  parametro_ = "|completo";
  const auto r = session::Main();
  EXPECT_FALSE(r.enEjecucion);
  EXPECT_EQ(r.codigo, session::kSalidaOk);
  EXPECT_EQ(consola_.llamadas, QStringList({"Cargar", "Completo", "EjecutaBck automatico=1"}));
}

TEST_F(EntradaTest, OtroParametroAbreLaVentana) {
  for (const char* p : {"", "Automatica", "2"}) {
    consola_.llamadas.clear();
    parametro_ = p;
    // Main() runs several times in this test without a new SetUp(), so the log and the flag are
    // cleared by hand for each parameter.
    data::gSesion().gEsAutomatico = false;
    const auto r = session::Main();
    EXPECT_TRUE(r.enEjecucion) << p;
    EXPECT_EQ(consola_.llamadas, QStringList({"Mostrar"})) << p;
    EXPECT_FALSE(data::gSesion().gEsAutomatico) << p;
  }
}

TEST_F(EntradaTest, SegundaCopiaProgramadaTerminaSinMensaje) {
  otraCopia_ = true;
  parametro_ = "1";
  const auto r = session::Main();
  EXPECT_FALSE(r.enEjecucion);
  EXPECT_EQ(r.codigo, session::kSalidaInstanciaPrevia);
  EXPECT_TRUE(mensajes_.empty());
  EXPECT_TRUE(consola_.llamadas.isEmpty());
}

TEST_F(EntradaTest, SegundaCopiaManualAvisaDiezSegundosYTermina) {
  otraCopia_ = true;
  const auto r = session::Main();
  EXPECT_EQ(r.codigo, session::kSalidaInstanciaPrevia);
  ASSERT_EQ(mensajes_.size(), 1u);
  EXPECT_EQ(mensajes_[0].texto, "YA SE ESTÁ EJECUTANDO UNA INSTANCIA DE ESTE PROCESO, DEBE CERRAR LA ANTERIOR PARA "
                                "PODER ABRIR UNA NUEVA");
  EXPECT_EQ(mensajes_[0].titulo, "ATENCION");
  EXPECT_EQ(mensajes_[0].segundos, 10);
  EXPECT_TRUE(consola_.llamadas.isEmpty());
}

TEST_F(EntradaTest, EligeLaTablaDeConfiguracion) {
  tieneDireccion_ = false;
  session::Main();
  EXPECT_EQ(data::gSesion().gTablaConfig, "TA_CONFIGURACION");
  tieneDireccion_ = true;
  session::Main();
  EXPECT_EQ(data::gSesion().gTablaConfig, "TA_CONFIGURACION2");
}

TEST_F(EntradaTest, FalloDelInicioDeSesionDevuelveSuCodigo) {
  // The session start ends the program from inside the service, yet Main() returns normally with
  // that exit code, and the reason lands in the log read below.
  entrada_.verificaConexion = [] { session::TerminarPrograma(session::kSalidaErrorSesion, "prueba: sin conexion"); };
  const auto r = session::Main();
  EXPECT_FALSE(r.enEjecucion);
  EXPECT_EQ(r.codigo, session::kSalidaErrorSesion);
  EXPECT_TRUE(consola_.llamadas.isEmpty());
  QFile log(plat::tempFolder() + "/QXERR.LOG");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("prueba: sin conexion"));
}

TEST_F(EntradaTest, SinVentanaPrincipalInstaladaEsUnErrorDeInicio) {
  // The base class can be created as it is. Within this test it takes the place of consola_, and
  // both the unattended and the interactive path must end with the session error code.
  session::ConsolaPrincipal ninguna;  // a start-up that installed no main window
  plat::ScopedService<session::ConsolaPrincipal> sinVentana(ninguna);
  parametro_ = "1";
  EXPECT_EQ(session::Main().codigo, session::kSalidaErrorSesion);
  parametro_ = "";
  const auto r = session::Main();
  EXPECT_FALSE(r.enEjecucion);
  EXPECT_EQ(r.codigo, session::kSalidaErrorSesion);
}

}  // namespace
