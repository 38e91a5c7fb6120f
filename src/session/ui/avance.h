#pragma once
// The progress box of a window that runs a script: a "picStatus" label with
// the text, its percentage and a bar drawn over it.

#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace session {

// Shows a progress text in the form's "picStatus" box (nothing without a
// form). A form without that box throws plat::VbError 730.
void MostrarAvance(int Valor, const QString& Texto, QWidget* Formulario);
// Draws the text with its percentage centred in the box and the bar over it
// (inverted where the bar covers the text). Valor -1 redraws the last value.
// The text drawn is also the box's accessible name.
void DibujarAvance(QLabel* Caja, float Valor, float Maximo, std::optional<bool> Exacto, const QString& Texto);

}  // namespace session
