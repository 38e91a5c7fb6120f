#pragma once
// The interactive prompter: real Qt dialogs with the Spanish captions of the
// suite's message boxes. A box is centred over the operator's window (or the
// screen) and stays inside the screen's area: a long text scrolls. The program installs it for its whole run when it
// has a real display (ScopedInteractivePrompter); without one, and in
// tests, the unattended or scripted prompters answer instead.

#include "platform/prompts.h"
#include "platform/servicio.h"

#include <optional>

class QWidget;

namespace plat {

// The look of the boxes: the face, size and colours of the program's
// windows, which the windows' layer knows and installs with
// ScopedService<AspectoCajas>. Applied before a box is sized; until then
// the boxes keep Qt's own look.
class AspectoCajas {
 public:
  virtual ~AspectoCajas() = default;
  virtual void Aplicar(QWidget& caja) = 0;
};

class QtPrompter : public Prompter {
 public:
  int messageBox(const QString& text, int style, const QString& title) override;
  std::optional<QString> inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  // `dialog` must be a QDialog; it runs modally.
  int runDialog(QObject& dialog, int safeDefault, const QString& text) override;
  std::optional<QString> openFileName(const QString& title, const QString& nameFilter, const QString& startName) override;
  bool interactive() const override { return true; }
};

// True when a QApplication runs on a real display (not the offscreen or
// minimal platform): a person can answer.
bool hasRealDisplay();

// For the lifetime of the object, prompts go to real dialogs when there is a
// real display; otherwise the prompter in force stays.
class ScopedInteractivePrompter {
 public:
  ScopedInteractivePrompter();
  ScopedInteractivePrompter(const ScopedInteractivePrompter&) = delete;
  ScopedInteractivePrompter& operator=(const ScopedInteractivePrompter&) = delete;

 private:
  QtPrompter qt_;
  std::optional<ScopedPrompter> guard_;
};

}  // namespace plat
