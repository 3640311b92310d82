// Build All, Install All and Verify All on a folder of many files, and Build
// and Add Coeff of a file of many models, as long work the user can watch and stop: past the window's delay its progress
// shows which file of how many, the window paints and its pages stay
// readable between two files while what would interfere waits, and a stop
// (Cancel, Escape in the dialog or in the window, closing the window) comes
// between two files (or models), so that every catalog is the one built
// before or a whole new one, and the page says how far the run got. The window's delay
// is set to nothing here, so that every run but its first file goes a step
// at a time; the plain parts (RunToEnd, the stop's words) are tested first.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/comp.h"
#include "core/environment.h"
#include "editor/textedit.h"
#include "contrast_helpers.h"
#include "installation_helpers.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/guard.h"
#include "platform/widgets/progressdialog.h"
#include "platform/os/registry.h"
#include "platform/widgets/render.h"
#include "platform/os/sysutils.h"
#include "testsupport/testenv.h"
#include "workbench/folderlists.h"
#include "workbench/mainform.h"
#include "workbench/pageview.h"
#include "workbench/source/longwork.h"

namespace fs = std::filesystem;
using installfixture::DataFolder;
using installfixture::ProgramDir;
using installfixture::SharedFolder;
using installfixture::Shipped;
using workbench::TMainForm;
using workbench::TWorkEnd;

namespace {

const auto* const kInstallation = ::testing::AddGlobalTestEnvironment(new installfixture::Installation);

// ---------------------------------------------------------------------------
// The plain parts

struct TRecordedWork : workbench::TFileSteps {
  std::vector<int> steps;
  std::vector<std::pair<int, TWorkEnd>> ends;
  explicit TRecordedWork(int failAt) {
    title = "Build All";
    files = {"a.ini", "b.ini", "c.ini"};
    step = [this, failAt](int i) {
      if (i == failAt) throw std::runtime_error("step failed");
      steps.push_back(i);
    };
    end = [this](int done, TWorkEnd how) { ends.emplace_back(done, how); };
  }
};

TEST(LongWorkPlainTest, RunToEndMakesEveryStepAndEndsOnceAlsoWhenAStepRaises) {
  TRecordedWork whole(-1);
  workbench::RunToEnd(whole);
  EXPECT_EQ(whole.steps, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(whole.ends, (std::vector<std::pair<int, TWorkEnd>>{{3, TWorkEnd::Complete}}));

  TRecordedWork cut(1);
  EXPECT_THROW(workbench::RunToEnd(cut), std::runtime_error);
  EXPECT_EQ(cut.steps, (std::vector<int>{0}));
  EXPECT_EQ(cut.ends, (std::vector<std::pair<int, TWorkEnd>>{{1, TWorkEnd::Failed}}));

  EXPECT_EQ(workbench::CancelledText(whole, 2), "Build All cancelled after 2 of 3 files...");
  TRecordedWork one(-1);
  one.files.resize(1);
  EXPECT_EQ(workbench::CancelledText(one, 0), "Build All cancelled after 0 of 1 file...");
}

// ---------------------------------------------------------------------------
// The window

constexpr int kFiles = 7;
// Bounds of the loops that let the window's events through: far beyond what
// a run of kFiles files needs, so that only a run that never ends meets them.
constexpr int kRounds = 20000;

std::string Name(int i) {
  // One name outside ASCII: the progress shows paths as they are.
  return "Range " + std::to_string(i) + (i == 3 ? " Prüfstand ü" : "") + ".ini";
}

// The catalogs and installed copies of a folder, by name: their bytes.
using TCatalogs = std::map<std::string, std::string>;

TCatalogs CatalogsIn(const std::string& folder) {
  TCatalogs found;
  for (const auto& entry : fs::directory_iterator(fs::path(folder))) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".cmp")) found[name] = testsupport::ReadAll(folder + name);
  }
  return found;
}

// Names a write left behind: the writer's temporary files ("<name>.~XXXXXX").
std::vector<std::string> LeftoversIn(const std::string& folder) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(fs::path(folder))) {
    const std::string name = entry.path().filename().string();
    if (name.find(".~") != std::string::npos) left.push_back(name);
  }
  return left;
}

