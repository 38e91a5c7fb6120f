// The slide-in notification: the panel's side, placing, and the grow and
// shrink passes (in twips, 15 to a pixel).

#include "session/ui/notificacion.h"
#include "session/reloj.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

using namespace session;

namespace {

// Needs a running QGuiApplication, since without one there is no primary screen.
QRect Pantalla() { return QGuiApplication::primaryScreen()->geometry(); }

// Both leading flags are set, which marks a rectangle that was read properly; the cases for
// unreadable ones build RectBarra directly.
RectBarra Barra(int l, int t, int r, int b) { return RectBarra{true, true, l, t, r, b}; }

class Notificacion : public ::testing::Test {
 protected:
  // Takes the substitute reader out again. In a case that never called ConBarra the optional is
  // empty and this does nothing.
  void TearDown() override { guardaBarra_.reset(); }
  // The passes wait on the operator windows' clock; here a hundredth of real time.
  RitmoFijo rapido_{0.01};
  plat::ScopedService<RitmoVentanas> guardaRitmo_{rapido_};
  // The first call installs barra_ as the reader; later calls only change its rectangle, which the
  // installed reader returns at its next Leer. One case can therefore move the panel from left to
  // right.
  void ConBarra(RectBarra b) {
    barra_.rect = b;
    if (!guardaBarra_) guardaBarra_.emplace(barra_);
  }
  struct BarraFija final : LectorBarra {
    RectBarra rect;
    RectBarra Leer() const override { return rect; }
  } barra_;
  // Optional so that a case can also run with the default reader in place.
  std::optional<plat::ScopedService<LectorBarra>> guardaBarra_;
  // A panel 40 pixels thick on each side of the screen.
  RectBarra Abajo() const { return Barra(0, s.height() - 40, s.width(), s.height()); }
  RectBarra Izquierda() const { return Barra(0, 0, 40, s.height()); }
  RectBarra Arriba() const { return Barra(0, 0, s.width(), 40); }
  RectBarra Derecha() const { return Barra(s.width() - 40, 0, s.width(), s.height()); }

  QRect s = Pantalla();
};

}  // namespace

TEST(LadoDeBarra, PorRectangulo) {
  struct Caso {
    RectBarra r;
    LadoBarra lado;
    int desplazamiento;
  };
  // The offset is the panel's thickness times 15: 1024 - 984 = 40 pixels gives 600, and 1026 - 990
  // = 36 gives 540. It is computed even when no side is recognised, as with 60 - 10 = 50 giving
  // 750. Edges slightly outside the screen, such as -2, still count as the bottom panel.
  const Caso casos[] = {
      {Barra(0, 984, 1280, 1024), LadoBarra::Abajo, 600},
      {Barra(-2, 990, 1282, 1026), LadoBarra::Abajo, 540},
      {Barra(1240, 0, 1280, 1024), LadoBarra::Derecha, 600},
      {Barra(0, 0, 40, 1024), LadoBarra::Izquierda, 600},
      {Barra(0, 0, 1280, 30), LadoBarra::Arriba, 450},
      {Barra(0, 0, 600, 30), LadoBarra::Ninguno, 450},  // right exactly 600
      {Barra(10, 10, 200, 60), LadoBarra::Ninguno, 750},
  };
  for (const auto& c : casos) {
    LadoBarra lado;
    // Starts at a value no case expects, so an offset left unwritten is noticed.
    int d = -1;
    LadoDeBarra(c.r, &lado, &d);
    EXPECT_EQ(lado, c.lado) << c.r.left << "," << c.r.top << "," << c.r.right;
    EXPECT_EQ(d, c.desplazamiento);
  }
  // A panel too thick for 16-bit twips is an error for the caller.
  LadoBarra lado;
  int d;
  // 5000 - 10 = 4990 pixels are 74850 twips, beyond the 32767 that 16 bits hold.
  EXPECT_THROW(LadoDeBarra(Barra(0, 10, 100, 5000), &lado, &d), std::overflow_error);
}

