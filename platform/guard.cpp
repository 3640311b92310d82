/*
 * Routes every error message to one place: an installed hook takes it; failing that, in Qt's test
 * mode it is kept until TakeReportedErrors collects it; otherwise a message box is posted to the
 * application's event loop.
 */
#include "platform/guard.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <exception>

#include "platform/dialogs.h"
#include "platform/timers.h"

namespace platform {

namespace {
ErrorHook& Hook() {
  static ErrorHook hook;
  return hook;
}
std::vector<std::string>& Recorded() {
  static std::vector<std::string> errors;
  return errors;
}
}  // namespace

bool InTestMode() { return QStandardPaths::isTestModeEnabled(); }

void SetErrorHook(ErrorHook hook) { Hook() = std::move(hook); }

void ReportError(const std::string& message) {
  if (Hook()) {
    Hook()(message);
    return;
  }
  if (InTestMode()) {
    Recorded().push_back(message);
    return;
  }
  // Never a modal box from inside paint, layout or a timer tick: after it.
  Post(QCoreApplication::instance(), [message] { MessageBox(message, "", MB_OK | MB_ICONERROR); });
}

// Swapping empties the record, so each message is returned only once.
std::vector<std::string> TakeReportedErrors() {
  std::vector<std::string> out;
  out.swap(Recorded());
  return out;
}

// Rethrows the exception being handled, so it may only be called inside a catch block.
std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void ReportCurrentException() { ReportError(CurrentExceptionMessage()); }

}  // namespace platform
