/*
 * Maps Qt keys to virtual-key codes through a chain of tests in which the first match wins, so
 * their order matters.
 */
#include "platform/teclasvk.h"

#include <QKeyEvent>

namespace plat {

int CodigoTeclaVK(int k, Qt::KeyboardModifiers modifiers) {
  const bool teclado = modifiers & Qt::KeypadModifier;
  if (k == Qt::Key_Backspace) return 8;
  if (k == Qt::Key_Tab || k == Qt::Key_Backtab) return 9;
  if (k == Qt::Key_Return || k == Qt::Key_Enter) return 13;
  if (k == Qt::Key_Escape) return 27;
  if (k == Qt::Key_Space) return 32;
  if (k == Qt::Key_PageUp) return 33;
  if (k == Qt::Key_PageDown) return 34;
  if (k == Qt::Key_End) return 35;
  if (k == Qt::Key_Home) return 36;
  if (k == Qt::Key_Left) return 37;
  if (k == Qt::Key_Up) return 38;
  if (k == Qt::Key_Right) return 39;
  if (k == Qt::Key_Down) return 40;
  if (k == Qt::Key_Insert) return 45;
  if (k == Qt::Key_Delete) return 46;
  // Keypad keys are tested before the main row, since Qt gives both the same key value: keypad 7
  // gives 96 + 7 = 103, the main 7 gives 48 + 7 = 55.
  if (teclado && k >= Qt::Key_0 && k <= Qt::Key_9) return 96 + (k - Qt::Key_0);
  if (teclado && k == Qt::Key_Asterisk) return 106;
  if (teclado && k == Qt::Key_Plus) return 107;
  if (teclado && k == Qt::Key_Minus) return 109;
  if (teclado && k == Qt::Key_Period) return 110;
  if (teclado && k == Qt::Key_Slash) return 111;
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return 48 + (k - Qt::Key_0);
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 65 + (k - Qt::Key_A);
  // Relies on Qt numbering F1 to F24 consecutively: F5 gives 112 + 4 = 116.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
  return 0;
}

// A null event gives 0, like an unmapped key.
int CodigoTeclaVK(const QKeyEvent* event) { return event ? CodigoTeclaVK(event->key(), event->modifiers()) : 0; }

}  // namespace plat
