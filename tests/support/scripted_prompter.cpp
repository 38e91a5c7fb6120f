/*
 * Plays the user's part for message boxes, input boxes and dialogs. Each kind takes from its own
 * queue, so a message box can't use up an answer meant for a dialog. The record is stored once the
 * answer is known, with that answer in it.
 */
#include "support/scripted_prompter.h"

#include <QDialog>

namespace plat {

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

std::optional<QString> ScriptedPrompter::inputBox(const QString& prompt, const QString& title, const QString&) {
  PromptRecord r{PromptRecord::Input, prompt, title, 0, {}, 0};
  std::optional<QString> result;
  if (inputs_.empty()) {
    ++unexpected_;
  } else {
    result = inputs_.front();
    inputs_.pop_front();
  }
  // A queued nullopt cancels just as an empty queue does, but isn't counted as unexpected.
  r.answer = result ? vbOK : vbCancel;
  asked_.push_back(r);
  return result;
}

int ScriptedPrompter::runDialog(QObject& object, int safeDefault, const QString&) {
  auto* d = qobject_cast<QDialog*>(&object);
  if (!d) {
    ++unexpected_;
    return safeDefault;
  }
  QDialog& dialog = *d;
  PromptRecord r{PromptRecord::Dialog, dialog.windowTitle(), dialog.windowTitle(), 0, dialog.objectName(), safeDefault};
  if (dialogs_.empty()) {
    ++unexpected_;
  } else {
    // Taken off the queue before it runs, so a dialog opened by the script gets the next entry;
    // that inner dialog is also recorded first.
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

}  // namespace plat
