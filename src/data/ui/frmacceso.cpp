#include "data/ui/frmacceso.h"
#include "platform/programa.h"

#include "data/ui/estiloventanas.h"

#include "data/accesodirecto.h"
#include "data/basestxt.h"
#include "data/db_dll.h"
#include "data/session_state.h"
#include "data/sqltexto.h"
#include "data/vbtexto.h"
#include "ado/ado.h"
#include "platform/filefinder.h"
#include "platform/folders.h"
#include "platform/instalacion.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "ui_frmacceso.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QUrl>

namespace data {

namespace vb = plat::vb;

namespace {

const QString kArchivoBases = QStringLiteral("BASES.TXT");
const QString kPistaUsuario = QStringLiteral("Ingrese el usuario");
const QString kPistaBase = QStringLiteral("ingrese el nombre de la base de datos");
const QString kPistaServidor = QStringLiteral("ingrese el nombre del servidor e instancia");

// Text colour of a box that shows its hint: the colour value 2.
const QColor kColorPista(2, 0, 0);

int gModales = 0;

QString TituloPrograma() {
  const QString t = vb::trim(QCoreApplication::applicationName());
  return t.isEmpty() ? plat::NombrePrograma() : t;
}

QString CadenaPrueba(const PruebaConexion& p) {
  return QStringLiteral("PROVIDER=") + ValorConexion(p.proveedor) + QStringLiteral(";Server=") +
         ValorConexion(p.servidor) + QStringLiteral(";Database =") + ValorConexion(p.dbName) +
         QStringLiteral(";UId=") + ValorConexion(p.usuario) + QStringLiteral(";Pwd=") +
         ValorConexion(p.password) + QStringLiteral(";");
}

bool ProbarConexionPrivada(const PruebaConexion& p, bool mostrarError) {
  if (!mostrarError) {
    ado::Connection c;
    const bool abierta = c.Open(CadenaPrueba(p));
    if (abierta) c.Close();
    return abierta;
  }
  // The opening with its error box, on an instance of its own. The
  // administrator check is left out: it would only set the flag of this
  // throw-away instance.
  DB_Dll db;
  db.gServidor = p.servidor;
  db.gDBName = p.dbName;
  db.gUsuario = p.usuario;
  db.gUserPassWord = p.password;
  db.OpenServerADODB(false, 3, QString(), false, true);
  const bool abierta = db.gOpenFlag;
  if (db.gCnn.State() == ado::adStateOpen) db.gCnn.Close();
  return abierta;
}

// The maker's address as a web address; only http and https are opened.
std::optional<QUrl> UrlWeb(const QString& direccion) {
  const QUrl url(vb::trim(direccion), QUrl::StrictMode);
  const QString esquema = url.scheme().toLower();
  if (!url.isValid() || (esquema != u"http" && esquema != u"https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

plat::VbError AbrirDireccionWeb(const QString& direccion) {
  const qint64 r = plat::gLibSistema().EjecutarShell(0, QStringLiteral("open"), direccion, QString(), QString(), 2);
  if (r > 32) return {};
  return {r == 2 ? 53 : 5, QStringLiteral("No se pudo abrir la dirección \"%1\".").arg(direccion),
          QStringLiteral("frmAcceso")};
}

// Failures of the registration steps that are passed over: closing what is
// closed, and the start-up errors of a server that is already running.
bool FalloIgnorable(long numero) {
  return numero == 3704 || numero == 440 || numero == 1056 || numero == -2147023840 || numero == 20480;
}

// The password box marks every character with "*", whatever mark the style
// in force would draw.
class EstiloClave : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* opcion, const QWidget* widget,
                QStyleHintReturn* retorno) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, opcion, widget, retorno);
  }
};

// Plain number as the language prints it: a leading blank when positive.
QString NumeroConSigno(long n) { return n >= 0 ? QStringLiteral(" %1").arg(n) : QString::number(n); }

}  // namespace

// ------------------------------------------------------------ services

frmAcceso::ProbadorConexion& frmAcceso::ProbarConexion() {
  static ProbadorConexion f = ProbarConexionPrivada;
  return f;
}

