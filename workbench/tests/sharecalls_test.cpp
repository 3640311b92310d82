// What the window's work on a source file asks of a share: the system calls
// a load, a Build, a Save and a return to the window make on a data folder
// seen through bindfs without caches (a share whose every look goes to the
// server), counted by strace (testsupport/filecalls.h). An operation reads
// the file at most once, a Save checks the file once and sends it once, a
// return to the window with nothing changed reads nothing; every count has
// a bound, so that a change cannot raise what the work costs over a network
// without a test saying so. The sample file of three models is the one
// counted; each bound is the count today with a little room.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/profile.h"
#include "reflib_helpers.h"
#include "testsupport/filecalls.h"
#include "testsupport/fusemounts.h"
#include "testsupport/testenv.h"
#include "view_helpers.h"

namespace {

const std::string kFile = "Northfield NHR R22.ini";

using TWindow = viewfixture::TPlainWindow;

struct TOperation {
  const char* name;
  bool loadedFirst;                              // the file is loaded before the work counted
  std::function<void(TWindow&)> work;
  int opensForReading;                           // of the file, at most
  double reads;                                  // bytes read from the file, in file sizes, at most
  double writes;                                 // bytes written into the folder, in file sizes, at most,
  bool catalog;                                  // and the catalog's bytes once
  int statfs;                                    // at most
  int calls;                                     // on the folder, at most
};

class ShareCallsTest : public ::testing::TestWithParam<TOperation> {
 protected:
  static void SetUpTestSuite() { reflibfixture::Init(); }
  static void TearDownTestSuite() { reflibfixture::Done(); }

  void SetUp() override {
    const std::string base = testsupport::MakeTempDir("share");
    server_ = base + "/server";
    std::filesystem::create_directories(server_);
    testsupport::CopyInto(std::string(DRAVLEN_SOURCE_DIR) + "/resources/program/Data Files/" + kFile, server_, kFile);
    size_ = static_cast<double>(std::filesystem::file_size(server_ + "/" + kFile));
    mount_.MountBind(server_, base, 0);
  }

  std::string server_;
  double size_ = 0;
  testsupport::FuseMount mount_;
};

TEST_P(ShareCallsTest, EachOperationReadsTheFileOnceAndIsBounded) {
  if (!mount_.Mounted()) GTEST_SKIP() << mount_.Why();
  const TOperation& op = GetParam();
  TWindow window(mount_.Path());
  const std::string path = mount_.Path() + "/" + kFile;
  if (op.loadedFirst) {
    window.Load(path);
    ASSERT_EQ(window.session.EditorFile(), path);
  }
  const testsupport::TFileCalls calls = testsupport::CountFileCalls(mount_.Path(), kFile, [&] {
    op.work(window);
    // What the work left must be what it should: a failure in the child
    // shows as a raise.
    if (!window.view.told.empty()) throw std::runtime_error(window.view.told.front().text);
  });
  if (!calls.counted && calls.why != "the work raised") GTEST_SKIP() << calls.why;
  ASSERT_TRUE(calls.counted) << calls.why;
  SCOPED_TRACE(calls.log);
  EXPECT_LE(calls.opensForReading, op.opensForReading);
  EXPECT_LE(static_cast<double>(calls.bytesRead), op.reads * size_);
  const std::string catalog = server_ + "/" + kFile.substr(0, kFile.size() - 4) + ".cmp";
  const double catalogSize = op.catalog ? static_cast<double>(std::filesystem::file_size(catalog)) : 0.0;
  EXPECT_LE(static_cast<double>(calls.bytesWritten), op.writes * size_ + catalogSize);
  EXPECT_LE(calls.statfs, op.statfs);
  EXPECT_LE(calls.calls, op.calls);
}

std::string Edited(const std::string& text) { return ";edited\r\n" + text; }

INSTANTIATE_TEST_SUITE_P(
    Operations, ShareCallsTest,
    ::testing::Values(
        TOperation{"load: the file received once", false,
                   [](TWindow& w) { w.Load(w.files.Folder() + kFile); }, 1, 1.0, 0.0, false, 2, 11},
        // Two opens: the read, and the look whether the file can be read.
        TOperation{"Build All of a folder of one file: the file read once, the catalog written once", false,
                   [](TWindow& w) { w.builder.ActionBuildAllExecute(); }, 2, 1.0, 0.0, true, 2, 23},
        TOperation{"Build of the loaded file: compared once, then built from those bytes", true,
                   [](TWindow& w) {
                     // As the window's Build runs it: one operation.
                     platform::TProfileSnapshot operation;
                     w.session.FollowFile(workbench::TFollowReason::Action);
                     w.builder.ActionBuildExecute();
                   },
                   2, 1.0, 0.0, true, 2, 22},
        // The file and its lock file (a line naming the host and the process),
        // and the writer's look at what the file is (its access list and
        // attributes) before it decides to rename.
        TOperation{"Save: the file checked once and sent once", true,
                   [](TWindow& w) {
                     w.view.editor = Edited(w.view.editor);
                     w.view.modified = true;
                     if (!w.session.Save()) throw std::runtime_error("not saved");
                   },
                   1, 1.0, 1.1, false, 2, 43},
        TOperation{"a model shown: the file compared once", true,
                   [](TWindow& w) { w.session.ModelListBoxClick(1); }, 1, 1.0, 0.0, false, 1, 10},
        TOperation{"return to the window, nothing changed: nothing read", true,
                   [](TWindow& w) {
                     w.session.FollowFolder();
                     w.session.FollowFile(workbench::TFollowReason::Activation);
                   },
                   0, 0.0, 0.0, false, 1, 5}),
    [](const ::testing::TestParamInfo<TOperation>& info) { return std::to_string(info.index); });

}  // namespace
