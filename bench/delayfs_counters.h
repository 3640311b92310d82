// What delayfs carried, in a file it and the benchmark both map: the calls
// the kernel made (each one round trip) and the bytes read and written.
// Changed and read with the compiler's atomic builtins on both sides.
#pragma once
#include <stdint.h>

struct DelayCounters {
  uint64_t calls;
  uint64_t bytesRead;
  uint64_t bytesWritten;
};
