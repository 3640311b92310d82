// The main window driven as a user drives it, through its widgets: the
// first start, choosing files and models, the pages and plots of a model,
// Verify, editing and saving, the curve fit, Build, Install and Try, F3/F4
// across files, a file without the marker or without models yet, the
// guards, the question before unsaved text is replaced or mailed, the file
// the window names staying the editor's, a reload that keeps the user's
// place, and the settings that come back at the next start. The program folder is laid out under
// the tests' private home as an installation has it, with the shipped
// sample files in "Data Files".
#include <QApplication>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/comp.h"
#include "core/environment.h"
#include "core/widgets/graphpanel.h"
#include "core/inifiles.h"
#include "core/refriglib.h"
#include "editor/inihighlighter.h"
#include "editor/textedit.h"
#include "platform/widgets/dialogs.h"
#include "platform/os/filewriter.h"
#include "platform/widgets/folderbrowser.h"
#include "platform/os/guard.h"
#include "platform/os/profile.h"
#include "platform/os/registry.h"
#include "platform/widgets/render.h"
#include "platform/os/shell.h"
#include "platform/os/sysutils.h"
#include "platform/os/textfile.h"
#include "platform/os/timers.h"
#include "contrast_helpers.h"
#include "fit_helpers.h"
#include "installation_helpers.h"
#include "testsupport/boundedchild.h"
#include "testsupport/permissions.h"
#include "testsupport/replacements.h"
#include "testsupport/shellopen.h"
#include "testsupport/testenv.h"
#include "workbench/coloredform.h"
#include "workbench/compform.h"
#include "workbench/source/curvefit.h"
#include "workbench/mail/emailform.h"
#include "workbench/installedform.h"
#include "workbench/folderlists.h"
#include "workbench/mainform.h"
#include "workbench/modules.h"
#include "workbench/pageview.h"

using workbench::TMainForm;

namespace {

const std::string kNHR = "Northfield NHR R22.ini";
const std::string kNLR = "Northfield NLR R22.ini";

using installfixture::DataFolder;
using installfixture::ProgramDir;
using installfixture::SharedFolder;
using installfixture::Shipped;

const auto* const kInstallation = ::testing::AddGlobalTestEnvironment(new installfixture::Installation);

std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
  return items;
}

std::string Current(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  return item ? item->text().toStdString() : "";
}

// The session's tests hold the questions' words; the window's show which
// question a box is by its buttons, and the file it names.
const std::vector<std::string> kOverwriteButtons = {"&Overwrite", "&Reload", "Cancel"};
const std::vector<std::string> kNoFileButtons = {"Save &As...", "&Don't Save", "Cancel"};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A page's lines as one text, for a part that may stand in any of them.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installfixture::ClearInstallation();
    for (const std::string& name : {kNHR, kNLR}) testsupport::WriteAll(DataFolder() + name, testsupport::ReadAll(Shipped(name)));
  }

  void TearDown() override { installfixture::EndWindow(form_); }

  TMainForm& Start() {
    form_ = installfixture::StartWindow();
    return *form_;
  }

  // The user's ways in: a click on a list entry, a tab, a key, a menu entry.
  void ClickRow(QListWidget* list, int row) {
    ASSERT_LT(row, list->count());
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  void ClickFile(const std::string& name) {
    const auto items = Items(form_->FileListBox);
    const auto it = std::find(items.begin(), items.end(), name);
    ASSERT_NE(it, items.end()) << name;
    ClickRow(form_->FileListBox, static_cast<int>(it - items.begin()));
  }
  void ClickModel(const std::string& name) {
    const auto items = Items(form_->ModelListBox);
    const auto it = std::find(items.begin(), items.end(), name);
    ASSERT_NE(it, items.end()) << name;
    ClickRow(form_->ModelListBox, static_cast<int>(it - items.begin()));
  }
  void ClickTab(int index) {
    QTabBar* bar = form_->PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }
  void Key(Qt::Key key) { QTest::keyClick(form_->ModelListBox, key); }
  // Opens the menu from the menu bar and clicks the entry.
  void Menu(const QString& menuTitle, const QString& entry) {
    QMenuBar* bar = form_->menuBar();
    QMenu* menu = nullptr;
    for (QAction* a : bar->actions()) {
      if (a->text() == menuTitle) menu = a->menu();
    }
    ASSERT_NE(menu, nullptr) << menuTitle.toStdString();
    QAction* item = nullptr;
    for (QAction* a : menu->actions()) {
      if (a->text() == entry) item = a;
    }
    ASSERT_NE(item, nullptr) << entry.toStdString();
    // The menu opens from the bar and the entry is clicked in it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!menu->isVisible()) menu->popup(bar->mapToGlobal(bar->actionGeometry(menu->menuAction()).bottomLeft()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    // A run over the file list that outlasts the window's delay (a slow
    // machine) goes on a file per event: it is let finish.
    for (int round = 0; round < 100000 && form_->Busy(); ++round) QCoreApplication::processEvents();
  }

  // Runs check once the (modal) dialog is on the screen.
  void WhenShown(QWidget* dialog, std::function<void()> check) {
    auto* timer = new QTimer(form_.get());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, check] {
      if (!dialog->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      check();
    });
    timer->start();
  }

  // The file list's pop-up as the user opens it: the right button on the
  // entry (which asks the list for its context menu), then the one command.
  // The closing pop-up hands the focus back to the list.
  void DeleteFromPopUp(int row) {
    QListWidget* list = form_->FileListBox;
    ASSERT_LT(row, list->count());
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    list->setFocus(Qt::MouseFocusReason);
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_->FilePopup));
    QTest::mouseClick(form_->FilePopup, Qt::LeftButton, {}, form_->FilePopup->actionGeometry(form_->Deletecompressor1).center());
    // The offscreen platform gives the pop-up no focus of its own; the
    // focus goes out to it and comes back as on a desktop.
    list->clearFocus();
    list->setFocus(Qt::PopupFocusReason);
  }
  int Row(const QListWidget* list, const std::string& name) {
    const auto items = Items(list);
    return static_cast<int>(std::find(items.begin(), items.end(), name) - items.begin());
  }
  // Types a comment line at the top of the editor.
  void TypeAtTop(const std::string& text) {
    form_->TextEdit1->setFocus();
    form_->TextEdit1->SetCaretXY({1, 1});
    QTest::keyClicks(form_->TextEdit1, QString::fromStdString(text));
    QTest::keyClick(form_->TextEdit1, Qt::Key_Return);
  }
  void Save() { QTest::keyClick(form_->TextEdit1, Qt::Key_S, Qt::ControlModifier); }
  // Try, and the catalog and model the selection dialog opens on.
  std::pair<std::string, std::string> TryOpensOn() {
    std::pair<std::string, std::string> shown;
    WhenShown(workbench::CompForm(), [&] {
      workbench::TCompForm* dialog = workbench::CompForm();
      shown = {Current(dialog->FileNames()), Current(dialog->CompNames())};
      dialog->reject();
    });
    Menu("&Process", "Try");
    return shown;
  }
  // Writes text into the section of a data file on disk, below its name.
  void InsertIntoSection(const std::string& file, const std::string& section, const std::string& text) {
    std::string all = testsupport::ReadAll(DataFolder() + file);
    const std::string head = "[" + section + "]\r\n";
    const size_t at = all.find(head);
    ASSERT_NE(at, std::string::npos) << section;
    all.insert(at + head.size(), text);
    testsupport::WriteAll(DataFolder() + file, all);
  }

  std::unique_ptr<TMainForm> form_;
  platform::MessageCapture boxes_;
};

TEST_F(MainFormTest, FirstStartShowsTheDataFolderAndTheHeaderTabWithNoFileSelected) {
  TMainForm& form = Start();
  EXPECT_EQ(form.DirectoryListBox->Directory(), DataFolder());
  EXPECT_EQ(Items(form.FileListBox), (std::vector<std::string>{kNHR, kNLR}));
  EXPECT_EQ(form.FileListBox->currentRow(), -1);
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgHeader);
  EXPECT_EQ(form.ModelListBox->count(), 0);
  EXPECT_TRUE(form.EditorText().empty());
  EXPECT_TRUE(form.hView->Lines().empty());
  EXPECT_EQ(form.StatusText(0), "Ready...");
  EXPECT_EQ(form.Source().CurrentFile(), "");
  EXPECT_EQ(form.PanelHeight(), 154);
  EXPECT_TRUE(boxes_.boxes.empty());

  // The window as laid out: the tabs, the hints, the menus in their order.
  std::vector<std::string> tabs;
  for (int i = 0; i < form.PageControl->count(); ++i) tabs.push_back(form.PageControl->tabText(i).toStdString());
  EXPECT_EQ(tabs, (std::vector<std::string>{"Header", "Model", "Regression", "Plot", "Verify", "Edit"}));
  EXPECT_EQ(form.Image1->toolTip().toStdString(), "Previous compressor (F3)");
  EXPECT_EQ(form.Image2->toolTip().toStdString(), "Next compressor (F4)");
  EXPECT_EQ(form.Image3->toolTip().toStdString(), "Verify current file...");
  EXPECT_EQ(form.NoticeLabel->text().toStdString(), "...");
  std::vector<std::string> menus;
  for (QAction* a : form.menuBar()->actions()) {
    std::string entries = a->text().toStdString() + ":";
    for (QAction* e : a->menu()->actions()) entries += " " + (e->isSeparator() ? std::string("-") : e->text().toStdString());
    menus.push_back(entries);
  }
  EXPECT_EQ(menus, (std::vector<std::string>{
                       "&File: &Save Save &As - Manage database... Editor Color Settings - E&xit",
                       "&Curve: Add Coeff Remove Coeff",
                       "&Process: Verify source file - Build compressor file Install to database - Verify All... "
                       "Build All... Install All... - Try",
                       "&Help: Help - Send for checking"}));
  EXPECT_EQ(form.ActionSave->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(form.ActionHelp->shortcut(), QKeySequence("F1"));
  EXPECT_EQ(form.ActionTry->toolTip().toStdString(), "try wth compressor editor");
  EXPECT_FALSE(form.ActionBuild->icon().isNull());
  // The plots share the Plot tab half and half.
  EXPECT_EQ(form.QPlot->width(), form.PlotSheet->width() / 2);
}

// Without "syntax.ini" the editor shows its designed colours over the
// highlighter's own styles, while the highlighter's defaults stay what it
// remembers (so that the colours file and Reset work from them).
TEST_F(MainFormTest, WithoutAColoursFileTheEditorShowsItsDesignedColours) {
  TMainForm& form = Start();
  const editor::TIniHighlighter& hl = *form.IniHighlighter1;
  struct Case {
    const editor::TEdHighlighterAttributes* attribute;
    platform::Colour foreground, background;
    editor::TFontStyles style;
  };
  const Case cases[] = {
      {hl.CommentAttri(), platform::clSilver, platform::clNone, editor::fsItalic},
      {hl.SectionAttri(), platform::clWhite, 4097113, editor::fsBold},
      {hl.KeyAttri(), 12615680, platform::clNone, 0},
      {hl.SymbolAttri(), platform::clGray, platform::clNone, 0},
      {hl.TextAttri(), platform::clNone, platform::clNone, 0},
      {hl.NumberAttri(), platform::clNone, platform::clNone, 0},
      {hl.SpaceAttri(), platform::clNone, platform::clNone, 0},
      {hl.StringAttri(), platform::clNone, platform::clNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute->Name());
    EXPECT_EQ(c.attribute->Foreground(), c.foreground);
    EXPECT_EQ(c.attribute->Background(), c.background);
    EXPECT_EQ(c.attribute->Style(), c.style);
  }
  EXPECT_EQ(hl.CommentAttri()->ForegroundDefault(), platform::clGreen);
  EXPECT_EQ(hl.SectionAttri()->BackgroundDefault(), platform::clNone);
}

TEST_F(MainFormTest, ASampleFileAndModelShowOnEveryPageAndPlot) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNHR);
  EXPECT_EQ(Items(form.ModelListBox), (std::vector<std::string>{"NHR-110", "NHR-150", "NHR-200"}));
  EXPECT_EQ(Current(form.ModelListBox), "NHR-110");
  EXPECT_EQ(form.StatusText(1), DataFolder() + kNHR);
  EXPECT_TRUE(Contains(form.EditorText(), "[NHR-150]"));

  ClickModel("NHR-150");
  EXPECT_EQ(form.Source().CompData.Name, "NHR-150");
  // Header page: the range's header.
  EXPECT_TRUE(Has(form.hView->Lines(), "<tr><td class=\"key\">Manuf</td><td>Northfield Compressors</td></tr>"));
  EXPECT_TRUE(Has(form.hView->Lines(), "<tr><td class=\"key\">Refrig</td><td>R22</td></tr>"));
  EXPECT_TRUE(Has(form.hView->Lines(), "<tr><td class=\"key\">sgRef</td><td>18.3</td></tr>"));
  // Model page: the model with its raw table.
  EXPECT_TRUE(Has(form.mView->Lines(), "<h2>NHR-150</h2>"));
  EXPECT_TRUE(Has(form.mView->Lines(),
                  "<tr><td class=\"key\">Description</td><td>Hermetic reciprocating, high temperature, 1.5 HP</td></tr>"));
  // What the viewers show.
  EXPECT_TRUE(Contains(form.hView->VisibleText(), "Northfield Compressors")) << form.hView->VisibleText();
  EXPECT_TRUE(Contains(form.mView->VisibleText(), "Hermetic reciprocating, high temperature, 1.5 HP"))
      << form.mView->VisibleText();
  EXPECT_TRUE(Contains(form.rView->VisibleText(), "Polynomial coefficients not used...")) << form.rView->VisibleText();
  EXPECT_TRUE(Contains(form.mView->Source(), "<table class=\"raw\">"));
  // Regression page: the file and the note on the coefficients.
  EXPECT_TRUE(Has(form.rView->Lines(), "<h3>" + DataFolder() + kNHR + "</h3>"));
  EXPECT_TRUE(Has(form.rView->Lines(), "<p>Polynomial coefficients not used...</p>"));

  // Both plots show the model's table.
  ClickTab(workbench::pgPlot);
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgPlot);
  EXPECT_EQ(form.Plots().CoolingCaption(), "Cooling (table data)");
  EXPECT_EQ(form.Plots().PowerCaption(), "Power (table data)");
  const core::TCompData& model = form.Source().CompData;
  EXPECT_DOUBLE_EQ(form.QPlot->XMin(), model.TeList.front() - 5);
  EXPECT_DOUBLE_EQ(form.QPlot->XMax(), model.TeList.back() + 5);
  EXPECT_GT(form.QPlot->YMax(), form.QPlot->YMin());
  EXPECT_GT(form.PPlot->YMax(), form.PPlot->YMin());
  const QImage plot = form.QPlot->grab().toImage();
  EXPECT_FALSE(plot.isNull());

  // Verify shows its verdict on the Verify tab.
  QTest::mouseClick(form.Image3, Qt::LeftButton);
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgVerify);
  EXPECT_TRUE(Contains(form.eView->Source(), ">Good news...</h3>"));
  EXPECT_TRUE(Contains(form.eView->VisibleText(), "Good news...")) << form.eView->VisibleText();
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A source file as engineers write them: letters outside ASCII in its texts
// (umlauts and ß, Ø, a dash outside Latin-1) and in its name, in the data
// folder, whose path holds a blank, umlauts and CJK (the tests' root); saved
// as UTF-8 and as windows-1252. Every page shows the texts and paths as
// written, whatever the file's encoding. Its name sorts after the samples',
// so that Build All and Install All, which show the last file's log, show
// its own.
const std::string kNordfeld = "Prüfstand Kältetechnik – Größe R22.ini";

