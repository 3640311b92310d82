#include "platform/folderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/filewriter.h"
#include "platform/profile.h"
#include "platform/sysutils.h"

namespace platform {

// flock, not fcntl: its lock belongs to the open folder, so threads of one
// process exclude each other as well, and closing some other descriptor of
// the folder does not drop it.
TFolderLock::TFolderLock(const std::string& folder)
    : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    errno = error;
  }
}

TFolderLock::~TFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

TFileChangeLock::TFileChangeLock(const std::string& path)
    : lock_(ExtractFilePath(ReplacementTarget(ResolveFilePath(path)))) {
  const int error = errno;   // a lock that failed tells why
  FlushPrivateProfile(path);
  errno = error;
}

}  // namespace platform
