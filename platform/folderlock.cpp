#include "platform/folderlock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/filewriter.h"
#include "platform/profile.h"
#include "platform/textfile.h"

namespace platform {

namespace {

std::mutex settingsMutex;
TLockWaitHook waitHook;
TLockWaitTimes waitTimes;
TLockOpenCall openCall = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };

}  // namespace

TLockWaitTimes LockWaitTimes() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return waitTimes;
}

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Trimmed(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  return text;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

// The bytes of a small file, read as every file is read; false, errno
// telling why, when it cannot be read (ENOENT: it is gone). A lock that
// cannot be read is an answer here, not a failure to tell.
bool ReadSmall(const std::string& path, std::string& bytes) {
  try {
    bytes = ReadFileBytes(path, TPathReading::AsGiven);
    return true;
  } catch (const EFOpenError&) {
    const int error = errno;   // the reader's reason
    bytes.clear();
    errno = error;
    return false;
  }
}

// This boot of the host: a process number names one process for one boot.
const std::string& BootId() {
  static const std::string boot = [] {
    std::string bytes;
    ReadSmall("/proc/sys/kernel/random/boot_id", bytes);
    return Trimmed(bytes);
  }();
  return boot;
}

// The space this process's number counts in: a copy in a container (a
// sandbox, a PID namespace of its own) numbers its processes apart from the
// host's, and one number names another process in each. Looked up each
// time: a process may move to another space (and a test does).
std::string PidSpace() {
  char link[128];
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// A process's state letter and start (clock ticks since the boot) from its
// /proc folder ("self", or a number); false, errno telling why, when it
// cannot be read (ENOENT: gone; EIO: not as /proc writes it).
bool ProcessStat(const std::string& process, std::string& state, std::string& start) {
  std::string bytes;
  if (!ReadSmall("/proc/" + process + "/stat", bytes)) return false;
  // The command name in parentheses may hold blanks and parentheses: the
  // fields count from the last ")". State is the third field, the start the
  // twenty-second.
  size_t at = bytes.rfind(')');
  if (at == std::string::npos) {
    errno = EIO;   // never a stale ENOENT, read as a process gone
    return false;
  }
  std::vector<std::string> fields;
  for (at = bytes.find_first_not_of(' ', at + 1); at != std::string::npos && fields.size() < 20;) {
    const size_t end = bytes.find(' ', at);
    fields.push_back(bytes.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? end : bytes.find_first_not_of(' ', end);
  }
  if (fields.size() < 20) {
    errno = EIO;
    return false;
  }
  state = fields[0];
  start = fields[19];
  return true;
}

// By "self": where /proc is the host's and this copy runs in a container of
// its own numbers, /proc/<getpid()> is another process.
std::string OwnStart() {
  std::string state, start;
  ProcessStat("self", state, start);
  return start;
}

std::string FreshId() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

// What a lock file of this process holds: one line a field, the id last, so
// that a file whose writer is not done yet is known as unfinished.
std::string LockContent() {
  return "host=" + HostName() + "\nboot=" + BootId() + "\npidns=" + PidSpace() + "\npid=" + std::to_string(::getpid()) +
         "\nstart=" + OwnStart() + "\ntime=" + std::to_string(static_cast<int64_t>(::time(nullptr))) +
         "\nid=" + FreshId() + "\n";
}

// The holder a lock file names; false when the file is not finished (or is
// no lock file of ours).
bool ParseLock(const std::string& bytes, TLockHolder& holder) {
  holder = TLockHolder{};
  if (bytes.empty() || bytes.back() != '\n') return false;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find('\n', at);
    const std::string line = bytes.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    try {
      if (key == "host") holder.host = value;
      else if (key == "boot") holder.boot = value;
      else if (key == "pidns") holder.pidns = value;
      else if (key == "pid") holder.pid = static_cast<pid_t>(std::stol(value));
      else if (key == "start") holder.start = value;
      else if (key == "time") holder.taken = std::stoll(value);
      else if (key == "id") holder.id = value;
    } catch (const std::exception&) {
      return false;
    }
  }
  return holder.Known() && !holder.id.empty();
}

// Whether the holder's process number names a process this copy can look
// at: the same host name, and the same boot and the same process-number
// space where both are known (two machines may share a name; after a
// restart of this one, or in a container beside it, the holder's number
// names another process).
bool SameHost(const TLockHolder& holder) {
  const std::string pidns = PidSpace();
  return holder.host == HostName() && (holder.boot.empty() || BootId().empty() || holder.boot == BootId()) &&
         (holder.pidns.empty() || pidns.empty() || holder.pidns == pidns);
}

// Whether the process a holder on this host names has certainly ended: no
// process has its number, or the one that has is another (started at
// another moment), or it has ended and waits to be reaped.
bool ProcessGone(const TLockHolder& holder) {
  const int signalled = ::kill(holder.pid, 0) == 0 ? 0 : errno;
  if (signalled == ESRCH) return true;
  std::string state, start;
  // EPERM: another user's process has the number, which /proc may hide
  // (mounted with hidepid) and then calls missing.
  if (!ProcessStat(std::to_string(holder.pid), state, start)) return errno == ENOENT && signalled != EPERM;
  if (state == "Z" || state == "X") return true;
  return !holder.start.empty() && !start.empty() && start != holder.start;
}

// The file writer's own loop goes through the calls its tests replace to
// fail a replacement; a lock file is not a replacement and must not fail
// with it.
bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Removes another copy's lock file while it still holds bytes: never one
// that another copy has made in its place since it was read.
void RemoveIfSame(const std::string& path, const std::string& bytes) {
  std::string now;
  if (ReadSmall(path, now) && now == bytes) ::unlink(path.c_str());
}

std::string HolderWords(const TLockWait& wait) {
  const TLockHolder& holder = wait.Holder();
  if (!holder.Known()) return "which one is not known yet";
  std::string words = "on " + holder.host + ", process " + std::to_string(holder.pid);
  if (const int64_t held = wait.HeldSeconds(); held >= 0) words += ", for " + std::to_string(held) + " s";
  return words;
}

}  // namespace

// ---------------------------------------------------------------- settings

TLockWaitHook SetLockWaitHook(TLockWaitHook hook) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  std::swap(waitHook, hook);
  return hook;
}

