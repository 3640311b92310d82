/*
 * Records each shell-open URL through a hook set on construction and cleared on destruction, and
 * every open reports success.
 */
#include "testsupport/shellopen.h"

#include <QUrl>

#include "platform/os/shell.h"

namespace testsupport {

ShellOpenCapture::ShellOpenCapture() {
  platform::SetShellOpenHook([this](const std::string& url) {
    urls.push_back(url);
    return true;
  });
}

ShellOpenCapture::~ShellOpenCapture() { platform::SetShellOpenHook(nullptr); }

std::vector<std::string> ShellOpenCapture::Files() const {
  std::vector<std::string> files;
  for (const std::string& url : urls) {
    // A URL that names no local file gives an empty entry, so Files stays index-aligned with urls.
    const QUrl parsed = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    files.push_back(parsed.isLocalFile() ? parsed.toLocalFile().toStdString() : std::string());
  }
  return files;
}

}  // namespace testsupport
