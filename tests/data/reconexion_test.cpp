// Reconnection: the evaluated recovery with the window frmReconectar, against
// a database whose folder is moved away and back while the program waits.

#include "support/db_fixture.h"

#include "data/ui/frmreconectar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

using namespace data;
using datatest::BancoDB;

namespace {

frmReconectar* Ventana() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<frmReconectar*>(w); f && f->isVisible()) return f;
  return nullptr;
}

// Runs `accion` once the reconnection window is on screen and `cuando`
// holds for it.
void AlVerLaVentana(std::function<bool(frmReconectar&)> cuando, std::function<void(frmReconectar&)> accion) {
  auto* t = new QTimer;
  QObject::connect(t, &QTimer::timeout, [t, cuando, accion] {
    if (frmReconectar* f = Ventana(); f && cuando(*f)) {
      t->stop();
      t->deleteLater();
      accion(*f);
    }
  });
  t->start(20);
}

class Reconexion : public BancoDB {
 protected:
  void SetUp() override {
    BancoDB::SetUp();
    QDir().mkpath(dir.file("datos"));
    cadena = QStringLiteral("Driver=SQLite3;Database=%1;").arg(dir.file("datos/base.db"));
    Abre(db, cadena);
    Ejecuta(db, "CREATE TABLE T (a VARCHAR(10))");
    Ejecuta(db, "INSERT INTO T VALUES ('hola')");
    DBPrincipal().gServidor = "SRV1";
  }
  void TearDown() override {
    // Leave nothing behind the process' event loop.
    QApplication::processEvents();
    BancoDB::TearDown();
  }
  // The connection drops and its database cannot be reached any more.
  void Cae() {
    db.gCnn.Close();
    ASSERT_TRUE(QDir().rename(dir.file("datos"), dir.file("fuera")));
  }
  void Vuelve() { ASSERT_TRUE(QDir().rename(dir.file("fuera"), dir.file("datos"))); }

  DB_Dll db;
  QString cadena;
  // The reconnection window, as the program installs it.
  VentanaReconexion ventana;
  plat::ScopedService<ProgresoReconexion> guardaVentana{ventana};
};

}  // namespace

TEST_F(Reconexion, LaConexionVuelveMientrasLaVentanaEspera) {
  Cae();
  prompts->queueAnswer(plat::vbYes);  // "¿Querés que intentemos reconectar?"
  QString texto, titulo;
  AlVerLaVentana([](frmReconectar& f) { return f.prgIntentos()->value() >= 20; },
                 [&](frmReconectar& f) {
                   titulo = f.windowTitle();
                   texto = f.lblMensaje()->text();
                   EXPECT_FALSE(f.CmdReintentar()->isEnabled());
                   EXPECT_TRUE(f.cmdCancelar()->isEnabled());
                   Vuelve();
                 });
  ado::Recordset rs;
  ASSERT_TRUE(db.AbrirRecordset(QString("SELECT a FROM T"), rs));
  EXPECT_EQ(rs.value(0).toString(), "hola");
  EXPECT_TRUE(db.gOpenFlag);
  EXPECT_EQ(Ventana(), nullptr);  // closed once the connection came back
  EXPECT_EQ(terminaciones, 0);
  EXPECT_EQ(titulo, QString::fromUtf8("Intentando reconectar con el servidor…"));
  EXPECT_EQ(texto, "Intentando reconectar con el servidor...\nAsegurarConexion");
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_EQ(prompts->asked()[0].title, QString::fromUtf8("Conexión a la base de datos"));
  EXPECT_EQ(prompts->asked()[0].style, plat::vbCritical | plat::vbYesNo);
  EXPECT_TRUE(prompts->asked()[0].text.startsWith(QString::fromUtf8("SE PERDIÓ LA CONEXION CON EL SERVIDOR. (SRV1) ")));
}

