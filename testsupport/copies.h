#pragma once
// Copies of the program at work at the same moment, as child processes of
// the test: each runs its work and ends with the work's result as its exit
// code. They start together, when a pipe they all wait on closes, so that
// their work overlaps as two copies on one data folder would.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

namespace testsupport {

// Exit codes of the copies that a copy gives when it could not start its
// work, or its work raised.
constexpr int kCopyNotStarted = 100;
constexpr int kCopyThrew = 101;

// The exit code of each copy, in order; -1 for one that could not be made
// or did not end by itself. meanwhile, when given, runs in this process
// again and again until every copy has ended (a reader looking at the
// files the copies write).
inline std::vector<int> RunCopiesAtOnce(int copies, const std::function<int(int copy)>& work,
                                        const std::function<void()>& meanwhile = nullptr) {
  std::vector<int> codes(static_cast<size_t>(copies), -1);
  int start[2];
  if (::pipe(start) != 0) return codes;
  std::fflush(nullptr);
  std::vector<pid_t> running;
  for (int copy = 0; copy < copies; ++copy) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(start[1]);
      char go;
      int code = ::read(start[0], &go, 1) == 0 ? 0 : kCopyNotStarted;
      if (code == 0) {
        try {
          code = work(copy);
        } catch (...) {
          code = kCopyThrew;
        }
      }
      ::_exit(code);
    }
    running.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (bool left = true; left;) {
    if (meanwhile) meanwhile();
    left = false;
    for (size_t copy = 0; copy < running.size(); ++copy) {
      if (running[copy] <= 0) continue;
      int status = 0;
      const pid_t ended = ::waitpid(running[copy], &status, meanwhile ? WNOHANG : 0);
      if (ended == 0 || (ended < 0 && errno == EINTR)) {
        left = true;
        continue;
      }
      codes[copy] = ended == running[copy] && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      running[copy] = 0;
    }
  }
  return codes;
}

}  // namespace testsupport
