#include "platform/folderlock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "testsupport/copies.h"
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

}  // namespace
