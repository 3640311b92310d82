#pragma once
// The program's wait for another copy's lock on a file (filelock.h): a
// small modal dialog over the window it happens in, saying which file waits
// and which copy holds it (host, process, since when by its clock, how long
// this copy has waited), or why its lock file cannot be judged. It offers
// to take the lock over, behind a warning that names the holder, where the
// lock file can be removed; Cancel is the default and Escape. It tries the
// lock again several times a second while it shows, and closes by itself
// once the lock is had.
#include "platform/os/filelock.h"

namespace platform {

// The hook: true once the lock is had (or the file turned out to take no
// lock), false when the user cancels. Off the window's thread, or without an
// application to show it in, the wait without a window (WaitUnattended).
bool ShowLockWait(TLockWait& wait);
// Makes ShowLockWait the wait of every lock of this process.
void UseLockWaitDialog();

}  // namespace platform
