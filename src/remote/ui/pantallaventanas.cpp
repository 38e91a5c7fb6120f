/*
 * Builds the FTP windows on first use and passes them their texts and progress figures. Each
 * window is held through a QPointer, so one that has been destroyed reads as null and the next
 * call that needs it builds a new one. The toast and the message window stay until the
 * PantallaVentanas goes, while the interactive window deletes itself on closing.
 */
#include "remote/ui/pantallaventanas.h"

#include "remote/ui/frmmainftp.h"
#include "session/ui/estilo.h"
#include "session/ui/notificacion.h"
#include "ui_frmmsg.h"
#include "ui_frmnotificacionrecepcioon.h"

#include <climits>

namespace remote::ui {

FrmNotificacionRecepcioon::FrmNotificacionRecepcioon(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::FrmNotificacionRecepcioon>()) {
  ui_->setupUi(this);
  // The toast appears without taking the keyboard focus from the window the operator is working
  // in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  session::AplicarEstiloFormulario(*this, true, -1);
}

FrmNotificacionRecepcioon::~FrmNotificacionRecepcioon() = default;

FrmMsg::FrmMsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::FrmMsg>()) {
  ui_->setupUi(this);
  setFixedSize(size());
  session::AplicarEstiloFormulario(*this, true, -1);
}

FrmMsg::~FrmMsg() = default;

// The windows have no parent that would delete them. Deleting a null pointer does nothing, so
// windows that were never built or are already gone need no test.
PantallaVentanas::~PantallaVentanas() {
  delete aviso_.data();
  delete ventana_.data();
  delete mensajes_.data();
}

void PantallaVentanas::respuestaServidor(const QString& texto) {
  if (!mensajes_) mensajes_ = new FrmMsg();
  mensajes_->ui().lblArchivo->setText(texto);
  // repaint() draws at once, so the text changes even while the caller keeps the event loop
  // waiting.
  mensajes_->ui().lblArchivo->repaint();
}

PantallaDelPrograma::PantallaDelPrograma(bool conVentanas) {
  if (conVentanas) guarda_.emplace(ventanas_);
}

// guarda_ is declared after ventanas_ and is therefore destroyed first, while the windows object
// it was given still exists. Keep that member order.
PantallaDelPrograma::~PantallaDelPrograma() = default;

FrmNotificacionRecepcioon& PantallaVentanas::asegurarAviso() {
  if (!aviso_) aviso_ = new FrmNotificacionRecepcioon();
  return *aviso_;
}

void PantallaVentanas::actualizarAviso(const QString& caption, const QString& titulo, const QString& info) {
  FrmNotificacionRecepcioon& a = asegurarAviso();
  a.setWindowTitle(caption);
  a.ui().LblTitulo->setText(titulo);
  a.ui().LblTitulo->repaint();
  a.ui().LblInfo->setText(info);
  a.ui().LblInfo->repaint();
}

void PantallaVentanas::mostrarAviso() { session::MostrarNotificacion(&asegurarAviso(), 0, 220, 5, 6375, 2190); }

void PantallaVentanas::cerrarAviso() {
  // Closing also runs when the toast was never shown.
  session::MostrarNotificacion(&asegurarAviso(), 1, 220, 5, 6375, 2190);
}

void PantallaVentanas::progresoAviso(qint64 maximo, qint64 valor) {
  FrmNotificacionRecepcioon& a = asegurarAviso();
  // The bar holds 32-bit figures: large files are shown in KiB.
  const qint64 escala = maximo > INT_MAX ? 1024 : 1;
  a.ui().pb->setMinimum(0);
  // A maximum of 3,221,225,472 bytes is above INT_MAX, so the scale is 1024 and the bar's maximum
  // becomes 3,145,728. The value is held to maximo first and divided by the same scale, so the
  // proportion stays right.
  a.ui().pb->setMaximum(int(maximo / escala));
  a.ui().pb->setValue(int(qMin(valor, maximo) / escala));
}

void PantallaVentanas::textoProgresoAviso(const QString& texto) {
  // Unlike the other toast updates this one builds nothing: without a toast the text is dropped.
  if (aviso_) aviso_->ui().LblProgreso->setText(texto);
}

void PantallaVentanas::abrirVentanaFTP() {
  if (!ventana_) {
    auto* v = new frmMainFTP();
    // Closing deletes the window, which sets ventana_ to null, so the next opening starts with a
    // fresh client. Opening it again before that only shows the same one.
    v->setAttribute(Qt::WA_DeleteOnClose);
    ventana_ = v;
  }
  ventana_->show();
}

void PantallaVentanas::cerrarVentanaFTP() {
  if (ventana_) ventana_->close();
}

frmMainFTP* PantallaVentanas::ventana() const { return qobject_cast<frmMainFTP*>(ventana_.data()); }

}  // namespace remote::ui