// A source file of many models (below).
std::string ManyModels(int copies);

class LongWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installfixture::ClearInstallation();
    const std::string texts[] = {testsupport::ReadAll(Shipped("Northfield NHR R22.ini")),
                                 testsupport::ReadAll(Shipped("Northfield NLR R22.ini"))};
    for (int i = 0; i < kFiles; ++i) testsupport::WriteAll(DataFolder() + Name(i), texts[i % 2]);
  }

  void TearDown() override { installfixture::EndWindow(form_); }

  // The window with its delay set to nothing: every run past its first
  // file goes a step at a time, with its progress shown.
  TMainForm& Start() {
    form_ = installfixture::StartWindow();
    form_->ProgressDelayMs = 0;
    return *form_;
  }

  // The window's events let through until done() or the run ends, in a
  // bounded loop; each round's look is handed to watch.
  void RunUntil(const std::function<bool()>& done, const std::function<void()>& watch = nullptr) {
    for (int round = 0; round < kRounds && form_->Busy() && !done(); ++round) {
      QCoreApplication::processEvents();
      if (watch) watch();
    }
  }
  void RunToTheEnd() {
    RunUntil([] { return false; });
    ASSERT_FALSE(form_->Busy());
  }
  int Done() const { return form_->Progress() ? form_->Progress()->Done() : -1; }

  // The window with a file of 30 models at path, first in the list, loaded
  // by a click on it.
  TMainForm& StartOnBigRange(const std::string& path) {
    testsupport::WriteAll(path, ManyModels(10));
    TMainForm& form = Start();
    EXPECT_EQ(form.Files().Names().front(), platform::ExtractFileName(path));
    form.FileListBox->setCurrentRow(0);
    form.FileListBoxClick();
    return form;
  }

  // The action on the large file a model a step, its progress shown from
  // the first model, let through past its seventh: how many are done then.
  int StartModelsAndGoPastSeven(QAction& action, const std::string& title) {
    form_->ProgressDelayMs = 0;
    action.trigger();
    EXPECT_TRUE(form_->Busy());
    if (form_->Progress() == nullptr) {
      ADD_FAILURE() << "no progress shown";
      return -1;
    }
    EXPECT_EQ(form_->Progress()->Text(), title + ": 1 of 30 models done\nM0-150");
    RunUntil([&] { return Done() >= 7; });
    return Done();
  }

  // The full build of the folder as it is, with the window's usual delay
  // (so at once); the catalogs that stood before are put back after.
  TCatalogs FullBuild() {
    const TCatalogs before = CatalogsIn(DataFolder());
    const int delay = form_->ProgressDelayMs;
    form_->ProgressDelayMs = 1000 * 1000;
    form_->ActionBuildAll->trigger();
    form_->ProgressDelayMs = delay;
    EXPECT_FALSE(form_->Busy());
    const TCatalogs built = CatalogsIn(DataFolder());
    for (const auto& [name, bytes] : built) {
      if (before.count(name) == 0) platform::DeleteFile(DataFolder() + name);
    }
    for (const auto& [name, bytes] : before) testsupport::WriteAll(DataFolder() + name, bytes);
    return built;
  }

  std::string VerifyPage() const { return form_->eView->Source(); }

  std::unique_ptr<TMainForm> form_;
  platform::MessageCapture boxes_;
};

// The ways the user stops a run, each between two files.
struct TStop {
  const char* how;
  std::function<void(TMainForm&)> stop;
};

const TStop kStops[] = {
    {"Escape in the dialog", [](TMainForm& form) { QTest::keyClick(form.Progress(), Qt::Key_Escape); }},
    {"Enter in the dialog (Cancel is its default)",
     [](TMainForm& form) { QTest::keyClick(form.Progress(), Qt::Key_Return); }},
    {"the Cancel button", [](TMainForm& form) { QTest::mouseClick(form.Progress()->CancelButton(), Qt::LeftButton); }},
    {"Escape in the window's Verify page", [](TMainForm& form) { QTest::keyClick(form.eView, Qt::Key_Escape); }},
};

