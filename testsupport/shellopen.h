#pragma once
// What the program hands the desktop to open (platform::ShellOpen) while a
// capture lives: the URLs as the desktop would get them, and the local files
// they name; nothing is opened, and every open succeeds.
#include <string>
#include <vector>

namespace testsupport {

class ShellOpenCapture {
 public:
  ShellOpenCapture();
  ~ShellOpenCapture();
  ShellOpenCapture(const ShellOpenCapture&) = delete;
  ShellOpenCapture& operator=(const ShellOpenCapture&) = delete;

  // Fully encoded, as handed over ("file:///..." for a file).
  std::vector<std::string> urls;
  // The local file each URL names, decoded ("" for a URL that names none).
  std::vector<std::string> Files() const;
};

}  // namespace testsupport
