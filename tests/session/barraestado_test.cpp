// The status bar on a real main window, with the session's main connection
// on the embedded server.

#include "support/session_fixture.h"

#include "platform/marvik.h"
#include "session/ui/barraestado.h"

#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QSizeGrip>
#include <QStatusBar>

using sesiontest::BancoSesion;
using sesiontest::kBase;

namespace {

class BarraEstadoTest : public BancoSesion {
 protected:
  void SetUp() override {
    BancoSesion::SetUp();
    // The application database has the till table and the restricted view
    // that users who are not administrators read (it shows every till).
    // Here its codes are wider, for the codes that come from outside.
    EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM SS_V_TA_CAJAS"), QList<QStringList>{{"0"}});
    Ejecuta(kBase, "DROP VIEW SS_V_TA_CAJAS");
    Ejecuta(kBase, "DROP TABLE V_TA_Cajas");
    Ejecuta(kBase, "CREATE TABLE V_TA_Cajas (IdCajas varchar(40) NOT NULL, Descripcion varchar(50) NULL)");
    Ejecuta(kBase, "CREATE VIEW SS_V_TA_CAJAS AS SELECT * FROM V_TA_Cajas");
    AbrePrincipal();
    ventana.resize(801, 300);  // a bar of 12015 twips
    barra = ventana.statusBar();
    session::CrearPanelesBarraPrincipal(*barra);
  }

  QString Texto(const QString& clave) const {
    QLabel* l = session::PanelBarra(*barra, clave);
    return l ? l->text() : QStringLiteral("<sin panel>");
  }
  QList<QStringList> Cajas() { return Filas(kBase, "SELECT IdCajas, Descripcion FROM V_TA_Cajas ORDER BY IdCajas"); }
  QList<int> Anchos() const {
    QList<int> a;
    for (int i = 1; i <= 7; ++i) a << session::PanelBarra(*barra, i)->width();
    return a;
  }

