#include "core/widgets/navigation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "platform/widgets/dialogform.h"
#include "platform/widgets/keys.h"

namespace core {

namespace {

// The next (or previous) control that can take the focus in the tab order
// of the whole window the form is in, as the window's own Tab key would
// pick it.
void MoveFocus(QWidget* form, bool next) {
  QWidget* from = form->focusWidget();
  platform::MoveFocus(from ? from : form, next);
}

}  // namespace

platform::ControlKind FocusKind(const QWidget* control) {
  using platform::ControlKind;
  // The edit inside an editable combo box counts as the combo box.
  if (qobject_cast<const QLineEdit*>(control) && qobject_cast<const QComboBox*>(control->parentWidget()))
    return ControlKind::Combo;
  return platform::KindOf(control);
}

bool MemoWantsReturn(const QWidget* memo) {
  if (const auto* own = dynamic_cast<const platform::Control*>(memo)) return own->wantReturns;
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(memo)) return !plain->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(memo)) return !rich->isReadOnly();
  return false;
}

void NavigateKey(QWidget* form, int& key) {
  if (!form) return;
  if (key == platform::VK_RETURN || key == platform::VK_DOWN) {
    MoveFocus(form, true);
    key = 0;
  } else if (key == platform::VK_UP) {
    MoveFocus(form, false);
    key = 0;
  }
}

void NavigateEditKey(QWidget* form, int& key) {
  if (!form) return;
  const platform::ControlKind kind = FocusKind(form->focusWidget());
  if (kind == platform::ControlKind::Edit || kind == platform::ControlKind::TabControl)
    NavigateKey(form, key);
}

void NavigateFormKey(QWidget* form, int& key, QWidget* focused) {
  if (!form) return;
  using platform::ControlKind;
  // Enter on a control it presses is that control's, never a move.
  if (key == platform::VK_RETURN && platform::PressedByKeys(focused)) return;
  const ControlKind kind = FocusKind(focused);
  if (kind == ControlKind::List) return;
  if (kind == ControlKind::Memo && MemoWantsReturn(focused)) return;
  if (key == platform::VK_RETURN) {
    MoveFocus(form, true);
    key = 0;
    return;
  }
  if (key != platform::VK_DOWN && key != platform::VK_UP) return;
  if (kind == ControlKind::Combo || kind == ControlKind::Memo) return;
  MoveFocus(form, key == platform::VK_DOWN);
  key = 0;
}

}  // namespace core