std::string NordfeldSource() {
  std::string text = testsupport::ReadAll(Shipped(kNHR));
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"Manufacturer=Northfield Compressors", "Manufacturer=Nordfeld Kältetechnik GmbH"},
           {"Description=Hermetic reciprocating, high temperature\r\n", "Description=Hochtemperatur – für Kühlräume\r\n"},
           {"[NHR-110]", "[NHR-110 Ü]"},
           {"Description=Hermetic reciprocating, high temperature, 1.1 HP", "Description=Hubkolben, Ø 38 mm, Größe 1.1 HP"}}) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

class MainFormCharsetTest : public MainFormTest, public ::testing::WithParamInterface<platform::TextEncoding> {};

TEST_P(MainFormCharsetTest, EveryPageShowsTheTextsAndPathsOfTheFileAsWritten) {
  const std::string bytes = platform::EncodeTextFile(NordfeldSource(), GetParam()).bytes;
  ASSERT_EQ(platform::IsValidUtf8(bytes), GetParam() == platform::TextEncoding::Utf8);
  ASSERT_TRUE(Contains(DataFolder(), testsupport::kTestRootWords)) << DataFolder();
  testsupport::WriteAll(DataFolder() + kNordfeld, bytes);
  TMainForm& form = Start();
  ClickFile(kNordfeld);
  ASSERT_EQ(Current(form.ModelListBox), "NHR-110 Ü");

  const std::string bare = "Prüfstand Kältetechnik – Größe R22";
  const std::string created = DataFolder() + bare + ".cmp compressor data file created...";
  const std::string installed = bare + ".cmp installed...";
  // The pages in the order a user fills them: the action, the page it shows
  // on, what the page shows.
  struct Case {
    const char* action;
    std::function<void()> run;
    workbench::TPageView* page;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"file chosen: Header", [] {}, form.hView, {"Nordfeld Kältetechnik GmbH", "Hochtemperatur – für Kühlräume"}},
      {"file chosen: Model", [] {}, form.mView, {"NHR-110 Ü", "Hubkolben, Ø 38 mm, Größe 1.1 HP"}},
      {"file chosen: Regression", [] {}, form.rView, {DataFolder() + kNordfeld}},
      {"Verify", [&] { QTest::mouseClick(form.Image3, Qt::LeftButton); }, form.eView, {bare, "Good news..."}},
      {"Add Coeff", [&] { Menu("&Curve", "Add Coeff"); }, form.rView, {"NHR-110 Ü"}},
      {"Remove Coeff", [&] { Menu("&Curve", "Remove Coeff"); }, form.rView, {DataFolder() + kNordfeld}},
      {"Build", [&] { Menu("&Process", "Build compressor file"); }, form.eView, {created}},
      {"Install", [&] { Menu("&Process", "Install to database"); }, form.eView, {installed}},
      {"Verify All", [&] { Menu("&Process", "Verify All..."); }, form.eView, {bare, "Northfield NHR R22"}},
      {"Build All", [&] { Menu("&Process", "Build All..."); }, form.eView, {created}},
      {"Install All", [&] { Menu("&Process", "Install All..."); }, form.eView, {installed}},
  };
  for (const Case& c : cases) {
    c.run();
    const std::string text = c.page->VisibleText();
    for (const std::string& part : c.shown) EXPECT_TRUE(Contains(text, part)) << c.action << ": " << part << "\n" << text;
    // No letter read byte by byte anywhere on the page.
    EXPECT_FALSE(Contains(text, "Ã") || Contains(text, "â€")) << c.action << "\n" << text;
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  // Add Coeff wrote the file back in its own encoding.
  EXPECT_EQ(platform::IsValidUtf8(testsupport::ReadAll(DataFolder() + kNordfeld)),
            GetParam() == platform::TextEncoding::Utf8);
}

INSTANTIATE_TEST_SUITE_P(SourceFileEncodings, MainFormCharsetTest,
                         ::testing::Values(platform::TextEncoding::Utf8, platform::TextEncoding::Windows1252),
                         [](const ::testing::TestParamInfo<platform::TextEncoding>& info) {
                           return info.param == platform::TextEncoding::Utf8 ? std::string("Utf8")
                                                                             : std::string("Windows1252");
                         });

TEST_F(MainFormTest, EditingShowsModifiedAndSaveReadsTheModelAgainFromTheFile) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickModel("NHR-110");
  ClickTab(workbench::pgEdit);
  editor::TTextEdit& edit = *form.TextEdit1;
  // Change the model's description on its line: the caret goes to the end
  // of line 18 ("Description=...") and the user types.
  const std::string before = form.Source().CompData.Description;
  edit.setFocus();
  edit.SetCaretXY({1, 17});
  QTest::keyClick(&edit, Qt::Key_End);
  QTest::keyClicks(&edit, " (edited)");
  EXPECT_EQ(form.StatusText(0), "Modified...");
  EXPECT_TRUE(form.Modified());
  EXPECT_EQ(form.Source().CompData.Description, before);

  QTest::keyClick(&edit, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(form.StatusText(0), "Ready...");
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(form.Source().CompData.Description, before + " (edited)");
  EXPECT_TRUE(Contains(testsupport::ReadAll(DataFolder() + kNHR), before + " (edited)"));
  EXPECT_TRUE(Has(form.mView->Lines(), "<tr><td class=\"key\">Description</td><td>" + before + " (edited)</td></tr>"));
}

// Modified means that the text differs from the text last loaded or saved,
// the editor's clean point: undoing back to it shows "Ready..." again and
// redoing away from it "Modified...", whether the point was set by loading
// the file, by Save, or by loading another file after both.
TEST_F(MainFormTest, UndoBackToTheTextLastLoadedOrSavedShowsReadyAgain) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickTab(workbench::pgEdit);
  editor::TTextEdit& edit = *form.TextEdit1;
  edit.setFocus();
  const auto undo = [&] { QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier); };
  const auto redo = [&] { QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
  const auto type = [&] {
    edit.SetCaretXY({1, 1});
    QTest::keyClicks(&edit, "; x");
  };
  struct Step {
    const char* what;
    std::function<void()> keys;
    bool modified;
  };
  const Step steps[] = {
      {"typed", type, true},
      {"undone back to the loaded text", undo, false},
      {"redone", redo, true},
      {"saved", [&] { Save(); }, false},
      {"typed after the save", type, true},
      {"undone back to the saved text", undo, false},
      {"undone to the text before the save", undo, true},
      {"redone back to the saved text", redo, false},
      {"another file loaded", [&] { ClickFile(kNLR); }, false},
      {"typed in it", type, true},
      {"undone back to its loaded text", undo, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.keys();
    edit.setFocus();
    EXPECT_EQ(form.StatusText(0), step.modified ? "Modified..." : "Ready...");
    EXPECT_EQ(form.Modified(), step.modified);
  }
  EXPECT_TRUE(boxes_.boxes.empty());
}

// A Windows-1252 file that gains a letter outside that code page is saved
// as UTF-8; saved again without the letter it stays UTF-8, as the file on
// disk now is, and never flips back to the code page it was loaded in.
TEST_F(MainFormTest, AFileSavedAsUtf8StaysUtf8AtTheNextSave) {
  std::string text = testsupport::ReadAll(Shipped(kNHR));
  const std::string head = "[Header]\r\n";
  ASSERT_NE(text.find(head), std::string::npos);
  text.insert(text.find(head) + head.size(), "Remark=caf\xC3\xA9\r\n");
  testsupport::WriteAll(DataFolder() + kNHR, platform::EncodeTextFile(text, platform::TextEncoding::Windows1252).bytes);
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickTab(workbench::pgEdit);
  editor::TTextEdit& edit = *form.TextEdit1;
  edit.setFocus();
  edit.SetCaretXY({1, 1});
  // Typed as a keyboard layout that has the letter delivers it.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xCE\xA9"));
  QApplication::sendEvent(&edit, &key);
  Save();
  const std::string saved = testsupport::ReadAll(DataFolder() + kNHR);
  EXPECT_TRUE(Contains(saved, "\xCE\xA9")) << "the new letter written as UTF-8";
  EXPECT_TRUE(Contains(saved, "caf\xC3\xA9"));
  QTest::keyClick(&edit, Qt::Key_Backspace);
  Save();
  EXPECT_EQ(testsupport::ReadAll(DataFolder() + kNHR), platform::EncodeTextFile(text, platform::TextEncoding::Utf8).bytes);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormTest, AddCoeffBuildInstallAndTryOpenTheCompressorDialogOnTheModel) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickModel("NHR-200");

  Menu("&Curve", "Add Coeff");
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgRegression);
  EXPECT_TRUE(Has(form.rView->Lines(), "<h3>NHR-200</h3>"));
  EXPECT_TRUE(Contains(form.EditorText(), "\r\ne="));
  EXPECT_EQ(form.NoticeLabel->text().toStdString(), "...");
  {
    core::TIniFile ini(DataFolder() + kNHR);
    EXPECT_FALSE(ini.ReadString("NHR-200", "e", "").empty());
  }

  Menu("&Process", "Build compressor file");
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgVerify);
  EXPECT_TRUE(platform::FileExists(DataFolder() + "Northfield NHR R22.cmp"));
  EXPECT_TRUE(Has(form.eView->Lines(), DataFolder() + "Northfield NHR R22.cmp compressor data file created...<br>"));
  EXPECT_TRUE(Contains(form.eView->VisibleText(), "compressor data file created...")) << form.eView->VisibleText();

  Menu("&Process", "Install to database");
  EXPECT_TRUE(platform::FileExists(SharedFolder() + "Northfield NHR R22.cmp"));
  EXPECT_TRUE(Has(form.eView->Lines(), "<h2>Northfield NHR R22.cmp installed...</h2>"));

  // Try: the dialog opens on the model with its refrigerant.
  std::string refrigerant, catalog, model;
  bool shown = false;
  WhenShown(workbench::CompForm(), [&] {
    workbench::TCompForm* dialog = workbench::CompForm();
    shown = dialog->isVisible();
    refrigerant = dialog->RefrigLabel()->text().toStdString();
    catalog = Current(dialog->FileNames());
    model = Current(dialog->CompNames());
    dialog->reject();
  });
  Menu("&Process", "Try");
  EXPECT_TRUE(shown);
  EXPECT_EQ(refrigerant, "R22");
  EXPECT_EQ(catalog, "Northfield NHR R22.cmp");
  EXPECT_EQ(model, "NHR-200");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormTest, F4AndF3WrapAcrossModelsAndFiles) {
  TMainForm& form = Start();
  ClickFile(kNLR);
  ClickModel("NLR-030");
  Key(Qt::Key_F4);   // the last model of the last file: on to the first of the first
  EXPECT_EQ(Current(form.FileListBox), kNHR);
  EXPECT_EQ(Current(form.ModelListBox), "NHR-110");
  EXPECT_EQ(form.Source().CompData.Name, "NHR-110");
  Key(Qt::Key_F4);
  EXPECT_EQ(form.Source().CompData.Name, "NHR-150");
  Key(Qt::Key_F3);
  Key(Qt::Key_F3);   // the first model of the first file: back to the last of the last
  EXPECT_EQ(Current(form.FileListBox), kNLR);
  EXPECT_EQ(Current(form.ModelListBox), "NLR-030");
  EXPECT_EQ(form.Source().CompData.Name, "NLR-030");
  EXPECT_TRUE(Has(form.mView->Lines(), "<h2>NLR-030</h2>"));
  QTest::mouseClick(form.Image2, Qt::LeftButton);
  EXPECT_EQ(form.Source().CompData.Name, "NHR-110");
  QTest::mouseClick(form.Image1, Qt::LeftButton);
  EXPECT_EQ(form.Source().CompData.Name, "NLR-030");
  // The pictures are reached by Tab and pressed by Space or Enter too.
  EXPECT_EQ(form.Image2->focusPolicy(), Qt::TabFocus);
  form.Image2->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.Image2, Qt::Key_Space);
  EXPECT_EQ(form.Source().CompData.Name, "NHR-110");
  form.Image1->setFocus(Qt::TabFocusReason);
  QTest::keyClick(form.Image1, Qt::Key_Return);
  EXPECT_EQ(form.Source().CompData.Name, "NLR-030");
}

