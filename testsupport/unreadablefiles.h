#pragma once
// The ways a file the program reads can be gone or closed to the user when it
// comes to read it, each with the reason the system gives, for the tests of
// every reader that must tell such a file as such.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/os/sysutils.h"

namespace testsupport {

struct UnreadableFileCase {
  const char* what;
  std::function<void(const std::string& path)> spoil;
  const char* reason;   // the system's text, as the messages end with it
  // Closed only where permission checks bind (testsupport/permissions.h:
  // PermissionsBind); root passes them otherwise.
  bool byPermissions = false;
};

inline std::vector<UnreadableFileCase> UnreadableFileCases() {
  return {
      {"deleted", [](const std::string& path) { platform::DeleteFile(path); }, "No such file or directory"},
      {"a folder in its place",
       [](const std::string& path) {
         platform::DeleteFile(path);
         platform::ForceDirectories(path);
       },
       "Is a directory"},
      {"not readable by the user", [](const std::string& path) { ::chmod(path.c_str(), 0200); }, "Permission denied",
       true},
  };
}

}  // namespace testsupport
