#pragma once
// Exceptions stop at the Qt boundary: every handler Qt calls runs through
// guarded(), which catches everything and hands the message to one error
// hook. In the program the hook shows a message box after the handler has
// returned; in tests the messages are recorded for the test to read.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

using ErrorHook = std::function<void(const std::string& message)>;
// Null restores the default (the presenter's box, or a record in test mode).
void SetErrorHook(ErrorHook hook);
// How an error reaches the user when no hook is set outside the tests. This
// layer has no windows: the widget layer presents errors in a message box
// (dialogs.cpp installs it); without one they go to stderr.
void SetErrorPresenter(ErrorHook presenter);
void ReportError(const std::string& message);
// Messages the default hook recorded in test mode (cleared by the call).
std::vector<std::string> TakeReportedErrors();

// Whether the process runs under the test harness (QStandardPaths test mode).
bool InTestMode();

void ReportCurrentException();
// The text of the exception being handled ("Unknown error" for one that
// carries none): what ReportCurrentException reports. Call only in a catch.
std::string CurrentExceptionMessage();

template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (...) {
    ReportCurrentException();
  }
}

// A handler for Qt to call, a slot or a control's event: f run through
// guarded(). What the signal passes is not handed on; a handler that needs
// it calls guarded() itself.
template <class F>
auto GuardedSlot(F f) {
  return [f = std::move(f)](auto&&...) { guarded(f); };
}

}  // namespace platform