// One step per press, wherever F4 or F3 is pressed: in a list, the editor,
// a page, a picture, a control the window made after it was built, or the
// window itself with no control focused. Shifted, they do nothing.
TEST_F(MainFormTest, F4AndF3StepOncePerPressWhereverTheyArePressed) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickModel("NHR-110");
  auto* later = new QLineEdit(form.Image3->parentWidget());
  later->show();
  const std::pair<const char*, QWidget*> places[] = {
      {"the model list", form.ModelListBox}, {"the file list", form.FileListBox},
      {"the folder list", form.DirectoryListBox}, {"the editor", form.TextEdit1},
      {"a page", form.hView}, {"a picture", form.Image2},
      {"a control made later", later}, {"the window itself", &form},
  };
  for (const auto& [name, place] : places) {
    SCOPED_TRACE(name);
    QTest::keyClick(place, Qt::Key_F4);
    EXPECT_EQ(form.Source().CompData.Name, "NHR-150");
    QTest::keyClick(place, Qt::Key_F3);
    EXPECT_EQ(form.Source().CompData.Name, "NHR-110");
    QTest::keyClick(place, Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_EQ(form.Source().CompData.Name, "NHR-110");
  }
  EXPECT_EQ(Current(form.FileListBox), kNHR);
  EXPECT_EQ(Current(form.ModelListBox), "NHR-110");
}

TEST_F(MainFormTest, AnIniFileWithoutTheMarkerEmptiesTheWindow) {
  testsupport::WriteAll(DataFolder() + "Plain.ini", "[Header]\r\nManufacturer=Nobody\r\n\r\n[X]\r\nTe=1,2,3\r\n");
  TMainForm& form = Start();
  ClickFile(kNHR);
  ASSERT_EQ(form.ModelListBox->count(), 3);
  ClickFile("Plain.ini");
  EXPECT_EQ(form.StatusText(1), "Invalid data file...");
  EXPECT_EQ(form.ModelListBox->count(), 0);
  EXPECT_TRUE(form.EditorText().empty());
  for (workbench::TPageView* view : {form.hView, form.mView, form.rView, form.eView}) EXPECT_TRUE(view->Lines().empty());
  EXPECT_EQ(form.Plots().CoolingCaption(), "");
  // Build with the empty editor: the guard, and nothing else.
  form.ActionBuild->trigger();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Nothing to save...");
  EXPECT_FALSE(platform::FileExists(DataFolder() + "Plain.cmp"));
  EXPECT_TRUE(form.eView->Lines().empty());
}

// A new range, its [Header] written and no models yet, clicked in the
// list: the model list box is empty, the Model and Regression tabs show
// their pages, F4 on the Model tab goes on to the next file, and no box
// speaks of a list index. (What the session shows of such a file is its
// tests'.)
TEST_F(MainFormTest, ASourceFileWithItsHeaderButNoModelsLoads) {
  const std::string shipped = testsupport::ReadAll(Shipped(kNHR));
  testsupport::WriteAll(DataFolder() + "New range.ini", shipped.substr(0, shipped.find("[NHR-110]")));
  TMainForm& form = Start();
  ClickFile("New range.ini");
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + "New range.ini");
  EXPECT_EQ(form.ModelListBox->count(), 0);
  for (const workbench::TPageView* view : {form.mView, form.rView}) EXPECT_FALSE(view->Lines().empty());
  ClickTab(workbench::pgModel);
  Key(Qt::Key_F4);
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNHR);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormTest, ActionsWithoutAFileSayNoFileLoaded) {
  TMainForm& form = Start();
  Menu("&Process", "Verify source file");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "No file loaded...");
  // A plain remark: no icon.
  EXPECT_EQ(boxes_.boxes[0].flags, platform::MB_OK);
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgHeader);
}

TEST_F(MainFormTest, AnErrorInAHandlerEndsItWithAMessageAndTheWindowKeepsWhatItShowed) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickModel("NHR-150");
  const std::vector<std::string> model = form.mView->Lines();
  // The file on disk gets a coefficient list that cannot be converted; the
  // editor still holds the good text.
  std::string text = testsupport::ReadAll(DataFolder() + kNHR);
  const size_t section = text.find("[NHR-200]\r\n");
  ASSERT_NE(section, std::string::npos);
  text.insert(section + 11, "e=1,2,x,4,5,6,7,8,9\r\np=1,2,3,4,5,6,7,8,9\r\n");
  testsupport::WriteAll(DataFolder() + kNHR, text);
  ClickModel("NHR-200");
  const std::vector<std::string> errors = platform::TakeReportedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(form.mView->Lines(), model);
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNHR);
}

TEST_F(MainFormTest, VerifyAllListsEveryFileAndKeepsTheSelection) {
  TMainForm& form = Start();
  ClickFile(kNLR);
  Menu("&Process", "Verify All...");
  EXPECT_EQ(form.eView->Lines(), (std::vector<std::string>{"<img src=\"tick.png\"> Northfield NHR R22<br>",
                                                            "<img src=\"tick.png\"> Northfield NLR R22<br>"}));
  EXPECT_EQ(form.eView->Base(), ProgramDir() + "Help/");
  EXPECT_TRUE(Contains(form.eView->VisibleText(), "Northfield NLR R22")) << form.eView->VisibleText();
  EXPECT_EQ(Current(form.FileListBox), kNLR);
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNLR);
}

// The program folder's path holds a blank, umlauts and CJK (the tests'
// root): the page is found there and handed to the desktop as a URL that
// names it; without the page the user is told, and nothing is opened.
TEST_F(MainFormTest, HelpOpensThePageOfTheProgramFolder) {
  Start();
  const std::string page = ProgramDir() + "Help/index.htm";
  {
    testsupport::ShellOpenCapture opened;
    QTest::keyClick(form_->ModelListBox, Qt::Key_F1);
    EXPECT_EQ(opened.Files(), std::vector<std::string>{page});
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  const std::string shipped = testsupport::ReadAll(page);
  platform::DeleteFile(page);
  {
    testsupport::ShellOpenCapture opened;
    QTest::keyClick(form_->ModelListBox, Qt::Key_F1);
    EXPECT_TRUE(opened.urls.empty());
  }
  testsupport::WriteAll(page, shipped);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Cannot open the help page " + page);
}

// F1 in the editor opens the same page: the editor's own F1 (its context
// help) gives way while nothing takes that help, and keeps the key once
// something does.
TEST_F(MainFormTest, F1InTheEditorOpensTheHelpPageToo) {
  TMainForm& form = Start();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ClickFile(kNLR);
  ClickTab(workbench::pgEdit);
  form.TextEdit1->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(form.TextEdit1->hasFocus());
  {
    testsupport::ShellOpenCapture opened;
    QTest::keyClick(form.TextEdit1, Qt::Key_F1);
    EXPECT_EQ(opened.Files(), std::vector<std::string>{ProgramDir() + "Help/index.htm"});
  }
  EXPECT_FALSE(form.TextEdit1->Modified());   // no character typed either
  std::vector<std::u16string> asked;
  form.TextEdit1->OnContextHelp = [&](editor::TCustomTextEdit*, const std::u16string& word) { asked.push_back(word); };
  {
    testsupport::ShellOpenCapture opened;
    QTest::keyClick(form.TextEdit1, Qt::Key_F1);
    EXPECT_TRUE(opened.urls.empty());
  }
  form.TextEdit1->OnContextHelp = nullptr;
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormTest, ThePlotTabTheFileAndThePositionComeBackAtTheNextStart) {
  {
    TMainForm& form = Start();
    form.move(40, 30);   // the whole window on the test screen
    // The user drags the splitter under the lists down.
    const int total = form.Splitter1->height() - form.Splitter1->handleWidth();
    form.Splitter1->setSizes({200, total - 200});
    ClickFile(kNLR);
    ClickTab(workbench::pgPlot);
    form.close();
    form_.reset();
  }
  TMainForm& form = Start();
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgPlot);
  EXPECT_EQ(Current(form.FileListBox), kNLR);
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNLR);
  EXPECT_EQ(Current(form.ModelListBox), "NLR-012");
  EXPECT_TRUE(Contains(form.EditorText(), "[NLR-012]"));
  EXPECT_EQ(form.pos(), QPoint(40, 30));
  EXPECT_EQ(form.PanelHeight(), 200);
  EXPECT_EQ(form.TopPanel->height(), 200);
  EXPECT_TRUE(platform::FileExists(ProgramDir() + "syntax.ini"));
}

// Closing writes the window's values (the folder, the file, the page, the
// panel height) in one replacement of their settings file, and every
// editor colour in one replacement of "syntax.ini": of two copies closing
// at the same moment, the next start never meets one copy's folder with the
// other's file, nor colours of both.
TEST_F(MainFormTest, ClosingWritesTheSettingsAndTheColoursEachInOneReplacement) {
  Start().close();
  form_.reset();
  TMainForm& form = Start();
  ClickFile(kNLR);
  ClickTab(workbench::pgPlot);
  const int total = form.Splitter1->height() - form.Splitter1->handleWidth();
  form.Splitter1->setSizes({200, total - 200});
  for (int i = 0; i < form.IniHighlighter1->GetAttributeCount(); ++i)
    form.IniHighlighter1->GetAttribute(i)->SetForeground(0x123456);
  testsupport::ReplacementCount settings(platform::RegistryUserFolder() + "/Dravlen/Settings", "values.ini");
  testsupport::ReplacementCount colours(ProgramDir(), "syntax.ini");
  ASSERT_TRUE(settings.Watching() && colours.Watching());
  form.close();
  form_.reset();
  EXPECT_EQ(settings.Take(), 1);
  EXPECT_EQ(colours.Take(), 1);
  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(core::ProgramSettingsKey()));
  EXPECT_EQ(reg.ReadString("LastPath"), DataFolder());
  EXPECT_EQ(reg.ReadString("LastFile"), DataFolder() + kNLR);
  EXPECT_EQ(reg.ReadInteger("LastPage"), workbench::pgPlot);
  EXPECT_EQ(reg.ReadInteger("PanelHeight"), 200);
  EXPECT_EQ(platform::GetPrivateProfileString("Comment", "Foreground", "", ProgramDir() + "syntax.ini"),
            std::to_string(0x123456));
}

// Folders and files named with umlauts, a dash outside Latin-1, CJK, "<"
// and "&", or in Windows-1252 bytes on disk: the folder list opens them, the
// lists and the status line show their letters (a path as it is, never as
// markup), and the folder and file come back at the next start. The source
// file is UTF-8 or Windows-1252; its letters reach the editor either way.
TEST_F(MainFormTest, FoldersAndFilesWithNonAsciiNamesComeBackAtTheNextStart) {
  struct Case {
    std::string parent, folder, file;   // folder: a name inside parent
    platform::TextEncoding encoding;
  };
  const Case cases[] = {
      {"K\xC3\xA4ltedaten/", "Pr\xC3\xBC" "fstand \xC3\xBC", "K\xC3\xBChlraum \xE2\x80\x93 \xC3\x98 Gro\xC3\x9F.ini",
       platform::TextEncoding::Windows1252},
      {"", "\xE5\x86\xB7\xE5\x87\x8D\xE6\xA9\x9F", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.ini", platform::TextEncoding::Utf8},
      {"", "Pr\xC3\xBC" "fstand <b>\xC3\xBC & Co", "K\xC3\xBChlraum <i>2.ini", platform::TextEncoding::Utf8},
      {"J\xC3\xBCrgen/", "K\xE4lte alt", "K\xFChl\x96raum.ini", platform::TextEncoding::Windows1252},
  };
  const std::string description = "Description=K\xC3\xA4ltetechnik f\xC3\xBCr K\xC3\xBChlr\xC3\xA4ume, 10 \xC2\xB0" "C\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ShownText(c.folder + "/" + c.file));
    const std::string parent = DataFolder() + c.parent;
    const std::string folder = parent + c.folder + "/";
    const std::string path = folder + c.file;
    ASSERT_TRUE(platform::ForceDirectories(folder));
    std::string text = testsupport::ReadAll(Shipped(kNLR));
    const std::string head = "[Header]\r\n";
    ASSERT_NE(text.find(head), std::string::npos);
    text.insert(text.find(head) + head.size(), description);
    testsupport::WriteAll(path, platform::EncodeTextFile(text, c.encoding).bytes);
    {
      platform::TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(core::ProgramSettingsKey(), true));
      reg.WriteString("LastPath", parent);
      reg.WriteString("LastFile", "");
    }
    {
      TMainForm& form = Start();
      // The user opens the folder from the folder list.
      workbench::TDirectoryListBox* folders = form.DirectoryListBox;
      const auto entries = Items(folders);
      const auto entry = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) {
        return platform::Trim(e) == platform::ShownText(c.folder);
      });
      ASSERT_NE(entry, entries.end());
      folders->setCurrentRow(static_cast<int>(entry - entries.begin()));
      QTest::keyClick(folders, Qt::Key_Return);
      ASSERT_EQ(folders->Directory(), folder);
      ClickFile(platform::ShownText(c.file));
      EXPECT_EQ(form.Source().CurrentFile(), path);
      EXPECT_EQ(form.StatusText(1), platform::ShownText(path));
      const QLabel* panel = form.findChild<QLabel*>("StatusPanel1");
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->textFormat(), Qt::PlainText);
      form.close();
      form_.reset();
    }
    TMainForm& form = Start();
    EXPECT_EQ(form.DirectoryListBox->Directory(), folder);
    EXPECT_EQ(Current(form.FileListBox), platform::ShownText(c.file));
    EXPECT_EQ(form.Source().CurrentFile(), path);
    EXPECT_EQ(form.StatusText(1), platform::ShownText(path));
    EXPECT_TRUE(Contains(form.EditorText(), description.substr(0, description.size() - 2)));
    form.close();
    form_.reset();
    // Qt's removal of the test home takes names for UTF-8 and would leave
    // one in another code page behind.
    std::error_code ignore;
    std::filesystem::remove_all(folder, ignore);
  }
}

