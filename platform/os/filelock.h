#pragma once
// The lock that copies of the program take before they read a file, change
// it and put the new one in its place. Without it two copies read the same
// file and the later replacement drops the earlier one's change.
//
// The lock is a file of its own beside the file it guards (".<name>.~lock":
// hidden, and no search for source files or catalogs lists it), naming the
// copy that holds it: its host and machine, the machine's boot, its process
// and that process's start, and when it was taken by its clock. It is
// written whole under a name of its own first and then linked to the lock's
// name, which fails when a lock is there: a lock file is complete from the
// moment it appears, also to a client that caches sizes. Only a file system
// without links (FAT, exFAT) has it created in place, exclusively. Made so,
// it reaches every machine that sees the folder, also over a share that
// forwards no kernel lock, and it guards one file: work on one file never
// holds up another. Every user who can see the folder may read it, so that
// none mistakes a lock he cannot read for one left behind.
//
// It is removed when the lock ends. One left behind by a copy that certainly
// ended is taken over at once: a copy of an earlier boot of this machine
// (known by its machine identity, not its host name), a copy of this boot and
// process-number space whose process is gone, or this very copy, which
// keeps a list of the locks it holds. A holder whose machine, boot or space
// is not known may be alive: its lock is waited for, and a wait longer than
// about a second is shown to the user, who can end it or take the lock over
// behind a warning (SetLockWaitHook). A lock file that cannot be read or
// removed, or a folder in its place, is told at once with its name and the
// reason.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/fileidentity.h"
#include "platform/os/sysutils.h"

namespace platform {

// The copy of the program that holds a lock, as its lock file names it.
struct TLockHolder {
  std::string host;
  std::string machine;    // the machine's identity (machine-id); older copies' lock files name none
  std::string boot;       // the machine's boot: a process number counts for one boot only
  std::string pidns;      // the space pid is numbered in ("pid:[...]": a container has its own)
  pid_t pid = 0;
  std::string start;      // when that process started, in the machine's clock ticks since the boot
  int64_t taken = 0;      // when the lock was taken: seconds since 1970 by the holder's clock
  std::string id;         // this taking of the lock, apart from every other
  bool Known() const { return pid > 0 && !host.empty(); }
};

// A change that did not get its file's lock: the user ended the wait, a
// wait without a window was given up, or the lock file could not be made
// or removed for a reason that waiting does not cure. Its message names the
// file, the holder or the reason, and says that nothing was written.
class EFileLocked : public Exception {
  using Exception::Exception;
};

// The message of the last EFileLocked raised on this thread, until a lock is
// asked for again: for writers that answer a refused lock with false and
// errno EBUSY, so that their callers can say that the lock was why.
const std::string& LastLockRefusal();

class TFileChangeLock;

// A lock file this copy made, known by its device and inode (its bytes may
// not be readable again when it is looked for), and the id it holds.
struct TOwnLockFile {
  TFileStat stat;
  std::string id;
  bool known = false;
};

// A lock file as this copy judged it, and may remove: the file at its name
// then, by device and inode, with its bytes (or, when they cannot be read,
// its size and times).
struct TJudgedLockFile {
  std::string path;
  TFileStat stat;
  std::string bytes;
  bool readable = false;
  bool folder = false;
  uid_t owner = 0;
};

// A wait for a file's lock, as the hook sees it.
class TLockWait {
 public:
  // The file whose change waits, and the lock file it waits on.
  const std::string& File() const;
  const std::string& LockFile() const;
  // The holder as its lock file named it at the last try (not Known() when
  // the file names none or cannot be read).
  const TLockHolder& Holder() const { return holder_; }
  // Whether the holder may run on another machine, after another boot or in
  // another process-number space (a container's): where this copy cannot
  // tell whether it still runs.
  bool OtherHost() const;
  // What keeps the lock from being judged, told at once: a lock file that
  // cannot be read or removed, or a folder at its name, with the reason.
  // Empty while the lock names a holder that may still run.
  const std::string& Problem() const { return problem_; }
  // How long this copy has waited, in milliseconds.
  int64_t WaitedMs() const;
  // What the wait is for, in the user's words.
  std::string Text() const;
  // Whether the user may take the lock over: a lock file that can be
  // removed is in the way; and the warning to show before.
  bool CanTakeOver() const;
  std::string TakeOverWarning() const;
  // Tries to take the lock once more: true once the wait is over (the lock
  // held, the file's folder found to take no lock, or a failure to tell).
  bool TryAgain();
  // Takes the lock over as the user asked: removes the lock file judged at
  // the last try, only while it is still that file, and under the guard
  // that keeps two copies from taking over at once; true once the wait is
  // over. False when the lock changed meanwhile (Holder() names the new one).
  bool TakeOver();