class LongWorkStopTest : public LongWorkTest, public ::testing::WithParamInterface<TStop> {};

TEST_P(LongWorkStopTest, BuildAllStoppedHalfWayLeavesEachCatalogAsItWasOrWhole) {
  TMainForm& form = Start();
  // Earlier catalogs of some files, which a full build replaces: what the
  // run has not reached yet must stay as it was, byte for byte.
  for (int i : {1, 4, 5}) testsupport::WriteAll(DataFolder() + platform::ChangeFileExt(Name(i), ".cmp"), "an earlier catalog " + std::to_string(i));
  const TCatalogs before = CatalogsIn(DataFolder());
  const TCatalogs full = FullBuild();
  ASSERT_EQ(full.size(), static_cast<size_t>(kFiles));
  ASSERT_TRUE(CatalogsIn(DataFolder()) == before);

  form.ActionBuildAll->trigger();
  ASSERT_TRUE(form.Busy());
  RunUntil([&] { return Done() >= 3; });
  const int done = Done();
  ASSERT_GE(done, 3);
  ASSERT_LT(done, kFiles);
  GetParam().stop(form);
  EXPECT_FALSE(form.Busy()) << GetParam().how;
  EXPECT_EQ(form.Progress(), nullptr);

  // The files done are built; the rest are as they were.
  const TCatalogs after = CatalogsIn(DataFolder());
  std::vector<std::string> states, expected;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = platform::ChangeFileExt(Name(i), ".cmp");
    states.push_back(!after.count(name)                                ? "absent"
                     : after.at(name) == full.at(name)                 ? "built"
                     : before.count(name) && after.at(name) == before.at(name) ? "as before"
                                                                       : "other");
    expected.push_back(i < done ? "built" : before.count(name) ? "as before" : "absent");
  }
  EXPECT_EQ(states, expected);
  EXPECT_TRUE(LeftoversIn(DataFolder()).empty());
  // The page keeps the last file's log and says how far the run got.
  const std::string page = VerifyPage();
  EXPECT_NE(page.find(platform::ChangeFileExt(DataFolder() + Name(done - 1), ".cmp") + " compressor data file created..."), std::string::npos) << page;
  EXPECT_NE(page.find("Build All cancelled after " + std::to_string(done) + " of 7 files..."), std::string::npos) << page;
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgVerify);
  EXPECT_TRUE(form.ActionBuildAll->isEnabled());
  // Nothing runs on afterwards.
  for (int round = 0; round < 50; ++round) QCoreApplication::processEvents();
  EXPECT_TRUE(CatalogsIn(DataFolder()) == after);
}

