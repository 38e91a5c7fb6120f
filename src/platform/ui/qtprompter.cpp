#include "platform/ui/qtprompter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace plat {

namespace {

struct ButtonSpec {
  int answer;
  const char* caption;
};

// The buttons in the order the suite's boxes show them, left to right. They
// all take one role, since the button box orders roles by the desktop's own
// convention (which would put Abort last, or No before Yes).
std::vector<ButtonSpec> buttonsFor(int style) {
  switch (style & 0x0F) {
    case vbOKCancel: return {{vbOK, "Aceptar"}, {vbCancel, "Cancelar"}};
    case vbAbortRetryIgnore: return {{vbAbort, "&Anular"}, {vbRetry, "&Reintentar"}, {vbIgnore, "&Omitir"}};
    case vbYesNoCancel: return {{vbYes, "&Sí"}, {vbNo, "&No"}, {vbCancel, "Cancelar"}};
    case vbYesNo: return {{vbYes, "&Sí"}, {vbNo, "&No"}};
    case vbRetryCancel: return {{vbRetry, "&Reintentar"}, {vbCancel, "Cancelar"}};
    default: return {{vbOK, "Aceptar"}};
  }
}

QMessageBox::Icon iconFor(int style) {
  switch (style & 0x70) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

QStyle::StandardPixmap pixmapDe(QMessageBox::Icon icono) {
  switch (icono) {
    case QMessageBox::Critical: return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Question: return QStyle::SP_MessageBoxQuestion;
    case QMessageBox::Warning: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
  }
}

QString applicationTitle(const QString& title) {
  if (!title.isEmpty()) return title;
  return QCoreApplication::applicationName();
}

// The window a box asked for without a parent belongs to: the operator's
// active (or modal) window, else the last one shown, a tool window (the
// connection banner at start-up) included. The box stands centred over it,
// as the suite's boxes stand over their form.
QWidget* ventanaDelOperador() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  QWidget* ultima = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType tipo = w->windowType();
    if (w->isVisible() && (tipo == Qt::Window || tipo == Qt::Dialog || tipo == Qt::Tool)) ultima = w;
  }
  return ultima;
}

// The screen's area for windows: the one the owner stands on, else the
// primary screen.
QRect areaDisponible(const QWidget* duenio) {
  const QScreen* pantalla = duenio ? duenio->screen() : nullptr;
  if (!pantalla) pantalla = QGuiApplication::primaryScreen();
  return pantalla ? pantalla->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Centred over its owner (or the screen), and wholly inside the screen's
// area, its frame included.
void ubicar(QDialog& caja, const QWidget* duenio) {
  const QRect area = areaDisponible(duenio);
  const QRect sobre = duenio ? duenio->frameGeometry() : area;
  const QMargins marco = caja.frameGeometry().isValid() && caja.frameGeometry() != caja.geometry()
                             ? QMargins(caja.geometry().left() - caja.frameGeometry().left(),
                                        caja.geometry().top() - caja.frameGeometry().top(),
                                        caja.frameGeometry().right() - caja.geometry().right(),
                                        caja.frameGeometry().bottom() - caja.geometry().bottom())
                             : QMargins();
  const QSize total = caja.size().grownBy(marco);
  int x = sobre.center().x() - total.width() / 2;
  int y = sobre.center().y() - total.height() / 2;
  x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - total.width()));
  y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - total.height()));
  caja.move(x + marco.left(), y + marco.top());
}

