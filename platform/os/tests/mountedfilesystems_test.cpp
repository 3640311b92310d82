// The writer and the file identity on the file systems data folders lie on
// away from a local disk: sticks through FUSE drivers (FAT, exFAT) and one
// folder seen by two machines (two bindfs mounts that cache attributes and
// forward no locks). The file-system policy that tells them apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/fileidentity.h"
#include "platform/os/filesystem.h"
#include "platform/os/filewriter.h"
#include "platform/os/profile.h"
#include "platform/os/stringlist.h"
#include "platform/os/sysutils.h"
#include "testsupport/fusemounts.h"
#include "testsupport/testenv.h"

using namespace platform;

namespace {

// Puts bytes at path as editors and sync tools do: a new file renamed over it.
void ReplaceByRename(const std::string& path, const std::string& bytes) {
  testsupport::WriteAll(path + ".new", bytes);
  ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
}

void SetModified(const std::string& path, const timespec& modified) {
  const timespec times[2] = {{0, UTIME_OMIT}, modified};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The status as the mount gives it, cached or not.
struct stat Status(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

const std::string kText = "[Header]\r\nFileType=Dravlen Data File\r\nMake=K\xC3\xA4lte\r\n";

TEST(FileSystemPolicy, TheTypeTellsWhatAFileSystemKeepsAndHowAChangeShows) {
  struct Case {
    const char* what;
    unsigned long type;
    bool statusProves, reportsEveryChange, shared, knownShare;
  };
  const Case cases[] = {
      {"ext4", 0xEF53, true, true, false, false},
      {"xfs", 0x58465342, true, true, false, false},
      {"btrfs", 0x9123683E, true, true, false, false},
      {"tmpfs", 0x01021994, true, true, false, false},
      {"overlayfs", 0x794C7630, true, true, false, false},
      {"ecryptfs (an encrypted home)", 0xF15F, true, true, false, false},
      {"ntfs3", 0x7366746E, true, true, false, false},
      {"ntfs", 0x5346544E, true, true, false, false},
      {"hfsplus", 0x482B, true, true, false, false},
      {"squashfs", 0x73717368, true, true, false, false},
      {"vfat", 0x4D44, false, false, false, false},
      {"exfat", 0x2011BAB0, false, false, false, false},
      {"udf", 0x15013346, false, false, false, false},
      {"nfs", 0x6969, false, false, true, true},
      {"smb", 0x517B, false, false, true, true},
      {"smb2", 0xFE534D42, false, false, true, true},
      {"cifs", 0xFF534D42, false, false, true, true},
      {"9p", 0x01021997, false, false, true, true},
      {"ceph", 0x00C36400, false, false, true, true},
      {"afs", 0x5346414F, false, false, true, true},
      // A FUSE driver may be a share, an NTFS disk or a local vault: careful,
      // but no medium named.
      {"fuse, fuseblk", 0x65735546, false, false, true, false},
      {"a type never heard of", 0x12345678, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TFileSystemTraits traits = FileSystemTraitsOfType(c.type);
    EXPECT_EQ(traits.statusProvesUnchanged, c.statusProves);
    EXPECT_EQ(traits.reportsEveryChange, c.reportsEveryChange);
    EXPECT_EQ(traits.readsMayBeStale, c.shared);
    EXPECT_EQ(traits.knownShare, c.knownShare);
  }
  // A path asks the file system it lies on, or its folder's for a file not there yet.
  const std::string dir = testsupport::MakeTempDir("policy");
  struct statfs fs {};
  ASSERT_EQ(::statfs(dir.c_str(), &fs), 0);
  const TFileSystemTraits here = FileSystemTraitsOfType(static_cast<unsigned long>(fs.f_type));
  EXPECT_EQ(FileSystemTraitsOf(dir), here);
  EXPECT_EQ(FileSystemTraitsOf(dir + "/not yet.ini"), here);
  EXPECT_EQ(StatusProvesUnchanged(dir), here.statusProvesUnchanged);
  EXPECT_EQ(ReadsMayBeStale(dir), here.readsMayBeStale);

  for (const int error : {ENOSYS, EOPNOTSUPP, EPERM, EINVAL}) EXPECT_TRUE(FileSystemCannot(error)) << error;
  for (const int error : {0, ENOSPC, EIO, EROFS, EFBIG, EDQUOT, EACCES}) EXPECT_FALSE(FileSystemCannot(error)) << error;
}

// Every writer of the platform on a stick, new files and files written
// over: a FAT driver keeps no modes and no owners, and the writes succeed
// all the same, their bytes as written and no temporary file left. (The
// FAT driver takes names in ASCII only.)
void WritesSucceedOn(const testsupport::FuseMount& stick, const std::string& folder) {
  const std::string dir = stick.Path() + "/" + folder;
  ASSERT_TRUE(ForceDirectories(dir));
  const std::string path = dir + "/R22 data.ini";
  WriteFileBytes(path, kText);
  EXPECT_EQ(testsupport::ReadAll(path), kText);
  WriteFileBytes(path, kText + "Freq=50\r\n");
  EXPECT_EQ(testsupport::ReadAll(path), kText + "Freq=50\r\n");
  ASSERT_TRUE(WritePrivateProfileString("Header", "Freq", std::string("60"), path));
  EXPECT_EQ(GetPrivateProfileString("Header", "Freq", "", path), "60");
  TStringList lines;
  lines.Add("[S]");
  lines.Add("k=v");
  lines.SaveToFile(dir + "/settings.ini");
  EXPECT_EQ(testsupport::ReadAll(dir + "/settings.ini"), "[S]\r\nk=v\r\n");
  ASSERT_TRUE(CopyFile(path, dir + "/R22 data._mp", false)) << SystemErrorMessage(errno);
  EXPECT_EQ(testsupport::ReadAll(dir + "/R22 data._mp"), testsupport::ReadAll(path));
  ASSERT_TRUE(CopyFile(dir + "/settings.ini", dir + "/R22 data._mp", false)) << SystemErrorMessage(errno);
  EXPECT_EQ(testsupport::ReadAll(dir + "/R22 data._mp"), "[S]\r\nk=v\r\n");
  EXPECT_EQ(ListFiles(dir, "*"), (std::vector<std::string>{"R22 data._mp", "R22 data.ini", "settings.ini"}));
  EXPECT_FALSE(StatusProvesUnchanged(path));
}

// Another program changes the loaded file on the stick in place, keeping
// its size and its time stamp (as drivers that never move one do): the
// comparison before a write reads the bytes and sees it.
void ASameSizeChangeIsSeenOn(const testsupport::FuseMount& stick) {
  const std::string path = stick.Path() + "/loaded.ini";
  testsupport::WriteAll(path, kText);
  const timespec past{::time(nullptr) - 3600, 0};
  SetModified(path, past);
  // Where a local disk's status alone would answer.
  testsupport::AwaitSafelyPast(path);
  std::string bytes;
  const TFileIdentity loaded = TFileIdentity::Read(path, bytes);
  EXPECT_TRUE(loaded.Matches(path));
  EXPECT_TRUE(loaded.Matches(path));
  std::string changed = kText;
  changed.replace(changed.find("Make=K"), 6, "Make=X");
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
  ::close(fd);
  SetModified(path, past);
  ASSERT_EQ(Status(path).st_size, static_cast<off_t>(kText.size()));
  EXPECT_FALSE(loaded.Matches(path));
}

// A stick as its FUSE driver mounts it: the folder it is written in (the
// FAT driver takes names in ASCII only), and whether the driver refuses
// every change of mode (the failure the writer meets on it).
struct Stick {
  const char* kind;
  void (testsupport::FuseMount::*mount)(const std::string& dir);
  const char* folder;
  bool refusesModes;
};

class Sticks : public ::testing::TestWithParam<Stick> {};

TEST_P(Sticks, EveryWriteSucceedsThroughTheFuseDriverAndASameSizeChangeIsSeen) {
  const Stick& s = GetParam();
  const std::string dir = testsupport::MakeTempDir(std::string(s.kind) + " stick");
  testsupport::FuseMount stick;
  (stick.*s.mount)(dir);
  if (!stick.Mounted()) GTEST_SKIP() << stick.Why();
  if (s.refusesModes) {
    testsupport::WriteAll(stick.Path() + "/probe", "x");
    EXPECT_NE(::chmod((stick.Path() + "/probe").c_str(), 0600), 0);
    DeleteFile(stick.Path() + "/probe");
  }
  WritesSucceedOn(stick, s.folder);
  ASameSizeChangeIsSeenOn(stick);
}

INSTANTIATE_TEST_SUITE_P(FatAndExfat, Sticks,
                         ::testing::Values(Stick{"fat", &testsupport::FuseMount::MountFat, "Data R22", true},
                                           Stick{"exfat", &testsupport::FuseMount::MountExfat,
                                                 "K\xC3\xA4ltedaten", false}),
                         [](const ::testing::TestParamInfo<Stick>& info) { return std::string(info.param.kind); });

// Two machines on one share, each with a client that caches names and
// attributes: what one writes, the other's status does not show for a
// while (the same inode, size and times), only its bytes do. A read through
// the first mount, a change through the second: the first sees it.
TEST(TwoMachines, AChangeFromTheOtherMachineIsSeenThoughTheStatusStaysTheSame) {
  const std::string dir = testsupport::MakeTempDir("share");
  const std::string share = dir + "/share";
  ASSERT_TRUE(ForceDirectories(share));
  testsupport::FuseMount a, b;
  a.MountBind(share, dir, 600);
  if (!a.Mounted()) GTEST_SKIP() << a.Why();
  b.MountBind(share, dir, 600);
  if (!b.Mounted()) GTEST_SKIP() << b.Why();

  struct Change {
    const char* what;
    std::function<void(const std::string& path, const std::string& bytes)> make;
  };
  const Change changes[] = {
      {"replaced by a rename", ReplaceByRename},
      {"rewritten in place", [](const std::string& path, const std::string& bytes) { testsupport::WriteAll(path, bytes); }},
  };
  int round = 0;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const std::string name = "/R22 " + std::to_string(++round) + ".ini";
    testsupport::WriteAll(share + name, kText);
    const timespec past{::time(nullptr) - 3600, 0};
    SetModified(share + name, past);
    const std::string atA = a.Path() + name, atB = b.Path() + name;
    testsupport::AwaitSafelyPast(atA);
    std::string bytes;
    const TFileIdentity loaded = TFileIdentity::Read(atA, bytes);
    ASSERT_EQ(bytes, kText);
    EXPECT_TRUE(loaded.Matches(atA));
    EXPECT_FALSE(StatusProvesUnchanged(atA));
    EXPECT_TRUE(ReadsMayBeStale(atA));
    const struct stat before = Status(atA);

    std::string edited = kText;
    edited.replace(edited.find("Make=K"), 6, "Make=B");
    c.make(atB, edited);
    SetModified(atB, past);
    // The model holds: the first machine's status is the one it cached.
    const struct stat after = Status(atA);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_FALSE(loaded.Matches(atA));
    // (Read after: a read through the mount makes its next status fresh.)
    EXPECT_EQ(testsupport::ReadAll(atA), edited);
  }
}

}  // namespace