std::function<int(const plat::VbError&, const QString&)>& frmAcceso::ManejoError() {
  static std::function<int(const plat::VbError&, const QString&)> f =
      [](const plat::VbError& e, const QString& rutina) {
        return plat::gLibFunciones().DialogoError(e, std::nullopt, rutina);
      };
  return f;
}

std::function<plat::VbError(const QString&)>& frmAcceso::AbrirDireccion() {
  static std::function<plat::VbError(const QString&)> f = AbrirDireccionWeb;
  return f;
}

QString frmAcceso::DireccionWeb() {
  // The installation names the maker's address; without one the link shows
  // nothing and opens nothing.
  return vb::trim(plat::ValorInstalacion(QStringLiteral("Acceso/WebFabricante")).toString());
}

QString frmAcceso::ProgramaODBC() {
  const QString propio = vb::trim(plat::ValorInstalacion(QStringLiteral("Acceso/ProgramaODBC")).toString());
  if (!propio.isEmpty()) return QFileInfo(propio).isFile() ? propio : QString();
  return plat::findFile(plat::programFolder(), QStringLiteral("ODBC.exe"));
}

bool frmAcceso::EnUso() { return gModales > 0; }

// ------------------------------------------------------------ loading

frmAcceso::frmAcceso(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::frmAcceso>()) {
  ui_->setupUi(this);
  setModal(true);
  setSizeGripEnabled(false);

  // Colours of the labels (red, green, blue).
  const auto colores = [](QLabel* l, const QColor& fondo, const QColor& texto) {
    QPalette p = l->palette();
    if (fondo.isValid()) {
      p.setColor(QPalette::Window, fondo);
      l->setAutoFillBackground(true);
    }
    p.setColor(QPalette::WindowText, texto);
    l->setPalette(p);
  };
  colores(ui_->Label1_2, Qt::black, Qt::white);
  colores(ui_->Label7, QColor(), QColor(35, 35, 35));
  colores(ui_->Label8, QColor(), Qt::blue);
  colores(ui_->Label1_0, QColor(35, 95, 185), Qt::white);
  colores(ui_->Label1_1, QColor(35, 95, 185), Qt::white);
  for (QLineEdit* e : {ui_->TxtUserId, ui_->TxtUserPassword, ui_->TxtDbName, ui_->TxtServidor, ui_->TxtPuerto}) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    e->setPalette(p);
    e->installEventFilter(this);
  }
  auto* estiloClave = new EstiloClave;
  estiloClave->setParent(ui_->TxtUserPassword);
  ui_->TxtUserPassword->setStyle(estiloClave);
  ui_->Label8->setText(DireccionWeb());
  ui_->Label8->installEventFilter(this);

  connect(ui_->bcAceptar, &QPushButton::clicked, this, &frmAcceso::Conectar);
  connect(ui_->bcCancelar, &QPushButton::clicked, this, &frmAcceso::Cancelar);
  connect(ui_->CmdRegistrar, &QPushButton::clicked, this, &frmAcceso::Registrar);
  connect(ui_->CmdLineaComando, &QPushButton::clicked, this, &frmAcceso::CrearAccesoDirecto);
  // A pick follows the entry the click or key makes current; a click on the
  // current entry picks it again.
  connect(ui_->lstBases, &QListWidget::currentRowChanged, this, [this](int) { AsignarDatosBase(); });
  connect(ui_->lstBases, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { AsignarDatosBase(); });
  connect(ui_->lstBases, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    AsignarDatosBase();
    Conectar();
  });
  for (QLineEdit* e : {ui_->TxtDbName, ui_->TxtServidor, ui_->TxtUserPassword}) {
    connect(e, &QLineEdit::textChanged, this, [this, e](const QString&) { MensajeInicial(e); });
  }

  // Centred on the screen.
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->geometry();
    move(r.x() + r.width() / 2 - width() / 2, r.y() + r.height() / 2 - height() / 2);
  }
  llenarlist();
  for (QLineEdit* e : {ui_->TxtUserId, ui_->TxtUserPassword, ui_->TxtDbName, ui_->TxtServidor}) MensajeInicial(e);
  AplicarEstiloVentana(*this);
}

frmAcceso::~frmAcceso() = default;

