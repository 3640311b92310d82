/*
 * Maps Qt key codes and modifiers to virtual-key codes and shift flags. The numeric TranslateKey
 * tries the keypad mapping first, then the digit behind a shifted symbol, then the plain mapping,
 * stopping at the first non-zero code. The event overload adds or removes the pressed modifier
 * key's own flag. OfferKeyDown feeds the result to a handler. ShortCut packs a code and flags into
 * one integer and ShortCutToKey unpacks it. CurrentShiftState prefers an injected state, kept in a
 * static, over Qt's live modifiers.
 */
#include "platform/widgets/keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include <optional>

#include "platform/os/guard.h"

namespace platform {

namespace {

// Only Shift, Ctrl and Alt are carried over; the keypad and meta modifiers are dropped here.
ShiftState ShiftFromModifiers(unsigned mods) {
  ShiftState s = 0;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (mods & Qt::AltModifier) s |= ssAlt;
  return s;
}

// US-layout symbols on the digit row: Shift+digit keys arrive as these.
int DigitOfShiftedSymbol(int key) {
  // Any other key gives 0, so TranslateKey falls through to PlainCode.
  switch (key) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

int KeypadCode(int key) {
  // Qt's digit keys are contiguous, so keypad 5 gives VK_NUMPAD0 + 5 = 0x65.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + (key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Comma: return VK_SEPARATOR;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
  }
}

int PlainCode(int key) {
  // Qt's codes for 0-9 and A-Z are their ASCII values, the same as the virtual-key codes.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;  // same values
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
  // Both ranges are contiguous: Key_F12 gives VK_F1 + 11 = 0x7B.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // TranslateKey adds ssShift for Backtab, so it reads as Shift+Tab.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    default: return 0;
  }
}

// Empty means CurrentShiftState reads Qt's modifiers.
std::optional<ShiftState>& ShiftOverride() {
  static std::optional<ShiftState> value;
  return value;
}

}  // namespace

KeyStroke TranslateKey(int qtKey, unsigned qtModifiers, bool keypad) {
  KeyStroke k;
  k.shift = ShiftFromModifiers(qtModifiers);
  k.keypad = keypad || (qtModifiers & Qt::KeypadModifier);
  if (qtKey == Qt::Key_Backtab) k.shift |= ssShift;
  // Keypad keys are tried first so that keypad 8 is VK_NUMPAD8 and keypad * is VK_MULTIPLY; a
  // non-keypad Shift+* becomes '8' at the next step.
  if (k.keypad) k.vk = KeypadCode(qtKey);
  if (k.vk == 0 && (k.shift & ssShift)) k.vk = DigitOfShiftedSymbol(qtKey);
  if (k.vk == 0) k.vk = PlainCode(qtKey);
  return k;
}

KeyStroke TranslateKey(const QKeyEvent* event) {
  if (!event) return {};
  // The keypad flag comes from the event's KeypadModifier.
  KeyStroke k = TranslateKey(event->key(), static_cast<unsigned>(event->modifiers().toInt()));
  // A modifier key counts as held while it is down, as the platform reports
  // it (Qt reports the state before the key).
  ShiftState own = 0;
  if (event->key() == Qt::Key_Shift) own = ssShift;
  if (event->key() == Qt::Key_Control) own = ssCtrl;
  if (event->key() == Qt::Key_Alt) own = ssAlt;
  // On release the key's own flag is cleared even if Qt still reports it held.
  if (event->type() == QEvent::KeyRelease)
    k.shift &= ~own;
  else
    k.shift |= own;
  return k;
}

bool OfferKeyDown(const KeyDownHandler& handler, QKeyEvent* event) {
  if (!handler) return false;
  const KeyStroke stroke = TranslateKey(event);
  if (stroke.vk == 0) return false;
  // A copy the handler can set to 0; stroke stays as translated.
  int key = stroke.vk;
  guarded([&] { handler(key, stroke.shift); });
  // Only 0 counts as consumed; a handler that swaps in another non-zero code leaves the key
  // unconsumed and the new code is discarded.
  if (key != 0) return false;
  event->accept();
  return true;
}

int ShortCut(int vk, ShiftState shift) {
  // The key code keeps the low 13 bits, below the modifier bits: Ctrl+S is 0x53 | 0x4000 = 0x4053.
  int sc = vk & 0x1FFF;
  if (shift & ssShift) sc |= scShift;
  if (shift & ssCtrl) sc |= scCtrl;
  if (shift & ssAlt) sc |= scAlt;
  return sc;
}

void ShortCutToKey(int shortcut, int& vk, ShiftState& shift) {
  // Bits other than the key code and the three modifier bits are ignored.
  vk = shortcut & 0x1FFF;
  shift = 0;
  if (shortcut & scShift) shift |= ssShift;
  if (shortcut & scCtrl) shift |= ssCtrl;
  if (shortcut & scAlt) shift |= ssAlt;
}

ShiftState CurrentShiftState() {
  if (ShiftOverride()) return *ShiftOverride();
  return ShiftFromModifiers(static_cast<unsigned>(QGuiApplication::queryKeyboardModifiers().toInt()));
}

// The pointed-to value is copied; the pointer is not kept.
void SetShiftStateOverride(const ShiftState* state) {
  if (state)
    ShiftOverride() = *state;
  else
    ShiftOverride().reset();
}

std::u16string KeyChars(const QKeyEvent* event) {
  if (!event) return {};
  const auto mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  const int key = event->key();
  // With Ctrl alone, Ctrl+A to Ctrl+Z give 1 to 26 and every other key gives no characters.
  if (ctrl && !alt) {
    // Ctrl+letter is a control character whatever text Qt attached.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::u16string(1, char16_t(key - Qt::Key_A + 1));
    return {};
  }
  // Alt chords are commands, not characters (Ctrl+Alt is AltGr and types).
  if (alt && !ctrl) return {};
  std::u16string out;
  const QString text = event->text();
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // Only the control characters the platform delivers as characters pass.
    if (u < 0x20 && u != 0x08 && u != 0x09 && u != 0x0D && u != 0x1B) continue;
    // DEL is dropped as well.
    if (u == 0x7F) continue;
    out.push_back(u);
  }
  return out;
}

}  // namespace platform