 private:
  friend class TFileChangeLock;
  explicit TLockWait(TFileChangeLock& lock);
  bool Settle(int attempt);
  TFileChangeLock& lock_;
  TLockHolder holder_;
  std::string problem_;
  bool removable_ = false;
  int troubles_ = 0;
  int64_t startedMs_;
};

// Called once a wait has lasted about a second, or at once when the lock
// file has a problem to tell: waits itself, calling TryAgain every 100 to
// 200 ms, until TryAgain (or TakeOver) answers true (returns true) or the
// user ends the wait (returns false; the change raises EFileLocked). The
// program installs a dialog (lockwait.h); without a hook the wait goes on
// without a word for a while (TLockWaitTimes::unattendedMs) and is then
// given up.
using TLockWaitHook = std::function<bool(TLockWait&)>;
// Installs a hook (null: the wait without a window); returns the one it replaces.
TLockWaitHook SetLockWaitHook(TLockWaitHook hook);
// The wait without a window, for a hook that has none to show (another thread's lock).
bool WaitUnattended(TLockWait& wait);

// The times of a wait, in milliseconds: the quiet start before the hook is
// called, the pause between tries after it, and how long a wait without a
// window lasts. Tests shorten them; returns the times they replace.
struct TLockWaitTimes {
  int quietMs = 1000;
  int pollMs = 150;
  int unattendedMs = 30000;
};
TLockWaitTimes SetLockWaitTimes(const TLockWaitTimes& times);
TLockWaitTimes LockWaitTimes();

// How many tries in a row may fail for a reason that is no answer (EIO,
// ESTALE, ETIMEDOUT, EBUSY: a share in trouble, a removal still pending)
// before the failure is told.
constexpr int kLockTroubleTries = 10;

// The calls that make and remove lock files. Tests put in ones that fail as
// a share in trouble or a file system without links would; returns the
// ones they replace.
struct TLockCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
};
TLockCalls SystemLockCalls();
TLockCalls SetLockCalls(const TLockCalls& calls);

// Removes from folder the lock files (and their unfinished parts) left by
// copies of this machine that certainly ended, as a folder is opened: locks
// of files nobody saves again would otherwise hold up other machines for
// ever. Answers how many it removed.
int RemoveLocksOfEndedCopies(const std::string& folder);

// The lock for reading a file, changing it and putting the new one in its
// place, for every writer that does so (the settings, the colours file, the
// source files): the lock of the file the replacement lands in, the name
// matched as the readers match it and its links followed, so that copies
// reaching one file through a link and through its own path exclude each
// other. Once the lock is held, what the profile functions keep of the
// file is forgotten: another copy may have replaced it, and its report of
// that may not have come in yet.
//
// Where the folder takes no lock (it refuses new files, a read-only medium,
// a file system without the calls, a name too long) the object holds none
// and the change goes on: such a writer compares the file's bytes with what
// it read once more just before it writes. A wait the user ends, one given
// up, and a lock that cannot be made or removed raise EFileLocked.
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
  enum class TAttempt { Held, Busy, NoLock, Trouble };
  TAttempt Attempt(TLockWait& wait);
  TAttempt TakeOver(TLockWait& wait);
  TAttempt NotRemoved(TLockWait& wait, const TJudgedLockFile& judged, const TLockHolder& holder, int error);
  TAttempt Trouble(const std::string& what, int error);
  const std::string& JudgedName() const { return judged_.path.empty() ? lockFile_ : judged_.path; }

  std::string path_, file_, lockFile_;
  TOwnLockFile own_;
  TJudgedLockFile judged_;    // the file in the way at the last try
  bool guardInWay_ = false;   // it is the guard of another copy's take-over
  bool noNewFiles_ = false;   // the folder takes no file of this user's
  std::vector<std::string> strays_;   // names of this copy's whose removal failed
  bool held_ = false;
  bool done_ = false;   // held, no lock to be had, or a failure to tell: the wait is over
  int error_ = 0;
  std::string trouble_;   // what failed at the last try, for a failure told after kLockTroubleTries
  std::string failure_;
};

}  // namespace platform
