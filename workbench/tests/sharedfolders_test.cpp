// Data folders where teams keep them: one folder of a file server seen from
// two workstations (two bindfs mounts of one folder that cache names and
// attributes and forward no locks, each copy of the program working through
// its own, as a client on each machine would), and a USB stick through a
// FUSE driver (FAT through fusefat, exFAT through exfat-fuse). On the share
// nothing either copy writes is lost without a word: the later writer asks
// first or is told. On a stick every file action of the main window works,
// and closing keeps the settings and the colours. Each test says why it is
// skipped where the machine cannot mount (no root, no /dev/fuse, no tool).
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/environment.h"
#include "core/inifiles.h"
#include "editor/inihighlighter.h"
#include "editor/textedit.h"
#include "fit_helpers.h"
#include "installation_helpers.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/fileidentity.h"
#include "platform/os/guard.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/os/sysutils.h"
#include "testsupport/copies.h"
#include "testsupport/fusemounts.h"
#include "testsupport/testenv.h"
#include "workbench/coloursfile.h"
#include "workbench/mainform.h"
#include "workbench/pageview.h"

namespace {

const auto* const kInstallation = ::testing::AddGlobalTestEnvironment(new installfixture::Installation);

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& line : lines)
    if (Contains(line, part)) return true;
  return false;
}

