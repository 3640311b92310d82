#include "platform/widgets/dialogform.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "platform/widgets/attached.h"
#include "platform/widgets/canvas.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/guard.h"

namespace platform {

namespace {

// Enter or Return without a modifier (the keypad's Enter carries the keypad flag).
bool IsEnter(const QKeyEvent* event) {
  const int key = event->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool IsPlain(const QKeyEvent* event, int key) {
  return event->key() == key && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Watches the one control that keeps Enter; it lives as the control's child.
class EnterAction : public QObject {
 public:
  EnterAction(QWidget* control, std::function<void()> action, bool alsoSpace)
      : QObject(control), action_(std::move(action)), alsoSpace_(alsoSpace) {
    control->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    // The plain keys only, as the dialog's own Enter.
    auto* key = static_cast<QKeyEvent*>(event);
    if (!IsEnter(key) && !(alsoSpace_ && IsPlain(key, Qt::Key_Space))) return false;
    key->accept();
    guarded(action_);
    return true;
  }

 private:
  std::function<void()> action_;
  bool alsoSpace_;
};

}  // namespace

bool PressedByKeys(const QWidget* widget) {
  return qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget) ||
         dynamic_cast<const ClickLabel*>(widget);
}

bool PressByKeys(QWidget* widget) {
  if (!PressedByKeys(widget)) return false;
  if (!widget->isEnabled()) return true;
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->click();
  else
    static_cast<ClickLabel*>(widget)->Press();
  return true;
}

// ---------------------------------------------------------------------------
// Dialog

Dialog::Dialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

void Dialog::SetDefaultButton(QPushButton* button) {
  default_ = button;
  TakeDefaults();
}

QPushButton* Dialog::DefaultButton() const { return default_; }

int Dialog::exec() {
  const QPointer<QWidget> parent = parentWidget();
  OwnDialog(*this, DialogOwner());
  const QPointer<Dialog> self(this);
  const int result = QDialog::exec();
  // Back to the parent it was made with, which owns it and outlives the
  // window it spoke for (a dialog made without one is not left to be
  // deleted by a window that never made it).
  if (self && parentWidget() != parent.data() && !isVisible()) setParent(parent.data(), windowFlags());
  return result;
}

void Dialog::TakeDefaults() {
  for (QPushButton* b : findChildren<QPushButton*>()) {
    b->setAutoDefault(false);
    b->setDefault(b == default_);
  }
}

void Dialog::setVisible(bool visible) {
  // Before the toolkit's showing, which would make the first auto-default
  // button the default, and after it, as a button box makes its OK the
  // default when it is shown.
  if (visible) TakeDefaults();
  // A dialog hidden and shown again would be placed anew, and under X11
  // window managers its client area's old position became the frame's, one
  // title bar lower each time; it is moved back where its frame was.
  if (!visible && isVisible()) hiddenAt_ = frameGeometry().topLeft();
  if (visible && !isVisible() && hiddenAt_) move(*hiddenAt_);
  QDialog::setVisible(visible);
  if (visible) TakeDefaults();
}

void Dialog::SetEnterAction(QWidget* control, std::function<void()> action, bool alsoSpace) {
  if (!control) return;
  delete AttachedHelper<EnterAction>(*control);
  if (action) new EnterAction(control, std::move(action), alsoSpace);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  // A focused button without the default (none has it of its own accord)
  // lets Enter through to here.
  if (IsEnter(event) && PressByKeys(focusWidget())) {
    event->accept();
    return;
  }
  if (IsPlain(event, Qt::Key_Escape)) {
    if (cancel_ && cancel_->isVisible() && cancel_->isEnabled()) cancel_->click();
    event->accept();
    return;
  }
  // Enter elsewhere: the default button, when there is one.
  QDialog::keyPressEvent(event);
}

void PaintFocusRect(QPainter& painter, const QRect& area) {
  Canvas canvas(&painter, QRegion());
  canvas.DrawFocusRect(RectOfSize(area.x(), area.y(), area.width(), area.height()));
}

// ---------------------------------------------------------------------------
// ToolButton

ToolButton::ToolButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
}

void ToolButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  PaintFocusRect(painter, rect().adjusted(2, 2, -2, -2));
}

// ---------------------------------------------------------------------------
// ClickLabel

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
  // Tab reaches it; a click leaves the focus (and a pending edit) where it was.
  setFocusPolicy(Qt::TabFocus);
  // Room for the focus rectangle round the caption.
  setMargin(2);
}

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : ClickLabel(parent) { setText(text); }

void ClickLabel::MouseDown() {
  if (OnMouseDown) guarded(OnMouseDown);
}

void ClickLabel::Click() {
  if (OnClick) guarded(OnClick);
}

void ClickLabel::Press() {
  clickPoint_ = mapToGlobal(QPoint(0, height()));
  // The handlers may close the window or free the label.
  const QPointer<ClickLabel> self(this);
  MouseDown();
  if (self) Click();
}

void ClickLabel::PaintFocus(QPainter& painter, const QRect& area) const {
  if (hasFocus()) PaintFocusRect(painter, area);
}

void ClickLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  PaintFocus(painter);
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
  // Its own keys, in a dialog or in any other window.
  if (IsEnter(event) || IsPlain(event, Qt::Key_Space)) {
    event->accept();
    if (!event->isAutoRepeat()) Press();
    return;
  }
  QLabel::keyPressEvent(event);
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  event->accept();
  MouseDown();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  clickPoint_ = event->globalPosition().toPoint();
  Click();
}

}  // namespace platform
