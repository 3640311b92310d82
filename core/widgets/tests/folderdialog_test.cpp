/*
 * Checks how TFolderDialog turns the folder browser's answer into Directory: a trailing separator
 * is added when BackSlashOnEnd is set, the root stays a single "/", and an empty answer counts as
 * a cancel. Each test installs its own chooser, which returns answer_ and records the owner and
 * title, and TearDown puts back the previous one.
 */
#include "core/widgets/folderdialog.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "platform/widgets/folderbrowser.h"

namespace {

using core::TFolderDialog;

// Answers the folder browser with a given path and records what it was asked.
class FolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetFolderChooser returns the chooser it replaces, which TearDown restores.
    previous_ = platform::SetFolderChooser([this](QWidget* owner, const std::string& title) {
      ++calls_;
      owner_ = owner;
      title_ = title;
      return answer_;
    });
  }
  void TearDown() override { platform::SetFolderChooser(previous_); }

  platform::FolderChooser previous_;
  std::string answer_;
  int calls_ = 0;
  QWidget* owner_ = nullptr;
  std::string title_;
};

TEST_F(FolderDialogTest, PickedFolderBecomesDirectory) {
  struct Case { const char* picked; bool separator; const char* directory; };
  const Case cases[] = {
      {"/home/ann/Catalogs", true, "/home/ann/Catalogs/"},
      {"/home/ann/Catalogs", false, "/home/ann/Catalogs"},
      {"/", true, "/"},   // the root keeps its one separator
      {"/", false, "/"},
  };
  for (const Case& c : cases) {
    TFolderDialog dialog;
    dialog.BackSlashOnEnd = c.separator;
    answer_ = c.picked;
    EXPECT_TRUE(dialog.Execute()) << c.picked;
    EXPECT_EQ(dialog.Directory, c.directory) << c.picked << " " << c.separator;
  }
}

TEST_F(FolderDialogTest, BrowserGetsTheTitleAndTheOwnerWindow) {
  QWidget window;
  TFolderDialog dialog(&window);
  // BackSlashOnEnd defaults to true, and the dialog's owner window is passed to the browser.
  EXPECT_TRUE(dialog.BackSlashOnEnd);
  dialog.Title = "Select the folder of the source files";
  answer_ = "/data";
  dialog.Execute();
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(title_, "Select the folder of the source files");
  EXPECT_EQ(owner_, &window);
}

TEST_F(FolderDialogTest, CancellingEmptiesDirectoryAndReturnsFalse) {
  TFolderDialog dialog;
  answer_ = "/data";
  ASSERT_TRUE(dialog.Execute());
  answer_ = "";
  // An empty answer returns false and empties Directory, even after an earlier successful pick.
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.Directory, "");
}

}  // namespace
