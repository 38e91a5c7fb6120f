// The operator message box: icon slots, and the timed close driven by a
// clock of the test's own.

#include "session/ui/frmmsgbox.h"

#include "session/reloj.h"
#include "support/temp_dir.h"

#include "platform/finprograma.h"
#include "platform/folders.h"
#include "platform/prompts.h"
#include "platform/ui/qtprompter.h"
#include "support/scripted_prompter.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace session;

namespace {

// A hidden window counts as none, even while its object is still alive, so nullptr after a call
// means nothing is left on screen.
FrmMsgBox* VentanaAbierta() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("FrmMsgBox") && w->isVisible()) {
      return qobject_cast<FrmMsgBox*>(w);
    }
  }
  return nullptr;
}

// A clock the test moves: every few real milliseconds it advances by a
// step, and a hook can act at given moments.
class RelojFalso {
 public:
  explicit RelojFalso(qint64 paso) : paso_(paso) {
    reloj_.advanceMs(1000000);
    // Ticks need a running event loop, so time moves while the modal window is up and stands still
    // between calls. With a step of 100, a wait of 3000 ms takes 30 ticks, about 60 ms of real
    // time. The clock moves first, so the hook receives the new time.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      reloj_.advanceMs(paso_);
      if (alAvanzar) alAvanzar(ahora());
    });
    timer_.start(2);
  }
  qint64 ahora() const { return reloj_.monotonicMs(); }
  std::function<void(qint64)> alAvanzar;

 private:
  ManualClock reloj_;
  plat::ScopedClock guarda_{reloj_};
  qint64 paso_;
  // Declared last so that it is destroyed first: no tick can reach the clock or the hook once they
  // are gone.
  QTimer timer_;
};

// Runs the modal display for real (exec), as the interactive program does.
class ConDialogosReales : public ::testing::Test {
 protected:
  testsupport::TempDir dir_{true};
  plat::QtPrompter qt_;
  // Must follow qt_, so that the guard is released before the prompter it refers to is destroyed.
  plat::ScopedPrompter guarda_{qt_};
};

}  // namespace

TEST(FrmMsgBox, UnaImagenPorEstilo) {
  // The style is compared as a whole value, not by its bits: 20 is 16 + 4 and 272 is 16 + 256, yet
  // both get slot 4, the one for any style without an icon of its own.
  const std::pair<short, int> casos[] = {{16, 0}, {64, 1}, {32, 2}, {48, 3}, {0, 4}, {4, 4}, {20, 4}, {16 + 256, 4}};
  testsupport::TempDir dir(true);
  plat::ScopedScriptedPrompter s;
  for (auto [estilo, slot] : casos) {
    s->queueDialog([estilo, slot](QDialog& d) {
      for (int i = 0; i < 5; ++i) {
        auto* img = d.findChild<QLabel*>(QStringLiteral("Image1_%1").arg(i));
        EXPECT_EQ(img->isVisible(), i == slot) << "estilo " << estilo << " imagen " << i;
        EXPECT_FALSE(img->pixmap().isNull());
      }
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Titulo %1").arg(estilo));
      EXPECT_EQ(d.findChild<QLabel*>("LblMensaje")->text(), "Mensaje");
      return 0;
    });
    MensajeTemporal("Mensaje", estilo, QStringLiteral("Titulo %1").arg(estilo), 0);
  }
  EXPECT_EQ(s->unexpected(), 0);
  // The checks above live inside the callback and would be skipped if no dialog came up; one
  // recorded dialog per case proves that they ran.
  EXPECT_EQ(s->asked().size(), std::size(casos));
}

TEST(FrmMsgBox, LosIconosLlenanSuLugarConBordesSuaves) {
  session::FrmMsgBox f;
  for (int i = 0; i < 5; ++i) {
    QLabel* l = f.Image1(i);
    ASSERT_NE(l, nullptr);
    const QImage img = l->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // Drawn at the slot's size (68 x 60 pixels), not a small icon blown up.
    EXPECT_EQ(l->pixmap().deviceIndependentSize().toSize(), l->size()) << i;
    // The bounds start inverted, so a fully transparent image gives a negative extent and fails
    // the checks below instead of passing unnoticed.
    int top = img.height(), bottom = -1, left = img.width(), right = -1, suaves = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const int a = qAlpha(img.pixel(x, y));
        if (a == 0) continue;
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
        if (a < 255) ++suaves;
      }
    // For a 68 x 60 image the shorter side is 60: the drawing must span at least 51 pixels both
    // ways and have more than 60 partly transparent ones.
    const int lado = std::min(img.width(), img.height());
    EXPECT_GE(bottom - top + 1, lado * 85 / 100) << i;
    EXPECT_GE(right - left + 1, lado * 85 / 100) << i;
    EXPECT_GT(suaves, lado) << i;  // antialiased edges
  }
}

