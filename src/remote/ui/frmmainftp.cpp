/*
 * Runs the interactive FTP window, passing the operator's actions to one cFTP client owned by the
 * form. The constructor fills in the saved connection and wires the buttons; conectar opens the
 * session, and refrescar then rebuilds the list from the client's directory. The other actions
 * work on the row that seleccion finds and call refrescar again after changing something on the
 * server. Transfer progress comes back through the client's signal to the bar.
 */
#include "remote/ui/frmmainftp.h"

#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/regional.h"
#include "remote/ventanaftp.h"
#include "session/ui/estilo.h"
#include "ui_frmmainftp.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

namespace remote::ui {
namespace {

// Data kept in column 0 of each row: the server's file name, whether it is a directory, and the
// mark of the ".." row. seleccion works from these and not from the visible text.
constexpr int kRolNombre = Qt::UserRole;
constexpr int kRolCarpeta = Qt::UserRole + 1;
constexpr int kRolPadre = Qt::UserRole + 2;

// Uses the monotonic clock, so a change of the system time during a transfer does not distort the
// measured seconds.
double Segundos() { return double(plat::monotonicMs()) / 1000.0; }

}  // namespace

frmMainFTP::frmMainFTP(QWidget* parent, int puerto)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::frmMainFTP>()),
      mFTP(std::make_unique<cFTP>()),
      puerto_(puerto) {
  ui_->setupUi(this);
  // The volumes of one archive differ near the end of their names.
  ui_->lv->setTextElideMode(Qt::ElideMiddle);
  connect(mFTP.get(), &cFTP::FileTransferProgress, this, &frmMainFTP::progreso);
  const ConexionFtpGuardada g = LeerConexionFtp();
  ui_->txtServer->setText(g.servidor);
  ui_->txtUser->setText(g.usuario);
  ui_->txtPassword->setText(g.clave);
  // The option buttons act only when clicked, so the starting modes have to be set on the client
  // here.
  mFTP->SetModePassive();
  mFTP->SetTransferBinary();
  setWindowTitle(QStringLiteral("No Conectado."));
  // Comes before the size is fixed, since the themed font changes what sizeHint() asks for.
  session::AplicarEstiloFormulario(*this, true, -1);
  // A fixed size, at least the design's, with room for the themed font.
  setFixedSize(size().expandedTo(sizeHint()));

  connect(ui_->cmdConnect, &QPushButton::clicked, this, &frmMainFTP::conectar);
  connect(ui_->cmdDisconnect, &QPushButton::clicked, this, &frmMainFTP::desconectar);
  connect(ui_->cmdRefresh, &QPushButton::clicked, this, &frmMainFTP::refrescar);
  connect(ui_->cmdDownload, &QPushButton::clicked, this, &frmMainFTP::bajar);
  connect(ui_->cmdUpload, &QPushButton::clicked, this, &frmMainFTP::subir);
  connect(ui_->cmdRename, &QPushButton::clicked, this, &frmMainFTP::renombrar);
  connect(ui_->cmdDelete, &QPushButton::clicked, this, &frmMainFTP::eliminar);
  connect(ui_->cmdCreateDir, &QPushButton::clicked, this, &frmMainFTP::crearCarpeta);
  connect(ui_->lv, &QTreeWidget::itemDoubleClicked, this, [this] { dobleClic(); });
  connect(ui_->optActive, &QRadioButton::clicked, this, [this] { mFTP->SetModeActive(); });
  connect(ui_->optPassive, &QRadioButton::clicked, this, [this] { mFTP->SetModePassive(); });
  connect(ui_->optAscii, &QRadioButton::clicked, this, [this] { mFTP->SetTransferASCII(); });
  connect(ui_->optBin, &QRadioButton::clicked, this, [this] { mFTP->SetTransferBinary(); });
  // Lets eventFilter see the Enter key in the directory box before the dialog does.
  ui_->TxtDir->installEventFilter(this);
  ajustarColumnas();
}

// The columns fit their widest usual texts at any font size.
void frmMainFTP::ajustarColumnas() {
  const QFontMetrics m = ui_->lv->fontMetrics();
  const int margen = 3 * m.averageCharWidth();
  ui_->lv->setColumnWidth(0, 37 * m.averageCharWidth());
  ui_->lv->setColumnWidth(1, m.horizontalAdvance(QStringLiteral("< DIRECTORIO >")) + margen);
  ui_->lv->setColumnWidth(2, m.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + margen);
}

void frmMainFTP::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // Widths are computed from font metrics, so a new font makes the old ones wrong.
  if (e->type() == QEvent::FontChange) ajustarColumnas();
}

// Covers a form destroyed without a close event; closeEvent has already closed the connection
// otherwise.
frmMainFTP::~frmMainFTP() { mFTP->CloseConnection(); }

void frmMainFTP::closeEvent(QCloseEvent* e) {
  mFTP->CloseConnection();
  QDialog::closeEvent(e);
}

