/*
 * Runs the backup console's main window: it shows the stored settings, saves them back, keeps the
 * list of databases and starts backups and restores. The constructor connects the controls and
 * then calls cargar, which fills them through Inicializa; a finished backup calls Inicializa again
 * to show the new state. Grabar has to succeed before a backup or the scheduled task dialog
 * starts. ajustes_ holds the settings as last read, llenando_ keeps the list's own filling from
 * being taken for operator ticks, and descendente_ is the sort direction shared by the header
 * clicks and the reloads.
 */
#include "console/ui/frmbackup.h"

#include "engine/ajustesbackup.h"
#include "ui_frmbackup.h"

#include "console/ajustes.h"
#include "console/info.h"
#include "console/login.h"
#include "console/restaurar.h"
#include "console/tareas.h"
#include "console/textos.h"
#include "console/ui/frmdir.h"
#include "console/ui/frmnube.h"
#include "console/ui/frmtareaprogramada.h"
#include "data/basestxt.h"
#include "data/db_dll.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/clock.h"
#include "platform/regional.h"
#include "platform/vb.h"
#include "session/ui/barraestado.h"
#include "session/cfg.h"
#include "session/estado.h"
#include "session/ui/estilo.h"
#include "session/ui/frmmsgbox.h"
#include "session/ui/fss_statusch.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>

namespace console {
namespace {

namespace vb = plat::vb;

// Column order of the list. cTilde is hidden and serves as the sort key; cEnTxt holds "SI" for a
// row that comes from BASES.TXT, which eliminar refuses to remove.
enum Columna { cBase = 0, cInforme, cServer, cTilde, cAlias, cEnTxt };
// The tick as escribirFila last wrote it. marcado compares the check box with it, since a change
// signal for the first column may come from its text as well as from its tick.
constexpr int kRolMarcada = Qt::UserRole + 1;

// Menu geometry in pixels (twips / 15): the menu's width and the window's.
constexpr int kMenuAngosto = 57, kMenuAncho = 137;
// Lower bounds, not final widths: ajustarTamano takes the larger of these and what the layout
// needs.
constexpr int kVentanaAngosta = 734, kVentanaAncha = 807;

// Works on a copy of the widget's own palette, so colours other than the background and the text
// stay as they were.
void colores(QWidget* w, const QColor& fondo, const QColor& letra) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, fondo);
  p.setColor(QPalette::Text, letra);
  w->setPalette(p);
}

}  // namespace

// Returns a reference to the task dialog's folder, so an assignment through this function, as in
// EjecutaBck, changes the value that dialog uses too.
QString& FrmBackup::CarpBckTarea() { return FrmTareaProgramada::CarpBck(); }

