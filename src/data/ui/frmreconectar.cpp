/*
 * Shows how the reconnection tries advance and passes the operator's two answers back as flags.
 * Inicio makes the window or reuses it and clears the flags, Intento moves the bar, and Esperar
 * runs an event loop so that clicks are handled during the pause. CancelarPedido and
 * ReintentarPedido report the flags until Fin destroys the window. The do-nothing default for the
 * windows' common look is also defined here.
 */
#include "data/ui/frmreconectar.h"

#include "data/ui/estiloventanas.h"
#include "ui_frmreconectar.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace data {

frmReconectar::frmReconectar(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::frmReconectar>()) {
  ui_->setupUi(this);
  setSizeGripEnabled(false);
  // The buttons only set flags and leave the window open; acting on them is up to whoever reads
  // them.
  connect(ui_->cmdCancelar, &QPushButton::clicked, this, [this] { Cancelar = true; });
  connect(ui_->CmdReintentar, &QPushButton::clicked, this, [this] { Reintentar = true; });
  // Centred on the screen when it loads.
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
  }
  Cancelar = false;
  ui_->prgIntentos->setValue(0);
  AplicarEstiloVentana(*this);
}

frmReconectar::~frmReconectar() = default;

QLabel* frmReconectar::lblMensaje() const { return ui_->lblMensaje; }
QProgressBar* frmReconectar::prgIntentos() const { return ui_->prgIntentos; }
QPushButton* frmReconectar::CmdReintentar() const { return ui_->CmdReintentar; }
QPushButton* frmReconectar::cmdCancelar() const { return ui_->cmdCancelar; }

// ------------------------------------------------------------ progress

VentanaReconexion::VentanaReconexion() = default;
VentanaReconexion::~VentanaReconexion() = default;

void VentanaReconexion::Inicio(const QString& mensaje) {
  if (!frm_) frm_ = std::make_unique<frmReconectar>();
  // A window kept from an earlier cycle may still hold its answers, which would count for the new
  // one.
  frm_->Cancelar = false;
  frm_->Reintentar = false;
  frm_->lblMensaje()->setText(mensaje);
  frm_->prgIntentos()->setValue(0);
  frm_->repaint();
  frm_->show();
  frm_->repaint();
}

void VentanaReconexion::Intento(int intento, int intentos) {
  if (!frm_) return;
  // 100.0 keeps the fraction until the rounding: try 2 of 3 gives 66.67 and shows 67. intentos
  // must be above zero.
  frm_->prgIntentos()->setValue(qRound(intento * 100.0 / intentos));
  // "Reintentar" is offered on the last try of a cycle.
  frm_->CmdReintentar()->setEnabled(intento == intentos);
}

void VentanaReconexion::Esperar(int ms) {
  QEventLoop loop;
  // The local loop is the timer's context, so a click that ends the wait early leaves no timer
  // call behind when the loop is destroyed.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  if (frm_) {
    QObject::connect(frm_->CmdReintentar(), &QPushButton::clicked, &loop, &QEventLoop::quit);
    QObject::connect(frm_->cmdCancelar(), &QPushButton::clicked, &loop, &QEventLoop::quit);
  }
  loop.exec();
}

bool VentanaReconexion::CancelarPedido() const { return frm_ && frm_->Cancelar; }
bool VentanaReconexion::ReintentarPedido() const { return frm_ && frm_->Reintentar; }

void VentanaReconexion::Fin() {
  if (frm_) frm_->close();
  // Both requests read as false from here on, so they must be asked for before Fin.
  frm_.reset();
}

}  // namespace data

template <>
data::EstiloVentanas& plat::DefaultService<data::EstiloVentanas>::get() {
  // Created at the first use and shared afterwards; it holds no state, and its Aplicar leaves the
  // window unchanged.
  static data::EstiloVentanas sinEstilo;
  return sinEstilo;
}