bool frmMainFTP::eventFilter(QObject* o, QEvent* e) {
  if (o == ui_->TxtDir && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (mFTP->SetFTPDirectory(ui_->TxtDir->text())) refrescar();
      // Swallows Enter even when the directory change fails; passed on, QDialog would use it to
      // press its default button. After a failure the typed path stays and the list is untouched.
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// The connection data is saved only after a successful login, so a mistyped server or password
// does not replace the last one that worked. A failed attempt leaves title and list as they were.
void frmMainFTP::conectar() {
  const QString servidor = ui_->txtServer->text(), usuario = ui_->txtUser->text(), clave = ui_->txtPassword->text();
  if (!mFTP->OpenConnection(servidor, usuario, clave, puerto_)) {
    plat::MsgBox(QStringLiteral("No se pudo conectar"), plat::vbCritical, QStringLiteral("Aviso al Operador"));
    return;
  }
  mFTP->SetFTPDirectory(QStringLiteral("/"));
  setWindowTitle(QStringLiteral("Conectado a ") + servidor + QStringLiteral(" como ") + usuario +
                 QStringLiteral(" a la hora: ") + plat::regional::generalDate(plat::now()));
  refrescar();
  GrabarConexionFtp({servidor, usuario, clave});
}

void frmMainFTP::desconectar() {
  mFTP->CloseConnection();
  ui_->lv->clear();
  setWindowTitle(QStringLiteral("No Conectado"));
}

// Reads the current directory back from the client instead of trusting what was typed, then
// rebuilds every row. The ".." row is added first and does not depend on the listing, so an empty
// directory can still be left.
void frmMainFTP::refrescar() {
  ui_->TxtDir->setText(mFTP->GetFTPDirectory().trimmed());
  mFTP->GetDirectoryListing(QStringLiteral("*.*"));
  ui_->lv->clear();
  const QIcon carpeta = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon archivo = style()->standardIcon(QStyle::SP_FileIcon);
  auto* padre = new QTreeWidgetItem(ui_->lv, {QStringLiteral("..")});
  padre->setIcon(0, carpeta);
  padre->setData(0, kRolPadre, true);
  for (const auto& it : mFTP->Directory()) {
    auto* fila = new QTreeWidgetItem(ui_->lv, {it->Filename});
    fila->setData(0, kRolNombre, it->Filename);
    fila->setData(0, kRolCarpeta, it->Directory);
    // Directories get no size, date or attributes; those columns stay blank.
    if (it->Directory) {
      fila->setIcon(0, carpeta);
      fila->setText(1, QStringLiteral("< DIRECTORIO >"));
    } else {
      fila->setIcon(0, archivo);
      fila->setText(1, QString::number(it->FileSize));
      fila->setText(2, plat::regional::generalDate(it->LastWriteTime));
      fila->setText(3, AtributosFila(*it));
    }
  }
}

// Finds the listing entry behind the selected row. Null means no selection, the ".." row or a name
// no longer found; esPadre, when given, tells the second case apart. The result points into the
// client's listing and is not a copy, so actions that need the name later copy it first.
const cDirItem* frmMainFTP::seleccion(bool* esPadre) const {
  if (esPadre) *esPadre = false;
  const QTreeWidgetItem* fila = ui_->lv->currentItem();
  // In Qt the current row can be unselected, so both are checked; otherwise an action could hit a
  // row that is not highlighted.
  if (!fila || !fila->isSelected()) return nullptr;
  if (fila->data(0, kRolPadre).toBool()) {
    if (esPadre) *esPadre = true;
    return nullptr;
  }
  return mFTP->Directory().Item(fila->data(0, kRolNombre).toString());
}

std::optional<QString> frmMainFTP::elegirGuardar(const QString& nombre) {
  const QString r = QFileDialog::getSaveFileName(this, QString(), nombre);
  // Qt returns an empty text when the dialog is cancelled; it becomes nullopt here and in
  // elegirAbrir.
  if (r.isEmpty()) return std::nullopt;
  return r;
}

std::optional<QString> frmMainFTP::elegirAbrir() {
  const QString r = QFileDialog::getOpenFileName(this);
  if (r.isEmpty()) return std::nullopt;
  return r;
}

// Does nothing for a directory, for ".." or without a selection. Once a file is chosen the list is
// refreshed at the end, even if the save dialog was cancelled or the transfer failed.
void frmMainFTP::bajar() {
  const cDirItem* it = seleccion();
  if (!it || it->Directory) return;
  QString remoto = it->Filename;
  const std::optional<QString> destino = elegirGuardar(remoto);
  if (destino && !destino->trimmed().isEmpty()) {
    // The bar is visible only while the transfer call runs; progreso fills it meanwhile.
    ui_->pb->setVisible(true);
    const double inicio = std::round(Segundos());
    QString local = *destino;
    if (mFTP->FTPDownloadFile(local, remoto))
      plat::MsgBox(QStringLiteral("Bajada completada en ") + SegundosTexto(Segundos() - inicio) +
                   QStringLiteral(" Segundos."));
    else plat::MsgBox(mFTP->GetLastErrorMessage());
    ui_->pb->setVisible(false);
  }
  refrescar();
}

void frmMainFTP::subir() {
  const std::optional<QString> origen = elegirAbrir();
  // Only the last part of the path is sent: "/datos/copia.zip" goes up as "copia.zip". Cancelling
  // leaves this empty and skips the transfer.
  const QString remoto = origen ? QFileInfo(*origen).fileName().trimmed() : QString();
  if (origen && !remoto.isEmpty()) {
    ui_->pb->setVisible(true);
    const double inicio = std::round(Segundos());
    QString local = *origen, r = remoto;
    if (mFTP->FTPUploadFile(local, r))
      plat::MsgBox(QStringLiteral("Subida de archivos completa en ") + SegundosTexto(Segundos() - inicio) +
                   QStringLiteral(" segundos."));
    else plat::MsgBox(mFTP->GetLastErrorMessage());
    ui_->pb->setVisible(false);
  }
  refrescar();
}

// Files only; a directory is ignored. A blank answer or a cancelled box changes nothing, and the
// list is rebuilt only when the server accepted the new name.
void frmMainFTP::renombrar() {
  const cDirItem* it = seleccion();
  if (!it || it->Directory) return;
  const QString nombre = it->Filename;
  const QString nuevo = plat::InputBox(QStringLiteral("Por favor ingrese un nuevo nombre para este archivo:"));
  if (nuevo.trimmed().isEmpty()) return;
  if (mFTP->RenameFTPFile(nombre, nuevo)) {
    plat::MsgBox(QStringLiteral("Se ha renombrado al archivo correctamente"));
    refrescar();
  } else {
    plat::MsgBox(mFTP->GetLastErrorMessage());
  }
}

void frmMainFTP::eliminar() {
  const cDirItem* it = seleccion();
  if (!it) return;
  // Name and kind are copied before the question and the delete, so the messages afterwards do not
  // depend on the listing entry.
  const QString nombre = it->Filename;
  const bool carpeta = it->Directory;
  if (plat::MsgBox(QStringLiteral("Esta usted seguro que desea eliminar") + nombre + QStringLiteral("?"),
                   plat::vbQuestion | plat::vbYesNo, QStringLiteral("Delete?")) != plat::vbYes)
    return;
  // FTP has separate commands for removing a directory and deleting a file, hence the choice by
  // kind.
  const bool ok = carpeta ? mFTP->RemoveFTPDirectory(nombre) : mFTP->DeleteFTPFile(nombre);
  if (!ok) {
    plat::MsgBox(mFTP->GetLastErrorMessage());
    return;
  }
  plat::MsgBox(carpeta ? QStringLiteral("El directorio ") + nombre + QStringLiteral(" fue eliminado correctamente")
                       : QStringLiteral("El Archivo ") + nombre + QStringLiteral(" fue eliminado correctamente."),
               plat::vbInformation);
  refrescar();
}

void frmMainFTP::crearCarpeta() {
  const QString nombre = plat::InputBox(QStringLiteral("Por Favor ingrese el nombre para el directorio:"));
  if (nombre.trimmed().isEmpty()) return;
  if (mFTP->CreateFTPDirectory(nombre)) {
    plat::MsgBox(QStringLiteral("El Directorio ") + nombre + QStringLiteral(" fue creado correctamente"),
                 plat::vbInformation);
    refrescar();
  } else {
    plat::MsgBox(mFTP->GetLastErrorMessage());
  }
}

// Opens a directory, goes up from the ".." row, or downloads a file.
void frmMainFTP::dobleClic() {
  bool padre = false;
  const cDirItem* it = seleccion(&padre);
  // Without the padre flag, a null entry could not be told from the ".." row, which has no entry
  // of its own.
  if (!it && !padre) return;
  if (padre) mFTP->SetFTPDirectory(QStringLiteral(".."));
  else if (it->Directory) mFTP->SetFTPDirectory(it->Filename);
  else {
    bajar();
    return;  // the download refreshes the listing
  }
  refrescar();
}

void frmMainFTP::progreso(qint64 actual, qint64 total) {
  ui_->pb->setMinimum(0);
  // The bar holds 32-bit figures: large files are shown in KiB.
  const int escala = total > INT_MAX ? 1024 : 1;
  // For a total of 3221225472 bytes the scale is 1024 and the maximum 3145728, which fits an int;
  // unscaled it would overflow. The value must use the same scale. A total of 0 gives the range 0
  // to 0, which Qt shows as a busy bar.
  ui_->pb->setMaximum(int(total / escala));
  if (actual < total) ui_->pb->setValue(int(actual / escala));
}

}  // namespace remote::ui
