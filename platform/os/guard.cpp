/*
 * Sends each reported error message to one place. A hook set by SetErrorHook comes first; without
 * one, test mode records the message for TakeReportedErrors, otherwise the presenter shows it, and
 * without a presenter it goes to stderr. The hook, presenter and record are statics made on first
 * use.
 */
#include "platform/os/guard.h"

#include <QStandardPaths>

#include <cstdio>
#include <exception>

namespace platform {

namespace {
ErrorHook& Hook() {
  static ErrorHook hook;
  return hook;
}
ErrorHook& Presenter() {
  static ErrorHook presenter;
  return presenter;
}
std::vector<std::string>& Recorded() {
  static std::vector<std::string> errors;
  return errors;
}
}  // namespace

bool InTestMode() { return QStandardPaths::isTestModeEnabled(); }

void SetErrorHook(ErrorHook hook) { Hook() = std::move(hook); }

void SetErrorPresenter(ErrorHook presenter) { Presenter() = std::move(presenter); }

void ReportError(const std::string& message) {
  if (Hook()) {
    Hook()(message);
    return;
  }
  if (InTestMode()) {
    Recorded().push_back(message);
    return;
  }
  if (Presenter()) {
    Presenter()(message);
    return;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
}

std::vector<std::string> TakeReportedErrors() {
  std::vector<std::string> out;
  // The swap leaves the record empty, so each message is handed out once.
  out.swap(Recorded());
  return out;
}

std::string CurrentExceptionMessage() {
  try {
    // The bare throw rethrows the exception being handled so its type can be matched; with no
    // exception active it calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void ReportCurrentException() { ReportError(CurrentExceptionMessage()); }

}  // namespace platform
