/*
 * Turns Qt's widget events into the platform-style virtual handlers, each call wrapped in
 * guarded(). Painting keeps a pending region so that Update, Repaint and ScrollRect can paint only
 * what is still invalid, and painting_ marks the paint in progress so caret invalidation skips
 * what that paint already covers. Scroll bars are made on first use and take their room from the
 * client area, and the caret is drawn last in each paint by inverting its rectangle. Timers are
 * kept per id and get a QTimer only outside manual mode. Free functions give system settings with
 * test overrides, a widget's kind and focus movement.
 */
#include "platform/widgets/control.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include "platform/widgets/cursors.h"
#include "platform/widgets/dialogform.h"
#include "platform/os/guard.h"
#include "platform/os/timers.h"

#include <cmath>
#include <optional>

namespace platform {

namespace {
// Only the keyboard bits; the mouse paths add the button bits themselves.
ShiftState KeyShift(Qt::KeyboardModifiers m) {
  ShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (m & Qt::AltModifier) s |= ssAlt;
  return s;
}

// False for any other button (for example back or forward), and the callers then return without
// calling a handler.
bool ButtonOf(Qt::MouseButton b, MouseButton& out) {
  switch (b) {
    case Qt::LeftButton: out = MouseButton::Left; return true;
    case Qt::RightButton: out = MouseButton::Right; return true;
    case Qt::MiddleButton: out = MouseButton::Middle; return true;
    default: return false;
  }
}
// An empty optional means no override; the setters only ever fill it, so an override lasts from
// then on.
std::optional<int>& DragOverride() {
  static std::optional<int> v;
  return v;
}
std::optional<int>& WheelOverride() {
  static std::optional<int> v;
  return v;
}
std::optional<bool>& BlinkOverride() {
  static std::optional<bool> v;
  return v;
}
}  // namespace

// An override beats test mode, which beats Qt's hint: after SetDragDistance(10) this returns 10
// even in test mode.
int DragDistance() {
  if (DragOverride()) return *DragOverride();
  return InTestMode() ? 4 : QGuiApplication::styleHints()->startDragDistance();
}
void SetDragDistance(int pixels) { DragOverride() = pixels; }

int DoubleClickTime() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

int WheelScrollLines() {
  if (WheelOverride()) return *WheelOverride();
  return InTestMode() ? 3 : QGuiApplication::styleHints()->wheelScrollLines();
}
void SetWheelScrollLines(int lines) { WheelOverride() = lines; }

bool CaretBlinks() {
  if (BlinkOverride()) return *BlinkOverride();
  // Qt reports a flash time of 0 or less when the caret should not blink.
  return !InTestMode() && QGuiApplication::styleHints()->cursorFlashTime() > 0;
}
void SetCaretBlinks(bool on) { BlinkOverride() = on; }

// Our own Control is asked first, so a custom control reports its own kind even if it also matches
// a check further down; PressedByKeys is the last resort.
ControlKind KindOf(const QWidget* w) {
  if (!w) return ControlKind::Other;
  if (auto* c = dynamic_cast<const Control*>(w)) return c->kind;
  if (qobject_cast<const QLineEdit*>(w)) return ControlKind::Edit;
  if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) return ControlKind::Memo;
  if (qobject_cast<const QComboBox*>(w)) return ControlKind::Combo;
  if (qobject_cast<const QAbstractItemView*>(w)) return ControlKind::List;
  if (qobject_cast<const QTabBar*>(w) || qobject_cast<const QTabWidget*>(w)) return ControlKind::TabControl;
  if (PressedByKeys(w)) return ControlKind::Button;
  return ControlKind::Other;
}

// The loop ends on a null link or on coming back to from, so it stops even when no other widget
// qualifies. A candidate must be in the same window, enabled, visible within the window, take Tab
// focus and have no focus proxy.
QWidget* MoveFocus(QWidget* from, bool forward) {
  if (!from) return nullptr;
  QWidget* w = from;
  // Walk the window's focus chain until a control that takes Tab focus.
  for (;;) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == from) return nullptr;
    if (w->window() == from->window() && w->isEnabled() && w->isVisibleTo(from->window()) &&
        (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return w;
    }
  }
}

