// "Installed Dravlen": the catalog list with model counts and summary,
// viewing a catalog in the selection dialog, deleting one with its "._mp"
// backup, the Del key, and the "Name" column width kept between runs. The
// installed catalogs are written with the catalog writer into a temporary
// shared folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogfile.h"
#include "core/comp.h"
#include "core/compdata.h"
#include "core/environment.h"
#include "core/refriglib.h"
#include "core/valuestream.h"
#include "contrast_helpers.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/registry.h"
#include "platform/widgets/render.h"
#include "platform/os/shell.h"
#include "platform/os/streams.h"
#include "platform/os/sysutils.h"
#include "testsupport/catalogs.h"
#include "testsupport/permissions.h"
#include "testsupport/testenv.h"
#include "workbench/compform.h"
#include "workbench/installedform.h"
#include "workbench/tests/fit_helpers.h"

using workbench::TInstalledForm;

namespace {

// A catalog of the named models, all alike.
void WriteCatalog(const std::string& path, int32_t refrigerant, const std::vector<std::string>& names) {
  std::vector<core::TCompData> models;
  for (const std::string& name : names) models.push_back(testsupport::PolyModel(name, 10, 3));
  testsupport::WriteCatalog(path, refrigerant, models);
}

std::string SettingsKey() { return core::ProgramRegistryKey() + "\\Settings"; }

class InstalledFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fitfixture::StartModules();
    platform::TRegistry reg;
    reg.DeleteKey(SettingsKey());
    reg.DeleteKey(core::ProgramRegistryKey() + "\\InstalledForm");

    folder_ = testsupport::MakeTempDir("installed");
    std::filesystem::create_directories(folder_ + "/sub");
    alpha_ = folder_ + "/alpha.cmp";
    beta_ = folder_ + "/sub/beta.cmp";
    WriteCatalog(alpha_, 0, {"A1", "A2", "A3"});                  // R22
    WriteCatalog(beta_, 1, {"B1", "B2", "B3", "B4", "B5"});       // R134a
    core::SetComp(std::make_unique<core::TComp>("", 7.5, 5.0));
    core::SetCatalogFolder(folder_);
  }
  void TearDown() override {
    core::DoneComp();
    fitfixture::FinishModules();
  }

  // A form whose selection dialog records what it would show.
  std::unique_ptr<TInstalledForm> MakeForm() {
    auto form = std::make_unique<TInstalledForm>();
    form->ShowCompForm = [this] {
      shown_.push_back(core::Comp().GetFileName() + "|" + core::Comp().CurrentModelName() + "|" +
                       core::RefrigLib().CurrentName());
    };
    return form;
  }

  std::string folder_, alpha_, beta_;
  std::vector<std::string> shown_;
  platform::MessageCapture boxes_;
};

