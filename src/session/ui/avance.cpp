/*
 * Paints a text, its percentage and a bar into an off-screen image, then hands it to the label as
 * a pixmap. MostrarAvance changes just the text: it passes -1, which reuses the last value given
 * for whatever box, since one static holds it for all calls.
 */
#include "session/ui/avance.h"
#include "platform/programa.h"

#include "platform/vb.h"
#include "platform/vberror.h"
#include "session/servicios.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cmath>

namespace session {

void MostrarAvance(int, const QString& Texto, QWidget* Formulario) {
  if (!Formulario) return;
  auto* caja = Formulario->findChild<QLabel*>(QStringLiteral("picStatus"));
  if (!caja) throw plat::VbError{730, QStringLiteral("No se encontró el control 'picStatus'"), plat::NombrePrograma()};
  DibujarAvance(caja, -1, 100, std::nullopt, Texto);
}

void DibujarAvance(QLabel* Caja, float Valor, float Maximo, std::optional<bool> Exacto, const QString& Texto) {
  static float ultimoValor = 0;
  if (!Caja) throw plat::vb::error(91, plat::NombrePrograma());
  if (Maximo == 0) throw plat::vb::error(11, plat::NombrePrograma());
  float fraccion;
  if (Valor == -1) {
    // The raw value is kept, not its fraction, so it is measured against this call's Maximo: 30
    // kept and 100 given make 0.30.
    fraccion = ultimoValor * 100 / Maximo / 100;
  } else {
    ultimoValor = Valor;
    fraccion = Valor * 100 / Maximo / 100;
  }
  const bool exacto = Exacto.value_or(false);
  int porcentaje = static_cast<int>(std::floor(fraccion * 100 + 0.5f));
  if (!exacto) {
    // Unless Exacto is true, the text avoids both ends: 0 reads 1% and 100 reads 99%, while the
    // bar keeps the unadjusted fraction.
    if (porcentaje == 0) porcentaje = 1;
    if (porcentaje == 100) porcentaje = 99;
  }
  const QString texto = Texto + QLatin1Char(' ') + QString::number(porcentaje) + QLatin1Char('%');

  const QColor frente(0, 0, 128), fondo(Qt::white);
  const QSize tam = Caja->size();
  QImage imagen(tam.isEmpty() ? QSize(1, 1) : tam, QImage::Format_RGB32);
  imagen.fill(fondo);
  {
    QPainter p(&imagen);
    p.setFont(Caja->font());
    const QFontMetrics fm(Caja->font());
    const int ancho = fm.horizontalAdvance(texto);
    const int alto = fm.height();
    const int x = static_cast<int>(std::lround(imagen.width() / 2.0 - ancho / 2.0));
    const int y = static_cast<int>(std::lround(imagen.height() / 2.0 - alto / 2.0));
    p.fillRect(QRect(x, y, ancho, alto), fondo);
    p.setPen(frente);
    p.drawText(QPoint(x, y + fm.ascent()), texto);
    if (fraccion > 0) {
      // This mode turns white to navy and navy to white, so the text must already be drawn when
      // the bar is filled.
      p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
      p.fillRect(QRectF(0, 0, imagen.width() * static_cast<double>(fraccion), imagen.height()), frente);
    }
  }
  Caja->setPixmap(QPixmap::fromImage(imagen));
  Caja->setAccessibleName(texto);
  // Paints at once, without waiting for the event loop.
  Caja->repaint();
}

}  // namespace session