TEST(FrmMsgBox, CargaAlTocarUnaImagenYDisenoSinCargar) {
  testsupport::TempDir dir(true);
  FrmMsgBox f;
  f.Titulo = "Aviso";
  f.mensaje = "Texto";
  EXPECT_FALSE(f.Cargado());
  EXPECT_EQ(f.windowTitle(), "Aviso al operador");
  // The form is never shown here, so isVisible would be false for every label; isVisibleTo tells
  // which one would appear with it. findChild does not load the form, unlike the Image1 call
  // below.
  EXPECT_TRUE(f.findChild<QLabel*>("Image1_4")->isVisibleTo(&f));
  EXPECT_FALSE(f.findChild<QLabel*>("Image1_0")->isVisibleTo(&f));
  // Touching an image loads the form, and loading is what carries Titulo and mensaje to the
  // widgets.
  f.Image1(0);
  EXPECT_TRUE(f.Cargado());
  EXPECT_EQ(f.windowTitle(), "Aviso");
  EXPECT_EQ(f.findChild<QLabel*>("LblMensaje")->text(), "Texto");
  // The form is already loaded, so the new values are carried over by ActualizarLeyenda, not by
  // another load.
  f.Titulo = "Otro";
  f.mensaje = "Nuevo";
  f.ActualizarLeyenda();
  EXPECT_EQ(f.windowTitle(), "Otro");
  EXPECT_EQ(f.findChild<QLabel*>("LblMensaje")->text(), "Nuevo");
  auto* boton = f.findChild<QPushButton*>("CmdAceptar");
  EXPECT_EQ(boton->text(), "&Aceptar");
  EXPECT_TRUE(boton->isDefault());
}

TEST_F(ConDialogosReales, SeOcultaAlPlazoSinQueNadieToque) {
  RelojFalso reloj(100);
  bool visto = false;
  // MensajeTemporal blocks until the wait is over, so the window can be seen only from the hook.
  reloj.alAvanzar = [&](qint64) { visto = visto || VentanaAbierta() != nullptr; };
  const qint64 inicio = reloj.ahora();
  MensajeTemporal("Proceso terminado", 64, "ATENCION", 3);
  EXPECT_TRUE(visto);
  EXPECT_GE(reloj.ahora() - inicio, 3000);
  // The wait is given in seconds. The upper limit leaves ten ticks of 100 ms for the window to
  // notice that its time is up.
  EXPECT_LT(reloj.ahora() - inicio, 3000 + 1000);
  EXPECT_EQ(VentanaAbierta(), nullptr);
}