TEST_F(InstalledFormTest, ListsNamesCountsPathsAndSummary) {
  auto form = MakeForm();
  EXPECT_EQ(form->windowTitle().toStdString(), "Installed Dravlen");
  form->show();   // FormShow fills the list and selects the first item
  ASSERT_EQ(form->ItemCount(), 2);
  EXPECT_EQ(form->ItemCaption(0), "alpha");
  EXPECT_EQ(form->ItemCount(0), "3");
  EXPECT_EQ(form->ItemPath(0), alpha_);
  EXPECT_EQ(form->ItemCaption(1), "beta");
  EXPECT_EQ(form->ItemCount(1), "5");
  EXPECT_EQ(form->ItemPath(1), beta_);
  EXPECT_EQ(form->SummaryLabel()->text().toStdString(), "8 models found in 2 catalogs...");
  EXPECT_EQ(form->SelectedRow(), 0);
  // Counting walks every catalog: the compressor is left on the last one.
  EXPECT_EQ(core::Comp().GetFileName(), beta_);

  const QTableWidget* list = form->ListView1();
  EXPECT_EQ(list->horizontalHeaderItem(0)->text().toStdString(), "Name");
  EXPECT_EQ(list->horizontalHeaderItem(1)->text().toStdString(), "Models");
  EXPECT_TRUE(list->isColumnHidden(2));
  EXPECT_EQ(list->columnWidth(0), 220);
  EXPECT_EQ(list->columnWidth(1), 90);
  EXPECT_EQ(form->ViewButton()->toolTip().toStdString(), "view selected compressor");
  EXPECT_EQ(form->DeleteButton()->toolTip().toStdString(), "delete selected compressor");
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Between two showings another copy of the program installs a catalog,
// installs one again with another model in it and deletes one: the next
// showing lists the catalogs the folder holds, with their counts and a true
// summary, and no error for the catalog that is gone.
TEST_F(InstalledFormTest, EachShowingListsTheCatalogsAsTheFolderHoldsThem) {
  auto form = MakeForm();
  form->show();
  ASSERT_EQ(form->ItemCount(), 2);
  form->hide();
  WriteCatalog(folder_ + "/gamma.cmp", 0, {"G1", "G2"});
  WriteCatalog(alpha_, 0, {"A1", "A2", "A3", "A4"});
  std::filesystem::remove(beta_);
  form->show();
  ASSERT_EQ(form->ItemCount(), 2);
  EXPECT_EQ(form->ItemCaption(0), "alpha");
  EXPECT_EQ(form->ItemCount(0), "4");
  EXPECT_EQ(form->ItemCaption(1), "gamma");
  EXPECT_EQ(form->ItemCount(1), "2");
  EXPECT_EQ(form->SummaryLabel()->text().toStdString(), "6 models found in 2 catalogs...");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(InstalledFormTest, NoCatalogsGivesAnEmptyListAndNothingToDo) {
  core::SetCatalogFolder(testsupport::MakeTempDir("none"));
  auto form = MakeForm();
  form->FormShow();
  EXPECT_EQ(form->ItemCount(), 0);
  EXPECT_EQ(form->SelectedRow(), -1);
  EXPECT_EQ(form->SummaryLabel()->text().toStdString(), "0 models found in 0 catalogs...");
  form->ViewCatalog();
  form->DeleteCatalog();
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

// The catalog folder gone while the program runs (its share dropped), or
// closed to the user: the summary names the folder with the system's reason
// in the notice colour, readable on a light and on a dark palette, and
// claims no count; once the folder is back, so are the counts.
TEST_F(InstalledFormTest, AFolderGoneOrUnreadableIsToldAndNoCountClaimed) {
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "permission checks cannot be made to bind on this thread";
  const std::string away = folder_ + " away";
  struct Case {
    const char* name;
    std::function<void()> spoil, mend;
    std::string told;
  };
  const Case cases[] = {
      {"missing", [&] { std::filesystem::rename(folder_, away); }, [&] { std::filesystem::rename(away, folder_); },
       "The catalog folder \"" + folder_ + "\" is missing."},
      {"unreadable", [&] { ::chmod(folder_.c_str(), 0); }, [&] { ::chmod(folder_.c_str(), 0755); },
       "The catalog folder \"" + folder_ + "\" cannot be read: Permission denied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* scheme : {"light", "dark"}) {
      SCOPED_TRACE(scheme);
      const QPalette palette = std::string(scheme) == "dark" ? platform::DarkPalette() : QApplication::palette();
      contrastfixture::PaletteScope scope(palette);
      auto form = MakeForm();
      form->show();
      ASSERT_EQ(form->ItemCount(), 2);
      form->hide();
      c.spoil();
      form->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
      const QLabel* summary = form->SummaryLabel();
      const std::string shown = summary->text().toStdString();
      c.mend();
      EXPECT_EQ(shown, c.told);
      EXPECT_EQ(form->ItemCount(), 0);
      EXPECT_EQ(form->SelectedRow(), -1);
      const platform::Colour background =
          platform::FromQColor(summary->palette().color(QPalette::Active, summary->backgroundRole()));
      EXPECT_EQ(summary->palette().color(QPalette::Active, QPalette::WindowText),
                platform::ToQColor(platform::ReadableOn(platform::clMaroon, background)));
      EXPECT_GT(contrastfixture::ExpectReadableTexts(*form, std::string(c.name) + ", " + scheme), 1);
      contrastfixture::Shoot(*form, std::string("installed-") + c.name + "-" + scheme);
      form->ViewCatalog();
      form->DeleteCatalog();
      EXPECT_TRUE(shown_.empty());
      EXPECT_TRUE(boxes_.boxes.empty());

      form->hide();
      form->show();
      EXPECT_EQ(form->SummaryLabel()->text().toStdString(), "8 models found in 2 catalogs...");
      EXPECT_EQ(summary->palette().color(QPalette::Active, QPalette::WindowText),
                platform::ToQColor(platform::ReadableOn(platform::clGray, background)));
    }
  }
}

TEST_F(InstalledFormTest, ViewShowsTheSelectedCatalogsFirstModelWithItsRefrigerant) {
  auto form = MakeForm();
  form->show();
  form->SelectRow(1);
  QTest::mouseClick(form->ViewButton(), Qt::LeftButton);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], beta_ + "|B1|R134a");
  EXPECT_EQ(core::Comp().FileIndex, 1);

  // A double click on an item views it too.
  QTableWidget* list = form->ListView1();
  const QRect cell = list->visualItemRect(list->item(0, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1], alpha_ + "|A1|R22");
  EXPECT_EQ(core::Comp().FileIndex, 0);
}

// The program's wiring: the selection dialog created at start-up is shown
// modally on the chosen catalog and model.
TEST_F(InstalledFormTest, ViewOpensTheSelectionDialogOnTheCatalogAndModel) {
  workbench::TCompForm compForm;
  workbench::SetCompForm(&compForm);
  TInstalledForm form;   // the default runner
  form.show();
  form.SelectRow(1);

  auto selected = [](const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text().toStdString() : std::string();
  };
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  bool seen = false;
  QObject::connect(&poll, &QTimer::timeout, &compForm, [&] {
    if (!compForm.isVisible()) return;
    seen = selected(compForm.FileNames()) == "beta.cmp" && selected(compForm.CompNames()) == "B1";
    // The poll only bounds the wait; what is checked is the dialog's state.
    if (seen || clock.elapsed() > 5000) compForm.reject();
  });
  poll.start(10);
  form.ViewCatalog();
  workbench::SetCompForm(nullptr);
  EXPECT_TRUE(seen) << "file " << selected(compForm.FileNames()) << ", model " << selected(compForm.CompNames());
  EXPECT_EQ(core::RefrigLib().CurrentName(), "R134a");
}

TEST_F(InstalledFormTest, ViewDoesNothingWithoutSelectionOrLoadableFirstModel) {
  auto form = MakeForm();
  form->show();
  form->SelectRow(-1);
  form->SpeedButton1Click();
  EXPECT_TRUE(shown_.empty());

  // A catalog without models: its first model cannot be loaded.
  const std::string empty = folder_ + "/empty.cmp";
  WriteCatalog(empty, 0, {});
  core::Comp().RefreshFiles();
  form->FillCatalogList();
  ASSERT_EQ(form->ItemCaption(1), "empty");
  EXPECT_EQ(form->ItemCount(1), "0");
  form->SelectRow(1);
  form->ViewCatalog();
  EXPECT_TRUE(shown_.empty());

  // A catalog no longer installed (the list is stale): nothing is shown and
  // the list is filled again.
  form->SelectRow(1);
  std::filesystem::remove(empty);
  core::Comp().RefreshFiles();
  form->ViewCatalog();
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(form->ItemCount(), 2);
}

TEST_F(InstalledFormTest, DeleteKeepsABackupAndRefreshesTheList) {
  const std::string bytes = testsupport::ReadAll(alpha_);
  // An older backup is replaced.
  testsupport::WriteAll(folder_ + "/alpha._mp", "old");
  auto form = MakeForm();
  form->show();
  boxes_.answers = {platform::IDYES};
  form->SelectRow(0);
  QTest::mouseClick(form->DeleteButton(), Qt::LeftButton);

  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Delete File?\r\nalpha.cmp");
  EXPECT_EQ(boxes_.boxes[0].flags & 0xF, platform::MB_YESNO);
  EXPECT_FALSE(platform::FileExists(alpha_));
  EXPECT_EQ(testsupport::ReadAll(folder_ + "/alpha._mp"), bytes);
  EXPECT_EQ(core::CatalogList().Count(), 1);
  ASSERT_EQ(form->ItemCount(), 1);
  EXPECT_EQ(form->ItemCaption(0), "beta");
  EXPECT_EQ(form->SummaryLabel()->text().toStdString(), "5 models found in 1 catalogs...");
}

// Enter on the question is No: the catalog stays, with no backup made.
TEST_F(InstalledFormTest, EnterOnTheDeleteQuestionKeepsTheFile) {
  auto form = MakeForm();
  form->show();
  form->SelectRow(0);
  boxes_.answers = {platform::MessageCapture::kEnter};
  QTest::mouseClick(form->DeleteButton(), Qt::LeftButton);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Delete File?\r\nalpha.cmp");
  EXPECT_EQ(platform::DefaultAnswer(boxes_.boxes[0].flags), platform::IDNO);
  EXPECT_TRUE(platform::FileExists(alpha_));
  EXPECT_FALSE(platform::FileExists(folder_ + "/alpha._mp"));
  EXPECT_EQ(form->ItemCount(), 2);
}

// A catalog closed to other users leaves a backup closed to them as well:
// the copy is never readable by more users than the file it keeps.
TEST_F(InstalledFormTest, TheBackupIsNoWiderThanTheCatalogItKeeps) {
  const std::string bytes = testsupport::ReadAll(alpha_);
  const std::string backup = folder_ + "/alpha._mp";
  for (const mode_t mode : {0640u, 0600u}) {
    SCOPED_TRACE(mode);
    platform::DeleteFile(backup);
    testsupport::WriteAll(alpha_, bytes);
    ASSERT_EQ(::chmod(alpha_.c_str(), mode), 0);
    auto form = MakeForm();
    form->show();
    boxes_.answers = {platform::IDYES};
    form->SelectRow(0);
    form->DeleteCatalog();
    ASSERT_FALSE(platform::FileExists(alpha_));
    struct stat st {};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777 & ~mode, 0u) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(testsupport::ReadAll(backup), bytes);
    boxes_.boxes.clear();
  }
}

