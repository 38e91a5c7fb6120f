#include "console/ui/frmdir.h"

#include "ui_frmdir.h"

#include "platform/marvik.h"
#include "session/ui/estilo.h"

#include <QDir>
#include <QEvent>
#include <QFileSystemModel>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTimer>

namespace console {

QString& FrmDir::SelPath() {
  static QString ruta;
  return ruta;
}

FrmDir::FrmDir(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::FrmDir>()), modelo_(new QFileSystemModel(this)) {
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
  // The model lists folders in the background: each folder it lists on the
  // way moves the rows, so the current folder is brought back into view
  // until the operator moves.
  connect(modelo_, &QFileSystemModel::directoryLoaded, this, [this] {
    if (!siguiendo_) return;
    const QModelIndex i = ui_->Dir1->currentIndex();
    if (i.isValid()) ui_->Dir1->scrollTo(i, QAbstractItemView::PositionAtCenter);
  });
  ui_->Dir1->viewport()->installEventFilter(this);
  ui_->Dir1->installEventFilter(this);
  IrA(ui_->Drive1->currentText());
  session::AplicarEstiloFormulario(*this, true, -1);
  // The bordered folder line is as tall as its themed font needs (its
  // colour comes from a style sheet, which leaves its border out of the
  // height it asks for).
  ui_->LblDir->setMinimumHeight(ui_->LblDir->fontMetrics().height() + 2 * ui_->LblDir->frameWidth() + 4);
}

FrmDir::~FrmDir() = default;

void FrmDir::IrA(const QString& carpeta) {
  const QString ruta = QDir::cleanPath(carpeta);
  const QModelIndex i = modelo_->index(ruta);
  if (!i.isValid()) return;
  siguiendo_ = true;
  ui_->Dir1->setCurrentIndex(i);
  ui_->Dir1->scrollTo(i);
  ui_->LblDir->setText(ruta);
  // "Disco:" names the drive that holds the folder: the listed root that is
  // the longest start of its path (the home folder for one under it).
  int disco = -1;
  qsizetype largo = -1;
  for (int k = 0; k < ui_->Drive1->count(); ++k) {
    const QString raiz = QDir::cleanPath(ui_->Drive1->itemText(k));
    const bool contiene = ruta == raiz || raiz == QLatin1String("/") || ruta.startsWith(raiz + QLatin1Char('/'));
    if (contiene && raiz.size() > largo) {
      disco = k;
      largo = raiz.size();
    }
  }
  if (disco >= 0 && disco != ui_->Drive1->currentIndex()) {
    const QSignalBlocker sinIr(ui_->Drive1);
    ui_->Drive1->setCurrentIndex(disco);
  }
}

void FrmDir::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A folder chosen before the window had its size is brought into view
  // once the tree has it.
  if (!siguiendo_) return;
  QTimer::singleShot(0, this, [this] {
    const QModelIndex i = ui_->Dir1->currentIndex();
    if (siguiendo_ && i.isValid()) ui_->Dir1->scrollTo(i, QAbstractItemView::PositionAtCenter);
  });
}

bool FrmDir::eventFilter(QObject* o, QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
      siguiendo_ = false;  // the operator moves the tree now
      break;
    default: break;
  }
  return QDialog::eventFilter(o, e);
}

QString FrmDir::CarpetaActual() const { return ui_->LblDir->text(); }

}  // namespace console
