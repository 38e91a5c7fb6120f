#include "platform/prompts.h"

#include "platform/errorlog.h"

#include "platform/cp1252.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/lineaqxerr.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace plat {

int safeDefaultAnswer(int style) {
  switch (style & 0x0F) {
    case vbOKCancel: return vbCancel;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel: return vbCancel;
    case vbYesNo: return vbNo;
    case vbRetryCancel: return vbCancel;
    default: return vbOK;
  }
}

// ---------------------------------------------------------------- Qt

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

}  // namespace

int QtPrompter::messageBox(const QString& text, int style, const QString& title) {
  QMessageBox box;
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

std::optional<QString> QtPrompter::inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) {
  QInputDialog dlg;
  dlg.setWindowTitle(applicationTitle(title));
  dlg.setLabelText(prompt);
  dlg.setTextValue(defaultText);
  dlg.setOkButtonText(QStringLiteral("Aceptar"));
  dlg.setCancelButtonText(QStringLiteral("Cancelar"));
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.textValue();
}

int QtPrompter::runDialog(QDialog& dialog, int /*safeDefault*/) { return dialog.exec(); }

// ---------------------------------------------------------------- unattended

UnattendedPrompter::UnattendedPrompter(QString logPath) : logPath_(std::move(logPath)) {}

QString UnattendedPrompter::logPath() const {
  if (!logPath_.isEmpty()) return logPath_;
  const QString t = tempFolder();
  return t.isEmpty() ? QString() : t + QStringLiteral("/QXERR.LOG");
}

void UnattendedPrompter::log(const QString& rutina, const QString& what, int answer) {
  const QString path = logPath();
  if (path.isEmpty()) return;
  // The log's one format; the routine part says the answer was nobody's.
  QString flat = what;
  flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  appendErrorLog(path, toCp1252(lineaQxErr(now(), parteRutinaQxErr(QStringLiteral("desatendido: ") + rutina), flat,
                                           palabraRespuestaQxErr(answer))));
}

int UnattendedPrompter::messageBox(const QString& text, int style, const QString& title) {
  const int answer = safeDefaultAnswer(style);
  log(title, text, answer);
  return answer;
}

std::optional<QString> UnattendedPrompter::inputBox(const QString& prompt, const QString& title,
                                                    const QString&) {
  log(title, prompt, vbCancel);
  return std::nullopt;
}

int UnattendedPrompter::runDialog(QDialog& dialog, int safeDefault) {
  log(dialog.objectName(), QStringLiteral("ventana %1 -> %2").arg(dialog.windowTitle(), QString::number(safeDefault)),
      vbCancel);
  return safeDefault;
}

// ---------------------------------------------------------------- scripted

int ScriptedPrompter::messageBox(const QString& text, int style, const QString& title) {
  PromptRecord r{PromptRecord::Message, text, title, style, {}, 0};
  if (answers_.empty()) {
    ++unexpected_;
    r.answer = safeDefaultAnswer(style);
  } else {
    r.answer = answers_.front();
    answers_.pop_front();
  }
  asked_.push_back(r);
  return r.answer;
}

std::optional<QString> ScriptedPrompter::inputBox(const QString& prompt, const QString& title,
                                                  const QString&) {
  PromptRecord r{PromptRecord::Input, prompt, title, 0, {}, 0};
  std::optional<QString> result;
  if (inputs_.empty()) {
    ++unexpected_;
  } else {
    result = inputs_.front();
    inputs_.pop_front();
  }
  r.answer = result ? vbOK : vbCancel;
  asked_.push_back(r);
  return result;
}

int ScriptedPrompter::runDialog(QDialog& dialog, int safeDefault) {
  PromptRecord r{PromptRecord::Dialog, dialog.windowTitle(), dialog.windowTitle(), 0,
                 dialog.objectName(), safeDefault};
  if (dialogs_.empty()) {
    ++unexpected_;
  } else {
    auto script = std::move(dialogs_.front());
    dialogs_.pop_front();
    dialog.show();
    r.answer = script(dialog);
    dialog.hide();
  }
  asked_.push_back(r);
  return r.answer;
}

void ScriptedPrompter::clear() {
  answers_.clear();
  inputs_.clear();
  dialogs_.clear();
  asked_.clear();
  unexpected_ = 0;
}

// ---------------------------------------------------------------- current

namespace {

std::unique_ptr<Prompter>& current() {
  static std::unique_ptr<Prompter> p;
  return p;
}

bool hasRealDisplay() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace

Prompter& prompter() {
  auto& p = current();
  if (!p) {
    if (hasRealDisplay())
      p = std::make_unique<QtPrompter>();
    else
      p = std::make_unique<UnattendedPrompter>();
  }
  return *p;
}

std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p) {
  auto previous = std::move(current());
  current() = std::move(p);
  return previous;
}

ScopedScriptedPrompter::ScopedScriptedPrompter() {
  auto p = std::make_unique<ScriptedPrompter>();
  p_ = p.get();
  previous_ = setPrompter(std::move(p));
}

ScopedScriptedPrompter::~ScopedScriptedPrompter() { setPrompter(std::move(previous_)); }

int MsgBox(const QString& text, int style, const QString& title) {
  return prompter().messageBox(text, style, title);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  return prompter().inputBox(prompt, title, defaultText).value_or(QString());
}

}  // namespace plat
