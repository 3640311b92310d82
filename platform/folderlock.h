#pragma once
// The lock that copies of the program take before they read a file, change
// it and put the new one in its place: held on the file's folder, since the
// replacement is a new file and a lock on the old one would guard nothing.
// Without it two copies read the same file and the later replacement drops
// the earlier one's change.
#include <string>

namespace platform {

class TFolderLock {
 public:
  // Waits for the folder's lock; a folder that cannot be opened gives an
  // object that holds none (false), errno telling why.
  explicit TFolderLock(const std::string& folder);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace platform