// Opaque painting without auto-fill means nothing is erased first, so Paint must cover every pixel
// of its clip; mouse tracking makes MouseMove arrive with no button held.
Control::Control(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

// The blink timer is not in timers_ and is left to Qt's parent-child cleanup.
Control::~Control() {
  for (auto& [id, slot] : timers_) delete slot.timer;
}

// ------------------------------------------------------------ size and paint

int Control::ClientWidth() const { return width() - (HasVertScrollBar() ? kScrollBarSize : 0); }
// For example, a height of 200 with a visible horizontal bar gives 200 - kScrollBarSize.
int Control::ClientHeight() const { return height() - (HasHorzScrollBar() ? kScrollBarSize : 0); }

// The whole widget becomes pending, so a following Update repaints all of it.
void Control::Invalidate() {
  pending_ = QRegion(rect());
  update();
}

// Only the part inside the widget is added to pending_.
void Control::InvalidateRect(const Rect& r) {
  if (r.IsEmpty()) return;
  const QRect q(r.left, r.top, r.Width(), r.Height());
  pending_ += q.intersected(rect());
  update(q);
}

// Paints synchronously, and only the pending region; with nothing pending it does nothing.
void Control::Update() {
  if (pending_.isEmpty()) return;
  repaint(pending_);
}

void Control::Repaint() {
  pending_ = QRegion(rect());
  repaint();
}

// A shift as large as the area leaves no pixels to move, so the whole area is marked and painted.
// Otherwise pending parts inside the area move with the scroll, so that a region still waiting for
// paint stays with its content. For example, area 100 by 100 with dy = -10: the shifted copy
// covers y -10..89, so y 90..99 is exposed.
void Control::ScrollRect(int dx, int dy, const Rect* r) {
  const Rect area = r ? *r : ClientRect();
  if (area.IsEmpty() || (dx == 0 && dy == 0)) return;
  const QRect q(area.left, area.top, area.Width(), area.Height());
  if (std::abs(dx) >= q.width() || std::abs(dy) >= q.height()) {
    pending_ += q;
    repaint(q);
    return;
  }
  // Pending parts move with the pixels.
  QRegion moved = pending_.intersected(q).translated(dx, dy).intersected(q);
  // Pending parts outside the area stay as they are; inside it only the moved part, clipped to the
  // area, remains.
  pending_ = pending_.subtracted(q) + moved;
  scroll(dx, dy, q);
  QRegion exposed = QRegion(q).subtracted(QRegion(q.translated(dx, dy)));
  pending_ += exposed;
  repaint(pending_);
}

// The event's region is taken off pending_ before painting, and PaintEnd clears painting_ when the
// function leaves, whatever the painting did.
void Control::paintEvent(QPaintEvent* e) {
  pending_ = pending_.subtracted(e->region());
  painting_ = e->region();
  struct PaintEnd {
    QRegion& region;
    ~PaintEnd() { region = QRegion(); }
  } paintEnd{painting_};
  guarded([&] {
    QPainter painter(this);
    Canvas canvas(&painter, e->region());
    const QRect b = e->rect();
    const Rect clip = RectOfSize(b.x(), b.y(), b.width(), b.height());
    if (doubleBuffered)
      PaintBuffered(canvas, clip);
    else
      Paint(canvas, clip);
    PaintScrollCorner(painter);
    // The caret goes on last, after the clip is removed and the origin reset, so it lands at
    // control coordinates whatever Paint left set.
    if (CaretVisible() && caretOn_) {
      canvas.RemoveClip();
      canvas.SetWindowOrg(0, 0);
      const QRect c = CaretRect();
      canvas.InvertRect(RectOfSize(c.x(), c.y(), c.width(), c.height()));
    }
  });
}

// Clipping off and the transform reset so the corner is filled in widget coordinates.
void Control::PaintScrollCorner(QPainter& painter) {
  // The square between two scroll bars belongs to neither the control's
  // own drawing nor the bars: it has the bars' colour, the palette's.
  if (!HasVertScrollBar() || !HasHorzScrollBar()) return;
  painter.save();
  painter.setClipping(false);
  painter.resetTransform();
  painter.fillRect(QRect(ClientWidth(), ClientHeight(), width() - ClientWidth(), height() - ClientHeight()),
                   palette().color(QPalette::Window));
  painter.restore();
}

// For example, a 100 by 40 clip at ratio 1.5 gives a 150 by 60 buffer; ceil rounds partial pixels
// up. A buffer that cannot be made throws before Paint runs.
void Control::PaintBuffered(Canvas& target, const Rect& clip) {
  if (clip.IsEmpty()) return;
  // At a fractional scale factor the buffer has the screen's pixels, so that
  // text and lines are drawn at its resolution rather than stretched from a
  // bitmap of logical pixels; at whole factors the buffer stays as it was.
  const double ratio = target.FractionalRatio() ? target.PixelRatio() : 1.0;
  Bitmap buffer(static_cast<int>(std::ceil(clip.Width() * ratio)), static_cast<int>(std::ceil(clip.Height() * ratio)));
  if (buffer.IsNull()) throw EOutOfResources("Out of Resources");
  buffer.Image().setDevicePixelRatio(ratio);
  {
    // The buffer's origin is the clip's corner, so drawing uses control
    // coordinates.
    Canvas canvas(&buffer.Image());
    canvas.SetWindowOrg(clip.left, clip.top);
    Paint(canvas, clip);
  }
  target.Copy(clip.left, clip.top, buffer);
}

// The bars are placed before Resized runs, so the handler sees them in their new places.
void Control::resizeEvent(QResizeEvent*) {
  LayoutScrollBars();
  pending_ = QRegion(rect());
  guarded([&] { Resized(); });
}

// -------------------------------------------------------------------- mouse

ShiftState Control::MouseShift(const QMouseEvent* e) const {
  ShiftState s = KeyShift(e->modifiers());
  const Qt::MouseButtons b = e->buttons() | e->button();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

// The position is recorded even for a button that gets no handler.
void Control::mousePressEvent(QMouseEvent* e) {
  lastMouse_ = {e->position().toPoint().x(), e->position().toPoint().y()};
  MouseButton b;
  if (!ButtonOf(e->button(), b)) return;
  const ShiftState s = MouseShift(e);
  guarded([&] { MouseDown(b, s, lastMouse_.x, lastMouse_.y); });
}

// Only the left button calls DblClick, and it comes before the MouseDown that carries ssDouble.
void Control::mouseDoubleClickEvent(QMouseEvent* e) {
  lastMouse_ = {e->position().toPoint().x(), e->position().toPoint().y()};
  MouseButton b;
  if (!ButtonOf(e->button(), b)) return;
  const ShiftState s = MouseShift(e) | ssDouble;
  guarded([&] {
    if (b == MouseButton::Left) DblClick();
    MouseDown(b, s, lastMouse_.x, lastMouse_.y);
  });
}

// Unlike MouseShift, only the buttons still held count, so the released button is absent from the
// state.
void Control::mouseReleaseEvent(QMouseEvent* e) {
  lastMouse_ = {e->position().toPoint().x(), e->position().toPoint().y()};
  MouseButton b;
  if (!ButtonOf(e->button(), b)) return;
  ShiftState s = KeyShift(e->modifiers());
  if (e->buttons() & Qt::LeftButton) s |= ssLeft;
  if (e->buttons() & Qt::RightButton) s |= ssRight;
  if (e->buttons() & Qt::MiddleButton) s |= ssMiddle;
  guarded([&] { MouseUp(b, s, lastMouse_.x, lastMouse_.y); });
}

void Control::mouseMoveEvent(QMouseEvent* e) {
  lastMouse_ = {e->position().toPoint().x(), e->position().toPoint().y()};
  const ShiftState s = MouseShift(e);
  guarded([&] { MouseMove(s, lastMouse_.x, lastMouse_.y); });
}

// Deltas add up across events: two events of 60 make one call of +120, and one event of 240 makes
// two. The remainder waits for the next event. An event with a vertical delta is accepted even
// when unhandled; a purely horizontal one that nothing handles is left unaccepted.
void Control::wheelEvent(QWheelEvent* e) {
  const QPoint p = e->position().toPoint();
  const ShiftState s = KeyShift(e->modifiers());
  wheelAccum_ += e->angleDelta().y();
  bool handled = false;
  while (std::abs(wheelAccum_) >= 120) {
    const int step = wheelAccum_ > 0 ? 120 : -120;
    wheelAccum_ -= step;
    guarded([&] { handled = MouseWheel(s, step, p.x(), p.y()) || handled; });
  }
  e->setAccepted(handled || e->angleDelta().y() != 0);
}

void Control::enterEvent(QEnterEvent*) {
  guarded([&] { MouseEnter(); });
}

void Control::leaveEvent(QEvent*) {
  guarded([&] { MouseLeave(); });
}

// Source and point are stored because the leave event carries neither.
void Control::dragEnterEvent(QDragEnterEvent* e) {
  const QPoint p = e->position().toPoint();
  dragSource_ = e->source();
  dragPos_ = {p.x(), p.y()};
  guarded([&] { DragOver(e->source(), e->mimeData(), p.x(), p.y(), DragState::Enter); });
  // Taken whatever the answer: without it no move follows, and each move
  // answers for its own point.
  e->acceptProposedAction();
}

void Control::dragMoveEvent(QDragMoveEvent* e) {
  const QPoint p = e->position().toPoint();
  dragSource_ = e->source();
  dragPos_ = {p.x(), p.y()};
  bool accept = false;
  guarded([&] { accept = DragOver(e->source(), e->mimeData(), p.x(), p.y(), DragState::Move); });
  if (accept)
    e->acceptProposedAction();
  else
    e->ignore();
}

// The source and point come from the last enter or move, and the data is null.
void Control::dragLeaveEvent(QDragLeaveEvent*) {
  // Qt tells neither where nor what left: the last move does.
  QObject* source = dragSource_;
  dragSource_ = nullptr;
  guarded([&] { DragOver(source, nullptr, dragPos_.x, dragPos_.y, DragState::Leave); });
}

// Clearing the source leaves no stale drag state behind.
void Control::dropEvent(QDropEvent* e) {
  const QPoint p = e->position().toPoint();
  dragSource_ = nullptr;
  guarded([&] { DragDrop(e->source(), e->mimeData(), p.x(), p.y()); });
  e->acceptProposedAction();
}

// Only a flag is set here; nothing is asked of Qt.
void Control::SetCapture() { capture_ = true; }

// CaptureLost is called only when capture was held, so repeated releases call it once.
void Control::ReleaseCapture() {
  if (!capture_) return;
  capture_ = false;
  guarded([&] { CaptureLost(); });
}

void Control::SetCursorId(int id) {
  cursorId_ = id;
  setCursor(CursorFor(id));
}

// --------------------------------------------------------------------- keys

bool Control::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    const KeyStroke ks = TranslateKey(k);
    bool wants = false;
    guarded([&] { wants = WantsKey(ks.vk, ks.shift); });
    if (wants) {
      e->accept();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tab moves focus unless this control takes it.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && wantTabs) {
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

// KeyDown may set key to 0: when a real key was eaten this way, no characters follow. A stroke
// with no virtual key still sends its characters. The event is accepted in every case.
void Control::keyPressEvent(QKeyEvent* e) {
  const KeyStroke ks = TranslateKey(e);
  int key = ks.vk;
  guarded([&] {
    KeyDown(key, ks.shift);
    if (key == 0 && ks.vk != 0) return;
    for (char16_t ch : KeyChars(e)) {
      char16_t c = ch;
      KeyPress(c);
    }
  });
  e->accept();
}

// A key changed by KeyUp has no further effect here.
void Control::keyReleaseEvent(QKeyEvent* e) {
  const KeyStroke ks = TranslateKey(e);
  int key = ks.vk;
  guarded([&] { KeyUp(key, ks.shift); });
}

void Control::focusInEvent(QFocusEvent* e) {
  guarded([&] { FocusIn(e->reason()); });
}

// Capture is released before FocusOut, so CaptureLost runs first.
void Control::focusOutEvent(QFocusEvent* e) {
  // Capture ends with the focus, as it does on the platform.
  ReleaseCapture();
  guarded([&] { FocusOut(e->reason()); });
}

// Returning false stops Qt from moving focus, so Tab stays with this control.
bool Control::focusNextPrevChild(bool next) {
  if (wantTabs) return false;
  return QWidget::focusNextPrevChild(next);
}

// -------------------------------------------------------------- scroll bars

ScrollBar* Control::Bar(Qt::Orientation o) {
  std::unique_ptr<ScrollBar>& bar = o == Qt::Vertical ? vbar_ : hbar_;
  if (!bar) {
    bar = std::make_unique<ScrollBar>(o, this);
    bar->setVisible(false);
    bar->onScroll = [this, o](int code, int pos) { Scroll(o, code, pos); };
    LayoutScrollBars();
  }
  return bar.get();
}

ScrollBar* Control::VertScrollBar() { return Bar(Qt::Vertical); }
ScrollBar* Control::HorzScrollBar() { return Bar(Qt::Horizontal); }

bool Control::HasVertScrollBar() const { return vbar_ && !vbar_->isHidden(); }
bool Control::HasHorzScrollBar() const { return hbar_ && !hbar_->isHidden(); }

// The vertical bar sits right of the client area and the horizontal one below it, leaving the
// corner square to PaintScrollCorner.
void Control::LayoutScrollBars() {
  const int w = ClientWidth(), h = ClientHeight();
  if (vbar_) vbar_->setGeometry(w, 0, kScrollBarSize, h);
  if (hbar_) hbar_->setGeometry(0, h, w, kScrollBarSize);
}

// -------------------------------------------------------------------- caret

QRect Control::CaretRect() const { return QRect(caretPos_.x, caretPos_.y, caretW_, caretH_); }

// Outside a paint, painting_ is empty and the whole caret is invalidated.
void Control::InvalidateCaret() {
  if (!CaretCreated()) return;
  const QRegion outside =
      QRegion(caretPos_.x, caretPos_.y, caretW_, caretH_).subtracted(painting_);
  // Invalidating what the paint in progress covers would ask for the same
  // paint again, and again after it.
  for (const QRect& r : outside) InvalidateRect(RectOfSize(r.x(), r.y(), r.width(), r.height()));
}

// caretOn_ is reset so the caret shows at once after any change. The phase flips every half flash
// time, at least 100 ms: a 1000 ms flash time gives 500 ms.
void Control::UpdateBlink() {
  caretOn_ = true;
  if (!CaretVisible() || !CaretBlinks()) {
    if (blink_) blink_->stop();
    return;
  }
  if (!blink_) {
    blink_ = new QTimer(this);
    QObject::connect(blink_, &QTimer::timeout, this, [this] {
      caretOn_ = !caretOn_;
      InvalidateCaret();
    });
  }
  // Restarted on every move, so that the caret shows while it travels.
  blink_->start(std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
}

// The old caret is invalidated before its size changes; the new one starts with a hide count of 1,
// so it needs a ShowCaret before it is drawn.
void Control::CreateCaret(int width, int height) {
  InvalidateCaret();
  caretW_ = std::max(1, width);
  caretH_ = std::max(1, height);
  caretHide_ = 1;
  UpdateBlink();
}

// A width of 0 makes CaretCreated false, which turns the other caret calls into no-ops.
void Control::DestroyCaret() {
  InvalidateCaret();
  caretW_ = caretH_ = 0;
  caretHide_ = 1;
  UpdateBlink();
}

// The old spot and the new one are both invalidated, so the caret is erased from one and drawn at
// the other.
void Control::SetCaretPos(int x, int y) {
  if (caretPos_ == Point{x, y}) return;
  if (CaretVisible()) InvalidateCaret();
  caretPos_ = {x, y};
  UpdateBlink();
  if (CaretVisible()) InvalidateCaret();
}

// The count never goes below 0, so surplus ShowCarets are ignored.
void Control::ShowCaret() {
  if (!CaretCreated() || caretHide_ == 0) return;
  if (--caretHide_ == 0) {
    UpdateBlink();
    InvalidateCaret();
  }
}

// Invalidated while still counted as created, so the paint removes the drawn caret.
void Control::HideCaret() {
  if (!CaretCreated()) return;
  if (caretHide_++ == 0) {
    InvalidateCaret();
    UpdateBlink();
  }
}

// ------------------------------------------------------------------- timers

void Control::SetTimer(int id, int milliseconds) {
  // The slot is recorded even in manual mode, so TimerActive and FireTimer work without a QTimer.
  TimerSlot& slot = timers_[id];
  slot.interval = milliseconds;
  slot.active = true;
  if (ManualTimers()) return;
  // One QTimer per id, made once; start() restarts it with the new interval.
  if (!slot.timer) {
    slot.timer = new QTimer(this);
    QObject::connect(slot.timer, &QTimer::timeout, this, [this, id] { FireTimer(id); });
  }
  slot.timer->start(milliseconds);
}

// An unknown id is ignored; the slot stays, so TimerInterval still reports the last interval.
void Control::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second.active = false;
  if (it->second.timer) it->second.timer->stop();
}

bool Control::TimerActive(int id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.active;
}

int Control::TimerInterval(int id) const {
  auto it = timers_.find(id);
  return it == timers_.end() ? 0 : it->second.interval;
}

// Real timeouts come here too, so a timer killed after its timeout was queued does not run its
// handler.
bool Control::FireTimer(int id) {
  if (!TimerActive(id)) return false;
  guarded([&] { Timer(id); });
  return true;
}

}  // namespace platform
