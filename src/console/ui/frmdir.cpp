#include "console/ui/frmdir.h"

#include "ui_frmdir.h"

#include "platform/marvik.h"
#include "session/ui/estilo.h"

#include <QDir>
#include <QFileSystemModel>
#include <QStorageInfo>

namespace console {

QString& FrmDir::SelPath() {
  static QString ruta;
  return ruta;
}

FrmDir::FrmDir(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FrmDir>()), modelo_(new QFileSystemModel(this)) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  modelo_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  modelo_->setRootPath(QStringLiteral("/"));
  ui_->Dir1->setModel(modelo_);
  for (int c = 1; c < modelo_->columnCount(); ++c) ui_->Dir1->hideColumn(c);
  // The drives are the mounted volumes; the home folder comes first.
  ui_->Drive1->addItem(QDir::homePath());
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady() && v.rootPath() != QDir::homePath()) ui_->Drive1->addItem(v.rootPath());
  connect(ui_->Drive1, &QComboBox::currentTextChanged, this, [this](const QString& raiz) {
    if (QDir(raiz).exists()) IrA(plat::gLibFunciones().BarraFinal(raiz));
  });
  connect(ui_->Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& i) { ui_->LblDir->setText(modelo_->filePath(i)); });
  connect(ui_->CmdAceptar, &QPushButton::clicked, this, [this] {
    SelPath() = CarpetaActual();
    accept();
  });
  connect(ui_->CmdCancelar, &QPushButton::clicked, this, [this] {
    SelPath().clear();
    reject();
  });
  IrA(ui_->Drive1->currentText());
  session::AplicarEstiloFormulario(*this, true, -1);
}

FrmDir::~FrmDir() = default;

void FrmDir::IrA(const QString& carpeta) {
  const QModelIndex i = modelo_->index(QDir::cleanPath(carpeta));
  if (!i.isValid()) return;
  ui_->Dir1->setCurrentIndex(i);
  ui_->Dir1->scrollTo(i);
  ui_->LblDir->setText(QDir::cleanPath(carpeta));
}

QString FrmDir::CarpetaActual() const { return ui_->LblDir->text(); }

}  // namespace console