FrmBackup::FrmBackup(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::FrmBackup>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // The position in campos_ must equal the number in the box's name, because TxtFields(n) looks
  // boxes up by position. configurarCajas uses every entry without a test, so the form has to
  // contain all sixteen.
  for (int i = 0; i <= 15; ++i) campos_ << findChild<QLineEdit*>(QStringLiteral("TxtFields_%1").arg(i));
  estado_ = new session::FSS_StatusCH(ui_->lugarEstado);
  estado_->setObjectName(QStringLiteral("FSS_StatusCH1"));
  auto* capa = new QHBoxLayout(ui_->lugarEstado);
  capa->setContentsMargins(0, 0, 0, 0);
  capa->addWidget(estado_);
  // The strip's place is kept while it is hidden: the page does not move
  // when a run starts and ends.
  QSizePolicy lugar = estado_->sizePolicy();
  lugar.setRetainSizeWhenHidden(true);
  estado_->setSizePolicy(lugar);
  estado_->setVisible(false);
  ui_->lstBases->setColumnWidth(cBase, 200);
  ui_->lstBases->setColumnWidth(cInforme, 200);
  ui_->lstBases->setColumnWidth(cServer, 96);
  ui_->lstBases->setColumnHidden(cTilde, true);
  ui_->lstBases->setColumnWidth(cAlias, 96);
  ui_->lstBases->header()->setSectionsClickable(true);
  // Databases of one installation often differ only at the end of the name
  // (a branch's number) and servers by their instance: a cut text keeps both
  // ends, the whole text is the row's tip.
  ui_->lstBases->setTextElideMode(Qt::ElideMiddle);
  ui_->frmMenu->setFixedWidth(kMenuAncho);
  ui_->disposicion33->setSpacing(7);
  layout()->setContentsMargins(0, 0, 0, 0);

  // The menu's pictures: the platform's standard icons.
  const QStyle::StandardPixmap iconos[] = {QStyle::SP_DialogSaveButton, QStyle::SP_BrowserReload,
                                           QStyle::SP_FileDialogDetailedView, QStyle::SP_DriveHDIcon};
  // A QLabel has no clicked signal, so the menu's captions and pictures are watched through
  // eventFilter, which takes the entry's number from the end of the object name.
  for (int i = 0; i < 4; ++i) {
    findChild<QLabel*>(QStringLiteral("Label16_%1").arg(i))->installEventFilter(this);
    auto* imagen = findChild<QLabel*>(QStringLiteral("Image16_%1").arg(i));
    imagen->installEventFilter(this);
    imagen->setPixmap(style()->standardIcon(iconos[i]).pixmap(28, 28));
    imagen->setAlignment(Qt::AlignCenter);
  }
  ui_->Picture1->setPixmap(style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(28, 28));
  ui_->ImageSalir->setPixmap(style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(28, 28));
  for (QWidget* w : {static_cast<QWidget*>(ui_->Picture1), static_cast<QWidget*>(ui_->ImageSalir),
                     static_cast<QWidget*>(ui_->lblSalir), static_cast<QWidget*>(ui_->cboDataBase)})
    w->installEventFilter(this);
  configurarCajas();
  // The bar's panels, as the window was drawn with them: version, server,
  // database, user, till, the date and the message.
  session::CrearPanelesBarraPrincipal(*ui_->sbStatusBar);
  if (QLabel* fecha = session::PanelBarra(*ui_->sbStatusBar, 6))
    fecha->setText(plat::regional::shortDate(plat::now().date()));

  // Ctrl+Tab and Ctrl+Shift+Tab change page from wherever the focus is (a
  // text box, the list, the menu), without passing through a box's
  // validation on the way.
  for (const bool atras : {false, true}) {
    auto* atajo = new QShortcut(this);
    // Shift+Tab reaches a window as Backtab, or as Tab with Shift.
    if (atras)
      atajo->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    else
      atajo->setKey(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    atajo->setContext(Qt::WindowShortcut);
    connect(atajo, &QShortcut::activated, this, [this, atras] { pasarPestana(atras ? -1 : 1); });
  }
  connect(ui_->CmdEjecutar, &QPushButton::clicked, this, &FrmBackup::EjecutaBck);
  connect(ui_->cmdAplicar, &QPushButton::clicked, this, &FrmBackup::Grabar);
  connect(ui_->CmdGraba2, &QPushButton::clicked, this, &FrmBackup::Grabar);
  connect(ui_->CmdTarea, &QPushButton::clicked, this, &FrmBackup::tareaProgramada);
  connect(ui_->cmdBuscar, &QPushButton::clicked, this,
          [this] { elegirCarpeta(CampoPorNombre(QStringLiteral("DESTINO_BCK"))); });
  connect(ui_->CmdDriveNube, &QPushButton::clicked, this, [this] { elegirCarpeta(TxtFields(13)); });
  connect(ui_->CmdRutaSistema, &QPushButton::clicked, this, [this] { elegirCarpeta(TxtFields(15)); });
  connect(ui_->CmdNube, &QPushButton::clicked, this, [this] {
    FrmNube nube(this);
    plat::prompter().runDialog(nube, 0, QString());
  });
  // Ticking FTP ticks compression too; unticking it leaves compression alone. AsignarDatos sets
  // this off as well, when the stored value changes the box.
  connect(ui_->ChkFTP, &QCheckBox::clicked, this, [this](bool marcado) {
    if (marcado) ui_->chkComprimeOriginal->setChecked(true);
  });
  // Runs on ticking and on unticking. A folder already in the box is kept; a blank one becomes the
  // program's folder.
  connect(ui_->ChkIncluirSistema, &QCheckBox::clicked, this, [this] {
    if (vb::trim(TxtFields(15)->text()).isEmpty()) TxtFields(15)->setText(plat::programFolder());
  });
  connect(ui_->Command2, &QPushButton::clicked, this, [this] {
    plat::gLibSistema().EjecutarShell(0, QString(), CampoPorNombre(QStringLiteral("DESTINO_BCK"))->text(), QString(),
                                      QString(), 1);
  });
  connect(ui_->CmdSalir, &QPushButton::clicked, this, &QWidget::close);
  connect(ui_->cmdSalirRestore, &QPushButton::clicked, this, &QWidget::close);
  connect(ui_->SSTab1, &QTabWidget::currentChanged, this, &FrmBackup::cambioDePestana);
  connect(ui_->lstBases, &QTreeWidget::itemChanged, this, &FrmBackup::marcado);
  // Copies the clicked row into the edit boxes. The password box is emptied because a row carries
  // no password, and baseEnTxt_ remembers where the row came from until agregar passes it on or
  // nuevo resets it.
  connect(ui_->lstBases, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const FilaLista f = fila(item);
    ui_->txtServerNew->setText(f.servidor);
    ui_->txtBaseNew->setText(f.texto);
    ui_->txtContrasenaNew->clear();
    ui_->txtAlias->setText(f.alias);
    baseEnTxt_ = f.enTxt.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0;
  });
  // One direction serves all columns, so a click on a different header also reverses the previous
  // order. After agregar has sorted descending, for example, the next header click sorts
  // ascending.
  connect(ui_->lstBases->header(), &QHeaderView::sectionClicked, this, [this](int columna) {
    descendente_ = !descendente_;
    ui_->lstBases->sortItems(columna, descendente_ ? Qt::DescendingOrder : Qt::AscendingOrder);
  });
  connect(ui_->cmdAgregar, &QPushButton::clicked, this, &FrmBackup::agregar);
  connect(ui_->cmdEliminar, &QPushButton::clicked, this, &FrmBackup::eliminar);
  connect(ui_->CmdNuevo, &QPushButton::clicked, this, &FrmBackup::nuevo);
  connect(ui_->Command1, &QPushButton::clicked, this, [this] {
    plat::DialogoArchivos dialogo;
    dialogo.MostrarAbrir();
    if (!dialogo.FueCancelado) ultimoArchivo_ = dialogo.NombreArchivo;
    TxtFields(8)->setText(ultimoArchivo_);
  });
  connect(ui_->cmdEjecurarRestore, &QPushButton::clicked, this, &FrmBackup::restaurar);
  // clicked is not emitted when code calls setChecked, so cambioDePestana sets the enabled state
  // itself when it selects the first option.
  for (QRadioButton* r : {ui_->optOrigen, ui_->optExistente, ui_->optNueva})
    connect(r, &QRadioButton::clicked, this, &FrmBackup::tipoRestauracion);
  connect(ui_->cboDataBase, &QComboBox::editTextChanged, this, &FrmBackup::ubicacionesPorDefecto);
  connect(ui_->cboDataBase, &QComboBox::activated, this, &FrmBackup::ubicacionesPorDefecto);
  // Stays last: filling the boxes emits clicked signals whose handlers must already be connected.
  cargar();
}