TEST_F(MainFormTest, ClickingTheSelectedFileAgainAsksAndReloadsItWhenTheEditsAreDropped) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  form.TextEdit1->setFocus();
  form.TextEdit1->SetCaretXY({1, 1});
  QTest::keyClicks(form.TextEdit1, "; note");
  ASSERT_EQ(form.StatusText(0), "Modified...");
  boxes_.answers = {platform::IDNO};
  ClickFile(kNHR);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, "Save changes to \"" + kNHR + "\"?");
  EXPECT_EQ(form.StatusText(0), "Ready...");
  EXPECT_EQ(form.EditorText().rfind("[Header]", 0), 0u);
  EXPECT_EQ(testsupport::ReadAll(DataFolder() + kNHR), testsupport::ReadAll(Shipped(kNHR)));
}

TEST_F(MainFormTest, SaveAsWritesTheTextUnderTheNewNameAndListsIt) {
  TMainForm& form = Start();
  ClickFile(kNLR);
  std::string startFolder, startFile;
  form.ChooseSaveFile = [&](const std::string& folder, const std::string& file) {
    startFolder = folder;
    startFile = file;
    return DataFolder() + "Copy.ini";
  };
  Menu("&File", "Save &As");
  EXPECT_EQ(startFolder, DataFolder());
  EXPECT_EQ(startFile, DataFolder() + kNLR);
  EXPECT_EQ(testsupport::ReadAll(DataFolder() + "Copy.ini"), testsupport::ReadAll(DataFolder() + kNLR));
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + "Copy.ini");
  EXPECT_EQ(Items(form.FileListBox), (std::vector<std::string>{"Copy.ini", kNHR, kNLR}));
  EXPECT_EQ(Current(form.FileListBox), "Copy.ini");
  EXPECT_EQ(form.StatusText(1), DataFolder() + "Copy.ini");
  // Save goes on writing into the new file.
  form.TextEdit1->setFocus();
  form.TextEdit1->SetCaretXY({1, 1});
  QTest::keyClicks(form.TextEdit1, "; copy");
  QTest::keyClick(form.TextEdit1, Qt::Key_Return);
  QTest::keyClick(form.TextEdit1, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(testsupport::ReadAll(DataFolder() + "Copy.ini").rfind("; copy", 0), 0u);
  EXPECT_EQ(testsupport::ReadAll(DataFolder() + kNLR), testsupport::ReadAll(Shipped(kNLR)));
}

TEST_F(MainFormTest, DeletingASourceFileFromThePopUpKeepsItAsABackup) {
  TMainForm& form = Start();
  ClickFile(kNLR);
  form.Deletecompressor1->trigger();
  EXPECT_FALSE(platform::FileExists(DataFolder() + kNLR));
  EXPECT_TRUE(platform::FileExists(DataFolder() + "Northfield NLR R22.in~"));
  EXPECT_EQ(Items(form.FileListBox), std::vector<std::string>{kNHR});
}

TEST_F(MainFormTest, TheDialogActionsOpenTheirDialogsOnWhatTheWindowHolds) {
  TMainForm& form = Start();
  ClickFile(kNHR);

  // Manage database: the installed catalogs.
  bool installedShown = false;
  WhenShown(workbench::InstalledForm(), [&] {
    installedShown = true;
    workbench::InstalledForm()->reject();
  });
  Menu("&File", "Manage database...");
  EXPECT_TRUE(installedShown);

  // Editor Color Settings: the colours of the window's own editor.
  editor::TEdCustomHighlighter* edited = nullptr;
  WhenShown(workbench::ColorEdForm(), [&] {
    edited = workbench::ColorEdForm()->Highlighter();
    workbench::ColorEdForm()->reject();
  });
  Menu("&File", "Editor Color Settings");
  EXPECT_EQ(edited, static_cast<editor::TEdCustomHighlighter*>(form.IniHighlighter1));

  // Send for checking: the current file attached.
  std::vector<std::string> attachments;
  std::string subject;
  WhenShown(form.EmailForm, [&] {
    attachments = form.EmailForm->Attachments().Items();
    subject = form.EmailForm->Subject();
    form.EmailForm->reject();
  });
  Menu("&Help", "Send for checking");
  EXPECT_EQ(attachments, std::vector<std::string>{DataFolder() + kNHR});
  EXPECT_EQ(subject, "Compressor data file");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormTest, DeletingAFileRightAfterSaveAsLoadsNoOtherFile) {
  TMainForm& form = Start();
  ClickFile(kNLR);
  ClickModel("NLR-030");
  form.ChooseSaveFile = [&](const std::string&, const std::string&) { return DataFolder() + "Copy.ini"; };
  Menu("&File", "Save &As");
  ASSERT_EQ(Current(form.FileListBox), "Copy.ini");
  const std::string text = form.EditorText();
  const std::vector<std::string> header = form.hView->Lines();
  const std::vector<std::string> model = form.mView->Lines();

  // The right button only opens the pop-up: the entry under it is not loaded.
  DeleteFromPopUp(Row(form.FileListBox, "Copy.ini"));
  EXPECT_FALSE(platform::FileExists(DataFolder() + "Copy.ini"));
  EXPECT_TRUE(platform::FileExists(DataFolder() + "Copy.in~"));
  EXPECT_EQ(Items(form.FileListBox), (std::vector<std::string>{kNHR, kNLR}));
  EXPECT_EQ(Current(form.FileListBox), "");
  // No file of the list was loaded in its place: the window keeps what it showed.
  EXPECT_TRUE(form.EditorText() == text);
  EXPECT_TRUE(form.hView->Lines() == header);
  EXPECT_TRUE(form.mView->Lines() == model);
  EXPECT_EQ(form.Source().CompData.Name, "NLR-030");
  EXPECT_NE(form.Source().CurrentFile(), DataFolder() + kNHR);
  EXPECT_NE(form.StatusText(1), DataFolder() + kNHR);
  EXPECT_FALSE(Has(Items(form.ModelListBox), "NHR-110"));
  EXPECT_TRUE(boxes_.boxes.empty());

  // Nor does a right click on another entry load it.
  ClickFile(kNLR);
  const QPoint at = form.FileListBox->visualItemRect(form.FileListBox->item(Row(form.FileListBox, kNHR))).center();
  QTest::mouseClick(form.FileListBox->viewport(), Qt::RightButton, {}, at);
  EXPECT_EQ(Current(form.FileListBox), kNLR);
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNLR);
}

TEST_F(MainFormTest, DeletingTheCurrentFileLeavesNoFileLoadedAndLosesNothing) {
  TMainForm& form = Start();
  ClickFile(kNLR);
  TypeAtTop("; mine");
  ASSERT_TRUE(form.Modified());
  DeleteFromPopUp(Row(form.FileListBox, kNLR));
  const std::string backup = DataFolder() + "Northfield NLR R22.in~";
  EXPECT_FALSE(platform::FileExists(DataFolder() + kNLR));
  EXPECT_EQ(testsupport::ReadAll(backup), testsupport::ReadAll(Shipped(kNLR)));
  EXPECT_EQ(form.Source().CurrentFile(), "");
  EXPECT_EQ(form.StatusText(1), "");
  // The unsaved text stays in the editor.
  EXPECT_EQ(form.EditorText().rfind("; mine", 0), 0u);
  EXPECT_TRUE(form.Modified());

  // Save offers Save As (cancelled here) and the other file actions find
  // no file: nothing is written back under the deleted name.
  int offered = 0;
  form.ChooseSaveFile = [&](const std::string& folder, const std::string& file) {
    ++offered;
    EXPECT_EQ(folder, DataFolder());
    EXPECT_EQ(file, "");
    return std::string();
  };
  Save();
  EXPECT_EQ(offered, 1);
  Menu("&Process", "Build compressor file");
  Menu("&Process", "Verify source file");
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, "No file loaded...");
  EXPECT_EQ(boxes_.boxes[1].text, "No file loaded...");
  EXPECT_FALSE(platform::FileExists(DataFolder() + kNLR));
  EXPECT_FALSE(platform::FileExists(DataFolder() + "Northfield NLR R22.cmp"));
  EXPECT_EQ(testsupport::ReadAll(backup), testsupport::ReadAll(Shipped(kNLR)));
  EXPECT_EQ(testsupport::ReadAll(DataFolder() + kNHR), testsupport::ReadAll(Shipped(kNHR)));

  // Closing asks about the text, which belongs to no file now, and offers
  // Save As: a Save As the user cancels keeps the window; No closes it. The
  // next start has no file to come back to.
  int chosen = 0;
  form.ChooseSaveFile = [&](const std::string&, const std::string&) {
    ++chosen;
    return std::string();
  };
  boxes_.answers = {platform::IDYES};
  EXPECT_FALSE(form.close());
  EXPECT_EQ(chosen, 1);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.EditorText().rfind("; mine", 0), 0u);
  boxes_.answers = {platform::IDNO};
  EXPECT_TRUE(form.close());
  ASSERT_EQ(boxes_.boxes.size(), 4u);
  for (size_t i : {2u, 3u}) {
    EXPECT_EQ(boxes_.boxes[i].buttons, kNoFileButtons);
  }
  EXPECT_FALSE(platform::FileExists(DataFolder() + kNLR));
  form_.reset();
  TMainForm& again = Start();
  EXPECT_EQ(again.Source().CurrentFile(), "");
  EXPECT_EQ(again.FileListBox->currentRow(), -1);
}

TEST_F(MainFormTest, TryOpensTheShownModelAfterActionsThatReadEveryModel) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickModel("NHR-150");
  Menu("&Curve", "Add Coeff");
  EXPECT_EQ(form.Source().CompData.Name, "NHR-150");
  Menu("&Process", "Build compressor file");
  EXPECT_EQ(form.Source().CompData.Name, "NHR-150");
  Menu("&Process", "Install to database");
  EXPECT_EQ(TryOpensOn(), std::make_pair(std::string("Northfield NHR R22.cmp"), std::string("NHR-150")));

  // Build All ends on the last file, which shows its first model.
  Menu("&Process", "Build All...");
  Menu("&Process", "Install All...");
  EXPECT_EQ(Current(form.FileListBox), kNLR);
  EXPECT_EQ(Current(form.ModelListBox), "NLR-012");
  EXPECT_EQ(form.Source().CompData.Name, "NLR-012");
  EXPECT_EQ(TryOpensOn(), std::make_pair(std::string("Northfield NLR R22.cmp"), std::string("NLR-012")));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormTest, TryFindsTheModelInACatalogAnotherCopyInstalled) {
  Start();
  ClickFile(kNHR);
  ClickModel("NHR-150");
  Menu("&Process", "Build compressor file");
  // Another copy of the program installs the catalog: this one's list of
  // installed catalogs has not seen it.
  ASSERT_TRUE(platform::ForceDirectories(SharedFolder()));
  testsupport::WriteAll(SharedFolder() + "Northfield NHR R22.cmp",
                        testsupport::ReadAll(DataFolder() + "Northfield NHR R22.cmp"));
  EXPECT_EQ(TryOpensOn(), std::make_pair(std::string("Northfield NHR R22.cmp"), std::string("NHR-150")));
  EXPECT_TRUE(boxes_.boxes.empty());
}

const std::string kBadCoefficients = "e=1,2,x,4,5,6,7,8,9\r\np=1,2,3,4,5,6,7,8,9\r\n";

