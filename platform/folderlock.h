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

// The lock for reading a file, changing it and putting the new one in its
// place, for every writer that does so (the settings, the colours file, the
// source files): the folder's lock where the replacement lands, the name
// matched as the readers match it and its links followed, so that copies
// reaching one file through a link and through its own path exclude each
// other. Once the lock is held, what the profile functions keep of the
// file is forgotten: another copy may have replaced it, and its report of
// that may not have come in yet.
class TFileChangeLock {
 public:
  explicit TFileChangeLock(const std::string& path);
  TFileChangeLock(const TFileChangeLock&) = delete;
  TFileChangeLock& operator=(const TFileChangeLock&) = delete;
  // False when the folder could not be locked, errno telling why.
  explicit operator bool() const { return static_cast<bool>(lock_); }

 private:
  TFolderLock lock_;
};

}  // namespace platform
