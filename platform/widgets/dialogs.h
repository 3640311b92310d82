#pragma once
// Message boxes, the beep and the window that boxes and dialogs belong to.
// One capture hook lets tests see and answer every box without a window; in
// the program the hook is empty and the boxes are real.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QMessageBox;
class QWidget;

namespace platform {

// Buttons and icons as the platform's flags.
enum : unsigned {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40,
  // Which button Enter answers: the first unless the caller names another.
  MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
};
// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MessageBoxCall {
  MessageBoxCall() = default;
  MessageBoxCall(std::string text, std::string caption, unsigned flags = 0, std::vector<std::string> buttons = {})
      : text(std::move(text)), caption(std::move(caption)), flags(flags), buttons(std::move(buttons)) {}
  std::string text;
  std::string caption;
  unsigned flags = 0;
  // Texts of the flags' buttons in their order ("&Overwrite", "&Reload",
  // "Cancel" for MB_YESNOCANCEL), for a question whose answers are not yes
  // and no; empty: the platform's own texts. The answers stay the flags'.
  std::vector<std::string> buttons;
};

// Shows a box; returns the answer. Caption empty: the application title.
// Without a screen (and without a capture) the box is written to stderr and
// answered with its default button.
int MessageBox(const std::string& text, const std::string& caption = "", unsigned flags = MB_OK,
               std::vector<std::string> buttons = {});
// Sets up the box MessageBox shows for a call: caption, text (plain, never
// read as markup; CR LF line ends as line breaks), icon and buttons, the
// default button the flags name (Enter) and Cancel, else No, for Escape.
void PrepareMessageBox(QMessageBox& box, const MessageBoxCall& call);
// The answer of the default button a box with these flags has: what Enter
// answers. A default beyond the buttons there are is the first.
int DefaultAnswer(unsigned flags);
// The box itself on the screen, owned by DialogOwner() (see OwnDialog), run
// until answered: what MessageBox shows when there is a screen and no capture.
int ShowMessageBox(const MessageBoxCall& call);
// The window a box or dialog speaks for: the active modal dialog, else the
// active window, else the program's main window (its first visible
// QMainWindow); null when there is none.
QWidget* DialogOwner();
// Makes window, a box or dialog about to be shown modally, a dialog of
// owner's window: its child, which the window system keeps above it and
// centres on it (X11 and Wayland alike), blocking it and its owners alone,
// with a close button and no minimise or maximise button (a box minimised
// apart from the window it blocks would leave that window dead with no
// dialog in sight). Owner null: the window keeps the parent it has.
void OwnDialog(QWidget& window, QWidget* owner);
// The class library's ShowMessage: text and an OK button.
void ShowMessage(const std::string& text);
void MessageBeep();

// Capture: while set, boxes go to the hook (its result is the answer) and
// beeps are counted instead of sounded.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHook(MessageBoxHook hook);
void SetBeepHook(std::function<void()> hook);

// A test helper: records every box and beep while alive, answering with the
// queued answers (then IDOK).
class MessageCapture {
 public:
  // A queued answer that presses Enter: the box's default button answers.
  static constexpr int kEnter = 0;
  MessageCapture();
  ~MessageCapture();
  std::vector<MessageBoxCall> boxes;
  std::vector<int> answers;   // popped from the front
  int beeps = 0;
};

// The application's title (caption of boxes without one).
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

}  // namespace platform
