// Controles: keyboard navigation and key filters of entry boxes.

#include "platform/marvik.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

namespace plat {
namespace {

// Key codes as the suite's code gives them (VB) and as Qt gives them; both
// are accepted, since a window may pass either.
constexpr int kVbKeyTab = 9;
constexpr int kVbKeyReturn = 13;
constexpr int kVbKeyUp = 38;

bool takesTabFocus(const QWidget* w, const QWidget* window) {
  return w->window() == window && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
         (w->focusPolicy() & Qt::TabFocus) != 0;
}

// The text the box would hold with the character typed at the cursor
// (replacing the selection, as typing does).
QString textAfterTyping(const QLineEdit* box, QChar c) {
  QString text = box->text();
  if (box->hasSelectedText()) {
    const qsizetype start = box->selectionStart();
    text.replace(start, box->selectedText().size(), c);
  } else {
    text.insert(box->cursorPosition(), c);
  }
  return text;
}

}  // namespace

bool Controles::EsTeclaAvance(int keyCode) const {
  switch (keyCode) {
    case kVbKeyTab:
    case kVbKeyReturn:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return true;
    default: return false;
  }
}

void Controles::Avanzar(int keyCode) const {
  QWidget* current = QApplication::focusWidget();
  if (!current) return;
  const bool back = keyCode == kVbKeyUp || keyCode == Qt::Key_Up || keyCode == Qt::Key_Backtab ||
                    (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
  const QWidget* window = current->window();
  QWidget* w = current;
  // The focus chain is a ring; one lap at most.
  for (int guard = 0;; ++guard) {
    if (guard > 100000) return;
    w = back ? w->previousInFocusChain() : w->nextInFocusChain();
    if (!w || w == current) return;
    if (takesTabFocus(w, window)) break;
  }
  w->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

void Controles::FiltrarTecla(QLineEdit* box, int& charCode) const {
  if (!box || charCode < 32) return;  // editing and control keys pass
  const QString tag = box->property("Tag").toString().trimmed();
  if (tag.compare(QLatin1String("FMTHORA"), Qt::CaseInsensitive) == 0) {
    // An hour "hh:nn": digits and one ":" only, in that shape.
    const QChar c(static_cast<char16_t>(charCode > 0xFFFF ? 0 : charCode));
    if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char(':')) {
      charCode = 0;
      return;
    }
    static const QRegularExpression shape(QStringLiteral("^[0-9]{0,2}(:[0-9]{0,2})?$"));
    if (!shape.match(textAfterTyping(box, c)).hasMatch()) charCode = 0;
  }
}

short Controles::IndiceCampo(const QString& dataField, const QList<QWidget*>& controls) const {
  const QString wanted = dataField.trimmed();
  for (qsizetype i = 0; i < controls.size() && i <= 0x7FFF; ++i) {
    const QWidget* w = controls.at(i);
    if (!w) continue;
    const QVariant field = w->property("DataField");
    if (field.isValid() && field.toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
      return static_cast<short>(i);
  }
  return -1;
}

}  // namespace plat
