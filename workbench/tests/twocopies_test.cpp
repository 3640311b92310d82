// Two copies of the program on one data folder, as two processes: one runs
// Add Coeff on a source file while the other saves its edited text of the
// same file. No write is lost and no copy claims one that did not happen:
// the curve fit replaces the file under the source file's lock only while
// it still holds the bytes the fit worked from (and fits again otherwise),
// and the save, made under the same lock, asks before it writes over the
// fit it did not load.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/inifiles.h"
#include "fit_helpers.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/filelock.h"
#include "platform/os/sysutils.h"
#include "testsupport/testenv.h"
#include "view_helpers.h"
#include "workbench/mainsession.h"
#include "workbench/reports/pages.h"
#include "workbench/reports/plots.h"
#include "workbench/source/sourcefilelist.h"

namespace {

const std::vector<double> kTe = {-30, -20, -10, 0, 10};
const std::vector<double> kTc = {30, 40, 50, 60};
const std::vector<std::string> kModels = {"R-1", "R-2", "R-3"};

// What the saving copy tells the fitting one after each round.
constexpr char kSaved = 'S';
constexpr char kAsked = 'A';   // its question came, and it wrote nothing

std::string SavedLine(int round) { return "; saved by the other copy in round " + std::to_string(round) + "\r\n"; }

// The saving copy's window: its question before a write over a change is
// answered Cancel.
struct TSavingWindow : viewfixture::TPlainView {
  bool asked = false;
  workbench::TOverwriteAnswer AskOverwrite(const std::string&, bool) override {
    asked = true;
    return workbench::TOverwriteAnswer::Cancel;
  }
};

// The saving copy's window and session.
struct TSavingCopy {
  workbench::TSourceFile source;
  workbench::TSourceFileList files;
  TSavingWindow window;
  workbench::TReportPages pages{source, window};
  workbench::TReportPlots plots{source};
  workbench::TMainSession session{source, files, pages, plots, window};
};

// The saving copy: each round, when told to go, it loads the file as the
// window does, puts a line at the top and saves.
[[noreturn]] void SavingCopy(const std::string& path, int rounds, int go, int result) {
  int code = 0;
  try {
    TSavingCopy copy;
    workbench::TSourceFileList& files = copy.files;
    TSavingWindow& window = copy.window;
    workbench::TMainSession& session = copy.session;
    for (int round = 0; round < rounds && code == 0; ++round) {
      char signal;
      if (::read(go, &signal, 1) != 1) code = 2;
      files.SetFolder(platform::ExtractFilePath(path));
      files.SelectPath(path);
      session.FileListBoxClick();
      window.editor = SavedLine(round) + window.editor;
      window.modified = true;
      window.asked = false;
      const bool saved = session.SaveEditor();
      const bool asked = window.asked;
      const char told = saved ? kSaved : asked ? kAsked : '?';
      if (::write(result, &told, 1) != 1) code = 3;
    }
  } catch (...) {
    code = 4;
  }
  ::_exit(code);
}

TEST(TwoCopies, ASaveWhileAnotherCopyRunsAddCoeffLosesNoWrite) {
  constexpr int kRounds = 150;
  fitfixture::StartModules();
  platform::MessageCapture boxes;
  const std::string path = testsupport::MakeTempDir("two copies") + "/Kühlraum R22.ini";
  std::vector<fitfixture::TableModel> models;
  for (const std::string& name : kModels) models.push_back(fitfixture::GeneratedModel(name, kTe, kTc));
  const std::string fresh = fitfixture::SourceText({"Manufacturer=Test"}, models);

  int go[2], result[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(result), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::close(go[1]);
    ::close(result[0]);
    SavingCopy(path, kRounds, go[0], result[1]);
  }
  ::close(go[0]);
  ::close(result[1]);

  int savesLost = 0, fitsLost = 0, saves = 0, questions = 0;
  size_t notices = 0;
  for (int round = 0; round < kRounds; ++round) {
    testsupport::WriteAll(path, fresh);
    // This copy holds the file as its window loaded it, unmodified.
    fitfixture::Workbench wb;
    wb.OpenFolder(platform::ExtractFilePath(path));
    wb.Open(path);
    const char signal = 'g';
    ASSERT_EQ(::write(go[1], &signal, 1), 1);
    wb.fit.CurveFit();
    notices += wb.told.size();
    char told = 0;
    ASSERT_EQ(::read(result[0], &told, 1), 1) << "round " << round;
    ASSERT_TRUE(told == kSaved || told == kAsked) << "round " << round << ": " << told;
    saves += told == kSaved;
    questions += told == kAsked;
    const std::string after = testsupport::ReadAll(path);
    // A save the other copy made is in the file; one it did not make is not.
    savesLost += (after.find(SavedLine(round)) != std::string::npos) != (told == kSaved);
    core::TIniFile ini(path);
    for (const std::string& model : kModels) fitsLost += ini.ReadString(model, "e", "").empty();
  }
  int status = -1;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(savesLost, 0);
  EXPECT_EQ(fitsLost, 0);
  EXPECT_EQ(saves + questions, kRounds);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(notices, 0u);
  fitfixture::FinishModules();
}

// A copy stopped in the middle of Add Coeff (suspended by the user, or a
// machine gone to sleep) holds no lock: another copy saves that very file
// and another file of the folder at once, without a wait. The stopped copy,
// once it goes on, finds the file changed, fits again from what the other
// copy saved, and keeps its line.
struct TStoppingWorkbench : fitfixture::Workbench {
  void ClearPage(workbench::TMainPage page) override {
    fitfixture::Workbench::ClearPage(page);
    if (fitting && page == workbench::pgRegression && ++rounds == 1) ::raise(SIGSTOP);
  }
  // Loading the file clears the pages as well: only the fit's rounds count.
  bool fitting = false;
  int rounds = 0;
};

TEST(TwoCopies, ACopyStoppedInsideAddCoeffHoldsUpNoSave) {
  fitfixture::StartModules();
  platform::MessageCapture boxes;
  const std::string folder = testsupport::MakeTempDir("stopped copy");
  const std::string path = folder + "/Kühlraum R22.ini", other = folder + "/Other.ini";
  std::vector<fitfixture::TableModel> models;
  for (const std::string& name : kModels) models.push_back(fitfixture::GeneratedModel(name, kTe, kTc));
  testsupport::WriteAll(path, fitfixture::SourceText({"Manufacturer=Test"}, models));
  testsupport::WriteAll(other, fitfixture::SourceText({"Manufacturer=Other"}, models));

  std::fflush(nullptr);
  const pid_t fitting = ::fork();
  ASSERT_GE(fitting, 0);
  if (fitting == 0) {
    int code = 1;
    try {
      TStoppingWorkbench wb;
      wb.OpenFolder(folder);
      wb.Open(path);
      wb.fitting = true;
      wb.fit.ActionAddCoeffExecute();
      code = wb.rounds == 2 && wb.told.empty() ? 0 : 2;
    } catch (...) {
      code = 3;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(fitting, &status, WUNTRACED), fitting);
  ASSERT_TRUE(WIFSTOPPED(status));

  // Any wait for a lock would be a failed save here.
  int waits = 0;
  const platform::TLockWaitTimes times = platform::SetLockWaitTimes({0, 20, 0});
  const platform::TLockWaitHook hook = platform::SetLockWaitHook([&](platform::TLockWait&) { return ++waits, false; });
  {
    TSavingCopy copy;
    copy.files.SetFolder(folder);
    for (const std::string& file : {other, path}) {
      copy.files.SelectPath(file);
      copy.session.FileListBoxClick();
      copy.window.editor = SavedLine(0) + copy.window.editor;
      copy.window.modified = true;
      EXPECT_TRUE(copy.session.SaveEditor()) << file;
      EXPECT_FALSE(copy.window.asked);
    }
  }
  platform::SetLockWaitHook(hook);
  platform::SetLockWaitTimes(times);
  EXPECT_EQ(waits, 0);

  ASSERT_EQ(::kill(fitting, SIGCONT), 0);
  ASSERT_EQ(::waitpid(fitting, &status, 0), fitting);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string after = testsupport::ReadAll(path);
  EXPECT_EQ(after.rfind(SavedLine(0), 0), 0u);
  core::TIniFile ini(path);
  for (const std::string& model : kModels) EXPECT_FALSE(ini.ReadString(model, "e", "").empty()) << model;
  EXPECT_EQ(testsupport::ReadAll(other).rfind(SavedLine(0), 0), 0u);
  EXPECT_TRUE(boxes.boxes.empty());
  fitfixture::FinishModules();
}

}  // namespace
