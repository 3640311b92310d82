#pragma once
// The lock that copies of the program take before they read a file, change
// it and put the new one in its place. Without it two copies read the same
// file and the later replacement drops the earlier one's change.
//
// The lock is a file of its own beside the file it guards, created only
// where no such file is (".<name>.~lock": hidden, and no search for source
// files or catalogs lists it), naming the copy that holds it: its host, its
// process and that process's start, and when it was taken. Made so, it
// reaches every machine that sees the folder, also over a share that
// forwards no kernel lock, and it guards one file: work on one file never
// holds up another. Every user who can see the folder may read it, so that
// none mistakes a lock he cannot read for one left behind. It is removed
// when the lock ends; one left behind by a copy that certainly ended (on
// this host and in this process-number space, its process gone or another
// process under its number) is taken over at once. A lock held by a copy
// that may be alive is waited for: locks are held only while a file is read
// and replaced, so a short wait is normal. A wait longer than about a second
// is shown to the user, who can end it (SetLockWaitHook).
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sysutils.h"

namespace platform {

// The copy of the program that holds a lock, as its lock file names it.
struct TLockHolder {
  std::string host;
  std::string boot;       // the host's boot: a process number counts for one boot only
  std::string pidns;      // the space pid is numbered in ("pid:[...]": a container has its own);
                          // empty where the lock file names none: this copy's then
  pid_t pid = 0;
  std::string start;      // when that process started, in the host's clock ticks since the boot
  int64_t taken = 0;      // when the lock was taken: seconds since 1970 by the holder's clock
  std::string id;         // this taking of the lock, apart from every other
  bool Known() const { return pid > 0 && !host.empty(); }
};

// A change that waited for another copy's lock and was cancelled by the
// user, or given up without a window to ask in. Its message names the file
// and the holder and says that nothing was written.
class EFileLocked : public Exception {
  using Exception::Exception;
};

class TFileChangeLock;

// A wait for a file's lock that has lasted about a second, as the hook sees it.
class TLockWait {
 public:
  // The file whose change waits, and the lock file it waits on.
  const std::string& File() const;
  const std::string& LockFile() const;
  // The holder as its lock file named it at the last try (not Known() while
  // the file is still being written, or when it cannot be read).
  const TLockHolder& Holder() const { return holder_; }
  // Whether the holder runs on another host, or under a process number of
  // another space (a container's), where this copy cannot tell whether it
  // still runs.
  bool OtherHost() const;
  // How long the holder has held the lock, in seconds by its clock (-1 when
  // not known), and how long this copy has waited, in milliseconds.
  int64_t HeldSeconds() const;
  int64_t WaitedMs() const;
  // What the wait is for, in the user's words.
  std::string Text() const;
  // Tries to take the lock once more: true once the lock is held, or once
  // the file's folder turns out to take no lock at all (the change goes on
  // without one); the wait is over then.
  bool TryAgain();

 private:
  friend class TFileChangeLock;
  explicit TLockWait(TFileChangeLock& lock);
  TFileChangeLock& lock_;
  TLockHolder holder_;
  int64_t startedMs_;
};

// Called once a wait has lasted about a second: waits itself, calling
// TryAgain every 100 to 200 ms, until TryAgain answers true (returns true)
// or the user ends the wait (returns false; the change raises EFileLocked).
// The program installs a dialog (lockwait.h); without a hook the wait goes
// on without a word for a while (TLockWaitTimes::unattendedMs) and is then
// given up.
using TLockWaitHook = std::function<bool(TLockWait&)>;
// Installs a hook (null: the wait without a window); returns the one it replaces.
TLockWaitHook SetLockWaitHook(TLockWaitHook hook);
// The wait without a window, for a hook that has none to show (another thread's lock).
bool WaitUnattended(TLockWait& wait);

// The times of a wait, in milliseconds: the quiet start before the hook is
// called, the pause between tries after it, how long a wait without a
// window lasts, and how long a lock file may stay unfinished before it
// counts as left by a copy that ended between making it and writing it (a
// copy writes it in the same breath). Tests shorten them; returns the
// times they replace.
struct TLockWaitTimes {
  int quietMs = 1000;
  int pollMs = 150;
  int unattendedMs = 30000;
  int unfinishedMs = 10000;
};
TLockWaitTimes SetLockWaitTimes(const TLockWaitTimes& times);
TLockWaitTimes LockWaitTimes();

// The call that creates a lock file (open with O_CREAT | O_EXCL). Tests put
// in one that fails as a folder that refuses new files or a file system
// without the call would; returns the one it replaces.
using TLockOpenCall = int (*)(const char* path, int flags, mode_t mode);
TLockOpenCall SetLockOpenCall(TLockOpenCall call);

// The lock for reading a file, changing it and putting the new one in its
// place, for every writer that does so (the settings, the colours file, the
// source files): the lock of the file the replacement lands in, the name
// matched as the readers match it and its links followed, so that copies
// reaching one file through a link and through its own path exclude each
// other. Once the lock is held, what the profile functions keep of the
// file is forgotten: another copy may have replaced it, and its report of
// that may not have come in yet.
//
// Where no lock can be had (a folder that refuses new files, a read-only
// medium, a file system without the calls) the object holds none and the
// change goes on: such a writer compares the file's bytes with what it read
// once more just before it writes. A wait the user ends, or one given up,
// raises EFileLocked.
class TFileChangeLock {
 public:
  explicit TFileChangeLock(const std::string& path);
  ~TFileChangeLock();
  TFileChangeLock(const TFileChangeLock&) = delete;
  TFileChangeLock& operator=(const TFileChangeLock&) = delete;
  // Whether the lock is held; when not, errno told why at the end of the
  // constructor.
  bool Held() const { return held_; }
  explicit operator bool() const { return held_; }
  const std::string& File() const { return file_; }
  const std::string& LockFile() const { return lockFile_; }

 private:
  friend class TLockWait;
  enum class TAttempt { Held, Busy, NoLock };
  // A file this copy made, known by its device and inode: its bytes may not
  // be readable again at the moment it is looked for.
  struct TMade {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    bool Is(const struct stat& st) const { return known && st.st_dev == device && st.st_ino == inode; }
  };
  TAttempt Attempt(TLockHolder& holder);
  TAttempt TakeOver(const std::string& seen, TLockHolder& holder);
  bool Create(const std::string& path, TMade& made);
  static void RemoveMade(const std::string& path, TMade& made);

  // A lock file seen unfinished (its writer not done yet) and since when:
  // one that stays so was left by a copy that ended while making it.
  struct TSighting {
    std::string bytes;
    int64_t sinceMs = 0;
  };
  bool StaysUnfinished(TSighting& sighting, const std::string& bytes);

  std::string path_, file_, lockFile_;
  TMade own_;
  bool held_ = false;
  bool done_ = false;   // held, or no lock to be had: the wait is over
  int error_ = 0;
  TSighting lockSeen_, guardSeen_;
};

}  // namespace platform