TEST_F(MainFormTest, AModelThatCannotBeReadPutsTheListBackOnTheModelThePagesShow) {
  InsertIntoSection(kNHR, "NHR-150", kBadCoefficients);
  TMainForm& form = Start();
  ClickFile(kNHR);
  Key(Qt::Key_F4);
  EXPECT_EQ(platform::TakeReportedErrors().size(), 1u);
  EXPECT_EQ(Current(form.ModelListBox), "NHR-110");
  EXPECT_EQ(form.Source().CompData.Name, "NHR-110");
  EXPECT_TRUE(Has(form.mView->Lines(), "<h2>NHR-110</h2>"));
  // Save reads the shown model again, which reads well.
  Save();
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  // A click on the model does the same.
  ClickModel("NHR-150");
  EXPECT_EQ(platform::TakeReportedErrors().size(), 1u);
  EXPECT_EQ(Current(form.ModelListBox), "NHR-110");
  ClickModel("NHR-200");
  EXPECT_EQ(form.Source().CompData.Name, "NHR-200");
  EXPECT_TRUE(Has(form.mView->Lines(), "<h2>NHR-200</h2>"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormTest, AFileWhoseFirstModelCannotBeReadShowsNoModel) {
  InsertIntoSection(kNHR, "NHR-110", kBadCoefficients);
  TMainForm& form = Start();
  ClickFile(kNLR);
  ClickModel("NLR-030");
  Key(Qt::Key_F4);   // on to the first model of the next file
  EXPECT_EQ(platform::TakeReportedErrors().size(), 1u);
  EXPECT_EQ(Current(form.FileListBox), kNHR);
  EXPECT_EQ(form.StatusText(1), DataFolder() + kNHR);
  EXPECT_TRUE(Has(form.hView->Lines(), "<tr><td class=\"key\">Manuf</td><td>Northfield Compressors</td></tr>"));
  // Neither the list nor the pages hold a model of the file left behind.
  EXPECT_EQ(form.ModelListBox->currentRow(), -1);
  EXPECT_EQ(form.Source().CompData.Name, "");
  EXPECT_TRUE(form.mView->Lines().empty());
  EXPECT_TRUE(form.rView->Lines().empty());
  Save();
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  ClickModel("NHR-150");
  EXPECT_EQ(form.Source().CompData.Name, "NHR-150");
  EXPECT_TRUE(Has(form.mView->Lines(), "<h2>NHR-150</h2>"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Build, Add Coeff and Build All read every model of a file; the model the
// window shows stays in the model object, the model list, its page and its
// plots, also when a model of the file cannot be read midway (the last one
// of each file here).
TEST_F(MainFormTest, BuildAddCoeffAndBuildAllLeaveTheShownModelAlsoWhenAModelCannotBeRead) {
  InsertIntoSection(kNHR, "NHR-200", kBadCoefficients);
  InsertIntoSection(kNLR, "NLR-030", kBadCoefficients);
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickModel("NHR-150");
  const core::TCompData shown = form.Source().CompData;
  const std::vector<std::string> model = form.mView->Lines();
  auto expectShown = [&] {
    EXPECT_TRUE(form.Source().CompData == shown) << form.Source().CompData.Name;
    EXPECT_EQ(Current(form.ModelListBox), "NHR-150");
    EXPECT_TRUE(form.mView->Lines() == model);
    EXPECT_EQ(form.Plots().CoolingCaption(), "Cooling (table data)");
    EXPECT_EQ(form.Plots().PowerCaption(), "Power (table data)");
  };
  auto shoot = [&](const char* name) {
    if (const char* folder = std::getenv("DRAVLEN_TEST_SHOTS"); folder != nullptr && *folder != '\0')
      form.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  };

  // Build logs the model that cannot be read and keeps no catalog.
  Menu("&Process", "Build compressor file");
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgVerify);
  EXPECT_TRUE(Contains(form.eView->VisibleText(), "compressor data file not written...")) << form.eView->VisibleText();
  EXPECT_FALSE(platform::FileExists(DataFolder() + "Northfield NHR R22.cmp"));
  expectShown();
  shoot("shown-model-after-build");

  // Add Coeff ends with the error, the keys of the models before it written
  // and the editor reloaded.
  Menu("&Curve", "Add Coeff");
  EXPECT_EQ(platform::TakeReportedErrors().size(), 1u);
  const std::string text = form.EditorText();
  const size_t section = text.find("[NHR-150]");
  EXPECT_LT(text.find("\ne=", section), text.find("[NHR-200]"));
  EXPECT_FALSE(form.Modified());
  expectShown();
  shoot("shown-model-after-add-coeff");
  ClickTab(workbench::pgModel);
  shoot("shown-model-after-add-coeff-model-tab");

  // Build All loads each file in turn and ends showing the first model of
  // the last one, as its click read it.
  Menu("&Process", "Build All...");
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  EXPECT_EQ(Current(form.FileListBox), kNLR);
  EXPECT_EQ(Current(form.ModelListBox), "NLR-012");
  EXPECT_EQ(form.Source().CompData.Name, "NLR-012");
  EXPECT_TRUE(Has(form.mView->Lines(), "<h2>NLR-012</h2>"));
  EXPECT_TRUE(Contains(form.eView->VisibleText(), "compressor data file not written...")) << form.eView->VisibleText();
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MainFormTest, EachLineOfTheBuildLogIsALineOfTheVerifyPage) {
  std::string text = testsupport::ReadAll(DataFolder() + kNHR);
  text += "\r\n[NHR-X]\r\nTe=-10,0,10\r\n\r\n[NHR-Y]\r\nTe=-10,0,10\r\nTc=40,50\r\n";
  testsupport::WriteAll(DataFolder() + kNHR, text);
  TMainForm& form = Start();
  ClickFile(kNHR);
  Menu("&Process", "Build compressor file");
  std::vector<std::string> shown;
  std::string line;
  for (char c : form.eView->VisibleText() + "\n") {
    if (c == '\r') continue;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!platform::Trim(line).empty()) shown.push_back(platform::Trim(line));
    line.clear();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "Error in Tc data for compressor NHR-X",
                       "Error in Valid data for compressor NHR-Y",
                       DataFolder() + "Northfield NHR R22.cmp compressor data file created...",
                   }))
      << form.eView->VisibleText();
}

TEST_F(MainFormTest, DecliningTheCatalogSearchOfTryClosesOnlyTheDialog) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  TypeAtTop("; mine");
  ASSERT_EQ(core::CatalogList().Count(), 0);
  auto texts = [this] {
    std::vector<std::string> all;
    for (const platform::MessageBoxCall& box : boxes_.boxes) all.push_back(box.text);
    boxes_.boxes.clear();
    return all;
  };

  boxes_.answers = {platform::IDOK, platform::IDNO};
  Menu("&Process", "Try");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Compressor (NHR-110) not found",
                                               "Compressor data files not found.  Find now?"}));
  EXPECT_FALSE(workbench::CompForm()->isVisible());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.EditorText().rfind("; mine", 0), 0u);
  EXPECT_TRUE(form.Modified());

  // A chosen folder without catalogs: the message, and again only the
  // dialog closes.
  const std::string none = testsupport::MakeTempDir("nocatalogs");
  const platform::FolderChooser before = platform::SetFolderChooser([&](QWidget*, const std::string&) { return none; });
  boxes_.answers = {platform::IDOK, platform::IDYES};
  Menu("&Process", "Try");
  platform::SetFolderChooser(before);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Compressor (NHR-110) not found",
                                               "Compressor data files not found.  Find now?",
                                               "No compressor data files found!"}));
  EXPECT_FALSE(workbench::CompForm()->isVisible());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.EditorText().rfind("; mine", 0), 0u);

  // The window's settings are still kept at its close (the typed text
  // dropped when asked).
  ClickTab(workbench::pgPlot);
  boxes_.answers = {platform::IDNO};
  EXPECT_TRUE(form.close());
  EXPECT_EQ(texts(), std::vector<std::string>{"Save changes to \"" + kNHR + "\"?"});
  platform::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(core::ProgramSettingsKey()));
  EXPECT_EQ(reg.ReadString("LastFile"), DataFolder() + kNHR);
  EXPECT_EQ(reg.ReadInteger("LastPage"), workbench::pgPlot);
}

TEST_F(MainFormTest, TheFolderListShowsTheCurrentFolderOfADeepPath) {
  std::string deep = DataFolder();
  for (int level = 1; level <= 24; ++level) deep += "level" + std::to_string(level) + "/";
  platform::ForceDirectories(deep);
  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(core::ProgramSettingsKey(), true));
    reg.WriteString("LastPath", deep);
  }
  TMainForm& form = Start();
  workbench::TDirectoryListBox* folders = form.DirectoryListBox;
  ASSERT_EQ(folders->Directory(), deep);
  QListWidgetItem* current = folders->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(folders->EntryFolder(folders->currentRow()), deep);
  // The entry ends with the folder's name; the name lies inside the view.
  auto nameInView = [folders](const std::string& name) {
    const QRect entry = folders->visualItemRect(folders->currentItem());
    const int right = entry.x() + entry.width();
    const int left = right - folders->fontMetrics().horizontalAdvance(QString::fromStdString(name));
    return entry.top() >= 0 && entry.bottom() < folders->viewport()->height() && left >= 0 &&
           right <= folders->viewport()->width();
  };
  EXPECT_TRUE(nameInView("level24"));

  // Going one folder up by the keys keeps the new current folder in view.
  QTest::keyClick(folders, Qt::Key_Up);
  QTest::keyClick(folders, Qt::Key_Return);
  ASSERT_EQ(folders->Directory(), platform::ExtractFilePath(deep.substr(0, deep.size() - 1)));
  EXPECT_TRUE(nameInView("level23"));
}

// ---------------------------------------------------------------------------
// Unsaved text in the Edit tab: every way that replaces or empties it asks
// first, and the answer is kept to.

enum class TAnswer { Unmodified, Yes, No, Cancel, YesSaveFails };

class MainFormUnsavedTest;

struct TReplacingAction {
  const char* name;
  // What the user does (the window is on kNHR, first model, text typed in the
  // Edit tab, which has the focus).
  std::function<void(MainFormUnsavedTest&, TMainForm&)> run;
  // Whether it happened.
  std::function<bool(TMainForm&)> done;
  // Where the user stands before typing, when not on the first model.
  std::function<void(MainFormUnsavedTest&)> prepare = nullptr;
};

const std::string kOtherFolder = "Other folder ü";
const std::string kTyped = "; typed by the user";
// Coefficients on disk for the first model, so that Add Coeff has something
// to replace and Remove Coeff something to remove.
const std::string kDiskCoefficients = "1, 2, 3, 4, 5, 6, 7, 8, 9";

std::string DiskCoefficient() {
  core::TIniFile ini(DataFolder() + kNHR);
  return ini.ReadString("NHR-110", "e", "");
}

bool HoldsFile(TMainForm& form, const std::string& name) {
  return form.Source().CurrentFile() == DataFolder() + name &&
         form.EditorText() == testsupport::ReadAll(DataFolder() + name);
}

void PrintTo(const TReplacingAction& action, std::ostream* out) { *out << action.name; }

class MainFormUnsavedTest : public MainFormTest,
                            public ::testing::WithParamInterface<std::tuple<TReplacingAction, TAnswer>> {
 public:
  using MainFormTest::ClickFile;
  using MainFormTest::ClickModel;
  using MainFormTest::Menu;

 protected:
  void TearDown() override {
    std::filesystem::remove_all(std::filesystem::u8path(DataFolder() + kOtherFolder));
    MainFormTest::TearDown();
  }
};

const TReplacingAction kReplacingActions[] = {
    {"AnotherFileInTheList", [](MainFormUnsavedTest& t, TMainForm&) { t.ClickFile(kNLR); },
     [](TMainForm& form) { return HoldsFile(form, kNLR); }},
    {"TheNextFileByTheKeysInTheList",
     [](MainFormUnsavedTest&, TMainForm& form) {
       form.FileListBox->setFocus();
       QTest::keyClick(form.FileListBox, Qt::Key_Down);
     },
     [](TMainForm& form) { return HoldsFile(form, kNLR); }},
    {"F3AcrossFiles", [](MainFormUnsavedTest&, TMainForm& form) { QTest::keyClick(form.TextEdit1, Qt::Key_F3); },
     [](TMainForm& form) { return HoldsFile(form, kNLR) && Current(form.ModelListBox) == "NLR-030"; }},
    {"F4AcrossFiles", [](MainFormUnsavedTest&, TMainForm& form) { QTest::keyClick(form.TextEdit1, Qt::Key_F4); },
     [](TMainForm& form) { return HoldsFile(form, kNLR) && Current(form.ModelListBox) == "NLR-012"; },
     // From the file's last model F4 goes on to the next file.
     [](MainFormUnsavedTest& t) { t.ClickModel("NHR-200"); }},
    {"AnotherFolder",
     [](MainFormUnsavedTest&, TMainForm& form) {
       workbench::TDirectoryListBox* folders = form.DirectoryListBox;
       for (int row = 0; row < folders->count(); ++row)
         if (folders->EntryFolder(row) == DataFolder() + kOtherFolder + "/") folders->setCurrentRow(row);
       folders->setFocus();
       QTest::keyClick(folders, Qt::Key_Return);
     },
     [](TMainForm& form) {
       return form.DirectoryListBox->Directory() == DataFolder() + kOtherFolder + "/" && form.EditorText().empty() &&
              form.FileListBox->count() == 0;
     }},
    {"AddCoeff", [](MainFormUnsavedTest& t, TMainForm&) { t.Menu("&Curve", "Add Coeff"); },
     [](TMainForm& form) {
       return !DiskCoefficient().empty() && DiskCoefficient() != kDiskCoefficients && HoldsFile(form, kNHR);
     }},
    {"RemoveCoeff", [](MainFormUnsavedTest& t, TMainForm&) { t.Menu("&Curve", "Remove Coeff"); },
     [](TMainForm& form) { return DiskCoefficient().empty() && HoldsFile(form, kNHR); }},
    {"BuildAll", [](MainFormUnsavedTest& t, TMainForm&) { t.Menu("&Process", "Build All..."); },
     [](TMainForm& form) {
       return platform::FileExists(DataFolder() + "Northfield NHR R22.cmp") &&
              platform::FileExists(DataFolder() + "Northfield NLR R22.cmp") && HoldsFile(form, kNLR);
     }},
    {"InstallAll", [](MainFormUnsavedTest& t, TMainForm&) { t.Menu("&Process", "Install All..."); },
     [](TMainForm& form) { return HoldsFile(form, kNLR); }},
    {"CloseTheWindow", [](MainFormUnsavedTest& t, TMainForm&) { t.Menu("&File", "E&xit"); },
     [](TMainForm& form) { return !form.isVisible(); }},
};

