#pragma once
// One door for every message box, input box, question and modal dialog.
//
// Three behaviours stand behind it:
//  - interactive: real Qt dialogs;
//  - scripted: tests queue the answers and read back what was asked;
//  - unattended: a run without a display (a scheduled backup) never waits
//    for a person; each prompt goes to the error log and gets its safe
//    default (Abort, No, Cancel), so the next day's run is never blocked.
//
// Styles and answers use the message-box numbers the suite's code is written
// against, so "4 retries, 5 skips, anything else leaves" reads as it does in
// the callers.

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;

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

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual int messageBox(const QString& text, int style, const QString& title) = 0;
  // Cancelled gives no value.
  virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                          const QString& defaultText) = 0;
  // Runs a modal window of the program's own (a connection dialog, an error
  // dialog). Returns the dialog's result code; unattended it is not shown and
  // safeDefault comes back.
  virtual int runDialog(QDialog& dialog, int safeDefault) = 0;
};

// Real Qt dialogs with the Spanish captions of the suite's message boxes.
class QtPrompter : public Prompter {
 public:
  int messageBox(const QString& text, int style, const QString& title) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) override;
  int runDialog(QDialog& dialog, int safeDefault) override;
};

// Logs every prompt to a file and answers with the safe default.
class UnattendedPrompter : public Prompter {
 public:
  // logPath empty: the error log QXERR.LOG of the per-user temporary folder.
  explicit UnattendedPrompter(QString logPath = {});
  int messageBox(const QString& text, int style, const QString& title) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) override;
  int runDialog(QDialog& dialog, int safeDefault) override;
  QString logPath() const;

 private:
  // One line of the error log: the routine part names the window or box.
  void log(const QString& rutina, const QString& what, int answer);
  QString logPath_;
};

// Tests queue answers in order; each prompt takes the next one. A prompt with
// no queued answer gets the safe default and is marked unexpected.
class ScriptedPrompter : public Prompter {
 public:
  using DialogScript = std::function<int(QDialog&)>;

  void queueAnswer(int answer) { answers_.push_back(answer); }
  void queueInput(std::optional<QString> text) { inputs_.push_back(std::move(text)); }
  // Acts on the dialog while it is open (fill fields, click buttons) and
  // returns its result code. The dialog is shown (offscreen) but not exec'd.
  void queueDialog(DialogScript script) { dialogs_.push_back(std::move(script)); }

  int messageBox(const QString& text, int style, const QString& title) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) override;
  int runDialog(QDialog& dialog, int safeDefault) override;

  const std::vector<PromptRecord>& asked() const { return asked_; }
  int unexpected() const { return unexpected_; }
  bool allAnswersUsed() const { return answers_.empty() && inputs_.empty() && dialogs_.empty(); }
  void clear();

 private:
  std::deque<int> answers_;
  std::deque<std::optional<QString>> inputs_;
  std::deque<DialogScript> dialogs_;
  std::vector<PromptRecord> asked_;
  int unexpected_ = 0;
};

// The prompter in force. Until one is set: interactive when a real display
// is in use, unattended otherwise (offscreen or minimal platform, or no
// QApplication at all).
Prompter& prompter();
// Installs a prompter and returns the previous one.
std::unique_ptr<Prompter> setPrompter(std::unique_ptr<Prompter> p);

// Installs a scripted prompter for the lifetime of the object (tests).
class ScopedScriptedPrompter {
 public:
  ScopedScriptedPrompter();
  ~ScopedScriptedPrompter();
  ScopedScriptedPrompter(const ScopedScriptedPrompter&) = delete;
  ScopedScriptedPrompter& operator=(const ScopedScriptedPrompter&) = delete;
  ScriptedPrompter* operator->() { return p_; }
  ScriptedPrompter& get() { return *p_; }

 private:
  ScriptedPrompter* p_;
  std::unique_ptr<Prompter> previous_;
};

// VB-shaped conveniences over prompter().
int MsgBox(const QString& text, int style = vbOKOnly, const QString& title = QString());
// Cancel gives an empty text, as the suite's callers expect.
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultText = QString());

}  // namespace plat
