#pragma once
// Dialog windows and their clickable controls with the old platform's
// keyboard rules, which the toolkit underneath keeps differently. Each rule
// lives here once; a dialog only names the controls they act on (its
// default button, its cancel button, a control that keeps Enter):
// - no push button is the default of its own accord (Qt makes the first
//   button of a dialog the default and gives Enter to whichever one has
//   the focus); a dialog has a default button only when it names one;
// - Enter presses the push or tool button or the clickable label that has
//   the focus (PressedByKeys), and elsewhere the default button, when there
//   is one; the focus moves of the dialogs' key navigation leave it so;
// - a control the dialog names keeps Enter (and, where asked, Space) for
//   itself, as a list whose Enter opens the selected item;
// - Escape presses the dialog's cancel button, when it names one, and does
//   nothing otherwise (Qt closes every dialog on Escape); the window's
//   close box closes as before;
// - a clickable label (a caption or a picture that the mouse clicks) is
//   reached with Tab, shows a focus rectangle and is pressed with Space or
//   Enter as a click would press it, in any window.
#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <functional>
#include <optional>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPaintEvent;

namespace platform {

class Dialog : public QDialog {
 public:
  explicit Dialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  // The button Enter presses while the focus is on no button of its own
  // (null: none).
  void SetDefaultButton(QPushButton* button);
  QPushButton* DefaultButton() const;
  // The button Escape presses (null: Escape does nothing).
  void SetCancelButton(QAbstractButton* button) { cancel_ = button; }
  QAbstractButton* CancelButton() const { return cancel_; }
  // A control that keeps Enter for itself: Enter there (with alsoSpace,
  // Space too) runs action and goes no further, so it neither presses the
  // default button nor moves the focus. A null action gives the keys back.
  void SetEnterAction(QWidget* control, std::function<void()> action, bool alsoSpace = false);

  // Run modally as a dialog of the window it speaks for (see OwnDialog):
  // shown from another dialog, it belongs to that one while it is up.
  int exec() override;

  // Showing takes the automatic default away from every push button of the
  // dialog, those that containers such as a button box made included.
  // Shown again, the dialog opens where its frame was when it was hidden.
  void setVisible(bool visible) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Only the named button is the default, and no button becomes one by
  // taking the focus.
  void TakeDefaults();

  QPointer<QPushButton> default_;
  QPointer<QAbstractButton> cancel_;
  // Where the frame was when the dialog was last hidden.
  std::optional<QPoint> hiddenAt_;
};

// Whether Enter and Space press the control itself: a push or tool button,
// or a clickable label. Check boxes and radio buttons are not pressed by
// Enter. Enter on such a control is the control's, whatever else the window
// would do with it.
bool PressedByKeys(const QWidget* widget);
// Presses the control as Enter or Space does, when it is one they press (a
// disabled one stays unpressed); false, pressing nothing, for any other.
bool PressByKeys(QWidget* widget);

// The dotted focus rectangle of the old platform round area of a widget
// being painted.
void PaintFocusRect(QPainter& painter, const QRect& area);

// A flat tool button (as on a tool bar) that Tab reaches: a click leaves the
// focus where it was, and the button shows the focus, which the toolkit's
// flat buttons do not.
class ToolButton : public QToolButton {
 public:
  explicit ToolButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ClickLabel : public QLabel {
 public:
  explicit ClickLabel(QWidget* parent = nullptr);
  explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

  // A mouse button went down on the label (any button, as the platform's
  // mouse-down event); Space and Enter count as the left one.
  std::function<void()> OnMouseDown;
  // The left button was let go over the label, or Space or Enter pressed it.
  std::function<void()> OnClick;

  // What Space and Enter do: the mouse-down, then the click.
  void Press();
  // The point (global) that a pop-up opened by the click is placed beside:
  // where the mouse let go, or, from the keyboard, the label's bottom left.
  QPoint ClickPoint() const { return clickPoint_; }

 protected:
  // Fire OnMouseDown and OnClick; a label with work of its own overrides them.
  virtual void MouseDown();
  virtual void Click();
  // The dotted focus rectangle round the label (or round area), while it
  // has the focus; a label that paints itself calls it after its own painting.
  void PaintFocus(QPainter& painter) const { PaintFocus(painter, rect()); }
  void PaintFocus(QPainter& painter, const QRect& area) const;

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPoint clickPoint_;
};

}  // namespace platform