// Whether after still holds every line of before, in their order (lines
// added between them aside): nothing of the file was cut off or dropped.
bool KeepsEveryLine(const std::string& before, const std::string& after) {
  const std::string text = "\n" + after;
  size_t at = 0;
  for (size_t start = 0; start < before.size();) {
    size_t end = before.find('\n', start);
    end = end == std::string::npos ? before.size() : end + 1;
    at = text.find("\n" + before.substr(start, end - start), at);
    if (at == std::string::npos) return false;
    at += end - start;
    start = end;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Two workstations on one share

const std::vector<double> kTe = {-30, -20, -10, 0, 10};
const std::vector<double> kTc = {30, 40, 50, 60};
const std::vector<std::string> kModels = {"R-1", "R-2", "R-3"};

// What a copy's work came to, as its exit code.
constexpr int kWritten = 0;
constexpr int kAskedOrTold = 1;   // nothing written, and the user knows
constexpr int kFailed = 2;        // a write failed or something else was said

// Two copies meet here, each at a point of its work, so that the users on
// both machines act at the same moment or one at a chosen point of the
// other's work. The wait is bounded: a copy whose
// partner never comes goes on by itself after a minute.
class TMeeting {
 public:
  TMeeting() {
    for (int* ends : pipes_)
      if (::pipe(ends) != 0) ends[0] = ends[1] = -1;
  }
  ~TMeeting() {
    for (int* ends : pipes_)
      for (int i = 0; i < 2; ++i)
        if (ends[i] >= 0) ::close(ends[i]);
  }
  TMeeting(const TMeeting&) = delete;
  TMeeting& operator=(const TMeeting&) = delete;
  void Meet(int copy) {
    const char here = 'm';
    if (::write(pipes_[1 - copy][1], &here, 1) != 1) return;
    pollfd partner{pipes_[copy][0], POLLIN, 0};
    char came;
    if (::poll(&partner, 1, 60000) == 1 && ::read(pipes_[copy][0], &came, 1) != 1) return;
  }

 private:
  int pipes_[2][2];
};

// A copy of the program on one workstation: the main window's session over
// a window that records the question before a write over a change on disk
// and answers it Cancel, as a user who wants to look before anything is
// written over does (the text stays in the editor).
struct TWorkstation : fitfixture::Workbench {
  bool asked = false;
  workbench::TOverwriteAnswer AskOverwrite(const std::string& question, bool gone) override {
    asked = true;
    return fitfixture::Workbench::AskOverwrite(question, gone);
  }
  // The user clicks the file in the list of its folder, and later comes
  // back to the window (to type, or to start an action), which looks at
  // the file then.
  void Load(const std::string& path) {
    OpenFolder(platform::ExtractFilePath(path));
    Open(path);
    session.FollowFile(workbench::TFollowReason::Activation);
  }
  // Called once when the curve fit starts its report: it has read the
  // file's bytes then, and not yet written.
  std::function<void()> atFitStart;
  void ClearPage(workbench::TMainPage page) override {
    fitfixture::Workbench::ClearPage(page);
    if (page == workbench::pgRegression && atFitStart) std::exchange(atFitStart, nullptr)();
  }
  // Whether the window told anything since the work started. (What it
  // told when the window became active is no part of it: a file that
  // changed while it was loaded is told then, rightly.)
  bool ToldSince(size_t start) const { return told.size() > start; }
  // What the window told, for a copy whose work went wrong.
  int Failed(const std::string& what) const {
    std::cerr << what << ":";
    for (const TNotice& notice : told) std::cerr << " [" << notice.text << "]";
    std::cerr << std::endl;
    return kFailed;
  }
};

// The user loads the file, then, once the copies meet, puts line at the
// top of its text and saves.
int SaveWithLine(const std::string& path, const std::string& line, TMeeting& meeting, int machine) {
  TWorkstation copy;
  copy.Load(path);
  meeting.Meet(machine);
  copy.editor = line + copy.editor;
  copy.modified = true;
  const size_t start = copy.told.size();
  if (copy.session.SaveEditor()) return !copy.ToldSince(start) ? kWritten : copy.Failed("saved, and told");
  return copy.asked && !copy.ToldSince(start) ? kAskedOrTold : copy.Failed("not saved");
}

// Where the fitting copy meets the saving one: the save starts with the
// fit, once the fit has read the file, or once it has written it.
enum class TMeetAt { Loaded, FitStarted, FitEnded };

// The user loads the file and runs Add Coeff on it.
int AddCoeff(const std::string& path, TMeeting& meeting, int machine, TMeetAt at) {
  TWorkstation copy;
  copy.Load(path);
  const size_t start = copy.told.size();
  if (at == TMeetAt::Loaded) meeting.Meet(machine);
  if (at == TMeetAt::FitStarted) copy.atFitStart = [&] { meeting.Meet(machine); };
  copy.fit.ActionAddCoeffExecute();
  if (at == TMeetAt::FitEnded) meeting.Meet(machine);
  const bool notWritten = AnyContains(copy.shown[workbench::pgRegression], "Curve fit coefficients NOT written.");
  if (copy.ToldSince(start)) return copy.Failed("Add Coeff");
  return notWritten ? kAskedOrTold : kWritten;
}

// One folder of a server, under a name with letters beyond ASCII, and two
// workstations that see it through clients caching names and attributes
// for 20 s.
class ShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = testsupport::MakeTempDir("server");
    folder_ = base + "/K\xC3\xA4ltedaten/";
    ASSERT_TRUE(platform::ForceDirectories(folder_));
    a_.MountBind(folder_, base, 20);
    if (a_.Mounted()) b_.MountBind(folder_, base, 20);
  }
  std::string SkipReason() const { return !a_.Mounted() ? a_.Why() : !b_.Mounted() ? b_.Why() : ""; }

  // A source file new on the server for one round (a name neither client
  // has looked up yet, so that no round meets the cache of the one
  // before), its last change an hour back: long enough past that its
  // status alone would vouch for its bytes on a local disk.
  std::string PutFresh(int round, const std::string& text) {
    const std::string name = "K\xC3\xBChlraum R22 " + std::to_string(round) + ".ini";
    const std::string path = folder_ + name;
    testsupport::WriteAll(path, text);
    const timespec past[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    // Setting the times changed the file's status just now: wait until
    // that change, too, lies safely past.
    testsupport::AwaitSafelyPast(path);
    return name;
  }
  std::string OnA(const std::string& name) const { return a_.Path() + "/" + name; }
  std::string OnB(const std::string& name) const { return b_.Path() + "/" + name; }

  std::string folder_;
  testsupport::FuseMount a_, b_;
};

std::string FreshText() {
  std::vector<fitfixture::TableModel> models;
  for (const std::string& name : kModels) models.push_back(fitfixture::GeneratedModel(name, kTe, kTc));
  return fitfixture::SourceText({"Manufacturer=Test"}, models);
}

// A runs Add Coeff on a file while B saves an edit of it that B loaded
// before, each through its own client; B's save starts with A's fit, after
// the fit read the file, or after it wrote it. Whatever the order: B's saved line is in the file, or B was
// asked and wrote nothing; A's coefficients are in the file, or A's page
// says they were NOT written; and no line of the file is lost.
TEST_F(ShareTest, ASaveWhileTheOtherWorkstationRunsAddCoeffLosesNothingWithoutAWord) {
  if (!SkipReason().empty()) GTEST_SKIP() << SkipReason();
  constexpr int kRounds = 30;
  const std::string fresh = FreshText();
  platform::MessageCapture boxes;
  int savesLost = 0, fitsLost = 0, linesLost = 0, failures = 0, saves = 0, fits = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = PutFresh(round, fresh);
    const std::string line = "; saved on B in round " + std::to_string(round) + "\r\n";
    TMeeting meeting;
    const std::vector<int> codes = testsupport::RunCopiesAtOnce(2, [&](int copy) {
      const TMeetAt at = round % 3 == 0 ? TMeetAt::Loaded : round % 3 == 1 ? TMeetAt::FitStarted : TMeetAt::FitEnded;
      return copy == 0 ? AddCoeff(OnA(name), meeting, copy, at) : SaveWithLine(OnB(name), line, meeting, copy);
    });
    const std::string after = testsupport::ReadAll(folder_ + name);
    for (const int code : codes) failures += code != kWritten && code != kAskedOrTold;
    fits += codes[0] == kWritten;
    saves += codes[1] == kWritten;
    // What a copy says it wrote is in the file; what it says it did not write is not.
    savesLost += Contains(after, line) != (codes[1] == kWritten);
    core::TIniFile ini(folder_ + name);
    bool coefficients = true;
    for (const std::string& model : kModels)
      coefficients = coefficients && !ini.ReadString(model, "e", "").empty() && !ini.ReadString(model, "p", "").empty();
    fitsLost += coefficients != (codes[0] == kWritten);
    linesLost += !KeepsEveryLine(fresh, after);
  }
  EXPECT_EQ(savesLost, 0);
  EXPECT_EQ(fitsLost, 0);
  EXPECT_EQ(linesLost, 0);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(boxes.boxes.empty());
  // The shares' lock files are gone with the writes that took them.
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_EQ(entry.path().extension(), ".ini") << entry.path();
  std::cout << "Add Coeff written in " << fits << " rounds, the save in " << saves << " of " << kRounds << std::endl;
}

