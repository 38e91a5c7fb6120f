/*
 * Fills the system summary dialog from the main connection and the session, drives its activity
 * list, and shows the progress of a data sending row by row. The activity side hangs on one flag
 * for the whole program: AjustaPantalla sets it from the check box, Aviso shows and logs nothing
 * while it is off, and done clears it. The sending panel works in rounds: a call with index 0
 * hides all the rows, and later calls bring theirs back.
 */
#include "console/ui/frminfo.h"
#include "platform/clock.h"

#include "ui_frminfo2.h"
#include "ui_frmmvventas.h"
#include "ui_frmsplashdatos.h"

#include "data/db_dll.h"
#include "platform/marvik.h"
#include "platform/regional.h"
#include "platform/vb.h"
#include "session/ui/barraestado.h"
#include "session/estado.h"
#include "session/ui/estilo.h"
#include "session/ui/notificacion.h"

#include <QLayout>
#include <QTime>
#include <QTimer>

namespace console {

bool& MostrarActividad() {
  static bool activa = false;
  return activa;
}

FrmInfo2::FrmInfo2(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::FrmInfo2>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  const data::DB_Dll& db = data::DBPrincipal();
  DatosSistema d;
  const session::VersionPrograma v = session::VersionDelPrograma();
  d.versionMayor = v.mayor;
  d.versionMenor = v.menor;
  d.servidor = db.gServidor;
  d.base = db.gDBName;
  d.tamano = TamanioBaseActual();
  DatosServidorActual(d.versionSql, d.edicion);
  d.pc = plat::gLibSistema().NombrePC();
  d.usuario = data::gSesion().gUsuarioSistema;
  ui_->LblMensaje->setText(QString(TextoInformacion(d)).remove(QLatin1Char('\r')));
  // AjustaPantalla goes first: it copies the box into the flag tested on the next line, so the
  // opening message appears when the box is turned on and not when it is turned off.
  connect(ui_->ChkActividad, &QCheckBox::clicked, this, [this] {
    AjustaPantalla();
    if (MostrarActividad()) Aviso(QStringLiteral("*** MOSTRAR ACTIVIDAD = Verdadero"), false);
  });
  connect(ui_->CmdAceptar, &QPushButton::clicked, this, &QDialog::accept);
  AjustaPantalla();
  session::AplicarEstiloFormulario(*this, true, -1);
  // The status line's colour comes from a style sheet, which leaves its
  // frame out of the height it asks for.
  ui_->LblInfo->setMinimumHeight(ui_->LblInfo->fontMetrics().height() + 2 * ui_->LblInfo->frameWidth() + 4);
  // Once more in the themed font, which may need more than the design's height.
  AjustaPantalla();
}

FrmInfo2::~FrmInfo2() = default;

void FrmInfo2::AjustaPantalla() {
  const bool ver = ui_->ChkActividad->isChecked();
  ui_->LstActividad->setVisible(ver);
  // The design's heights, or more where the themed font needs it.
  setMinimumHeight(0);
  // An earlier setFixedHeight pinned both limits; they are lifted so that the layout works out its
  // minimum afresh for the list just shown or hidden.
  setMaximumHeight(QWIDGETSIZE_MAX);
  if (layout()) layout()->activate();
  setFixedHeight(std::max(plat::vb::twipsToPixels(ver ? 6240 : 2385), minimumSizeHint().height()));
  MostrarActividad() = ver;
}

// The spinner step moves on at every call, even with the display off, and runs from 0 to 6: after
// 6, (6 + 1) % 7 gives 0 again.
void FrmInfo2::Aviso(const QString& mensaje, bool Secundario) {
  const PasoSpinner p = Spinner(paso_);
  paso_ = (paso_ + 1) % 7;
  if (!MostrarActividad()) return;
  ui_->LblInfo->setStyleSheet(QStringLiteral("background-color: %1;").arg(p.color.name()));
  const QString linea = LineaActividad(plat::regional::longTime(plat::now().time()), mensaje);
  // A secondary message only replaces the status text; a main one joins the list and leaves the
  // spinner alone in the status line.
  if (Secundario) {
    ui_->LblInfo->setText(p.prefijo + QLatin1Char(' ') + mensaje);
  } else {
    ui_->LblInfo->setText(p.prefijo);
    ui_->LstActividad->addItem(linea);
  }
  RegistrarActividad(linea);
}

void FrmInfo2::done(int r) {
  MostrarActividad() = false;
  QDialog::done(r);
}

FrmSplashDatos::FrmSplashDatos(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::FrmSplashDatos>()), timer_(new QTimer(this)) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint);
  timer_->setObjectName(QStringLiteral("Timer1"));
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] {
    timer_->stop();
    session::MostrarNotificacion(this, 1, 200, 5, 3000, 2910);
  });
}

FrmSplashDatos::~FrmSplashDatos() = default;

// The form must hold a LblDato_ and an ImgDato_ label for each index from 0 to 13, since what the
// lookups find is used directly. An index outside that range changes nothing, not even the title.
QVariant FrmSplashDatos::ActualizarInfo(int Index, const QString& dato, const QString& Titulo, const QString& Estado) {
  if (Index < 0 || Index > 13) return {};
  if (!Titulo.isEmpty()) ui_->LblTitulo->setText(Titulo);
  if (Index == 0) {
    for (int i = 0; i < 14; ++i) {
      findChild<QLabel*>(QStringLiteral("LblDato_%1").arg(i))->hide();
      findChild<QLabel*>(QStringLiteral("ImgDato_%1").arg(i))->hide();
    }
  }
  auto* etiqueta = findChild<QLabel*>(QStringLiteral("LblDato_%1").arg(Index));
  etiqueta->setVisible(true);
  etiqueta->setText(plat::vb::trim(dato));
  // Painted at once, so the row shows even if the caller goes on without returning to the event
  // loop.
  etiqueta->repaint();
  auto* imagen = findChild<QLabel*>(QStringLiteral("ImgDato_%1").arg(Index));
  // The state pictures: 1 pending, 2 sent, 3 failed; any other number
  // leaves the picture as it was.
  const int estado = int(plat::gLibFunciones().ValorEntero(Estado));
  static const char* const colores[] = {"", "#c0c0c0", "#40a040", "#c03030"};
  if (estado >= 1 && estado <= 3)
    imagen->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 8px;").arg(QLatin1String(colores[estado])));
  imagen->setVisible(true);
  // Starting a running timer restarts it, so the notification comes 60 seconds after the last
  // update, not the first.
  timer_->start(60000);
  return {};
}

FrmMvVentas::FrmMvVentas(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::FrmMvVentas>()) { ui_->setupUi(this); }

FrmMvVentas::~FrmMvVentas() = default;

}  // namespace console