TEST_F(Notificacion, EntraDesdeLaBarraDeAbajoYSale) {
  ConBarra(Abajo());
  // Allocated on the heap because the closing call schedules the widget's deletion; the QPointer
  // shows when it is gone.
  auto* w = new QWidget(nullptr, Qt::FramelessWindowHint);
  QPointer<QWidget> p(w);
  w->resize(100, 50);
  const auto r = MostrarNotificacion(w, 0, 220, 5, 4080, 1350);
  EXPECT_EQ(r.lado, LadoBarra::Abajo);
  EXPECT_EQ(r.desplazamiento, 600);
  // 34 passes of 5 twips take the height from 1350 to 1350 + 170 = 1520.
  EXPECT_EQ(r.pasadas, 34);
  EXPECT_EQ(r.altoFinal, 1520);
  EXPECT_TRUE(w->isVisible());
  EXPECT_NEAR(w->windowOpacity(), 220.0 / 255.0, 0.01);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
  // Right edge on the screen's, bottom edge on the panel, 1520 twips high.
  EXPECT_EQ(w->geometry().right() + 1, s.right() + 1);
  // 4080 / 15 = 272 pixels wide; below, 1520 / 15 is 101.33 and is cut to 101. The + 1 on the
  // edges is needed because QRect's right and bottom name the last pixel inside.
  EXPECT_EQ(w->width(), 272);
  EXPECT_EQ(w->geometry().bottom() + 1, s.height() - 40);
  EXPECT_EQ(w->height(), 101);

  const auto c = MostrarNotificacion(w, 1, 220, 5, 4080, 1350);
  // The shrink is counted from the 1350 passed in, not from the grown 1520: 1350 - 167 * 5 = 515.
  EXPECT_EQ(c.pasadas, 167);
  EXPECT_EQ(c.altoFinal, 515);
  EXPECT_FALSE(w->isVisible());
  // No event loop runs here, so the deferred deletion has to be delivered by hand before the
  // pointer can turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(p.isNull());
}

TEST_F(Notificacion, VentanaAltaNoCreceYPasoCeroDaMilUnaPasadas) {
  ConBarra(Abajo());
  QWidget alta;
  // 2190 twips are already tall enough, so no pass runs and the height stays at 2190 / 15 = 146
  // pixels.
  const auto r = MostrarNotificacion(&alta, 0, 220, 5, 6375, 2190);
  EXPECT_EQ(r.pasadas, 0);
  EXPECT_EQ(alta.height(), 146);
  EXPECT_EQ(alta.geometry().bottom() + 1, s.height() - 40);

  QWidget quieta;
  // With a step of 0 the height can never reach its goal; the pass count ends the loop at 1001 and
  // the 1350 twips (90 pixels) are unchanged.
  const auto q = MostrarNotificacion(&quieta, 0, 200, 0, 3000, 1350);
  EXPECT_EQ(q.pasadas, 1001);
  EXPECT_EQ(q.altoFinal, 1350);
  EXPECT_EQ(quieta.height(), 90);
}

TEST_F(Notificacion, BarraALaIzquierdaYALaDerecha) {
  ConBarra(Izquierda());
  QWidget w;
  MostrarNotificacion(&w, 0, 220, 5, 4080, 1350);
  EXPECT_EQ(w.geometry().x(), 40);  // 600 twips from the left edge
  // A panel at the side takes nothing from the height, so the window rests on the screen's own
  // bottom edge.
  EXPECT_EQ(w.geometry().bottom() + 1, s.height());

  ConBarra(Derecha());
  QWidget d;
  MostrarNotificacion(&d, 0, 220, 5, 4080, 1350);
  EXPECT_EQ(d.geometry().right() + 1, s.width() - 40);
  EXPECT_EQ(d.geometry().bottom() + 1, s.height());
}

