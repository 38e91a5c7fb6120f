/*
 * Turns the suite's 32-bit colours into Qt colours and back, looking system colours up in the
 * application palette at each call, so a palette change shows in the next conversion.
 */
#include "session/ui/colores.h"

#include <QApplication>

namespace session {

namespace {

QPalette::ColorRole RolDeIndiceSistema(int index) {
  switch (index) {
    case 5: return QPalette::Base;  // window background
    case 8: return QPalette::Text;  // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;           // button face
    case 16: return QPalette::Mid;              // button shadow
    case 17: return QPalette::PlaceholderText;  // grey text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;   // button highlight
    case 21: return QPalette::Shadow;  // 3D dark shadow
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    // Indices without a case of their own take the window background.
    default: return QPalette::Window;
  }
}

}  // namespace

QColor ColorQt(qint32 color) {
  if (EsColorSistema(color)) {
    // The low byte is the index: vbButtonFace, 0x8000000F, gives 15 and so the Button role.
    return QApplication::palette().color(QPalette::Active, RolDeIndiceSistema(color & 0xFF));
  }
  return QColor(Rojo(color), Verde(color), Azul(color));
}

qint32 ColorVB(const QColor& color) {
  const QColor c = color.toRgb();
  return ColorRGB(c.red(), c.green(), c.blue());
}

// Channel arithmetic needs this first: unresolved, vbButtonFace would read as red 15, green 0,
// blue 0.
qint32 ColorEfectivo(qint32 color) { return EsColorSistema(color) ? ColorVB(ColorQt(color)) : color; }

}  // namespace session
