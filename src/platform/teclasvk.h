#pragma once
// The key code the suite's windows see for a Qt key (the Windows
// virtual-key numbering: 8 Backspace, 13 Enter, 32 Space, 33/34 Page
// Up/Down, 37..40 arrows, 45 Insert, 46 Delete, 48..57 digits, 65..90
// letters, 96..111 the numeric keypad, 112.. F1..F24, 27 Esc, 9 Tab). The
// list lookup window reads its keys through it, and a host that holds an
// activity bar feeds the bar's KeyAnalisis with it.

#include <Qt>

class QKeyEvent;

namespace plat {

// 0 for a key the numbering has no code for.
int CodigoTeclaVK(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
int CodigoTeclaVK(const QKeyEvent* event);

}  // namespace plat