// A and B save a different edit of one file at the same moment, each
// through its own client. A whole-file save cannot keep both unless one
// loaded the other's: one lands, and the other copy was asked before it
// wrote anything. No copy's save is silently overwritten.
TEST_F(ShareTest, TwoSavesAtTheSameMomentLoseNoLineWithoutAQuestion) {
  if (!SkipReason().empty()) GTEST_SKIP() << SkipReason();
  constexpr int kRounds = 30;
  const std::string fresh = FreshText();
  platform::MessageCapture boxes;
  int silentLosses = 0, roundsWithoutASave = 0, linesLost = 0, failures = 0, questions = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = PutFresh(round, fresh);
    const std::string lines[2] = {"; saved on A in round " + std::to_string(round) + "\r\n",
                                  "; saved on B in round " + std::to_string(round) + "\r\n"};
    TMeeting meeting;
    const std::vector<int> codes = testsupport::RunCopiesAtOnce(2, [&](int copy) {
      return SaveWithLine(copy == 0 ? OnA(name) : OnB(name), lines[copy], meeting, copy);
    });
    const std::string after = testsupport::ReadAll(folder_ + name);
    for (int copy = 0; copy < 2; ++copy) {
      failures += codes[copy] != kWritten && codes[copy] != kAskedOrTold;
      questions += codes[copy] == kAskedOrTold;
      silentLosses += codes[copy] == kWritten && !Contains(after, lines[copy]);
      // Asked, it wrote nothing of its own.
      EXPECT_FALSE(codes[copy] == kAskedOrTold && Contains(after, lines[copy])) << copy;
    }
    roundsWithoutASave += codes[0] != kWritten && codes[1] != kWritten;
    linesLost += !KeepsEveryLine(fresh, after);
  }
  EXPECT_EQ(silentLosses, 0);
  EXPECT_EQ(roundsWithoutASave, 0);
  EXPECT_EQ(linesLost, 0);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(boxes.boxes.empty());
  std::cout << "asked in " << questions << " of " << kRounds << " rounds" << std::endl;
}

