#pragma once
// How often a file was replaced by a rename onto its name, as another
// program watching its folder sees it: a group of values written "in one
// replacement" is one such rename, not one per value.
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class ReplacementCount {
 public:
  ReplacementCount(const std::string& folder, const std::string& name)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(name) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE);
  }
  ~ReplacementCount() {
    if (fd_ >= 0) close(fd_);
  }
  ReplacementCount(const ReplacementCount&) = delete;
  ReplacementCount& operator=(const ReplacementCount&) = delete;

  bool Watching() const { return fd_ >= 0; }

  // Renames onto the name (and files created under it) since the last call;
  // the kernel queues them as they happen, so a call right after the writes
  // sees them all.
  int Take() {
    int count = 0;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && name_ == event->name) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  int fd_;
  std::string name_;
};

}  // namespace testsupport
