#pragma once
// Turns a window into a desktop notification: placed in the screen corner
// next to the desktop's panel (taskbar), translucent, topmost and shown
// without taking the focus, growing in small steps so that it slides out of
// the panel's edge; with the close flag it shrinks back in small steps and
// is closed and discarded (deleteLater: keep the window in a QPointer).
//
// Sizes are in twips (15 to a pixel). The panel's side is where the screen's
// available area leaves a band of its full geometry; with no panel the
// bottom edge of the screen counts as a panel of no thickness. Each pass
// lets pending events run and lasts one frame of the screen (session's
// program clock, waits scaled by EscalaTiempo), so every step is seen.

#include "platform/servicio.h"

#include <QtGlobal>

class QWidget;

namespace session {

enum class LadoBarra { Abajo, Derecha, Izquierda, Arriba, Ninguno };

// What a call did (the routine itself needs none of it).
struct PasadasNotificacion {
  LadoBarra lado = LadoBarra::Ninguno;
  int desplazamiento = 0;  // the panel's thickness in twips
  int pasadas = 0;         // passes made (each changes the height by the step)
  int altoFinal = 0;       // twips
};

// The desktop panel's rectangle in screen pixels (right and bottom exclusive),
// as the notification reads it (LectorBarra: the primary screen's unless a
// ScopedService<LectorBarra> replaced it). Not found: there is no screen at
// all; not readable: the panel's place is unknown and the window is not
// moved.
struct RectBarra {
  bool encontrada = false;
  bool legible = false;
  int left = 0, top = 0, right = 0, bottom = 0;
};
class LectorBarra {
 public:
  virtual ~LectorBarra() = default;
  virtual RectBarra Leer() const;
};

// The side and offset that a panel rectangle gives.
void LadoDeBarra(const RectBarra& barra, LadoBarra* lado, int* desplazamiento);

PasadasNotificacion MostrarNotificacion(QWidget* ventana, qint32 cerrar, quint8 opacidad, short paso, short ancho,
                                        short alto);

}  // namespace session