INSTANTIATE_TEST_SUITE_P(Stops, LongWorkStopTest, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<TStop>& info) {
                           std::string name;
                           for (const char* c = info.param.how; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

// The progress names the file being worked on and how many of how many
// are done; between two files the window's event loop runs (a timer of the
// test fires, the window paints), one file per pulse, and a full run ends
// with every catalog as the build at once makes it.
TEST_F(LongWorkTest, BuildAllShowsWhichFileOfHowManyAndTheWindowPaintsBetweenFiles) {
  TMainForm& form = Start();
  const TCatalogs full = FullBuild();
  for (const auto& [name, bytes] : full) platform::DeleteFile(DataFolder() + name);

  // What the test sees between two files: its timer's ticks and the
  // window's paints, by the number of files done then.
  std::set<int> tickedAt, paintedAt;
  QTimer pulse;
  pulse.setInterval(0);
  QObject::connect(&pulse, &QTimer::timeout, [&] { tickedAt.insert(Done()); });
  struct PaintCounter : QObject {
    std::function<void(QObject*)> painted;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted(watched);
      return false;
    }
  } counter;
  counter.painted = [&](QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == &form) paintedAt.insert(Done());
  };
  qApp->installEventFilter(&counter);
  ASSERT_EQ(form.Progress(), nullptr);

  pulse.start();
  form.ActionBuildAll->trigger();
  ASSERT_TRUE(form.Busy());
  ASSERT_NE(form.Progress(), nullptr);
  EXPECT_TRUE(form.Progress()->isVisible());
  std::vector<std::string> texts = {form.Progress()->Text()};
  RunUntil([] { return false; }, [&] {
    if (form.Progress() && (texts.empty() || texts.back() != form.Progress()->Text())) texts.push_back(form.Progress()->Text());
  });
  pulse.stop();
  qApp->removeEventFilter(&counter);
  ASSERT_FALSE(form.Busy());

  // One text per file from the second on (the first was done before the
  // dialog showed), in order.
  ASSERT_EQ(texts.size(), static_cast<size_t>(kFiles - 1));
  for (int done = 1; done < kFiles; ++done)
    EXPECT_EQ(texts[done - 1], "Build All: " + std::to_string(done) + " of 7 files done\n" + DataFolder() + Name(done));
  // The loop ran between the files (the test's timer fired with one file
  // done, two files done, ...: all but the first pulse or so), and the
  // window painted between several.
  tickedAt.erase(-1);
  paintedAt.erase(-1);
  EXPECT_GE(tickedAt.size(), static_cast<size_t>(kFiles - 2));
  EXPECT_GE(paintedAt.size(), 3u);

  EXPECT_TRUE(CatalogsIn(DataFolder()) == full);
  EXPECT_NE(VerifyPage().find(platform::ChangeFileExt(DataFolder() + Name(kFiles - 1), ".cmp") + " compressor data file created..."), std::string::npos);
  EXPECT_EQ(VerifyPage().find("cancelled"), std::string::npos);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// While a run loads file after file, nothing that loads, saves, builds or
// walks to another file can start, the editor takes no typing, F3/F4 do
// nothing and the window does not follow the disk; the pages stay
// readable. Afterwards all is as it was.
TEST_F(LongWorkTest, WhatWouldInterfereWaitsWhileTheRunLastsAndComesBackAfter) {
  TMainForm& form = Start();
  std::vector<QAction*> held = {form.ActionSave, form.ActionSaveAs, form.ActionAddCoeff, form.ActionRemoveCoeff,
                                form.ActionVerify, form.ActionBuild, form.ActionInstall, form.ActionVerifyAll,
                                form.ActionBuildAll, form.ActionInstallAll, form.ActionTry, form.ActionSend,
                                form.ActionManageDB, form.ActionEditHilight, form.Deletecompressor1};
  for (QAction* action : held) ASSERT_TRUE(action->isEnabled()) << action->objectName().toStdString();

  form.ActionBuildAll->trigger();
  ASSERT_TRUE(form.Busy());
  RunUntil([&] { return Done() >= 2; });
  ASSERT_TRUE(form.Busy());
  for (QAction* action : held) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(form.ActionHelp->isEnabled());
  EXPECT_TRUE(form.Exit1->isEnabled());
  EXPECT_FALSE(form.TopPanel->isEnabled());
  EXPECT_FALSE(form.Image1->isEnabled());
  EXPECT_FALSE(form.Image2->isEnabled());
  EXPECT_FALSE(form.Image3->isEnabled());
  EXPECT_TRUE(form.TextEdit1->ReadOnly());
  // The shortcuts of the held actions do nothing either.
  const std::string text = form.EditorText();
  const std::string status = form.StatusText(1);
  form.TextEdit1->setFocus();
  QTest::keyClicks(form.TextEdit1, "typed");
  QTest::keyClick(form.TextEdit1, Qt::Key_F4);
  QTest::keyClick(form.TextEdit1, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(form.EditorText(), text);
  EXPECT_EQ(form.StatusText(1), status);
  EXPECT_FALSE(form.Modified());
  // The pages and the tabs stay for reading.
  EXPECT_TRUE(form.eView->isEnabled());
  EXPECT_TRUE(form.PageControl->isEnabled());
  form.PageControl->setCurrentIndex(workbench::pgHeader);
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgHeader);

  RunToTheEnd();
  for (QAction* action : held) EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(form.TopPanel->isEnabled());
  EXPECT_TRUE(form.Image3->isEnabled());
  EXPECT_FALSE(form.TextEdit1->ReadOnly());
  EXPECT_EQ(form.StatusText(1), DataFolder() + Name(kFiles - 1));
  // Build All ends on the Verify page of the last file (each file shows it).
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgVerify);
}

