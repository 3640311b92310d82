// The data folder's list of source files: what it lists, how the selection
// follows the folder, and the file list's "Delete compressor source file".
#include "workbench/source/sourcefilelist.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/filelock.h"
#include "platform/os/sysutils.h"
#include "testsupport/abandoned.h"
#include "testsupport/boundedchild.h"
#include "testsupport/testenv.h"

namespace {

using workbench::TSourceFileList;
using Names = std::vector<std::string>;

class SourceFileListTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testsupport::MakeTempDir("source files") + "/Kältedaten"; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  void Write(const std::string& name, const std::string& text = "[Header]\n") {
    ASSERT_TRUE(platform::ForceDirectories(folder_));
    testsupport::WriteAll(Path(name), text);
  }

  std::string folder_;
};

TEST_F(SourceFileListTest, ListsTheSourceFilesOfTheFolderAndKeepsTheSelectionAcrossAReading) {
  Write("b R22.ini");
  Write("a Ü.ini");
  Write("notes.txt");
  Write("old.in~");
  TSourceFileList files(folder_);
  EXPECT_EQ(files.Folder(), folder_ + "/");
  EXPECT_EQ(files.Names(), (Names{"a Ü.ini", "b R22.ini"}));
  EXPECT_EQ(files.ItemIndex, -1);
  EXPECT_EQ(files.SelectedPath(), "");

  files.SelectPath("/elsewhere/b R22.ini");   // another folder's file of that name
  EXPECT_EQ(files.ItemIndex, -1);
  files.SelectPath(Path("b R22.ini"));
  EXPECT_EQ(files.ItemIndex, 1);
  EXPECT_EQ(files.SelectedPath(), Path("b R22.ini"));

  // A file added before the selected one: the selection stays on its file.
  Write("0 first.ini");
  files.Update();
  EXPECT_EQ(files.Names(), (Names{"0 first.ini", "a Ü.ini", "b R22.ini"}));
  EXPECT_EQ(files.SelectedPath(), Path("b R22.ini"));

  // The selected file gone: nothing is selected.
  platform::DeleteFile(Path("b R22.ini"));
  files.Update();
  EXPECT_EQ(files.ItemIndex, -1);
  files.SelectPath(Path("missing.ini"));
  EXPECT_EQ(files.ItemIndex, -1);

  files.SetFolder("");
  EXPECT_TRUE(files.Names().empty());
  EXPECT_EQ(files.Folder(), "");
}

// What writes cut short left in the folder (the program killed, a stick
// pulled out) goes when the folder is taken up, once it is certainly
// abandoned; a write under way in another copy keeps its file; none of them
// is ever listed as a source file, nor anything of another name touched.
TEST_F(SourceFileListTest, AbandonedTemporaryFilesGoWhenTheFolderIsReadAndAreNeverListed) {
  Write("x.ini");
  Write(".x.ini.~dravlen-AbC123dEf456");
  Write("x.ini.~AbC123");   // a user's name, as an earlier writer named its files
  Write("old.in~");
  auto aged = std::make_unique<testsupport::AbandonedUntilNow>();
  Write(".y.ini.~dravlen-Zz0099Zz0099");   // a write under way in another copy
  TSourceFileList files(folder_);
  EXPECT_EQ(files.Names(), Names{"x.ini"});
  EXPECT_FALSE(platform::FileExists(Path(".x.ini.~dravlen-AbC123dEf456")));
  EXPECT_TRUE(platform::FileExists(Path(".y.ini.~dravlen-Zz0099Zz0099")));
  EXPECT_TRUE(platform::FileExists(Path("x.ini.~AbC123")));
  EXPECT_TRUE(platform::FileExists(Path("old.in~")));
  // The one under way, abandoned in its turn, goes when the folder is taken up again.
  aged.reset();
  aged = std::make_unique<testsupport::AbandonedUntilNow>();
  files.SetFolder(folder_);
  EXPECT_FALSE(platform::FileExists(Path(".y.ini.~dravlen-Zz0099Zz0099")));
  EXPECT_EQ(files.Names(), Names{"x.ini"});
}

// A lock file left by a copy of this machine that was killed while it held
// it goes when the folder is taken up, so that no other machine waits on a
// file nobody saves again; another machine's lock stays.
TEST_F(SourceFileListTest, LockFilesOfEndedCopiesGoWhenTheFolderIsTakenUp) {
  Write("x.ini");
  Write("y.ini");
  const testsupport::ChildEnd killed = testsupport::RunBounded([&] {
    platform::TFileChangeLock lock(Path("x.ini"));
    ::kill(::getpid(), SIGKILL);   // ends holding it
    return 1;
  });
  ASSERT_EQ(killed.signal, SIGKILL) << killed.Describe();
  ASSERT_TRUE(platform::FileExists(Path(".x.ini.~lock")));
  const std::string elsewhere = "host=werkbank-2\nboot=\npid=4711\nstart=9\ntime=1\nid=00\n";
  Write(".y.ini.~lock", elsewhere);
  TSourceFileList files(folder_);
  EXPECT_EQ(files.Names(), (Names{"x.ini", "y.ini"}));
  EXPECT_FALSE(platform::FileExists(Path(".x.ini.~lock")));
  EXPECT_EQ(testsupport::ReadAll(Path(".y.ini.~lock")), elsewhere);
}

TEST_F(SourceFileListTest, DeleteSelectedRenamesToInTildeUnlessThatNameExists) {
  Write("a Ü.ini", "first");
  Write("b.ini", "second");
  Write("b.in~", "older");
  TSourceFileList files(folder_);

  std::string failure;
  EXPECT_FALSE(files.DeleteSelected(failure));   // nothing selected: nothing happens
  EXPECT_EQ(files.Names(), (Names{"a Ü.ini", "b.ini"}));

  files.SelectPath(Path("a Ü.ini"));
  EXPECT_TRUE(files.DeleteSelected(failure));
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(platform::FileExists(Path("a Ü.ini")));
  EXPECT_EQ(testsupport::ReadAll(Path("a Ü.in~")), "first");
  EXPECT_EQ(files.Names(), Names{"b.ini"});
  EXPECT_EQ(files.ItemIndex, -1);

  // The rename never replaces an earlier ".in~": the file stays listed and selected.
  files.SelectPath(Path("b.ini"));
  EXPECT_TRUE(files.DeleteSelected(failure));
  EXPECT_EQ(failure, "Cannot rename file \"" + Path("b.ini") + "\" to \"" + Path("b.in~") + "\". " +
                         platform::SystemErrorMessage(EEXIST));
  EXPECT_EQ(testsupport::ReadAll(Path("b.ini")), "second");
  EXPECT_EQ(testsupport::ReadAll(Path("b.in~")), "older");
  EXPECT_EQ(files.SelectedPath(), Path("b.ini"));
}

}  // namespace