TEST_F(InstalledFormTest, DelKeyAsksAndNoKeepsTheFile) {
  auto form = MakeForm();
  form->show();
  form->SelectRow(1);
  boxes_.answers = {platform::IDNO};
  QTest::keyClick(form->ListView1(), Qt::Key_Delete);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Delete File?\r\nbeta.cmp");
  EXPECT_TRUE(platform::FileExists(beta_));
  EXPECT_FALSE(platform::FileExists(folder_ + "/sub/beta._mp"));
  EXPECT_EQ(form->ItemCount(), 2);

  // Yes through the key deletes.
  boxes_.answers = {platform::IDYES};
  QTest::keyClick(form->ListView1(), Qt::Key_Delete);
  EXPECT_FALSE(platform::FileExists(beta_));
  EXPECT_TRUE(platform::FileExists(folder_ + "/sub/beta._mp"));
  EXPECT_EQ(form->ItemCount(), 1);
}

// From the keyboard alone: Enter views the selected catalog, Del deletes it
// and leaves the next one selected for another Del, Escape closes.
TEST_F(InstalledFormTest, EnterViewsDelDeletesAgainAndEscapeCloses) {
  const std::string gamma = folder_ + "/gamma.cmp";
  WriteCatalog(gamma, 0, {"G1"});
  core::Comp().RefreshFiles();
  auto form = MakeForm();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  QTableWidget* list = form->ListView1();
  ASSERT_EQ(form->focusWidget(), list);   // the list has the first focus
  ASSERT_EQ(form->ItemCount(), 3);
  ASSERT_EQ(form->SelectedRow(), 0);

  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0], form->ItemPath(1) + "|" + core::Comp().CurrentModelName() + "|" +
                           core::RefrigLib().CurrentName());
  EXPECT_TRUE(form->isVisible());

  const std::string second = form->ItemCaption(1), third = form->ItemCaption(2);
  boxes_.answers = {platform::IDYES, platform::IDYES};
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(form->ItemCount(), 2);
  EXPECT_EQ(form->SelectedRow(), 1);   // the one after the deleted
  EXPECT_EQ(form->ItemCaption(1), third);
  QTest::keyClick(list, Qt::Key_Delete);   // the last one: the new last is selected
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[1].text, "Delete File?\r\n" + third + ".cmp");
  ASSERT_EQ(form->ItemCount(), 1);
  EXPECT_EQ(form->SelectedRow(), 0);
  EXPECT_EQ(boxes_.boxes[0].text, "Delete File?\r\n" + second + ".cmp");

  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(InstalledFormTest, NoBackupNoDeletion) {
  // A folder where the backup should go: the copy cannot be made.
  std::filesystem::create_directories(folder_ + "/alpha._mp");
  auto form = MakeForm();
  form->show();
  form->SelectRow(0);
  boxes_.answers = {platform::IDYES};
  form->DeleteCatalog();
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[1].text, "Cannot make the backup copy\r\n" + folder_ + "/alpha._mp\r\nIs a directory\r\n"
                                  "The file was not deleted.");
  EXPECT_TRUE(platform::FileExists(alpha_));
  EXPECT_EQ(form->ItemCount(), 2);
}

