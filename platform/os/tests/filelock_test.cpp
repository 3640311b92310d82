#include "platform/os/filelock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "testsupport/copies.h"
#include "testsupport/fusemounts.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"

using namespace platform;

namespace {

std::string LockFileOf(const std::string& path) {
  return ExtractFilePath(path) + "." + ExtractFileName(path) + ".~lock";
}

std::string ThisHost() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// The wait's hook and times for the scope of a test: a short quiet start,
// so that a test that means a wait reaches the hook soon.
class WaitSetting {
 public:
  explicit WaitSetting(TLockWaitHook hook, TLockWaitTimes times = {100, 20, 2000})
      : hook_(SetLockWaitHook(std::move(hook))), times_(SetLockWaitTimes(times)) {}
  ~WaitSetting() {
    SetLockWaitHook(std::move(hook_));
    SetLockWaitTimes(times_);
  }

 private:
  TLockWaitHook hook_;
  TLockWaitTimes times_;
};

// One copy's turn with the file's lock, for tests of copies at once: 0 when
// it held the lock and found no other copy inside (the file inside made
// exclusively while it holds it), 1 when another was inside, 2 when it got
// no lock.
int TurnInsideTheLock(const std::string& path, const std::string& inside) {
  TFileChangeLock lock(path);
  if (!lock.Held()) return 2;
  const int fd = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return 1;
  ::close(fd);
  ::usleep(1000);
  ::unlink(inside.c_str());
  return 0;
}

// The lock in the way of a write to "values.ini" in folder is one to take
// over at once: the write goes on without a wait, and nothing of the lock is
// left beside the file.
void ExpectWrittenWithoutAWait(const std::string& folder, const std::string& path) {
  int waits = 0;
  WaitSetting none([&](TLockWait&) { return ++waits, false; }, {0, 20, 0});
  EXPECT_TRUE(WritePrivateProfileStringsLocked({{"S", "K", std::string("v")}}, path));
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{"values.ini"});
}

// Whether another process can take path's lock without waiting: a child
// that is refused at once, so the answer needs no timing.
bool FreeForOtherProcess(const std::string& path) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    WaitSetting never([](TLockWait&) { return false; }, {0, 20, 0});
    int code = 1;
    try {
      TFileChangeLock lock(path);
      code = lock.Held() ? 0 : 2;
    } catch (const EFileLocked&) {
    }
    _exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy holding path's lock in a child process until told to end (a byte
// or the end of the pipe); ready once its lock is held.
class HoldingCopy {
 public:
  explicit HoldingCopy(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(end_) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(end_[1]);
      TFileChangeLock lock(path);
      const char held = lock.Held() ? 'H' : 'N';
      if (::write(ready[1], &held, 1) != 1) _exit(3);
      char go;
      (void)!::read(end_[0], &go, 1);
      _exit(0);
    }
    ::close(ready[1]);
    ::close(end_[0]);
    char held = 0;
    held_ = ::read(ready[0], &held, 1) == 1 && held == 'H';
    ::close(ready[0]);
  }
  ~HoldingCopy() { End(); }
  bool Held() const { return held_; }
  pid_t Pid() const { return pid_; }
  // Lets it end (a stopped one goes on first) and waits for it.
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::close(end_[1]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = -1;
  int end_[2] = {-1, -1};
  bool held_ = false;
};

// A process number no process has now: a child that has ended and been reaped.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A lock file's text as a copy writes it; each field may be set apart.
struct LockOf {
  std::string host, machine, boot, pidns;
  pid_t pid = 0;
  std::string start;
  int64_t taken = ::time(nullptr) - 90;
  std::string id = "0123456789abcdef";
  std::string Text() const {
    return "host=" + host + "\nmachine=" + machine + "\nboot=" + boot + "\npidns=" + pidns +
           "\npid=" + std::to_string(pid) + "\nstart=" + start + "\ntime=" + std::to_string(taken) + "\nid=" + id + "\n";
  }
};

std::string BootId() {
  std::string boot = testsupport::ReadAll("/proc/sys/kernel/random/boot_id");
  while (!boot.empty() && boot.back() == '\n') boot.pop_back();
  return boot;
}