QLineEdit* frmAcceso::TxtUserId() const { return ui_->TxtUserId; }
QLineEdit* frmAcceso::TxtUserPassword() const { return ui_->TxtUserPassword; }
QLineEdit* frmAcceso::TxtDbName() const { return ui_->TxtDbName; }
QLineEdit* frmAcceso::TxtServidor() const { return ui_->TxtServidor; }
QLineEdit* frmAcceso::TxtPuerto() const { return ui_->TxtPuerto; }
QComboBox* frmAcceso::CboPlataformaDB() const { return ui_->CboPlataformaDB; }
QListWidget* frmAcceso::lstBases() const { return ui_->lstBases; }
QPushButton* frmAcceso::CmdRegistrar() const { return ui_->CmdRegistrar; }
QPushButton* frmAcceso::CmdLineaComando() const { return ui_->CmdLineaComando; }
QPushButton* frmAcceso::bcAceptar() const { return ui_->bcAceptar; }
QPushButton* frmAcceso::bcCancelar() const { return ui_->bcCancelar; }
QLabel* frmAcceso::Label8() const { return ui_->Label8; }

int frmAcceso::Mostrar() {
  ++gModales;
  const int r = plat::prompter().runDialog(*this, QDialog::Rejected, QString());
  --gModales;
  return r;
}

// ------------------------------------------------------------ boxes

void frmAcceso::MensajeInicial(QLineEdit* ObjTxt) {
  if (!ObjTxt || poniendoPista_) return;
  QString pista;
  if (ObjTxt == ui_->TxtUserId)
    pista = kPistaUsuario;
  else if (ObjTxt == ui_->TxtDbName)
    pista = kPistaBase;
  else if (ObjTxt == ui_->TxtServidor)
    pista = kPistaServidor;
  const QString texto = ObjTxt->text();
  if (texto != pista && !vb::trim(texto).isEmpty()) return;
  poniendoPista_ = true;
  if (texto != pista) ObjTxt->setText(pista);
  QPalette p = ObjTxt->palette();
  p.setColor(QPalette::Text, kColorPista);
  ObjTxt->setPalette(p);
  // Selected from its end back to its start, so typing replaces it and the
  // box shows the hint's beginning however narrow it is.
  const int largo = int(vb::trim(ObjTxt->text()).size());
  ObjTxt->setSelection(largo, -largo);
  ObjTxt->update();
  poniendoPista_ = false;
}

void frmAcceso::TeclaEnter(QLineEdit* desde) {
  if (desde == ui_->TxtUserId)
    ui_->TxtUserPassword->setFocus();
  else if (desde == ui_->TxtUserPassword)
    ui_->TxtDbName->setFocus();
  else if (desde == ui_->TxtDbName)
    ui_->TxtServidor->setFocus();
  else if (desde == ui_->TxtServidor)
    ui_->bcAceptar->setFocus();
}