TEST_F(InstalledFormTest, NameColumnWidthIsKeptAsCol1) {
  {
    auto form = MakeForm();
    form->show();
    form->ListView1()->setColumnWidth(0, 311);
    form->move(40, 50);
    form->close();   // FormClose
  }
  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey()));
  EXPECT_EQ(reg.ReadInteger("Col1"), 311);
  EXPECT_TRUE(platform::TRegistry().KeyExists(core::ProgramRegistryKey() + "\\InstalledForm"));

  auto again = MakeForm();
  EXPECT_EQ(again->ListView1()->columnWidth(0), 311);
  EXPECT_EQ(again->x(), 40);
  EXPECT_EQ(again->y(), 50);
}

// A settings file the user cannot write keeps the width it holds; the first
// close that fails to save says so and why, later ones say nothing more.
TEST_F(InstalledFormTest, AWidthThatCannotBeSavedIsToldOnce) {
  auto form = MakeForm();
  form->show();
  form->close();   // the settings file is there
  const std::string file = platform::RegistryUserFolder() + "/" +
                           core::ExtractFileNameNoExt(platform::ProgramFilePath()) + "/Settings/values.ini";
  const std::string before = testsupport::ReadAll(file);
  ASSERT_NE(before.find("Col1"), std::string::npos);
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  for (const int width : {311, 312, 313}) {
    form->show();
    form->ListView1()->setColumnWidth(0, width);
    form->close();
  }
  ::chmod(file.c_str(), 0600);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "The column width of Installed Dravlen was not saved.\r\n\r\n"
                                  "Failed to set data for 'Col1'. Permission denied");
  EXPECT_EQ(boxes_.boxes[0].flags, platform::MB_OK | platform::MB_ICONWARNING);
  EXPECT_EQ(testsupport::ReadAll(file), before);
}