TEST_P(MainFormUnsavedTest, TheQuestionComesBeforeTheTextIsReplacedAndItsAnswerIsKept) {
  const auto& [action, answer] = GetParam();
  platform::ForceDirectories(DataFolder() + kOtherFolder);
  InsertIntoSection(kNHR, "NHR-110", "e=" + kDiskCoefficients + "\r\np=" + kDiskCoefficients + "\r\n");
  TMainForm& form = Start();
  ClickFile(kNHR);
  if (action.prepare) action.prepare(*this);
  const std::string model = Current(form.ModelListBox);
  ClickTab(workbench::pgEdit);
  const std::string onDisk = testsupport::ReadAll(DataFolder() + kNHR);
  if (answer != TAnswer::Unmodified) TypeAtTop(kTyped);
  const std::string typed = form.EditorText();
  ASSERT_EQ(typed.rfind(kTyped + "\r\n[Header]", 0) == 0, answer != TAnswer::Unmodified);
  ASSERT_EQ(form.Modified(), answer != TAnswer::Unmodified);

  boxes_.answers = {answer == TAnswer::No       ? platform::IDNO
                    : answer == TAnswer::Cancel ? platform::IDCANCEL
                                                : platform::IDYES};
  std::vector<std::string> errors;
  if (answer == TAnswer::YesSaveFails) {
    // The file and its folder read-only, by their own bits, with permission
    // checks binding also for root.
    const testsupport::ModeFor file{DataFolder() + kNHR, 0644}, folder{DataFolder(), 0755};
    ASSERT_EQ(chmod(file.path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
    testsupport::PermissionsBind bind;
    if (!bind.Binding()) GTEST_SKIP() << "running as root, and the file permission overrides cannot be dropped";
    action.run(*this, form);
    errors = platform::TakeReportedErrors();
  } else {
    action.run(*this, form);
  }

  if (answer == TAnswer::Unmodified) {
    EXPECT_TRUE(boxes_.boxes.empty());
  } else {
    // A save that fails is told by the window, as an error, after the question.
    ASSERT_EQ(boxes_.boxes.size(), answer == TAnswer::YesSaveFails ? 2u : 1u);
    if (answer == TAnswer::YesSaveFails) {
      EXPECT_EQ(boxes_.boxes[1].flags, platform::MB_OK | platform::MB_ICONERROR);
      EXPECT_TRUE(Contains(boxes_.boxes[1].text, DataFolder() + kNHR)) << boxes_.boxes[1].text;
    }
    EXPECT_EQ(boxes_.boxes[0].text, "Save changes to \"" + kNHR + "\"?");
    EXPECT_EQ(boxes_.boxes[0].caption, platform::ApplicationTitle());
    EXPECT_EQ(boxes_.boxes[0].flags, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON3);
  }
  const std::string now = testsupport::ReadAll(DataFolder() + kNHR);
  switch (answer) {
    case TAnswer::Unmodified:
      EXPECT_TRUE(action.done(form));
      break;
    case TAnswer::Yes:
      // Saved first: the action worked on the typed text.
      EXPECT_TRUE(action.done(form));
      EXPECT_EQ(now.rfind(kTyped + "\r\n[Header]", 0), 0u) << now.substr(0, 80);
      EXPECT_TRUE(std::string(action.name) != "CloseTheWindow" || now == typed);
      break;
    case TAnswer::No:
      EXPECT_TRUE(action.done(form));
      EXPECT_FALSE(Contains(now, kTyped));
      EXPECT_TRUE(Contains(std::string(action.name), "Coeff") || now == onDisk);
      break;
    case TAnswer::Cancel:
    case TAnswer::YesSaveFails:
      EXPECT_FALSE(action.done(form));
      EXPECT_EQ(now, onDisk);
      EXPECT_EQ(DiskCoefficient(), kDiskCoefficients);
      EXPECT_EQ(form.EditorText(), typed);
      EXPECT_TRUE(form.Modified());
      EXPECT_EQ(form.StatusText(0), "Modified...");
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNHR);
      EXPECT_EQ(form.DirectoryListBox->Directory(), DataFolder());
      EXPECT_EQ(Current(form.FileListBox), kNHR);
      platform::RunPosted();
      EXPECT_EQ(Items(form.FileListBox), (std::vector<std::string>{kNHR, kNLR}));
      ASSERT_EQ(form.FileListBox->selectedItems().size(), 1);
      EXPECT_EQ(form.FileListBox->selectedItems()[0]->text().toStdString(), kNHR);
      EXPECT_EQ(Current(form.ModelListBox), model);
      EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgEdit);
      EXPECT_FALSE(platform::FileExists(DataFolder() + "Northfield NHR R22.cmp"));
      break;
  }
  // The save's failure is shown as Save shows it, once, and never through
  // the global error hook.
  EXPECT_TRUE(errors.empty());
  // A window that goes on holds no changes it could ask about again.
  if ((answer == TAnswer::Yes || answer == TAnswer::No) && form.isVisible()) {
    EXPECT_FALSE(form.Modified());
    EXPECT_EQ(form.StatusText(0), "Ready...");
  }
}

std::string ActionAndAnswerName(const ::testing::TestParamInfo<std::tuple<TReplacingAction, TAnswer>>& info) {
  static const char* const kAnswers[] = {"Unmodified", "Yes", "No", "Cancel", "YesSaveFails"};
  return std::string(std::get<0>(info.param).name) + "_" + kAnswers[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(ActionsAndAnswers, MainFormUnsavedTest,
                         ::testing::Combine(::testing::ValuesIn(kReplacingActions),
                                            ::testing::Values(TAnswer::Unmodified, TAnswer::Yes, TAnswer::No,
                                                              TAnswer::Cancel, TAnswer::YesSaveFails)),
                         ActionAndAnswerName);

TEST_F(MainFormTest, TheQuestionNamesTheFileAsWrittenAndOffersYesNoAndCancel) {
  testsupport::WriteAll(DataFolder() + kNordfeld, NordfeldSource());
  TMainForm& form = Start();
  ClickFile(kNordfeld);
  ClickTab(workbench::pgEdit);
  TypeAtTop("; typed");
  boxes_.answers = {platform::IDCANCEL};
  ClickFile(kNHR);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  platform::RunPosted();
  EXPECT_EQ(Current(form.FileListBox), kNordfeld);
  ASSERT_EQ(form.FileListBox->selectedItems().size(), 1);
  EXPECT_EQ(form.FileListBox->selectedItems()[0]->text().toStdString(), kNordfeld);

  // The box the program shows for that call.
  QMessageBox box(&form);
  platform::PrepareMessageBox(box, boxes_.boxes[0]);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_EQ(box.text().toStdString(), "Save changes to \"" + kNordfeld + "\"?");
  EXPECT_EQ(box.windowTitle().toStdString(), platform::ApplicationTitle());
  EXPECT_EQ(box.icon(), QMessageBox::Question);
  EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.escapeButton(), box.button(QMessageBox::Cancel));
  if (const char* folder = std::getenv("DRAVLEN_TEST_SHOTS"); folder != nullptr && *folder != '\0') {
    box.grab().save(QString::fromStdString(std::string(folder) + "/unsaved-question.png"));
    form.grab().save(QString::fromStdString(std::string(folder) + "/unsaved-window.png"));
  }
  box.close();
}

// Every text of the main window reads on a light and on a dark palette,
// the notice beside the navigation buttons included, while it tells
// "Busy calculating...": a colour the window chooses follows the palette.
TEST_F(MainFormTest, EveryTextReadsOnALightAndADarkPalette) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  form.NoticeLabel->setText("Busy calculating...");
  for (const char* scheme : {"light", "dark"}) {
    const QPalette palette = std::string(scheme) == "dark" ? platform::DarkPalette() : QApplication::palette();
    contrastfixture::PaletteScope scope(palette);
    for (int tab = 0; tab < form.PageControl->count(); ++tab) {
      ClickTab(tab);
      QApplication::processEvents();
      EXPECT_GT(contrastfixture::ExpectReadableTexts(form, std::string("main window, ") + scheme), 10);
    }
  }
}

// ---------------------------------------------------------------------------
// The files change underneath the window: another copy of the program (a
// process of its own here), another editor, a sync tool, a drive taken away.

// Another copy of the program runs Add Coeff (or Remove Coeff) on the file.
void AnotherCopyFits(const std::string& path, bool remove = false) {
  const testsupport::ChildEnd end = testsupport::RunBounded([&] {
    fitfixture::Workbench copy;
    copy.OpenFolder(platform::ExtractFilePath(path));
    copy.Open(path);
    remove ? copy.fit.RemoveCoefficients() : copy.fit.CurveFit();
    return 0;
  });
  ASSERT_TRUE(end.Normal()) << end.Describe();
}

// Another copy saves bytes under the path (Save, Save As of its own).
void AnotherCopySaves(const std::string& path, const std::string& bytes) {
  const testsupport::ChildEnd end = testsupport::RunBounded([&] {
    platform::WriteFileBytes(path, bytes);
    return 0;
  });
  ASSERT_TRUE(end.Normal()) << end.Describe();
}

class MainFormDiskTest : public MainFormTest {
 public:
  using MainFormTest::boxes_;
  using MainFormTest::ClickFile;
  using MainFormTest::DeleteFromPopUp;
  using MainFormTest::Menu;
  using MainFormTest::Row;
  using MainFormTest::Save;
  using MainFormTest::TypeAtTop;

 protected:
  // The user works in another program and comes back to the window.
  void ComeBack() {
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  // The box the program shows for a call, on the screen and, when asked
  // for, in a picture.
  void Shoot(const platform::MessageBoxCall& call, const std::string& name) {
    QMessageBox box(form_.get());
    platform::PrepareMessageBox(box, call);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    if (const char* folder = std::getenv("DRAVLEN_TEST_SHOTS"); folder != nullptr && *folder != '\0')
      box.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    box.close();
    // The window is the active one again, as after a real box.
    if (!form_->isVisible()) return;
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  void ShootWindow(const std::string& name) {
    if (const char* folder = std::getenv("DRAVLEN_TEST_SHOTS"); folder != nullptr && *folder != '\0')
      form_->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }
};

// Copy A holds the file with the user's edits; copy B's Add Coeff writes the
// coefficients of every model into it. Save, Save As onto the file and
// closing with Yes each ask before they write over B's change, and keep to
// the answer: Overwrite writes the user's text, Reload shows B's file and
// drops the edits, Cancel leaves both.
TEST_F(MainFormDiskTest, EveryWriteOverAnotherCopysChangeAsksFirstAndKeepsToTheAnswer) {
  struct Way {
    const char* name;
    std::function<void(MainFormDiskTest&, TMainForm&)> write;
    std::vector<int> before;   // answers to the questions before the one on the change
  };
  const std::string path = DataFolder() + kNHR;
  const Way ways[] = {
      {"Save", [](MainFormDiskTest& t, TMainForm&) { t.Save(); }, {}},
      {"Save As onto the file",
       [&](MainFormDiskTest& t, TMainForm& form) {
         form.ChooseSaveFile = [&](const std::string&, const std::string&) { return path; };
         t.Menu("&File", "Save &As");
       },
       {}},
      {"closing, Yes", [](MainFormDiskTest& t, TMainForm&) { t.Menu("&File", "E&xit"); }, {platform::IDYES}},
  };
  const std::pair<const char*, int> answers[] = {
      {"Overwrite", platform::IDYES}, {"Reload", platform::IDNO}, {"Cancel", platform::IDCANCEL}};
  for (const Way& way : ways) {
    for (const auto& [answerName, answer] : answers) {
      SCOPED_TRACE(std::string(way.name) + ", " + answerName);
      testsupport::WriteAll(path, testsupport::ReadAll(Shipped(kNHR)));
      TMainForm& form = Start();
      ClickFile(kNHR);
      ClickModel("NHR-150");
      ClickTab(workbench::pgEdit);
      TypeAtTop("; typed in copy A");
      const std::string typed = form.EditorText();
      AnotherCopyFits(path);
      const std::string fitted = testsupport::ReadAll(path);
      ASSERT_TRUE(Contains(fitted, "\r\ne=")) << fitted.substr(0, 200);
      boxes_.boxes.clear();
      boxes_.answers = way.before;
      boxes_.answers.push_back(answer);

      way.write(*this, form);
      ASSERT_EQ(boxes_.boxes.size(), way.before.size() + 1);
      const platform::MessageBoxCall& question = boxes_.boxes.back();
      EXPECT_TRUE(Contains(question.text, path)) << question.text;
      EXPECT_EQ(question.buttons, kOverwriteButtons);
      EXPECT_EQ(question.flags, platform::MB_YESNOCANCEL | platform::MB_ICONWARNING | platform::MB_DEFBUTTON3);
      const std::string now = testsupport::ReadAll(path);
      if (answer == platform::IDYES) {
        EXPECT_EQ(platform::StringReplaceAll(now, "\r\n", "\n"), platform::StringReplaceAll(typed, "\r\n", "\n"));
        EXPECT_EQ(form.isVisible(), std::string(way.name) != "closing, Yes");
      } else {
        // B's coefficients stay; the window stays open.
        EXPECT_EQ(now, fitted);
        EXPECT_TRUE(form.isVisible());
      }
      if (answer == platform::IDNO) {
        EXPECT_EQ(form.EditorText(), fitted);
        EXPECT_FALSE(form.Modified());
        EXPECT_EQ(form.StatusText(0), "Reloaded...");
        EXPECT_EQ(Current(form.ModelListBox), "NHR-150");
        EXPECT_TRUE(form.Source().CompData.HasCurveFit);
      }
      if (answer == platform::IDCANCEL) {
        EXPECT_EQ(form.EditorText(), typed);
        EXPECT_TRUE(form.Modified());
      }
      if (answer == platform::IDCANCEL && std::string(way.name) == "Save") Shoot(question, "overwrite-question");
      if (answer == platform::IDNO && std::string(way.name) == "Save") ShootWindow("reloaded-window");
      boxes_.answers = {platform::IDNO};   // the editor's text dropped at the close
      form_->close();
      form_.reset();
    }
  }
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

// The window follows the file when it becomes active again: unmodified, it
// shows the file as another copy left it and says so; with unsaved text it
// tells the user once, and Save still asks before it writes.
TEST_F(MainFormDiskTest, TheWindowFollowsTheFileWhenItBecomesActiveAgain) {
  const std::string path = DataFolder() + kNHR;
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickModel("NHR-150");
  ClickTab(workbench::pgModel);
  ComeBack();
  EXPECT_EQ(form.StatusText(0), "Ready...");

  AnotherCopyFits(path);
  ComeBack();
  EXPECT_EQ(form.EditorText(), testsupport::ReadAll(path));
  EXPECT_EQ(form.StatusText(0), "Reloaded...");
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(Current(form.ModelListBox), "NHR-150");
  EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgModel);
  EXPECT_TRUE(form.Source().CompData.HasCurveFit);
  EXPECT_TRUE(Contains(form.mView->Source(), "<td class=\"key\" width=\"35\">e</td>"));
  EXPECT_TRUE(boxes_.boxes.empty());
  ShootWindow("followed-window");

  ClickTab(workbench::pgEdit);
  TypeAtTop("; typed in copy A");
  const std::string typed = form.EditorText();
  AnotherCopyFits(path, true);
  ComeBack();
  ComeBack();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes_.boxes[0].text, path)) << boxes_.boxes[0].text;
  EXPECT_EQ(boxes_.boxes[0].flags, platform::MB_OK | platform::MB_ICONWARNING);
  Shoot(boxes_.boxes[0], "changed-on-disk-notice");
  EXPECT_EQ(form.EditorText(), typed);
  EXPECT_TRUE(form.Modified());
  boxes_.answers = {platform::IDCANCEL};
  Save();
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[1].buttons, kOverwriteButtons);
  EXPECT_FALSE(Contains(testsupport::ReadAll(path), "; typed in copy A"));
  boxes_.answers = {platform::IDNO};
}

