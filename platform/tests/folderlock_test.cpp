#include "platform/folderlock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "testsupport/testenv.h"

using namespace platform;

namespace {

// Whether another process could take the folder's lock at once: a child
// tries without waiting, so the answer needs no timing.
bool FreeForOtherProcess(const std::string& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderLock, HeldUntilTheObjectEndsAndSeenByOtherProcesses) {
  const std::string folder = testsupport::MakeTempDir("lock");
  {
    TFolderLock lock(folder);
    ASSERT_TRUE(lock);
    EXPECT_FALSE(FreeForOtherProcess(folder));
    // Closing another descriptor of the same folder keeps the lock.
    ::close(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
    EXPECT_FALSE(FreeForOtherProcess(folder));
  }
  EXPECT_TRUE(FreeForOtherProcess(folder));
}

TEST(FolderLock, AFolderThatCannotBeOpenedHoldsNoneAndSaysWhy) {
  const std::string folder = testsupport::MakeTempDir("lock");
  TFolderLock missing(folder + "/gone");
  EXPECT_FALSE(missing);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