FrmBackup::~FrmBackup() = default;

// An index outside the list gives null instead of failing.
QLineEdit* FrmBackup::TxtFields(int indice) const { return campos_.value(indice); }

// The library finds the position among the sixteen boxes, and a position outside the list gives
// null. Apart from elegirCarpeta, callers use the result without a test, so a field name used in
// this window must exist in the form.
QLineEdit* FrmBackup::CampoPorNombre(const QString& dataField) const {
  QList<QWidget*> lista;
  for (QLineEdit* c : campos_) lista << c;
  return campos_.value(plat::gLibControles().IndiceCampo(dataField, lista));
}

void FrmBackup::configurarCajas() {
  for (QLineEdit* c : campos_) c->installEventFilter(this);
}

void FrmBackup::cargar() {
  session::AplicarEstiloFormulario(*this, true, -1);
  data::SessionState& g = data::gSesion();
  g.gCFondo = qint32(plat::gLibFunciones().ValorEntero(session::Cfg(QStringLiteral("CFondo"))));
  // A stored colour of 0 counts as not set and becomes cyan, so pure black cannot be chosen as the
  // focus background.
  if (g.gCFondo == 0) g.gCFondo = qint32(plat::vb::rgb(0, 255, 255));
  g.gCLetra = qint32(plat::gLibFunciones().ValorEntero(session::Cfg(QStringLiteral("CLetra"))));
  plat::gLibFunciones().PrepararFormulario(this, false);
  session::ArmarBarraEstado(*ui_->sbStatusBar, QString());
  ui_->SSTab1->setCurrentIndex(0);
  Inicializa();
  if (g.gTablaConfig.compare(QStringLiteral("TA_CONFIGURACION2"), Qt::CaseInsensitive) == 0) ui_->frmDias->hide();
  // Needs Inicializa to have run, since that is what reads ajustes_.
  ui_->lblNombreCarpeta->setText(QStringLiteral("El Nombre de la carpeta para el FTP es: ") + ajustes_.codigoCliente);
  ui_->SSTab1->setTabVisible(1, false);
  // Nor can the keyboard (Ctrl+Tab, Ctrl+PgDn) or the wheel reach it: the
  // tab control moves only to tabs its bar has enabled. The page itself
  // stays as it is, for the code that shows it.
  ui_->SSTab1->tabBar()->setTabEnabled(1, false);
  // The constructor gave the menu its wide 137 pixels, so this first call narrows it to 57 and the
  // window opens with the captions hidden.
  alternarMenu();
}

// The next page the tab bar offers, in turn; the hidden restore page is
// passed over.
void FrmBackup::pasarPestana(int paso) {
  // Adding n before the remainder keeps a backward step from going negative: with four pages, page
  // 0 and step -1 give (0 - 1 + 4) % 4 = 3. Going forward from 0, page 1 is disabled and the loop
  // goes on to 2. It tries at most n - 1 pages, so the current one stays when no other can be
  // shown.
  QTabWidget* t = ui_->SSTab1;
  const int n = t->count();
  for (int i = 1, p = t->currentIndex(); i < n; ++i) {
    p = (p + paso + n) % n;
    if (t->isTabEnabled(p) && t->isTabVisible(p)) {
      t->setCurrentIndex(p);
      return;
    }
  }
}

void FrmBackup::AsignarDatos() {
  // Replaces the whole copy in ajustes_, which Grabar later takes as its starting point and
  // Inicializa reads for the remaining controls.
  ajustes_ = LeerAjustes();
  const AjustesBackup& a = ajustes_;
  TxtFields(15)->setText(a.carpetaSistema);
  TxtFields(0)->setText(a.destino);
  // Box 0 is the destination, so the hours with indexes 0 to 6 go into boxes 1 to 7. Grabar uses
  // the same shift in reverse.
  for (int i = 0; i < 7; ++i) TxtFields(i + 1)->setText(a.horas[size_t(i)]);
  CampoPorNombre(QStringLiteral("CuentaGMAIL"))->setText(a.cuentaGmail);
  CampoPorNombre(QStringLiteral("ContrasenaGMAIL"))->setText(a.contrasenaGmail);
  CampoPorNombre(QStringLiteral("DirectorioGDrive"))->setText(a.directorioGDrive);
  CampoPorNombre(QStringLiteral("eMailInformes"))->setText(a.emailInformes);
  // A change of state runs the box's click behaviour, as an operator's
  // click would.
  auto poner = [](QCheckBox* c, bool v) {
    // setChecked does not emit clicked, so the signal is sent by hand, and only for a real change;
    // a box that already has the stored value triggers nothing.
    if (c->isChecked() == v) return;
    c->setChecked(v);
    emit c->clicked(v);
  };
  poner(ui_->ChkRecibirINFO, a.recibirInfo);
  poner(ui_->ChkFTP, a.ftp);
  poner(ui_->ChkBdMaestras, a.bdMaestras);
  poner(ui_->ChkIncluirSistema, a.incluirSistema);
}

