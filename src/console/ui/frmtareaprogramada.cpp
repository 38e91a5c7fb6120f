/*
 * Prepares a daily backup task and hands it to the scheduler logic. The constructor loads the
 * proposed task from the settings and learns from it which of two ways applies, the program's own
 * automatic tasks or a Windows scheduled task; aceptar takes the same way later. The boxes hold
 * the values that are registered, so the check boxes work by rewriting their text. The folder
 * lives in a static that the constructor fills and the later calls read.
 */
#include "platform/programa.h"
#include "console/ui/frmtareaprogramada.h"

#include "ui_frmtareaprogramada.h"

#include "console/textos.h"
#include "data/db_dll.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/vb.h"
#include "session/estado.h"
#include "session/ui/estilo.h"
#include "session/finprograma.h"
#include "session/ui/frmmsgbox.h"

#include <QKeyEvent>

namespace console {

QString& FrmTareaProgramada::CarpBck() {
  static QString carpeta;
  return carpeta;
}

QString& FrmTareaProgramada::NombreEjecutable() {
  static QString nombre;
  return nombre;
}

FrmTareaProgramada::FrmTareaProgramada(QWidget* parent, AplicarHora aplicar)
    : QDialog(parent), ui_(std::make_unique<Ui::FrmTareaProgramada>()), aplicar_(std::move(aplicar)) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  ui_->chkBckMas->setCheckState(Qt::PartiallyChecked);
  // An executable name set beforehand wins over the running program's own, so it must be set
  // before the window is built.
  const QString nombre = NombreEjecutable().isEmpty() ? plat::NombrePrograma() : NombreEjecutable();
  const CargaTarea c = CargarTarea(nombre, LeerAjustes());
  automatica_ = c.automatica;
  CarpBck() = c.carpBck;
  if (c.automatica) {
    setWindowTitle(QStringLiteral("PROGRAMAR BACKUP EN ORDOVAN"));
    ui_->Label3_0->setText(QStringLiteral("Al pulsar Aceptar, el backup quedara programado en Ordovan."));
    ui_->Label3_4->setText(QStringLiteral("La programacion se administra desde Tareas automaticas."));
    ui_->CmdTareas->hide();
  }
  ui_->TxtFields_0->setText(c.nombre);
  ui_->TxtFields_1->setText(c.parametros);
  ui_->TxtFields_2->setText(c.proceso);
  // An hour that the form already carries is kept; only a blank box gets one minute past midnight.
  if (ui_->TxtFields_3->text().trimmed().isEmpty()) ui_->TxtFields_3->setText(QStringLiteral("00:01"));
  // A long task, parameter string or program path is read from its start.
  for (QLineEdit* caja : {ui_->TxtFields_0, ui_->TxtFields_1, ui_->TxtFields_2}) caja->setCursorPosition(0);
  session::AplicarEstiloFormulario(*this, true, -1);
  for (int i = 0; i <= 3; ++i) TxtFields(i)->installEventFilter(this);
  connect(ui_->CmdAceptar, &QPushButton::clicked, this, &FrmTareaProgramada::aceptar);
  connect(ui_->CmdCancelar, &QPushButton::clicked, this, &QDialog::hide);
  connect(ui_->CmdCancelar, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(ui_->CmdTareas, &QPushButton::clicked, this,
          [] { plat::gLibSistema().EjecutarShell(0, QString(), QStringLiteral("Taskschd.msc"), QString(), QString(), 6); });
  connect(ui_->ChkCompleto, &QCheckBox::clicked, this, &FrmTareaProgramada::completo);
  // Starting half checked makes the box three-state, and isChecked is also true for the half
  // state: only the empty box gives the plain name. With a database VENTAS the other two give
  // KestBCK_VENTAS.
  connect(ui_->chkBckMas, &QCheckBox::clicked, this, [this] {
    ui_->TxtFields_0->setText(ui_->chkBckMas->isChecked() ? QStringLiteral("KestBCK_") + data::DBPrincipal().gDBName
                                                          : QStringLiteral("KestBCK"));
  });
}

FrmTareaProgramada::~FrmTareaProgramada() = default;

// Found by object name, so an index without a box gives null.
QLineEdit* FrmTareaProgramada::TxtFields(int indice) const {
  return findChild<QLineEdit*>(QStringLiteral("TxtFields_%1").arg(indice));
}

void FrmTareaProgramada::completo(bool marcado) {
  ui_->TxtFields_1->setText(
      CambiarParametroAdicional(ui_->TxtFields_1->text(), marcado ? QStringLiteral("|COMPLETO") : QStringLiteral("1")));
  ui_->TxtFields_1->setCursorPosition(0);
}

// A wrong hour stops here, before anything is registered. Both ways receive aplicar_ and leave
// their outcome in resultado_ for UltimoResultado; the automatic one shows no message from here.
void FrmTareaProgramada::aceptar() {
  const QString hora = ui_->TxtFields_3->text();
  if (!LeerHora(hora)) {
    plat::MsgBox(QStringLiteral("Corrija o ingrese una hora valida"), plat::vbInformation, QStringLiteral("Atencion"));
    return;
  }
  if (automatica_) {
    resultado_ = ProgramarTareaAutomatica(ui_->TxtFields_2->text(), hora, ui_->ChkCompleto->isChecked(),
                                          ui_->TxtFields_0->text(), aplicar_);
    return;
  }
  resultado_ = CrearTareaWindows(CarpBck(), ui_->TxtFields_0->text(), ui_->TxtFields_2->text(), ui_->TxtFields_1->text(),
                                 hora, aplicar_);
  if (resultado_.registrada) session::MensajeTemporal(resultado_.mensaje, 0, QStringLiteral("ATENCION"), 0);
  else plat::MsgBox(resultado_.mensaje, plat::vbOKOnly, QStringLiteral("ATENCION"));
}

bool FrmTareaProgramada::eventFilter(QObject* objeto, QEvent* evento) {
  auto* caja = qobject_cast<QLineEdit*>(objeto);
  if (!caja) return QDialog::eventFilter(objeto, evento);
  const data::SessionState& g = data::gSesion();
  auto colores = [caja](const QColor& fondo, const QColor& letra) {
    QPalette p = caja->palette();
    p.setColor(QPalette::Base, fondo);
    p.setColor(QPalette::Text, letra);
    caja->setPalette(p);
  };
  if (evento->type() == QEvent::FocusIn) {
    colores(plat::vb::toQColor(plat::vb::Color(g.gCFondo)), plat::vb::toQColor(plat::vb::Color(g.gCLetra)));
  } else if (evento->type() == QEvent::FocusOut) {
    colores(Qt::white, Qt::black);
  } else if (evento->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(evento);
    // Enter and Tab advance; with Ctrl or Alt they are another key.
    if (plat::gLibControles().EsTeclaAvance(k->key()) && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // Swallowed below, so that Enter does not also press the dialog's default button.
      plat::gLibControles().Avanzar(k->key());
      return true;
    }
    // Codes under 32, such as Backspace (8), and keys without text skip the filter.
    if (!k->text().isEmpty() && k->text().at(0).unicode() >= 32) {
      int codigo = k->text().at(0).unicode();
      // The filter answers through the code: 0 drops the key, the same value lets it through, and
      // another value is typed in its place. If 46 came back as 58, a colon would be inserted and
      // the full stop dropped.
      plat::gLibControles().FiltrarTecla(caja, codigo);
      if (codigo == 0) return true;
      if (codigo != k->text().at(0).unicode()) {
        caja->insert(QString(QChar(codigo)));
        return true;
      }
    }
  }
  return QDialog::eventFilter(objeto, evento);
}

void FrmTareaProgramada::CrearTareaVerificador() {
  // Without console:: the name would resolve to this method, which takes no arguments. A failure
  // that brings no message passes in silence.
  const ResultadoTarea r = console::CrearTareaVerificador(CarpBck(), ui_->TxtFields_3->text());
  if (!r.registrada && !r.mensaje.isEmpty()) plat::MsgBox(r.mensaje, plat::vbOKOnly, QString());
}

}  // namespace console
