#include "session/ui/notificacion.h"

#include "platform/clock.h"
#include "session/reloj.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace session {

namespace {

constexpr int kTwipsPorPixel = 15;
constexpr int kAltoMaximo = 1515;  // a window sliding in grows until above this
constexpr int kAltoMinimo = 520;   // a window sliding out shrinks until below this
constexpr int kPasadasMaximas = 1001;

// The panel is the band between the screen's geometry and its available area.
RectBarra BarraReal() {
  RectBarra b;
  const QScreen* pantalla = QGuiApplication::primaryScreen();
  if (!pantalla) return b;
  b.encontrada = true;
  b.legible = true;
  const QRect g = pantalla->geometry();
  const QRect a = pantalla->availableGeometry();
  // Coordinates relative to the screen, right and bottom exclusive.
  const int gw = g.width(), gh = g.height();
  const int al = a.left() - g.left(), at = a.top() - g.top();
  const int ar = al + a.width(), ab = at + a.height();
  if (ab < gh) {
    b.left = 0, b.top = ab, b.right = gw, b.bottom = gh;
  } else if (ar < gw) {
    b.left = ar, b.top = 0, b.right = gw, b.bottom = gh;
  } else if (al > 0) {
    b.left = 0, b.top = 0, b.right = al, b.bottom = gh;
  } else if (at > 0) {
    b.left = 0, b.top = 0, b.right = gw, b.bottom = at;
  } else {
    // No panel: the bottom edge, with no thickness.
    b.left = 0, b.top = gh, b.right = gw, b.bottom = gh;
  }
  return b;
}

// One pass lasts one frame of the screen: each step is drawn before the
// next, and a slide of 34 steps takes about half a second, as it does where
// every move of the window waits for the screen to show it.
int MsPorPasada() {
  const QScreen* pantalla = QGuiApplication::primaryScreen();
  const double hz = pantalla ? pantalla->refreshRate() : 0;
  if (!(hz >= 20 && hz <= 240)) return 16;
  return static_cast<int>(std::lround(1000.0 / hz));
}

// Lets events run until the pass that began at `inicio` has lasted a frame.
void EsperarPasada(qint64 inicio, const QPointer<QWidget>& v) {
  QCoreApplication::processEvents();
  const qint64 fin = inicio + MsPorPasada();
  while (v) {
    const qint64 resta = fin - plat::monotonicMs();
    if (resta <= 0) return;
    QEventLoop espera;
    QTimer::singleShot(IntervaloEscalado(static_cast<int>(std::min<qint64>(resta, 50))), &espera, &QEventLoop::quit);
    espera.exec();
  }
}

short Twips16(qint64 valor) {
  if (valor < -32768 || valor > 32767) throw std::overflow_error("desbordamiento");
  return static_cast<short>(valor);
}

int APixeles(int twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPorPixel)); }

// The window's geometry in twips, kept apart from the pixels so that steps
// smaller than a pixel add up.
struct Geometria {
  int left, top, width, height;
  void Aplicar(QWidget* v) const {
    const int x = APixeles(left), y = APixeles(top);
    const int r = APixeles(left + width), b = APixeles(top + height);
    v->setGeometry(x, y, std::max(1, r - x), std::max(1, b - y));
  }
};

}  // namespace

RectBarra LectorBarra::Leer() const { return BarraReal(); }

void LadoDeBarra(const RectBarra& r, LadoBarra* lado, int* desplazamiento) {
  const qint64 alto = static_cast<qint64>(r.bottom - r.top) * kTwipsPorPixel;
  if (r.left <= 0 && r.top > 0) {
    *lado = LadoBarra::Abajo;
    *desplazamiento = Twips16(alto);
  } else if (r.left > 0 && r.top <= 0) {
    *lado = LadoBarra::Derecha;
    *desplazamiento = Twips16(static_cast<qint64>(r.right - r.left) * kTwipsPorPixel);
  } else if (r.left <= 0 && r.top <= 0 && r.right < 600) {
    *lado = LadoBarra::Izquierda;
    *desplazamiento = Twips16(static_cast<qint64>(r.right) * kTwipsPorPixel);
  } else if (r.left <= 0 && r.top <= 0 && r.right > 600) {
    *lado = LadoBarra::Arriba;
    *desplazamiento = Twips16(alto);
  } else {
    *lado = LadoBarra::Ninguno;
    *desplazamiento = Twips16(alto);
  }
}

