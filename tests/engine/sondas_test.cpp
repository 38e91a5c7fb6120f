// Probes of the SQL Server and control events on the embedded server.

#include "support/session_fixture.h"

#include "engine/control.h"
#include "engine/sondas.h"
#include "session/conexionqx.h"
#include "support/server_fixtures.h"
#include "platform/folders.h"
#include "platform/textfile.h"

#include <QDir>

using sesiontest::BancoSesion;
using sesiontest::kBase;

namespace {

class Sondas : public BancoSesion {
 protected:
  // The base set-up runs first, then the main connection is opened, because the probes take no
  // connection argument and work on the one the session holds.
  void SetUp() override {
    BancoSesion::SetUp();
    AbrePrincipal();
    session::VerificaConexionQX();
  }

  // The central server the control events go to.
  static void ServidorCentral(const QString& base, const QString& usuario, const QString& clave) {
    // RegistrarControl receives no server either: it finds its target in this shared session
    // state, which therefore has to be filled before the first event.
    data::SessionState& s = data::gSesion();
    s.gServidorRemoto = sesiontest::kServidor;
    s.gBaseRemota = base;
    s.gUsuarioRemoto = usuario;
    s.gPasswordRemoto = clave;
  }
};

}  // namespace

// The minor number is padded to two digits, so 6.1 gives "6.01" while 5.15 stays as it is.
// Whatever follows the minor number is dropped, and a text without numbers gives "0.00".
TEST(VersionSistema, MajorAndMinorFromTheKernelRelease) {
  EXPECT_EQ(engine::VersionDeRelease("6.1.0-18-amd64"), "6.01");
  EXPECT_EQ(engine::VersionDeRelease("10.0"), "10.00");
  EXPECT_EQ(engine::VersionDeRelease("5.15"), "5.15");
  EXPECT_EQ(engine::VersionDeRelease("abc"), "0.00");
  EXPECT_FALSE(engine::VersionWindows().isEmpty());
}

TEST_F(Sondas, ServerFactsLogNameAndSize) {
  // The starting letters are markers: if a probe failed to write one of its outputs, the marker
  // would still be there and the comparison would fail.
  QString version = "v", edicion = "e", maquina = "m";
  engine::DatosServidorSQL(version, edicion, maquina);
  EXPECT_EQ(version, instancia->settings().productVersion);
  EXPECT_EQ(edicion, instancia->settings().edition);
  EXPECT_EQ(maquina, plat::gLibSistema().NombrePC().toUpper());
  EXPECT_EQ(engine::NombreLogicoLog(), kBase + "_log");
  QString tamanio = "sin leer";
  engine::TamanioBase(tamanio);
  // The figure depends on the database files, so only the unit is checked.
  EXPECT_TRUE(tamanio.endsWith(" MB")) << tamanio.toStdString();
}

TEST_F(Sondas, ClosedConnectionLeavesOutputsAlone) {
  data::DBPrincipal().gCnn.Close();
  QString version = "v", edicion = "e", maquina = "m", tamanio = "t";
  engine::DatosServidorSQL(version, edicion, maquina);
  engine::TamanioBase(tamanio);
  // Joining the four texts checks them at once: "vemt" appears only if none of them was touched.
  EXPECT_EQ(version + edicion + maquina + tamanio, "vemt");
  // This probe returns its value and has no output to leave alone, so a closed connection surfaces
  // as an exception that the caller must expect.
  EXPECT_THROW(engine::NombreLogicoLog(), plat::LibError);
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(Sondas, ControlEventsOfOneSequenceShareTheServersId) {
  CreaBase("CENTRAL", "clave-central", "tablas_estadisticas.sql");
  {
    // The administrator session lives only in this block and is gone before the events are written
    // through their own connection.
    auto s = Sa("CENTRAL");
    ASSERT_TRUE(sqlsrv::installFixture(*s, "sp_insertaControl").ok());
  }
  // The client code is looked up under a key ending in the database name; it comes back as
  // IdCliente in the rows below.
  Config(session::NombreBaseEstadisticas(), "FTP_CODIGOCTA_" + kBase, "DATOS", "C-0042");
  ServidorCentral("CENTRAL", "CENTRAL", "clave-central");
  qint32 id = 0;
  // The id goes in and out: with 0 the server assigns a new one, and passing that same variable to
  // the later events ties them to this sequence.
  engine::RegistrarControl(id, "A", "Inicia Copia a GDrive");
  ASSERT_GT(id, 0);
  EXPECT_TRUE(prompts->asked().empty());
  const qint32 primero = id;
  engine::RegistrarControl(id, "V", "Error en Copia a GDrive");
  engine::RegistrarControl(id, "F", "Finalizada Copia a GDrive");
  EXPECT_EQ(id, primero);
  // Ordering by IdRegistro returns the rows as they were inserted, so index 0 is the start event
  // and index 2 the final one.
  const auto filas = Filas("CENTRAL", "SELECT IdControl, Tipo, IdCliente, BaseDatos, MensajeError FROM CONTROL_BACKUP "
                                      "ORDER BY IdRegistro");
  ASSERT_EQ(filas.size(), 3);
  EXPECT_EQ(filas[0], (QStringList{QString::number(primero), "A", "C-0042", kBase + "( )", "Inicia Copia a GDrive"}));
  EXPECT_EQ(filas[2][1], "F");
  EXPECT_EQ(filas[2][0], QString::number(primero));
}

// Failing to connect neither throws nor changes the id, so the caller can continue with 0, which
// means that no sequence was opened.
TEST_F(Sondas, UnreachableCentralServerLeavesTheIdAsItWas) {
  ServidorCentral("NO_EXISTE", "x", "y");
  qint32 id = 0;
  engine::RegistrarControl(id, "A", "Inicia");
  EXPECT_EQ(id, 0);
}

// A central server that refuses the event: the run goes on without an id,
// and the error log says why.
TEST_F(Sondas, ARefusedControlEventIsLogged) {
  CreaBase("CENTRAL", "clave-central", "tablas_estadisticas.sql");  // without sp_insertaControl
  ServidorCentral("CENTRAL", "CENTRAL", "clave-central");
  qint32 id = 0;
  engine::RegistrarControl(id, "A", "Inicia Copia a GDrive");
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(prompts->asked().empty());
  // A log file that is missing reads as empty text, so the check below fails with a clear message
  // instead of breaking on an absent value.
  const QString log = QString::fromLatin1(plat::readBytes(QDir(plat::tempFolder()).filePath("QXERR.LOG")).value_or(""));
  EXPECT_TRUE(log.contains("No se registro el evento \"A\" en el servidor central")) << log.toStdString();
}