TLockWaitTimes SetLockWaitTimes(const TLockWaitTimes& times) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  const TLockWaitTimes old = waitTimes;
  waitTimes = times;
  return old;
}

TLockOpenCall SetLockOpenCall(TLockOpenCall call) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  std::swap(openCall, call);
  return call;
}

bool WaitUnattended(TLockWait& wait) {
  const TLockWaitTimes times = LockWaitTimes();
  while (wait.WaitedMs() < times.unattendedMs) {
    Pause(times.pollMs);
    if (wait.TryAgain()) return true;
  }
  return false;
}

// ---------------------------------------------------------------- TLockWait

TLockWait::TLockWait(TFileChangeLock& lock) : lock_(lock), startedMs_(NowMs()) {}

const std::string& TLockWait::File() const { return lock_.path_; }
const std::string& TLockWait::LockFile() const { return lock_.lockFile_; }
bool TLockWait::OtherHost() const { return holder_.Known() && !SameHost(holder_); }

int64_t TLockWait::HeldSeconds() const {
  if (!holder_.Known() || holder_.taken <= 0) return -1;
  return std::max<int64_t>(0, static_cast<int64_t>(::time(nullptr)) - holder_.taken);
}

int64_t TLockWait::WaitedMs() const { return NowMs() - startedMs_; }

std::string TLockWait::Text() const {
  std::string text = "\"" + File() + "\" is being changed by another copy of the program (" + HolderWords(*this) +
                     ").\r\nWaiting until it is done...";
  if (OtherHost())
    text += "\r\n\r\nIf the program no longer runs on " + holder_.host + ", its lock was left behind: deleting \"" +
            LockFile() + "\" frees the file.";
  return text;
}

