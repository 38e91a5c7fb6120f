// The progress banner: lines, the cancel flag, closing, and the animation.

#include "session/ui/dll_display.h"

#include "session/ui/lbf_ctrldisplay.h"
#include "session/reloj.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace session;

namespace {

// Exercises the progress banner through Dll_Display: opening it with a title and a cancel option,
// writing its lines, reading back the cancel flag and closing it. The tests drive the public calls
// and then look at the window that Ventana() returns. Whether anything is still on screen is
// checked through the application's top-level widgets instead, because Ventana() is null once the
// banner is closed. The frame counter is tested on a bare window by calling its tick directly, and
// once more with the timer running at a shortened rhythm.
int BannersVisibles() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("Lbf_CtrlDisplay") && w->isVisible()) ++n;
  }
  return n;
}

QString Linea(Dll_Display& d, int i) { return d.Ventana()->LblCtrol(i)->text(); }

class Banner : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{true};
};

}  // namespace

TEST_F(Banner, InicioMuestraSinCancelarYConTitulo) {
  Dll_Display d;
  d.CartelInicio("Conectando Base de Datos", 0);
  Lbf_CtrlDisplay* v = d.Ventana();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->windowTitle(), "Conectando Base de Datos");
  EXPECT_FALSE(v->CmdDisplayCancelar()->isVisible());
  EXPECT_EQ(v->CmdDisplayCancelar()->text(), "&Cancelar");
  EXPECT_NEAR(v->windowOpacity(), 200.0 / 255.0, 0.01);
  EXPECT_TRUE(v->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(v->Timer1()->isActive());
  EXPECT_EQ(v->CuadroMostrado(), 1);

  // Starts as true so that the call itself has to write false; a flag left untouched would fail
  // the check.
  bool cancelado = true;
  d.CartelMostrar(cancelado, QVariant("Iniciando Aplicacion"), QVariant("ZQ_BACKUP"), QVariant("Espere por favor"));
  EXPECT_FALSE(cancelado);
  EXPECT_EQ(Linea(d, 0), "Iniciando Aplicacion");
  EXPECT_EQ(Linea(d, 2), "Espere por favor");

  // Only line 2 given: the others stay; a null value shows an empty line;
  // a number shows as text.
  d.CartelMostrar(cancelado, std::nullopt, QVariant(42));
  EXPECT_EQ(Linea(d, 0), "Iniciando Aplicacion");
  EXPECT_EQ(Linea(d, 1), "42");
  EXPECT_EQ(Linea(d, 2), "Espere por favor");
  d.CartelMostrar(cancelado, QVariant(), std::nullopt, QVariant::fromValue(QSize(1, 2)));
  EXPECT_EQ(Linea(d, 0), "");
  EXPECT_EQ(Linea(d, 1), "42");
  EXPECT_EQ(Linea(d, 2), "");
  d.CartelCerrar();
  EXPECT_EQ(BannersVisibles(), 0);
}

TEST_F(Banner, CancelarQuedaHastaCerrar) {
  Dll_Display d;
  d.CartelInicio("Copiando", 1);
  QPushButton* b = d.Ventana()->CmdDisplayCancelar();
  EXPECT_TRUE(b->isVisible());
  bool cancelado = true;
  d.CartelMostrar(cancelado, QVariant("uno"));
  EXPECT_FALSE(cancelado);
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(b->text(), "Abortado");
  for (int i = 0; i < 3; ++i) {
    // Cleared on every round, so each call has to report the cancel again: reading the flag must
    // not use it up.
    cancelado = false;
    d.CartelMostrar(cancelado, QVariant(QString::number(i)));
    EXPECT_TRUE(cancelado);
  }
  d.CartelCerrar();
  d.CartelInicio("Otra vez", 1);
  EXPECT_EQ(d.Ventana()->CmdDisplayCancelar()->text(), "&Cancelar");
  d.CartelMostrar(cancelado);
  EXPECT_FALSE(cancelado);
  d.CartelCerrar();
}

TEST_F(Banner, CerrarDosVecesOSinInicio) {
  Dll_Display d;
  d.CartelCerrar();
  EXPECT_EQ(BannersVisibles(), 0);
  d.CartelInicio("x", 0);
  d.CartelCerrar();
  d.CartelCerrar();
  EXPECT_EQ(BannersVisibles(), 0);
  EXPECT_EQ(d.Ventana(), nullptr);

  // Mostrar on a fresh instance loads the window without showing it.
  Dll_Display e;
  bool cancelado = true;
  e.CartelMostrar(cancelado, QVariant("linea"));
  EXPECT_FALSE(cancelado);
  ASSERT_NE(e.Ventana(), nullptr);
  EXPECT_FALSE(e.Ventana()->isVisible());
}

TEST_F(Banner, DoceCuadrosYVuelta) {
  Lbf_CtrlDisplay v;
  EXPECT_EQ(v.Contador(), 0);
  EXPECT_EQ(v.CuadroMostrado(), 1);
  // A tick shows counter + 1. The first shows frame 1 again and leaves the counter at 1, the
  // twelfth shows 12 and wraps the counter to 0, and the thirteenth shows 1.
  for (int i = 1; i <= 11; ++i) {
    v.Timer1_Timer();
    EXPECT_EQ(v.Contador(), i);
    EXPECT_EQ(v.CuadroMostrado(), i);
  }
  v.Timer1_Timer();
  EXPECT_EQ(v.CuadroMostrado(), 12);
  EXPECT_EQ(v.Contador(), 0);
  v.Timer1_Timer();
  EXPECT_EQ(v.CuadroMostrado(), 1);
}

TEST_F(Banner, LaAnimacionAvanzaCuandoSeCede) {
  RitmoFijo rapido(0.01);  // 100 ms ticks become 1 ms
  plat::ScopedService<RitmoVentanas> guardaRitmo(rapido);
  Dll_Display d;
  d.CartelInicio("Animando", 0);
  bool cancelado = false;
  const int antes = d.Ventana()->CuadroMostrado();
  QElapsedTimer t;
  t.start();
  // The time limit turns a stalled timer into a failed check below instead of an endless loop.
  while (d.Ventana()->CuadroMostrado() == antes && t.elapsed() < 5000) {
    d.CartelMostrar(cancelado);
    QTest::qWait(2);
  }
  EXPECT_NE(d.Ventana()->CuadroMostrado(), antes);
  d.CartelCerrar();
}

TEST_F(Banner, SiempreVisibleConservaLugarYTamano) {
  Dll_Display d;
  d.CartelInicio("Arriba", 0);
  // Qt hides a window when its flags change, so the setter has to show it again at the same place
  // and size.
  const QRect antes = d.Ventana()->geometry();
  d.setSiempre_Visible(true);
  EXPECT_TRUE(d.Ventana()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(d.Ventana()->isVisible());
  EXPECT_EQ(d.Ventana()->geometry(), antes);
  d.setSiempre_Visible(false);
  EXPECT_FALSE(d.Ventana()->windowFlags() & Qt::WindowStaysOnTopHint);
  d.CartelCerrar();
}