  QMainWindow ventana;
  QStatusBar* barra = nullptr;
};

TEST_F(BarraEstadoTest, SietePanelesConSusClavesEnOrden) {
  const QStringList claves = {"VERSION", "SERVER", "BASEDEDATOS", "USUARIO", "CAJA", "", "MENSAJE"};
  for (int i = 0; i < claves.size(); ++i) {
    QLabel* panel = session::PanelBarra(*barra, i + 1);
    ASSERT_NE(panel, nullptr) << i + 1;
    EXPECT_EQ(panel->objectName(), claves[i]);
    EXPECT_EQ(panel->textFormat(), Qt::PlainText);
    if (!claves[i].isEmpty()) {
      EXPECT_EQ(session::PanelBarra(*barra, claves[i]), panel);
    }
  }
  EXPECT_EQ(session::PanelBarra(*barra, 8), nullptr);
  EXPECT_EQ(session::PanelBarra(*barra, QString()), nullptr);
  EXPECT_EQ(session::PanelBarra(*barra, "caja"), session::PanelBarra(*barra, 5));
  // Left to right in the bar as in their positions.
  ventana.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
  for (int i = 1; i < 7; ++i) EXPECT_LT(session::PanelBarra(*barra, i)->x(), session::PanelBarra(*barra, i + 1)->x()) << i;
}

TEST_F(BarraEstadoTest, PrimeraLlamadaArmaLaBarraYDaDeAltaLaCaja) {
  data::gSesion().gCaja = "";
  session::ArmarBarraEstado(*barra, "");

  const session::VersionPrograma v = session::VersionDelPrograma();
  EXPECT_EQ(Texto("VERSION"), QStringLiteral("V.%1.%2.%3").arg(v.mayor).arg(v.menor).arg(v.revision));
  EXPECT_EQ(Texto("SERVER"), "Srv: LOCALHOST");
  EXPECT_EQ(Texto("BASEDEDATOS"), "Db: VENTAS");
  EXPECT_EQ(Texto("USUARIO"), "Uid: VENTAS");  // no session user: the SQL login
  EXPECT_EQ(Texto("MENSAJE"), "");
  // No till given: till 1, added in its width-4 form.
  EXPECT_EQ(data::gSesion().gCaja, "1");
  EXPECT_EQ(Cajas(), (QList<QStringList>{{"   1", "CAJA 1"}}));
  EXPECT_EQ(Texto("CAJA"), "1 CAJA 1");
  EXPECT_EQ(session::PanelBarra(*barra, 6)->text(), "");

  for (const char* clave : {"SERVER", "USUARIO", "BASEDEDATOS", "CAJA"})
    EXPECT_EQ(session::PanelBarra(*barra, clave)->toolTip(), Texto(clave)) << clave;
  EXPECT_EQ(session::PanelBarra(*barra, "VERSION")->toolTip(), "");
  EXPECT_EQ(session::PanelBarra(*barra, "MENSAJE")->toolTip(), "");

  // 5, 15, 15, 15, 10, 10 and 30 hundredths of the room the panels have;
  // the version's text, with air around it, takes what its share lacks
  // from the message's.
  const QList<int> a = Anchos();
  for (int i : {2, 3}) EXPECT_NEAR(a[i], a[1], 1) << i;
  for (int i : {4, 5}) EXPECT_NEAR(a[i] * 3, a[1] * 2, 4) << i;
  EXPECT_NEAR((a[0] + a[6]) * 3, a[1] * 7, 8);
  EXPECT_GE(a[0] * 3, a[1] - 3);
  EXPECT_TRUE(prompts->asked().empty());
}

TEST_F(BarraEstadoTest, LosSietePanelesCabenEnLaBarraYMuestranSusTextos) {
  for (const int ancho : {801, 1024}) {
    QMainWindow v;
    v.resize(ancho, 300);
    QStatusBar* b = v.statusBar();
    session::CrearPanelesBarraPrincipal(*b);
    session::ArmarBarraEstado(*b, "Copia de seguridad terminada");
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    if (const QString carpeta = qEnvironmentVariable("ZQ_CAPTURAS"); !carpeta.isEmpty())
      v.grab().save(QStringLiteral("%1/barra-%2.png").arg(carpeta).arg(ancho));
    int limite = b->width();
    if (auto* agarre = b->findChild<QSizeGrip*>(); agarre && agarre->isVisible()) limite = agarre->x();
    QLabel* mensaje = session::PanelBarra(*b, "MENSAJE");
    // The message panel keeps its right edge inside the bar.
    EXPECT_LE(mensaje->geometry().right() + 1, limite) << ancho;
    EXPECT_GE(mensaje->geometry().right() + 1, limite - 8) << ancho;  // and uses the room it has
    int suma = 0;
    for (int i = 1; i <= 7; ++i) {
      QLabel* p = session::PanelBarra(*b, i);
      suma += p->width();
      if (i < 7) {
        EXPECT_LE(p->geometry().right(), session::PanelBarra(*b, i + 1)->x()) << ancho << " " << i;
      }
    }
    EXPECT_GE(suma, b->width() - 70) << ancho;  // the shares use the room, not a part of it
    // The version, whatever the bar's width, is read in full.
    QLabel* version = session::PanelBarra(*b, "VERSION");
    EXPECT_LE(version->fontMetrics().horizontalAdvance(version->text()) + version->indent(), version->contentsRect().width())
        << ancho << " " << version->text().toStdString();
  }
}

TEST_F(BarraEstadoTest, LlamadaSiguienteSoloCambiaElMensaje) {
  session::ArmarBarraEstado(*barra, "");
  const QList<int> anchos = Anchos();
  const QString caja = Texto("CAJA");

  data::DBPrincipal().gServidor = "OTRO";
  data::gSesion().gUsuarioSistema = "ana";
  data::gSesion().gCaja = "9";
  ventana.resize(1200, 300);
  session::ArmarBarraEstado(*barra, "Copiando VENTAS...");

  EXPECT_EQ(Texto("MENSAJE"), "Copiando VENTAS...");
  EXPECT_EQ(Texto("SERVER"), "Srv: LOCALHOST");
  EXPECT_EQ(Texto("USUARIO"), "Uid: VENTAS");
  EXPECT_EQ(Texto("CAJA"), caja);
  EXPECT_EQ(Anchos(), anchos);
  EXPECT_EQ(Cajas().size(), 1);  // till 9 was not added
}

// The till panel and the till table for a till code given on the command
// line, with or without its row, and for a user who reads the till table
// through a restricted view.
TEST_F(BarraEstadoTest, CajaDeLaSesion) {
  struct Caso {
    const char* nombre;
    const char* caja;
    const char* filaPrevia;  // description of an existing row, or null
    const char* vista;       // restricted view's definition, or null
    QList<QStringList> tabla;
    const char* panel;
  };
  const QString drop = "1'); DROP TABLE TA_USUARIOS; --";
  const QList<Caso> casos = {
      {"existente", "7", "Caja del fondo", nullptr, {{"   7", "Caja del fondo"}}, "7 Caja del fondo"},
      {"existente con blancos", " 7 ", "Caja del fondo", nullptr, {{"   7", "Caja del fondo"}}, " 7  Caja del fondo"},
      {"nueva", "12", nullptr, nullptr, {{"  12", "CAJA 12"}}, "12 CAJA 12"},
      {"con comilla", "O'1", nullptr, nullptr, {{" O'1", "CAJA O'1"}}, "O'1 CAJA O'1"},
      {"con sentencia",
       "1'); DROP TABLE TA_USUARIOS; --",
       nullptr,
       nullptr,
       {{drop, "CAJA " + drop}},
       "1'); DROP TABLE TA_USUARIOS; -- CAJA 1'); DROP TABLE TA_USUARIOS; --"},
      // The table itself says the till exists; the user's view hides it.
      {"oculta por la vista",
       "7",
       "Caja del fondo",
       "SELECT * FROM V_TA_Cajas WHERE IdCajas <> '   7'",
       {{"   7", "Caja del fondo"}},
       "7 "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Ejecuta(kBase, "DELETE FROM V_TA_Cajas");
    if (c.filaPrevia) Ejecuta(kBase, QStringLiteral("INSERT INTO V_TA_Cajas VALUES ('   7', '%1')").arg(c.filaPrevia));
    if (c.vista) {
      Ejecuta(kBase, "DROP VIEW SS_V_TA_CAJAS");
      Ejecuta(kBase, QStringLiteral("CREATE VIEW SS_V_TA_CAJAS AS ") + c.vista);
    }
    QStatusBar nueva;
    session::CrearPanelesBarraPrincipal(nueva);
    data::gSesion().gCaja = c.caja;
    session::ArmarBarraEstado(nueva, "");
    EXPECT_EQ(Cajas(), c.tabla);
    EXPECT_EQ(session::PanelBarra(nueva, "CAJA")->text(), c.panel);
    EXPECT_EQ(data::gSesion().gCaja, c.caja);
  }
  EXPECT_EQ(Filas(kBase, "SELECT COUNT(*) FROM TA_USUARIOS").size(), 1);  // still there
  EXPECT_TRUE(prompts->asked().empty());
}

// A database without the till table, or a user without its restricted
// view: the till panel shows the code alone, and nothing is asked of the
// operator (at every start) nor written to the error log.
TEST_F(BarraEstadoTest, SinTablaDeCajasNoMuestraErroresNiLosRegistra) {
  for (const bool sinVista : {true, false}) {
    SCOPED_TRACE(sinVista ? "sin la vista del usuario" : "sin la tabla");
    data::DBPrincipal().gEsAdmin = false;
    Ejecuta(kBase, sinVista ? "DROP VIEW SS_V_TA_CAJAS" : "DROP TABLE V_TA_Cajas");
    QStatusBar nueva;
    session::CrearPanelesBarraPrincipal(nueva);
    data::gSesion().gCaja = "3";
    session::ArmarBarraEstado(nueva, "");
    EXPECT_EQ(session::PanelBarra(nueva, "CAJA")->text(), "3 ");
    EXPECT_EQ(session::PanelBarra(nueva, "SERVER")->text(), "Srv: LOCALHOST");
    EXPECT_TRUE(prompts->asked().empty());
    EXPECT_EQ(prompts->unexpected(), 0);
    EXPECT_FALSE(QFile::exists(dir.file("temp/QXERR.LOG")));
  }
}

TEST_F(BarraEstadoTest, UsuarioDeLaSesionGanaAlLoginSQL) {
  data::gSesion().gUsuarioSistema = "ana";
  session::ArmarBarraEstado(*barra, "listo");
  EXPECT_EQ(Texto("USUARIO"), "Uid: ana");
  EXPECT_EQ(session::PanelBarra(*barra, "USUARIO")->toolTip(), "Uid: ana");
  EXPECT_EQ(Texto("MENSAJE"), "listo");
}

TEST_F(BarraEstadoTest, PanelesQueFaltanSeSaltan) {
  // A bar without SERVER is set up on every call; one without CAJA still
  // makes sure the till exists.
  QStatusBar corta;
  session::AgregarPanelBarra(corta, "VERSION");
  session::AgregarPanelBarra(corta, "MENSAJE");
  corta.resize(300, 20);
  session::ArmarBarraEstado(corta, "uno");
  EXPECT_EQ(session::PanelBarra(corta, "MENSAJE")->text(), "uno");
  EXPECT_TRUE(session::PanelBarra(corta, "VERSION")->text().startsWith("V."));
  // 5 and 15 hundredths of the room in a bar of 300 pixels.
  const int primera = session::PanelBarra(corta, 1)->width();
  EXPECT_GE(primera, 13);
  EXPECT_LE(primera, 15);
  EXPECT_NEAR(session::PanelBarra(corta, 2)->width(), 3 * primera, 2);  // position 2 takes its share
  EXPECT_EQ(Cajas(), (QList<QStringList>{{"   1", "CAJA 1"}}));
}

TEST_F(BarraEstadoTest, TextoQueParecenEtiquetasSeMuestraTalCual) {
  data::gSesion().gUsuarioSistema = "<b>ana</b>";
  session::ArmarBarraEstado(*barra, "<i>x</i>");
  QLabel* usuario = session::PanelBarra(*barra, "USUARIO");
  EXPECT_EQ(usuario->text(), "Uid: <b>ana</b>");
  EXPECT_EQ(usuario->textFormat(), Qt::PlainText);
  EXPECT_TRUE(usuario->toolTip().contains("&lt;b&gt;ana&lt;/b&gt;"));
  EXPECT_EQ(session::PanelBarra(*barra, "MENSAJE")->textFormat(), Qt::PlainText);
}

}  // namespace

// The panels follow the configured FontSize, and the version keeps air
// around its text at either size.
TEST_F(BarraEstadoTest, LosPanelesSiguenElTamanoDeLetraYLaVersionRespira) {
  for (const int puntos : {9, 11}) {
    dir.write("program/RB774pz.INI", QStringLiteral("[%1_%2FontSize]\r\nFontSize=%3\r\n")
                                         .arg(plat::gLibSistema().UsuarioPC().toUpper(), kBase)
                                         .arg(puntos)
                                         .toLatin1());
    QMainWindow v;
    v.resize(801, 300);
    QStatusBar* b = v.statusBar();
    session::CrearPanelesBarraPrincipal(*b);
    session::ArmarBarraEstado(*b, "Listo");
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(session::PanelBarra(*b, i)->font().pointSize(), puntos) << i;
    QLabel* version = session::PanelBarra(*b, "VERSION");
    const QFontMetrics fm(version->font());
    EXPECT_GE(version->contentsRect().width(), fm.horizontalAdvance(version->text()) + fm.averageCharWidth())
        << puntos << " " << version->text().toStdString();
  }
}