// Returns false, with nothing written, when ProblemaAjustes reports a problem; the operator has
// then already seen the message, so callers just stop. ajustes_ itself is not touched here and
// takes the new values when AsignarDatos next reads them.
bool FrmBackup::Grabar() {
  AjustesBackup a = ajustes_;  // (what the window does not show stays as read)
  a.destino = TxtFields(0)->text();
  for (int i = 0; i < 7; ++i) a.horas[size_t(i)] = TxtFields(i + 1)->text();
  a.carpetaSistema = TxtFields(15)->text();
  a.cuentaGmail = CampoPorNombre(QStringLiteral("CuentaGMAIL"))->text();
  a.contrasenaGmail = CampoPorNombre(QStringLiteral("ContrasenaGMAIL"))->text();
  a.directorioGDrive = CampoPorNombre(QStringLiteral("DirectorioGDrive"))->text();
  a.emailInformes = CampoPorNombre(QStringLiteral("eMailInformes"))->text();
  a.periodicidad = vb::trim(ui_->CmbPeriodicidad->currentText());
  a.ftp = ui_->ChkFTP->isChecked();
  a.bdMaestras = ui_->ChkBdMaestras->isChecked();
  a.incluirSistema = ui_->ChkIncluirSistema->isChecked();
  a.comprimeOriginal = ui_->chkComprimeOriginal->isChecked();
  a.gdriveTodos = ui_->chkTodos->isChecked();
  // A folder the backup's generated files cannot take is not saved.
  if (auto problema = ProblemaAjustes(a)) {
    plat::MsgBox(*problema, plat::vbExclamation, QStringLiteral("Atencion"));
    return false;
  }
  GrabarAjustes(a);
  return true;
}

// Runs when the window loads and again after a backup. AsignarDatos goes first because the lines
// below read ajustes_, and all the shown texts are read afresh so that the latest result appears.
void FrmBackup::Inicializa() {
  AsignarDatos();
  rutaBases_ = plat::gLibFunciones().BarraFinal(plat::programFolder()) + QStringLiteral("BASES.TXT");
  const QString tamano = TamanioBaseActual();
  ui_->CmbPeriodicidad->clear();
  ui_->CmbPeriodicidad->addItems(EntradasPeriodicidad());
  ui_->CmbPeriodicidad->setCurrentIndex(1);
  // Written after the entry is selected, so the saved text replaces that of entry 1 and need not
  // be one of the offered entries.
  ui_->CmbPeriodicidad->setEditText(ajustes_.periodicidad);
  ui_->Frame2->setTitle(QStringLiteral("Informacion: ") + data::DBPrincipal().gDBName);
  QString aux;
  const QString estado = engine::LeerEstadoBackup(&aux);
  const QString crlf = QStringLiteral("\r\n");
  // The label shows the lines; the suite's text keeps its CR LF ends.
  const QString info = QStringLiteral("Se guardara un backup por cada dia configurado.") + crlf + crlf +
                       QStringLiteral("Tamano actual de la base : ") + vb::trim(tamano) + crlf + crlf +
                       QStringLiteral("Ultimo backup:") + session::Cfg(QStringLiteral("ULTIMO_BCK")) + crlf + crlf +
                       QStringLiteral("Resultado:") + estado + crlf +
                       vb::trim(session::CfgAux(QStringLiteral("ULTIMO_BCK_ESTADO"))) + crlf;
  // (the last line's end would show as an empty line of its own)
  QString mostrado = QString(info).remove(QLatin1Char('\r'));
  if (mostrado.endsWith(QLatin1Char('\n'))) mostrado.chop(1);
  ui_->LblInfo->setText(mostrado);
  ui_->LblInfo->setProperty("TextoSuite", info);
  // (after the FTP box, whose click ticks compression)
  ui_->chkTodos->setChecked(ajustes_.gdriveTodos);
  ui_->chkComprimeOriginal->setChecked(ajustes_.comprimeOriginal);
  ui_->lblBasesSelecionada->clear();
  LeerBases();
}

void FrmBackup::LeerBases() {
  // Adding rows and setting their texts, flags and ticks emits itemChanged. Without this guard
  // marcado could take the filling for ticks made by the operator.
  llenando_ = true;
  ui_->lstBases->clear();
  const ListaBases lista = console::LeerBases(rutaBases_);
  for (const FilaLista& f : lista.filas) agregarFila(f);
  ui_->lblBasesSelecionada->setText(lista.seleccionadas);
  ordenarPorTilde();
  llenando_ = false;
}