std::string MachineId() {
  std::string id = testsupport::ReadAll("/etc/machine-id");
  if (id.empty()) id = testsupport::ReadAll("/var/lib/dbus/machine-id");
  while (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

std::string PidSpace() {
  char link[128];
  const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// A lock of this machine, this boot and this process-number space.
LockOf HereLock(pid_t pid, const std::string& start) { return {ThisHost(), MachineId(), BootId(), PidSpace(), pid, start}; }

// The form of another machine's lock, which names no more than a host and a process.
std::string LockText(const std::string& host, const std::string& boot, pid_t pid, const std::string& start) {
  return "host=" + host + "\nboot=" + boot + "\npid=" + std::to_string(pid) + "\nstart=" + start +
         "\ntime=" + std::to_string(::time(nullptr) - 90) + "\nid=0123456789abcdef\n";
}

// This process's start in clock ticks, as /proc tells it.
std::string OwnStart() {
  const std::string stat = testsupport::ReadAll("/proc/self/stat");
  std::string rest = stat.substr(stat.rfind(')') + 2);
  for (int field = 0; field < 19; ++field) rest = rest.substr(rest.find(' ') + 1);
  return rest.substr(0, rest.find(' '));
}

TEST(FileChangeLock, HeldUntilTheObjectEndsSeenByOtherProcessesAndLeavesNoFile) {
  const std::string folder = testsupport::MakeTempDir("lock");
  const std::string path = folder + "/Kühlraum R22.ini";
  testsupport::WriteAll(path, "[S]\r\n");
  {
    TFileChangeLock lock(path);
    ASSERT_TRUE(lock.Held());
    EXPECT_EQ(lock.LockFile(), LockFileOf(path));
    const std::string text = testsupport::ReadAll(lock.LockFile());
    EXPECT_NE(text.find("host=" + ThisHost() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("pid=" + std::to_string(::getpid()) + "\n"), std::string::npos) << text;
    // The machine, its boot and this process's number space, so that another
    // boot of this machine and a copy in a container are told apart.
    EXPECT_NE(text.find("\nmachine=" + MachineId() + "\nboot=" + BootId() + "\npidns=" + PidSpace() + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.rfind("\nid=")).size(), 21u) << text;   // the id last, then the end of the file
    EXPECT_FALSE(FreeForOtherProcess(path));
    // No search for source files or catalogs lists it.
    EXPECT_EQ(ListFiles(folder, "*.ini"), std::vector<std::string>{"Kühlraum R22.ini"});
    EXPECT_TRUE(ListFiles(folder, "*.cmp").empty());
  }
  EXPECT_TRUE(FreeForOtherProcess(path));
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{"Kühlraum R22.ini"});
}

// Work on one file never holds up another of the same folder: while another
// copy holds one file's lock, this one takes another file's at once.
TEST(FileChangeLock, LocksArePerFile) {
  const std::string folder = testsupport::MakeTempDir("per file");
  HoldingCopy holder(folder + "/X.ini");
  ASSERT_TRUE(holder.Held());
  int waits = 0;
  WaitSetting count([&](TLockWait&) { return ++waits, false; }, {0, 20, 0});
  {
    TFileChangeLock lock(folder + "/Y.ini");
    EXPECT_TRUE(lock.Held());
  }
  EXPECT_EQ(waits, 0);
  EXPECT_TRUE(std::filesystem::exists(LockFileOf(folder + "/X.ini")));   // still held by the other copy
  EXPECT_THROW(TFileChangeLock(folder + "/X.ini"), EFileLocked);
}

// A holder that does not come back (stopped) or runs on another host: the
// wait is shown with the file and the holder, the user ends it with a plain
// message, and nothing is written. A holder that comes back ends the wait.
TEST(FileChangeLock, AWaitIsShownWithTheHolderAndCanBeEnded) {
  const std::string folder = testsupport::MakeTempDir("wait");
  const std::string path = folder + "/colours.ini";
  testsupport::WriteAll(path, "[S]\r\nK=old\r\n");

  struct Seen {
    int calls = 0;
    std::string file, host, text;
    pid_t pid = 0;
    bool otherHost = false;
  } seen;
  auto ending = [&](TLockWait& wait) {
    ++seen.calls;
    seen.file = wait.File();
    seen.host = wait.Holder().host;
    seen.pid = wait.Holder().pid;
    seen.otherHost = wait.OtherHost();
    seen.text = wait.Text();
    return false;
  };

  {
    SCOPED_TRACE("a stopped holder");
    HoldingCopy holder(path);
    ASSERT_TRUE(holder.Held());
    ASSERT_EQ(::kill(holder.Pid(), SIGSTOP), 0);
    WaitSetting wait(ending);
    std::string message;
    try {
      TFileChangeLock lock(path);
      ADD_FAILURE() << "no wait";
    } catch (const EFileLocked& e) {
      message = e.what();
    }
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.file, path);
    EXPECT_EQ(seen.host, ThisHost());
    EXPECT_EQ(seen.pid, holder.Pid());
    EXPECT_FALSE(seen.otherHost);
    const std::string holderWords = "on " + ThisHost() + ", process " + std::to_string(holder.Pid()) + ", since ";
    EXPECT_EQ(message.rfind("\"" + path + "\" is being changed by another copy of the program (" + holderWords, 0), 0u)
        << message;
    EXPECT_NE(message.find(" by its clock). Nothing was written."), std::string::npos) << message;
    EXPECT_NE(seen.text.find(holderWords), std::string::npos) << seen.text;
    EXPECT_NE(seen.text.find("This copy has waited less than a minute so far."), std::string::npos) << seen.text;
    // The settings writer turns it into its failure, which says why; the file is as it was.
    EXPECT_FALSE(WritePrivateProfileStringsLocked({{"S", "K", std::string("new")}}, path));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(LastLockRefusal(), message);
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nK=old\r\n");
  }
  {
    SCOPED_TRACE("a holder on another host");
    seen = {};
    testsupport::WriteAll(LockFileOf(path), LockText("werkbank-2", "", 4711, "99"));
    WaitSetting wait(ending);
    EXPECT_FALSE(WritePrivateProfileStringsLocked({{"S", "K", std::string("new")}}, path));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.host, "werkbank-2");
    EXPECT_EQ(seen.pid, 4711);
    EXPECT_TRUE(seen.otherHost);
    EXPECT_NE(seen.text.find("(on werkbank-2, process 4711, since "), std::string::npos) << seen.text;
    EXPECT_NE(seen.text.find("If the program no longer runs on werkbank-2 (it crashed"), std::string::npos) << seen.text;
    EXPECT_EQ(seen.text.find(" s)"), std::string::npos) << seen.text;   // no count of seconds
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nK=old\r\n");
    EXPECT_TRUE(std::filesystem::exists(LockFileOf(path)));   // never removed behind its holder's back
    ::unlink(LockFileOf(path).c_str());
  }
  {
    SCOPED_TRACE("a holder that comes back");
    HoldingCopy holder(path);
    ASSERT_TRUE(holder.Held());
    ASSERT_EQ(::kill(holder.Pid(), SIGSTOP), 0);
    int polls = 0;
    WaitSetting wait([&](TLockWait& w) {
      holder.End();   // goes on and ends, its lock with it
      for (; polls < 200; ++polls)
        if (w.TryAgain()) return true;
      return false;
    });
    EXPECT_TRUE(WritePrivateProfileStringsLocked({{"S", "K", std::string("new")}}, path));
    EXPECT_LT(polls, 200);
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nK=new\r\n");
  }
  // Without a window the wait is given up after a while.
  {
    SCOPED_TRACE("no window");
    testsupport::WriteAll(LockFileOf(path), LockText("werkbank-2", "", 4711, "99"));
    WaitSetting wait(nullptr, {20, 20, 200});
    EXPECT_THROW(TFileChangeLock{path}, EFileLocked);
    ::unlink(LockFileOf(path).c_str());
  }
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{"colours.ini"});
}

// A lock file left by a copy that certainly ended is taken over at once:
// one of this boot and process-number space whose process is gone or has
// another start, one of an earlier boot of this very machine (its process
// number may name a live process now), and this copy's own that it does not
// hold. A holder whose machine, boot or space is not known, or another
// machine of the same host name, may live: waited for, never taken.
TEST(FileChangeLock, EndedHoldersAreTakenOverAtOnceAndUnknownOnesWaitedFor) {
  if (MachineId().empty()) GTEST_SKIP() << "this machine has no machine-id";
  const std::string folder = testsupport::MakeTempDir("left");
  const std::string path = folder + "/values.ini";
  struct Case {
    const char* what;
    LockOf lock;
  };
  const auto with = [](LockOf lock, const std::function<void(LockOf&)>& change) {
    change(lock);
    return lock;
  };
  const LockOf live = HereLock(::getpid(), OwnStart());
  const std::vector<Case> ended = {
      {"its process gone", HereLock(EndedProcess(), "12")},
      {"another process under its number", HereLock(::getpid(), OwnStart() + "0")},
      {"an earlier boot of this machine, its number a live process now",
       with(live, [](LockOf& l) { l.boot = "an earlier boot"; })},
      {"an earlier boot, no process-number space named", with(live, [](LockOf& l) { l.boot = "b0", l.pidns = ""; })},
      {"this copy's own, an id it does not hold", live},
  };
  int waits = 0;
  WaitSetting none([&](TLockWait&) { return ++waits, false; }, {0, 20, 0});
  for (const Case& c : ended) {
    SCOPED_TRACE(c.what);
    testsupport::WriteAll(LockFileOf(path), c.lock.Text());
    {
      TFileChangeLock lock(path);
      EXPECT_TRUE(lock.Held());
      EXPECT_NE(testsupport::ReadAll(LockFileOf(path)), c.lock.Text());
    }
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(std::filesystem::exists(LockFileOf(path)));
  }
  const pid_t gone = EndedProcess();
  const std::vector<Case> mayLive = {
      {"no boot known", with(HereLock(gone, ""), [](LockOf& l) { l.boot = ""; })},
      {"no process-number space known", with(HereLock(gone, ""), [](LockOf& l) { l.pidns = ""; })},
      {"another process-number space", with(HereLock(gone, ""), [](LockOf& l) { l.pidns = "pid:[1]"; })},
      {"another machine of this host name", with(HereLock(gone, ""), [](LockOf& l) {
         l.machine = "00000000000000000000000000000001", l.boot = "its boot";
       })},
      {"this machine's identity under another host name, another boot",
       with(HereLock(gone, ""), [](LockOf& l) { l.host = "werkbank-2", l.boot = "its boot"; })},
      {"an older copy's lock of this host, no boot known",
       {ThisHost(), "", "", "", gone, "", ::time(nullptr) - 90, "0123456789abcdef"}},
  };
  for (const Case& c : mayLive) {
    SCOPED_TRACE(c.what);
    waits = 0;
    testsupport::WriteAll(LockFileOf(path), c.lock.Text());
    EXPECT_THROW(TFileChangeLock{path}, EFileLocked);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(testsupport::ReadAll(LockFileOf(path)), c.lock.Text());
    ::unlink(LockFileOf(path).c_str());
  }
  // A lock another thread of this copy holds is alive however it reads.
  waits = 0;
  std::thread holding;
  {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, end = false;
    holding = std::thread([&] {
      TFileChangeLock lock(path);
      std::unique_lock<std::mutex> guard(mutex);
      held = lock.Held();
      changed.notify_all();
      changed.wait(guard, [&] { return end; });
    });
    {
      std::unique_lock<std::mutex> guard(mutex);
      changed.wait(guard, [&] { return held; });
    }
    EXPECT_THROW(TFileChangeLock{path}, EFileLocked);
    EXPECT_EQ(waits, 1);
    {
      std::lock_guard<std::mutex> guard(mutex);
      end = true;
    }
    changed.notify_all();
    holding.join();
  }
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
}

