// Every operator window at the suite's two usual font sizes (9 and 11
// points, set per user and database in RB774pz.INI): each text a control
// shows fits the control. With ZQ_CAPTURAS naming a folder, each window is
// also written there as a PNG, to be looked at.

#include "data/db_dll.h"
#include "data/ui/frmacceso.h"
#include "data/ui/frmreconectar.h"
#include "platform/marvik.h"
#include "support/capturas.h"
#include "session/ui/dll_display.h"
#include "session/ui/estilo.h"
#include "session/ui/frmmsgbox.h"
#include "session/ui/frmsplashbck.h"
#include "session/ui/fss_statusch.h"
#include "session/ui/lbf_ctrldisplay.h"
#include "session/ui/notificacion.h"
#include "session/reloj.h"
#include "support/qt_print.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

#include "data/ui/estiloventanas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace {

using testsupport::TextosCortados;

class Ventanas : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    session::RegistrarSustitutosFuentes();
    const QString usuario = plat::gLibSistema().UsuarioPC().toUpper();
    dir_.write("program/RB774pz.INI",
               QStringLiteral("[%1_VENTASFontSize]\r\nFontSize=%2\r\n").arg(usuario).arg(GetParam()).toLatin1());
    data::DBPrincipal().gDBName = QStringLiteral("VENTAS");
    guardaEstilo_.emplace(estilo_);
  }
  void TearDown() override {
    data::DBPrincipal().gDBName.clear();
    guardaEstilo_.reset();
  }
  // The data windows take the session's theming, as the program's run gives it.
  struct EstiloSesion final : data::EstiloVentanas {
    void Aplicar(QWidget& v) override { session::AplicarEstiloFormulario(v, true); }
  } estilo_;
  std::optional<plat::ScopedService<data::EstiloVentanas>> guardaEstilo_;
  QString Nombre(const char* ventana) const { return QStringLiteral("%1-%2").arg(ventana).arg(GetParam()); }
  void Revisar(QWidget& v, const char* nombre) {
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QApplication::processEvents();
    testsupport::Capturar(v, Nombre(nombre));
    EXPECT_EQ(TextosCortados(v), QStringList()) << nombre << " a " << GetParam() << " puntos";
  }

  testsupport::TempDir dir_{true};
};

TEST(Fuentes, LasCarasDeLaSuiteTienenSustitutosDeIgualMedida) {
  session::RegistrarSustitutosFuentes();
  struct Caso {
    const char* cara;
    const char* sustituto;
  } casos[] = {{"Segoe UI", "Liberation Sans"},
               {"Tahoma", "Tahoma"},
               {"Arial", "Liberation Sans"},
               {"MS Sans Serif", "Liberation Sans"},
               {"Calibri", "Carlito"}};
  for (const auto& c : casos)
    EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(c.cara), 9)).family(), QString::fromLatin1(c.sustituto)) << c.cara;
  // The faces the themed windows use hold their letters within their line
  // height: a label sized to a line shows its descenders.
  for (const char* cara : {"Segoe UI", "MS Sans Serif", "Arial", "Calibri"})
    for (const int puntos : {8, 9, 11}) {
      const QFontMetrics fm(QFont(QString::fromLatin1(cara), puntos));
      const QRect tinta = fm.tightBoundingRect(QStringLiteral("Domingo gjpqy"));
      EXPECT_LE(tinta.height(), fm.height()) << cara << " " << puntos;
    }
}

// A caption marked bold is drawn with heavier strokes than a regular one:
// more ink for the same text.
TEST(Fuentes, LoQueEsNegritaSeVeNegrita) {
  session::RegistrarSustitutosFuentes();
  const auto tinta = [](const char* cara, bool negrita) {
    QLabel l(QStringLiteral("Control de Acceso MARVIK"));
    QFont f(QString::fromLatin1(cara), 12);
    f.setBold(negrita);
    l.setFont(f);
    l.adjustSize();
    const QImage img = l.grab().toImage();
    int oscuros = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) oscuros += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
    return oscuros;
  };
  for (const char* cara : {"Segoe UI", "Tahoma", "MS Sans Serif", "Calibri"})
    EXPECT_GT(tinta(cara, true), tinta(cara, false) * 5 / 4) << cara;
}

TEST_P(Ventanas, ElDialogoDeAcceso) {
  data::frmAcceso f;
  f.findChild<QLineEdit*>("TxtUserId")->setText(QStringLiteral("ana"));
  f.findChild<QLineEdit*>("TxtUserPassword")->setText(QStringLiteral("secreta"));
  Revisar(f, "frmAcceso");
  // The hints, each from its start.
  f.findChild<QLineEdit*>("TxtDbName")->clear();
  f.findChild<QLineEdit*>("TxtServidor")->clear();
  testsupport::Capturar(f, Nombre("frmAcceso-pistas"));
  EXPECT_EQ(TextosCortados(f), QStringList());
  // A hint is read whole, not just its start.
  f.findChild<QLineEdit*>("TxtUserId")->clear();
  f.findChild<QLineEdit*>("TxtUserId")->setFocus();
  QApplication::processEvents();
  for (const char* nombre : {"TxtUserId", "TxtDbName", "TxtServidor"}) {
    auto* caja = f.findChild<QLineEdit*>(nombre);
    const int ancho = QFontMetrics(caja->font()).horizontalAdvance(caja->text());
    EXPECT_LE(ancho + 6, caja->width()) << nombre << ": " << caja->text().toStdString();
  }
}

