#pragma once
// One door for every message box, input box, question and modal dialog.
//
// Three behaviours stand behind it:
//  - interactive: real Qt dialogs (plat::QtPrompter in platform/ui, which the
//    program installs when it runs on a real display);
//  - scripted: tests queue the answers and read back what was asked
//    (tests/support/scripted_prompter.h);
//  - unattended, the default: a run without a display (a scheduled backup)
//    never waits for a person; each prompt goes to the error log and gets
//    its safe default (Abort, No, Cancel), so the next day's run is never
//    blocked.
// The prompter in force is a service (platform/servicio.h): whoever replaces
// it holds a ScopedPrompter for as long as the replacement lasts.
//
// Styles and answers use the message-box numbers the suite's code is written
// against, so "4 retries, 5 skips, anything else leaves" reads as it does in
// the callers.

#include <QString>
#include <QStringList>

#include "platform/servicio.h"

#include <optional>

class QObject;

namespace plat {

// Buttons (low nibble of the style).
inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbAbortRetryIgnore = 2;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
// Icons.
inline constexpr int vbCritical = 16;
inline constexpr int vbQuestion = 32;
inline constexpr int vbExclamation = 48;
inline constexpr int vbInformation = 64;
// Default button.
inline constexpr int vbDefaultButton1 = 0;
inline constexpr int vbDefaultButton2 = 256;
inline constexpr int vbDefaultButton3 = 512;
// Answers.
inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbAbort = 3;
inline constexpr int vbRetry = 4;
inline constexpr int vbIgnore = 5;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

// The answer a run without a person gets: Abort, No or Cancel where the box
// offers one, otherwise OK.
int safeDefaultAnswer(int style);

// What was asked; kept by the scripted prompter and written by the
// unattended one.
struct PromptRecord {
  enum Kind { Message, Input, Dialog } kind = Message;
  QString text;
  QString title;
  int style = 0;
  QString dialogName;  // objectName of a custom dialog
  int answer = 0;
};

// What a prompt looks like in a log: the title, the text on one line (line
// ends become blanks) and the answer given.
QString promptLogLine(const QString& title, const QString& text, const QString& answer);

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual int messageBox(const QString& text, int style, const QString& title) = 0;
  // Cancelled gives no value.
  virtual std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
  // Runs a modal window of the program's own (a connection dialog, an error
  // dialog, the operator message window), given as the QDialog it is.
  // Returns the dialog's result code; unattended it is not shown and
  // safeDefault comes back. `text` is what the window says, when it carries
  // a message: an unattended run logs it with the window's name and title.
  virtual int runDialog(QObject& dialog, int safeDefault, const QString& text) = 0;
  // The open-file dialog: the chosen file, or nothing when cancelled. Only a
  // person at a real display chooses; the others answer with nothing.
  virtual std::optional<QString> openFileName(const QString& title, const QString& nameFilter, const QString& startName) {
    return std::nullopt;
  }
  // A person answers at a real display (real dialogs are shown).
  virtual bool interactive() const { return false; }
  // Nobody answers: every prompt gets its safe default at once.
  virtual bool unattended() const { return false; }
};

// Logs every prompt to a file and answers with the safe default.
class UnattendedPrompter : public Prompter {
 public:
  // logPath empty: the error log QXERR.LOG of the per-user temporary folder.
  explicit UnattendedPrompter(QString logPath = {});
  int messageBox(const QString& text, int style, const QString& title) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  int runDialog(QObject& dialog, int safeDefault, const QString& text) override;
  bool unattended() const override { return true; }
  QString logPath() const;

 private:
  // One line of the error log: the routine part names the window or box.
  void log(const QString& rutina, const QString& what, int answer);
  QString logPath_;
};

// The prompter in force: the unattended one unless a ScopedPrompter has
// installed another.
Prompter& prompter();
using ScopedPrompter = ScopedService<Prompter>;

// VB-shaped conveniences over prompter().
int MsgBox(const QString& text, int style = vbOKOnly, const QString& title = QString());
// Cancel gives an empty text, as the suite's callers expect.
QString InputBox(const QString& prompt, const QString& title = QString(), const QString& defaultText = QString());

}  // namespace plat
