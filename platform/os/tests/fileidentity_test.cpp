// What a file on disk is, taken when it is read or written and compared
// later: every way the world changes a file underneath a program, each told
// apart from the ways that leave its bytes as they were.
#include "platform/os/fileidentity.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>

#include "platform/os/filewriter.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"

using platform::TFileIdentity;

namespace {

const std::string kText = "[Header]\r\nFileType=Dravlen Data File\r\nMake=K\xC3\xA4lte\r\n";

// Puts a file with bytes at path by a rename, as editors and sync tools
// replace a file: a new inode at the same name.
void ReplaceByRename(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".new";
  testsupport::WriteAll(temporary, bytes);
  ASSERT_EQ(::rename(temporary.c_str(), path.c_str()), 0);
}

struct Case {
  const char* what;
  std::function<void(const std::string& path)> change;
  bool same;
};

TEST(FileIdentity, TellsEveryChangeOfTheFileFromTheWaysThatKeepItsBytes) {
  const Case cases[] = {
      {"left alone", [](const std::string&) {}, true},
      {"read again", [](const std::string& path) { platform::ReadFileBytes(path); }, true},
      {"touched: new times, same bytes",
       [](const std::string& path) {
         const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
         ::utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       true},
      {"rewritten in place with the same bytes", [](const std::string& path) { testsupport::WriteAll(path, kText); },
       true},
      {"a copy with the same bytes put in its place", [](const std::string& path) { ReplaceByRename(path, kText); },
       true},
      {"mode changed", [](const std::string& path) { ::chmod(path.c_str(), 0600); }, true},
      {"a value changed, same size",
       [](const std::string& path) {
         std::string text = kText;
         text.replace(text.find("Make=K"), 6, "Make=X");
         testsupport::WriteAll(path, text);
       },
       false},
      {"a line added", [](const std::string& path) { testsupport::WriteAll(path, kText + "Freq=60\r\n"); }, false},
      {"line ends made LF",
       [](const std::string& path) { testsupport::WriteAll(path, platform::StringReplaceAll(kText, "\r\n", "\n")); },
       false},
      {"a byte-order mark put before it",
       [](const std::string& path) { testsupport::WriteAll(path, std::string(platform::kUtf8ByteOrderMark) + kText); },
       false},
      {"emptied", [](const std::string& path) { testsupport::WriteAll(path, ""); }, false},
      {"another file put in its place", [](const std::string& path) { ReplaceByRename(path, kText + "; B\r\n"); },
       false},
      {"deleted", [](const std::string& path) { platform::DeleteFile(path); }, false},
      {"a folder in its place",
       [](const std::string& path) {
         platform::DeleteFile(path);
         platform::ForceDirectories(path);
       },
       false},
      {"its folder gone, another folder with another file at its path",
       [](const std::string& path) {
         const std::string folder = platform::ExtractFilePath(path);
         const std::string moved = folder.substr(0, folder.size() - 1) + " away";
         ASSERT_EQ(::rename(folder.c_str(), moved.c_str()), 0);
         platform::ForceDirectories(folder);
         testsupport::WriteAll(path, kText + "; stick\r\n");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = testsupport::MakeTempDir("identity") + "/Kühlraum R22.ini";
    testsupport::WriteAll(path, kText);
    std::string bytes;
    const TFileIdentity read = TFileIdentity::Read(path, bytes);
    EXPECT_EQ(bytes, kText);
    const TFileIdentity written = TFileIdentity::Written(path, kText);
    EXPECT_TRUE(read.Exists());
    EXPECT_TRUE(read.Matches(path));
    c.change(path);
    EXPECT_EQ(read.Matches(path), c.same);
    EXPECT_EQ(written.Matches(path), c.same);
    EXPECT_EQ(TFileIdentity::Of(path).Matches(path), true);
  }
}

// A medium taken away and another file standing at its path is another
// file, even with the same bytes: writing there would not reach the file
// that was loaded. Seen here through a link that comes to lead to a file of
// another file system.
TEST(FileIdentity, AFileOnAnotherDeviceIsAnotherFileWhateverItHolds) {
  const std::string folder = testsupport::MakeTempDir("device");
  const std::string elsewhere = "/dev/shm/dravlen-identity-" + std::to_string(::getpid()) + ".ini";
  struct stat here, there;
  testsupport::WriteAll(elsewhere, kText);
  const bool apart = ::stat(folder.c_str(), &here) == 0 && ::stat(elsewhere.c_str(), &there) == 0 &&
                     here.st_dev != there.st_dev;
  if (!apart) {
    platform::DeleteFile(elsewhere);
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string path = folder + "/data.ini";
  const std::string local = folder + "/local.ini";
  testsupport::WriteAll(local, kText);
  ASSERT_EQ(::symlink(local.c_str(), path.c_str()), 0);
  std::string bytes;
  const TFileIdentity read = TFileIdentity::Read(path, bytes);
  ASSERT_TRUE(read.Matches(path));
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
  EXPECT_EQ(testsupport::ReadAll(path), kText);
  EXPECT_FALSE(read.Matches(path));
  platform::DeleteFile(elsewhere);
}

TEST(FileIdentity, NoFileAndAFileThatCannotBeRead) {
  const std::string folder = testsupport::MakeTempDir("none");
  const std::string path = folder + "/later.ini";
  // No file yet: the same while none is there, changed once one is.
  const TFileIdentity none = TFileIdentity::Of(path);
  EXPECT_FALSE(none.Exists());
  EXPECT_TRUE(none.Matches(path));
  EXPECT_TRUE(TFileIdentity().Matches(path));
  std::string bytes;
  EXPECT_THROW(TFileIdentity::Read(path, bytes), platform::EFOpenError);
  testsupport::WriteAll(path, kText);
  EXPECT_FALSE(none.Matches(path));

  // Bytes that are not the file's: another program wrote right after this
  // one, and the file counts as changed.
  EXPECT_FALSE(TFileIdentity::Written(path, kText + "; mine\r\n").Matches(path));
  // Written to a path that names no file by then: changed too.
  EXPECT_FALSE(TFileIdentity::Written(folder + "/gone.ini", kText).Matches(folder + "/gone.ini"));

  // Closed to the user: read raises with the reason; its status alone tells
  // whether it stays as it was.
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  const testsupport::ModeFor restore{path, 0644};
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "running as root, and the file permission overrides cannot be dropped";
  EXPECT_THROW(TFileIdentity::Read(path, bytes), platform::EFOpenError);
  const TFileIdentity closed = TFileIdentity::Of(path);
  EXPECT_TRUE(closed.Exists());
  EXPECT_TRUE(closed.Matches(path));
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_FALSE(closed.Matches(path));
}

// Right after a save the file's last change is too recent for its status to
// prove its bytes, so a comparison reads them; once a comparison has read the
// same bytes at a moment safely past that change, the status is enough and
// the file is not read again while it stays the same. (A file closed to the
// user shows it: only a comparison that still reads it fails.)
TEST(FileIdentity, AMatchSeenSafelyPastTheLastChangeStopsReadingTheFile) {
  const std::string path = testsupport::MakeTempDir("saved") + "/saved.ini";
  platform::WriteFileBytes(path, kText);
  // Closed to others before the identity is taken: a later change of mode
  // would change the file's status.
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  const testsupport::ModeFor restore{path, 0644};
  const TFileIdentity written = TFileIdentity::Written(path, kText);
  testsupport::AwaitSafelyPast(path);
  EXPECT_TRUE(written.Matches(path));   // read, as this process may

  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "running as root, and the file permission overrides cannot be dropped";
  EXPECT_TRUE(written.Matches(path));
}

}  // namespace
