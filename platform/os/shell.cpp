// Special folders on Linux. My Documents and the desktop are the XDG user
// folders. The Windows folder stands in as "/etc" (machine-wide settings
// such as "win.ini" would live there) and the system folder as "/usr/lib"
// (the shared libraries). Program Files and Common Files come from the
// machine scope of the registry stand-in (see registry.cpp).
#include "platform/os/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

#include <functional>

#include "platform/os/registry.h"
#include "platform/os/sysutils.h"

namespace platform {

namespace {

std::string& ProgramOverride() {
  static std::string path;
  return path;
}

std::function<bool(const std::string&)>& OpenHook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

std::function<bool(const std::string&)>& DesktopOpener() {
  static std::function<bool(const std::string&)> opener;
  return opener;
}

std::string WithoutSlash(std::string path) { return ExcludeTrailingPathDelimiter(path); }

std::string MachineValue(const char* name) {
  TRegistry reg(TRootKey::HKEY_LOCAL_MACHINE);
  if (!reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion")) return "";
  return reg.ReadString(name);
}

}  // namespace

std::string SpecialFolderPath(TSpecialFolder folder) {
  switch (folder) {
    case TSpecialFolder::Desktop:
      return WithoutSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString());
    case TSpecialFolder::Personal:
      return WithoutSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    case TSpecialFolder::Windows:
      return "/etc";
    case TSpecialFolder::System:
      return "/usr/lib";
    case TSpecialFolder::ProgramFiles:
      return WithoutSlash(MachineValue("ProgramFilesDir"));
    case TSpecialFolder::CommonFiles:
      return WithoutSlash(MachineValue("CommonFilesDir"));
  }
  return "";
}

std::string ProgramFilePath() {
  if (!ProgramOverride().empty()) return ProgramOverride();
  if (QCoreApplication::instance()) {
    QString path = QCoreApplication::applicationFilePath();
    if (!path.isEmpty()) return path.toStdString();
  }
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void SetProgramFilePath(const std::string& path) { ProgramOverride() = path; }

void SetShellOpenHook(std::function<bool(const std::string&)> hook) { OpenHook() = std::move(hook); }

void SetDesktopOpener(std::function<bool(const std::string&)> opener) { DesktopOpener() = std::move(opener); }

bool ShellOpen(const std::string& pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  const QString text = QString::fromStdString(pathOrUrl);
  QUrl url;
  if (text.startsWith('/')) {
    if (!QFileInfo::exists(text)) return false;
    url = QUrl::fromLocalFile(text);
  } else {
    // A file there, relative to the current folder, is that file, not a
    // host of that name.
    url = QUrl::fromUserInput(text, QDir::currentPath());
  }
  if (!url.isValid()) return false;
  // The desktop is handed the URL fully encoded, whatever letters and
  // blanks the path holds.
  const std::string encoded = url.toString(QUrl::FullyEncoded).toStdString();
  if (OpenHook()) return OpenHook()(encoded);
  return DesktopOpener() && DesktopOpener()(encoded);
}

}  // namespace platform