TEST_P(Ventanas, LaVentanaDeReconexion) {
  data::frmReconectar f;
  f.lblMensaje()->setText(QStringLiteral("Intentando reconectar con el servidor...\nAbrirRecordset"));
  f.prgIntentos()->setValue(40);
  Revisar(f, "frmReconectar");
}

TEST_P(Ventanas, ElAvisoAlOperador) {
  for (const short estilo : {16, 64, 32, 48, 0}) {
    session::FrmMsgBox f;
    f.Titulo = QStringLiteral("Aviso al operador");
    f.mensaje = QStringLiteral("El proceso de copia de seguridad terminó correctamente.");
    for (int i = 0; i < 5; ++i) f.Image1(i)->setVisible(false);
    const int slot = estilo == 16 ? 0 : estilo == 64 ? 1 : estilo == 32 ? 2 : estilo == 48 ? 3 : 4;
    f.Image1(slot)->setVisible(true);
    Revisar(f, QStringLiteral("FrmMsgBox-%1").arg(estilo).toLatin1().constData());
  }
}

// A long message makes the box grow to it, as a message box does, within
// the screen.
TEST_P(Ventanas, ElAvisoAlOperadorCreceConUnMensajeLargo) {
  session::FrmMsgBox f;
  f.Titulo = QStringLiteral("ATENCION");
  f.mensaje = QStringLiteral("Esta base viene del archivo BASES.TXT, no se puede eliminar desde aqui.\r\n"
                             "Solo se pueden eliminar las bases agregadas a mano con el boton Agregar. ")
                  .repeated(4);
  f.Image1(4)->setVisible(true);
  Revisar(f, "FrmMsgBox-largo");
  const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(pantalla.contains(f.frameGeometry())) << f.frameGeometry().width() << "x" << f.frameGeometry().height();
  auto* boton = f.findChild<QPushButton*>("CmdAceptar");
  auto* mensaje = f.findChild<QLabel*>("LblMensaje");
  EXPECT_GT(boton->y(), mensaje->geometry().bottom());
  EXPECT_LE(boton->geometry().bottom(), f.height());
}

// A message the screen's height cannot hold at two thirds of its width
// takes the rest of the width before a line is cut.
TEST_P(Ventanas, ElAvisoAlOperadorUsaElAnchoQueQuedaAntesDeCortar) {
  session::FrmMsgBox f;
  f.Titulo = QStringLiteral("ATENCION");
  const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
  // Lines that fit the screen's width once, and wrap in two at two thirds
  // of it; as many as the screen's height holds once.
  QFont fuente = session::FuenteFormulario();
  fuente.setPointSize(GetParam());
  const QFontMetrics fm(fuente);
  QString linea;
  while (fm.horizontalAdvance(linea + QStringLiteral("palabra ")) < pantalla.width() * 3 / 4)
    linea += QStringLiteral("palabra ");
  const int lineas = pantalla.height() / fm.lineSpacing() * 2 / 3;
  QStringList texto;
  for (int i = 0; i < lineas; ++i) texto << QString::number(i) + QLatin1Char(' ') + linea;
  f.mensaje = texto.join(QStringLiteral("\r\n"));
  f.Image1(4)->setVisible(true);
  Revisar(f, "FrmMsgBox-ancho");
  EXPECT_TRUE(pantalla.contains(f.frameGeometry())) << f.frameGeometry().width() << "x" << f.frameGeometry().height();
  EXPECT_GT(f.width(), pantalla.width() * 2 / 3);
}

TEST_P(Ventanas, ElCartelDeProgreso) {
  session::Dll_Display cartel;
  cartel.CartelInicio(QStringLiteral("Conectando Base de Datos"), 1);
  bool cancelado = false;
  cartel.CartelMostrar(cancelado, QVariant(QStringLiteral("Iniciando Aplicacion")), QVariant(QStringLiteral("ZQ_BACKUP")),
                       QVariant(QStringLiteral("Espere por favor")));
  ASSERT_NE(cartel.Ventana(), nullptr);
  Revisar(*cartel.Ventana(), "cartel");
  cartel.CartelCerrar();
}

TEST_P(Ventanas, LaTiraDeEstadoYElSplash) {
  session::FSS_StatusCH tira;
  tira.Inicializar(QStringLiteral("Enviando copia al servidor FTP"));
  tira.resize(tira.sizeHint().expandedTo(QSize(400, 60)));
  Revisar(tira, "tira");
  session::FrmSplashBCK splash;
  splash.ActualizarDatos(QStringLiteral("Copia de seguridad"), QStringLiteral("Comprimiendo"),
                         QStringLiteral("VENTAS_20261217.BAK"));
  Revisar(splash, "splash");
}

TEST_P(Ventanas, LaNotificacion) {
  session::RitmoFijo rapido(0.01);
  plat::ScopedService<session::RitmoVentanas> guardaRitmo(rapido);
  auto* splash = new session::FrmSplashBCK;
  splash->ActualizarDatos(QStringLiteral("Copia de seguridad"), QStringLiteral("Enviando"),
                          QStringLiteral("VENTAS_20261217.rar"));
  session::MostrarNotificacion(splash, 0, 220, 5, 4080, 1350);
  QApplication::processEvents();
  testsupport::Capturar(*splash, Nombre("notificacion"));
  EXPECT_EQ(TextosCortados(*splash), QStringList());
  session::MostrarNotificacion(splash, 1, 220, 5, 4080, 1350);
}

INSTANTIATE_TEST_SUITE_P(Tamanos, Ventanas, ::testing::Values(9, 11));

}  // namespace
