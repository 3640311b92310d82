#include "platform/widgets/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <cstdio>
#include <utility>

#include "platform/os/guard.h"
#include "platform/os/qtext.h"
#include "platform/os/shell.h"
#include "platform/os/sysutils.h"
#include "platform/os/timers.h"

namespace platform {

namespace {

MessageBoxHook& BoxHook() {
  static MessageBoxHook hook;
  return hook;
}

std::function<void()>& BeepHook() {
  static std::function<void()> hook;
  return hook;
}

std::string& Title() {
  static std::string title;
  return title;
}

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<ButtonSpec> ButtonsFor(unsigned flags) {
  switch (flags & 0xF) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

// The button Enter presses: the one the flags name, the first when they
// name one beyond the buttons there are.
size_t DefaultIndex(unsigned flags, size_t count) {
  const size_t named = (flags >> 8) & 0xF;
  return named < count ? named : 0;
}

// Without a screen to show it on, a box could only block: it is written to
// stderr and answered as Enter would answer it.
bool Headless() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

// Capture answers queued in the test helper.
MessageCapture*& ActiveCapture() {
  static MessageCapture* capture = nullptr;
  return capture;
}

// The layer below shows no windows: a program that shows message boxes
// (and so links this file) has its errors shown in one and its files and
// links opened by the desktop.
[[maybe_unused]] const bool kWidgetServicesInstalled = [] {
  SetErrorPresenter([](const std::string& message) {
    // Never a modal box from inside paint, layout or a timer tick: after it.
    Post(QCoreApplication::instance(), [message] { MessageBox(message, "", MB_OK | MB_ICONERROR); });
  });
  SetDesktopOpener([](const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  });
  return true;
}();

}  // namespace

void SetApplicationTitle(const std::string& title) { Title() = title; }

const std::string& ApplicationTitle() { return Title(); }

void PrepareMessageBox(QMessageBox& box, const MessageBoxCall& call) {
  box.setWindowTitle(Q(call.caption));
  // Plain text: a path or a name from a file may hold "<" or "&", which
  // must show as they are and not be taken for markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(StringReplaceAll(call.text, "\r\n", "\n")));
  switch (call.flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  const std::vector<ButtonSpec> buttons = ButtonsFor(call.flags);
  QMessageBox::StandardButtons set;
  for (const auto& b : buttons) set |= b.button;
  box.setStandardButtons(set);
  for (size_t i = 0; i < buttons.size() && i < call.buttons.size(); ++i)
    box.button(buttons[i].button)->setText(Q(call.buttons[i]));
  box.setDefaultButton(buttons[DefaultIndex(call.flags, buttons.size())].button);
  // Escape answers Cancel where there is one, as the platform's boxes did,
  // and No on a question without Cancel: never the answer that acts.
  const ButtonSpec* escape = buttons.size() == 1 ? &buttons.front() : nullptr;
  for (const auto& b : buttons)
    if (b.answer == IDCANCEL || (b.answer == IDNO && !escape)) escape = &b;
  if (escape) box.setEscapeButton(escape->button);
}

int DefaultAnswer(unsigned flags) {
  const std::vector<ButtonSpec> specs = ButtonsFor(flags);
  return specs[DefaultIndex(flags, specs.size())].answer;
}

int ShowMessageBox(const MessageBoxCall& call) {
  QMessageBox box;
  OwnDialog(box, DialogOwner());
  PrepareMessageBox(box, call);
  const int result = box.exec();
  const std::vector<ButtonSpec> specs = ButtonsFor(call.flags);
  for (const auto& b : specs)
    if (b.button == result) return b.answer;
  for (const auto& b : specs)
    if (b.answer == IDCANCEL) return IDCANCEL;
  return specs.back().answer;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned flags, std::vector<std::string> buttons) {
  MessageBoxCall call{text, caption.empty() ? Title() : caption, flags, std::move(buttons)};
  if (BoxHook()) return BoxHook()(call);
  if (Headless()) {
    std::fprintf(stderr, "[message box] %s: %s\n", call.caption.c_str(), call.text.c_str());
    return DefaultAnswer(flags);
  }
  return ShowMessageBox(call);
}

namespace {

// Windows that speak for nothing: tool tips, pop-ups, splash screens.
bool CanOwn(const QWidget* window) {
  if (!window || !window->isVisible()) return false;
  const Qt::WindowType type = window->windowType();
  return type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen;
}

}  // namespace

QWidget* DialogOwner() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow(); active && CanOwn(active->window())) return active->window();
  // No window of the program is active (another program has the focus, or a
  // box comes up as the program is being activated): the main window.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(window) && CanOwn(window)) return window;
  return nullptr;
}

void OwnDialog(QWidget& window, QWidget* owner) {
  // Never its own owner, nor owned by a window of its own.
  if (owner) owner = owner->window();
  if (owner == &window || (owner && window.isAncestorOf(owner))) owner = nullptr;
  if (!owner) owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
  Qt::WindowFlags flags = window.windowFlags();
  const Qt::WindowType type = window.windowType() == Qt::Tool ? Qt::Tool : Qt::Dialog;
  flags &= ~(Qt::WindowType_Mask | Qt::WindowMinMaxButtonsHint | Qt::WindowFullscreenButtonHint);
  // The hints named, so that no window system adds its own buttons.
  flags |= type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
  // A shown window would be hidden by the change; it keeps what it has.
  if (window.isVisible()) return;
  if (owner != window.parentWidget() || flags != window.windowFlags()) window.setParent(owner, flags);
  window.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
}

void ShowMessage(const std::string& text) { MessageBox(text, "", MB_OK); }

void MessageBeep() {
  if (BeepHook()) {
    BeepHook()();
    return;
  }
  if (!Headless()) QApplication::beep();
}

void SetMessageBoxHook(MessageBoxHook hook) { BoxHook() = std::move(hook); }

void SetBeepHook(std::function<void()> hook) { BeepHook() = std::move(hook); }

MessageCapture::MessageCapture() {
  ActiveCapture() = this;
  SetMessageBoxHook([this](const MessageBoxCall& call) {
    boxes.push_back(call);
    if (answers.empty()) return static_cast<int>(IDOK);
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer == kEnter ? DefaultAnswer(call.flags) : answer;
  });
  SetBeepHook([this] { ++beeps; });
}

MessageCapture::~MessageCapture() {
  if (ActiveCapture() == this) {
    ActiveCapture() = nullptr;
    SetMessageBoxHook(nullptr);
    SetBeepHook(nullptr);
  }
}

}  // namespace platform