// Install All and Verify All run and stop as Build All does: installed
// catalogs are whole copies or absent, the Verify page lists the files
// verified and how far the run got, and the list selects the editor's file
// again.
TEST_F(LongWorkTest, InstallAllAndVerifyAllStopBetweenFilesAndSayHowFarTheyGot) {
  TMainForm& form = Start();
  form.ProgressDelayMs = 1000 * 1000;
  form.ActionBuildAll->trigger();
  ASSERT_FALSE(form.Busy());
  const TCatalogs built = CatalogsIn(DataFolder());
  form.ProgressDelayMs = 0;

  form.ActionInstallAll->trigger();
  RunUntil([&] { return Done() >= 4; });
  const int installedCount = Done();
  ASSERT_LT(installedCount, kFiles);
  QTest::keyClick(form.Progress(), Qt::Key_Escape);
  ASSERT_FALSE(form.Busy());
  const TCatalogs installed = CatalogsIn(SharedFolder());
  ASSERT_EQ(installed.size(), static_cast<size_t>(installedCount));
  for (const auto& [name, bytes] : installed) EXPECT_TRUE(bytes == built.at(name)) << name;
  EXPECT_TRUE(LeftoversIn(SharedFolder()).empty());
  EXPECT_NE(VerifyPage().find("Install All cancelled after " + std::to_string(installedCount) + " of 7 files..."),
            std::string::npos)
      << VerifyPage();

  const std::string editorsFile = form.StatusText(1);
  form.ActionVerifyAll->trigger();
  ASSERT_TRUE(form.Busy());
  RunUntil([&] { return Done() >= 5; });
  const int verified = Done();
  ASSERT_LT(verified, kFiles);
  QTest::mouseClick(form.Progress()->CancelButton(), Qt::LeftButton);
  ASSERT_FALSE(form.Busy());
  const std::string page = VerifyPage();
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(page.find(platform::ChangeFileExt(Name(i), "")) != std::string::npos, i < verified) << Name(i) << "\n" << page;
  EXPECT_NE(page.find("Verify All cancelled after " + std::to_string(verified) + " of 7 files..."), std::string::npos) << page;
  EXPECT_EQ(form.FileListBox->currentRow(), form.Files().ItemIndex);
  EXPECT_EQ(form.Files().SelectedPath(), editorsFile);
}

// Closing the window stops the run between two files, and the window
// closes as it would have without it.
TEST_F(LongWorkTest, ClosingTheWindowStopsTheRunFirst) {
  TMainForm& form = Start();
  const TCatalogs full = FullBuild();
  form.ActionBuildAll->trigger();
  RunUntil([&] { return Done() >= 2; });
  ASSERT_TRUE(form.Busy());
  const int done = Done();
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.Busy());
  const TCatalogs after = CatalogsIn(DataFolder());
  ASSERT_EQ(after.size(), static_cast<size_t>(done));
  for (const auto& [name, bytes] : after) EXPECT_TRUE(bytes == full.at(name)) << name;
  for (int round = 0; round < 50; ++round) QCoreApplication::processEvents();
  EXPECT_TRUE(CatalogsIn(DataFolder()) == after);
}

// A file that cannot be read half-way ends the run with its error, as the
// run at once ends; the window is the user's again and the catalogs built
// so far stay.
TEST_F(LongWorkTest, AFileGoneHalfWayEndsTheRunWithItsErrorAndFreesTheWindow) {
  TMainForm& form = Start();
  form.ActionBuildAll->trigger();
  RunUntil([&] { return Done() >= 2; });
  ASSERT_TRUE(form.Busy());
  // Not the next file but the one after it.
  const int gone = Done() + 1;
  ASSERT_LT(gone, kFiles);
  platform::DeleteFile(DataFolder() + Name(gone));
  RunToTheEnd();
  const std::vector<std::string> errors = platform::TakeReportedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(Name(gone)), std::string::npos) << errors[0];
  EXPECT_EQ(form.Progress(), nullptr);
  EXPECT_TRUE(form.ActionBuildAll->isEnabled());
  EXPECT_TRUE(form.TopPanel->isEnabled());
  EXPECT_EQ(CatalogsIn(DataFolder()).size(), static_cast<size_t>(gone));
}