// ---------------------------------------------------------------------------
// The data folder on a stick

const std::string kNHR = "Northfield NHR R22.ini";

// A stick and the names its driver takes: fusefat refuses a name with
// letters beyond ASCII (EPERM), so the FAT stick's names are ASCII long
// names; exFAT keeps any.
struct TStick {
  const char* what;
  void (testsupport::FuseMount::*mount)(const std::string& dir);
  const char* folder;
  const char* file;
};

const TStick kSticks[] = {
    {"Fat", &testsupport::FuseMount::MountFat, "Data R22", "Northfield NHR R22.ini"},
    {"Exfat", &testsupport::FuseMount::MountExfat, "K\xC3\xA4ltedaten", "K\xC3\xBChlraum NHR R22.ini"},
};

// The user's home lies on the stick too (the settings, and the user's own
// copy of the colours): every write of the program but Install's goes to
// the stick. Install copies into the machine's shared catalog folder, as it
// does for any data folder. The home is put back afterwards.
class StickTest : public ::testing::TestWithParam<TStick> {
 protected:
  void SetUp() override {
    (stick_.*GetParam().mount)(testsupport::MakeTempDir("stick"));
    if (!stick_.Mounted()) return;
    const std::string root = stick_.Path() + "/";
    data_ = root + GetParam().folder + "/";
    ASSERT_TRUE(platform::ForceDirectories(data_));
    platform::TakeReportedErrors();
  }
  // The settings of the user's last run name file as the current file.
  // They are written in the home here and carried over as plain files, so
  // that nothing of the program writes to the stick before the window
  // does; then the home moves to the stick.
  void MoveHomeToStick(const std::string& file) {
    {
      platform::TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(core::ProgramSettingsKey(), true));
      reg.WriteString("LastPath", platform::ExtractFilePath(file));
      reg.WriteString("LastFile", file);
    }
    const std::filesystem::path here = platform::RegistryUserFolder();
    ASSERT_TRUE(platform::ForceDirectories(stick_.Path() + "/home"));
    ::setenv("HOME", (stick_.Path() + "/home").c_str(), 1);
    movedHome_ = true;
    const std::filesystem::path there = platform::RegistryUserFolder();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(here)) {
      if (!entry.is_regular_file()) continue;
      const std::filesystem::path to = there / std::filesystem::relative(entry.path(), here);
      ASSERT_TRUE(platform::ForceDirectories(to.parent_path().string()));
      testsupport::WriteAll(to.string(), testsupport::ReadAll(entry.path().string()));
    }
    std::filesystem::remove_all(here);
  }
  void TearDown() override {
    if (form_) form_->close();
    form_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (movedHome_) ::setenv("HOME", testsupport::TestHome().c_str(), 1);
    EXPECT_TRUE(platform::TakeReportedErrors().empty());
  }

  workbench::TMainForm& Start() {
    form_ = workbench::CreateApplicationWindows();
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
  }
  void Close() {
    form_->close();
    form_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  testsupport::FuseMount stick_;
  std::string data_;
  bool movedHome_ = false;
  std::unique_ptr<workbench::TMainForm> form_;
  platform::MessageCapture boxes_;
};