// Another copy adds model X-999 to the file after this window listed its
// models: Add Coeff fits it, Remove Coeff clears it, and the model list
// shows it afterwards.
TEST_F(MainFormDiskTest, AddCoeffAndRemoveCoeffWorkFromTheModelsTheFileHoldsNow) {
  const std::string path = DataFolder() + kNHR;
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickModel("NHR-150");
  std::string text = testsupport::ReadAll(path);
  const size_t from = text.find("[NHR-110]");
  const size_t to = text.find("[NHR-150]");
  AnotherCopySaves(path, text + "\r\n" + platform::StringReplaceAll(text.substr(from, to - from), "[NHR-110]", "[X-999]"));

  Menu("&Curve", "Add Coeff");
  EXPECT_TRUE(Has(form.rView->Lines(), "<h3>X-999</h3>"));
  EXPECT_FALSE(core::TIniFile(path).ReadString("X-999", "e", "").empty());
  EXPECT_EQ(Items(form.ModelListBox), (std::vector<std::string>{"NHR-110", "NHR-150", "NHR-200", "X-999"}));
  EXPECT_EQ(Current(form.ModelListBox), "NHR-150");
  EXPECT_EQ(form.EditorText(), testsupport::ReadAll(path));

  Menu("&Curve", "Remove Coeff");
  EXPECT_TRUE(Has(form.rView->Lines(), "<p>Curve fit coefficients removed...</p>"));
  EXPECT_TRUE(core::TIniFile(path).ReadString("X-999", "e", "").empty());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

// Add Coeff on a file linked under a second name (written in place) whose
// write is cut short and cannot be put back either: the damaged file is
// never loaded as saved. The failure says so and where the old bytes are
// kept; the Edit tab keeps the text, marked modified, for a later Save.
TEST_F(MainFormDiskTest, AddCoeffCutShortInPlaceNeverLoadsTheCutFile) {
  const std::string path = DataFolder() + kNHR;
  TMainForm& form = Start();
  ClickFile(kNHR);
  const std::string text = form.EditorText();
  ASSERT_EQ(text, testsupport::ReadAll(path));
  ASSERT_EQ(::link(path.c_str(), (path + " second name").c_str()), 0);
  // Every write to the file fails part way, the way back included.
  static ino_t file;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  file = st.st_ino;
  platform::TFileCalls calls = platform::SystemFileCalls();
  calls.write = [](int fd, const void* bytes, size_t count) -> ssize_t {
    struct stat at;
    if (::fstat(fd, &at) != 0 || at.st_ino != file) return ::write(fd, bytes, count);
    if (count > 100 && ::write(fd, bytes, 100) == 100) return 100;
    errno = ENOSPC;
    return -1;
  };
  const platform::TFileCalls previous = platform::SetFileCalls(calls);
  Menu("&Curve", "Add Coeff");
  platform::SetFileCalls(previous);
  const std::vector<std::string> errors = platform::TakeReportedErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("The file is damaged"), std::string::npos) << errors[0];
  const size_t kept = errors[0].find("kept whole in \"");
  ASSERT_NE(kept, std::string::npos) << errors[0];
  const std::string copy = errors[0].substr(kept + 15, errors[0].size() - kept - 15 - 2);
  EXPECT_EQ(testsupport::ReadAll(copy), text);
  EXPECT_NE(testsupport::ReadAll(path), text);
  EXPECT_EQ(form.EditorText(), text);
  EXPECT_TRUE(form.Modified());
  ::unlink(copy.c_str());
  ::unlink((path + " second name").c_str());
}

// The file or its folder deleted, or a folder in the file's place: F3 and F4
// to another model of the file are told as a click on the file is told, and
// the window keeps the model it shows.
TEST_F(MainFormDiskTest, F3AndF4AfterTheFileOrItsFolderWentAreToldAsAClickOnItIs) {
  const std::string stick = DataFolder() + "Stick ü/";
  struct Case {
    const char* what;
    std::function<void()> remove;
  };
  const Case cases[] = {
      {"the file deleted", [&] { platform::DeleteFile(stick + kNHR); }},
      {"its folder deleted", [&] { std::filesystem::remove_all(std::filesystem::u8path(stick)); }},
      {"a folder in its place",
       [&] {
         platform::DeleteFile(stick + kNHR);
         platform::ForceDirectories(stick + kNHR);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ForceDirectories(stick);
    testsupport::WriteAll(stick + kNHR, testsupport::ReadAll(Shipped(kNHR)));
    {
      platform::TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(core::ProgramSettingsKey(), true));
      reg.WriteString("LastPath", stick);
    }
    TMainForm& form = Start();
    ClickFile(kNHR);
    ClickModel("NHR-150");
    const std::vector<std::string> model = form.mView->Lines();
    c.remove();
    ClickFile(kNHR);
    const std::vector<std::string> clicked = platform::TakeReportedErrors();
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].rfind("Cannot open file \"" + stick + kNHR + "\". ", 0), 0u) << clicked[0];
    for (Qt::Key key : {Qt::Key_F4, Qt::Key_F3}) {
      Key(key);
      EXPECT_EQ(platform::TakeReportedErrors(), clicked);
      EXPECT_EQ(Current(form.ModelListBox), "NHR-150");
      EXPECT_EQ(form.Source().CompData.Name, "NHR-150");
      EXPECT_EQ(form.mView->Lines(), model);
    }
    EXPECT_TRUE(boxes_.boxes.empty());
    form_->close();
    form_.reset();
    std::filesystem::remove_all(std::filesystem::u8path(stick));
  }
}

// Build of the deleted file, then F4, then Save: F4 is told that the file is
// gone, Save asks before it writes the file anew, and nothing speaks of a
// list index.
TEST_F(MainFormDiskTest, BuildOfADeletedFileThenF4ThenSaveGiveNoStrayError) {
  const std::string path = DataFolder() + kNHR;
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickTab(workbench::pgEdit);
  TypeAtTop("; typed");
  const std::string typed = form.EditorText();
  platform::DeleteFile(path);
  Menu("&Process", "Build compressor file");
  std::vector<std::string> errors = platform::TakeReportedErrors();
  Key(Qt::Key_F4);
  const std::vector<std::string> f4 = platform::TakeReportedErrors();
  ASSERT_EQ(f4.size(), 1u);
  EXPECT_EQ(f4[0], "Cannot open file \"" + path + "\". No such file or directory");
  errors.insert(errors.end(), f4.begin(), f4.end());
  boxes_.boxes.clear();
  boxes_.answers = {platform::IDYES};
  Save();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_TRUE(Contains(boxes_.boxes[0].text, path)) << boxes_.boxes[0].text;
  EXPECT_EQ(boxes_.boxes[0].buttons, (std::vector<std::string>{"&Save", "Cancel"}));
  EXPECT_EQ(boxes_.boxes[0].flags, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
  Shoot(boxes_.boxes[0], "gone-question");
  EXPECT_EQ(platform::StringReplaceAll(testsupport::ReadAll(path), "\r\n", "\n"),
            platform::StringReplaceAll(typed, "\r\n", "\n"));
  EXPECT_FALSE(form.Modified());
  Key(Qt::Key_F4);
  EXPECT_EQ(form.Source().CompData.Name, "NHR-150");
  const std::vector<std::string> later = platform::TakeReportedErrors();
  errors.insert(errors.end(), later.begin(), later.end());
  for (const std::string& error : errors) EXPECT_FALSE(Contains(error, "List index")) << error;
  for (const platform::MessageBoxCall& box : boxes_.boxes) EXPECT_FALSE(Contains(box.text, "List index")) << box.text;
}

// A file chosen in the list that cannot be read is not made current: the
// window and the list stay on the file shown, and Build builds that one.
TEST_F(MainFormDiskTest, AFileThatCannotBeReadIsNotMadeCurrentAndBuildBuildsTheFileShown) {
  const std::string unreadable = DataFolder() + kNLR;
  TMainForm& form = Start();
  ClickFile(kNHR);
  ASSERT_EQ(chmod(unreadable.c_str(), 0200), 0);
  const testsupport::ModeFor restore{unreadable, 0644};
  testsupport::PermissionsBind bind;
  if (!bind.Binding()) GTEST_SKIP() << "running as root, and the file permission overrides cannot be dropped";
  ClickFile(kNLR);
  EXPECT_EQ(platform::TakeReportedErrors(),
            std::vector<std::string>{"Cannot open file \"" + unreadable + "\". Permission denied"});
  platform::RunPosted();
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNHR);
  EXPECT_EQ(Current(form.FileListBox), kNHR);
  EXPECT_EQ(form.StatusText(1), DataFolder() + kNHR);
  EXPECT_EQ(Current(form.ModelListBox), "NHR-110");
  Menu("&Process", "Build compressor file");
  EXPECT_TRUE(platform::FileExists(DataFolder() + "Northfield NHR R22.cmp"));
  EXPECT_FALSE(platform::FileExists(DataFolder() + "Northfield NLR R22.cmp"));
  EXPECT_TRUE(boxes_.boxes.empty());
}

