/*
 * Keeps one progress window behind a QPointer that Asegurar refills whenever it is null. During a
 * caller's long step the window gets its events from the pass CartelMostrar makes.
 */
#include "session/ui/dll_display.h"

#include "session/ui/lbf_ctrldisplay.h"
#include "session/reloj.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace session {

Dll_Display::~Dll_Display() {
  if (ventana_) {
    ventana_->hide();
    delete ventana_.data();
  }
}

Lbf_CtrlDisplay& Dll_Display::Asegurar() {
  if (!ventana_) ventana_ = new Lbf_CtrlDisplay();
  return *ventana_;
}

void Dll_Display::CartelInicio(const QString& Titulo, short PermiteCancelar) {
  Lbf_CtrlDisplay& v = Asegurar();
  v.Timer1()->start(IntervaloEscalado(100));
  v.setWindowTitle(Titulo);
  v.CmdDisplayCancelar()->setVisible(PermiteCancelar != 0);
  v.show();
}

void Dll_Display::CartelMostrar(bool& Cancelado, const std::optional<QVariant>& L1, const std::optional<QVariant>& l2,
                                const std::optional<QVariant>& l3) {
  Lbf_CtrlDisplay& v = Asegurar();
  const std::optional<QVariant>* lineas[] = {&L1, &l2, &l3};
  for (int i = 0; i < 3; ++i) {
    // A line not given keeps its earlier text.
    if (!lineas[i]->has_value()) continue;
    const QVariant& valor = **lineas[i];
    // Null, and anything that has no text form, shows an empty line.
    const QString texto = (valor.isNull() || !valor.canConvert<QString>()) ? QString() : valor.toString();
    v.LblCtrol(i)->setText(texto);
  }
  v.repaint();
  // The button's caption carries the cancel state. It is read before events run, so a change made
  // during processEvents is reported by the next call.
  Cancelado = v.CmdDisplayCancelar()->text() == QLatin1String("Abortado");
  QCoreApplication::processEvents();
}

void Dll_Display::CartelCerrar() {
  Lbf_CtrlDisplay& v = Asegurar();
  v.Timer1()->stop();
  v.hide();
  v.close();
  // Deletion waits for the event loop; clearing the pointer now makes the next Asegurar build a
  // new window.
  ventana_->deleteLater();
  ventana_ = nullptr;
}

void Dll_Display::setSiempre_Visible(bool siempre) {
  Lbf_CtrlDisplay& v = Asegurar();
  // Changing a window flag hides the window, so visibility and geometry are noted first and
  // restored afterwards.
  const bool visible = v.isVisible();
  const QRect lugar = v.geometry();
  v.setWindowFlag(Qt::WindowStaysOnTopHint, siempre);
  v.setGeometry(lugar);
  if (visible) v.show();
}

}  // namespace session