bool frmAcceso::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == ui_->Label8 && evento->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) AbrirWeb();
    return false;
  }
  auto* caja = qobject_cast<QLineEdit*>(objeto);
  if (!caja) return QDialog::eventFilter(objeto, evento);
  if (evento->type() == QEvent::FocusIn && caja == ui_->TxtUserId) {
    MensajeInicial(caja);
  } else if (evento->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(evento)->key();
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
      // Enter moves on and never reaches a button.
      TeclaEnter(caja);
      return true;
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void frmAcceso::paintEvent(QPaintEvent* evento) {
  QDialog::paintEvent(evento);
  QPainter p(this);
  p.setPen(QColor(64, 64, 64));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ------------------------------------------------------------ the list

void frmAcceso::llenarlist() {
  rutaBases_ = plat::programFolder() + u'/' + kArchivoBases;
  const QString ruta = plat::findFile(plat::programFolder(), kArchivoBases);
  QListWidget* lista = ui_->lstBases;
  {
    const QSignalBlocker bloqueo(lista);
    lista->clear();
  }
  if (ruta.isEmpty()) return;

  std::optional<LectorBases> lector;
  while (!lector) {
    plat::VbError err;
    lector = LectorBases::Abrir(ruta, &err);
    if (lector) break;
    const int r = ManejoError()(err, QStringLiteral("FormLoad"));
    if (r == plat::vbRetry) continue;
    return;  // without the file there is nothing more to read
  }
  {
    const QSignalBlocker bloqueo(lista);
    while (!lector->Fin()) {
      EntradaBase e;
      plat::VbError err;
      bool leida = lector->Leer(&e, &err);
      while (!leida) {
        const int r = ManejoError()(err, QStringLiteral("FormLoad"));
        if (r == plat::vbRetry) {
          leida = lector->Leer(&e, &err);
          continue;
        }
        if (r == plat::vbIgnore) break;
        return;
      }
      campoDescripcion_ = e.descripcion;
      campoBase_ = e.baseDatos;
      campoUsuario_ = e.login;
      campoPassword_ = e.password;
      campoServidor_ = e.servidor;
      if (!vb::trim(e.descripcion).isEmpty()) lista->addItem(e.descripcion);
    }
    if (lista->count() > 0) lista->setCurrentRow(0);
  }
  if (lista->count() > 0) AsignarDatosBase();
}

bool frmAcceso::DatosBase(const QString& Nombre) {
  servidor_.clear();
  base_.clear();
  usuario_.clear();
  password_.clear();
  const QFileInfo dondeDijo(rutaBases_.isEmpty() ? plat::programFolder() + u'/' + kArchivoBases : rutaBases_);
  const QString ruta = plat::findFile(dondeDijo.absolutePath(), dondeDijo.fileName());
  if (ruta.isEmpty()) return false;
  plat::VbError err;
  auto lector = LectorBases::Abrir(ruta, &err);
  if (!lector) {
    ManejoError()(err, QStringLiteral("DatosBase"));
    return false;
  }
  const QString buscado = vb::trim(Nombre);
  while (!lector->Fin()) {
    EntradaBase e;
    if (!lector->Leer(&e, &err)) {
      ManejoError()(err, QStringLiteral("DatosBase"));
      return false;
    }
    campoDescripcion_ = e.descripcion;
    campoBase_ = e.baseDatos;
    campoUsuario_ = e.login;
    campoPassword_ = e.password;
    campoServidor_ = e.servidor;
    if (vb::trim(e.descripcion) == buscado) {
      servidor_ = e.servidor;
      base_ = e.baseDatos;
      usuario_ = e.login;
      password_ = plat::gLibFunciones().Desencriptar(e.password).value_or(QString());
      return true;
    }
  }
  return false;
}

void frmAcceso::AsignarDatosBase() {
  QListWidgetItem* item = ui_->lstBases->currentItem();
  if (!item) return;
  DatosBase(vb::trim(item->text()));
  const qsizetype dosPuntos = servidor_.indexOf(u':');
  if (dosPuntos >= 0) {
    puerto_ = servidor_.mid(dosPuntos + 1);
    servidor_ = vb::trim(vb::ucase(servidor_.left(dosPuntos)));
  }
  ui_->TxtServidor->setText(servidor_);
  ui_->TxtUserId->clear();
  ui_->TxtUserPassword->clear();
  ui_->TxtDbName->setText(base_);
  ui_->TxtPuerto->setText(puerto_.toString());
}

// ------------------------------------------------------------ buttons

void frmAcceso::Conectar() {
  gSesion().gUsuarioSistema = ui_->TxtUserId->text();
  gSesion().gPasswordSistema = ui_->TxtUserPassword->text();
  Aceptar = true;
  RegistrarBases();
  done(QDialog::Accepted);
}

void frmAcceso::Cancelar() {
  Aceptar = false;
  done(QDialog::Rejected);
}

void frmAcceso::reject() { Cancelar(); }

void frmAcceso::RegistrarBases() {
  rutaBases_ = plat::programFolder() + u'/' + kArchivoBases;
  if (plat::findFile(plat::programFolder(), kArchivoBases).isEmpty()) Registrar();
}

bool frmAcceso::ExisteBaseDeDatos(const QString& Servidor, const QString& Dbname, const QString& Usuario,
                                  const QString& Password, const QString& Proveedor) {
  const auto& probar = ProbarConexion();
  if (!probar) return false;
  return probar(PruebaConexion{Servidor, Dbname, Usuario, Password, Proveedor}, false);
}

void frmAcceso::Registrar() {
  QString servidorParte = vb::trim(vb::ucase(ui_->TxtServidor->text()));
  if (const qsizetype i = servidorParte.indexOf(u':'); i >= 0) servidorParte = servidorParte.left(i);
  const QString descripcion = vb::trim(vb::ucase(ui_->TxtDbName->text())) + QStringLiteral(" / ") + servidorParte;

  // The names go into the file unquoted: a comma or a line break would
  // split the entry.
  if (!ValorCampoBasesValido(vb::trim(ui_->TxtDbName->text())) ||
      !ValorCampoBasesValido(vb::trim(ui_->TxtServidor->text()))) {
    plat::MsgBox(QStringLiteral("El nombre de la base de datos o del servidor lleva una coma, comillas, un salto "
                                "de línea o un carácter que el archivo de conexiones no admite."),
                 plat::vbInformation, QStringLiteral("Atencion"));
    return;
  }

  if (DatosBase(descripcion) && !vb::trim(servidor_).isEmpty()) {
    plat::MsgBox(QStringLiteral("La conexion que intenta registrar ya existe "), plat::vbInformation,
                 QStringLiteral("Atencion"));
    return;
  }

  const double numero = plat::gLibFunciones().ValorNumerico(ui_->TxtPuerto->text());
  puerto_ = numero == 0 ? QVariant(1433) : QVariant(numero);

  for (QLineEdit* e : {ui_->TxtServidor, ui_->TxtUserId, ui_->TxtUserPassword, ui_->TxtDbName})
    e->setText(vb::trim(e->text()));
  const QString servidor = ui_->TxtServidor->text();
  const QString base = ui_->TxtDbName->text();
  const auto& clave = gPasswordBaseDatos();
  const QString password = clave ? clave(servidor, base) : QString();

  bool abierta = ExisteBaseDeDatos(servidor, vb::ucase(base), vb::ucase(base), password, kSQLOLEDB);
  // The companion program is told the main connection's database; the
  // second test stands for naming the typed one on the main connection.
  QString baseCompanion = DBPrincipal().gDBName;
  if (!abierta) {
    baseCompanion = base;
    // Second try with the login typed in the dialog.
    const auto& probar = ProbarConexion();
    abierta = probar && probar(PruebaConexion{servidor, base, ui_->TxtUserId->text(),
                                              ui_->TxtUserPassword->text(), kSQLOLEDB},
                               true);
    if (!abierta) {
      plat::MsgBox(QStringLiteral("NO SE PUDO CONECTAR AL SERVIDOR ") + servidor +
                       QStringLiteral(" VERIFIQUE EL NOMBRE DE USUARIO Y PASSWORD INGRESADO"),
                   plat::vbInformation, QStringLiteral("AVISO AL OPERADOR"));
      return;
    }
  }

  const auto informar = [](const plat::VbError& e) {
    if (!e.isError() || FalloIgnorable(e.number)) return;
    plat::MsgBox(QStringLiteral("SQL Server start failed.  \rSQL-DMO error:  ") + NumeroConSigno(e.number) +
                     QStringLiteral(" ") + e.description,
                 plat::vbOKOnly, TituloPrograma());
  };

  bool oracle = false;
  informar(AgregarBaseArchivo(descripcion, base, base, password, servidor, QString(), oracle));

  // The companion program, when there is one, learns of the new connection.
  const QString programa = ProgramaODBC();
  if (!programa.isEmpty()) {
    const QStringList argumentos{QStringLiteral("Server=") + servidor + QStringLiteral(";DB=") + baseCompanion +
                                 QStringLiteral(";")};
    if (!QProcess::startDetached(programa, argumentos, plat::programFolder()))
      informar({53, QStringLiteral("No se pudo iniciar %1").arg(programa), QStringLiteral("frmAcceso")});
  }

  llenarlist();
}

void frmAcceso::CrearAccesoDirecto() {
  const auto error = [](const QString& descripcion) {
    plat::MsgBox(QStringLiteral("Se ha producido un error: ") + descripcion, plat::vbCritical,
                 QStringLiteral("Error"));
  };
  const QString carpeta = CarpetaEscritorio();
  if (carpeta.isEmpty()) {
    error(QStringLiteral("No se encontró la carpeta del escritorio."));
    return;
  }
  const QString archivo = carpeta + u'/' + TituloPrograma() + QStringLiteral(".desktop");
  const QString destino = QCoreApplication::applicationFilePath();
  if (QFileInfo::exists(archivo) || QFileInfo(archivo).isSymLink()) {
    plat::MsgBox(QStringLiteral("El acceso directo ya existe."), plat::vbInformation,
                 QStringLiteral("Acceso Directo"));
    return;
  }
  QString motivo;
  const auto argumentos = LineaComandoAccesoDirecto(ui_->TxtServidor->text(), ui_->TxtDbName->text(),
                                                    ui_->TxtUserId->text(), &motivo);
  if (!argumentos) {
    error(motivo);
    return;
  }
  if (!QDir().mkpath(carpeta)) {
    error(QStringLiteral("No se pudo crear la carpeta del escritorio %1.").arg(carpeta));
    return;
  }
  // NewOnly: an existing shortcut is never replaced, even one that appears
  // in the meantime. Launchers want the file executable by its owner.
  QFile f(archivo);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
    error(f.errorString());
    return;
  }
  const QByteArray contenido = ContenidoAccesoDirecto(TituloPrograma(), destino, {*argumentos}).toUtf8();
  if (f.write(contenido) != contenido.size() || !f.flush()) {
    const QString motivoEscritura = f.errorString();
    f.close();
    f.remove();
    error(motivoEscritura);
    return;
  }
  f.close();
  plat::MsgBox(QStringLiteral("Acceso directo creado correctamente en el escritorio."), plat::vbInformation,
               QStringLiteral("Acceso Directo"));
}

void frmAcceso::AbrirWeb() {
  const QString direccion = ui_->Label8->text();
  if (direccion.isEmpty()) return;
  const auto url = UrlWeb(direccion);
  if (!url) {
    plat::MsgBox(QStringLiteral("La dirección \"%1\" no es una dirección web (http o https).").arg(direccion),
                 plat::vbCritical, TituloPrograma());
    return;
  }
  const auto& abrir = AbrirDireccion();
  if (!abrir) return;
  const plat::VbError e = abrir(url->toString(QUrl::FullyEncoded));
  if (e.isError()) plat::MsgBox(e.description, plat::vbCritical, TituloPrograma());
}

bool frmAcceso::EjecutarCmdRegDB(const QString& Archivo, QString& ErrDevuelto) {
  QStringList partes = QProcess::splitCommand(Archivo);
  if (partes.isEmpty()) {
    ErrDevuelto = QStringLiteral("Error al ejecutar el comando");
    return false;
  }
  QProcess proceso;
  const QString programa = partes.takeFirst();
  proceso.start(programa, partes);
  if (!proceso.waitForStarted()) {
    ErrDevuelto = QStringLiteral("Error al ejecutar el comando");
    return false;
  }
  // Waits while the window events keep flowing.
  QEventLoop espera;
  connect(&proceso, &QProcess::finished, &espera, &QEventLoop::quit);
  if (proceso.state() != QProcess::NotRunning) espera.exec();
  return true;
}

// ------------------------------------------------------------ callers

RespuestaAcceso MostrarDialogoAcceso(const DatosAcceso& datos) {
  RespuestaAcceso r;
  if (frmAcceso::EnUso()) return r;
  frmAcceso f;
  f.TxtDbName()->setText(datos.dbName);
  f.TxtServidor()->setText(datos.servidor);
  f.TxtUserId()->setText(datos.userId);
  f.TxtUserPassword()->setText(datos.password);
  f.CboPlataformaDB()->setCurrentIndex(0);
  f.Mostrar();
  r.aceptar = f.Aceptar;
  if (r.aceptar) {
    r.dbName = f.TxtDbName()->text();
    r.servidor = f.TxtServidor()->text();
    r.plataforma = f.CboPlataformaDB()->currentIndex();
  }
  return r;
}

void InstalarDialogoAcceso() { gDialogoAcceso() = MostrarDialogoAcceso; }

}  // namespace data