// A lock this copy could not remove when it ended it (the share dropped for
// a moment) names this copy: its next change of the file takes it over at
// once rather than wait for itself.
TEST(FileChangeLock, ALockThisCopyCouldNotRemoveIsTakenOverByItsNextChange) {
  const std::string folder = testsupport::MakeTempDir("own left");
  const std::string path = folder + "/values.ini";
  static std::string refused;
  refused = LockFileOf(path);
  TLockCalls failing = SystemLockCalls();
  failing.unlink = [](const char* name) {
    if (refused == name) return errno = EIO, -1;
    return ::unlink(name);
  };
  const TLockCalls previous = SetLockCalls(failing);
  std::string left;
  {
    TFileChangeLock lock(path);
    ASSERT_TRUE(lock.Held());
    left = testsupport::ReadAll(LockFileOf(path));
  }
  SetLockCalls(previous);
  ASSERT_EQ(testsupport::ReadAll(LockFileOf(path)), left);   // left behind, naming this process
  ExpectWrittenWithoutAWait(folder, path);
}

// Several copies find the same lock file left behind at once: only one of
// them takes it over at a time, round after round.
TEST(FileChangeLock, CopiesTakingOverOneLeftLockAtOnceNeverBothHoldIt) {
  const std::string folder = testsupport::MakeTempDir("take over");
  const std::string path = folder + "/values.ini";
  const std::string inside = folder + "/inside";
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    testsupport::WriteAll(LockFileOf(path), HereLock(EndedProcess(), "7").Text());
    const std::vector<int> ends = testsupport::RunCopiesAtOnce(4, [&](int) {
      return TurnInsideTheLock(path, inside);
    });
    EXPECT_EQ(ends, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  }
}

// The lock's calls for the scope of a test: making a file answers with
// refusal, every other call as the system does.
class RefusedOpen {
 public:
  explicit RefusedOpen(int refusal, int times = 1 << 30) {
    refusal_ = refusal;
    left_ = times;
    calls_ = 0;
    TLockCalls calls = SystemLockCalls();
    calls.open = [](const char* path, int flags, mode_t mode) {
      ++calls_;
      if (left_ > 0) return --left_, errno = refusal_, -1;
      return ::open(path, flags, mode);
    };
    previous_ = SetLockCalls(calls);
  }
  ~RefusedOpen() { SetLockCalls(previous_); }
  static int Calls() { return calls_; }

 private:
  static inline int refusal_ = 0, left_ = 0, calls_ = 0;
  TLockCalls previous_;
};

// A folder that takes no lock (refused, read-only, a file system without the
// call, a name too long): the lock holds none and says why, and the
// settings and the colours are written all the same.
TEST(FileChangeLock, WhereTheFolderTakesNoLockTheSettingsAndColoursAreWrittenAllTheSame) {
  const std::string folder = testsupport::MakeTempDir("no lock");
  const std::string colours = folder + "/syntax.ini";
  for (int error : {EACCES, EROFS, EPERM, ENOSYS, EOPNOTSUPP, ENAMETOOLONG}) {
    SCOPED_TRACE(SystemErrorMessage(error));
    RefusedOpen refused(error);
    {
      TFileChangeLock lock(colours);
      EXPECT_FALSE(lock.Held());
      EXPECT_EQ(errno, error);
    }
    const std::string value = "v" + std::to_string(error);
    EXPECT_TRUE(WritePrivateProfileStringsLocked({{"Colours", "Keyword", value}}, colours));
    EXPECT_EQ(testsupport::ReadAll(colours), "[Colours]\r\nKeyword=" + value + "\r\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\LockTest\\Main", true));
    EXPECT_NO_THROW(reg.WriteString("LastPath", value));
    TRegistry again;
    ASSERT_TRUE(again.OpenKeyReadOnly("Software\\Quillbarrow\\LockTest\\Main"));
    EXPECT_EQ(again.ReadString("LastPath"), value);
  }
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{"syntax.ini"});

  // A folder the user may not add files to refuses the lock file for real;
  // a lock left there by a copy that ended (the file he may write) is no
  // lock to wait for, one that may live is waited for.
  const std::string closed = testsupport::MakeTempDir("closed");
  const std::string file = closed + "/syntax.ini";
  testsupport::WriteAll(file, "");
  int waits = 0;
  WaitSetting none([&](TLockWait&) { return ++waits, false; }, {0, 20, 0});
  for (const LockOf& left : {LockOf{}, HereLock(EndedProcess(), "5"), LockOf{"werkbank-2", "", "", "", 4711, "9"}}) {
    SCOPED_TRACE(left.host.empty() ? "no lock file" : left.host);
    if (!left.host.empty()) testsupport::WriteAll(LockFileOf(file), left.Text());
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    const testsupport::ModeFor restore{closed, 0755};
    testsupport::PermissionsBind bind;
    ASSERT_TRUE(bind.Binding());
    waits = 0;
    if (left.host == "werkbank-2") {
      EXPECT_THROW(TFileChangeLock{file}, EFileLocked);
      EXPECT_EQ(waits, 1);
    } else {
      TFileChangeLock lock(file);
      EXPECT_FALSE(lock.Held());
      EXPECT_EQ(errno, EACCES);
      EXPECT_EQ(waits, 0);
    }
  }
}

