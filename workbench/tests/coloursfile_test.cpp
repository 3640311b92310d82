// The editor colours where the program's folder may not be written (the
// program installed by an administrator): a change is kept in the user's own
// copy beside the settings, without a word, and read from there at the next
// start before the program folder's "syntax.ini"; a writable program folder
// keeps its file as ever; any other failure is told. The main window is
// started and closed as a user does it, in a program folder laid out under
// the tests' private home.
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/environment.h"
#include "editor/inihighlighter.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/filelock.h"
#include "platform/os/guard.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "platform/os/sysutils.h"
#include "testsupport/permissions.h"
#include "testsupport/replacements.h"
#include "testsupport/testenv.h"
#include "workbench/coloursfile.h"
#include "workbench/mainform.h"
#include "workbench/modules.h"

namespace {

std::string ProgramDir() { return testsupport::TestHome() + "/Quillbarrow/Dravlen/"; }
std::string ProgramFile() { return ProgramDir() + "syntax.ini"; }
std::string UserFolder() { return platform::RegistryUserFolder() + "/Dravlen"; }
std::string UserFile() { return UserFolder() + "/syntax.ini"; }

class Installation : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::ForceDirectories(ProgramDir());
    platform::SetProgramFilePath(ProgramDir() + "Dravlen");
    workbench::StartupModules();
  }
  void TearDown() override { workbench::CleanupModules(); }
};

const auto* const kInstallation = ::testing::AddGlobalTestEnvironment(new Installation);

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string CommentColourIn(const std::string& file) {
  return platform::GetPrivateProfileString("Comment", "Foreground", "", file);
}

class ColoursFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(ProgramDir().c_str(), 0755);
    platform::TRegistry().DeleteKey(core::ProgramRegistryKey());   // the user's copy with the settings
    std::filesystem::remove_all(ProgramFile());
    platform::TakeReportedErrors();
  }
  void TearDown() override {
    ::chmod(ProgramDir().c_str(), 0755);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Starts the main window and gives the comment colour it shows; closes it
  // with the colour set to colour, as the colour dialog leaves it.
  platform::Colour StartAndCloseWith(platform::Colour colour) {
    std::unique_ptr<workbench::TMainForm> form = workbench::CreateApplicationWindows();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const platform::Colour shown = form->IniHighlighter1->CommentAttri()->Foreground();
    form->IniHighlighter1->CommentAttri()->SetForeground(colour);
    form->close();
    form.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown;
  }

  platform::MessageCapture boxes_;
};