// A source file of many models: the shipped one's models again and again
// under names of their own.
std::string ManyModels(int copies) {
  const std::string text = testsupport::ReadAll(Shipped("Northfield NHR R22.ini"));
  const size_t first = text.find("\r\n[NHR-110]");
  std::string all = text.substr(0, first + 2);
  const std::string models = text.substr(first + 2);
  for (int i = 0; i < copies; ++i) {
    std::string copy = models;
    for (size_t at = copy.find("[NHR-"); at != std::string::npos; at = copy.find("[NHR-", at + 1))
      copy.replace(at, 5, "[M" + std::to_string(i) + "-");
    all += copy;
    if (!all.ends_with("\r\n")) all += "\r\n";
  }
  return all;
}

// Build of a large file goes a model a step: the progress names the model
// of how many, and a stop between two models drops the catalog half made,
// so that the one built before stays as it was; a run to the end writes
// what a build at once writes.
TEST_F(LongWorkTest, BuildOfALargeFileStopsBetweenModelsAndKeepsTheEarlierCatalog) {
  const std::string big = DataFolder() + "Big range.ini";
  const std::string catalog = DataFolder() + "Big range.cmp";
  TMainForm& form = StartOnBigRange(big);
  ASSERT_EQ(form.StatusText(1), big);

  form.ProgressDelayMs = 1000 * 1000;
  form.ActionBuild->trigger();
  ASSERT_FALSE(form.Busy());
  const std::string atOnce = testsupport::ReadAll(catalog);
  testsupport::WriteAll(catalog, "the catalog built before");
  const int done = StartModelsAndGoPastSeven(*form.ActionBuild, "Build");
  ASSERT_GE(done, 7);
  ASSERT_LT(done, 30);
  const char* const numbers[] = {"110", "150", "200"};
  EXPECT_EQ(form.Progress()->Text(), "Build: " + std::to_string(done) + " of 30 models done\nM" + std::to_string(done / 3) +
                                         "-" + numbers[done % 3]);
  QTest::keyClick(form.Progress(), Qt::Key_Escape);
  ASSERT_FALSE(form.Busy());
  EXPECT_EQ(testsupport::ReadAll(catalog), "the catalog built before");
  EXPECT_TRUE(LeftoversIn(DataFolder()).empty());
  const std::string page = VerifyPage();
  EXPECT_NE(page.find(catalog + " compressor data file not written; the earlier one is unchanged..."), std::string::npos) << page;
  EXPECT_NE(page.find("Build cancelled after " + std::to_string(done) + " of 30 models..."), std::string::npos) << page;

  form.ActionBuild->trigger();
  RunToTheEnd();
  EXPECT_TRUE(testsupport::ReadAll(catalog) == atOnce);
  EXPECT_NE(VerifyPage().find(catalog + " compressor data file created..."), std::string::npos) << VerifyPage();
  EXPECT_TRUE(LeftoversIn(DataFolder()).empty());
}