// A folder in trouble (a share that answers EIO, ESTALE or ETIMEDOUT, a
// removal still pending: EBUSY) is no folder without locks: the lock is
// tried again, a bounded number of times, and then the failure is told
// with its reason and the lock file's name; nothing is written. Trouble
// that passes costs nothing.
TEST(FileChangeLock, ALockFileThatCannotBeMadeIsTriedAgainThenTold) {
  const std::string folder = testsupport::MakeTempDir("trouble");
  const std::string path = folder + "/values.ini";
  testsupport::WriteAll(path, "[S]\r\nK=old\r\n");
  int waits = 0;
  WaitSetting none([&](TLockWait&) { return ++waits, false; }, {0, 20, 0});
  for (int error : {EIO, ESTALE, ETIMEDOUT, EBUSY, ENOLCK, ENOSPC}) {
    SCOPED_TRACE(SystemErrorMessage(error));
    RefusedOpen refused(error);
    std::string message;
    try {
      TFileChangeLock lock(path);
      ADD_FAILURE() << "went on without a lock";
    } catch (const EFileLocked& e) {
      message = e.what();
    }
    EXPECT_EQ(RefusedOpen::Calls(), kLockTroubleTries);
    EXPECT_EQ(message, "\"" + path + "\" cannot be locked: its lock file \"" + LockFileOf(path) + "\" cannot be made (" +
                           SystemErrorMessage(error) + "). Nothing was written.");
    EXPECT_FALSE(WritePrivateProfileStringsLocked({{"S", "K", std::string("new")}}, path));
    EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nK=old\r\n");
    {
      SCOPED_TRACE("trouble that passes");
      RefusedOpen passing(error, kLockTroubleTries - 1);
      TFileChangeLock lock(path);
      EXPECT_TRUE(lock.Held());
    }
  }
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{"values.ini"});
}

// Without the lock, a change another copy made between the read and the
// write is taken in: the bytes are compared once more just before the write.
TEST(FileChangeLock, WithoutTheLockTheBytesAreComparedOnceMoreBeforeTheWrite) {
  RefusedOpen refused(EOPNOTSUPP);
  const std::string path = testsupport::MakeTempDir("compare") + "/syntax.ini";
  testsupport::WriteAll(path, "[S]\r\nA=1\r\n");
  {
    TFileChangeLock lock(path);
    ASSERT_FALSE(lock.Held());
    // Read once (as the write will); another copy then replaces the file.
    EXPECT_EQ(GetPrivateProfileString("S", "A", "", path), "1");
    testsupport::WriteAll(path, "[S]\r\nA=1\r\nB=2\r\n");
    EXPECT_TRUE(WritePrivateProfileStrings({{"S", "C", std::string("3")}}, path, lock));
  }
  EXPECT_EQ(testsupport::ReadAll(path), "[S]\r\nA=1\r\nB=2\r\nC=3\r\n");
}

// Two copies changing one file, one through a link in another folder (a
// colours file linked into the settings) and one through the file's own
// path, key after key: each change reads the file and replaces it, so a
// lock on the link's folder would let one copy replace the file over the
// other's change. Every key of both copies is kept.
TEST(FileChangeLock, CopiesReachingTheFileByALinkAndByItsPathLoseNoChange) {
  constexpr int kKeys = 40;
  const std::string real = testsupport::MakeTempDir("real") + "/colours.ini";
  const std::string link = testsupport::MakeTempDir("linked") + "/colours.ini";
  std::filesystem::create_symlink(real, link);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    testsupport::WriteAll(real, "[S]\r\n");
    const std::vector<int> ends = testsupport::RunCopiesAtOnce(2, [&](int copy) {
      const std::string& path = copy == 0 ? link : real;
      for (int key = 0; key < kKeys; ++key) {
        const std::string name = "K" + std::to_string(copy) + "_" + std::to_string(key);
        if (!WritePrivateProfileStringsLocked({{"S", name, std::string("v")}}, path)) return 1;
      }
      return 0;
    });
    EXPECT_EQ(ends, (std::vector<int>{0, 0}));
    FlushPrivateProfile(real);   // written by other processes
    EXPECT_EQ(GetPrivateProfileKeys("S", real).size(), 2u * kKeys);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// Two machines on one share, as two FUSE mounts of one folder that cache
// names and attributes and forward no kernel lock: copies writing one
// settings file through each keep every change.
TEST(FileChangeLock, TwoMountsOfOneFolderAsTwoMachinesLoseNoChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  if (std::system("command -v bindfs >/dev/null 2>&1") != 0) GTEST_SKIP() << "bindfs is not installed";
  const std::string base = testsupport::MakeTempDir("share");
  const std::string share = base + "/files";
  const std::string first = base + "/machine 1", second = base + "/machine 2";
  for (const std::string& dir : {share, first, second}) std::filesystem::create_directory(std::filesystem::u8path(dir));
  testsupport::OpenTheWay way(share);
  for (const std::string& mount : {first, second}) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::execlp("bindfs", "bindfs", "--no-allow-other", "-o", "attr_timeout=5,entry_timeout=5,negative_timeout=5",
               share.c_str(), mount.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) GTEST_SKIP() << "bindfs could not mount " << mount;
  }
  struct Unmount {
    std::vector<std::string> mounts;
    ~Unmount() {
      for (const std::string& m : mounts) ::umount2(m.c_str(), MNT_DETACH);
    }
  } unmount{{first, second}};

  constexpr int kKeys = 30;
  testsupport::WriteAll(share + "/values.ini", "[S]\r\n");
  const std::vector<int> ends = testsupport::RunCopiesAtOnce(2, [&](int copy) {
    UseProfileChangeReports(false);   // a share reports no other machine's change
    const std::string path = (copy == 0 ? first : second) + "/values.ini";
    for (int key = 0; key < kKeys; ++key) {
      const std::string name = "K" + std::to_string(copy) + "_" + std::to_string(key);
      if (!WritePrivateProfileStringsLocked({{"S", name, std::string("v")}}, path)) return 1;
    }
    return 0;
  });
  EXPECT_EQ(ends, (std::vector<int>{0, 0}));
  FlushPrivateProfile(share + "/values.ini");
  EXPECT_EQ(GetPrivateProfileKeys("S", share + "/values.ini").size(), 2u * kKeys);
  EXPECT_EQ(ListFiles(share, "*"), std::vector<std::string>{"values.ini"});
}

// What a hook saw of a wait: called at once (the quiet start is a minute),
// the problem told, whether it could be taken over; answers by take.
struct ProblemSeen {
  static inline int calls = 0;
  static inline bool canTakeOver = false;
  static inline std::string problem;
  static TLockWaitHook Hook(bool take) {
    calls = 0;
    problem.clear();
    return [take](TLockWait& w) {
      ++calls;
      problem = w.Problem();
      canTakeOver = w.CanTakeOver();
      return take && canTakeOver && w.TakeOver();
    };
  }
};

