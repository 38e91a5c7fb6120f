#include "data/frmreconectar.h"

#include "data/db_dll.h"
#include "ui_frmreconectar.h"

#include <QGuiApplication>
#include <QScreen>

namespace data {

frmReconectar::frmReconectar(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::frmReconectar>()) {
  ui_->setupUi(this);
  setSizeGripEnabled(false);
  connect(ui_->cmdCancelar, &QPushButton::clicked, this, [this] { Cancelar = true; });
  connect(ui_->CmdReintentar, &QPushButton::clicked, this, [this] { Reintentar = true; });
  // Centred on the screen when it loads.
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
  }
  Cancelar = false;
  ui_->prgIntentos->setValue(0);
  if (const auto& estilo = gEstiloFormulario()) estilo(this);
}

frmReconectar::~frmReconectar() = default;

QLabel* frmReconectar::lblMensaje() const { return ui_->lblMensaje; }
QProgressBar* frmReconectar::prgIntentos() const { return ui_->prgIntentos; }
QPushButton* frmReconectar::CmdReintentar() const { return ui_->CmdReintentar; }
QPushButton* frmReconectar::cmdCancelar() const { return ui_->cmdCancelar; }

}  // namespace data