// The window with its progress dialog over its middle, at ratio, saved to
// file as PNG.
void SaveProgressShot(TMainForm& form, double ratio, const std::string& file) {
  auto render = [ratio](QWidget& widget) {
    QImage image(qRound(widget.width() * ratio), qRound(widget.height() * ratio), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
  };
  QImage shot = render(form);
  const QImage over = render(*form.Progress());
  QPainter painter(&shot);
  painter.drawImage(QPoint((form.width() - form.Progress()->width()) / 2, (form.height() - form.Progress()->height()) / 2), over);
  painter.end();
  shot.save(QString::fromStdString(file));
}

// The progress dialog is a dialog of the window that does not block it,
// with Cancel its default; over the window at 100 % and 150 % and on a
// dark palette it is saved where DRAVLEN_TEST_SHOTS points.
TEST_F(LongWorkTest, TheProgressDialogOverTheWindow) {
  TMainForm& form = Start();
  form.ActionBuildAll->trigger();
  RunUntil([&] { return Done() >= 3; });
  platform::ProgressDialog* dialog = form.Progress();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  EXPECT_TRUE(dialog->CancelButton()->isDefault());
  EXPECT_EQ(dialog->windowTitle().toStdString(), platform::ApplicationTitle());
  EXPECT_EQ(dialog->findChild<QProgressBar*>()->maximum(), kFiles);
  EXPECT_EQ(dialog->findChild<QProgressBar*>()->value(), Done());
  EXPECT_GE(Done(), 3);
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->parentWidget(), &form);
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(form.Busy());

  const char* folder = std::getenv("DRAVLEN_TEST_SHOTS");
  if (folder == nullptr || *folder == '\0') return;
  struct TShot {
    const char* name;
    double ratio;
    bool dark;
  };
  for (const TShot& one : {TShot{"progress-100", 1.0, false}, TShot{"progress-150", 1.5, false},
                           TShot{"progress-dark-100", 1.0, true}}) {
    // A run of its own under the palette: changing it lets the window's
    // events through, which would carry a run begun before on to its end.
    std::optional<contrastfixture::PaletteScope> scope;
    if (one.dark) scope.emplace(platform::DarkPalette());
    form.ActionBuildAll->trigger();
    RunUntil([&] { return Done() >= 3; });
    ASSERT_NE(form.Progress(), nullptr);
    SaveProgressShot(form, one.ratio, std::string(folder) + "/" + one.name + ".png");
    QTest::keyClick(form.Progress(), Qt::Key_Escape);
    ASSERT_FALSE(form.Busy());
  }
}

