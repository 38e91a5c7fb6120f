#pragma once
// Colours as the suite keeps them: a 32-bit integer with red in the lowest
// byte, green in the next and blue in the third (0x00BBGGRR). A value with the
// top bit set is a system colour (0x80000000 + the Windows colour index),
// resolved from the application palette only when it is painted.

#include <QColor>
#include <QPalette>
#include <QtGlobal>

namespace session {

// System colours the windows use.
inline constexpr qint32 vbWindowBackground = static_cast<qint32>(0x80000005u);
inline constexpr qint32 vbWindowText = static_cast<qint32>(0x80000008u);
inline constexpr qint32 vbButtonFace = static_cast<qint32>(0x8000000Fu);
inline constexpr qint32 vbButtonText = static_cast<qint32>(0x80000012u);

inline constexpr qint32 vbBlack = 0x000000;
inline constexpr qint32 vbWhite = 0xFFFFFF;

// The colour of three channels; each channel is held to 0..255.
constexpr qint32 ColorRGB(int r, int g, int b) {
  auto c = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  return c(r) | (c(g) << 8) | (c(b) << 16);
}
constexpr int Rojo(qint32 c) { return c & 0xFF; }
constexpr int Verde(qint32 c) { return (c >> 8) & 0xFF; }
constexpr int Azul(qint32 c) { return (c >> 16) & 0xFF; }
constexpr bool EsColorSistema(qint32 c) { return (static_cast<quint32>(c) & 0x80000000u) != 0; }

// The colour to paint with: system colours come from the application palette.
QColor ColorQt(qint32 color);
// The 0x00BBGGRR value of a painted colour (alpha dropped).
qint32 ColorVB(const QColor& color);
// A system colour resolved to its RGB value now; other colours unchanged.
qint32 ColorEfectivo(qint32 color);

}  // namespace session