// Aceptar hides the window at once, but the caller gets control back only when the full wait has
// passed.
TEST_F(ConDialogosReales, AceptarCierraEnElActoPeroVuelveAlPlazo) {
  RelojFalso reloj(100);
  const qint64 inicio = reloj.ahora();
  qint64 cerrado = 0;
  reloj.alAvanzar = [&](qint64 t) {
    // cerrado doubles as the "already clicked" mark; the clock starts at 1000000, so a stored time
    // is never zero.
    if (cerrado || t - inicio < 1000) return;
    FrmMsgBox* f = VentanaAbierta();
    if (!f) return;
    QTest::mouseClick(f->findChild<QPushButton*>("CmdAceptar"), Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    // The caller's title was "Backup": after the click the window has a title of its own and no
    // message.
    EXPECT_EQ(f->windowTitle(), "ATENCION");
    EXPECT_TRUE(f->findChild<QLabel*>("LblMensaje")->text().isEmpty());
    cerrado = t;
  };
  MensajeTemporal("Error al copiar", 16, "Backup", 3);
  ASSERT_GT(cerrado, 0);
  EXPECT_LT(cerrado - inicio, 3000);
  EXPECT_GE(reloj.ahora() - inicio, 3000);
  EXPECT_LT(reloj.ahora() - inicio, 3000 + 1000);
}

TEST_F(ConDialogosReales, SinEsperaSoloVuelveConAceptar) {
  RelojFalso reloj(1000);
  const qint64 inicio = reloj.ahora();
  bool pulsado = false;
  reloj.alAvanzar = [&](qint64 t) {
    FrmMsgBox* f = VentanaAbierta();
    // Sixty simulated seconds pass before the click, so a window that closed by itself would leave
    // pulsado false.
    if (!f || pulsado || t - inicio < 60000) return;
    pulsado = true;
    QTest::mouseClick(f->findChild<QPushButton*>("CmdAceptar"), Qt::LeftButton);
  };
  MensajeTemporal("Sin espera", 0, "Aviso", 0);
  EXPECT_TRUE(pulsado);
  EXPECT_GE(reloj.ahora() - inicio, 60000);

  // A negative wait is no wait either; the close box ends it as well.
  pulsado = false;
  // The clock keeps running from the first call, so the second minute needs its own starting
  // point.
  const qint64 otra = reloj.ahora();
  reloj.alAvanzar = [&](qint64 t) {
    FrmMsgBox* f = VentanaAbierta();
    if (!f || pulsado || t - otra < 60000) return;
    pulsado = true;
    f->close();
  };
  MensajeTemporal("Sin espera", 0, "Aviso", -5);
  EXPECT_TRUE(pulsado);
}

TEST_F(ConDialogosReales, CadaActivacionEmpiezaOtraEspera) {
  RelojFalso reloj(100);
  const qint64 inicio = reloj.ahora();
  bool reactivado = false;
  reloj.alAvanzar = [&](qint64 t) {
    FrmMsgBox* f = VentanaAbierta();
    if (!f || reactivado || t - inicio < 2000) return;
    reactivado = true;
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack. Arriving at 2000 ms, it starts the 3 second wait again: 2000 + 3000 gives the
    // 5000 expected below.
    QEvent activar(QEvent::WindowActivate);
    QApplication::sendEvent(f, &activar);
  };
  MensajeTemporal("Otra vez", 48, "Aviso", 3);
  EXPECT_TRUE(reactivado);
  EXPECT_GE(reloj.ahora() - inicio, 5000);
  EXPECT_LT(reloj.ahora() - inicio, 5000 + 1000);
}

TEST(FrmMsgBox, DesatendidoNoEspera) {
  testsupport::TempDir dir(true);
  {
    // No simulated clock is installed here, so a wait of 30000 seconds would hold up the test for
    // real. The block ends the prompter before its log is read.
    plat::UnattendedPrompter desatendido(dir.file("log.txt"));
    plat::ScopedPrompter guarda(desatendido);
    MensajeTemporal("PROCESO FINALIZADO!", 0, "ATENCION", 30000);
  }
  EXPECT_TRUE(dir.read("log.txt").contains("FrmMsgBox"));
  // The log says what the operator would have read.
  EXPECT_TRUE(dir.read("log.txt").contains("PROCESO FINALIZADO!")) << dir.read("log.txt").toStdString();
}

// A window that cannot be shown is not the caller's error, but it is not
// lost either: the error log says which message and why. The end of the
// program is no error of the window's and reaches the caller.
namespace {

class PrompterQueFalla final : public plat::Prompter {
 public:
  std::function<void()> alMostrar;
  int messageBox(const QString&, int, const QString&) override { return 0; }
  std::optional<QString> inputBox(const QString&, const QString&, const QString&) override { return std::nullopt; }
  // The hook throws in place of showing the window; safeDefault is returned only if it does not.
  int runDialog(QObject&, int safeDefault, const QString&) override {
    alMostrar();
    return safeDefault;
  }
};

}  // namespace

TEST(MensajeTemporalFalla, UnaVentanaQueNoSePuedeMostrarQuedaEnElLogYLaSalidaDelProgramaPasa) {
  testsupport::TempDir dir(true);
  PrompterQueFalla falla;
  plat::ScopedPrompter guarda(falla);

  falla.alMostrar = [] { throw std::runtime_error("sin pantalla"); };
  EXPECT_NO_THROW(MensajeTemporal("Copia terminada", 64, "Backup", 0));
  QFile log(plat::tempFolder() + "/QXERR.LOG");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray linea = log.readAll();
  EXPECT_TRUE(linea.contains("MensajeTemporal")) << linea.toStdString();
  EXPECT_TRUE(linea.contains("Copia terminada")) << linea.toStdString();
  EXPECT_TRUE(linea.contains("sin pantalla")) << linea.toStdString();

  falla.alMostrar = [] { throw plat::FinPrograma{3}; };
  // Written out instead of using EXPECT_THROW because the exit code must arrive unchanged as well;
  // a normal return is reported as a failure.
  try {
    MensajeTemporal("Copia terminada", 64, "Backup", 0);
    ADD_FAILURE() << "the end of the program was swallowed";
  } catch (const plat::FinPrograma& fin) {
    EXPECT_EQ(fin.codigo, 3);
  }
}