PasadasNotificacion MostrarNotificacion(QWidget* ventana, qint32 cerrar, quint8 opacidad, short paso, short ancho,
                                        short alto) {
  if (!ventana) throw std::invalid_argument("MostrarNotificacion: sin ventana");
  PasadasNotificacion res;
  const QRect actual = ventana->geometry();
  Geometria g{actual.x() * kTwipsPorPixel, actual.y() * kTwipsPorPixel, actual.width() * kTwipsPorPixel,
              actual.height() * kTwipsPorPixel};

  // The routine sets the size itself, whatever limits the window's design has.
  ventana->setMinimumSize(0, 0);
  ventana->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const RectBarra barra = plat::Service<LectorBarra>::get().Leer();
  if (!barra.encontrada) {
    res.lado = LadoBarra::Abajo;
    res.desplazamiento = 0;
  } else {
    g.height = alto;
    g.width = ancho;
    g.Aplicar(ventana);
    if (!barra.legible) {
      res.lado = LadoBarra::Ninguno;
      res.desplazamiento = 0;
    } else {
      LadoDeBarra(barra, &res.lado, &res.desplazamiento);
    }
  }

  // Whole-window opacity, both ways.
  ventana->setWindowOpacity(opacidad / 255.0);
  QPointer<QWidget> v(ventana);

  if (cerrar != 0) {
    for (int i = 0; i < kPasadasMaximas; ++i) {
      if (g.height < kAltoMinimo) break;
      EsperarPasada(plat::monotonicMs(), v);
      if (!v) return res;
      g.height -= paso;
      if (res.lado != LadoBarra::Arriba) g.top += paso;
      g.Aplicar(ventana);
      ++res.pasadas;
    }
    res.altoFinal = g.height;
    ventana->close();
    ventana->deleteLater();
    return res;
  }

  const QScreen* pantalla = QGuiApplication::primaryScreen();
  const QRect sg = pantalla ? pantalla->geometry() : QRect();
  const int anchoPantalla = sg.width() * kTwipsPorPixel;
  const int altoPantalla = sg.height() * kTwipsPorPixel;
  const int x0 = sg.x() * kTwipsPorPixel, y0 = sg.y() * kTwipsPorPixel;
  switch (res.lado) {
    case LadoBarra::Abajo:
      g.left = x0 + anchoPantalla - g.width;
      g.top = y0 + altoPantalla - g.height - res.desplazamiento;
      break;
    case LadoBarra::Derecha:
      g.left = x0 + anchoPantalla - g.width - res.desplazamiento;
      g.top = y0 + altoPantalla - g.height;
      break;
    case LadoBarra::Izquierda:
      g.left = x0 + res.desplazamiento;
      g.top = y0 + altoPantalla - g.height;
      break;
    case LadoBarra::Arriba:
      g.left = x0 + anchoPantalla - g.width;
      g.top = y0 + res.desplazamiento;
      break;
    case LadoBarra::Ninguno: break;
  }
  g.Aplicar(ventana);

  // Topmost, shown without taking the focus.
  const Qt::WindowFlags banderas = ventana->windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
  if (ventana->windowFlags() != banderas) {
    ventana->setWindowFlags(banderas);
    g.Aplicar(ventana);
  }
  ventana->setAttribute(Qt::WA_ShowWithoutActivating);
  ventana->show();

  for (int i = 0; i < kPasadasMaximas; ++i) {
    if (g.height > kAltoMaximo) break;
    EsperarPasada(plat::monotonicMs(), v);
    if (!v) return res;
    g.height += paso;
    if (res.lado != LadoBarra::Arriba) g.top -= paso;
    g.Aplicar(ventana);
    ++res.pasadas;
  }
  res.altoFinal = g.height;
  return res;
}

}  // namespace session

template <>
session::LectorBarra& plat::DefaultService<session::LectorBarra>::get() {
  static session::LectorBarra pantalla;
  return pantalla;
}
