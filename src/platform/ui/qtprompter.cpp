#include "platform/ui/qtprompter.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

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

QString applicationTitle(const QString& title) {
  if (!title.isEmpty()) return title;
  return QCoreApplication::applicationName();
}

// The window a box asked for without a parent belongs to: the operator's
// active (or modal) window, else the last one shown. The box stands centred
// over it, as the suite's boxes stand over their form.
QWidget* ventanaDelOperador() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  QWidget* ultima = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType tipo = w->windowType();
    if (w->isVisible() && (tipo == Qt::Window || tipo == Qt::Dialog)) ultima = w;
  }
  return ultima;
}

}  // namespace

int QtPrompter::messageBox(const QString& text, int style, const QString& title) {
  QMessageBox box(ventanaDelOperador());
  box.setIcon(iconFor(style));
  box.setWindowTitle(applicationTitle(title));
  box.setText(text);
  const auto specs = buttonsFor(style);
  std::vector<QPushButton*> buttons;
  for (const auto& s : specs) buttons.push_back(box.addButton(QString::fromUtf8(s.caption), QMessageBox::ActionRole));
  const int def = (style & 0x300) >> 8;
  if (def < static_cast<int>(buttons.size())) box.setDefaultButton(buttons[static_cast<size_t>(def)]);
  // Esc answers Cancel where there is one, else the only button.
  for (size_t i = 0; i < specs.size(); ++i)
    if (specs[i].answer == vbCancel || specs.size() == 1) box.setEscapeButton(buttons[i]);
  box.exec();
  for (size_t i = 0; i < specs.size(); ++i)
    if (box.clickedButton() == buttons[i]) return specs[i].answer;
  return safeDefaultAnswer(style);
}

std::optional<QString> QtPrompter::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  QInputDialog dlg(ventanaDelOperador());
  dlg.setWindowTitle(applicationTitle(title));
  dlg.setLabelText(prompt);
  dlg.setTextValue(defaultText);
  dlg.setOkButtonText(QStringLiteral("Aceptar"));
  dlg.setCancelButtonText(QStringLiteral("Cancelar"));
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
