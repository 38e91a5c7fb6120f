#pragma once
// The progress banner: tells the operator that a long step is under way.
// Calling order: CartelInicio, any number of CartelMostrar, CartelCerrar;
// after CartelCerrar the next CartelInicio builds a new window. Any member
// called while there is no window first creates and loads one.

#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

namespace session {

class Lbf_CtrlDisplay;

class Dll_Display {
 public:
  Dll_Display() = default;
  ~Dll_Display();
  Dll_Display(const Dll_Display&) = delete;
  Dll_Display& operator=(const Dll_Display&) = delete;

  // Shows the banner (modeless) with the caption; the cancel button is
  // visible when PermiteCancelar is not 0.
  void CartelInicio(const QString& Titulo, short PermiteCancelar);
  // Sets the lines that are given (a null value shows an empty line),
  // repaints, tells whether the operator pressed the cancel button, and lets
  // pending events run once.
  void CartelMostrar(bool& Cancelado, const std::optional<QVariant>& L1 = std::nullopt,
                     const std::optional<QVariant>& l2 = std::nullopt, const std::optional<QVariant>& l3 = std::nullopt);
  // Stops the animation, hides and discards the banner.
  void CartelCerrar();
  // True puts the banner in the topmost band, False takes it out; it keeps
  // its place and size.
  void setSiempre_Visible(bool siempre);

  // The banner window, if one is loaded (for the program's own checks).
  Lbf_CtrlDisplay* Ventana() const { return ventana_; }

 private:
  Lbf_CtrlDisplay& Asegurar();

  QPointer<Lbf_CtrlDisplay> ventana_;
};

}  // namespace session