// A lock file this user cannot read (another user's, its mode not kept where
// it lies), or a folder at its name: told at once with the reason and the
// lock file's name, never judged left behind; where the user may remove it
// he may take it over. A lock taken under a umask that closes new files to
// others is readable to them all the same, naming its holder, who still runs.
TEST(FileChangeLock, ALockFileThatCannotBeReadIsToldAtOnceAndTakenOverOnlyByTheUser) {
  const std::string folder = testsupport::MakeTempDir("closed lock");
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  testsupport::OpenTheWay way(folder);
  const std::string path = folder + "/values.ini";
  const std::string lockFile = LockFileOf(path);
  const std::string cannotRead = "\"" + path + "\" cannot be locked: its lock file \"" + lockFile +
                                 "\" cannot be read (Permission denied), so which copy holds it is not known";
  {
    SCOPED_TRACE("closed to others");
    const std::string text = HereLock(::getpid(), OwnStart()).Text();
    testsupport::WriteAll(lockFile, text);
    ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
    const testsupport::OtherUserRun run = testsupport::RunAsOtherUser(folder, [&] {
      WaitSetting told(ProblemSeen::Hook(false), {60000, 10, 0});
      try {
        TFileChangeLock lock(path);
        return false;
      } catch (const EFileLocked& e) {
        return ProblemSeen::calls == 1 && ProblemSeen::problem == cannotRead && ProblemSeen::canTakeOver &&
               e.what() == cannotRead + ". Nothing was written." && ::access(lockFile.c_str(), F_OK) == 0;
      }
    });
    if (run == testsupport::OtherUserRun::CannotDrop) GTEST_SKIP() << testsupport::Describe(run);
    EXPECT_EQ(run, testsupport::OtherUserRun::Passed) << testsupport::Describe(run);
    EXPECT_EQ(testsupport::ReadAll(lockFile), text);
    SCOPED_TRACE("taken over by the user");
    EXPECT_EQ(testsupport::RunAsOtherUser(folder, [&] {
                WaitSetting told(ProblemSeen::Hook(true), {60000, 10, 0});
                TFileChangeLock lock(path);
                return lock.Held() && testsupport::ReadAll(lockFile).find("pid=" + std::to_string(::getpid()) + "\n") !=
                                          std::string::npos;
              }),
              testsupport::OtherUserRun::Passed);
    EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("taken under umask 077");
    const mode_t saved = ::umask(077);
    TFileChangeLock lock(path);
    ::umask(saved);
    ASSERT_TRUE(lock.Held());
    struct stat st;
    ASSERT_EQ(::stat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const testsupport::OtherUserRun run = testsupport::RunAsOtherUser(folder, [&] {
      pid_t seen = 0;
      WaitSetting wait([&](TLockWait& w) { return seen = w.Holder().pid, w.Problem().empty() && false; }, {0, 10, 0});
      try {
        TFileChangeLock other(path);
        return false;
      } catch (const EFileLocked&) {
        return seen == ::getppid();
      }
    });
    EXPECT_EQ(run, testsupport::OtherUserRun::Passed) << testsupport::Describe(run);
  }
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  {
    SCOPED_TRACE("a folder at the lock file's name");
    const std::string aFolder = "\"" + path + "\" cannot be locked: a folder stands at the name of its lock file \"" +
                                lockFile + "\"";
    std::filesystem::create_directory(std::filesystem::u8path(lockFile));
    testsupport::WriteAll(lockFile + "/kept.txt", "x");
    {
      WaitSetting told(ProblemSeen::Hook(true), {60000, 10, 0});
      EXPECT_THROW(TFileChangeLock{path}, EFileLocked);
      EXPECT_EQ(ProblemSeen::calls, 1);
      EXPECT_EQ(ProblemSeen::problem, aFolder);
      EXPECT_FALSE(ProblemSeen::canTakeOver);   // not empty: never removed
      EXPECT_EQ(testsupport::ReadAll(lockFile + "/kept.txt"), "x");
    }
    ::unlink((lockFile + "/kept.txt").c_str());
    WaitSetting told(ProblemSeen::Hook(true), {60000, 10, 0});
    {
      TFileChangeLock lock(path);
      EXPECT_TRUE(lock.Held());
      EXPECT_EQ(ProblemSeen::problem, aFolder);
    }
    EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  }
}

// A lock left by a copy that ended, which this user may not remove (another
// user's, in a sticky shared folder): told at once with the reason and whose
// file it is, never waited on in silence and never offered to take over.
TEST(FileChangeLock, ALockThatCannotBeRemovedIsToldWithWhoseFileItIs) {
  const std::string folder = testsupport::MakeTempDir("sticky");
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  testsupport::OpenTheWay way(folder);
  const std::string path = folder + "/values.ini";
  const std::string lockFile = LockFileOf(path);
  const LockOf left = HereLock(EndedProcess(), "3");
  testsupport::WriteAll(lockFile, left.Text());
  ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
  const testsupport::OtherUserRun run = testsupport::RunAsOtherUser(folder, [&] {
    WaitSetting told(ProblemSeen::Hook(true), {60000, 10, 0});
    try {
      TFileChangeLock lock(path);
      return false;
    } catch (const EFileLocked& e) {
      const std::string expected = "\"" + path + "\" cannot be locked: its lock file \"" + lockFile +
                                   "\", left by the copy on " + ThisHost() + ", process " + std::to_string(left.pid) +
                                   ", since ";
      return ProblemSeen::calls == 1 && !ProblemSeen::canTakeOver && ProblemSeen::problem.rfind(expected, 0) == 0 &&
             ProblemSeen::problem.find(", cannot be removed (Operation not permitted); it belongs to user root") !=
                 std::string::npos &&
             std::string(e.what()) == ProblemSeen::problem + ". Nothing was written.";
    }
  });
  if (run == testsupport::OtherUserRun::CannotDrop) GTEST_SKIP() << testsupport::Describe(run);
  EXPECT_EQ(run, testsupport::OtherUserRun::Passed) << testsupport::Describe(run);
  EXPECT_EQ(testsupport::ReadAll(lockFile), left.Text());
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{".values.ini.~lock"});   // the guard went
}

// Where /proc hides other users' processes (mounted with hidepid=2), another
// user's copy that still runs is not taken for one that ended: its process
// answers a signal with "not permitted", not "no such process".
TEST(FileChangeLock, AnotherUsersLiveLockIsWaitedForWhereProcHidesItsProcess) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting /proc needs root";
  const std::string folder = testsupport::MakeTempDir("hidden");
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  testsupport::OpenTheWay way(folder);
  const std::string path = folder + "/values.ini";
  const std::string text = HereLock(::getpid(), OwnStart()).Text();
  testsupport::WriteAll(LockFileOf(path), text);
  ASSERT_EQ(::chmod(LockFileOf(path).c_str(), 0644), 0);   // readable: the holder is known
  const pid_t holder = ::getpid();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A /proc of its own for this child, hiding other users' processes.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0)
      _exit(77);
    const std::string holderStat = "/proc/" + std::to_string(holder) + "/stat";
    const testsupport::OtherUserRun run = testsupport::RunAsOtherUser(folder, [&] {
      if (::access(holderStat.c_str(), F_OK) == 0) _exit(78);   // not hidden after all
      WaitSetting never([](TLockWait&) { return false; }, {0, 20, 0});
      try {
        TFileChangeLock lock(path);
        return false;
      } catch (const EFileLocked&) {
        return true;
      }
    });
    _exit(run == testsupport::OtherUserRun::Passed ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "/proc cannot be mounted with hidepid=2 here";
  if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "hidepid=2 does not hide root's processes from others here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testsupport::ReadAll(LockFileOf(path)), text);
  ::unlink(LockFileOf(path).c_str());
}