TEST_F(Notificacion, BarraArribaCreceHaciaAbajo) {
  ConBarra(Arriba());
  QWidget w;
  const auto r = MostrarNotificacion(&w, 0, 220, 5, 4080, 1350);
  EXPECT_EQ(r.lado, LadoBarra::Arriba);
  // The top stays on the panel's lower edge while the height grows, so it is the bottom edge that
  // moves.
  EXPECT_EQ(w.geometry().y(), 40);
  EXPECT_EQ(w.geometry().right() + 1, s.width());
  EXPECT_EQ(w.height(), 101);
}

TEST_F(Notificacion, SinPantallaConservaElTamanoYRectanguloIlegibleNoMueve) {
  ConBarra(RectBarra{});
  QWidget w;
  w.setGeometry(10, 20, 200, 150);  // 2250 twips high: no growth
  // With a default rectangle the 4080 by 1350 passed in are not applied and the widget keeps its
  // own size.
  const auto r = MostrarNotificacion(&w, 0, 220, 5, 4080, 1350);
  EXPECT_EQ(r.lado, LadoBarra::Abajo);
  EXPECT_EQ(w.width(), 200);
  EXPECT_EQ(w.height(), 150);

  ConBarra(RectBarra{true, false, 0, 0, 0, 0});
  QWidget q;
  q.setGeometry(30, 40, 100, 100);
  // Here the size is applied, 272 pixels wide, but with no side known the position stays where it
  // was.
  const auto n = MostrarNotificacion(&q, 0, 220, 5, 4080, 1350);
  EXPECT_EQ(n.lado, LadoBarra::Ninguno);
  EXPECT_EQ(q.width(), 272);
  EXPECT_EQ(q.geometry().x(), 30);
}

TEST_F(Notificacion, SinPanelElBordeInferiorDeLaPantalla) {
  // The offscreen screen has no panel: its bottom edge counts as one.
  QWidget w;
  const auto r = MostrarNotificacion(&w, 0, 220, 5, 4080, 1350);
  EXPECT_EQ(r.lado, LadoBarra::Abajo);
  EXPECT_EQ(r.desplazamiento, 0);
  EXPECT_EQ(w.geometry().bottom() + 1, s.height());
  EXPECT_EQ(w.geometry().right() + 1, s.width());
}

TEST_F(Notificacion, CadaPasadaDuraUnCuadroDeLaPantalla) {
  ConBarra(Abajo());
  // A clock that moves 2 ms each time it is read.
  struct RelojPasos final : plat::Clock {
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // The counter is mutable because reading the clock is a const call that must still advance it;
    // without that advance, a wait measured on this clock would not end.
    qint64 monotonicMs() const override { return ms += 2; }
    mutable qint64 ms = 0;
  } reloj;
  plat::ScopedClock guardaReloj(reloj);
  qint64& ms = reloj.ms;
  const double hz = QGuiApplication::primaryScreen()->refreshRate();
  // A refresh rate outside 20 to 240 Hz is not believed and counts as 16 ms a frame.
  const double cuadro = (hz >= 20 && hz <= 240) ? 1000.0 / hz : 16.0;
  auto* w = new QWidget(nullptr, Qt::FramelessWindowHint);
  QPointer<QWidget> p(w);
  ASSERT_EQ(MostrarNotificacion(w, 0, 220, 5, 4080, 1350).pasadas, 34);
  // 34 frames: about half a second on the window's clock, not an instant.
  EXPECT_GE(ms, 34 * (cuadro - 1));
  // At 60 Hz a frame is 16.7 ms, so the 34 passes must take between about 533 and 771 ms; the
  // margin absorbs the 2 ms steps.
  EXPECT_LE(ms, 34 * (cuadro + 6));
  // The clock is not reset between the two calls, so the closing time is measured from here.
  const qint64 entrada = ms;
  ASSERT_EQ(MostrarNotificacion(w, 1, 220, 5, 4080, 1350).pasadas, 167);
  EXPECT_GE(ms - entrada, 167 * (cuadro - 1));
  EXPECT_LE(ms - entrada, 167 * (cuadro + 6));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(p.isNull());
}