// The message box: the icon, the text and the buttons in one row. However
// long the text, the box stays inside the screen's area: the text scrolls
// and the buttons stay in reach. Esc answers the escape button, if the box
// has one; closing the window too; otherwise both do nothing, as the
// suite's boxes without Cancel do.
class CajaMensaje final : public QDialog {
 public:
  CajaMensaje(QWidget* duenio, const QString& texto, QMessageBox::Icon icono)
      : QDialog(duenio, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("CajaMensaje"));
    filas_ = new QVBoxLayout(this);
    arriba_ = new QHBoxLayout;
    filas_->addLayout(arriba_, 1);
    if (icono != QMessageBox::NoIcon) {
      imagen_ = new QLabel(this);
      QLabel* imagen = imagen_;
      imagen->setObjectName(QStringLiteral("lblIcono"));
      const int lado = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
      imagen->setPixmap(style()->standardIcon(pixmapDe(icono), nullptr, this).pixmap(lado, lado));
      imagen->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
      arriba_->addWidget(imagen, 0, Qt::AlignTop);
    }
    texto_ = new QLabel(texto);
    texto_->setObjectName(QStringLiteral("lblMensaje"));
    texto_->setWordWrap(true);
    texto_->setTextFormat(Qt::PlainText);
    texto_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texto_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    desplazable_ = new QScrollArea(this);
    desplazable_->setObjectName(QStringLiteral("areaMensaje"));
    desplazable_->setFrameShape(QFrame::NoFrame);
    desplazable_->setWidgetResizable(true);
    desplazable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    desplazable_->setBackgroundRole(QPalette::Window);
    desplazable_->setWidget(texto_);
    texto_->setAutoFillBackground(false);
    desplazable_->viewport()->setAutoFillBackground(false);
    arriba_->addWidget(desplazable_, 1);
    botones_ = new QHBoxLayout;
    botones_->addStretch(1);
    filas_->addLayout(botones_);
  }

  QPushButton* agregarBoton(const QString& titulo) {
    auto* b = new QPushButton(titulo, this);
    b->setObjectName(QStringLiteral("cmdRespuesta%1").arg(botones_->count()));
    b->setAutoDefault(true);
    botones_->insertWidget(botones_->count(), b);
    connect(b, &QPushButton::clicked, this, [this, b] {
      pulsado_ = b;
      accept();
    });
    return b;
  }
  void cerrarCon(QPushButton* b) { escape_ = b; }
  QPushButton* pulsado() const { return pulsado_; }

  // Sized to the text, up to the screen's area; then placed.
  void dimensionar(QWidget* duenio) {
    botones_->addStretch(1);
    const QRect area = areaDisponible(duenio);
    // Room left for the window's frame and title, which the box cannot see
    // before it is shown.
    const int anchoMaximo = std::max(200, area.width() - 16);
    const int altoMaximo = std::max(120, area.height() - 48);
    const QFontMetrics fm(texto_->font());
    // What surrounds the text: the margins, the icon beside it, the row of
    // buttons below it.
    const QMargins m = filas_->contentsMargins();
    const int anchoIcono = imagen_ ? imagen_->sizeHint().width() + arriba_->spacing() : 0;
    const int marcoTexto = m.left() + m.right() + anchoIcono + 2 * desplazable_->frameWidth();
    const int marcoAlto = m.top() + m.bottom() + filas_->spacing() + botones_->sizeHint().height() +
                          2 * desplazable_->frameWidth();
    const int altoIcono = imagen_ ? imagen_->sizeHint().height() : 0;
    // The text wraps at about half the screen, as a message box's does; a
    // longer one only uses more width once the height is used up.
    const int anchoTexto = fm.size(0, texto_->text()).width() + 2;
    int ancho = std::min(anchoTexto, std::max(fm.averageCharWidth() * 60, area.width() / 2 - marcoTexto));
    ancho = std::max(ancho, fm.averageCharWidth() * 20);
    auto altoPara = [&](int w) { return marcoAlto + std::max(altoIcono, texto_->heightForWidth(w)); };
    while (altoPara(ancho) > altoMaximo && ancho + marcoTexto < anchoMaximo && ancho < anchoTexto)
      ancho = std::min(anchoMaximo - marcoTexto, ancho + 32);
    const int alto = altoPara(ancho);
    const int barra = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    QSize tamano(ancho + marcoTexto + (alto > altoMaximo ? barra : 0), alto);
    tamano = tamano.expandedTo(QSize(botones_->sizeHint().width() + m.left() + m.right(), 0));
    layout()->activate();
    tamano = tamano.expandedTo(layout()->totalMinimumSize());
    tamano = tamano.boundedTo(QSize(anchoMaximo, altoMaximo));
    resize(tamano);
    ubicar(*this, duenio);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
      if (escape_) escape_->click();
      e->accept();
      return;
    }
    QDialog::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    if (pulsado_ || !escape_) {
      // Closed by an answer, or a box that only its buttons answer.
      if (pulsado_) e->accept();
      else e->ignore();
      return;
    }
    pulsado_ = escape_;
    e->accept();
    QDialog::closeEvent(e);
  }

 private:
  QVBoxLayout* filas_ = nullptr;
  QHBoxLayout* arriba_ = nullptr;
  QLabel* imagen_ = nullptr;
  QLabel* texto_ = nullptr;
  QScrollArea* desplazable_ = nullptr;
  QHBoxLayout* botones_ = nullptr;
  QPushButton* escape_ = nullptr;
  QPushButton* pulsado_ = nullptr;
};

}  // namespace

