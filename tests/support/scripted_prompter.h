#pragma once
// Prompts answered by the test: answers are queued in order and each prompt
// takes the next one; what was asked is kept to be read back. A prompt with
// no queued answer gets the safe default and is counted as unexpected.
//
//   ScopedScriptedPrompter prompts;          // installed until it goes away
//   prompts->queueAnswer(plat::vbRetry);
//   ... code under test ...
//   EXPECT_EQ(prompts->asked().size(), 1u);

#include "platform/prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QDialog;

namespace plat {

class ScriptedPrompter : public Prompter {
 public:
  using DialogScript = std::function<int(QDialog&)>;

  void queueAnswer(int answer) { answers_.push_back(answer); }
  void queueInput(std::optional<QString> text) { inputs_.push_back(std::move(text)); }
  // Acts on the dialog while it is open (fill fields, click buttons) and
  // returns its result code. The dialog is shown (offscreen) but not exec'd.
  void queueDialog(DialogScript script) { dialogs_.push_back(std::move(script)); }

  int messageBox(const QString& text, int style, const QString& title) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  int runDialog(QObject& dialog, int safeDefault, const QString& text) override;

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

// Installs a scripted prompter for the lifetime of the object.
class ScopedScriptedPrompter {
 public:
  ScopedScriptedPrompter() : guard_(p_) {}
  ScopedScriptedPrompter(const ScopedScriptedPrompter&) = delete;
  ScopedScriptedPrompter& operator=(const ScopedScriptedPrompter&) = delete;
  ScriptedPrompter* operator->() { return &p_; }
  ScriptedPrompter& get() { return p_; }

 private:
  ScriptedPrompter p_;
  ScopedPrompter guard_;
};

}  // namespace plat