// Text that belongs to no file (its file deleted, or typed after the editor
// was emptied): the question offers Save As, and Save As takes the text
// into a new file.
TEST_F(MainFormDiskTest, TextOfNoFileIsOfferedSaveAs) {
  testsupport::WriteAll(DataFolder() + "Plain.ini", "[Header]\r\nManufacturer=Nobody\r\n");
  struct Case {
    const char* what;
    std::function<void(MainFormDiskTest&, TMainForm&)> orphan;
    std::function<void(MainFormDiskTest&)> save;
  };
  const Case cases[] = {
      {"its file deleted, then closing",
       [](MainFormDiskTest& t, TMainForm& form) {
         t.ClickFile(kNLR);
         t.TypeAtTop("; mine");
         t.DeleteFromPopUp(t.Row(form.FileListBox, kNLR));
       },
       [](MainFormDiskTest& t) {
         t.boxes_.answers = {platform::IDYES};
         t.Menu("&File", "E&xit");
       }},
      {"typed after the editor was emptied, then Save As",
       [](MainFormDiskTest& t, TMainForm&) {
         t.ClickFile("Plain.ini");
         t.TypeAtTop("; mine");
       },
       [](MainFormDiskTest& t) { t.Menu("&File", "Save &As"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMainForm& form = Start();
    c.orphan(*this, form);
    ASSERT_TRUE(form.Modified());
    const std::string text = form.EditorText();
    std::string startFolder = "?", startFile = "?";
    form.ChooseSaveFile = [&](const std::string& folder, const std::string& file) {
      startFolder = folder;
      startFile = file;
      return DataFolder() + "Rescued.ini";
    };
    boxes_.boxes.clear();
    c.save(*this);
    EXPECT_EQ(startFolder, DataFolder());
    EXPECT_EQ(startFile, "");
    EXPECT_EQ(testsupport::ReadAll(DataFolder() + "Rescued.ini"), text);
    if (!boxes_.boxes.empty()) {
      ASSERT_EQ(boxes_.boxes.size(), 1u);
      EXPECT_EQ(boxes_.boxes[0].buttons, kNoFileButtons);
      Shoot(boxes_.boxes[0], "no-file-question");
      EXPECT_FALSE(form.isVisible());
    } else {
      EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + "Rescued.ini");
      EXPECT_EQ(Current(form.FileListBox), "Rescued.ini");
      EXPECT_FALSE(form.Modified());
    }
    form_->close();
    form_.reset();
    platform::DeleteFile(DataFolder() + "Rescued.ini");
  }
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

// Boxes are recorded in the capture as before, and answer tells the answer
// to each (it may change the world first, as another program would while
// the user reads the box). AnswerFromQueue goes back to the capture's
// queued answers.
void AnswerWith(platform::MessageCapture& capture, std::function<int(const platform::MessageBoxCall&)> answer) {
  platform::SetMessageBoxHook([&capture, answer](const platform::MessageBoxCall& call) {
    capture.boxes.push_back(call);
    return answer(call);
  });
}
void AnswerFromQueue(platform::MessageCapture& capture) {
  AnswerWith(capture, [&capture](const platform::MessageBoxCall&) {
    if (capture.answers.empty()) return static_cast<int>(platform::IDOK);
    const int answer = capture.answers.front();
    capture.answers.erase(capture.answers.begin());
    return answer;
  });
}

// A has unsaved edits; the user clicks B and answers Save, another program
// has just rewritten A, and Reload, the answer to that question, fails as A
// is away for a moment. The window stays on A: the list, the status line,
// Build and Save As name A, Save writes the edits to A, B keeps its bytes.
TEST_F(MainFormDiskTest, AFailedReloadKeepsTheWindowOnTheEditorsFile) {
  const std::string a = DataFolder() + kNHR;
  const std::string b = DataFolder() + kNLR;
  const std::string bBytes = testsupport::ReadAll(b);
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickTab(workbench::pgEdit);
  TypeAtTop("; mine");
  const std::string mine = form.EditorText();
  AnotherCopySaves(a, testsupport::ReadAll(a) + "; theirs\r\n");
  AnswerWith(boxes_, [&](const platform::MessageBoxCall& call) {
    if (call.buttons != kOverwriteButtons) return static_cast<int>(platform::IDYES);   // Save the changes
    EXPECT_EQ(::rename(a.c_str(), (a + ".away").c_str()), 0);
    return static_cast<int>(platform::IDNO);   // Reload
  });
  ClickFile(kNLR);
  platform::RunPosted();
  AnswerFromQueue(boxes_);
  ASSERT_EQ(::rename((a + ".away").c_str(), a.c_str()), 0);
  EXPECT_EQ(platform::TakeReportedErrors(),
            std::vector<std::string>{"Cannot open file \"" + a + "\". No such file or directory"});

  EXPECT_EQ(Current(form.FileListBox), kNHR);
  EXPECT_EQ(form.Source().CurrentFile(), a);
  EXPECT_EQ(form.StatusText(1), a);
  EXPECT_EQ(form.EditorText(), mine);
  EXPECT_TRUE(form.Modified());
  boxes_.boxes.clear();
  Menu("&Process", "Build compressor file");
  EXPECT_TRUE(platform::FileExists(DataFolder() + "Northfield NHR R22.cmp"));
  EXPECT_FALSE(platform::FileExists(DataFolder() + "Northfield NLR R22.cmp"));
  EXPECT_TRUE(Contains(Joined(form.eView->Lines()), DataFolder() + "Northfield NHR R22.cmp compressor data file created..."));
  std::string offeredFolder, offeredFile;
  form.ChooseSaveFile = [&](const std::string& folder, const std::string& file) {
    offeredFolder = folder;
    offeredFile = file;
    return std::string();
  };
  Menu("&File", "Save &As");
  EXPECT_EQ(offeredFolder, DataFolder());
  EXPECT_EQ(offeredFile, a);
  boxes_.boxes.clear();
  boxes_.answers = {platform::IDYES};   // Overwrite the other program's change
  Save();
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].buttons, kOverwriteButtons);
  EXPECT_TRUE(Contains(boxes_.boxes[0].text, a)) << boxes_.boxes[0].text;
  EXPECT_EQ(platform::StringReplaceAll(testsupport::ReadAll(a), "\r\n", "\n"),
            platform::StringReplaceAll(mine, "\r\n", "\n"));
  EXPECT_EQ(testsupport::ReadAll(b), bBytes);
  EXPECT_FALSE(form.Modified());
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
}

// Save As into a folder the list does not show: the list selects nothing,
// the status line names the new file, and Build and Install act on it.
TEST_F(MainFormDiskTest, BuildAndInstallAfterSaveAsElsewhereActOnTheFileTheWindowNames) {
  const std::string elsewhere = testsupport::TestHome() + "/Elsewhere ü/";
  platform::ForceDirectories(elsewhere);
  TMainForm& form = Start();
  ClickFile(kNHR);
  form.ChooseSaveFile = [&](const std::string&, const std::string&) { return elsewhere + "Moved.ini"; };
  Menu("&File", "Save &As");
  EXPECT_EQ(Current(form.FileListBox), "");
  EXPECT_EQ(form.StatusText(1), elsewhere + "Moved.ini");
  Menu("&Process", "Build compressor file");
  EXPECT_TRUE(platform::FileExists(elsewhere + "Moved.cmp"));
  EXPECT_TRUE(Contains(Joined(form.eView->Lines()), elsewhere + "Moved.cmp compressor data file created..."));
  Menu("&Process", "Install to database");
  EXPECT_TRUE(platform::FileExists(SharedFolder() + "Moved.cmp"));
  EXPECT_TRUE(Contains(Joined(form.eView->Lines()), "Moved.cmp installed..."));
  EXPECT_FALSE(platform::FileExists(DataFolder() + "Northfield NHR R22.cmp"));
  EXPECT_TRUE(boxes_.boxes.empty());
  std::filesystem::remove_all(std::filesystem::u8path(elsewhere));
  platform::DeleteFile(SharedFolder() + "Moved.cmp");
}

// A file of 40 models with the caret on line 300 and line 280 the first
// shown: another program changes it (a line added at the end, then one near
// the top) and the window becomes active again. The caret and the first
// shown line stay, the model shown and the Build log stay, and one Undo
// gives back the text as it was.
TEST_F(MainFormDiskTest, AReloadKeepsTheCaretTheScrollTheModelThePagesAndUndo) {
  const std::string shipped = testsupport::ReadAll(Shipped(kNHR));
  const size_t from = shipped.find("[NHR-110]");
  const std::string section = shipped.substr(from, shipped.find("[NHR-150]") - from);
  std::string forty = shipped.substr(0, from);
  for (int i = 1; i <= 40; ++i) {
    const std::string name = std::string("NHR-") + (i < 10 ? "0" : "") + std::to_string(i);
    forty += platform::StringReplaceAll(section, "[NHR-110]", "[" + name + "]");
  }
  const std::string path = DataFolder() + "Forty.ini";
  testsupport::WriteAll(path, forty);
  TMainForm& form = Start();
  ClickFile("Forty.ini");
  ASSERT_EQ(form.ModelListBox->count(), 40);
  ClickModel("NHR-17");
  Menu("&Process", "Build compressor file");
  const std::vector<std::string> log = form.eView->Lines();
  ASSERT_TRUE(Contains(Joined(log), "created..."));
  ClickTab(workbench::pgEdit);
  ASSERT_GT(form.TextEdit1->Lines().Count(), 400);
  form.TextEdit1->SetCaretXY({5, 300});
  form.TextEdit1->SetTopLine(280);
  ASSERT_EQ(form.TextEdit1->TopLine(), 280);

  const std::string atEnd = forty + "; added at the end by another program\r\n";
  const std::string nearTop = "; added at the top by another program\r\n" + atEnd;
  for (const std::string& now : {atEnd, nearTop}) {
    AnotherCopySaves(path, now);
    ComeBack();
    EXPECT_EQ(form.EditorText(), now);
    EXPECT_EQ(form.StatusText(0), "Reloaded...");
    EXPECT_FALSE(form.Modified());
    EXPECT_EQ(form.TextEdit1->CaretXY(), (editor::TBufferCoord{5, 300}));
    EXPECT_EQ(form.TextEdit1->TopLine(), 280);
    EXPECT_EQ(Current(form.ModelListBox), "NHR-17");
    EXPECT_EQ(form.Source().CompData.Name, "NHR-17");
    EXPECT_EQ(form.eView->Lines(), log);
    EXPECT_EQ(form.PageControl->currentIndex(), workbench::pgEdit);
  }
  ShootWindow("reloaded-place");
  EXPECT_TRUE(boxes_.boxes.empty());
  form.TextEdit1->Undo();
  EXPECT_EQ(form.EditorText(), atEnd);
  EXPECT_TRUE(form.Modified());
  EXPECT_EQ(form.StatusText(0), "Modified...");
  boxes_.answers = {platform::IDNO};   // the undone text dropped at the close
}

// Add Coeff and Remove Coeff rewrite the file under the Edit tab as another
// program would: the caret and the scroll stay, and one Undo gives back the
// text from before the pass.
TEST_F(MainFormDiskTest, APassKeepsTheCaretTheScrollAndIsOneUndoStep) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickTab(workbench::pgEdit);
  const std::string before = form.EditorText();
  ASSERT_GT(form.TextEdit1->Lines().Count(), 60);
  form.TextEdit1->SetCaretXY({3, 50});
  form.TextEdit1->SetTopLine(40);
  Menu("&Curve", "Add Coeff");
  ASSERT_NE(form.EditorText(), before);
  EXPECT_EQ(form.EditorText(), testsupport::ReadAll(DataFolder() + kNHR));
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(form.TextEdit1->CaretXY(), (editor::TBufferCoord{3, 50}));
  EXPECT_EQ(form.TextEdit1->TopLine(), 40);
  form.TextEdit1->Undo();
  EXPECT_EQ(form.EditorText(), before);
  EXPECT_TRUE(form.Modified());
  boxes_.answers = {platform::IDNO};   // the undone text dropped at the close
}

// A pass that leaves the file as it was is no Undo step: Add Coeff with the
// coefficients already there, Add Coeff on a file it may not write ("NOT
// written") and Remove Coeff with none left to remove. Undo then goes back
// over the passes that changed the file, one step each.
TEST_F(MainFormDiskTest, APassThatChangesNothingIsNoUndoStep) {
  const std::string path = DataFolder() + kNHR;
  TMainForm& form = Start();
  ClickFile(kNHR);
  ClickTab(workbench::pgEdit);
  const std::string loaded = form.EditorText();
  {
    const testsupport::ModeFor file{path, 0644}, folder{DataFolder(), 0755};
    ASSERT_EQ(chmod(file.path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
    testsupport::PermissionsBind bind;
    if (bind.Binding()) {
      Menu("&Curve", "Add Coeff");
      EXPECT_TRUE(Has(form.rView->Lines(), "<p>Curve fit coefficients NOT written.</p>"));
      EXPECT_EQ(form.EditorText(), loaded);
    }
  }
  Menu("&Curve", "Add Coeff");
  const std::string fitted = form.EditorText();
  ASSERT_NE(fitted, loaded);
  Menu("&Curve", "Add Coeff");
  EXPECT_EQ(form.EditorText(), fitted);
  Menu("&Curve", "Remove Coeff");
  const std::string removed = form.EditorText();
  ASSERT_NE(removed, fitted);
  Menu("&Curve", "Remove Coeff");
  EXPECT_EQ(form.EditorText(), removed);
  EXPECT_FALSE(form.Modified());
  EXPECT_TRUE(boxes_.boxes.empty());

  form.TextEdit1->Undo();
  EXPECT_EQ(form.EditorText(), fitted);
  form.TextEdit1->Undo();
  EXPECT_EQ(form.EditorText(), loaded);
  boxes_.answers = {platform::IDNO};   // the undone text dropped at the close
}

// Send with unsaved edits asks first, in a box of its own (Cancel the
// default): Save mails the file with the edits saved, Send the file as it
// is on disk, Cancel opens no mail. (What each answer does to the file and
// the edits, and the question's words, are the session's tests'.)
TEST_F(MainFormDiskTest, SendWithUnsavedEditsAsksToSaveFirst) {
  const std::string path = DataFolder() + kNHR;
  TMainForm& form = Start();
  ClickFile(kNHR);
  struct Case {
    const char* what;
    int answer;
  };
  // Cancel last: its dialog watch, never met, must not outlive the test's
  // other cases.
  const Case cases[] = {{"Send", platform::IDNO}, {"Save", platform::IDYES}, {"Cancel", platform::IDCANCEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClickTab(workbench::pgEdit);
    if (!form.Modified()) TypeAtTop("; mine");
    const std::string typed = form.EditorText();
    const std::string disk = testsupport::ReadAll(path);
    bool shown = false;
    std::vector<std::string> attachments;
    std::string attached;
    WhenShown(form.EmailForm, [&] {
      shown = true;
      attachments = form.EmailForm->Attachments().Items();
      attached = testsupport::ReadAll(path);
      form.EmailForm->reject();
    });
    boxes_.boxes.clear();
    boxes_.answers = {c.answer};
    Menu("&Help", "Send for checking");
    ASSERT_EQ(boxes_.boxes.size(), 1u);
    const platform::MessageBoxCall& question = boxes_.boxes[0];
    EXPECT_TRUE(Contains(question.text, kNHR)) << question.text;
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"&Save", "Se&nd", "Cancel"}));
    EXPECT_EQ(question.flags, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON3);
    EXPECT_EQ(shown, c.answer != platform::IDCANCEL);
    if (shown) {
      EXPECT_EQ(attachments, std::vector<std::string>{path});
    }
    if (c.answer == platform::IDYES) {
      EXPECT_EQ(platform::StringReplaceAll(attached, "\r\n", "\n"), platform::StringReplaceAll(typed, "\r\n", "\n"));
    } else if (shown) {
      EXPECT_EQ(attached, disk);
    }
    if (c.answer == platform::IDCANCEL) Shoot(question, "send-question");
  }
  boxes_.answers = {platform::IDNO};   // the edits dropped at the close
}

// A save of a file the user may not write, in a folder he may not write
// either, is told by the window in a box of its own, as an error, and not
// through the global error hook. (The words, with the system's reason, and
// the text kept are the session's tests'.)
TEST_F(MainFormDiskTest, AFailedSaveIsToldByTheWindowAsAnError) {
  const std::string folder = testsupport::TestHome() + "/Read only ü/";
  platform::ForceDirectories(folder);
  testsupport::CopyInto(Shipped(kNHR), folder, kNHR);
  {
    platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(core::ProgramSettingsKey(), true));
    reg.WriteString("LastPath", folder);
  }
  Start();
  ClickFile(kNHR);
  ClickTab(workbench::pgEdit);
  TypeAtTop("; mine");
  ASSERT_EQ(::chmod((folder + kNHR).c_str(), 0444), 0);
  const testsupport::ModeFor writable{folder + kNHR, 0644};
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const testsupport::ModeFor restore{folder, 0755};
  {
    testsupport::PermissionsBind bind;
    if (!bind.Binding()) GTEST_SKIP() << "running as root, and the file permission overrides cannot be dropped";
    Save();
  }
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].flags, platform::MB_OK | platform::MB_ICONERROR);
  EXPECT_TRUE(Contains(boxes_.boxes[0].text, folder + kNHR)) << boxes_.boxes[0].text;
  EXPECT_TRUE(platform::TakeReportedErrors().empty());
  Shoot(boxes_.boxes[0], "failed-save");
  boxes_.answers = {platform::IDNO};   // the text dropped at the close
  ::chmod(folder.c_str(), 0755);
  form_->close();
  form_.reset();
  std::filesystem::remove_all(std::filesystem::u8path(folder));
}

// Another copy's Save As adds a file to the data folder and another deletes
// one: the file list shows the folder as it is when the window becomes
// active again, on the same file.
TEST_F(MainFormDiskTest, TheFileListFollowsTheFolderWhenTheWindowBecomesActiveAgain) {
  TMainForm& form = Start();
  ClickFile(kNHR);
  AnotherCopySaves(DataFolder() + "Copy of NHR.ini", testsupport::ReadAll(DataFolder() + kNHR));
  platform::DeleteFile(DataFolder() + kNLR);
  ComeBack();
  EXPECT_EQ(Items(form.FileListBox), (std::vector<std::string>{"Copy of NHR.ini", kNHR}));
  EXPECT_EQ(Current(form.FileListBox), kNHR);
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + kNHR);
  ClickFile("Copy of NHR.ini");
  EXPECT_EQ(form.Source().CurrentFile(), DataFolder() + "Copy of NHR.ini");
  EXPECT_TRUE(boxes_.boxes.empty());
}

}  // namespace