// Save, Add Coeff, Build, Install and Save As on a file of the stick, then
// closing: each write lands on the stick as it would on a local disk, no
// box comes up, and no temporary or lock file is left beside the files.
TEST_P(StickTest, EveryFileActionOfTheWindowWorksThere) {
  if (!stick_.Mounted()) GTEST_SKIP() << stick_.Why();
  const std::string file = data_ + GetParam().file;
  const std::string copy = data_ + "Copy R22.ini";
  const std::string catalog = platform::ExtractFileName(platform::ChangeFileExt(file, ".cmp"));
  testsupport::WriteAll(file, testsupport::ReadAll(installfixture::Shipped(kNHR)));
  MoveHomeToStick(file);
  // The user's own colours, kept beside the settings.
  const std::string colours = workbench::UserColoursFile();
  ASSERT_EQ(colours.rfind(stick_.Path(), 0), 0u) << colours;
  ASSERT_TRUE(platform::ForceDirectories(platform::ExtractFilePath(colours)));
  testsupport::WriteAll(colours, "[Comment]\r\n");
  workbench::TMainForm& form = Start();
  ASSERT_EQ(form.Source().CurrentFile(), file);

  // Save.
  editor::TTextEdit& edit = *form.TextEdit1;
  edit.setFocus();
  edit.SetCaretXY({1, 1});
  QTest::keyClicks(&edit, "; edited on the stick");
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClick(&edit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(testsupport::ReadAll(file).rfind("; edited on the stick\r\n[Header]", 0), 0u);
  EXPECT_FALSE(form.Modified());

  // Add Coeff.
  form.ActionAddCoeff->trigger();
  EXPECT_FALSE(AnyContains(form.rView->Lines(), "NOT written")) << testsupport::ReadAll(file);
  {
    core::TIniFile ini(file);
    EXPECT_FALSE(ini.ReadString("NHR-200", "e", "").empty());
    EXPECT_FALSE(ini.ReadString("NHR-200", "p", "").empty());
  }

  // Build, and Install into the catalog folder.
  form.ActionBuild->trigger();
  ASSERT_TRUE(platform::FileExists(data_ + catalog));
  EXPECT_TRUE(AnyContains(form.eView->Lines(), "compressor data file created...")) << platform::ExtractFileName(file);
  form.ActionInstall->trigger();
  const std::string installed = installfixture::SharedFolder() + catalog;
  EXPECT_EQ(testsupport::ReadAll(installed), testsupport::ReadAll(data_ + catalog));
  EXPECT_TRUE(AnyContains(form.eView->Lines(), catalog + " installed..."));

  // Save As.
  form.ChooseSaveFile = [&](const std::string&, const std::string&) { return copy; };
  form.ActionSaveAs->trigger();
  EXPECT_EQ(testsupport::ReadAll(copy), testsupport::ReadAll(file));
  EXPECT_EQ(form.Source().CurrentFile(), copy);

  // Closing writes the settings and the colours.
  for (int i = 0; i < form.IniHighlighter1->GetAttributeCount(); ++i)
    form.IniHighlighter1->GetAttribute(i)->SetForeground(0x123456);
  Close();
  EXPECT_TRUE(boxes_.boxes.empty()) << boxes_.boxes[0].text;
  EXPECT_EQ(platform::GetPrivateProfileString("Comment", "Foreground", "", colours), std::to_string(0x123456));
  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(core::ProgramSettingsKey()));
    EXPECT_EQ(reg.ReadString("LastPath"), data_);
    EXPECT_EQ(reg.ReadString("LastFile"), copy);
  }
  ASSERT_EQ(platform::RegistryUserFolder().rfind(stick_.Path(), 0), 0u);

  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(data_)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{GetParam().file, "Copy R22.ini", catalog}));
}

INSTANTIATE_TEST_SUITE_P(Sticks, StickTest, ::testing::ValuesIn(kSticks),
                         [](const ::testing::TestParamInfo<TStick>& info) { return std::string(info.param.what); });

}  // namespace