// Copies in different process-number spaces (a container, a sandbox
// sharing the host's name and boot) cannot tell whether the other's
// process runs: the lock is waited for both ways, shown as another host's,
// never taken over.
TEST(FileChangeLock, CopiesInAnotherProcessNumberSpaceWaitForEachOther) {
  if (::geteuid() != 0) GTEST_SKIP() << "a process-number space of its own needs root";
  const std::string folder = testsupport::MakeTempDir("spaces");
  const std::string path = folder + "/values.ini";
  // Runs work in a child that is the first process of a space of its own,
  // without this process's ends of pipes (closed there): its exit code is
  // work's answer, 77 when no such space can be made here.
  const auto inOwnSpace = [](const std::function<int()>& work, std::vector<int> ours) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child != 0) return child;
    for (int fd : ours) ::close(fd);
    if (::unshare(CLONE_NEWPID) != 0) _exit(77);
    const pid_t first = ::fork();
    if (first == 0) _exit(::getpid() == 1 ? work() : 76);
    int status = 0;
    ::waitpid(first, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 75);
  };
  const auto exitCode = [](pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  {
    SCOPED_TRACE("the holder in another space");
    int ready[2], end[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(end), 0);
    const pid_t child = inOwnSpace(
        [&] {
          TFileChangeLock lock(path);
          const char held = lock.Held() ? 'H' : 'N';
          if (::write(ready[1], &held, 1) != 1) return 3;
          char go;
          (void)!::read(end[0], &go, 1);   // the end of the pipe is the sign to end
          return 0;
        },
        {ready[0], end[1]});
    ::close(ready[1]);
    ::close(end[0]);
    char held = 0;
    const bool isHeld = ::read(ready[0], &held, 1) == 1 && held == 'H';
    ::close(ready[0]);
    if (!isHeld) {
      ::close(end[1]);
      if (exitCode(child) == 77) GTEST_SKIP() << "no process-number space of its own can be made here";
      FAIL() << "the copy in its own space took no lock";
    }
    bool otherHost = false;
    pid_t pid = 0;
    WaitSetting wait([&](TLockWait& w) {
      otherHost = w.OtherHost();
      pid = w.Holder().pid;
      return false;
    });
    EXPECT_THROW(TFileChangeLock{path}, EFileLocked);
    EXPECT_TRUE(otherHost);
    EXPECT_EQ(pid, 1);
    ::close(end[1]);
    EXPECT_EQ(exitCode(child), 0);
    EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("the holder in this space");
    HoldingCopy holder(path);
    ASSERT_TRUE(holder.Held());
    const pid_t child = inOwnSpace(
        [&] {
          bool otherHost = false;
          WaitSetting wait([&](TLockWait& w) { return otherHost = w.OtherHost(), false; });
          try {
            TFileChangeLock lock(path);
            return 1;
          } catch (const EFileLocked&) {
            return otherHost ? 0 : 2;
          }
        },
        {});
    const int code = exitCode(child);
    if (code == 77) GTEST_SKIP() << "no process-number space of its own can be made here";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::exists(LockFileOf(path)));
  }
}

// A copy that cannot read its own lock file back (a umask that leaves the
// owner no read right, a mode changed while it is held) still knows it as
// its own: held at once, never waited on, and removed when the lock ends.
TEST(FileChangeLock, ALockFileItsOwnCopyCannotReadIsHeldAndRemoved) {
  const std::string folder = testsupport::MakeTempDir("own lock");
  const std::string path = folder + "/values.ini";
  const std::string lockFile = LockFileOf(path);
  int waits = 0;
  WaitSetting none([&](TLockWait&) { return ++waits, false; }, {0, 20, 0});
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "permission checks do not bind on this thread";
  {
    SCOPED_TRACE("a umask that leaves no read right");
    const mode_t saved = ::umask(0477);
    {
      TFileChangeLock lock(path);
      ::umask(saved);
      EXPECT_TRUE(lock.Held());
      EXPECT_TRUE(std::filesystem::exists(lockFile));
    }
    ::umask(saved);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("its mode changed while held");
    {
      TFileChangeLock lock(path);
      ASSERT_TRUE(lock.Held());
      ASSERT_EQ(::chmod(lockFile.c_str(), 0200), 0);
    }
    EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  }
}

// A copy on another machine that sees the same folder (a child in a host-name
// space of its own, "bench-7"): killed while it holds a lock, this copy
// cannot know that it ended, so the lock is waited for, shown with its
// holder and kept when the folder is opened; the user takes it over. One
// that still runs and loses its lock so does not remove the new holder's
// when it ends.
TEST(FileChangeLock, AnotherMachinesLockIsWaitedForAndTakenOverOnlyByTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "a host name of its own needs root";
  const std::string folder = testsupport::MakeTempDir("bench");
  const std::string path = folder + "/values.ini";
  // A copy on "bench-7" holding path's lock until the pipe it reads ends.
  struct OtherMachine {
    pid_t pid = -1;
    int end = -1;
    char state = 0;
    explicit OtherMachine(const std::string& path) {
      int ready[2], go[2];
      if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
      std::fflush(nullptr);
      pid = ::fork();
      if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        char answer = 'U';
        if (::unshare(CLONE_NEWUTS) == 0 && ::sethostname("bench-7", 7) == 0) {
          {
            TFileChangeLock lock(path);
            answer = lock.Held() ? 'H' : 'N';
            if (::write(ready[1], &answer, 1) != 1) _exit(3);
            char any;
            (void)!::read(go[0], &any, 1);
          }   // lets go of its lock
          _exit(0);
        }
        (void)!::write(ready[1], &answer, 1);
        _exit(77);
      }
      ::close(ready[1]);
      ::close(go[0]);
      end = go[1];
      if (::read(ready[0], &state, 1) != 1) state = 0;
      ::close(ready[0]);
    }
    void Let() {
      ::close(end);
      ::waitpid(pid, nullptr, 0);
    }
  };
  struct Seen {
    int calls = 0;
    bool otherHost = false, canTakeOver = false;
    std::string host, text;
  } seen;
  const auto looking = [&seen](bool take) {
    return [&seen, take](TLockWait& w) {
      ++seen.calls;
      seen.otherHost = w.OtherHost();
      seen.canTakeOver = w.CanTakeOver();
      seen.host = w.Holder().host;
      seen.text = w.Text();
      return take && w.TakeOver();
    };
  };
  {
    SCOPED_TRACE("killed while it holds the lock");
    OtherMachine bench(path);
    if (bench.state == 'U') {
      bench.Let();
      GTEST_SKIP() << "no host-name space of its own can be made here";
    }
    ASSERT_EQ(bench.state, 'H');
    ::kill(bench.pid, SIGKILL);
    bench.Let();
    const std::string left = testsupport::ReadAll(LockFileOf(path));
    ASSERT_NE(left.find("host=bench-7\n"), std::string::npos) << left;
    {
      WaitSetting cancel(looking(false), {0, 20, 0});
      EXPECT_THROW(TFileChangeLock{path}, EFileLocked);
    }
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.otherHost);
    EXPECT_TRUE(seen.canTakeOver);
    EXPECT_EQ(seen.host, "bench-7");
    EXPECT_NE(seen.text.find("If the program no longer runs on bench-7 (it crashed"), std::string::npos) << seen.text;
    EXPECT_EQ(RemoveLocksOfEndedCopies(folder), 0);
    EXPECT_EQ(testsupport::ReadAll(LockFileOf(path)), left);
    WaitSetting take(looking(true), {0, 20, 0});
    {
      TFileChangeLock lock(path);
      EXPECT_TRUE(lock.Held());
      EXPECT_NE(testsupport::ReadAll(LockFileOf(path)).find("pid=" + std::to_string(::getpid()) + "\n"),
                std::string::npos);
    }
    EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("still running when its lock is taken over");
    OtherMachine bench(path);
    ASSERT_EQ(bench.state, 'H');
    WaitSetting take(looking(true), {0, 20, 0});
    TFileChangeLock lock(path);
    EXPECT_TRUE(lock.Held());
    const std::string mine = testsupport::ReadAll(LockFileOf(path));
    bench.Let();   // it ends and lets go of what it holds
    EXPECT_EQ(testsupport::ReadAll(LockFileOf(path)), mine);
  }
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
}

