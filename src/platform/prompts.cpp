/*
 * Supplies the default prompter, which shows nothing: a message, input box or dialog gets a safe
 * answer at once and leaves one line in the error log. MsgBox and InputBox go through prompter(),
 * which asks the service for the prompter in force on each call, so a replacement needs no change
 * in the callers. When no log path can be found the line is dropped and the answer is still given.
 */
#include "platform/prompts.h"

#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/errorlog.h"
#include "platform/folders.h"
#include "platform/lineaqxerr.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QVariant>

namespace plat {

// Only the button bits count, so icon and default button are masked off: vbYesNo + vbQuestion +
// vbDefaultButton2 is 292, and 292 & 0x0F is 4, which gives vbNo.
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

// ---------------------------------------------------------------- unattended

UnattendedPrompter::UnattendedPrompter(QString logPath) : logPath_(std::move(logPath)) {}

QString UnattendedPrompter::logPath() const {
  if (!logPath_.isEmpty()) return logPath_;
  const QString t = tempFolder();
  return t.isEmpty() ? QString() : t + QStringLiteral("/QXERR.LOG");
}

namespace {

// Each line-end character becomes its own blank, so a "\r\n" leaves two.
QString oneLine(QString text) {
  return text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

}  // namespace

QString promptLogLine(const QString& title, const QString& text, const QString& answer) {
  return QStringLiteral("%1: %2 -> %3").arg(title, oneLine(text), answer);
}

void UnattendedPrompter::log(const QString& rutina, const QString& what, int answer) {
  const QString path = logPath();
  if (path.isEmpty()) return;
  // The log's one format; the routine part says the answer was nobody's.
  appendErrorLog(path, toCp1252(lineaQxErr(now(), parteRutinaQxErr(QStringLiteral("desatendido: ") + rutina), oneLine(what),
                                           palabraRespuestaQxErr(answer))));
}

int UnattendedPrompter::messageBox(const QString& text, int style, const QString& title) {
  const int answer = safeDefaultAnswer(style);
  log(title, text, answer);
  return answer;
}

// The default text is ignored: nobody confirmed it, so the box counts as cancelled.
std::optional<QString> UnattendedPrompter::inputBox(const QString& prompt, const QString& title, const QString&) {
  log(title, prompt, vbCancel);
  return std::nullopt;
}

int UnattendedPrompter::runDialog(QObject& dialog, int safeDefault, const QString& text) {
  // A window that carries a message is logged with its text, so the log of a
  // scheduled run says what the operator would have read.
  const QString title = dialog.property("windowTitle").toString();
  // safeDefault is the dialog's own result code, so it is written into the text as a number; the
  // answer passed to log() is vbCancel whatever that code is.
  if (text.isEmpty()) {
    log(dialog.objectName(), QStringLiteral("ventana %1 -> %2").arg(title, QString::number(safeDefault)), vbCancel);
  } else {
    log(dialog.objectName(), QStringLiteral("ventana %1: %2 -> %3").arg(title, text, QString::number(safeDefault)),
        vbCancel);
  }
  return safeDefault;
}

// ---------------------------------------------------------------- current

template <>
Prompter& DefaultService<Prompter>::get() {
  static UnattendedPrompter p;
  return p;
}

Prompter& prompter() { return Service<Prompter>::get(); }

int MsgBox(const QString& text, int style, const QString& title) { return prompter().messageBox(text, style, title); }

// The caller can't tell Cancel from an empty entry here; prompter().inputBox() keeps the two
// apart.
QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  return prompter().inputBox(prompt, title, defaultText).value_or(QString());
}

}  // namespace plat