// Add Coeff on a large file goes a model a step: the progress names the
// model of how many, and what would interfere waits. Escape in the dialog
// stops it between two models and writes nothing: the file stays byte for
// byte as it was, no lock or temporary file is left, the editor keeps its
// text and its Undo, and the Regression page says how far the fit got and
// that the coefficients were not written. A run to the end is one Undo step
// in the editor and writes what the fit at once writes. Over the window at
// 100 % it is saved where DRAVLEN_TEST_SHOTS points.
TEST_F(LongWorkTest, AddCoeffOfALargeFileStopsBetweenModelsAndWritesNothing) {
  const std::string big = DataFolder() + "Big range.ini";
  TMainForm& form = StartOnBigRange(big);
  ASSERT_EQ(form.StatusText(1), big);

  // An edit saved: the editor has Undo steps of its own, which a stopped
  // run must keep as they are.
  form.TextEdit1->setFocus();
  QTest::keyClicks(form.TextEdit1, "; checked");
  QTest::keyClick(form.TextEdit1, Qt::Key_Return);
  form.ActionSave->trigger();
  ASSERT_FALSE(form.Modified());
  const std::string edited = testsupport::ReadAll(big);
  ASSERT_EQ(edited.rfind("; checked", 0), 0u);
  ASSERT_EQ(form.EditorText(), edited);
  ASSERT_TRUE(form.TextEdit1->CanUndo());
  const int undoSteps = form.TextEdit1->UndoList().ItemCount();
  const int done = StartModelsAndGoPastSeven(*form.ActionAddCoeff, "Add Coeff");
  ASSERT_GE(done, 7);
  ASSERT_LT(done, 30);
  const char* const numbers[] = {"110", "150", "200"};
  EXPECT_EQ(form.Progress()->Text(), "Add Coeff: " + std::to_string(done) + " of 30 models done\nM" +
                                         std::to_string(done / 3) + "-" + numbers[done % 3]);
  for (QAction* action : {form.ActionAddCoeff, form.ActionRemoveCoeff, form.ActionSave, form.ActionBuild})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(form.TextEdit1->ReadOnly());
  EXPECT_EQ(testsupport::ReadAll(big), edited);
  if (const char* folder = std::getenv("DRAVLEN_TEST_SHOTS"); folder != nullptr && *folder != '\0') {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Progress()));
    SaveProgressShot(form, 1.0, std::string(folder) + "/progress-addcoeff-100.png");
  }
  QTest::keyClick(form.Progress(), Qt::Key_Escape);
  ASSERT_FALSE(form.Busy());
  EXPECT_EQ(form.Progress(), nullptr);

  EXPECT_TRUE(testsupport::ReadAll(big) == edited);
  EXPECT_TRUE(LeftoversIn(DataFolder()).empty());
  EXPECT_EQ(form.EditorText(), edited);
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(form.TextEdit1->UndoList().ItemCount(), undoSteps);
  EXPECT_FALSE(form.TextEdit1->ReadOnly());
  EXPECT_TRUE(form.ActionAddCoeff->isEnabled());
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgRegression);
  const std::string page = form.rView->Source();
  EXPECT_NE(page.find("Add Coeff cancelled after " + std::to_string(done) + " of 30 models..."), std::string::npos) << page;
  EXPECT_NE(page.find("Curve fit coefficients NOT written."), std::string::npos) << page;
  // Nothing runs on afterwards.
  for (int round = 0; round < 50; ++round) QCoreApplication::processEvents();
  EXPECT_TRUE(testsupport::ReadAll(big) == edited);

  form.ActionAddCoeff->trigger();
  ASSERT_TRUE(form.Busy());
  RunToTheEnd();
  const std::string stepped = testsupport::ReadAll(big);
  ASSERT_NE(stepped, edited);
  EXPECT_TRUE(LeftoversIn(DataFolder()).empty());
  EXPECT_EQ(form.EditorText(), stepped);
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(form.rView->Source().find("cancelled"), std::string::npos);
  form.TextEdit1->Undo();
  EXPECT_EQ(form.EditorText(), edited);
  form.TextEdit1->Redo();
  ASSERT_FALSE(form.Modified());

  // The fit at once, from the same bytes, writes the same.
  testsupport::WriteAll(big, edited);
  form.FileListBoxClick();
  ASSERT_EQ(form.EditorText(), edited);
  form.ProgressDelayMs = 1000 * 1000;
  form.ActionAddCoeff->trigger();
  ASSERT_FALSE(form.Busy());
  EXPECT_TRUE(testsupport::ReadAll(big) == stepped);
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A model that cannot be read ends the fit there, as at once; a stop after
// it (Escape, or the window closed) writes nothing and still tells its
// error, once, and frees the window.
TEST_F(LongWorkTest, AddCoeffStoppedAfterAModelItCouldNotReadTellsTheErrorAndWritesNothing) {
  const std::string big = DataFolder() + "Big range.ini";
  std::string text = ManyModels(10);
  // Fewer than nine coefficients: the model's read raises.
  const size_t at = text.find("[M0-150]\r\n") + std::string("[M0-150]\r\n").size();
  text.insert(at, "e=1, 2\r\np=1, 2\r\n");
  testsupport::WriteAll(big, text);
  TMainForm& form = Start();
  form.FileListBox->setCurrentRow(0);
  form.FileListBoxClick();
  ASSERT_EQ(form.StatusText(1), big);
  ASSERT_TRUE(platform::TakeReportedErrors().empty());

  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "the window closed" : "Escape in the window's Regression page");
    form.ActionAddCoeff->trigger();
    RunUntil([&] { return Done() >= 5; });
    ASSERT_TRUE(form.Busy());
    if (closing) {
      EXPECT_TRUE(form.close());
    } else {
      QTest::keyClick(form.rView, Qt::Key_Escape);
    }
    ASSERT_FALSE(form.Busy());
    const std::vector<std::string> errors = platform::TakeReportedErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("List index out of bounds"), std::string::npos) << errors[0];
    EXPECT_TRUE(testsupport::ReadAll(big) == text);
    EXPECT_TRUE(LeftoversIn(DataFolder()).empty());
    EXPECT_EQ(form.EditorText(), text);
    EXPECT_NE(form.rView->Source().find("Add Coeff cancelled after"), std::string::npos);
  }
}

}  // namespace
