/*
 * Shows the two cloud folders as labels, lets each be replaced through FrmDir and writes them back
 * when the dialog ends. The labels are the only copy of the values between loading and saving: the
 * constructor fills them from the settings or the default, configurar overwrites one and guardar
 * reads both. Four more labels act as links through an event filter that opens the address set in
 * the installation.
 */
#include "console/ui/frmnube.h"

#include "ui_frmnube.h"

#include "console/ui/frmdir.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "session/cfg.h"
#include "session/ui/estilo.h"

#include <QDir>
#include <QEvent>

namespace console {
namespace {

// The four pages are installation settings; unset, a link opens nothing.
QString pagina(const char* clave) { return plat::ValorInstalacion(QLatin1String(clave)).toString().trimmed(); }

// Turns a label, which has no click signal, into a link. It belongs to the dialog, which deletes
// it, and looks its address up at each click.
class Enlace : public QObject {
 public:
  Enlace(QObject* padre, QString clave) : QObject(padre), clave_(std::move(clave)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonRelease) return false;
    const QString url = pagina(clave_.toLatin1().constData());
    if (!url.isEmpty()) plat::gLibSistema().EjecutarShell(0, QString(), url, QString(), QString(), 6);
    return true;
  }

 private:
  QString clave_;
};

}  // namespace

QString CarpetaNubePorDefecto(const QString& producto) {
  // The profile variable comes first; where it is unset or empty the home folder stands in.
  QString perfil = qEnvironmentVariable("userprofile");
  if (perfil.isEmpty()) perfil = QDir::homePath();
  return plat::gLibFunciones().BarraFinal(perfil) + producto;
}

FrmNube::FrmNube(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::FrmNube>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui_->LblRutaDrive->setText(session::CfgQX(QStringLiteral("RutaGDrive")));
  ui_->LblRutaDropbox->setText(session::CfgQX(QStringLiteral("RutaDropBox")));
  // A key without a row reads as one blank: it gets the default too.
  if (ui_->LblRutaDrive->text().trimmed().isEmpty())
    ui_->LblRutaDrive->setText(CarpetaNubePorDefecto(QStringLiteral("Google Drive")));
  if (ui_->LblRutaDropbox->text().trimmed().isEmpty())
    ui_->LblRutaDropbox->setText(CarpetaNubePorDefecto(QStringLiteral("Dropbox")));
  ui_->LblDescargaDrive->installEventFilter(new Enlace(this, QStringLiteral("Nube/DescargaGoogleDrive")));
  ui_->LblAyudaDrive->installEventFilter(new Enlace(this, QStringLiteral("Nube/AyudaGoogleDrive")));
  ui_->LblDescargarDropbox->installEventFilter(new Enlace(this, QStringLiteral("Nube/DescargaDropbox")));
  ui_->LblAyudaDropbox->installEventFilter(new Enlace(this, QStringLiteral("Nube/AyudaDropbox")));
  connect(ui_->CmdCfgDrive, &QPushButton::clicked, this, [this] { configurar(true); });
  connect(ui_->CmdCfgDropbox, &QPushButton::clicked, this, [this] { configurar(false); });
  session::AplicarEstiloFormulario(*this, true, -1);
}

// Covers a dialog destroyed without passing through done; the labels still exist here, since ui_
// is released after this body.
FrmNube::~FrmNube() { guardar(); }

// SelPath is static, so the choice can still be read once the dialog has closed.
QString FrmNube::SelCarpeta() {
  FrmDir dir(this);
  plat::prompter().runDialog(dir, 0, QString());
  return FrmDir::SelPath();
}

void FrmNube::configurar(bool drive) {
  const QString carpeta = SelCarpeta();
  if (plat::MsgBox(QStringLiteral("El directorio seleccionado es ") + carpeta + QStringLiteral("\r\n¿Es correcto?"),
                   plat::vbInformation | plat::vbYesNo, QString()) != plat::vbYes)
    return;
  QLabel* l = drive ? ui_->LblRutaDrive : ui_->LblRutaDropbox;
  l->setText(carpeta);
  l->repaint();
}

// Both done and the destructor call this; the flag lets the first one write and turns the second
// into nothing.
void FrmNube::guardar() {
  if (guardado_) return;
  guardado_ = true;
  session::GrabaCfgQX(QStringLiteral("RutaGDrive"), ui_->LblRutaDrive->text().trimmed());
  session::GrabaCfgQX(QStringLiteral("RutaDropBox"), ui_->LblRutaDropbox->text().trimmed());
}

void FrmNube::done(int r) {
  guardar();
  QDialog::done(r);
}

}  // namespace console
