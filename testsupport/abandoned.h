#pragma once
// Temporary files as a write cut short long ago leaves them. The writer's
// cleanup judges them by their time of status change, which cannot be set
// back; for the scope of an AbandonedUntilNow its clock stands instead just
// as long after the moment the object was made as a file takes to count as
// abandoned: every file changed before that moment counts as abandoned,
// every file changed after it as a write under way. One at a time.
#include <time.h>

#include "platform/os/filewriter.h"

namespace testsupport {

class AbandonedUntilNow {
 public:
  AbandonedUntilNow() {
    clock_gettime(CLOCK_REALTIME, &Moment());
    // A file takes its times from the kernel's coarse clock, a tick behind:
    // once that has passed the moment, no later change falls on or before it.
    for (int tick = 0; tick < 5000; ++tick) {
      timespec coarse;
      clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
      if (coarse.tv_sec > Moment().tv_sec || (coarse.tv_sec == Moment().tv_sec && coarse.tv_nsec > Moment().tv_nsec))
        break;
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
    previous_ = platform::SetAbandonClock([] {
      timespec now = Moment();
      now.tv_sec += platform::kTemporaryAbandonedAfter;
      return now;
    });
  }
  ~AbandonedUntilNow() { platform::SetAbandonClock(previous_); }
  AbandonedUntilNow(const AbandonedUntilNow&) = delete;
  AbandonedUntilNow& operator=(const AbandonedUntilNow&) = delete;

 private:
  static timespec& Moment() {
    static timespec moment{};
    return moment;
  }
  platform::TClockCall previous_;
};

}  // namespace testsupport