TEST_F(ColoursFileTest, AProgramFolderTheUserMayNotWriteKeepsTheColoursInTheUsersCopy) {
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "permission checks cannot be made to bind on this thread";
  // The administrator's colours, in a program folder the user may not write.
  ASSERT_TRUE(platform::WritePrivateProfileString("Comment", "Foreground", std::to_string(0x111111), ProgramFile()));
  const std::string installed = testsupport::ReadAll(ProgramFile());
  // As an administrator installs it: neither the folder nor its file is the
  // user's to write (a writable file would be written in place).
  ASSERT_EQ(::chmod(ProgramFile().c_str(), 0444), 0);
  ASSERT_EQ(::chmod(ProgramDir().c_str(), 0555), 0);
  testsupport::ModeFor reopen{ProgramDir(), 0755};

  EXPECT_EQ(StartAndCloseWith(0x123456), 0x111111u);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  EXPECT_EQ(testsupport::ReadAll(ProgramFile()), installed);
  EXPECT_EQ(CommentColourIn(UserFile()), std::to_string(0x123456));
  EXPECT_EQ(ModeOf(UserFile()), 0600u);
  EXPECT_EQ(ModeOf(UserFolder()), 0700u);
  EXPECT_EQ(workbench::ColoursFileToRead(), UserFile());

  // The next start shows the user's colours; the next change goes to the
  // user's copy in one replacement.
  testsupport::ReplacementCount replacements(UserFolder(), "syntax.ini");
  ASSERT_TRUE(replacements.Watching());
  EXPECT_EQ(StartAndCloseWith(0x654321), 0x123456u);
  EXPECT_EQ(replacements.Take(), 1);
  EXPECT_EQ(CommentColourIn(UserFile()), std::to_string(0x654321));

  // Once the user has a copy it is the one written, also where the program
  // folder could be: the two never disagree about what was last chosen.
  ::chmod(ProgramDir().c_str(), 0755);
  EXPECT_EQ(StartAndCloseWith(0x222222), 0x654321u);
  EXPECT_EQ(CommentColourIn(UserFile()), std::to_string(0x222222));
  EXPECT_EQ(testsupport::ReadAll(ProgramFile()), installed);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

TEST_F(ColoursFileTest, AWritableProgramFolderKeepsItsColoursFile) {
  StartAndCloseWith(0x123456);
  EXPECT_EQ(CommentColourIn(ProgramFile()), std::to_string(0x123456));
  EXPECT_FALSE(platform::FileExists(UserFile()));
  EXPECT_EQ(workbench::ColoursFileToRead(), ProgramFile());
  EXPECT_EQ(StartAndCloseWith(0x654321), 0x123456u);
  EXPECT_EQ(CommentColourIn(ProgramFile()), std::to_string(0x654321));
  EXPECT_FALSE(platform::FileExists(UserFile()));
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

// A failure that is not the program folder's permission is told as ever,
// naming the file that could not be written, and moves nothing elsewhere.
TEST_F(ColoursFileTest, OtherFailuresAreToldAndNothingMoves) {
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "permission checks cannot be made to bind on this thread";
  struct Case {
    const char* name;
    std::function<void()> spoil, mend;
    std::string failing, untouched;
  };
  const Case cases[] = {
      // Not the user's rights: a folder where the program's file should be.
      {"program file a folder", [] { std::filesystem::create_directory(ProgramFile()); },
       [] { std::filesystem::remove(ProgramFile()); }, ProgramFile(), UserFile()},
      // The user's own copy made read-only by the user.
      {"user's copy read-only",
       [] {
         ASSERT_TRUE(platform::WriteUserProfile(UserFile(), {{"Comment", "Foreground", std::to_string(0x111111)}}));
         ::chmod(UserFile().c_str(), 0400);
       },
       [] { platform::DeleteFile(UserFile()); }, UserFile(), ProgramFile()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    const auto kept = [&] {
      return std::filesystem::is_regular_file(c.failing) ? testsupport::ReadAll(c.failing) : std::string("(folder)");
    };
    const std::string before = kept();
    StartAndCloseWith(0x123456);
    const std::vector<std::string> told = platform::TakeReportedErrors();
    EXPECT_EQ(kept(), before);
    c.mend();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Unable to write to " + c.failing, 0), 0u) << told[0];
    EXPECT_FALSE(platform::FileExists(c.untouched));
  }
}

// Another copy's lock on the colours file at the close, the wait cancelled:
// the message says that the lock was why and that the colours were not
// kept; nothing goes to a copy of the user's instead.
TEST_F(ColoursFileTest, AWaitForAnotherCopysLockCancelledAtTheCloseSaysTheColoursWereNotSaved) {
  ASSERT_TRUE(platform::WritePrivateProfileString("Comment", "Foreground", std::to_string(0x111111), ProgramFile()));
  const std::string before = testsupport::ReadAll(ProgramFile());
  const std::string lockFile = ProgramDir() + ".syntax.ini.~lock";
  testsupport::WriteAll(lockFile, "host=werkbank-2\nboot=\npid=4711\nstart=9\ntime=1\nid=00\n");
  const platform::TLockWaitTimes times = platform::SetLockWaitTimes({0, 20, 0});
  const platform::TLockWaitHook hook = platform::SetLockWaitHook([](platform::TLockWait&) { return false; });
  StartAndCloseWith(0x123456);
  platform::SetLockWaitHook(hook);
  platform::SetLockWaitTimes(times);
  const std::vector<std::string> told = platform::TakeReportedErrors();
  ::unlink(lockFile.c_str());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("The editor colours were not saved. \"" + ProgramFile() +
                              "\" is being changed by another copy of the program (on werkbank-2, process 4711, since ",
                          0),
            0u)
      << told[0];
  EXPECT_NE(told[0].find(" by its clock). Nothing was written."), std::string::npos) << told[0];
  EXPECT_EQ(testsupport::ReadAll(ProgramFile()), before);
  EXPECT_FALSE(platform::FileExists(UserFile()));
}

}  // namespace
