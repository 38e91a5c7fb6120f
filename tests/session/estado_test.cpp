// The status strip and the backup splash: their frame counters.

#include "session/ui/frmsplashbck.h"
#include "session/ui/fss_statusch.h"
#include "session/ui/notificacion.h"
#include "session/reloj.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <functional>

using namespace session;

namespace {

// The indexes of the set's pictures that are visible, as a text ("0", "", "12").
std::string Visibles(const FSS_StatusCH& s, int juego) {
  std::string r;
  for (int i = 0; i < (juego == 1 ? 6 : 3); ++i) {
    if (s.Img(juego, i)->isVisibleTo(&s)) r += std::to_string(i);
  }
  return r;
}

}  // namespace

TEST(FSS_StatusCH, PrimerInicializarTomaElMensaje) {
  FSS_StatusCH s;
  EXPECT_EQ(s.opcion, 0);
  EXPECT_TRUE(s.Timer1()->isActive());
  EXPECT_EQ(s.Timer1()->interval(), 1000);
  s.Inicializar("Realizando Backup");
  EXPECT_EQ(s.opcion, 1);
  EXPECT_EQ(s.lblMsn()->text(), "Realizando Backup");
  EXPECT_EQ(Visibles(s, 1), "0");
  s.Inicializar("");
  EXPECT_EQ(s.mensaje, "Realizando Backup");
  s.Timer1_Timer();
  EXPECT_EQ(s.lblMsn()->text(), "Realizando Backup");
}

TEST(FSS_StatusCH, OpcionUnoRecorreLasSeisImagenes) {
  FSS_StatusCH s;
  s.Inicializar("x");  // first step shows picture 0
  const char* esperado[] = {"1", "2", "3", "4", "5", "0", "1"};
  for (const char* e : esperado) {
    s.Timer1_Timer();
    EXPECT_EQ(Visibles(s, 1), e);
  }
}

TEST(FSS_StatusCH, OpcionTresUsaSuJuegoYElContadorLlegaACinco) {
  FSS_StatusCH s;
  s.opcion = 3;
  s.mensaje = "antes";
  s.Inicializar("no se toma");
  EXPECT_EQ(s.mensaje, "antes");
  EXPECT_TRUE(s.Img(1, 2)->isVisibleTo(&s));
  const char* esperado[] = {"0", "1", "2", "", "", "", "0"};
  for (const char* e : esperado) {
    s.Timer1_Timer();
    EXPECT_EQ(Visibles(s, 3), e);
  }
}

TEST(FSS_StatusCH, DetenidoSoloRefrescaElMensaje) {
  FSS_StatusCH s;
  s.Inicializar("uno");
  s.gStop = true;
  const short contador = s.Contador();
  s.mensaje = "dos";
  s.Timer1_Timer();
  s.Timer1_Timer();
  EXPECT_EQ(s.lblMsn()->text(), "dos");
  EXPECT_EQ(Visibles(s, 1), "0");
  EXPECT_EQ(s.Contador(), contador);
}

TEST(FSS_StatusCH, ElMarcoQuedaCentrado) {
  QWidget host;
  auto* s = new FSS_StatusCH(&host);
  host.show();
  s->resize(600, 68);
  auto* marco = s->findChild<QWidget*>("FrmEstado");
  EXPECT_EQ(marco->x(), (600 - marco->width()) / 2);
}

TEST(FrmSplashBCK, ActualizarDatosYRelojUnoADosTresCuatroUno) {
  FrmSplashBCK f;
  EXPECT_FALSE(f.Timer1()->isActive());
  auto* titulo = f.findChild<QLabel*>("LblTitulo");
  auto* estado = f.findChild<QLabel*>("LblEstado");
  auto* mensaje = f.findChild<QLabel*>("LblMensaje");
  EXPECT_EQ(titulo->text(), "...");
  f.ActualizarDatos("Empresa1", "Copiando", "Paso 1");
  f.ActualizarDatos(" Base2 ", "   ", "Paso 2");
  EXPECT_EQ(titulo->text(), " Base2 ");
  EXPECT_EQ(estado->text(), "Copiando");
  EXPECT_EQ(mensaje->text(), "Paso 2");
  EXPECT_TRUE(f.Timer1()->isActive());
  EXPECT_EQ(f.Timer1()->interval(), 1000);

  std::vector<int> vistos;
  for (int i = 0; i < 5; ++i) {
    f.Timer1_Timer();
    vistos.push_back(f.RelojMostrado());
  }
  EXPECT_EQ(vistos, (std::vector<int>{1, 2, 3, 4, 1}));
}

// A run of several databases slides a splash in and out for each one and
// yields between its steps with the clocks running. A slid-out splash is
// freed by the next event loop that runs (the next splash sliding in, the
// wait on the next program). Here the run works without yielding after each
// slide-out, so that the old splash's tick and the next database's step fall
// due together: a clock that outlived its window's close would tick first,
// run the step inside its own yield and come back to the window the step
// freed (a crash, or a use after free under the address sanitizer).
TEST(FrmSplashBCK, AbrirYCerrarDuranteVariasBasesNoTocaUnaVentanaLiberada) {
  RitmoFijo rapido(0.01);  // a 10 ms clock
  plat::ScopedService<RitmoVentanas> guardaRitmo(rapido);
  const int tic = IntervaloEscalado(1000);
  // Yields until `hecho`, or fails after five seconds.
  const auto cederHasta = [](const std::function<bool()>& hecho) {
    const qint64 limite = plat::monotonicMs() + 5000;
    while (!hecho() && plat::monotonicMs() < limite) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
    return hecho();
  };
  const auto deslizarNueva = [] {
    auto* s = new FrmSplashBCK;
    MostrarNotificacion(s, 0, 220, 5, 4080, 1500);
    return s;
  };

  QList<QPointer<FrmSplashBCK>> vistos;
  QPointer<FrmSplashBCK> splash = deslizarNueva();
  for (int base = 0; base < 6; ++base) {
    ASSERT_FALSE(splash.isNull()) << base;
    vistos << splash;
    splash->ActualizarDatos(QStringLiteral("Base %1").arg(base), QStringLiteral("Copiando"), QStringLiteral("..."));
    EXPECT_TRUE(cederHasta([&] { return splash && splash->RelojMostrado() >= 2; })) << base;

    MostrarNotificacion(splash, 1, 220, 5, 4080, 600);
    ASSERT_FALSE(splash.isNull()) << base;  // freed later, by an event loop
    // Closed, it shows nothing more: its clock has stopped.
    EXPECT_FALSE(splash->isVisible()) << base;
    EXPECT_FALSE(splash->Timer1()->isActive()) << base;

    // The next database's splash slides in on a step that falls due after
    // the old clock's next tick; the run packs meanwhile without yielding.
    QPointer<FrmSplashBCK> siguiente;
    QObject paso;  // a step not yet run goes with the iteration
    QTimer::singleShot(2 * tic, Qt::PreciseTimer, &paso, [&] { siguiente = deslizarNueva(); });
    QThread::msleep(3 * tic);
    ASSERT_TRUE(cederHasta([&] { return !siguiente.isNull(); })) << base;
    splash = siguiente;
  }
  MostrarNotificacion(splash, 1, 220, 5, 4080, 600);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const auto& s : vistos) EXPECT_TRUE(s.isNull());
}