int QtPrompter::messageBox(const QString& text, int style, const QString& title) {
  QWidget* duenio = ventanaDelOperador();
  CajaMensaje box(duenio, text, iconFor(style));
  box.setWindowTitle(applicationTitle(title));
  const auto specs = buttonsFor(style);
  std::vector<QPushButton*> buttons;
  for (const auto& s : specs) buttons.push_back(box.agregarBoton(QString::fromUtf8(s.caption)));
  // Esc answers Cancel where there is one, else the only button.
  for (size_t i = 0; i < specs.size(); ++i)
    if (specs[i].answer == vbCancel || specs.size() == 1) box.cerrarCon(buttons[i]);
  Service<AspectoCajas>::get().Aplicar(box);
  const int def = (style & 0x300) >> 8;
  QPushButton* porDefecto = buttons[def < static_cast<int>(buttons.size()) ? static_cast<size_t>(def) : 0];
  porDefecto->setDefault(true);
  porDefecto->setFocus();
  box.dimensionar(duenio);
  box.exec();
  for (size_t i = 0; i < specs.size(); ++i)
    if (box.pulsado() == buttons[i]) return specs[i].answer;
  return safeDefaultAnswer(style);
}

std::optional<QString> QtPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  QWidget* duenio = ventanaDelOperador();
  QInputDialog dlg(duenio);
  dlg.setWindowTitle(applicationTitle(title));
  dlg.setLabelText(prompt);
  dlg.setTextValue(defaultText);
  dlg.setOkButtonText(QStringLiteral("Aceptar"));
  dlg.setCancelButtonText(QStringLiteral("Cancelar"));
  Service<AspectoCajas>::get().Aplicar(dlg);
  dlg.adjustSize();
  ubicar(dlg, duenio);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.textValue();
}

int QtPrompter::runDialog(QObject& dialog, int safeDefault, const QString&) {
  auto* d = qobject_cast<QDialog*>(&dialog);
  return d ? d->exec() : safeDefault;
}

std::optional<QString> QtPrompter::openFileName(const QString& title, const QString& nameFilter, const QString& startName) {
  const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, startName, nameFilter);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

bool hasRealDisplay() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

ScopedInteractivePrompter::ScopedInteractivePrompter() {
  if (hasRealDisplay()) guard_.emplace(qt_);
}

}  // namespace plat

template <>
plat::AspectoCajas& plat::DefaultService<plat::AspectoCajas>::get() {
  // Until the program installs its look, Qt's own.
  struct SinAspecto final : AspectoCajas {
    void Aplicar(QWidget&) override {}
  };
  static SinAspecto s;
  return s;
}