TEST_F(Reconexion, ReintentarEmpiezaOtroCicloYCerrarSistemaTerminaElPrograma) {
  Cae();
  prompts->queueAnswer(plat::vbYes);
  int ciclos = 0;
  std::vector<int> progresoAlReintentar;
  // On the last try of the first cycle "Reintentar" is enabled; pressing it
  // starts a new cycle from 0. Then "Cerrar Sistema" ends the program.
  AlVerLaVentana([](frmReconectar& f) { return f.CmdReintentar()->isEnabled(); },
                 [&](frmReconectar& f) {
                   progresoAlReintentar.push_back(f.prgIntentos()->value());
                   ++ciclos;
                   QTest::mouseClick(f.CmdReintentar(), Qt::LeftButton);
                   AlVerLaVentana([](frmReconectar& g) { return !g.Reintentar && g.prgIntentos()->value() > 0; },
                                  [&](frmReconectar& g) {
                                    progresoAlReintentar.push_back(g.prgIntentos()->value());
                                    QTest::mouseClick(g.cmdCancelar(), Qt::LeftButton);
                                  });
                 });
  ado::Recordset rs;
  EXPECT_THROW(db.AbrirRecordset(QString("SELECT a FROM T"), rs), FinPrograma);
  EXPECT_EQ(terminaciones, 1);
  EXPECT_EQ(ciclos, 1);
  ASSERT_EQ(progresoAlReintentar.size(), 2u);
  EXPECT_EQ(progresoAlReintentar[0], 100);
  EXPECT_EQ(progresoAlReintentar[1], 10);
  EXPECT_FALSE(db.gOpenFlag);
  Vuelve();
}

TEST_F(Reconexion, ContestarNoTerminaElProgramaSinVentana) {
  Cae();
  prompts->queueAnswer(plat::vbNo);
  ado::Recordset rs;
  EXPECT_THROW(db.AbrirRecordset(QString("SELECT a FROM T"), rs), FinPrograma);
  EXPECT_EQ(terminaciones, 1);
  EXPECT_EQ(prompts->asked().size(), 1u);
  Vuelve();
}

TEST_F(Reconexion, UnaReaperturaSilenciosaAlcanzaSinPreguntar) {
  // Dropped, but reachable again: the quiet reopen is enough.
  db.gCnn.Close();
  ado::Recordset rs;
  ASSERT_TRUE(db.AbrirRecordset(QString("SELECT a FROM T"), rs));
  EXPECT_TRUE(prompts->asked().empty());
  // The configured command time-out survives the reconnection.
  db.gCnn.setCommandTimeout(45);
  EXPECT_TRUE(db.ReintentaConectar());
  EXPECT_EQ(db.gCnn.CommandTimeout(), 45);
  EXPECT_EQ(db.gConnString, cadena);  // the added time-out goes only to the open call
  EXPECT_EQ(db.gCnn.ConnectionString(), cadena + ";Connect Timeout=5");
}

TEST_F(Reconexion, UnFalloQueLaReconexionNoCuraLlegaAlDialogo) {
  // The statement's connection stays closed while the instance's own one
  // reopens every time: after a few quiet reopens the error goes to the
  // error dialog instead of being retried for ever.
  ado::Connection cerrada;
  prompts->queueAnswer(plat::vbAbort);
  ado::Recordset rs;
  EXPECT_FALSE(db.AbrirRecordset(QString("SELECT a FROM T"), rs, &cerrada));
  ASSERT_EQ(prompts->asked().size(), 1u);
  EXPECT_TRUE(prompts->asked()[0].text.contains("AbrirRecordset"));
  EXPECT_EQ(terminaciones, 0);
}

TEST_F(Reconexion, SinCadenaNoHayReconexion) {
  DB_Dll vacia;
  EXPECT_FALSE(vacia.ReintentaConectar());
  EXPECT_FALSE(vacia.gOpenFlag);
}

TEST_F(Reconexion, DesatendidoTerminaConElErrorAnotadoYSinEsperar) {
  Cae();
  {
    plat::UnattendedPrompter desatendido(dir.file("desatendido.log"));
    plat::ScopedPrompter guarda(desatendido);
    QElapsedTimer reloj;
    reloj.start();
    ado::Recordset rs;
    EXPECT_THROW(db.AbrirRecordset(QString("SELECT a FROM T"), rs), FinPrograma);
    EXPECT_LT(reloj.elapsed(), 30000);
  }
  EXPECT_EQ(terminaciones, 1);
  EXPECT_TRUE(QString::fromUtf8(dir.read("desatendido.log")).contains("SE PERDI"));
  Vuelve();
}