bool TLockWait::TryAgain() {
  if (!lock_.done_) {
    switch (lock_.Attempt(holder_)) {
      case TFileChangeLock::TAttempt::Held:
        lock_.held_ = lock_.done_ = true;
        break;
      case TFileChangeLock::TAttempt::NoLock:
        lock_.error_ = errno;
        lock_.done_ = true;
        break;
      case TFileChangeLock::TAttempt::Busy:
        break;
    }
  }
  return lock_.done_;
}

// ---------------------------------------------------------------- TFileChangeLock

namespace {

// ".<name>.~lock" beside the file: hidden, and matched by no search for
// source files ("*.ini") or catalogs ("*.cmp").
std::string LockFileOf(const std::string& file) {
  return ExtractFilePath(file) + "." + ExtractFileName(file) + ".~lock";
}

}  // namespace

TFileChangeLock::TFileChangeLock(const std::string& path)
    : path_(path), file_(ReplacementTarget(ResolveFilePath(path))), lockFile_(LockFileOf(file_)) {
  TLockWait wait(*this);
  const TLockWaitTimes times = LockWaitTimes();
  for (int pause = 5; !wait.TryAgain();) {
    if (wait.WaitedMs() >= times.quietMs) {
      TLockWaitHook hook;
      {
        std::lock_guard<std::mutex> lock(settingsMutex);
        hook = waitHook;
      }
      // A hook that answers true with the wait not over is asked again.
      while (!done_) {
        const bool goOn = hook ? hook(wait) : WaitUnattended(wait);
        if (!goOn && !done_) {
          RemoveMade(lockFile_, own_);   // one made at a try that could not look at it after
          throw EFileLocked("\"" + path_ + "\" is being changed by another copy of the program (" + HolderWords(wait) +
                            "). Nothing was written.");
        }
      }
      break;
    }
    Pause(pause);
    pause = std::min(pause * 2, 50);
  }
  // A network or FUSE client answers from its cache of the file's status
  // for a while: a size from before another machine's replacement would cut
  // the read that follows short. Asked afresh from the server, once.
  struct statx fresh;
  ::statx(AT_FDCWD, file_.c_str(), AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh);
  FlushPrivateProfile(path);
  errno = held_ ? 0 : error_;
}

TFileChangeLock::~TFileChangeLock() {
  // Only the lock this copy made: one taken over meanwhile is another's.
  if (held_) RemoveMade(lockFile_, own_);
}

void TFileChangeLock::RemoveMade(const std::string& path, TMade& made) {
  struct stat st;
  if (made.known && ::lstat(path.c_str(), &st) == 0 && made.Is(st)) ::unlink(path.c_str());
  made = TMade{};
}