// "Col1" is an integer setting like any other: stored as text (older
// versions, or by hand) it is read by the same rule as a DWORD.
TEST_F(InstalledFormTest, Col1StoredAsTextIsRead) {
  const std::pair<const char*, int> cases[] = {{"250", 250}, {" 250 ", 250}, {"$FA", 250}, {"0", 220}};
  for (const auto& [text, width] : cases) {
    SCOPED_TRACE(text);
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey(), true));
    reg.DeleteValue("Col1");
    reg.WriteString("Col1", text);
    auto form = MakeForm();
    EXPECT_EQ(form->ListView1()->columnWidth(0), width);
  }
}

TEST_F(InstalledFormTest, UnreadableCol1GivesTheDesignedWidth) {
  struct Case {
    const char* label;
    bool asText;
    int value;
    const char* text;
  };
  const Case cases[] = {
      {"text value", true, 0, "wide"},
      {"zero width", false, 0, nullptr},
      {"negative width", false, -5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey(), true));
    reg.DeleteValue("Col1");
    if (c.asText)
      reg.WriteString("Col1", c.text);
    else
      reg.WriteInteger("Col1", c.value);
    auto form = MakeForm();
    EXPECT_EQ(form->ListView1()->columnWidth(0), 220);
  }
}

}  // namespace
