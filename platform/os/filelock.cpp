#include "platform/os/filelock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/os/filewriter.h"
#include "platform/os/profile.h"
#include "platform/os/textfile.h"

namespace platform {

namespace {

std::mutex settingsMutex;
TLockWaitHook waitHook;
TLockWaitTimes waitTimes;
constexpr TLockCalls kSystemLockCalls = {[](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
                                         ::link, ::unlink};
TLockCalls lockCalls = kSystemLockCalls;

TLockCalls Calls() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return lockCalls;
}

thread_local std::string lastRefusal;

// The ids of the lock files (and guards) this process holds now: a lock
// file naming this process with another id is one it left behind.
std::mutex heldMutex;
std::set<std::string> heldHere;

void HoldHere(const std::string& id) {
  std::lock_guard<std::mutex> lock(heldMutex);
  heldHere.insert(id);
}

void ReleaseHere(const std::string& id) {
  std::lock_guard<std::mutex> lock(heldMutex);
  heldHere.erase(id);
}

bool HeldHere(const std::string& id) {
  std::lock_guard<std::mutex> lock(heldMutex);
  return heldHere.count(id) != 0;
}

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

std::string ReadTrimmed(const std::string& path) {
  std::string bytes;
  ReadSmall(path, bytes);
  return Trimmed(bytes);
}

// This boot of the machine: a process number names one process for one boot.
const std::string& BootId() {
  static const std::string boot = ReadTrimmed("/proc/sys/kernel/random/boot_id");
  return boot;
}

// This machine, apart from every other of the same host name (two
// workstations may share a name, and a name may change).
const std::string& MachineId() {
  static const std::string machine = [] {
    const std::string id = ReadTrimmed("/etc/machine-id");
    return id.empty() ? ReadTrimmed("/var/lib/dbus/machine-id") : id;
  }();
  return machine;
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

// What a lock file of this process holds: one line a field, the id last.
// Copies before the machine's identity read the keys they know and pass
// over the others.
std::string LockContent(const std::string& id) {
  return "host=" + HostName() + "\nmachine=" + MachineId() + "\nboot=" + BootId() + "\npidns=" + PidSpace() +
         "\npid=" + std::to_string(::getpid()) + "\nstart=" + OwnStart() +
         "\ntime=" + std::to_string(static_cast<int64_t>(::time(nullptr))) + "\nid=" + id + "\n";
}

// The holder a lock file names; false when the file names none (one an
// older copy is still writing on a file system without links, or no lock
// file of ours).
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
      else if (key == "machine") holder.machine = value;
      else if (key == "boot") holder.boot = value;
      else if (key == "pidns") holder.pidns = value;
      else if (key == "pid") holder.pid = static_cast<pid_t>(std::stol(value));
      else if (key == "start") holder.start = value;
      else if (key == "time") holder.taken = std::stoll(value);
      else if (key == "id") holder.id = value;
    } catch (const std::exception&) {
      holder = TLockHolder{};
      return false;
    }
  }
  if (holder.Known() && !holder.id.empty()) return true;
  holder = TLockHolder{};
  return false;
}

// Whether the holder's process number names a process this copy can look
// at: this machine (by its identity, or for an older copy's lock by its
// host name), this boot and this process-number space, each of them known.
// Unknown is never the same: a sandbox that cannot read its boot may be
// anywhere.
bool ThisBootAndSpace(const TLockHolder& holder) {
  if (!holder.Known() || holder.host != HostName()) return false;
  if (!holder.machine.empty() && holder.machine != MachineId()) return false;
  const std::string pidns = PidSpace();
  return !holder.boot.empty() && holder.boot == BootId() && !pidns.empty() && holder.pidns == pidns;
}

// Whether the process a holder of this boot and space names has certainly
// ended: no process has its number, or the one that has is another (started
// at another moment), or it has ended and waits to be reaped.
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