bool TFileChangeLock::Create(const std::string& path, TMade& made) {
  TLockOpenCall call;
  {
    std::lock_guard<std::mutex> lock(settingsMutex);
    call = openCall;
  }
  int fd;
  do {
    fd = call(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;   // made stays: a file of this copy's may be in the way
  // Readable by every user whatever the umask: the holder is no secret, and
  // one who could not read it could not tell a live lock from one left
  // behind. Where the file system keeps no modes it reads as all files do.
  (void)::fchmod(fd, 0644);
  bool written = WriteAll(fd, LockContent());
  int error = errno;
  // Known by device and inode from here on, never by reading it back. No
  // link left: removed as unfinished while this copy was held up (an inode
  // freed so may come back under another copy's lock).
  made = TMade{};
  struct stat st;
  if (written && ::fstat(fd, &st) != 0) {
    written = false;
    error = errno;
  } else if (written) {
    made = TMade{st.st_dev, st.st_ino, st.st_nlink > 0};
  }
  if (::close(fd) != 0 && written && errno != EINTR) {   // a network file system may tell a failed write here
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(path.c_str());
    made = TMade{};
    errno = error == EEXIST ? EIO : error;   // never mistaken for a lock that is there
    return false;
  }
  return true;
}

bool TFileChangeLock::StaysUnfinished(TSighting& sighting, const std::string& bytes) {
  const int64_t now = NowMs();
  if (sighting.bytes != bytes || sighting.sinceMs == 0) {
    sighting = TSighting{bytes, now};
    return false;
  }
  return now - sighting.sinceMs >= LockWaitTimes().unfinishedMs;
}

TFileChangeLock::TAttempt TFileChangeLock::Attempt(TLockHolder& holder) {
  // A lock file removed between the refused create and the read: at once again.
  for (int tries = 0; tries < 3; ++tries) {
    struct stat st;
    if (Create(lockFile_, own_)) {
      // Only a file still unfinished is ever taken over: one that was while
      // this copy wrote it is another's now. One that cannot be looked at
      // now stays this copy's, known as its own at the next try.
      const bool looked = ::lstat(lockFile_.c_str(), &st) == 0;
      if (looked && own_.Is(st)) return TAttempt::Held;
      if (looked || errno == ENOENT) own_ = TMade{};
      return TAttempt::Busy;
    }
    if (errno != EEXIST) return TAttempt::NoLock;
    if (own_.known && ::lstat(lockFile_.c_str(), &st) == 0 && own_.Is(st)) return TAttempt::Held;
    std::string seen;
    if (!ReadSmall(lockFile_, seen)) {
      if (errno == ENOENT) continue;
      // One this user may not read (another user's, its mode not kept): its
      // holder is not known, and it is never judged left behind.
      holder = TLockHolder{};
      return TAttempt::Busy;
    }
    const bool finished = ParseLock(seen, holder);
    if (finished ? SameHost(holder) && ProcessGone(holder) : StaysUnfinished(lockSeen_, seen))
      return TakeOver(seen, holder);
    return TAttempt::Busy;
  }
  return TAttempt::Busy;
}

// A lock file left by a copy that has certainly ended is removed and made
// anew. Two copies that find it at once must not both take it: each takes
// a guard first (".<name>.~lock~", made as the lock is), and under it looks
// at the lock file again; only while it is still the one left behind is it
// removed. Its holder is gone and every other taker waits for the guard,
// so nobody can have changed it in between.
TFileChangeLock::TAttempt TFileChangeLock::TakeOver(const std::string& seen, TLockHolder& holder) {
  const std::string guard = lockFile_ + "~";
  TMade ownGuard;
  if (!Create(guard, ownGuard)) {
    if (errno != EEXIST) return TAttempt::Busy;
    // A guard is held for a moment only; one whose copy ended is removed.
    // One gone meanwhile is tried again; one this user may not read is
    // never judged.
    std::string guardSeen;
    if (!ReadSmall(guard, guardSeen)) return TAttempt::Busy;
    TLockHolder guardHolder;
    const bool finished = ParseLock(guardSeen, guardHolder);
    if (finished ? SameHost(guardHolder) && ProcessGone(guardHolder) : StaysUnfinished(guardSeen_, guardSeen))
      RemoveIfSame(guard, guardSeen);
    return TAttempt::Busy;
  }
  TAttempt attempt = TAttempt::Busy;
  std::string now;
  const bool read = ReadSmall(lockFile_, now);
  if (read ? now == seen : errno == ENOENT) {
    if (read) ::unlink(lockFile_.c_str());
    lockSeen_ = TSighting{};
    if (Create(lockFile_, own_))
      attempt = TAttempt::Held;
    else if (errno != EEXIST)
      attempt = TAttempt::NoLock;
  } else if (read) {
    ParseLock(now, holder);
  } else {
    holder = TLockHolder{};   // no longer readable: never compared, never removed
  }
  const int error = errno;
  RemoveMade(guard, ownGuard);
  errno = error;
  return attempt;
}

}  // namespace platform