void FrmBackup::ordenarPorTilde() {
  // Reverses the shared direction before sorting, so two calls in a row give opposite orders,
  // whereas agregar sets the direction outright.
  descendente_ = !descendente_;
  ui_->lstBases->sortItems(cTilde, descendente_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FrmBackup::escribirFila(QTreeWidgetItem* item, const FilaLista& f) {
  // Puts the earlier value back at the end instead of false, because LeerBases and agregar call
  // this in the middle of a longer fill that must stay guarded.
  const bool antes = llenando_;
  llenando_ = true;
  item->setText(cBase, f.texto);
  item->setText(cInforme, f.informe);
  item->setText(cServer, f.servidor);
  item->setText(cTilde, f.tilde);
  item->setText(cAlias, f.alias);
  item->setText(cEnTxt, f.enTxt);
  for (int c : {cBase, cInforme, cServer, cAlias}) item->setToolTip(c, item->text(c));
  item->setCheckState(cBase, f.marcada ? Qt::Checked : Qt::Unchecked);
  // Has to match the check state just set; otherwise marcado would see a difference at the next
  // change of the first column.
  item->setData(cBase, kRolMarcada, f.marcada);
  llenando_ = antes;
}

void FrmBackup::agregarFila(const FilaLista& f) {
  // Giving the list as parent adds the row at once and makes the list its owner.
  auto* item = new QTreeWidgetItem(ui_->lstBases);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  escribirFila(item, f);
}

// The reverse of escribirFila: the tick is taken from the check box, not from the hidden cTilde
// text.
FilaLista FrmBackup::fila(const QTreeWidgetItem* item) const {
  FilaLista f;
  f.texto = item->text(cBase);
  f.informe = item->text(cInforme);
  f.servidor = item->text(cServer);
  f.tilde = item->text(cTilde);
  f.alias = item->text(cAlias);
  f.enTxt = item->text(cEnTxt);
  f.marcada = item->checkState(cBase) == Qt::Checked;
  return f;
}

// The rows come in the order shown, so the current sort is also the order in which EjecutaBck
// hands them over.
QList<FilaLista> FrmBackup::Filas() const {
  QList<FilaLista> r;
  for (int i = 0; i < ui_->lstBases->topLevelItemCount(); ++i) r << fila(ui_->lstBases->topLevelItem(i));
  return r;
}

// The signal arrives for any column and for changes made by code. What passes these tests is a
// tick in the first column that differs from the one last written.
void FrmBackup::marcado(QTreeWidgetItem* item, int columna) {
  if (llenando_ || columna != cBase) return;
  const bool ahora = item->checkState(cBase) == Qt::Checked;
  if (item->data(cBase, kRolMarcada).toBool() == ahora) return;
  FilaLista f = fila(item);
  // A true result means the row leaves the list; deleting the item takes it out, and the pointer
  // must not be used afterwards. Otherwise the row is rewritten from f, which also brings the
  // remembered tick up to date.
  if (MarcarFila(f, ahora)) {
    delete item;
    return;
  }
  escribirFila(item, f);
}

// AgregarBase does the checking and the storing; this method turns its result into a message or a
// change in the list. problema is read for ValorNoValido and nueva for Agregada, and no other
// result uses them.
void FrmBackup::agregar() {
  FilaLista nueva;
  QString problema;
  const ResultadoAgregar r = AgregarBase(ui_->txtServerNew->text(), ui_->txtBaseNew->text(), ui_->txtContrasenaNew->text(),
                                         ui_->txtAlias->text(), baseEnTxt_, &nueva, &problema);
  switch (r) {
    case ResultadoAgregar::ValorNoValido: plat::MsgBox(problema, plat::vbExclamation, QStringLiteral("ATENCION")); return;
    case ResultadoAgregar::FaltanDatos:
      session::MensajeTemporal(QStringLiteral("Debe llenar todos los campos"), 0, QStringLiteral("ATENCION"), 0);
      return;
    case ResultadoAgregar::ConexionFallida:
      session::MensajeTemporal(QStringLiteral("Conexion fallida, revise los parametros"), 0, QStringLiteral("ATENCION"), 0);
      return;
    case ResultadoAgregar::AliasGrabado:
      // No row is added here: the alias goes into the current row, and with no current row the
      // list stays unchanged.
      if (QTreeWidgetItem* item = ui_->lstBases->currentItem()) {
        FilaLista f = fila(item);
        f.alias = ui_->txtAlias->text();
        escribirFila(item, f);
      }
      return;
    case ResultadoAgregar::Agregada:
      // Covers the sort as well as the new row. descendente_ is set along with it so that the next
      // header click reverses the order really shown.
      llenando_ = true;
      agregarFila(nueva);
      descendente_ = true;
      ui_->lstBases->sortItems(cTilde, Qt::DescendingOrder);
      llenando_ = false;
      return;
  }
}

void FrmBackup::eliminar() {
  QTreeWidgetItem* item = ui_->lstBases->currentItem();
  // Qt keeps the current item apart from the selection, so a row can be current without being
  // highlighted. Requiring both prevents the removal of a row the operator does not see as chosen.
  if (!item || !item->isSelected()) {
    session::MensajeTemporal(QStringLiteral("Seleccione primero una base de la lista"), 0, QStringLiteral("ATENCION"), 0);
    return;
  }
  const FilaLista f = fila(item);
  if (f.enTxt.compare(QStringLiteral("SI"), Qt::CaseInsensitive) == 0) {
    session::MensajeTemporal(QStringLiteral("Esta base viene del archivo BASES.TXT, no se puede eliminar desde aqui.\r\n"
                                            "Solo se pueden eliminar las bases agregadas a mano con el boton Agregar."),
                             0, QStringLiteral("ATENCION"), 0);
    return;
  }
  if (plat::MsgBox(QStringLiteral("Eliminar la base '") + f.texto + QStringLiteral("' (") + f.servidor +
                       QStringLiteral(") de la lista de backup?"),
                   plat::vbQuestion | plat::vbYesNo, QStringLiteral("Confirmar")) != plat::vbYes)
    return;
  // f is a copy, so its name stays valid once the item is deleted. nuevo then empties the boxes,
  // which may still show the removed database.
  EliminarBase(f.texto);
  delete item;
  nuevo();
}

void FrmBackup::nuevo() {
  // Without this reset, a database typed in by hand would be passed to AgregarBase with the origin
  // of the last row clicked.
  baseEnTxt_ = false;
  for (QLineEdit* c : {ui_->txtServerNew, ui_->txtBaseNew, ui_->txtContrasenaNew, ui_->txtAlias}) c->clear();
}

// Shows the progress strip, saves the settings, runs the backup over the list and reloads the
// window. The button is disabled from before the save until the run returns.
void FrmBackup::EjecutaBck() {
  estado_->setVisible(true);
  ajustarTamano();  // the strip's row is taller
  estado_->Inicializar(QStringLiteral("Realizando Backup"));
  ui_->CmdEjecutar->setEnabled(false);
  // A refused save ends the run before it starts, so the button and the strip have to be put back
  // here, as the normal path does further down.
  if (!Grabar()) {
    ui_->CmdEjecutar->setEnabled(true);
    estado_->Inicializar(QString());
    estado_->setVisible(false);
    return;
  }
  // A folder already present, such as one set by tareaProgramada, is kept; the destination box
  // fills in only when there is none.
  if (CarpBckTarea().isEmpty()) CarpBckTarea() = TxtFields(0)->text();
  QList<FilaRespaldo> filas;
  // Unticked rows go along too, with their mark, so the choice of what to back up is left to
  // EjecutaBckFilas.
  for (const FilaLista& f : Filas()) filas << FilaRespaldo{f.texto, f.servidor, f.alias, f.marcada};
  // Anything but unticked counts as a complete run, including the partly ticked state of a
  // three-state box.
  resultados_ = EjecutaBckFilas(filas, TxtFields(0)->text(), ui_->ChkCompleto->checkState() != Qt::Unchecked);
  ui_->CmdEjecutar->setEnabled(true);
  estado_->Inicializar(QString());
  estado_->setVisible(false);
  ajustarTamano();
  if (!data::gSesion().gEsAutomatico)
    session::MensajeTemporal(QStringLiteral("PROCESO FINALIZADO!"), 0, QStringLiteral("ATENCION"), 5);
  // Reads the settings and the backup state again, so the information text shows how this run
  // ended. The list is rebuilt too, which makes earlier item pointers invalid.
  Inicializa();
  // Qt ignores this call when no override cursor is set.
  QApplication::restoreOverrideCursor();
}

// The menu's fixed width is itself the state, with no separate flag: a call changes 57 to 137 or
// back, shows or hides the captions to match and has the window measured again.
void FrmBackup::alternarMenu() {
  // Narrow now: the wide values apply, and the other way round.
  const bool ancho = ui_->frmMenu->maximumWidth() == kMenuAngosto;
  for (int i = 0; i < 4; ++i) findChild<QLabel*>(QStringLiteral("Label16_%1").arg(i))->setVisible(ancho);
  ui_->lblSalir->setVisible(ancho);
  ui_->frmMenu->setFixedWidth(ancho ? kMenuAncho : kMenuAngosto);
  ajustarTamano();
}

// The design's widths (narrow or wide menu), or more where the captions at
// their full size need it; the height the wrapped texts need at that width.
void FrmBackup::ajustarTamano() {
  const bool ancho = ui_->frmMenu->maximumWidth() == kMenuAncho;
  // The status bar's panels ask for no width while the window's is worked
  // out, and then share it.
  session::RepartirPanelesBarra(*ui_->sbStatusBar, 0);
  // Lifts the limits left by the previous pass, so that the layout is worked out afresh.
  setMinimumWidth(0);
  setMaximumWidth(QWIDGETSIZE_MAX);
  setMinimumHeight(0);
  layout()->invalidate();
  layout()->activate();
  // With the wide menu, a layout that needs 780 pixels gives 807, and one that needs 850 gives
  // 850.
  setFixedWidth(std::max(ancho ? kVentanaAncha : kVentanaAngosta, minimumSizeHint().width()));
  layout()->activate();
  // The bar spans the window (the window's layout has no margins); its own
  // width may not follow until the next layout pass.
  session::RepartirPanelesBarra(*ui_->sbStatusBar, width());
  if (layout()->hasHeightForWidth()) {
    const int alto = layout()->totalHeightForWidth(width());
    setMinimumHeight(alto);
    // The height grows when the texts need it; a window that is already taller keeps its height.
    if (height() < alto) resize(width(), alto);
  }
}

void FrmBackup::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Shown, the controls have their final look: the sizes are worked out
  // again with it.
  ajustarTamano();
}

void FrmBackup::elegirMenu(int indice) {
  // Changing the page emits currentChanged, and cambioDePestana calls this method again. By then
  // the index matches, so the inner call just draws the frames and the recursion ends.
  if (ui_->SSTab1->currentIndex() != indice) ui_->SSTab1->setCurrentIndex(indice);
  for (int i = 0; i < 4; ++i)
    findChild<QLabel*>(QStringLiteral("Image16_%1").arg(i))->setFrameShape(i == indice ? QFrame::Box : QFrame::NoFrame);
}

void FrmBackup::cambioDePestana(int nueva) {
  // The signal carries the new page alone, so the one being left is remembered from the previous
  // call.
  const int anterior = pestanaAnterior_;
  pestanaAnterior_ = nueva;
  if (anterior == 1) CampoPorNombre(QStringLiteral("DESTINO_BCK"))->setFocus();
  if (nueva == 1) {
    CampoPorNombre(QStringLiteral("ORIGEN_BCK"))->setFocus();
    // Matches the first option, selected below: restoring to the origin needs no target database.
    HabilitarDestinoRestore(false, false);
    CampoPorNombre(QStringLiteral("ORIGEN_BCK"))->setText(CampoPorNombre(QStringLiteral("DESTINO_BCK"))->text());
    CargarComboBases();
    ui_->optOrigen->setChecked(true);
    const data::DB_Dll& db = data::DBPrincipal();
    ui_->txtServer->setText(db.gServidor);
    ui_->TxtUsuario->setText(db.gUsuario);
    ui_->txtPassword->setText(db.gUserPassWord);
  } else if (nueva == 0) {
    // The ticks may have changed on another page, so the text is rebuilt from the list on each
    // return to page 0, in the order shown.
    QString texto;
    for (const FilaLista& f : Filas()) {
      if (!f.marcada) continue;
      if (!texto.isEmpty()) texto += QStringLiteral(", ");
      texto += f.texto;
    }
    ui_->lblBasesSelecionada->setText(texto);
  }
  elegirMenu(nueva);
}

void FrmBackup::elegirCarpeta(QLineEdit* caja) {
  // The box comes from a lookup that can give null. The chosen folder is read from the dialog
  // class after the dialog has closed.
  if (!caja) return;
  FrmDir dir(this);
  plat::prompter().runDialog(dir, 0, QString());
  // A cancelled choice keeps what the box held.
  if (!FrmDir::SelPath().isEmpty()) caja->setText(FrmDir::SelPath());
}

void FrmBackup::tareaProgramada() {
  // An invalid folder stops here, before the dialog opens.
  if (!Grabar()) return;
  // The dialog hands back a single hour, which replaces all seven and is saved at once: 22:00 puts
  // 22:00 in boxes 1 to 7, whatever each day had before.
  FrmTareaProgramada tarea(this, [this](const QString& hora) {
    for (int i = 1; i <= 7; ++i) TxtFields(i)->setText(hora);
    Grabar();
  });
  // The dialog starts from the first day's hour, although the other days may have different ones.
  tarea.TxtFields(3)->setText(TxtFields(1)->text());
  FrmTareaProgramada::CarpBck() = TxtFields(0)->text();
  plat::prompter().runDialog(tarea, 0, QString());
}

// The later lines override the loop. With (false, false) everything is disabled. With (false,
// true) the frame, the database label and the combo are enabled, while the two location labels
// stay disabled. With (true, true) everything is enabled.
void FrmBackup::HabilitarDestinoRestore(bool destino, bool marco) {
  for (QWidget* w : {static_cast<QWidget*>(ui_->cboDataBase), static_cast<QWidget*>(ui_->lblDB),
                     static_cast<QWidget*>(ui_->lblUFD), static_cast<QWidget*>(ui_->LblUFR)})
    w->setEnabled(destino);
  ui_->frmRestaurar->setEnabled(marco);
  ui_->lblDB->setEnabled(marco);
  if (marco) ui_->cboDataBase->setEnabled(true);
}

void FrmBackup::tipoRestauracion() {
  if (ui_->optOrigen->isChecked()) {
    ui_->lblInfoTipo->setText(QStringLiteral("Realiza la restauracion en la Base de Datos de Origen."));
    HabilitarDestinoRestore(false, false);
  } else if (ui_->optExistente->isChecked()) {
    ui_->lblInfoTipo->setText(QStringLiteral("Realiza la restauracion sobre una Base de Datos Existente."));
    HabilitarDestinoRestore(false, true);
  } else {
    ui_->lblInfoTipo->setText(QStringLiteral("Realiza la restauracion en una Base de Datos Nueva."));
    HabilitarDestinoRestore(true, true);
  }
}

// Both paths are worked out again from the database name whenever the combo's text changes, an
// entry is picked or the combo gains or loses focus, and they replace what the boxes held.
void FrmBackup::ubicacionesPorDefecto() {
  const QString carpeta = CarpetaDatosServidor();
  const QString base = ui_->cboDataBase->currentText();
  CampoPorNombre(QStringLiteral("UFD"))->setText(UbicacionDatos(carpeta, base));
  CampoPorNombre(QStringLiteral("UFR"))->setText(UbicacionLog(carpeta, base));
}

void FrmBackup::CargarComboBases() {
  rutaBases_ = plat::gLibFunciones().BarraFinal(plat::programFolder()) + QStringLiteral("BASES.TXT");
  if (!QFileInfo::exists(rutaBases_)) return;
  const QString texto = ui_->cboDataBase->currentText();
  // Clearing and refilling would emit editTextChanged and recompute the locations for passing
  // values. The typed text is put back before the signals return, so the operator's entry
  // survives.
  ui_->cboDataBase->blockSignals(true);
  ui_->cboDataBase->clear();
  ui_->cboDataBase->addItems(BasesDelArchivo(rutaBases_));
  ui_->cboDataBase->setEditText(texto);
  ui_->cboDataBase->blockSignals(false);
}

bool FrmBackup::ExisteDB(QString* motivo) {
  bool agregada = false;
  const bool r = console::ExisteDB(rutaBases_, ui_->cboDataBase->currentText(), &agregada, motivo);
  // The combo is reloaded when the check reports an addition, so that it shows the new name as
  // well.
  if (agregada) CargarComboBases();
  return r;
}

QString FrmBackup::RegistrarUsuario(const QString& nombre) { return console::RegistrarUsuario(nombre); }

void FrmBackup::restaurar() {
  DatosRestauracion d;
  d.archivo = CampoPorNombre(QStringLiteral("ORIGEN_BCK"))->text();
  // The three options exclude one another, so when neither of the first two is chosen the restore
  // goes to a new database.
  d.tipo = ui_->optOrigen->isChecked()      ? TipoRestauracion::Origen
           : ui_->optExistente->isChecked() ? TipoRestauracion::Existente
                                            : TipoRestauracion::Nueva;
  d.base = ui_->cboDataBase->currentText();
  d.ubicacionDatos = CampoPorNombre(QStringLiteral("UFD"))->text();
  d.ubicacionLog = CampoPorNombre(QStringLiteral("UFR"))->text();
  d.servidor = ui_->txtServer->text();
  d.usuario = ui_->TxtUsuario->text();
  d.password = ui_->txtPassword->text();
  // The restore logic reaches the window through these callbacks alone, so it needs no knowledge
  // of its controls.
  ServiciosRestauracion s;
  s.existeDB = [this](QString* motivo) { return ExisteDB(motivo); };
  s.registrarUsuario = [this](const QString& base) { return RegistrarUsuario(base); };
  s.cargarCombo = [this] { CargarComboBases(); };
  // Qt stacks override cursors, so each call with true needs one with false, or the wait cursor
  // stays and the button remains disabled.
  s.ocupado = [this](bool ocupado) {
    if (ocupado) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
    ui_->cmdEjecurarRestore->setEnabled(!ocupado);
  };
  Restaurar(d, s);
}

// Runs when Enter or Tab is pressed in a box; leaving it with the mouse or with Ctrl+Tab does not
// come through here. False means that the operator has seen a message and the focus stays in the
// box.
bool FrmBackup::validarCampo(QLineEdit* caja) {
  const QString texto = vb::trim(caja->text());
  const QString campo = vb::trim(caja->property("DataField").toString());
  QString rechazo;
  if (campo.compare(QStringLiteral("DESTINO_BCK"), Qt::CaseInsensitive) == 0) {
    if (texto.isEmpty()) {
      rechazo = QStringLiteral("Debe informar la carpera de destino del Back-Up, y nombre del Archivo a generar");
    } else {
      QString carpeta;
      // PartirRuta gives the folder part of the path. A folder that does not exist brings a
      // warning but no refusal, so the operator can still move on.
      plat::gLibFunciones().PartirRuta(texto, &carpeta);
      if (!QDir(carpeta).exists())
        plat::MsgBox(QStringLiteral("EL DIRECTORIO INFORMADO NO EXISTE!!!"), plat::vbOKOnly,
                     QApplication::applicationName());
    }
  } else if (campo.left(4).compare(QStringLiteral("HORA"), Qt::CaseInsensitive) == 0) {
    // An hour that cannot be read is cleared and refused, while an empty box is accepted. Text
    // made of blanks counts as empty, and the branch below removes the blanks.
    if (!texto.isEmpty() && !LeerHora(texto)) {
      caja->clear();
      rechazo = QStringLiteral("La Hora Informada no es valida!!!");
    } else if (texto.isEmpty()) {
      caja->clear();
    }
  }
  if (rechazo.isEmpty()) return true;
  plat::MsgBox(rechazo, plat::vbInformation, QStringLiteral("Aviso al operador..."));
  caja->setFocus();
  return false;
}

bool FrmBackup::eventFilter(QObject* objeto, QEvent* evento) {
  const QString nombre = objeto->objectName();
  if (evento->type() == QEvent::MouseButtonRelease) {
    if (nombre.startsWith(QStringLiteral("Label16_")) || nombre.startsWith(QStringLiteral("Image16_"))) {
      auto* w = static_cast<QWidget*>(objeto);
      // Both prefixes are eight characters long, so mid(8) leaves the number: "Image16_2" gives 2.
      // A disabled entry does nothing, yet its click is still consumed.
      if (w->isEnabled()) elegirMenu(nombre.mid(8).toInt());
      return true;
    }
    if (objeto == ui_->Picture1) {
      alternarMenu();
      return true;
    }
    if (objeto == ui_->ImageSalir || objeto == ui_->lblSalir) {
      close();
      return true;
    }
  }
  if (objeto == ui_->cboDataBase) {
    if (evento->type() == QEvent::FocusIn || evento->type() == QEvent::FocusOut) {
      colores(ui_->cboDataBase, evento->type() == QEvent::FocusIn ? QColor(0, 255, 255) : Qt::white, Qt::black);
      ubicacionesPorDefecto();
    }
    // False lets the event continue to the combo, which still has to handle the focus change
    // itself.
    return false;
  }
  auto* caja = qobject_cast<QLineEdit*>(objeto);
  // The filter is also installed on labels and the combo, so what is not one of the sixteen boxes
  // goes on to the default handling.
  if (!caja || !campos_.contains(caja)) return QWidget::eventFilter(objeto, evento);
  const data::SessionState& g = data::gSesion();
  switch (evento->type()) {
    case QEvent::FocusIn:
      colores(caja, plat::vb::toQColor(plat::vb::Color(g.gCFondo)), plat::vb::toQColor(plat::vb::Color(g.gCLetra)));
      break;
    case QEvent::FocusOut: colores(caja, Qt::white, Qt::black); break;
    case QEvent::KeyPress: {
      auto* k = static_cast<QKeyEvent*>(evento);
      // Enter and Tab advance; with Ctrl or Alt they are another key.
      if (plat::gLibControles().EsTeclaAvance(k->key()) && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The key is consumed whether or not the value passes. Otherwise Qt would move the focus
        // on its own, past a refused value or in addition to Avanzar.
        if (validarCampo(caja)) plat::gLibControles().Avanzar(k->key());
        return true;
      }
      // Keys such as Backspace carry a control character below 32 as their text; they skip the
      // filter and reach the box untouched.
      if (!k->text().isEmpty() && k->text().at(0).unicode() >= 32) {
        int codigo = k->text().at(0).unicode();
        // The filter may change codigo: 0 drops the key, the same value lets it through, and
        // another value is inserted in its place. If 97 ("a") came back as 65, "A" would be
        // inserted and the original key consumed.
        plat::gLibControles().FiltrarTecla(caja, codigo);
        if (codigo == 0) return true;
        if (codigo != k->text().at(0).unicode()) {
          caja->insert(QString(QChar(codigo)));
          return true;
        }
      }
      break;
    }
    default: break;
  }
  return QWidget::eventFilter(objeto, evento);
}

void FrmBackup::closeEvent(QCloseEvent* e) {
  e->accept();
  // Closing the other windows or handling finPedido may lead back here; the flag makes the
  // shutdown steps run once.
  if (saliendo_) return;
  saliendo_ = true;
  // Deletion waits for the event loop, so events in progress can still finish with the strip. The
  // pointer is cleared at once and must not be used after this.
  estado_->deleteLater();
  estado_ = nullptr;
  emit finPedido();
  // Leaving the window ends the program: every window closes.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible()) w->close();
  QCoreApplication::exit(0);
}

}  // namespace console