// Whether the copy a lock file names has certainly ended: one of an earlier
// boot of this machine (its identity, not its host name, tells this machine
// from another), this copy itself where it holds no lock of that id (one it
// could not remove), or a copy of this boot and space whose process is gone.
bool HolderEnded(const TLockHolder& holder) {
  if (!holder.Known()) return false;
  if (!holder.machine.empty() && holder.machine == MachineId() && holder.host == HostName() &&
      !holder.boot.empty() && !BootId().empty() && holder.boot != BootId())
    return true;
  if (!ThisBootAndSpace(holder)) return false;
  if (holder.pid == ::getpid() && holder.start == OwnStart()) return !HeldHere(holder.id);
  return ProcessGone(holder);
}

// The answers to making a file that say this folder takes no lock: no
// right to add a file, a read-only medium, a file system without the calls,
// a name too long. A folder that is not there takes no file either (the
// write tells that). Every other answer may pass (a share in trouble, a
// removal still pending).
bool TakesNoLock(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOSYS:
    case EOPNOTSUPP:
    case ENAMETOOLONG:
    case ENOENT:
    case ENOTDIR:
      return true;
    default:
      return false;
  }
}

// The answers of link() from a file system that has no links.
bool HasNoLinks(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

bool SameFile(const TFileStat& a, const struct stat& st) { return a.device == st.st_dev && a.inode == st.st_ino; }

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

// Writes content to a file made new at path; its device and inode in made.
// False, errno telling why, when it cannot be made (EEXIST: one is there)
// or written; one made and not written whole is removed while it is still
// this copy's.
bool WriteNew(const TLockCalls& calls, const std::string& path, const std::string& content, TFileStat& made) {
  int fd;
  do {
    fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // Readable by every user whatever the umask: the holder is no secret, and
  // one who could not read it could not tell a live lock from one left
  // behind. Where the file system keeps no modes it reads as all files do.
  // Given only where the umask took some of it: each call is a round trip
  // on a share.
  struct stat st;
  bool known = ::fstat(fd, &st) == 0;
  int error = errno;
  if (known && (st.st_mode & 07777) != 0644) (void)::fchmod(fd, 0644);
  bool written = known && WriteAll(fd, content);
  if (known && !written) error = errno;
  if (written && ::fstat(fd, &st) != 0) {   // its size and time of change as written
    written = false;
    error = errno;
  }
  if (::close(fd) != 0 && written && errno != EINTR) {   // a network file system may tell a failed write here
    written = false;
    error = errno;
  }
  if (!written) {
    // Only while the name still holds this copy's file: after a long stall
    // another copy may have taken it over and made its own.
    struct stat now;
    if (known && ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      calls.unlink(path.c_str());
    errno = error == EEXIST ? EIO : error;   // never mistaken for a lock that is there
    return false;
  }
  made = FileStatOf(st);
  return true;
}

std::string OwnerWords(uid_t owner) {
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(owner, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    return "user " + std::string(found->pw_name);
  return "user " + std::to_string(owner);
}

// What lies at a lock's name, as this copy judges it.
enum class TVerdict { Gone, Ended, MayLive, Problem };

// Looks at the file at path: gone, left by a copy that ended, held by one
// that may live (its holder in holder, none when it names none), or a
// problem to tell (a folder, a file that cannot be read: errno's reason).
TVerdict Judge(const std::string& path, TJudgedLockFile& judged, TLockHolder& holder) {
  judged = TJudgedLockFile{};
  judged.path = path;
  holder = TLockHolder{};
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? TVerdict::Gone : TVerdict::Problem;
  judged.stat = FileStatOf(st);
  judged.owner = st.st_uid;
  if (S_ISDIR(st.st_mode)) {
    judged.folder = true;
    errno = EISDIR;
    return TVerdict::Problem;
  }
  if (!ReadSmall(path, judged.bytes)) return errno == ENOENT ? TVerdict::Gone : TVerdict::Problem;
  judged.readable = true;
  if (!ParseLock(judged.bytes, holder)) return TVerdict::MayLive;
  return HolderEnded(holder) ? TVerdict::Ended : TVerdict::MayLive;
}

// Whether path still holds the file judged: the same file by device and
// inode, with the same bytes (its holder's id among them), or where they
// could not be read the same size and times.
bool StillJudged(const TJudgedLockFile& judged) {
  struct stat st;
  if (::lstat(judged.path.c_str(), &st) != 0 || !SameFile(judged.stat, st)) return false;
  if (judged.folder) return S_ISDIR(st.st_mode);
  if (!judged.readable) return FileStatOf(st) == judged.stat;
  std::string now;
  return ReadSmall(judged.path, now) && now == judged.bytes;
}

// Removes the file judged while it is still that file: 0, ESTALE when
// another is there now, else the removal's reason (ENOENT: gone, as well).
int RemoveJudged(const TJudgedLockFile& judged) {
  if (!StillJudged(judged)) return errno == ENOENT ? 0 : ESTALE;
  const int removed = judged.folder ? ::rmdir(judged.path.c_str()) : Calls().unlink(judged.path.c_str());
  return removed == 0 || errno == ENOENT ? 0 : errno;
}

// Whether this user may remove the file judged: a folder he may add to
// and, where it is sticky, his file or his folder; a folder only when empty.
bool Removable(const TJudgedLockFile& judged) {
  const std::string folder = ExtractFilePath(judged.path);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return false;
  const uid_t user = ::geteuid();
  if ((st.st_mode & S_ISVTX) != 0 && user != 0 && judged.owner != user && st.st_uid != user) return false;
  if (!judged.folder) return true;
  DIR* dir = ::opendir(judged.path.c_str());
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = ::readdir(dir))
    if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..") empty = false;
  ::closedir(dir);
  return empty;
}

// "on bench-7, process 4242, since 09:14 by its clock", in words that no
// locale changes; the day is named when it is not today by this clock.
std::string HolderWords(const TLockHolder& holder) {
  std::string words = "on " + holder.host + ", process " + std::to_string(holder.pid);
  if (holder.taken <= 0) return words;
  const time_t taken = static_cast<time_t>(holder.taken), now = ::time(nullptr);
  struct tm at, today;
  if (::localtime_r(&taken, &at) == nullptr || ::localtime_r(&now, &today) == nullptr) return words;
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char clock[64];
  if (at.tm_year == today.tm_year && at.tm_yday == today.tm_yday)
    std::snprintf(clock, sizeof clock, "%02d:%02d", at.tm_hour, at.tm_min);
  else if (at.tm_year == today.tm_year)
    std::snprintf(clock, sizeof clock, "%d %s %02d:%02d", at.tm_mday, kMonths[at.tm_mon], at.tm_hour, at.tm_min);
  else
    std::snprintf(clock, sizeof clock, "%d %s %d %02d:%02d", at.tm_mday, kMonths[at.tm_mon], at.tm_year + 1900,
                  at.tm_hour, at.tm_min);
  return words + ", since " + clock + " by its clock";
}

// A span of time as a person says it: never a count of seconds.
std::string DurationWords(int64_t ms) {
  const int64_t minutes = ms / 60000;
  const auto counted = [](int64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (minutes < 1) return "less than a minute";
  if (minutes < 60) return counted(minutes, "minute");
  if (minutes < 48 * 60) return counted(minutes / 60, "hour");
  return counted(minutes / (24 * 60), "day");
}

// The one sentence that says a file waits for another copy.
std::string BeingChanged(const std::string& file, const TLockHolder& holder, const std::string& lockFile) {
  return "\"" + file + "\" is being changed by another copy of the program (" +
         (holder.Known() ? HolderWords(holder) : "its lock file \"" + lockFile + "\" does not say which") + ")";
}

}  // namespace

namespace {

// Makes a lock file at path naming this copy: written whole under a name of
// its own, then linked to path, which fails (EEXIST) when a lock is there;
// made in place, exclusively, on a file system without links. Its id is on
// this copy's list before the name shows it: another thread of this copy
// must not take it for one left behind. The part's name goes to strays
// when it cannot be removed.
bool CreateLockFile(const std::string& path, TOwnLockFile& made, std::vector<std::string>& strays) {
  const TLockCalls calls = Calls();
  const std::string id = FreshId();
  const std::string content = LockContent(id);
  HoldHere(id);
  const std::string part = path + "." + id;
  TFileStat stat;
  bool linked = false;
  int error = 0;
  if (WriteNew(calls, part, content, stat)) {
    linked = calls.link(part.c_str(), path.c_str()) == 0;
    error = errno;
    if (!linked && error != EEXIST && !HasNoLinks(error)) {
      // A network file system may lose the answer of a link it made.
      struct stat st;
      linked = ::lstat(path.c_str(), &st) == 0 && SameFile(stat, st);
    }
    if (calls.unlink(part.c_str()) != 0 && errno != ENOENT) strays.push_back(part);
    if (!linked && HasNoLinks(error)) {
      linked = WriteNew(calls, path, content, stat);
      error = errno;
    }
  } else {
    error = errno;
    if (error == ENAMETOOLONG) {   // only the part's longer name may be refused
      linked = WriteNew(calls, path, content, stat);
      error = errno;
    }
  }
  if (!linked) {
    ReleaseHere(id);
    errno = error;
    return false;
  }
  made = TOwnLockFile{stat, id, true};
  return true;
}

// Whether path still names the lock file this copy made: the same device
// and inode (a number freed when another copy took the lock over may come
// back at once under that copy's lock) holding this copy's id, or where it
// cannot be read back, the same size and time of last change.
bool StillOwn(const std::string& path, const TOwnLockFile& made) {
  struct stat st;
  if (!made.known || ::lstat(path.c_str(), &st) != 0 || !SameFile(made.stat, st)) return false;
  std::string bytes;
  if (ReadSmall(path, bytes)) return bytes.find("\nid=" + made.id + "\n") != std::string::npos;
  const TFileStat now = FileStatOf(st);
  return now.size == made.stat.size && now.modified.tv_sec == made.stat.modified.tv_sec &&
         now.modified.tv_nsec == made.stat.modified.tv_nsec;
}

// Removes a lock file this copy made, only while path still names it. One
// that cannot be removed (the share dropped for a moment) names this copy
// with an id it no longer holds: its next try, or the next folder opened
// after it ended, takes it for one left behind.
void ReleaseLockFile(const std::string& path, TOwnLockFile& made) {
  if (!made.known) return;
  if (StillOwn(path, made)) Calls().unlink(path.c_str());
  ReleaseHere(made.id);
  made = TOwnLockFile{};
}

void RemoveStrays(std::vector<std::string>& strays) {
  const TLockCalls calls = Calls();
  for (const std::string& stray : strays) calls.unlink(stray.c_str());
  strays.clear();
}

std::string GuardOf(const std::string& lockFile) { return lockFile + "~"; }

// ".<name>.~lock" beside the file: hidden, and matched by no search for
// source files ("*.ini") or catalogs ("*.cmp").
std::string LockFileOf(const std::string& file) {
  return ExtractFilePath(file) + "." + ExtractFileName(file) + ".~lock";
}

void Refuse(const std::string& message) {
  lastRefusal = message + ". Nothing was written.";
  throw EFileLocked(lastRefusal);
}

std::string CannotLock(const std::string& file) { return "\"" + file + "\" cannot be locked: "; }

std::string ProblemText(const std::string& file, const TJudgedLockFile& judged, int error) {
  if (judged.folder) return CannotLock(file) + "a folder stands at the name of its lock file \"" + judged.path + "\"";
  return CannotLock(file) + "its lock file \"" + judged.path + "\" cannot be read (" + SystemErrorMessage(error) +
         "), so which copy holds it is not known";
}

}  // namespace

// ---------------------------------------------------------------- settings

const std::string& LastLockRefusal() { return lastRefusal; }

TLockWaitTimes LockWaitTimes() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return waitTimes;
}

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

TLockCalls SystemLockCalls() { return kSystemLockCalls; }

TLockCalls SetLockCalls(const TLockCalls& calls) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  const TLockCalls old = lockCalls;
  lockCalls = calls;
  return old;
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
bool TLockWait::OtherHost() const { return holder_.Known() && !ThisBootAndSpace(holder_); }
int64_t TLockWait::WaitedMs() const { return NowMs() - startedMs_; }

std::string TLockWait::Text() const {
  std::string text = problem_.empty() ? BeingChanged(File(), holder_, lock_.JudgedName()) : problem_;
  text += ".\r\nThis copy has waited " + DurationWords(WaitedMs()) + " so far.";
  if (CanTakeOver() && lock_.judged_.folder) {
    text += "\r\n\r\nThe folder is empty: the lock can be taken over, which removes it.";
  } else if (CanTakeOver()) {
    text += holder_.Known() && OtherHost() ? "\r\n\r\nIf the program no longer runs on " + holder_.host
                                          : std::string("\r\n\r\nIf that copy no longer runs");
    text += " (it crashed, its computer was switched off, the share or the stick was taken away), the lock can be "
            "taken over.";
  }
  return text;
}

bool TLockWait::CanTakeOver() const { return !lock_.done_ && removable_; }

std::string TLockWait::TakeOverWarning() const {
  const std::string who =
      holder_.Known() ? "the copy of the program " + HolderWords(holder_)
                      : "the copy of the program that made \"" + lock_.JudgedName() + "\", which it does not name";
  return "Take over the lock of \"" + File() + "\" from " + who +
         "?\r\n\r\nIf that copy still works on the file, one of the two changes is lost: the copy that writes last "
         "replaces what the other wrote. Take it over only when that copy surely no longer runs.";
}

bool TLockWait::Settle(int attempt) {
  switch (static_cast<TFileChangeLock::TAttempt>(attempt)) {
    case TFileChangeLock::TAttempt::Held:
      lock_.held_ = lock_.done_ = true;
      break;
    case TFileChangeLock::TAttempt::NoLock:
      lock_.error_ = errno;
      lock_.done_ = true;
      break;
    case TFileChangeLock::TAttempt::Busy:
      troubles_ = 0;
      break;
    case TFileChangeLock::TAttempt::Trouble:
      if (++troubles_ >= kLockTroubleTries) {
        lock_.failure_ = lock_.trouble_;
        lock_.done_ = true;
      }
      break;
  }
  return lock_.done_;
}

bool TLockWait::TryAgain() {
  if (lock_.done_) return true;
  return Settle(static_cast<int>(lock_.Attempt(*this)));
}

bool TLockWait::TakeOver() {
  if (lock_.done_) return true;
  if (!CanTakeOver()) return false;
  return Settle(static_cast<int>(lock_.TakeOver(*this)));
}

// ---------------------------------------------------------------- TFileChangeLock

TFileChangeLock::TFileChangeLock(const std::string& path)
    : path_(path), file_(ReplacementTarget(ResolveFilePath(path))), lockFile_(LockFileOf(file_)) {
  lastRefusal.clear();
  TLockWait wait(*this);
  const TLockWaitTimes times = LockWaitTimes();
  for (int pause = 5; !wait.TryAgain();) {
    // A lock file that cannot be judged is told at once: waiting does not
    // make it readable. Trouble making one is tried again a bounded number
    // of times first, in a fraction of the quiet start.
    if ((wait.WaitedMs() >= times.quietMs && wait.troubles_ == 0) || !wait.Problem().empty()) {
      TLockWaitHook hook;
      {
        std::lock_guard<std::mutex> lock(settingsMutex);
        hook = waitHook;
      }
      // A hook that answers true with the wait not over is asked again.
      while (!done_) {
        const bool goOn = hook ? hook(wait) : WaitUnattended(wait);
        if (!goOn && !done_) Refuse(wait.Problem().empty() ? BeingChanged(path_, wait.Holder(), JudgedName()) : wait.Problem());
      }
      break;
    }
    Pause(pause);
    pause = std::min(pause * 2, 50);
  }
  if (!failure_.empty()) Refuse(failure_);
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
  if (held_) ReleaseLockFile(lockFile_, own_);
  RemoveStrays(strays_);
}

TFileChangeLock::TAttempt TFileChangeLock::Trouble(const std::string& what, int error) {
  trouble_ = CannotLock(path_) + what + " (" + SystemErrorMessage(error) + ")";
  errno = error;
  return TAttempt::Trouble;
}

TFileChangeLock::TAttempt TFileChangeLock::NotRemoved(TLockWait& wait, const TJudgedLockFile& judged,
                                                      const TLockHolder& holder, int error) {
  if (error == EACCES || error == EPERM || error == EROFS) {
    // A folder that takes no file of this user's takes no lock: the change
    // goes on as it does where none can be made.
    if (noNewFiles_) {
      errno = error;
      return TAttempt::NoLock;
    }
    wait.problem_ = CannotLock(path_) + "its lock file \"" + judged.path + "\"" +
                    (holder.Known() ? ", left by the copy " + HolderWords(holder) + "," : std::string()) +
                    " cannot be removed (" + SystemErrorMessage(error) + "); it belongs to " + OwnerWords(judged.owner);
    wait.removable_ = false;
    return TAttempt::Busy;
  }
  return Trouble("its lock file \"" + judged.path + "\" cannot be removed", error);
}

TFileChangeLock::TAttempt TFileChangeLock::Attempt(TLockWait& wait) {
  wait.problem_.clear();
  wait.removable_ = false;
  if (guardInWay_) {
    // Another copy's take-over: waited for as a lock, and judged as one.
    TJudgedLockFile guard;
    TLockHolder holder;
    switch (Judge(GuardOf(lockFile_), guard, holder)) {
      case TVerdict::Gone:
        guardInWay_ = false;
        break;
      case TVerdict::Ended:
        if (const int error = RemoveJudged(guard); error != 0 && error != ESTALE)
          return NotRemoved(wait, guard, holder, error);
        guardInWay_ = false;
        return TAttempt::Busy;
      case TVerdict::Problem:
        wait.problem_ = ProblemText(path_, guard, errno);
        [[fallthrough]];
      case TVerdict::MayLive:
        judged_ = guard;
        wait.holder_ = holder;
        wait.removable_ = Removable(guard);
        return TAttempt::Busy;
    }
  }
  // A lock file removed between the refused create and the look: at once again.
  for (int tries = 0; tries < 3; ++tries) {
    if (CreateLockFile(lockFile_, own_, strays_)) return TAttempt::Held;
    const int error = errno;
    if (error != EEXIST) {
      if (!TakesNoLock(error)) return Trouble("its lock file \"" + lockFile_ + "\" cannot be made", error);
      // A folder this user may not add to may hold another's lock all the same.
      struct stat st;
      if ((error != EACCES && error != EPERM && error != EROFS) || ::lstat(lockFile_.c_str(), &st) != 0) {
        errno = error;
        return TAttempt::NoLock;
      }
      noNewFiles_ = true;
    }
    switch (Judge(lockFile_, judged_, wait.holder_)) {
      case TVerdict::Gone:
        continue;
      case TVerdict::Ended:
        return TakeOver(wait);
      case TVerdict::Problem:
        wait.problem_ = ProblemText(path_, judged_, errno);
        [[fallthrough]];
      case TVerdict::MayLive:
        wait.removable_ = Removable(judged_);
        return TAttempt::Busy;
    }
  }
  return TAttempt::Busy;
}

// Removes the lock file judged and makes this copy's. Two copies that do so
// at once must not both take it: each takes a guard first (the lock's name
// and "~", made as the lock is), and under it looks at the lock file again;
// only while it is still the one judged is it removed. Every other taker
// waits for the guard, so nobody but its holder, releasing it, can have
// changed it in between.
TFileChangeLock::TAttempt TFileChangeLock::TakeOver(TLockWait& wait) {
  const std::string guard = GuardOf(lockFile_);
  if (guardInWay_) {
    // The user takes over the guard of a take-over that may have stopped half way.
    const int error = RemoveJudged(judged_);
    if (error == ESTALE) return TAttempt::Busy;
    if (error != 0) return NotRemoved(wait, judged_, wait.holder_, error);
    guardInWay_ = false;
    return Attempt(wait);
  }
  TOwnLockFile ownGuard;
  if (!CreateLockFile(guard, ownGuard, strays_)) {
    const int error = errno;
    if (error != EEXIST) {
      if (TakesNoLock(error)) {
        errno = error;
        return TAttempt::NoLock;
      }
      return Trouble("its lock file's guard \"" + guard + "\" cannot be made", error);
    }
    // A guard is held for a moment only; one whose copy ended is removed.
    TJudgedLockFile guardJudged;
    TLockHolder holder;
    switch (Judge(guard, guardJudged, holder)) {
      case TVerdict::Gone:
        return TAttempt::Busy;
      case TVerdict::Ended:
        if (const int removed = RemoveJudged(guardJudged); removed != 0 && removed != ESTALE)
          return NotRemoved(wait, guardJudged, holder, removed);
        return TAttempt::Busy;
      case TVerdict::MayLive:
      case TVerdict::Problem:
        guardInWay_ = true;
        return TAttempt::Busy;   // the next try shows it
    }
  }
  TAttempt attempt;
  const int removed = RemoveJudged(judged_);
  if (removed == ESTALE) {
    attempt = TAttempt::Busy;   // another lock is there now: judged at the next try
  } else if (removed != 0) {
    attempt = NotRemoved(wait, judged_, wait.holder_, removed);
  } else if (CreateLockFile(lockFile_, own_, strays_)) {
    attempt = TAttempt::Held;
  } else if (errno == EEXIST) {
    attempt = TAttempt::Busy;
  } else {
    attempt = TakesNoLock(errno) ? TAttempt::NoLock : Trouble("its lock file \"" + lockFile_ + "\" cannot be made", errno);
  }
  const int error = errno;
  ReleaseLockFile(guard, ownGuard);
  errno = error;
  return attempt;
}

// ---------------------------------------------------------------- leftovers

int RemoveLocksOfEndedCopies(const std::string& folder) {
  const std::string dir = folder.empty() ? std::string("./") : IncludeTrailingPathDelimiter(folder);
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      // ".<name>.~lock", its guard ".~lock~", and their parts ".~lock.<id>", ".~lock~.<id>".
      if (name.size() > 1 && name[0] == '.' && name.find(".~lock") != std::string_view::npos) names.emplace_back(name);
    }
    ::closedir(listing);
  }
  int removed = 0;
  std::vector<std::string> strays;
  for (const std::string& name : names) {
    const std::string path = dir + name;
    TJudgedLockFile judged;
    TLockHolder holder;
    if (Judge(path, judged, holder) != TVerdict::Ended) continue;
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, ".~lock") == 0) {
      // A lock is taken over under its guard, as a copy takes it over.
      TOwnLockFile guard;
      if (!CreateLockFile(GuardOf(path), guard, strays)) continue;
      if (RemoveJudged(judged) == 0) ++removed;
      ReleaseLockFile(GuardOf(path), guard);
    } else if (RemoveJudged(judged) == 0) {   // a guard or a part: nobody makes it again
      ++removed;
    }
  }
  RemoveStrays(strays);
  return removed;
}

}  // namespace platform
