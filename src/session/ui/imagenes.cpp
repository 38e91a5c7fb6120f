/*
 * Paints the icons and animation frames of the session windows in code, so no image files are
 * needed. Each public function takes a size in window units, draws with coordinates in those same
 * units on a transparent pixmap, and returns it to the caller. Lienzo prepares that pixmap for
 * every function but IconoAviso, which does the same steps itself. Nothing is kept between calls
 * apart from a constant colour table, so a frame depends on its arguments and the screen's pixel
 * ratio.
 */
#include "session/ui/imagenes.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace session::imagenes {

namespace {

// A transparent canvas of `tamano` (in the window's units) with as many
// pixels as the screen shows there: the pictures are drawn, never scaled
// up, so they stay sharp at any scale factor.
QPixmap Lienzo(QSize tamano) {
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap p(tamano * ratio);
  // Must be set before a painter opens the pixmap: at ratio 1.5 a 64 x 64 canvas has 96 x 96
  // pixels, yet drawing still runs from 0 to 64.
  p.setDevicePixelRatio(ratio);
  // A new pixmap's contents are undefined, so it has to be cleared.
  p.fill(Qt::transparent);
  return p;
}

}  // namespace

QPixmap IconoAviso(int slot, QSize tamano) {
  // Drawn as shapes at the slot's own size (and the screen's pixel ratio), so
  // the picture fills the slot with smooth edges instead of a small style
  // icon blown up.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  QPixmap p(tamano * ratio);
  p.setDevicePixelRatio(ratio);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // Leaves 2 units on each side for the outline, half of which falls outside the shape. A 32 x 32
  // slot gives lado 28 and a square starting at (2, 2).
  const qreal lado = std::min(tamano.width(), tamano.height()) - 4.0;
  const QRectF r((tamano.width() - lado) / 2.0, (tamano.height() - lado) / 2.0, lado, lado);
  const QPointF c = r.center();
  // A slot outside 0 to 4 gets the neutral icon, which also keeps the colour table index in range.
  const int s = (slot >= 0 && slot < 5) ? slot : 4;
  static const QColor kColores[] = {QColor(200, 45, 45), QColor(35, 105, 190), QColor(35, 105, 190), QColor(240, 180, 20),
                                    QColor(100, 115, 130)};
  const QColor color = kColores[s];
  QLinearGradient grad(r.topLeft(), r.bottomLeft());
  grad.setColorAt(0, color.lighter(125));
  grad.setColorAt(1, color);
  g.setBrush(grad);
  g.setPen(QPen(color.darker(135), std::max(1.0, lado / 40.0)));
  if (s == 3) {
    // Exclamation: a rounded triangle.
    QPainterPath tri;
    tri.moveTo(c.x(), r.top() + lado * 0.04);
    tri.lineTo(r.right() - lado * 0.02, r.bottom() - lado * 0.06);
    tri.lineTo(r.left() + lado * 0.02, r.bottom() - lado * 0.06);
    tri.closeSubpath();
    // The thick pen with round joins is what rounds the triangle's corners; the path itself has
    // sharp ones.
    g.setPen(QPen(color.darker(135), lado / 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPath(tri);
  } else {
    g.drawEllipse(r);
  }
  // White would be hard to read on the yellow triangle, so that one gets dark ink.
  const QColor tinta = s == 3 ? QColor(40, 40, 40) : QColor(Qt::white);
  g.setBrush(tinta);
  // Filled shapes need no outline; the cross and the hook are strokes and set their own pen below.
  g.setPen(Qt::NoPen);
  const qreal trazo = lado * 0.12;
  switch (s) {
    case 0: {  // stop: a cross
      g.setPen(QPen(tinta, trazo, Qt::SolidLine, Qt::RoundCap));
      const qreal d = lado * 0.2;
      g.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
      g.drawLine(QPointF(c.x() + d, c.y() - d), QPointF(c.x() - d, c.y() + d));
      break;
    }
    case 1:
    case 4: {  // information and the neutral notice: an "i"
      // Both slots share this drawing and differ only in the disc's colour.
      g.drawEllipse(QPointF(c.x(), c.y() - lado * 0.22), trazo * 0.6, trazo * 0.6);
      g.drawRoundedRect(QRectF(c.x() - trazo / 2, c.y() - lado * 0.08, trazo, lado * 0.34), trazo / 3, trazo / 3);
      break;
    }
    case 2: {  // question: a "?" drawn as a hook and a dot
      g.setPen(QPen(tinta, trazo, Qt::SolidLine, Qt::RoundCap));
      // Without this the painter would fill the open hook as a solid shape.
      g.setBrush(Qt::NoBrush);
      const qreal rad = lado * 0.15;
      QPainterPath gancho;
      // Moves to the arc's start first; otherwise arcTo would draw a line to it from the path's
      // origin.
      gancho.arcMoveTo(QRectF(c.x() - rad, c.y() - lado * 0.3, rad * 2, rad * 2), 160);
      // Starts at the upper left and sweeps 250 degrees clockwise, ending at 160 - 250 = -90, the
      // bottom of the circle. That point lies on the centre line, so the stem drops straight from
      // it.
      gancho.arcTo(QRectF(c.x() - rad, c.y() - lado * 0.3, rad * 2, rad * 2), 160, -250);
      gancho.lineTo(c.x(), c.y() + lado * 0.08);
      g.drawPath(gancho);
      g.setPen(Qt::NoPen);
      g.setBrush(tinta);
      g.drawEllipse(QPointF(c.x(), c.y() + lado * 0.25), trazo * 0.6, trazo * 0.6);
      break;
    }
    case 3: {  // exclamation: a bar and a dot
      g.drawRoundedRect(QRectF(c.x() - trazo / 2, r.top() + lado * 0.3, trazo, lado * 0.34), trazo / 3, trazo / 3);
      g.drawEllipse(QPointF(c.x(), r.top() + lado * 0.77), trazo * 0.6, trazo * 0.6);
      break;
    }
  }
  return p;
}

QPixmap CuadroEspera(int n, QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QPointF centro(tamano.width() / 2.0, tamano.height() / 2.0);
  // The 6 units leave room for the dots: at 64 x 64 radio is 26 and punto about 5.8, so they just
  // fit.
  const double radio = std::min(tamano.width(), tamano.height()) / 2.0 - 6;
  const double punto = std::max(2.0, radio / 4.5);
  for (int i = 0; i < 12; ++i) {
    // The lit dot is frame n; the six before it fade out behind it.
    const int atras = ((n - 1 - i) % 12 + 12) % 12;
    // With n = 1, dot 0 has atras 0 and alpha 255, dot 11 has 1 and 217, dot 7 has 5 and 65, and
    // dots 1 to 6 stay at 40. The added 12 in atras is needed because a C++ remainder can be
    // negative.
    const int alfa = atras < 6 ? 255 - atras * 38 : 40;
    // The -90 puts dot 0 at the top; as y grows downwards, rising angles go clockwise.
    const double ang = (i * 30.0 - 90.0) * std::numbers::pi / 180.0;
    const QPointF c = centro + QPointF(std::cos(ang) * radio, std::sin(ang) * radio);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(32, 96, 170, alfa));
    g.drawEllipse(c, punto, punto);
  }
  return p;
}

// Draws a clock face whose red hand makes a quarter turn per frame: 1 points up, 2 right, 3 down
// and 4 left, and 5 would be up again.
QPixmap Reloj(int n, QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const double lado = std::min(tamano.width(), tamano.height()) - 4;
  const QRectF r((tamano.width() - lado) / 2.0, (tamano.height() - lado) / 2.0, lado, lado);
  QLinearGradient grad(r.topLeft(), r.bottomRight());
  grad.setColorAt(0, QColor(250, 252, 255));
  grad.setColorAt(1, QColor(205, 215, 228));
  g.setBrush(grad);
  g.setPen(QPen(QColor(60, 80, 110), lado / 16.0));
  g.drawEllipse(r);
  const QPointF c = r.center();
  g.setPen(QPen(QColor(60, 80, 110), 1.5));
  for (int i = 0; i < 12; ++i) {
    const double ang = i * 30.0 * std::numbers::pi / 180.0;
    const double a = lado / 2 - lado / 8, b = lado / 2 - lado / 14;
    // Sine for x and negative cosine for y measure the angle clockwise from twelve o'clock.
    g.drawLine(c + QPointF(std::sin(ang) * a, -std::cos(ang) * a), c + QPointF(std::sin(ang) * b, -std::cos(ang) * b));
  }
  const double ang = ((n - 1) % 4) * 90.0 * std::numbers::pi / 180.0;
  g.setPen(QPen(QColor(196, 57, 57), lado / 14.0, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(c, c + QPointF(std::sin(ang), -std::cos(ang)) * (lado / 2 - lado / 6));
  g.setPen(QPen(QColor(40, 50, 70), lado / 14.0, Qt::SolidLine, Qt::RoundCap));
  // The short dark hand points up in every frame. Drawn after the red one, it covers the inner
  // part of that hand in frame 1, where lado 60 gives lengths of 15 and 20.
  g.drawLine(c, c + QPointF(0, -1) * (lado / 4));
  g.setBrush(QColor(40, 50, 70));
  g.setPen(Qt::NoPen);
  g.drawEllipse(c, lado / 22, lado / 22);
  return p;
}

QPixmap IconoBaseDatos(QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const double w = tamano.width() * 0.76, x = (tamano.width() - w) / 2;
  const double h = tamano.height() * 0.86, y = (tamano.height() - h) / 2;
  // Height of the ellipses that make the cylinder's lid, base and rings look round.
  const double e = h * 0.22;
  QLinearGradient grad(x, 0, x + w, 0);
  grad.setColorAt(0, QColor(70, 120, 190));
  grad.setColorAt(0.5, QColor(130, 175, 230));
  grad.setColorAt(1, QColor(50, 95, 160));
  QPainterPath cuerpo;
  cuerpo.moveTo(x, y + e / 2);
  cuerpo.lineTo(x, y + h - e / 2);
  // Runs from the left end through the bottom to the right end, so the path continues up the right
  // side without a gap.
  cuerpo.arcTo(QRectF(x, y + h - e, w, e), 180, 180);
  cuerpo.lineTo(x + w, y + e / 2);
  cuerpo.closeSubpath();
  g.setPen(QPen(QColor(30, 60, 110), 1));
  g.setBrush(grad);
  g.drawPath(cuerpo);
  g.setBrush(QColor(170, 205, 245));
  // Painted after the body to hide the straight edge that closes its top.
  g.drawEllipse(QRectF(x, y, w, e));
  g.setBrush(Qt::NoBrush);
  // QPainter::drawArc counts in sixteenths of a degree, hence the factor 16, unlike the path's
  // arcTo. Only the lower halves are drawn, as the front of each ring.
  for (double k : {0.38, 0.66}) g.drawArc(QRectF(x, y + h * k - e / 2, w, e), 180 * 16, 180 * 16);
  return p;
}

QPixmap IconoArchivo(QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QRectF r(tamano.width() * 0.1, tamano.height() * 0.22, tamano.width() * 0.8, tamano.height() * 0.68);
  QLinearGradient grad(r.topLeft(), r.bottomLeft());
  grad.setColorAt(0, QColor(238, 196, 110));
  grad.setColorAt(1, QColor(205, 150, 60));
  g.setPen(QPen(QColor(130, 90, 30), 1));
  g.setBrush(grad);
  g.drawRoundedRect(r, 3, 3);
  g.setBrush(QColor(225, 175, 85));
  // The lid comes after the box so that it covers the box's rounded top corners; it sticks out 2
  // units on each side.
  g.drawRect(QRectF(r.left() - 2, r.top() - tamano.height() * 0.1, r.width() + 4, tamano.height() * 0.14));
  g.setPen(QPen(QColor(90, 60, 20), 2, Qt::SolidLine, Qt::RoundCap));
  const double cx = r.center().x();
  g.drawLine(QPointF(cx, r.top() + r.height() * 0.2), QPointF(cx, r.bottom() - r.height() * 0.25));
  // This stroke and the next form the arrowhead and end at the shaft's tip, so all three must keep
  // the same lower point.
  g.drawLine(QPointF(cx - r.width() * 0.15, r.bottom() - r.height() * 0.45), QPointF(cx, r.bottom() - r.height() * 0.25));
  g.drawLine(QPointF(cx + r.width() * 0.15, r.bottom() - r.height() * 0.45), QPointF(cx, r.bottom() - r.height() * 0.25));
  return p;
}

QPixmap CuadroDocumento(QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const double w = tamano.width() * 0.7, h = tamano.height() * 0.8;
  const double x = (tamano.width() - w) / 2, y = (tamano.height() - h) / 2;
  // Size of the cut at the sheet's upper right corner; the text lines are spaced below it.
  const double d = w * 0.3;
  QPainterPath hoja;
  hoja.moveTo(x, y);
  hoja.lineTo(x + w - d, y);
  hoja.lineTo(x + w, y + d);
  hoja.lineTo(x + w, y + h);
  hoja.lineTo(x, y + h);
  hoja.closeSubpath();
  g.setPen(QPen(QColor(60, 80, 110), 1));
  g.setBrush(QColor(255, 255, 255));
  g.drawPath(hoja);
  g.setPen(QPen(QColor(46, 160, 67), 1.2));
  for (int i = 1; i <= 3; ++i) {
    // Dividing by 4.5 rather than 4 puts the third line two thirds of the way down, leaving a
    // wider blank at the foot.
    const double ly = y + d + i * (h - d) / 4.5;
    g.drawLine(QPointF(x + w * 0.18, ly), QPointF(x + w * 0.82, ly));
  }
  return p;
}

QPixmap CuadroJuego(int juego, int indice, QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // Each set gets its own hue in steps of 27 degrees: set 2 has 54, and set 14 wraps from 378 to
  // 18.
  const QColor color = QColor::fromHsv((juego * 27) % 360, 150, 200);
  // Indices 0, 1 and 2 give discs of 50, 70 and 90 percent of the shorter side; an index of 3
  // would give 110 and be cut off at the edge.
  const double lado = std::min(tamano.width(), tamano.height()) * (0.5 + 0.2 * indice);
  g.setPen(QPen(color.darker(150), 1));
  g.setBrush(color);
  g.drawEllipse(QRectF((tamano.width() - lado) / 2, (tamano.height() - lado) / 2, lado, lado));
  return p;
}

}  // namespace session::imagenes
