#pragma once
// File permissions as an ordinary user meets them, also when the tests run as
// root: root passes every permission check, so a read-only folder would prove
// nothing. For the scope of a PermissionsBind the calling thread drops the
// file-permission overrides from its effective capabilities (they stay
// permitted and come back at the end of the scope).
#include <grp.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class PermissionsBind {
 public:
  PermissionsBind() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~PermissionsBind() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionsBind(const PermissionsBind&) = delete;
  PermissionsBind& operator=(const PermissionsBind&) = delete;
  // True when permission checks bind on this thread.
  bool Binding() const { return dropped_ || geteuid() != 0; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// Gives a path its mode back at the end of the scope, also after a failed assertion.
struct ModeFor {
  std::string path;
  mode_t mode;
  ~ModeFor() { chmod(path.c_str(), mode); }
};

// The user a test drops to, as `setpriv --reuid=65534 --regid=65534
// --clear-groups` starts a program: nobody, in no group of ours.
constexpr uid_t kOtherUser = 65534;

// How a run as the other user ended.
enum class OtherUserRun {
  Passed,          // work answered true
  Failed,          // work answered false or raised
  CannotDrop,      // this process may not change its user (it is not root)
  CannotReach,     // the other user cannot reach the folder the test gave
};

inline const char* Describe(OtherUserRun run) {
  switch (run) {
    case OtherUserRun::Passed: return "passed";
    case OtherUserRun::Failed: return "failed";
    case OtherUserRun::CannotDrop: return "this process cannot run work as another user (not root)";
    case OtherUserRun::CannotReach: return "another user cannot reach the test's folder";
  }
  return "?";
}

// Two ordinary users of one team (one group), as colleagues sharing a
// folder meet: neither is root, each has the team as a supplementary group.
// No passwd entry is needed for them.
constexpr uid_t kTeamUserA = 4301, kTeamUserB = 4302;
constexpr gid_t kTeamGroup = 4300;

// Runs work in a child process as user, with group as its own group and
// groups as its supplementary ones, with the rights those give and no
// others; reach is a folder the work needs, which the child checks it can
// enter first, so that a folder above it closed to others is told apart
// from a refusal by the code under test. The folders the test run makes are
// private to root: open the way with OpenTheWay first.
inline OtherUserRun RunAsUser(uid_t user, gid_t group, const std::vector<gid_t>& groups, const std::string& reach,
                              const std::function<bool()>& work) {
  if (geteuid() != 0) return OtherUserRun::CannotDrop;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return OtherUserRun::CannotDrop;
  if (child == 0) {
    int code = 2;
    if (setgroups(groups.size(), groups.data()) == 0 && setresgid(group, group, group) == 0 &&
        setresuid(user, user, user) == 0) {
      code = 3;
      if (access(reach.c_str(), X_OK) == 0) {
        try {
          code = work() ? 0 : 1;
        } catch (...) {
          code = 1;
        }
      }
    }
    _exit(code);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return OtherUserRun::Failed;
  switch (WEXITSTATUS(status)) {
    case 0: return OtherUserRun::Passed;
    case 2: return OtherUserRun::CannotDrop;
    case 3: return OtherUserRun::CannotReach;
    default: return OtherUserRun::Failed;
  }
}

// A member of the team, as setpriv --reuid=user --regid=user
// --groups=kTeamGroup starts a program.
inline OtherUserRun RunAsTeamMember(uid_t user, const std::string& reach, const std::function<bool()>& work) {
  return RunAsUser(user, static_cast<gid_t>(user), {kTeamGroup}, reach, work);
}

// Runs work in a child process as kOtherUser, in no group of ours.
inline OtherUserRun RunAsOtherUser(const std::string& reach, const std::function<bool()>& work) {
  return RunAsUser(kOtherUser, kOtherUser, {}, reach, work);
}

// Lets other users pass through every folder above path (search, not read)
// for the scope; the modes come back at its end.
class OpenTheWay {
 public:
  explicit OpenTheWay(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const std::string folder = path.substr(0, slash);
      struct stat st;
      if (stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) != 0) continue;
      if (chmod(folder.c_str(), (st.st_mode & 07777) | S_IXOTH) == 0) opened_.emplace_back(folder, st.st_mode & 07777);
    }
  }
  ~OpenTheWay() {
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) chmod(it->first.c_str(), it->second);
  }
  OpenTheWay(const OpenTheWay&) = delete;
  OpenTheWay& operator=(const OpenTheWay&) = delete;

 private:
  std::vector<std::pair<std::string, mode_t>> opened_;
};

}  // namespace testsupport