// A copy of this machine killed (SIGKILL) while it holds a lock: its lock,
// and the guard and part of a take-over it was making, go when the folder is
// opened; those of copies that may live stay. The next change takes such a
// lock over at once.
TEST(FileChangeLock, ACopyKilledHoldingALockLeavesNothingThatHoldsUpOthers) {
  const std::string folder = testsupport::MakeTempDir("killed");
  const std::string path = folder + "/values.ini", other = folder + "/other.ini", live = folder + "/live.ini";
  HoldingCopy killed(path);
  ASSERT_TRUE(killed.Held());
  ASSERT_EQ(::kill(killed.Pid(), SIGKILL), 0);
  killed.End();
  ASSERT_TRUE(std::filesystem::exists(LockFileOf(path)));
  const LockOf ended = HereLock(EndedProcess(), "4");
  testsupport::WriteAll(LockFileOf(other) + "~", ended.Text());
  testsupport::WriteAll(LockFileOf(other) + "~.0123456789abcdef", ended.Text());
  const std::string elsewhere = LockText("werkbank-2", "", 4711, "9");
  testsupport::WriteAll(LockFileOf(other), elsewhere);
  HoldingCopy alive(live);
  ASSERT_TRUE(alive.Held());
  const std::string liveLock = testsupport::ReadAll(LockFileOf(live));
  EXPECT_EQ(RemoveLocksOfEndedCopies(folder), 3);
  std::vector<std::string> left = ListFiles(folder, "*");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".live.ini.~lock", ".other.ini.~lock"}));
  EXPECT_EQ(testsupport::ReadAll(LockFileOf(other)), elsewhere);
  EXPECT_EQ(testsupport::ReadAll(LockFileOf(live)), liveLock);
  alive.End();   // ends without a word, as the killed one did
  ::unlink(LockFileOf(other).c_str());
  ::unlink(LockFileOf(live).c_str());

  HoldingCopy again(path);
  ASSERT_TRUE(again.Held());
  ASSERT_EQ(::kill(again.Pid(), SIGKILL), 0);
  again.End();
  ExpectWrittenWithoutAWait(folder, path);
}

// A lock file is whole from the moment it has its name: a reader that looks
// while copies take and leave the lock, again and again, never meets one
// cut short. One that names no holder (an older copy stopped while writing
// it on a stick) is never taken over by itself, however long it stays; the
// user may take it over.
TEST(FileChangeLock, ALockFileIsWholeWhenItAppearsAndAnUnfinishedOneIsNeverTakenByTime) {
  const std::string folder = testsupport::MakeTempDir("whole");
  const std::string path = folder + "/values.ini";
  int looked = 0, cut = 0;
  const std::vector<int> ends = testsupport::RunCopiesAtOnce(
      3,
      [&](int) {
        for (int round = 0; round < 150; ++round) {
          TFileChangeLock lock(path);
          if (!lock.Held()) return 1;
        }
        return 0;
      },
      [&] {
        std::string bytes;
        try {
          bytes = ReadFileBytes(LockFileOf(path), TPathReading::AsGiven);
        } catch (const EFOpenError&) {
          return;
        }
        ++looked;
        if (bytes.empty() || bytes.back() != '\n' || bytes.find("\nid=") == std::string::npos) ++cut;
      });
  EXPECT_EQ(ends, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(cut, 0) << "of " << looked;
  EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});

  for (const std::string& unfinished : {std::string(), std::string("host=werkbank-2\npid=47")}) {
    SCOPED_TRACE(unfinished.empty() ? "empty" : "cut short");
    testsupport::WriteAll(LockFileOf(path), unfinished);
    int tries = 0;
    std::string text;
    WaitSetting looking(
        [&](TLockWait& w) {
          for (; tries < 50; ++tries, ::usleep(2000))
            if (w.TryAgain()) return true;
          text = w.Text();
          return false;
        },
        {0, 20, 0});
    EXPECT_THROW(TFileChangeLock{path}, EFileLocked);
    EXPECT_EQ(tries, 50);
    EXPECT_EQ(testsupport::ReadAll(LockFileOf(path)), unfinished);
    EXPECT_NE(text.find("(its lock file \"" + LockFileOf(path) + "\" does not say which)"), std::string::npos) << text;
    WaitSetting take([](TLockWait& w) { return w.CanTakeOver() && w.TakeOver(); }, {0, 20, 0});
    TFileChangeLock lock(path);
    EXPECT_TRUE(lock.Held());
  }
}

// Copies whose users take one lock over at the same moment (another
// machine's, left when it was switched off): only one of them holds it at
// a time, and each takes over only the lock it judged, never one another
// copy made meanwhile.
TEST(FileChangeLock, CopiesTakingOverAtTheUsersWordNeverBothHoldIt) {
  const std::string folder = testsupport::MakeTempDir("user take over");
  const std::string path = folder + "/values.ini";
  const std::string inside = folder + "/inside";
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    testsupport::WriteAll(LockFileOf(path), LockText("werkbank-2", "", 4711, "9"));
    const std::vector<int> ends = testsupport::RunCopiesAtOnce(4, [&](int) {
      WaitSetting take(
          [](TLockWait& w) {
            for (int tries = 0; tries < 2000; ++tries, ::usleep(500)) {
              if (w.Holder().host == "werkbank-2" ? w.TakeOver() : w.TryAgain()) return true;
            }
            return false;
          },
          {0, 5, 0});
      return TurnInsideTheLock(path, inside);
    });
    EXPECT_EQ(ends, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(ListFiles(folder, "*"), std::vector<std::string>{});
  }
}

