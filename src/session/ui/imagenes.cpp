#include "session/ui/imagenes.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>
#include <numbers>

namespace session::imagenes {

namespace {

QPixmap Lienzo(QSize tamano) {
  QPixmap p(tamano);
  p.fill(Qt::transparent);
  return p;
}

// A round badge with a symbol, for the neutral notice slot.
QPixmap Insignia(QSize tamano, const QColor& color, const QString& simbolo) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const int lado = std::min(tamano.width(), tamano.height()) - 4;
  const QRectF r((tamano.width() - lado) / 2.0, (tamano.height() - lado) / 2.0, lado, lado);
  QLinearGradient grad(r.topLeft(), r.bottomLeft());
  grad.setColorAt(0, color.lighter(130));
  grad.setColorAt(1, color);
  g.setBrush(grad);
  g.setPen(QPen(color.darker(140), 1.5));
  g.drawEllipse(r);
  QFont f = g.font();
  f.setBold(true);
  f.setPixelSize(static_cast<int>(lado * 0.6));
  g.setFont(f);
  g.setPen(Qt::white);
  g.drawText(r, Qt::AlignCenter, simbolo);
  return p;
}

}  // namespace

QPixmap IconoAviso(int slot, QSize tamano) {
  static const QStyle::StandardPixmap kIconos[] = {
      QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxInformation,
      QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxWarning};
  const int lado = std::min(tamano.width(), tamano.height());
  if (slot >= 0 && slot < 4) {
    const QIcon icono = QApplication::style()->standardIcon(kIconos[slot]);
    if (!icono.isNull()) {
      QPixmap p = Lienzo(tamano);
      QPainter g(&p);
      const QPixmap i = icono.pixmap(QSize(lado, lado));
      g.drawPixmap((tamano.width() - i.width()) / 2, (tamano.height() - i.height()) / 2, i);
      return p;
    }
  }
  static const QColor kColores[] = {QColor(196, 57, 57), QColor(40, 110, 190),
                                    QColor(40, 110, 190), QColor(220, 160, 30),
                                    QColor(90, 110, 130)};
  static const char* kSimbolos[] = {"×", "i", "?", "!", "…"};
  const int s = (slot >= 0 && slot < 5) ? slot : 4;
  return Insignia(tamano, kColores[s], QString::fromUtf8(kSimbolos[s]));
}

QPixmap CuadroEspera(int n, QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QPointF centro(tamano.width() / 2.0, tamano.height() / 2.0);
  const double radio = std::min(tamano.width(), tamano.height()) / 2.0 - 6;
  const double punto = std::max(2.0, radio / 4.5);
  for (int i = 0; i < 12; ++i) {
    // The lit dot is frame n; the six before it fade out behind it.
    const int atras = ((n - 1 - i) % 12 + 12) % 12;
    const int alfa = atras < 6 ? 255 - atras * 38 : 40;
    const double ang = (i * 30.0 - 90.0) * std::numbers::pi / 180.0;
    const QPointF c = centro + QPointF(std::cos(ang) * radio, std::sin(ang) * radio);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(32, 96, 170, alfa));
    g.drawEllipse(c, punto, punto);
  }
  return p;
}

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
    g.drawLine(c + QPointF(std::sin(ang) * a, -std::cos(ang) * a),
               c + QPointF(std::sin(ang) * b, -std::cos(ang) * b));
  }
  const double ang = ((n - 1) % 4) * 90.0 * std::numbers::pi / 180.0;
  g.setPen(QPen(QColor(196, 57, 57), lado / 14.0, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(c, c + QPointF(std::sin(ang), -std::cos(ang)) * (lado / 2 - lado / 6));
  g.setPen(QPen(QColor(40, 50, 70), lado / 14.0, Qt::SolidLine, Qt::RoundCap));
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
  const double e = h * 0.22;
  QLinearGradient grad(x, 0, x + w, 0);
  grad.setColorAt(0, QColor(70, 120, 190));
  grad.setColorAt(0.5, QColor(130, 175, 230));
  grad.setColorAt(1, QColor(50, 95, 160));
  QPainterPath cuerpo;
  cuerpo.moveTo(x, y + e / 2);
  cuerpo.lineTo(x, y + h - e / 2);
  cuerpo.arcTo(QRectF(x, y + h - e, w, e), 180, 180);
  cuerpo.lineTo(x + w, y + e / 2);
  cuerpo.closeSubpath();
  g.setPen(QPen(QColor(30, 60, 110), 1));
  g.setBrush(grad);
  g.drawPath(cuerpo);
  g.setBrush(QColor(170, 205, 245));
  g.drawEllipse(QRectF(x, y, w, e));
  g.setBrush(Qt::NoBrush);
  for (double k : {0.38, 0.66}) g.drawArc(QRectF(x, y + h * k - e / 2, w, e), 180 * 16, 180 * 16);
  return p;
}

QPixmap IconoArchivo(QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QRectF r(tamano.width() * 0.1, tamano.height() * 0.22, tamano.width() * 0.8,
                 tamano.height() * 0.68);
  QLinearGradient grad(r.topLeft(), r.bottomLeft());
  grad.setColorAt(0, QColor(238, 196, 110));
  grad.setColorAt(1, QColor(205, 150, 60));
  g.setPen(QPen(QColor(130, 90, 30), 1));
  g.setBrush(grad);
  g.drawRoundedRect(r, 3, 3);
  g.setBrush(QColor(225, 175, 85));
  g.drawRect(QRectF(r.left() - 2, r.top() - tamano.height() * 0.1, r.width() + 4,
                    tamano.height() * 0.14));
  g.setPen(QPen(QColor(90, 60, 20), 2, Qt::SolidLine, Qt::RoundCap));
  const double cx = r.center().x();
  g.drawLine(QPointF(cx, r.top() + r.height() * 0.2), QPointF(cx, r.bottom() - r.height() * 0.25));
  g.drawLine(QPointF(cx - r.width() * 0.15, r.bottom() - r.height() * 0.45),
             QPointF(cx, r.bottom() - r.height() * 0.25));
  g.drawLine(QPointF(cx + r.width() * 0.15, r.bottom() - r.height() * 0.45),
             QPointF(cx, r.bottom() - r.height() * 0.25));
  return p;
}

QPixmap CuadroDocumento(QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const double w = tamano.width() * 0.7, h = tamano.height() * 0.8;
  const double x = (tamano.width() - w) / 2, y = (tamano.height() - h) / 2;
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
    const double ly = y + d + i * (h - d) / 4.5;
    g.drawLine(QPointF(x + w * 0.18, ly), QPointF(x + w * 0.82, ly));
  }
  return p;
}

QPixmap CuadroJuego(int juego, int indice, QSize tamano) {
  QPixmap p = Lienzo(tamano);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QColor color = QColor::fromHsv((juego * 27) % 360, 150, 200);
  const double lado = std::min(tamano.width(), tamano.height()) * (0.5 + 0.2 * indice);
  g.setPen(QPen(color.darker(150), 1));
  g.setBrush(color);
  g.drawEllipse(QRectF((tamano.width() - lado) / 2, (tamano.height() - lado) / 2, lado, lado));
  return p;
}

}  // namespace session::imagenes