// Sticks (FAT through fusefat, exFAT through exfat-fuse) have no links: the
// lock file is made in place there, exclusively. It excludes another copy,
// leaves nothing when it ends, and one left by a copy that ended is taken
// over; a stick from another computer holds its lock until the user takes it.
TEST(FileChangeLock, LocksOnFatAndExfatSticks) {
  for (const bool exfat : {false, true}) {
    SCOPED_TRACE(exfat ? "exFAT" : "FAT");
    const std::string base = testsupport::MakeTempDir("stick");
    testsupport::FuseMount stick;
    if (exfat)
      stick.MountExfat(base);
    else
      stick.MountFat(base);
    if (!stick.Mounted()) {
      std::printf("skipped: %s\n", stick.Why().c_str());
      continue;
    }
    // fusefat keeps names in ASCII only.
    const std::string name = exfat ? "Kühlraum R22.ini" : "Data R22.ini";
    const std::string path = stick.Path() + "/" + name;
    testsupport::WriteAll(path, "[S]\r\n");
    {
      TFileChangeLock lock(path);
      EXPECT_TRUE(lock.Held());
      EXPECT_FALSE(FreeForOtherProcess(path));
    }
    EXPECT_TRUE(FreeForOtherProcess(path));
    EXPECT_EQ(ListFiles(stick.Path(), "*"), std::vector<std::string>{name});
    int waits = 0;
    {
      WaitSetting none([&](TLockWait&) { return ++waits, false; }, {0, 20, 0});
      testsupport::WriteAll(LockFileOf(path), HereLock(EndedProcess(), "8").Text());
      EXPECT_TRUE(WritePrivateProfileStringsLocked({{"S", "K", std::string("v")}}, path));
      EXPECT_EQ(waits, 0);
    }
    testsupport::WriteAll(LockFileOf(path), LockText("werkbank-2", "", 4711, "9"));
    {
      WaitSetting take([&](TLockWait& w) { return ++waits, w.CanTakeOver() && w.TakeOver(); }, {0, 20, 0});
      EXPECT_TRUE(WritePrivateProfileStringsLocked({{"S", "K", std::string("w")}}, path));
      EXPECT_EQ(waits, 1);
    }
    EXPECT_EQ(ListFiles(stick.Path(), "*"), std::vector<std::string>{name});
  }
}

// At the close, a settings or colours write whose lock wait was cancelled
// says that the lock was why and which values were not kept.
TEST(FileChangeLock, ASettingsWriteRefusedByALockSaysSoAndNamesWhatWasNotKept) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quillbarrow\\LockTest\\Close", true));
  reg.WriteString("LastPath", "/old/");
  const std::string file = RegistryUserFolder() + "/LockTest/Close/values.ini";
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(file))) << file;
  testsupport::WriteAll(LockFileOf(file), LockText("werkbank-2", "", 4711, "9"));
  WaitSetting cancel([](TLockWait&) { return false; }, {0, 20, 0});
  TRegistryGroup values;
  values.WriteString("LastPath", "/new/");
  values.WriteString("LastFile", "R22.ini");
  values.WriteInteger("LastPage", 2);
  std::string message;
  try {
    reg.WriteGroup(values);
  } catch (const ERegistryException& e) {
    message = e.what();
  }
  const std::string expected = "Failed to set data for 'LastPath', 'LastFile' and 'LastPage'. \"" + file +
                               "\" is being changed by another copy of the program (on werkbank-2, process 4711, since ";
  EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
  EXPECT_NE(message.find(" by its clock). Nothing was written."), std::string::npos) << message;
  // The colours' writer, and any that raises the profile's failure, gives the same reason.
  errno = 0;
  EXPECT_FALSE(WritePrivateProfileStringsLocked({{"S", "K", std::string("v")}}, file));
  try {
    RaiseProfileWriteFailure(file);
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Reason(), LastLockRefusal());
  }
  ::unlink(LockFileOf(file).c_str());
  TRegistry again;
  ASSERT_TRUE(again.OpenKeyReadOnly("Software\\Quillbarrow\\LockTest\\Close"));
  EXPECT_EQ(again.ReadString("LastPath"), "/old/");
}

// A holder whose clock runs two days behind this copy's (a copy started
// under libfaketime): the wait names when it took the lock by its own clock,
// with the day, and how long this copy has waited by this one's; never the
// difference of the two clocks as an age.
TEST(FileChangeLock, TheHoldersTimeIsToldByItsClockAndTheWaitByThisCopys) {
  if (const char* hold = std::getenv("DRAVLEN_LOCK_HOLD")) {
    // The holder: this test program again, run under the shifted clock.
    TFileChangeLock lock(hold);
    std::printf("\n%s\n", lock.Held() ? "LOCK HELD" : "NO LOCK");
    std::fflush(stdout);
    char any;
    (void)!::read(0, &any, 1);
    return;
  }
  if (!testsupport::HaveTool("faketime")) GTEST_SKIP() << "faketime is not installed (scripts/install-deps.sh installs it)";
  const std::string path = testsupport::MakeTempDir("shifted clock") + "/values.ini";
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  int toHolder[2], fromHolder[2];
  ASSERT_EQ(::pipe(toHolder), 0);
  ASSERT_EQ(::pipe(fromHolder), 0);
  std::fflush(nullptr);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::dup2(toHolder[0], 0);
    ::dup2(fromHolder[1], 1);
    for (int fd : {toHolder[0], toHolder[1], fromHolder[0], fromHolder[1]}) ::close(fd);
    ::setenv("DRAVLEN_LOCK_HOLD", path.c_str(), 1);
    ::execlp("faketime", "faketime", "-f", "-2d", self,
             "--gtest_filter=FileChangeLock.TheHoldersTimeIsToldByItsClockAndTheWaitByThisCopys",
             static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(toHolder[0]);
  ::close(fromHolder[1]);
  std::string said;
  char buffer[4096];
  while (said.find("\nLOCK HELD\n") == std::string::npos && said.find("\nNO LOCK\n") == std::string::npos) {
    const ssize_t got = ::read(fromHolder[0], buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  ASSERT_NE(said.find("\nLOCK HELD\n"), std::string::npos) << said;
  TLockHolder seen;
  std::string text;
  {
    WaitSetting looking([&](TLockWait& w) { return seen = w.Holder(), text = w.Text(), false; }, {0, 20, 0});
    EXPECT_THROW(TFileChangeLock{path}, EFileLocked);
  }
  ::close(toHolder[1]);
  while (::read(fromHolder[0], buffer, sizeof buffer) > 0) {
  }
  ::close(fromHolder[0]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const time_t now = ::time(nullptr);
  ASSERT_LE(seen.taken, now - 47 * 3600);   // by its clock, two days back
  const time_t taken = static_cast<time_t>(seen.taken);
  struct tm at;
  ::localtime_r(&taken, &at);
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char clock[64];
  struct tm today;
  ::localtime_r(&now, &today);
  if (at.tm_year == today.tm_year)
    std::snprintf(clock, sizeof clock, "%d %s %02d:%02d", at.tm_mday, kMonths[at.tm_mon], at.tm_hour, at.tm_min);
  else
    std::snprintf(clock, sizeof clock, "%d %s %d %02d:%02d", at.tm_mday, kMonths[at.tm_mon], at.tm_year + 1900,
                  at.tm_hour, at.tm_min);
  EXPECT_NE(text.find("(on " + ThisHost() + ", process " + std::to_string(seen.pid) + ", since " + clock +
                      " by its clock).\r\nThis copy has waited less than a minute so far."),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(" day"), std::string::npos) << text;   // no age from the two clocks
}

}  // namespace
